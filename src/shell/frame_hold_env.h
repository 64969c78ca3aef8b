#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Testing aids that hold the game up at one frame read a variable of the
// form "FRAME:MS". A missing or malformed value, a negative frame, or a hold
// of zero or above maxMs leaves frame at -1 (no hold).
struct FrameHold {
  std::int64_t frame = -1;
  std::uint32_t ms = 0;
};

inline FrameHold FrameHoldFromEnvironment(const char* name, long long maxMs) {
  FrameHold h;
  const char* v = std::getenv(name);
  long long frame = 0, ms = 0;
  if (v && std::sscanf(v, "%lld:%lld", &frame, &ms) == 2 && frame >= 0 && ms > 0 && ms <= maxMs) {
    h.frame = frame;
    h.ms = static_cast<std::uint32_t>(ms);
  }
  return h;
}

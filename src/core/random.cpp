/*
 * Steps a per-thread linear congruential state and returns bits 16..30 of it; RandRange folds one
 * draw into an inclusive range.
 */
#include "core/random.h"

namespace {
thread_local std::uint32_t t_randState = 1;
}

void SeedRand(std::uint32_t seed) { t_randState = seed; }
std::uint32_t GetRandState() { return t_randState; }
void SetRandState(std::uint32_t state) { t_randState = state; }

std::int32_t NextRand() {
  t_randState = t_randState * 214013u + 2531011u;
  return static_cast<std::int32_t>((t_randState >> 16) & 0x7FFF);
}

std::int32_t RandRange(std::int32_t a, std::int32_t b) {
  std::int64_t low = a < b ? a : b;
  std::int64_t high = a < b ? b : a;
  std::int64_t span = high - low + 1;  // 1 .. 2^32, never 0
  std::int64_t r = NextRand();
  // r is 0..32767, so a span over 32768 reaches only its lowest 32768 values.
  return static_cast<std::int32_t>(low + r % span);
}

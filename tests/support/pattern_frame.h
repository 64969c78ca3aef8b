// Patterned software frames for the flow engine's drawing tests: every
// pixel of a surface gets a value that names its position, so a test can
// tell where each pixel of a transformed picture came from. Header only.
#pragma once
#include <cstdint>
#include <vector>

#include "gfx/gfx.h"

namespace patternframe {

// The pattern value of (x, y): 0x100000 + (x << 10) + y, unique on a
// 1024 x 1024 surface and never 0.
inline std::uint32_t PatternAt(int x, int y) {
  return 0x100000u + (static_cast<std::uint32_t>(x) << 10) + static_cast<std::uint32_t>(y);
}
inline int PatternX(std::uint32_t v) { return static_cast<int>(((v - 0x100000u) >> 10) & 0x3FF); }
inline int PatternY(std::uint32_t v) { return static_cast<int>((v - 0x100000u) & 0x3FF); }

// Writes the pattern into a 32-bit surface; false when it cannot be locked.
inline bool FillPattern(DDSURFACEDATA* sd) {
  cSurfaceLock lock;
  if (!lock.Lock(sd) || lock.m_nBytesPerPixel != 4) return false;
  auto* px = reinterpret_cast<std::uint32_t*>(lock.m_lpBits);
  for (int y = 0; y < lock.m_nHeight; ++y)
    for (int x = 0; x < lock.m_nWidth; ++x)
      px[static_cast<std::size_t>(y) * static_cast<std::size_t>(lock.m_nPitch) + static_cast<std::size_t>(x)] =
          PatternAt(x, y);
  return true;
}

// The raw pixels of a 32-bit surface, row by row (empty when it cannot be locked).
struct Snapshot {
  int w = 0, h = 0;
  std::vector<std::uint32_t> px;
  std::uint32_t At(int x, int y) const { return px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)]; }
};
inline Snapshot Take(DDSURFACEDATA* sd) {
  Snapshot s;
  cSurfaceLock lock;
  if (!lock.Lock(sd) || lock.m_nBytesPerPixel != 4) return s;
  s.w = lock.m_nWidth;
  s.h = lock.m_nHeight;
  s.px.resize(static_cast<std::size_t>(s.w) * static_cast<std::size_t>(s.h));
  const auto* src = reinterpret_cast<const std::uint32_t*>(lock.m_lpBits);
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x)
      s.px[static_cast<std::size_t>(y) * static_cast<std::size_t>(s.w) + static_cast<std::size_t>(x)] =
          src[static_cast<std::size_t>(y) * static_cast<std::size_t>(lock.m_nPitch) + static_cast<std::size_t>(x)];
  return s;
}

}  // namespace patternframe

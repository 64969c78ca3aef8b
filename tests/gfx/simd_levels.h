// Running a test at each level of the pixel routes (platform/video/simd.h).
#pragma once
#include <vector>

#include "platform/video/simd.h"

// Scalar, then every wider level this CPU has.
inline std::vector<platform::video::SimdLevel> SimdLevelsToTest() {
  using platform::video::SimdLevel;
  std::vector<SimdLevel> out;
  for (SimdLevel l : {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2})
    if (int(l) <= int(platform::video::CpuSimdLevel())) out.push_back(l);
  return out;
}

// Narrows the routes for a scope, then puts the level back.
class ScopedSimdLevel {
 public:
  explicit ScopedSimdLevel(platform::video::SimdLevel level) : m_before(platform::video::ActiveSimdLevel()) {
    platform::video::SetSimdLevel(level);
  }
  ~ScopedSimdLevel() { platform::video::SetSimdLevel(m_before); }
  ScopedSimdLevel(const ScopedSimdLevel&) = delete;
  ScopedSimdLevel& operator=(const ScopedSimdLevel&) = delete;

 private:
  platform::video::SimdLevel m_before;
};

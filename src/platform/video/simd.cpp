#include "platform/video/simd.h"

#include <atomic>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#include <cstdlib>
#include <string>

namespace platform::video {
namespace {

SimdLevel DetectLevel() {
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
  // The SSE2 routes are compiled in whenever the compiler targets SSE2 (always
  // on x86-64); the AVX2 ones carry their own target attribute and run only
  // where the CPU says it has AVX2.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return SimdLevel::Avx2;
  return SimdLevel::Sse2;
#else
  return SimdLevel::Scalar;
#endif
}

// -1 until the first use.
std::atomic<int> g_active{-1};

}  // namespace

SimdLevel CpuSimdLevel() {
  static const SimdLevel level = DetectLevel();
  return level;
}

SimdLevel SetSimdLevel(SimdLevel level) {
  const SimdLevel cpu = CpuSimdLevel();
  const SimdLevel use = int(level) < int(cpu) ? level : cpu;
  g_active.store(int(use), std::memory_order_relaxed);
  return use;
}

SimdLevel ActiveSimdLevel() {
  const int v = g_active.load(std::memory_order_relaxed);
  if (v >= 0) return SimdLevel(v);
  // MORVANE_SIMD=scalar|sse2 narrows the routes for a whole run (to run a
  // suite, or a player that draws wrongly, on the narrower routes).
  SimdLevel level = CpuSimdLevel();
  if (const char* env = std::getenv("MORVANE_SIMD")) {
    const std::string want = env;
    if (want == "scalar") level = SimdLevel::Scalar;
    if (want == "sse2") level = SimdLevel::Sse2;
  }
  return SetSimdLevel(level);
}

bool CpuHasFastStrings() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool fast = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b & (1u << 9)) != 0;  // ERMS
  }();
  return fast;
#else
  return false;
#endif
}

const char* SimdLevelName(SimdLevel level) {
  switch (level) {
    case SimdLevel::Scalar: return "scalar";
    case SimdLevel::Sse2: return "SSE2";
    case SimdLevel::Avx2: return "AVX2";
  }
  return "?";
}

}  // namespace platform::video

// Which vector instructions the inner pixel routes use, chosen once from
// the CPU's features: SSE2 is the floor on x86-64, AVX2 is used where the
// CPU has it. Every route keeps a one-pixel-at-a-time twin (the scalar
// level), which is the reference its wider forms are tested against and
// what runs on machines without SSE2. All levels draw the same pixels.
#pragma once

namespace platform::video {

enum class SimdLevel { Scalar = 0, Sse2 = 1, Avx2 = 2 };

// The widest level this CPU (and this build) supports.
SimdLevel CpuSimdLevel();
// The level the routes run at: the CPU's, unless narrowed by SetSimdLevel or
// by the environment variable MORVANE_SIMD (scalar or sse2) at the first use.
SimdLevel ActiveSimdLevel();
// Narrows the routes to `level` (capped at the CPU's); tests run every route
// at each level this way. Returns the level now in use.
SimdLevel SetSimdLevel(SimdLevel level);
const char* SimdLevelName(SimdLevel level);
// Whether the CPU copies fast with its string instruction (enhanced
// REP MOVSB): long copies then go that way at the SSE2 and AVX2 levels.
bool CpuHasFastStrings();

}  // namespace platform::video

// For the files that hold the routes: the AVX2 forms are ordinary functions
// compiled for AVX2 by a target attribute (the rest of the program keeps the
// baseline instruction set) and called only when ActiveSimdLevel() says so.
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define MORVANE_VIDEO_AVX2 1
#define MORVANE_AVX2_FN __attribute__((target("avx2")))
// Everything defined between these two is compiled for AVX2.
#if defined(__clang__)
#define MORVANE_AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define MORVANE_AVX2_END _Pragma("clang attribute pop")
#else
#define MORVANE_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define MORVANE_AVX2_END _Pragma("GCC pop_options")
#endif
#endif

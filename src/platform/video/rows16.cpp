/*
 * Blends rows of 16-bit texels into a 16-bit target and expands 16-bit pixels to opaque ARGB,
 * choosing between AVX2, SSE2 and scalar forms on each call by ActiveSimdLevel(). The vector forms
 * come from one shared include, compiled twice against thin wrappers over 128-bit and 256-bit
 * intrinsics, and each is given a Layout16 for the source and target channel positions. A wider
 * form works in whole lane groups, and the narrower forms finish what it leaves, so a row always
 * ends in the one-pixel code. The scalar functions give the bytes the vector forms must match.
 */
#include "platform/video/rows16.h"

#include <cstring>

#include "platform/video/d3d_stage.h"
#include "platform/video/simd.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(MORVANE_VIDEO_AVX2)
#include <immintrin.h>
#endif

namespace platform::video {

// These are the three formats LayoutOf describes; it gives every format other than R5G6B5 the
// five-bit layout.
bool IsBlendRow16Format(PixelFormat f) {
  return f == PixelFormat::R5G6B5 || f == PixelFormat::X1R5G5B5 || f == PixelFormat::A1R5G5B5;
}

void BlendRow16Scalar(std::uint8_t* target, PixelFormat targetFormat, const std::uint8_t* texels,
                      PixelFormat texelFormat, int n, bool blend, const std::uint16_t mul[4]) {
  for (int j = 0; j < n; ++j) {
    // The texel bytes are little-endian, low byte first: for example, bytes 0x1F, 0xF8 read as
    // 0xF81F.
    const Argb tex = ExpandPixel(texelFormat, std::uint32_t(texels[2 * j]) | std::uint32_t(texels[2 * j + 1]) << 8);
    // Argb is filled alpha, red, green, blue, while mul runs blue, green, red, alpha, so the
    // indices go 3, 2, 1, 0.
    Argb out{std::uint8_t(stage::Op(kTopModulate, tex.a, mul[3], 0)),
             std::uint8_t(stage::Op(kTopModulate, tex.r, mul[2], 0)),
             std::uint8_t(stage::Op(kTopModulate, tex.g, mul[1], 0)),
             std::uint8_t(stage::Op(kTopModulate, tex.b, mul[0], 0))};
    std::uint8_t* p = target + 2 * std::size_t(j);
    // The target pixel is passed as a lambda that expands it; a false result skips the store and
    // leaves that target pixel untouched.
    if (blend && !stage::BlendOver(out, [&] {
          return ExpandPixel(targetFormat, std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8);
        }))
      continue;
    // Written back low byte first, the same order the read used.
    const std::uint32_t raw = PackPixel(targetFormat, out);
    p[0] = std::uint8_t(raw);
    p[1] = std::uint8_t(raw >> 8);
  }
}

namespace {

// Where a format keeps its channels: shift and width of red, green and
// blue, and whether bit 15 is alpha.
struct Layout16 {
  // For R5G6B5, rShift is 11 and gBits is 6; the 1-5-5-5 formats use 10 and 5, and gShift is 5 in
  // both.
  int rShift, gShift, gBits;
  // This is true only for A1R5G5B5; X1R5G5B5 has the same shifts with alpha false.
  bool alpha;
};

Layout16 LayoutOf(PixelFormat f) {
  if (f == PixelFormat::R5G6B5) return {11, 5, 6, false};
  return {10, 5, 5, f == PixelFormat::A1R5G5B5};
}

// The scalar level passes each row through BlendRow16Scalar, with no vector step.
void RowsScalar16(std::uint8_t* target, std::size_t targetPitch, PixelFormat targetFormat,
                  const std::uint8_t* const* texelRows, PixelFormat texelFormat, int n, int rows, bool blend,
                  const std::uint16_t mul[4]) {
  for (int i = 0; i < rows; ++i)
    BlendRow16Scalar(target + i * targetPitch, targetFormat, texelRows[i], texelFormat, n, blend, mul);
}

}  // namespace

// The vector forms: rows16_steps.inc written once against a small set
// of operations on V, compiled once with 128-bit registers (SSE2) and once
// with 256-bit ones inside a region compiled for AVX2.
#if defined(__SSE2__)
namespace sse2 {
namespace {

using V = __m128i;
constexpr int kLanes = 8;
// Movemask gives one bit per byte, so there are two per 16-bit lane: 0xFFFF means all eight lanes
// compared equal.
constexpr unsigned kAllLanes = 0xFFFFu;
inline V Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(std::uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline V Set1(int v) { return _mm_set1_epi16(short(v)); }
inline V And(V a, V b) { return _mm_and_si128(a, b); }
inline V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
inline V Or(V a, V b) { return _mm_or_si128(a, b); }
inline V Add(V a, V b) { return _mm_add_epi16(a, b); }
inline V Sub(V a, V b) { return _mm_sub_epi16(a, b); }
// Mul keeps the low 16 bits of each lane's product, and MulHi keeps the high 16 bits of the
// unsigned product.
inline V Mul(V a, V b) { return _mm_mullo_epi16(a, b); }
inline V MulHi(V a, V b) { return _mm_mulhi_epu16(a, b); }
// The shift count comes in a 128-bit register at both widths, so the shared include passes one
// kind of count.
inline V Shl(V a, __m128i count) { return _mm_sll_epi16(a, count); }
inline V Shr(V a, __m128i count) { return _mm_srl_epi16(a, count); }
// Spreads each lane's top bit across the lane, giving 0 or 0xFFFF.
inline V Sar15(V a) { return _mm_srai_epi16(a, 15); }
inline V Eq(V a, V b) { return _mm_cmpeq_epi16(a, b); }
inline unsigned Lanes(V a) { return unsigned(_mm_movemask_epi8(a)); }
// Pixels j.. from their low words (blue, green) and high words (red, alpha).
inline void StoreArgb(std::uint32_t* dst, V low, V high) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi16(low, high));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4), _mm_unpackhi_epi16(low, high));
}

#include "platform/video/rows16_steps.inc"

}  // namespace
}  // namespace sse2
#endif

#if defined(MORVANE_VIDEO_AVX2)
// Everything up to MORVANE_AVX2_END is compiled for AVX2 and is reached only when
// ActiveSimdLevel() reports Avx2.
MORVANE_AVX2_BEGIN
namespace avx2 {
namespace {

using V = __m256i;
constexpr int kLanes = 16;
// There are 32 movemask bits for sixteen 16-bit lanes.
constexpr unsigned kAllLanes = 0xFFFFFFFFu;
inline V Load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store(std::uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline V Set1(int v) { return _mm256_set1_epi16(short(v)); }
inline V And(V a, V b) { return _mm256_and_si256(a, b); }
inline V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
inline V Or(V a, V b) { return _mm256_or_si256(a, b); }
inline V Add(V a, V b) { return _mm256_add_epi16(a, b); }
inline V Sub(V a, V b) { return _mm256_sub_epi16(a, b); }
inline V Mul(V a, V b) { return _mm256_mullo_epi16(a, b); }
inline V MulHi(V a, V b) { return _mm256_mulhi_epu16(a, b); }
inline V Shl(V a, __m128i count) { return _mm256_sll_epi16(a, count); }
inline V Shr(V a, __m128i count) { return _mm256_srl_epi16(a, count); }
inline V Sar15(V a) { return _mm256_srai_epi16(a, 15); }
inline V Eq(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
inline unsigned Lanes(V a) { return unsigned(_mm256_movemask_epi8(a)); }
// As the SSE2 form; the unpacking works within each 128-bit half, so the
// halves are put back in order.
inline void StoreArgb(std::uint32_t* dst, V low, V high) {
  const __m256i a = _mm256_unpacklo_epi16(low, high), b = _mm256_unpackhi_epi16(low, high);
  // Within each half, a holds pixels 0-3 and 8-11 and b holds 4-7 and 12-15; 0x20 joins the low
  // halves (pixels 0-7), and 0x31 joins the high halves (pixels 8-15).
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_permute2x128_si256(a, b, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 8), _mm256_permute2x128_si256(a, b, 0x31));
}

#include "platform/video/rows16_steps.inc"

}  // namespace
}  // namespace avx2
MORVANE_AVX2_END
#endif

void ExpandRow16Scalar(std::uint32_t* dst, const std::uint8_t* src, int n, PixelFormat format) {
  for (int j = 0; j < n; ++j)
    dst[j] = ExpandPixel(format, std::uint32_t(src[2 * j]) | std::uint32_t(src[2 * j + 1]) << 8).Pack() | 0xFF000000u;
}

void ExpandRow16(std::uint32_t* dst, const std::uint8_t* src, int n, PixelFormat format) {
  const Layout16 l = LayoutOf(format);
  int done = 0;
  // AVX2 falls through to SSE2, which picks up what the sixteen-pixel steps left; done counts
  // pixels, and the source advances two bytes per pixel.
  switch (ActiveSimdLevel()) {
#if defined(MORVANE_VIDEO_AVX2)
    case SimdLevel::Avx2: done = avx2::ExpandSteps(dst, src, n, l); [[fallthrough]];
#endif
#if defined(__SSE2__)
    // For example, if the AVX2 steps did 16 of 21 pixels, the SSE2 steps start at dst + 16 and src
    // + 32 with 5 pixels left.
    case SimdLevel::Sse2: done += sse2::ExpandSteps(dst + done, src + 2 * std::size_t(done), n - done, l); break;
#endif
    default: break;
  }
  // This runs at every level, with n - done possibly zero, so the pixels the vector steps leave
  // are always finished here.
  ExpandRow16Scalar(dst + done, src + 2 * std::size_t(done), n - done, format);
}

void BlendRows16(std::uint8_t* target, std::size_t targetPitch, PixelFormat targetFormat,
                 const std::uint8_t* const* texelRows, PixelFormat texelFormat, int n, int rows, bool blend,
                 const std::uint16_t mul[4]) {
  // An empty width or no rows returns at once, so the vector Rows and their callbacks never get a
  // non-positive count.
  if (n <= 0 || rows <= 0) return;
  // The target and texel layouts may differ and are worked out separately.
  const Layout16 tl = LayoutOf(targetFormat), sl = LayoutOf(texelFormat);
  switch (ActiveSimdLevel()) {
#if defined(MORVANE_VIDEO_AVX2)
    case SimdLevel::Avx2:
      // Rows takes sixteen pixels per step on each row and hands that row's remainder to the
      // lambda.
      avx2::Rows(target, targetPitch, tl, texelRows, sl, n, rows, blend, mul,
                 [&](std::uint8_t* t, const std::uint8_t* s, int count) {
                   // Eight-pixel steps for what the sixteen-pixel ones leave.
                   const int done = sse2::Row(t, tl, s, sl, count, blend, mul);
                   // Row returns how many pixels it did, and the scalar code ends the row: a
                   // remainder of 13 with 8 done by SSE2 leaves 5 here.
                   BlendRow16Scalar(t + 2 * std::size_t(done), targetFormat, s + 2 * std::size_t(done),
                                    texelFormat, count - done, blend, mul);
                 });
      return;
#endif
#if defined(__SSE2__)
    case SimdLevel::Sse2:
      sse2::Rows(target, targetPitch, tl, texelRows, sl, n, rows, blend, mul,
                 [&](std::uint8_t* t, const std::uint8_t* s, int count) {
                   // At the SSE2 level, the remainder after the eight-pixel steps goes straight to
                   // the scalar row.
                   BlendRow16Scalar(t, targetFormat, s, texelFormat, count, blend, mul);
                 });
      return;
#endif
    // This is reached when no vector level is compiled in or chosen.
    default: RowsScalar16(target, targetPitch, targetFormat, texelRows, texelFormat, n, rows, blend, mul); return;
  }
}

}  // namespace platform::video

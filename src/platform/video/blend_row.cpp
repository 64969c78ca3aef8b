#include "platform/video/blend_row.h"

#include <cstring>

#include "platform/video/simd.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(MORVANE_VIDEO_AVX2)
#include <immintrin.h>
#endif

#include "platform/video/d3d_stage.h"

namespace platform::video {

void BlendRow32Scalar(std::uint8_t* target, const std::uint8_t* texels, int n, std::uint32_t forceAlpha,
                      const std::uint16_t mul[4]) {
  for (int j = 0; j < n; ++j) {
    std::uint32_t t;
    std::memcpy(&t, texels + 4 * std::size_t(j), 4);
    const Argb tex = Argb::From(t);
    Argb out{std::uint8_t(stage::Op(kTopModulate, tex.a, mul[3], 0)),
             std::uint8_t(stage::Op(kTopModulate, tex.r, mul[2], 0)),
             std::uint8_t(stage::Op(kTopModulate, tex.g, mul[1], 0)),
             std::uint8_t(stage::Op(kTopModulate, tex.b, mul[0], 0))};
    std::uint8_t* p = target + 4 * std::size_t(j);
    const bool drawn = stage::BlendOver(out, [&] {
      std::uint32_t raw;
      std::memcpy(&raw, p, 4);
      return Argb::From(raw | forceAlpha);
    });
    if (!drawn) continue;
    const std::uint32_t raw = out.Pack() | forceAlpha;
    std::memcpy(p, &raw, 4);
  }
}

namespace {

// What the modulation does, decided once per row (or per quad) so the loop has no tests.
enum class Modulate {
  None,       // every factor is 255: (c * 255 + 127) / 255 == c
  AlphaOnly,  // colour factors 255, alpha below 255 (a sprite at some opacity)
  All,        // any other factors
};

}  // namespace

#if defined(__SSE2__)
namespace {


// (v + 127) / 255 for every 16-bit lane, v + 127 < 65536: exact for every
// such v as ((v + 127) * 0x8081) >> 23 (checked for all of them by the tests).
inline __m128i Div255(__m128i v) {
  return _mm_srli_epi16(_mm_mulhi_epu16(_mm_add_epi16(v, _mm_set1_epi16(127)), _mm_set1_epi16(short(0x8081))), 7);
}

// Two pixels as eight 16-bit channels: s blended over d with each pixel's
// alpha broadcast in a (four lanes a pixel).
inline __m128i Blend2(__m128i s, __m128i d, __m128i a) {
  const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), a);
  return Div255(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, inv)));
}

// Each pixel's alpha (word 3 of its four) into all four of its words.
inline __m128i SpreadAlpha(__m128i v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); }

// Four pixels at a time; returns how many it did (a multiple of four).
//
// Four opaque texels (the inside of most sprites) all get alpha mul[3]
// after modulation ((255 * m + 127) / 255 == m), so their blend takes that
// alpha and its inverse as constants; without alpha modulation they are
// the source as it is. Four texels of alpha 0 are skipped.
//
// Otherwise: a pixel of alpha 0 blends to exactly the target value it reads,
// so the blend reads the target as stored (not OR forceAlpha) and forceAlpha
// is put in afterwards only where alpha is not 0: pixels of alpha 0 keep all
// their bits without a select, and the colour of the others does not depend
// on the target's alpha byte.
//
// Needs mul[3] > 0 (with 0 nothing is drawn).
// The constants of the four-pixel steps, made once for many rows.
struct Consts128 {
  __m128i zero, alphaBits, force, m, alphaMul;
  // For opaque texels: the modulated alpha and its inverse in every lane, and
  // what turns an alpha byte of 255 into mul[3].
  __m128i constAlpha, constInv, opaqueToAlpha;
  Consts128(std::uint32_t forceAlpha, const std::uint16_t mul[4])
      : zero(_mm_setzero_si128()),
        alphaBits(_mm_set1_epi32(int(0xFF000000u))),
        force(_mm_set1_epi32(int(forceAlpha))),
        m(_mm_set_epi16(short(mul[3]), short(mul[2]), short(mul[1]), short(mul[0]), short(mul[3]), short(mul[2]),
                        short(mul[1]), short(mul[0]))),
        alphaMul(_mm_set1_epi32(int(mul[3]))),
        constAlpha(_mm_set1_epi16(short(mul[3]))),
        constInv(_mm_set1_epi16(short(255 - mul[3]))),
        opaqueToAlpha(_mm_set1_epi32(int(std::uint32_t(255 ^ mul[3]) << 24))) {}
};

template <Modulate kMod, bool kForce>
inline int BlendRow32Wide(const Consts128& k, std::uint8_t* target, const std::uint8_t* texels, int n) {
  const __m128i zero = k.zero, alphaBits = k.alphaBits, force = k.force, m = k.m, alphaMul = k.alphaMul;
  const __m128i constAlpha = k.constAlpha, constInv = k.constInv, opaqueToAlpha = k.opaqueToAlpha;
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + 4 * std::size_t(j)));
    std::uint8_t* p = target + 4 * std::size_t(j);
    const __m128i texelAlpha = _mm_and_si128(t, alphaBits);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(texelAlpha, alphaBits)) == 0xFFFF) {
      // All four texels opaque.
      if constexpr (kMod == Modulate::None) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), kForce ? _mm_or_si128(t, force) : t);
        continue;
      }
      __m128i slo, shi;
      if constexpr (kMod == Modulate::All) {
        slo = Div255(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), m));
        shi = Div255(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), m));
      } else {
        const __m128i s = _mm_xor_si128(t, opaqueToAlpha);
        slo = _mm_unpacklo_epi8(s, zero);
        shi = _mm_unpackhi_epi8(s, zero);
      }
      const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i lo = Div255(_mm_add_epi16(_mm_mullo_epi16(slo, constAlpha),
                                              _mm_mullo_epi16(_mm_unpacklo_epi8(old, zero), constInv)));
      const __m128i hi = Div255(_mm_add_epi16(_mm_mullo_epi16(shi, constAlpha),
                                              _mm_mullo_epi16(_mm_unpackhi_epi8(old, zero), constInv)));
      __m128i res = _mm_packus_epi16(lo, hi);
      if constexpr (kForce) res = _mm_or_si128(res, force);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), res);
      continue;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(texelAlpha, zero)) == 0xFFFF) continue;  // all four transparent
    __m128i s, slo, shi, keep;
    if constexpr (kMod == Modulate::All) {
      slo = Div255(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), m));
      shi = Div255(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), m));
      s = _mm_packus_epi16(slo, shi);
      keep = _mm_cmpeq_epi32(_mm_and_si128(s, alphaBits), zero);
    } else if constexpr (kMod == Modulate::AlphaOnly) {
      // Four alphas, one per 32-bit lane; the high words stay 0.
      const __m128i a = Div255(_mm_mullo_epi16(_mm_srli_epi32(t, 24), alphaMul));
      keep = _mm_cmpeq_epi32(a, zero);
      s = _mm_or_si128(_mm_andnot_si128(alphaBits, t), _mm_slli_epi32(a, 24));
    } else {
      s = t;
      keep = _mm_cmpeq_epi32(texelAlpha, zero);
    }
    if constexpr (kMod != Modulate::All) {
      slo = _mm_unpacklo_epi8(s, zero);
      shi = _mm_unpackhi_epi8(s, zero);
    }
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i lo = Blend2(slo, _mm_unpacklo_epi8(old, zero), SpreadAlpha(slo));
    const __m128i hi = Blend2(shi, _mm_unpackhi_epi8(old, zero), SpreadAlpha(shi));
    __m128i res = _mm_packus_epi16(lo, hi);
    if constexpr (kForce) res = _mm_or_si128(res, _mm_andnot_si128(keep, force));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), res);
  }
  return j;
}

}  // namespace
#endif

#if defined(MORVANE_VIDEO_AVX2)
namespace {

// The same steps as BlendRow32Wide, eight pixels at a time. Unpacking and
// packing work within each 128-bit half, so the pixels come back in order.
MORVANE_AVX2_FN inline __m256i Div255x(__m256i v) {
  return _mm256_srli_epi16(
      _mm256_mulhi_epu16(_mm256_add_epi16(v, _mm256_set1_epi16(127)), _mm256_set1_epi16(short(0x8081))), 7);
}

MORVANE_AVX2_FN inline __m256i Blend2x(__m256i s, __m256i d, __m256i a) {
  const __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
  return Div255x(_mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, inv)));
}

MORVANE_AVX2_FN inline __m256i SpreadAlphaX(__m256i v) {
  return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF);
}

struct Consts256 {
  __m256i zero, alphaBits, force, m, alphaMul, constAlpha, constInv, opaqueToAlpha;
};

MORVANE_AVX2_FN inline Consts256 MakeConsts256(std::uint32_t forceAlpha, const std::uint16_t mul[4]) {
  Consts256 k;
  k.zero = _mm256_setzero_si256();
  k.alphaBits = _mm256_set1_epi32(int(0xFF000000u));
  k.force = _mm256_set1_epi32(int(forceAlpha));
  k.m = _mm256_set1_epi64x(std::int64_t(std::uint64_t(mul[0]) | std::uint64_t(mul[1]) << 16 |
                                        std::uint64_t(mul[2]) << 32 | std::uint64_t(mul[3]) << 48));
  k.alphaMul = _mm256_set1_epi32(int(mul[3]));
  k.constAlpha = _mm256_set1_epi16(short(mul[3]));
  k.constInv = _mm256_set1_epi16(short(255 - mul[3]));
  k.opaqueToAlpha = _mm256_set1_epi32(int(std::uint32_t(255 ^ mul[3]) << 24));
  return k;
}

template <Modulate kMod, bool kForce>
MORVANE_AVX2_FN inline int BlendRow32Avx2(const Consts256& k, std::uint8_t* target, const std::uint8_t* texels,
                                          int n) {
  const __m256i zero = k.zero, alphaBits = k.alphaBits, force = k.force, m = k.m, alphaMul = k.alphaMul;
  const __m256i constAlpha = k.constAlpha, constInv = k.constInv, opaqueToAlpha = k.opaqueToAlpha;
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + 4 * std::size_t(j)));
    __m256i* p = reinterpret_cast<__m256i*>(target + 4 * std::size_t(j));
    const __m256i texelAlpha = _mm256_and_si256(t, alphaBits);
    if (unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi32(texelAlpha, alphaBits))) == 0xFFFFFFFFu) {
      if constexpr (kMod == Modulate::None) {
        _mm256_storeu_si256(p, kForce ? _mm256_or_si256(t, force) : t);
        continue;
      }
      __m256i slo, shi;
      if constexpr (kMod == Modulate::All) {
        slo = Div255x(_mm256_mullo_epi16(_mm256_unpacklo_epi8(t, zero), m));
        shi = Div255x(_mm256_mullo_epi16(_mm256_unpackhi_epi8(t, zero), m));
      } else {
        const __m256i s = _mm256_xor_si256(t, opaqueToAlpha);
        slo = _mm256_unpacklo_epi8(s, zero);
        shi = _mm256_unpackhi_epi8(s, zero);
      }
      const __m256i old = _mm256_loadu_si256(p);
      const __m256i lo = Div255x(_mm256_add_epi16(_mm256_mullo_epi16(slo, constAlpha),
                                                  _mm256_mullo_epi16(_mm256_unpacklo_epi8(old, zero), constInv)));
      const __m256i hi = Div255x(_mm256_add_epi16(_mm256_mullo_epi16(shi, constAlpha),
                                                  _mm256_mullo_epi16(_mm256_unpackhi_epi8(old, zero), constInv)));
      __m256i res = _mm256_packus_epi16(lo, hi);
      if constexpr (kForce) res = _mm256_or_si256(res, force);
      _mm256_storeu_si256(p, res);
      continue;
    }
    if (unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi32(texelAlpha, zero))) == 0xFFFFFFFFu) continue;
    __m256i s, slo, shi, keep;
    if constexpr (kMod == Modulate::All) {
      slo = Div255x(_mm256_mullo_epi16(_mm256_unpacklo_epi8(t, zero), m));
      shi = Div255x(_mm256_mullo_epi16(_mm256_unpackhi_epi8(t, zero), m));
      s = _mm256_packus_epi16(slo, shi);
      keep = _mm256_cmpeq_epi32(_mm256_and_si256(s, alphaBits), zero);
    } else if constexpr (kMod == Modulate::AlphaOnly) {
      const __m256i a = Div255x(_mm256_mullo_epi16(_mm256_srli_epi32(t, 24), alphaMul));
      keep = _mm256_cmpeq_epi32(a, zero);
      s = _mm256_or_si256(_mm256_andnot_si256(alphaBits, t), _mm256_slli_epi32(a, 24));
    } else {
      s = t;
      keep = _mm256_cmpeq_epi32(texelAlpha, zero);
    }
    if constexpr (kMod != Modulate::All) {
      slo = _mm256_unpacklo_epi8(s, zero);
      shi = _mm256_unpackhi_epi8(s, zero);
    }
    const __m256i old = _mm256_loadu_si256(p);
    const __m256i lo = Blend2x(slo, _mm256_unpacklo_epi8(old, zero), SpreadAlphaX(slo));
    const __m256i hi = Blend2x(shi, _mm256_unpackhi_epi8(old, zero), SpreadAlphaX(shi));
    __m256i res = _mm256_packus_epi16(lo, hi);
    if constexpr (kForce) res = _mm256_or_si256(res, _mm256_andnot_si256(keep, force));
    _mm256_storeu_si256(p, res);
  }
  return j;
}

}  // namespace
#endif

namespace {

using RowsFn = void (*)(std::uint8_t* target, std::size_t targetPitch, const std::uint8_t* const* texelRows, int n,
                        int rows, std::uint32_t forceAlpha, const std::uint16_t mul[4]);

void RowsScalar(std::uint8_t* target, std::size_t targetPitch, const std::uint8_t* const* texelRows, int n, int rows,
                std::uint32_t forceAlpha, const std::uint16_t mul[4]) {
  for (int i = 0; i < rows; ++i) BlendRow32Scalar(target + i * targetPitch, texelRows[i], n, forceAlpha, mul);
}

#if defined(__SSE2__)
// Rows at the SSE2 level: four pixels a step, the rest one at a time (each
// pixel is blended on its own).
template <Modulate kMod, bool kForce>
void RowsSse2(std::uint8_t* target, std::size_t targetPitch, const std::uint8_t* const* texelRows, int n, int rows,
              std::uint32_t forceAlpha, const std::uint16_t mul[4]) {
  const Consts128 k(forceAlpha, mul);
  for (int i = 0; i < rows; ++i) {
    std::uint8_t* t = target + i * targetPitch;
    const int j = BlendRow32Wide<kMod, kForce>(k, t, texelRows[i], n);
    if (j < n) BlendRow32Scalar(t + 4 * std::size_t(j), texelRows[i] + 4 * std::size_t(j), n - j, forceAlpha, mul);
  }
}
#endif

#if defined(MORVANE_VIDEO_AVX2)
// Rows at the AVX2 level: eight pixels a step, then four, then one at a time.
template <Modulate kMod, bool kForce>
MORVANE_AVX2_FN void RowsAvx2(std::uint8_t* target, std::size_t targetPitch, const std::uint8_t* const* texelRows,
                              int n, int rows, std::uint32_t forceAlpha, const std::uint16_t mul[4]) {
  const Consts256 k = MakeConsts256(forceAlpha, mul);
  const Consts128 k4(forceAlpha, mul);
  for (int i = 0; i < rows; ++i) {
    std::uint8_t* t = target + i * targetPitch;
    const std::uint8_t* texels = texelRows[i];
    int j = BlendRow32Avx2<kMod, kForce>(k, t, texels, n);
    if (n - j >= 4) j += BlendRow32Wide<kMod, kForce>(k4, t + 4 * std::size_t(j), texels + 4 * std::size_t(j), n - j);
    if (j < n) BlendRow32Scalar(t + 4 * std::size_t(j), texels + 4 * std::size_t(j), n - j, forceAlpha, mul);
  }
}
#endif

template <Modulate kMod>
RowsFn PickRows(SimdLevel level, bool force) {
#if defined(MORVANE_VIDEO_AVX2)
  if (level == SimdLevel::Avx2) return force ? RowsAvx2<kMod, true> : RowsAvx2<kMod, false>;
#endif
#if defined(__SSE2__)
  if (level != SimdLevel::Scalar) return force ? RowsSse2<kMod, true> : RowsSse2<kMod, false>;
#endif
  return RowsScalar;
}

}  // namespace

void BlendRows32(std::uint8_t* target, std::size_t targetPitch, const std::uint8_t* const* texelRows, int n, int rows,
                 std::uint32_t forceAlpha, const std::uint16_t mul[4]) {
  if (n <= 0 || rows <= 0) return;
  const SimdLevel level = ActiveSimdLevel();
  RowsFn fn = RowsScalar;
  if (level != SimdLevel::Scalar) {
    if (mul[3] == 0) return;  // every alpha is 0: nothing is drawn
    const bool force = forceAlpha != 0;
    const bool colourKept = mul[0] == 255 && mul[1] == 255 && mul[2] == 255;
    if (colourKept && mul[3] == 255)
      fn = PickRows<Modulate::None>(level, force);
    else if (colourKept)
      fn = PickRows<Modulate::AlphaOnly>(level, force);
    else
      fn = PickRows<Modulate::All>(level, force);
  }
  fn(target, targetPitch, texelRows, n, rows, forceAlpha, mul);
}

void BlendRow32(std::uint8_t* target, const std::uint8_t* texels, int n, std::uint32_t forceAlpha,
                const std::uint16_t mul[4]) {
  BlendRows32(target, 0, &texels, n, 1, forceAlpha, mul);
}

}  // namespace platform::video

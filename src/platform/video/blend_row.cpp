#include "platform/video/blend_row.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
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

#if defined(__SSE2__)
namespace {

// What the modulation does, decided once per row so the loop has no tests.
enum class Modulate {
  None,       // every factor is 255: (c * 255 + 127) / 255 == c
  AlphaOnly,  // colour factors 255, alpha below 255 (a sprite at some opacity)
  All,        // any other factors
};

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
template <Modulate kMod, bool kForce>
int BlendRow32Wide(std::uint8_t* target, const std::uint8_t* texels, int n, std::uint32_t forceAlpha,
                   const std::uint16_t mul[4]) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaBits = _mm_set1_epi32(int(0xFF000000u)), force = _mm_set1_epi32(int(forceAlpha));
  const __m128i m = _mm_set_epi16(short(mul[3]), short(mul[2]), short(mul[1]), short(mul[0]), short(mul[3]),
                                  short(mul[2]), short(mul[1]), short(mul[0]));
  const __m128i alphaMul = _mm_set1_epi32(int(mul[3]));
  // For opaque texels: the modulated alpha and its inverse in every lane, and
  // what turns an alpha byte of 255 into mul[3].
  const __m128i constAlpha = _mm_set1_epi16(short(mul[3])), constInv = _mm_set1_epi16(short(255 - mul[3]));
  const __m128i opaqueToAlpha = _mm_set1_epi32(int(std::uint32_t(255 ^ mul[3]) << 24));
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

template <Modulate kMod>
int BlendRow32Wide(std::uint8_t* target, const std::uint8_t* texels, int n, std::uint32_t forceAlpha,
                   const std::uint16_t mul[4]) {
  return forceAlpha != 0 ? BlendRow32Wide<kMod, true>(target, texels, n, forceAlpha, mul)
                         : BlendRow32Wide<kMod, false>(target, texels, n, forceAlpha, mul);
}

}  // namespace
#endif

void BlendRow32(std::uint8_t* target, const std::uint8_t* texels, int n, std::uint32_t forceAlpha,
                const std::uint16_t mul[4]) {
  int done = 0;
#if defined(__SSE2__)
  if (mul[3] == 0) return;  // every alpha is 0: nothing is drawn
  const bool colourKept = mul[0] == 255 && mul[1] == 255 && mul[2] == 255;
  if (colourKept && mul[3] == 255)
    done = BlendRow32Wide<Modulate::None>(target, texels, n, forceAlpha, mul);
  else if (colourKept)
    done = BlendRow32Wide<Modulate::AlphaOnly>(target, texels, n, forceAlpha, mul);
  else
    done = BlendRow32Wide<Modulate::All>(target, texels, n, forceAlpha, mul);
#endif
  // Each pixel is blended on its own, so the last few (or all, without SSE2)
  // go one at a time.
  BlendRow32Scalar(target + 4 * std::size_t(done), texels + 4 * std::size_t(done), n - done, forceAlpha, mul);
}

}  // namespace platform::video

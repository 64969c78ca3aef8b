/*
 * Half translucency of DirectDraw pixels at 32, 16 and 8 bits, one row at a time. HalfRowDD32 and
 * HalfRowDD16 ask ActiveSimdLevel which vector kernel to use. That kernel does as many whole
 * vector steps as fit and returns the count. A narrower kernel, and then the scalar form, finish
 * the remainder, so each pixel is handled by exactly one form. All forms follow the same rules: a
 * keyed source pixel (when skipped) leaves the target as it was, a keyed target pixel takes the
 * source, and any other pixel gets the average. The 16-bit vector kernels replace integer division
 * by 31, 63 and 255 with the Divider multiplications.
 */
#include "gfx/route_rows.h"

#include "platform/video/simd.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(MORVANE_VIDEO_AVX2)
#include <immintrin.h>
#endif

using platform::video::ActiveSimdLevel;
using platform::video::SimdLevel;

namespace gfx_detail {

// The reference form: one pixel at a time, in the same order of tests as the vector kernels'
// selections.
void HalfRowDD32Scalar(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t key,
                       bool skipKeyedSource) {
  // Only the colour bits of the key are compared, so alpha bytes in the key, source or target
  // never affect a match.
  key &= 0xFFFFFFu;
  for (int j = 0; j < n; ++j) {
    const std::uint32_t p = src[j], t = dst[j];
    // This test comes first, so a pixel whose source and target both match the key is left
    // untouched.
    if (skipKeyedSource && (p & 0xFFFFFFu) == key) continue;
    if ((t & 0xFFFFFFu) == key) {
      dst[j] = (t & 0xFF000000u) | (p & 0xFFFFFFu);
      continue;
    }
    std::uint32_t out = t & 0xFF000000u;
    // sh takes 0, 8 and 16 (blue, green, red); each byte is the floor of its sum over two, e.g.
    // 255 and 0 give 127.
    for (int sh = 0; sh <= 16; sh += 8)
      out |= std::uint32_t((int((p >> sh) & 0xFF) + int((t >> sh) & 0xFF)) >> 1) << sh;
    dst[j] = out;
  }
}

namespace {

// The floor average of every byte is (p & t) + (((p ^ t) >> 1) & 0x7F...);
// the rest is selection: the source's colour on target key pixels, the
// target as it was on skipped source key pixels, the target's alpha byte.
#if defined(__SSE2__)
int HalfRowDD32Sse2(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t key, bool skipKeyedSource) {
  const __m128i rgb = _mm_set1_epi32(0xFFFFFF), low7 = _mm_set1_epi8(0x7F), k = _mm_set1_epi32(int(key & 0xFFFFFFu));
  int j = 0;
  // Unaligned loads and stores, so dst and src need no alignment; the loop stops before a partial
  // step and the caller finishes it.
  for (; j + 4 <= n; j += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j));
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + j));
    const __m128i avg = _mm_add_epi8(_mm_and_si128(p, t), _mm_and_si128(_mm_srli_epi32(_mm_xor_si128(p, t), 1), low7));
    const __m128i targetKey = _mm_cmpeq_epi32(_mm_and_si128(t, rgb), k);
    const __m128i colour = _mm_or_si128(_mm_and_si128(targetKey, p), _mm_andnot_si128(targetKey, avg));
    __m128i out = _mm_or_si128(_mm_andnot_si128(rgb, t), _mm_and_si128(rgb, colour));
    if (skipKeyedSource) {
      const __m128i sourceKey = _mm_cmpeq_epi32(_mm_and_si128(p, rgb), k);
      // Applied after the target-key choice, so a pixel keyed in both keeps the target, as the
      // scalar form does.
      out = _mm_or_si128(_mm_and_si128(sourceKey, t), _mm_andnot_si128(sourceKey, out));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), out);
  }
  return j;
}
#endif

#if defined(MORVANE_VIDEO_AVX2)
MORVANE_AVX2_FN int HalfRowDD32Avx2(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t key,
                                    bool skipKeyedSource) {
  const __m256i rgb = _mm256_set1_epi32(0xFFFFFF), low7 = _mm256_set1_epi8(0x7F);
  const __m256i k = _mm256_set1_epi32(int(key & 0xFFFFFFu));
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + j));
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + j));
    const __m256i avg =
        _mm256_add_epi8(_mm256_and_si256(p, t), _mm256_and_si256(_mm256_srli_epi32(_mm256_xor_si256(p, t), 1), low7));
    const __m256i targetKey = _mm256_cmpeq_epi32(_mm256_and_si256(t, rgb), k);
    const __m256i colour = _mm256_blendv_epi8(avg, p, targetKey);
    // blendv picks by the top bit of each mask byte: rgb picks colour for the three low bytes and
    // keeps t's alpha byte.
    __m256i out = _mm256_blendv_epi8(t, colour, rgb);
    if (skipKeyedSource) out = _mm256_blendv_epi8(out, t, _mm256_cmpeq_epi32(_mm256_and_si256(p, rgb), k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j), out);
  }
  return j;
}
#endif

}  // namespace

// The cases fall through. For example, with n = 23 at AVX2, AVX2 does 16 pixels, SSE2 does 4 and
// the scalar form does 3. Levels that were not compiled in reach default and run all scalar.
void HalfRowDD32(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t key, bool skipKeyedSource) {
  int done = 0;
  switch (ActiveSimdLevel()) {
#if defined(MORVANE_VIDEO_AVX2)
    case SimdLevel::Avx2: done = HalfRowDD32Avx2(dst, src, n, key, skipKeyedSource); [[fallthrough]];
#endif
#if defined(__SSE2__)
    case SimdLevel::Sse2: done += HalfRowDD32Sse2(dst + done, src + done, n - done, key, skipKeyedSource); break;
#endif
    default: break;
  }
  HalfRowDD32Scalar(dst + done, src + done, n - done, key, skipKeyedSource);
}

void HalfRowDD16Scalar(std::uint16_t* dst, const std::uint16_t* src, int n, const int shifts[3], const int masks[3],
                       std::uint32_t key, bool skipKeyedSource) {
  std::uint32_t colourMask = 0;
  // The colour bits of the layout; e.g. 5-6-5 with shifts {11, 5, 0} and masks {31, 63, 31} gives
  // 0xFFFF.
  for (int c = 0; c < 3; ++c) colourMask |= std::uint32_t(masks[c]) << shifts[c];
  key &= colourMask;
  for (int j = 0; j < n; ++j) {
    const std::uint32_t p = src[j], t = dst[j];
    if (skipKeyedSource && (p & colourMask) == key) continue;
    if ((t & colourMask) == key) {
      // The source is written with every bit, including any bits outside the channels.
      dst[j] = std::uint16_t(p);
      continue;
    }
    std::uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
      const int m = masks[c];
      const int a = int((p >> shifts[c]) & std::uint32_t(m)), b = int((t >> shifts[c]) & std::uint32_t(m));
      // For example, with max 31, a = 31 and b = 0 give 255 and 0, then 127, then 127 * 31 / 255 =
      // 15.
      out |= std::uint32_t(((a * 255 / m + b * 255 / m) >> 1) * m / 255) << shifts[c];
    }
    dst[j] = std::uint16_t(out);
  }
}

namespace {

// Exact division in 16-bit lanes: x / d == (x * magic) >> (16 + shift) for
// every x the route makes (x <= 255 * 63; the tests run every pair of
// channel values through it).
struct Divider {
  // magic is the 16-bit multiplier and shift the extra right shift after the high half of the
  // product.
  int magic, shift;
};
// A worked case for 31: x = 31 * 255 = 7905; 7905 * 8457 = 66852585, and >> 18 gives 255 = 7905 /
// 31.
constexpr Divider kBy31{8457, 2}, kBy63{16645, 4}, kBy255{16449, 6};

}  // namespace

namespace {

// True only when each channel maximum is 31 or 63, the two divisors the vector kernels have
// Divider constants for.
bool WideLayout16(const int masks[3]) {
  for (int c = 0; c < 3; ++c)
    if (masks[c] != 31 && masks[c] != 63) return false;
  return true;
}

#if defined(__SSE2__)
// Eight pixels a step; returns how many it did.
int HalfRowDD16Sse2(std::uint16_t* dst, const std::uint16_t* src, int n, const int shifts[3], const int masks[3],
                    std::uint32_t key, bool skipKeyedSource) {
  std::uint32_t colourMask = 0;
  for (int c = 0; c < 3; ++c) colourMask |= std::uint32_t(masks[c]) << shifts[c];
  __m128i shift[3], mask[3], magic[3], down[3];
  for (int c = 0; c < 3; ++c) {
    // Any maximum other than 63 gets kBy31; WideLayout16 has already limited it to 31.
    const Divider d = masks[c] == 63 ? kBy63 : kBy31;
    shift[c] = _mm_cvtsi32_si128(shifts[c]);
    mask[c] = _mm_set1_epi16(short(masks[c]));
    magic[c] = _mm_set1_epi16(short(d.magic));
    down[c] = _mm_cvtsi32_si128(d.shift);
  }
  const __m128i cm = _mm_set1_epi16(short(colourMask)), k = _mm_set1_epi16(short(key & colourMask));
  const __m128i v255 = _mm_set1_epi16(255), by255 = _mm_set1_epi16(short(kBy255.magic));
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j));
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + j));
    __m128i out = _mm_setzero_si128();
    for (int c = 0; c < 3; ++c) {
      const __m128i a = _mm_and_si128(_mm_srl_epi16(p, shift[c]), mask[c]);
      const __m128i b = _mm_and_si128(_mm_srl_epi16(t, shift[c]), mask[c]);
      // a * 255 is at most 63 * 255 = 16065, so mullo loses nothing and mulhi plus down gives a *
      // 255 / max exactly.
      const __m128i ea = _mm_srl_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(a, v255), magic[c]), down[c]);
      const __m128i eb = _mm_srl_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(b, v255), magic[c]), down[c]);
      const __m128i avg = _mm_srli_epi16(_mm_add_epi16(ea, eb), 1);
      // avg is at most 255, so avg * max also fits in 16 bits; the division by 255 again goes
      // through Divider.
      const __m128i back = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(avg, mask[c]), by255), kBy255.shift);
      out = _mm_or_si128(out, _mm_sll_epi16(back, shift[c]));
    }
    const __m128i targetKey = _mm_cmpeq_epi16(_mm_and_si128(t, cm), k);
    // On a keyed target the whole source pixel is taken, matching the scalar form's dst = p.
    out = _mm_or_si128(_mm_and_si128(targetKey, p), _mm_andnot_si128(targetKey, out));
    if (skipKeyedSource) {
      const __m128i sourceKey = _mm_cmpeq_epi16(_mm_and_si128(p, cm), k);
      out = _mm_or_si128(_mm_and_si128(sourceKey, t), _mm_andnot_si128(sourceKey, out));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), out);
  }
  return j;
}
#endif

#if defined(MORVANE_VIDEO_AVX2)
// As the SSE2 form, sixteen pixels a step.
MORVANE_AVX2_FN int HalfRowDD16Avx2(std::uint16_t* dst, const std::uint16_t* src, int n, const int shifts[3],
                                    const int masks[3], std::uint32_t key, bool skipKeyedSource) {
  std::uint32_t colourMask = 0;
  for (int c = 0; c < 3; ++c) colourMask |= std::uint32_t(masks[c]) << shifts[c];
  __m128i shift[3], down[3];
  __m256i mask[3], magic[3];
  for (int c = 0; c < 3; ++c) {
    const Divider d = masks[c] == 63 ? kBy63 : kBy31;
    shift[c] = _mm_cvtsi32_si128(shifts[c]);
    mask[c] = _mm256_set1_epi16(short(masks[c]));
    magic[c] = _mm256_set1_epi16(short(d.magic));
    down[c] = _mm_cvtsi32_si128(d.shift);
  }
  const __m256i cm = _mm256_set1_epi16(short(colourMask)), k = _mm256_set1_epi16(short(key & colourMask));
  const __m256i v255 = _mm256_set1_epi16(255), by255 = _mm256_set1_epi16(short(kBy255.magic));
  int j = 0;
  for (; j + 16 <= n; j += 16) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + j));
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + j));
    __m256i out = _mm256_setzero_si256();
    for (int c = 0; c < 3; ++c) {
      const __m256i a = _mm256_and_si256(_mm256_srl_epi16(p, shift[c]), mask[c]);
      const __m256i b = _mm256_and_si256(_mm256_srl_epi16(t, shift[c]), mask[c]);
      const __m256i ea = _mm256_srl_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(a, v255), magic[c]), down[c]);
      const __m256i eb = _mm256_srl_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(b, v255), magic[c]), down[c]);
      const __m256i avg = _mm256_srli_epi16(_mm256_add_epi16(ea, eb), 1);
      const __m256i back =
          _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(avg, mask[c]), by255), kBy255.shift);
      out = _mm256_or_si256(out, _mm256_sll_epi16(back, shift[c]));
    }
    // Each 16-bit comparison lane is all ones or all zeros, so the byte blend swaps whole pixels.
    out = _mm256_blendv_epi8(out, p, _mm256_cmpeq_epi16(_mm256_and_si256(t, cm), k));
    if (skipKeyedSource) out = _mm256_blendv_epi8(out, t, _mm256_cmpeq_epi16(_mm256_and_si256(p, cm), k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j), out);
  }
  return j;
}
#endif

}  // namespace

void HalfRowDD16(std::uint16_t* dst, const std::uint16_t* src, int n, const int shifts[3], const int masks[3],
                 std::uint32_t key, bool skipKeyedSource) {
  int done = 0;
  // Other layouts skip every vector kernel; done stays 0 and the scalar form does all n pixels.
  if (WideLayout16(masks)) {
    switch (ActiveSimdLevel()) {
#if defined(MORVANE_VIDEO_AVX2)
      case SimdLevel::Avx2: done = HalfRowDD16Avx2(dst, src, n, shifts, masks, key, skipKeyedSource); [[fallthrough]];
#endif
#if defined(__SSE2__)
      case SimdLevel::Sse2:
        done += HalfRowDD16Sse2(dst + done, src + done, n - done, shifts, masks, key, skipKeyedSource);
        break;
#endif
      default: break;
    }
  }
  HalfRowDD16Scalar(dst + done, src + done, n - done, shifts, masks, key, skipKeyedSource);
}

// The table is read as 256 rows, one per target number, of 256 source numbers; e.g. t = 3 and p =
// 7 read table[775].
void HalfRowDD8(std::uint8_t* dst, const std::uint8_t* src, int n, const std::uint8_t* table, bool skipZeroSource) {
  for (int j = 0; j < n; ++j) {
    const unsigned p = src[j];
    if (skipZeroSource && p == 0) continue;
    const unsigned t = dst[j];
    // A zero target is not looked up: it takes the source number as it stands.
    dst[j] = t == 0 ? std::uint8_t(p) : table[t * 256 + p];
  }
}

}  // namespace gfx_detail

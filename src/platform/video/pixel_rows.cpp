#include "platform/video/pixel_rows.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/video/simd.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(MORVANE_VIDEO_AVX2)
#include <immintrin.h>
#endif

namespace platform::video {

// --- scalar twins

void CopyRectScalar(const RectRows& r) {
  const std::size_t bytes = std::size_t(r.width) * std::size_t(r.bytesPerPixel);
  for (int i = 0; i < r.rows; ++i) std::memcpy(r.dst + i * r.dstPitch, r.src + i * r.srcPitch, bytes);
}

namespace {

template <typename T>
void KeyedRowScalar(std::uint8_t* dst, const std::uint8_t* src, int n, std::uint32_t mask, std::uint32_t key) {
  const T m = T(mask), k = T(key);
  for (int j = 0; j < n; ++j) {
    T v;
    std::memcpy(&v, src + std::size_t(j) * sizeof(T), sizeof(T));
    if (T(v & m) != k) std::memcpy(dst + std::size_t(j) * sizeof(T), &v, sizeof(T));
  }
}

template <typename T>
void KeyedRectScalarT(const RectRows& r, std::uint32_t mask, std::uint32_t key) {
  for (int i = 0; i < r.rows; ++i)
    KeyedRowScalar<T>(r.dst + i * r.dstPitch, r.src + i * r.srcPitch, r.width, mask, key);
}

}  // namespace

void KeyedRectScalar(const RectRows& r, std::uint32_t mask, std::uint32_t key) {
  switch (r.bytesPerPixel) {
    case 1: KeyedRectScalarT<std::uint8_t>(r, mask, key); break;
    case 2: KeyedRectScalarT<std::uint16_t>(r, mask, key); break;
    default: KeyedRectScalarT<std::uint32_t>(r, mask, key); break;
  }
}

void ExpandIndexedScalar(std::uint32_t* dst, const std::uint8_t* src, std::size_t n, const std::uint32_t lut[256]) {
  for (std::size_t j = 0; j < n; ++j) dst[j] = lut[src[j]];
}

void OpaqueRow32Scalar(std::uint32_t* dst, const std::uint8_t* src, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) {
    std::uint32_t v;
    std::memcpy(&v, src + 4 * j, 4);
    dst[j] = v | 0xFF000000u;
  }
}

// --- SSE2

#if defined(__SSE2__)
namespace {

// One row, 64 bytes a step; what is left after the last whole 16 bytes is
// one overlapping 16-byte copy, so rows of 16 bytes or more need no byte
// loop. Shorter rows go to memcpy.
inline void CopyRowSse2(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes) {
  if (bytes < 16) {
    std::memcpy(dst, src, bytes);
    return;
  }
  std::size_t i = 0;
  for (; i + 64 <= bytes; i += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 48));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 32), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 48), d);
  }
  for (; i + 16 <= bytes; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
  if (i < bytes)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + bytes - 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + bytes - 16)));
}

// A long run (whole rows of a large picture) by the string instruction where
// the CPU makes it fast: measured well ahead of any loop of vector moves on
// such runs (the CPU then writes whole cache lines without reading them
// first), and no better on short ones. Returns false when not taken.
constexpr std::size_t kStringCopyFrom = 32 * 1024;
inline bool CopyRunByString(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes) {
#if defined(__x86_64__) || defined(__i386__)
  if (bytes < kStringCopyFrom || !CpuHasFastStrings()) return false;
  asm volatile("rep movsb" : "+D"(dst), "+S"(src), "+c"(bytes) : : "memory");
  return true;
#else
  return false;
#endif
}

void CopyRectSse2(const RectRows& r) {
  const std::size_t bytes = std::size_t(r.width) * std::size_t(r.bytesPerPixel);
  if (r.dstPitch == bytes && r.srcPitch == bytes && CopyRunByString(r.dst, r.src, bytes * std::size_t(r.rows)))
    return;
  for (int i = 0; i < r.rows; ++i) CopyRowSse2(r.dst + i * r.dstPitch, r.src + i * r.srcPitch, bytes);
}

// Lanes of the pixel width: whether each pixel's masked bits equal the key.
template <int kBytes>
inline __m128i IsKey128(__m128i v, __m128i m, __m128i k) {
  const __m128i vm = _mm_and_si128(v, m);
  if constexpr (kBytes == 4) return _mm_cmpeq_epi32(vm, k);
  if constexpr (kBytes == 2) return _mm_cmpeq_epi16(vm, k);
  return _mm_cmpeq_epi8(vm, k);
}

template <int kBytes>
inline __m128i Splat128(std::uint32_t v) {
  if constexpr (kBytes == 4) return _mm_set1_epi32(int(v));
  if constexpr (kBytes == 2) return _mm_set1_epi16(short(v));
  return _mm_set1_epi8(char(v));
}

// 16 bytes a step. A step of key pixels only writes nothing and one without
// any writes the source as it is; only mixed steps read the destination.
// The pixels after the last whole step go one at a time.
template <int kBytes>
void KeyedRectSse2(const RectRows& r, std::uint32_t mask, std::uint32_t key) {
  using T =
      std::conditional_t<kBytes == 4, std::uint32_t, std::conditional_t<kBytes == 2, std::uint16_t, std::uint8_t>>;
  constexpr int per = 16 / kBytes;
  const __m128i m = Splat128<kBytes>(mask), k = Splat128<kBytes>(key);
  for (int i = 0; i < r.rows; ++i) {
    std::uint8_t* dst = r.dst + i * r.dstPitch;
    const std::uint8_t* src = r.src + i * r.srcPitch;
    int j = 0;
    for (; j + per <= r.width; j += per) {
      const std::size_t at = std::size_t(j) * kBytes;
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
      const __m128i isKey = IsKey128<kBytes>(v, m, k);
      const int bits = _mm_movemask_epi8(isKey);
      if (bits == 0xFFFF) continue;
      __m128i* p = reinterpret_cast<__m128i*>(dst + at);
      if (bits == 0) {
        _mm_storeu_si128(p, v);
        continue;
      }
      const __m128i old = _mm_loadu_si128(p);
      _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(isKey, old), _mm_andnot_si128(isKey, v)));
    }
    const std::size_t at = std::size_t(j) * kBytes;
    KeyedRowScalar<T>(dst + at, src + at, r.width - j, mask, key);
  }
}

std::size_t OpaqueRow32Sse2(std::uint32_t* dst, const std::uint8_t* src, std::size_t n) {
  const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
  std::size_t j = 0;
  for (; j + 4 <= n; j += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j),
                     _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * j)), alpha));
  return j;
}

}  // namespace
#endif

// --- AVX2

#if defined(MORVANE_VIDEO_AVX2)
namespace {

MORVANE_AVX2_FN inline void Copy128Avx2(std::uint8_t* dst, const std::uint8_t* src) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32));
  const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 64));
  const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 96));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), a);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32), b);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 64), c);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 96), d);
}

// One run of at least 32 bytes, 128 bytes a step. Long runs (a screen-wide
// picture) outgrow the caches: asking for both the source and the
// destination lines a kilobyte ahead keeps more of them on the way than the
// hardware's own prefetching does (a few per cent on a busy machine).
MORVANE_AVX2_FN inline void CopyRunAvx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t bytes) {
  constexpr std::size_t kAhead = 1024;
  std::size_t i = 0;
  for (; i + kAhead + 128 <= bytes; i += 128) {
    _mm_prefetch(reinterpret_cast<const char*>(src + i + kAhead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(src + i + kAhead + 64), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(dst + i + kAhead), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(dst + i + kAhead + 64), _MM_HINT_T0);
    Copy128Avx2(dst + i, src + i);
  }
  for (; i + 128 <= bytes; i += 128) Copy128Avx2(dst + i, src + i);
  for (; i + 32 <= bytes; i += 32)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)));
  if (i < bytes)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + bytes - 32),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + bytes - 32)));
}

MORVANE_AVX2_FN void CopyRectAvx2(const RectRows& r) {
  const std::size_t bytes = std::size_t(r.width) * std::size_t(r.bytesPerPixel);
  if (bytes < 32) {
    CopyRectSse2(r);
    return;
  }
  // Whole rows of both buffers: one run, so the prefetching runs on across rows.
  if (r.dstPitch == bytes && r.srcPitch == bytes) {
    if (CopyRunByString(r.dst, r.src, bytes * std::size_t(r.rows))) return;
    CopyRunAvx2(r.dst, r.src, bytes * std::size_t(r.rows));
    return;
  }
  for (int row = 0; row < r.rows; ++row) CopyRunAvx2(r.dst + row * r.dstPitch, r.src + row * r.srcPitch, bytes);
}

template <int kBytes>
MORVANE_AVX2_FN inline __m256i Splat256(std::uint32_t v) {
  if constexpr (kBytes == 4) return _mm256_set1_epi32(int(v));
  if constexpr (kBytes == 2) return _mm256_set1_epi16(short(v));
  return _mm256_set1_epi8(char(v));
}

// One step of 32 bytes, as a step of KeyedRectSse2.
template <int kBytes>
MORVANE_AVX2_FN inline void KeyedStepAvx2(std::uint8_t* dst, const std::uint8_t* src, __m256i m, __m256i k) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
  const __m256i vm = _mm256_and_si256(v, m);
  __m256i isKey;
  if constexpr (kBytes == 4)
    isKey = _mm256_cmpeq_epi32(vm, k);
  else if constexpr (kBytes == 2)
    isKey = _mm256_cmpeq_epi16(vm, k);
  else
    isKey = _mm256_cmpeq_epi8(vm, k);
  const unsigned bits = unsigned(_mm256_movemask_epi8(isKey));
  if (bits == 0xFFFFFFFFu) return;
  __m256i* p = reinterpret_cast<__m256i*>(dst);
  if (bits == 0) {
    _mm256_storeu_si256(p, v);
    return;
  }
  _mm256_storeu_si256(p, _mm256_blendv_epi8(v, _mm256_loadu_si256(p), isKey));
}

// 32 bytes a step; a row that does not end on a step ends with one step over
// its last 32 bytes (redoing a few pixels gives the same bytes: a key pixel
// keeps what is there, any other writes the same source pixel again). Rows
// narrower than a step go to the SSE2 form.
template <int kBytes>
MORVANE_AVX2_FN void KeyedRectAvx2(const RectRows& r, std::uint32_t mask, std::uint32_t key) {
  constexpr int per = 32 / kBytes;
  if (r.width < per) {
    KeyedRectSse2<kBytes>(r, mask, key);
    return;
  }
  const __m256i m = Splat256<kBytes>(mask), k = Splat256<kBytes>(key);
  const std::size_t last = std::size_t(r.width - per) * kBytes;
  for (int i = 0; i < r.rows; ++i) {
    std::uint8_t* dst = r.dst + i * r.dstPitch;
    const std::uint8_t* src = r.src + i * r.srcPitch;
    std::size_t at = 0;
    for (; at <= last; at += 32) KeyedStepAvx2<kBytes>(dst + at, src + at, m, k);
    if (at != last + 32) KeyedStepAvx2<kBytes>(dst + last, src + last, m, k);
  }
}

MORVANE_AVX2_FN std::size_t OpaqueRow32Avx2(std::uint32_t* dst, const std::uint8_t* src, std::size_t n) {
  const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
  std::size_t j = 0;
  for (; j + 8 <= n; j += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j),
                        _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * j)), alpha));
  return j;
}

}  // namespace
#endif

// --- dispatch

void CopyRect(const RectRows& r) {
  switch (ActiveSimdLevel()) {
#if defined(MORVANE_VIDEO_AVX2)
    case SimdLevel::Avx2: CopyRectAvx2(r); return;
#endif
#if defined(__SSE2__)
    case SimdLevel::Sse2: CopyRectSse2(r); return;
#endif
    default: CopyRectScalar(r); return;
  }
}

void KeyedRect(const RectRows& r, std::uint32_t mask, std::uint32_t key) {
  switch (ActiveSimdLevel()) {
#if defined(MORVANE_VIDEO_AVX2)
    case SimdLevel::Avx2:
      if (r.bytesPerPixel == 4)
        KeyedRectAvx2<4>(r, mask, key);
      else if (r.bytesPerPixel == 2)
        KeyedRectAvx2<2>(r, mask, key);
      else
        KeyedRectAvx2<1>(r, mask, key);
      return;
#endif
#if defined(__SSE2__)
    case SimdLevel::Sse2:
      if (r.bytesPerPixel == 4)
        KeyedRectSse2<4>(r, mask, key);
      else if (r.bytesPerPixel == 2)
        KeyedRectSse2<2>(r, mask, key);
      else
        KeyedRectSse2<1>(r, mask, key);
      return;
#endif
    default: KeyedRectScalar(r, mask, key); return;
  }
}

// Eight indices are read as one 64-bit word and looked up one by one: every
// level takes this route. A vector gather from the table measured slower
// than these plain loads (and no faster than pixman's own look-up loop);
// reading the indices a word at a time halves the loads of the byte loop.
void ExpandIndexed(std::uint32_t* dst, const std::uint8_t* src, std::size_t n, const std::uint32_t lut[256]) {
  std::size_t j = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; j + 8 <= n; j += 8) {
      std::uint64_t v;
      std::memcpy(&v, src + j, 8);
      dst[j] = lut[v & 0xFF];
      dst[j + 1] = lut[(v >> 8) & 0xFF];
      dst[j + 2] = lut[(v >> 16) & 0xFF];
      dst[j + 3] = lut[(v >> 24) & 0xFF];
      dst[j + 4] = lut[(v >> 32) & 0xFF];
      dst[j + 5] = lut[(v >> 40) & 0xFF];
      dst[j + 6] = lut[(v >> 48) & 0xFF];
      dst[j + 7] = lut[v >> 56];
    }
  }
  ExpandIndexedScalar(dst + j, src + j, n - j, lut);
}

void OpaqueRow32(std::uint32_t* dst, const std::uint8_t* src, std::size_t n) {
  std::size_t done = 0;
  switch (ActiveSimdLevel()) {
#if defined(MORVANE_VIDEO_AVX2)
    case SimdLevel::Avx2: done = OpaqueRow32Avx2(dst, src, n); [[fallthrough]];
#endif
#if defined(__SSE2__)
    case SimdLevel::Sse2: done += OpaqueRow32Sse2(dst + done, src + 4 * done, n - done); break;
#endif
    default: break;
  }
  OpaqueRow32Scalar(dst + done, src + 4 * done, n - done);
}

}  // namespace platform::video

// Row kernels of the pixel routes (pixel_route.h): the inner loops of the
// blitters that touch every pixel of a large rectangle. Each runs at the
// level of vector instructions the video layer chose (platform/video/simd.h)
// and has a ...Scalar twin, the reference its wider forms are tested against.
#pragma once
#include <cstdint>
#include <vector>

namespace gfx_detail {

// DirectDraw translucency at 32 bits, n pixels: a source pixel whose colour
// (the low 24 bits) equals `key` is skipped when skipKeyedSource; a target
// pixel whose colour equals `key` takes the source's colour; any other gets
// the floor average (s + t) >> 1 of blue, green and red. The target's alpha
// byte stays.
void HalfRowDD32(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t key, bool skipKeyedSource);
void HalfRowDD32Scalar(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t key,
                       bool skipKeyedSource);

// DirectDraw translucency at 16 bits, n pixels of a layout whose channels
// sit at shifts[c] with maximum masks[c] (red, green, blue): a source pixel
// whose colour bits equal `key` is skipped when skipKeyedSource; a target
// pixel whose colour bits equal `key` takes the source pixel whole; any
// other gets, per channel, ((s * 255 / max + t * 255 / max) >> 1) * max / 255
// (the channels taken to 0..255, averaged and taken back, in integer
// division). The wider forms serve maxima of 31 and 63 (every layout the
// device has); other layouts go one pixel at a time.
void HalfRowDD16(std::uint16_t* dst, const std::uint16_t* src, int n, const int shifts[3], const int masks[3],
                 std::uint32_t key, bool skipKeyedSource);
void HalfRowDD16Scalar(std::uint16_t* dst, const std::uint16_t* src, int n, const int shifts[3], const int masks[3],
                       std::uint32_t key, bool skipKeyedSource);

// DirectDraw translucency at 8 bits through the blend table: a source
// number 0 is skipped when skipZeroSource; a target number 0 takes the
// source number; any other t becomes table[t * 256 + s].
void HalfRowDD8(std::uint8_t* dst, const std::uint8_t* src, int n, const std::uint8_t* table, bool skipZeroSource);

// The lens (DDBltLens): where the target point (i, j) from the centre takes
// its source, for a lens of depth m whose sphere has KK = K * K (K >= R, so
// every point of the circle has a real depth). `far` marks a source point
// so far off that it lies outside any surface.
struct LensPoint {
  std::int64_t ro = 0, co = 0;
  bool far = false;
};
// The points j0..j1 of row i that lie in the circle of radius squared RR,
// into out[j - j0] (the others are left as they are); each square root and
// division serves both j and -j. Each point: d = sqrtl(KK - i*i - j*j); when
// d is not 0 the source offset is (i*m/d + 0.5, j*m/d + 0.5) truncated toward
// zero, far when either lies beyond 1e9; when d is 0 the point is (i, j).
void LensRow(std::int64_t i, std::int64_t j0, std::int64_t j1, std::int64_t RR, int m, long double KK,
             std::vector<LensPoint>& out);

}  // namespace gfx_detail

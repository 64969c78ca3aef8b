// Row kernels of the pixel routes (pixel_route.h): the inner loops of the
// blitters that touch every pixel of a large rectangle. Each runs at the
// level of vector instructions the video layer chose (platform/video/simd.h)
// and has a ...Scalar twin, the reference its wider forms are tested against.
#pragma once
#include <cstdint>

namespace gfx_detail {

// DirectDraw translucency at 32 bits, n pixels: a source pixel whose colour
// (the low 24 bits) equals `key` is skipped when skipKeyedSource; a target
// pixel whose colour equals `key` takes the source's colour; any other gets
// the floor average (s + t) >> 1 of blue, green and red. The target's alpha
// byte stays.
void HalfRowDD32(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t key, bool skipKeyedSource);
void HalfRowDD32Scalar(std::uint32_t* dst, const std::uint32_t* src, int n, std::uint32_t key,
                       bool skipKeyedSource);

// DirectDraw translucency at 8 bits through the blend table: a source
// number 0 is skipped when skipZeroSource; a target number 0 takes the
// source number; any other t becomes table[t * 256 + s].
void HalfRowDD8(std::uint8_t* dst, const std::uint8_t* src, int n, const std::uint8_t* table, bool skipZeroSource);

}  // namespace gfx_detail

// Row kernels in 16-bit lanes (one pixel a lane, one channel a register):
// the 16-bit rows of the fixed-function device and the expansion of 16-bit
// pixels for presentation. Each runs at the level ActiveSimdLevel() gives
// (simd.h); the ...Scalar twins are the references.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/video/pixel_buffer.h"

namespace platform::video {

// 16-bit texels into a 16-bit target (the row rules of d3d_device.h).
// Rules, per pixel: the texel expanded to ARGB (pixel_buffer.h), each
// channel c modulated by its factor m as (c * m + 127) / 255 (mul holds
// blue, green, red, alpha); without
// blending the result is packed into the target; with blending, alpha 0
// leaves the target pixel alone and any other blends on all four channels
// with the target pixel expanded, then packs. The formats are R5G6B5,
// X1R5G5B5 and A1R5G5B5, for texels and target alike.
bool IsBlendRow16Format(PixelFormat f);
// Row i of the target starts at target + i * targetPitch and takes the
// texels at texelRows[i] (two bytes each, n of them).
void BlendRows16(std::uint8_t* target, std::size_t targetPitch, PixelFormat targetFormat,
                 const std::uint8_t* const* texelRows, PixelFormat texelFormat, int n, int rows, bool blend,
                 const std::uint16_t mul[4]);
// The same rules one pixel at a time (the reference, and the scalar level).
void BlendRow16Scalar(std::uint8_t* target, PixelFormat targetFormat, const std::uint8_t* texels,
                      PixelFormat texelFormat, int n, bool blend, const std::uint16_t mul[4]);

// n pixels of a 16-bit format to 0xFFRRGGBB by the expansion rules of
// pixel_buffer.h (alpha 255: a finished frame).
void ExpandRow16(std::uint32_t* dst, const std::uint8_t* src, int n, PixelFormat format);
void ExpandRow16Scalar(std::uint32_t* dst, const std::uint8_t* src, int n, PixelFormat format);

}  // namespace platform::video

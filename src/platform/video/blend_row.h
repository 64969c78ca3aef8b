// The hot row of the fixed-function device: texels modulated by constant
// factors (a sprite's diffuse colour) and blended into a 32-bit target row.
//
// Rules, per pixel (the stage and blend rules of d3d_device.h):
// - s = the texel with every channel c turned into (c * m + 127) / 255, m
//   being mul[0..3] for blue, green, red and alpha;
// - alpha 0 leaves the target pixel alone, all 32 bits of it;
// - otherwise each channel becomes (s * a + d * (255 - a) + 127) / 255, with
//   a the alpha of s and d the target pixel OR forceAlpha (an X8R8G8B8
//   target reads as alpha 255), and the result is stored OR forceAlpha.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform::video {

// Texels are 0xAARRGGBB, four bytes each in memory order (B, G, R, A), as
// are the target's pixels; forceAlpha is 0 or 0xFF000000. Runs at the level
// ActiveSimdLevel() gives (simd.h): AVX2 eight pixels a step, SSE2 four,
// the rest one at a time.
void BlendRow32(std::uint8_t* target, const std::uint8_t* texels, int n, std::uint32_t forceAlpha,
                const std::uint16_t mul[4]);

// The same rules one pixel at a time: the reference the wider forms are
// tested against, and the whole route at the scalar level.
void BlendRow32Scalar(std::uint8_t* target, const std::uint8_t* texels, int n, std::uint32_t forceAlpha,
                      const std::uint16_t mul[4]);

// BlendRow32 over many rows with one choice of route: row i of the target
// starts at target + i * targetPitch and takes the texels at texelRows[i].
void BlendRows32(std::uint8_t* target, std::size_t targetPitch, const std::uint8_t* const* texelRows, int n, int rows,
                 std::uint32_t forceAlpha, const std::uint16_t mul[4]);

}  // namespace platform::video

// Rectangle kernels of the DirectDraw-like device (plain copies and
// colour-keyed copies) and the row kernels of presentation (8 and 32 bits
// to a finished frame; 16 bits: rows16.h).
// Each takes a whole rectangle (rows at byte pitches), so the level is
// chosen once per blit and the row loop stays inside the kernel.
//
// Each kernel runs at the level ActiveSimdLevel() gives (simd.h); the
// ...Scalar twin does the same one pixel at a time and is the reference the
// wider forms are tested against. All forms give the same bytes.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform::video {

// A rectangle of `rows` rows of `width` pixels of `bytesPerPixel` (1, 2 or 4)
// bytes in each of two buffers; the two do not overlap.
struct RectRows {
  std::uint8_t* dst;
  std::size_t dstPitch;
  const std::uint8_t* src;
  std::size_t srcPitch;
  int width, rows, bytesPerPixel;
};

// Copies the source rows into the destination rows.
void CopyRect(const RectRows& r);
void CopyRectScalar(const RectRows& r);

// Colour-keyed: a source pixel whose bits under `mask` equal `key` leaves
// the destination pixel alone, any other is copied whole. `key` is already
// masked.
void KeyedRect(const RectRows& r, std::uint32_t mask, std::uint32_t key);
void KeyedRectScalar(const RectRows& r, std::uint32_t mask, std::uint32_t key);

// n palette indices to n pixels through a table of 256 finished pixels.
void ExpandIndexed(std::uint32_t* dst, const std::uint8_t* src, std::size_t n, const std::uint32_t lut[256]);
void ExpandIndexedScalar(std::uint32_t* dst, const std::uint8_t* src, std::size_t n, const std::uint32_t lut[256]);

// n 32-bit pixels with their alpha byte set to 255.
void OpaqueRow32(std::uint32_t* dst, const std::uint8_t* src, std::size_t n);
void OpaqueRow32Scalar(std::uint32_t* dst, const std::uint8_t* src, std::size_t n);

}  // namespace platform::video

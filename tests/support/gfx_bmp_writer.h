// A BMP writer for test fixtures: 1/4/8-bit paletted, 16-bit (555, or 565
// with bit fields), 24 and 32-bit, bottom-up or top-down.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/video/pixel_buffer.h"

namespace gfxtest {

struct BmpSpec {
  int width = 0;
  int height = 0;
  int bits = 24;
  bool topDown = false;
  bool rgb565 = false;  // 16 bits: 5-6-5 with bit fields (else 5-5-5)
  std::vector<platform::video::PaletteEntry> table;  // paletted: the colour table
  std::vector<std::uint8_t> indices;                 // paletted: w*h, top-down
  std::vector<std::uint32_t> rgb;                    // others: 0xRRGGBB per pixel, top-down
};

std::vector<std::uint8_t> EncodeBmp(const BmpSpec& spec);
void WriteBmp(const std::filesystem::path& path, const BmpSpec& spec);

// A true-colour picture whose every pixel has its own colour (a one-pixel
// shift shows), with `key` at the pixels where keyAt(x, y) is true.
BmpSpec UniqueColourPicture(int width, int height, int bits, std::uint32_t seed);

}  // namespace gfxtest

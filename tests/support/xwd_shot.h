// Screenshots of windowed runs: an X window dump (xwd, depth 24, ZPixmap)
// read back as 0xRRGGBB pixels.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/video/pixel_buffer.h"
#include "tests/support/testkit.h"

namespace testkit {

inline bool ReadXwd(const std::filesystem::path& file, platform::video::Frame& out) {
  const auto b = ReadFile(file);
  if (b.size() < 100) return false;
  // Every xwd header field is a big-endian 32-bit word at a fixed offset.
  auto be32 = [&](std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
  };
  const std::uint32_t header = be32(0), width = be32(16), height = be32(20), order = be32(28), bpp = be32(44),
                      line = be32(48), colours = be32(76);
  // Pixels start after the header and the colour map, whose entries take 12 bytes each.
  const std::size_t data = std::size_t(header) + std::size_t(colours) * 12;
  // Depth 24 comes in pixels of 24 or 32 bits.
  const std::size_t bytes = bpp / 8;
  // These checks keep every index below b.size(). For example, a width of 100 at 32 bits per pixel
  // needs lines of at least 400 bytes.
  if ((bpp != 32 && bpp != 24) || width == 0 || line < width * bytes || width > 8192 || height > 8192 ||
      data + std::size_t(line) * height > b.size())
    return false;
  out.width = int(width);
  out.height = int(height);
  out.argb.resize(std::size_t(width) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t p = data + std::size_t(y) * line + std::size_t(x) * bytes;
      const std::size_t last = p + bytes - 1;
      // Byte order 0 stores the least significant byte first. Otherwise the last three bytes of
      // the pixel are read backwards, so a 32-bit pixel 00 RR GG BB gives 0xRRGGBB. The mask drops
      // any fourth byte.
      const std::uint32_t v = order == 0 ? (b[p] | b[p + 1] << 8 | b[p + 2] << 16) : (b[last] | b[last - 1] << 8 | b[last - 2] << 16);
      out.argb[std::size_t(y) * width + x] = v & 0xFFFFFFu;
    }
  }
  return true;
}

}  // namespace testkit

/*
 * Builds BMP file bytes in memory from a BmpSpec. EncodeBmp writes the file header, a 40-byte info
 * header, the optional 5-6-5 masks and colour table, then the pixel rows padded to four bytes;
 * WriteBmp stores those bytes on disk. UniqueColourPicture fills only the rgb member, so a test
 * can encode it at any true-colour depth.
 */
#include "tests/support/gfx_bmp_writer.h"

#include "tests/support/testkit.h"

namespace gfxtest {

namespace {
// Little-endian, as BMP stores every number: 0x1234 goes in as 0x34, then 0x12.
void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
}  // namespace

std::vector<std::uint8_t> EncodeBmp(const BmpSpec& s) {
  const bool paletted = s.bits <= 8;
  const bool fields = s.bits == 16 && s.rgb565;
  const std::uint32_t tableBytes = paletted ? std::uint32_t(s.table.size()) * 4 : 0;
  const std::uint32_t headerBytes = 14 + 40 + (fields ? 12 : 0) + tableBytes;
  // Each row is padded to a multiple of 4 bytes: width 3 at 24 bits is 72 bits, (72 + 31) / 32 = 3
  // words, so 12 bytes.
  const std::uint32_t stride = ((std::uint32_t(s.width) * s.bits + 31) / 32) * 4;
  std::vector<std::uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  Put32(b, headerBytes + stride * std::uint32_t(s.height));
  Put32(b, 0);
  Put32(b, headerBytes);
  Put32(b, 40);
  Put32(b, std::uint32_t(s.width));
  // A negative height marks rows stored top first.
  Put32(b, std::uint32_t(s.topDown ? -s.height : s.height));
  Put16(b, 1);
  Put16(b, std::uint32_t(s.bits));
  // 3 selects bit-field compression, whose three masks follow the header; 0 is plain RGB.
  Put32(b, fields ? 3 : 0);
  Put32(b, stride * std::uint32_t(s.height));
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, paletted ? std::uint32_t(s.table.size()) : 0);
  Put32(b, 0);
  if (fields) {
    Put32(b, 0xF800);
    Put32(b, 0x07E0);
    Put32(b, 0x001F);
  }
  if (paletted)
    for (const auto& e : s.table) {
      b.push_back(e.b);
      b.push_back(e.g);
      b.push_back(e.r);
      b.push_back(0);
    }
  for (int row = 0; row < s.height; ++row) {
    // Rows come out in file order, so a bottom-up file starts with the last source row; the source
    // arrays are always top-down.
    int y = s.topDown ? row : s.height - 1 - row;
    std::vector<std::uint8_t> line(stride, 0);
    for (int x = 0; x < s.width; ++x) {
      std::size_t at = std::size_t(y) * s.width + x;
      if (paletted) {
        int bitPos = x * s.bits;
        // Pixels pack from the high bits: at 4 bits x = 0 lands in the high nibble (shift 4), x =
        // 1 in the low one (shift 0).
        int shift = 8 - s.bits - bitPos % 8;
        line[std::size_t(bitPos / 8)] |= std::uint8_t((s.indices[at] & ((1 << s.bits) - 1)) << shift);
      } else {
        std::uint32_t c = s.rgb[at];
        std::uint32_t r = (c >> 16) & 255, g = (c >> 8) & 255, bl = c & 255;
        std::uint8_t* p = &line[std::size_t(x) * (s.bits / 8)];
        if (s.bits == 16) {
          std::uint32_t v = s.rgb565 ? ((r >> 3) << 11) | ((g >> 2) << 5) | (bl >> 3)
                                     : ((r >> 3) << 10) | ((g >> 3) << 5) | (bl >> 3);
          p[0] = std::uint8_t(v);
          p[1] = std::uint8_t(v >> 8);
        } else {
          p[0] = std::uint8_t(bl);
          p[1] = std::uint8_t(g);
          p[2] = std::uint8_t(r);
          if (s.bits == 32) p[3] = 0;
        }
      }
    }
    b.insert(b.end(), line.begin(), line.end());
  }
  return b;
}

void WriteBmp(const std::filesystem::path& path, const BmpSpec& spec) {
  std::filesystem::create_directories(path.parent_path());
  testkit::WriteFile(path, EncodeBmp(spec));
}

BmpSpec UniqueColourPicture(int width, int height, int bits, std::uint32_t seed) {
  BmpSpec s;
  s.width = width;
  s.height = height;
  s.bits = bits;
  s.rgb.resize(std::size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Steps of 8 keep colours apart after 5-bit packing.
      std::uint32_t r = (std::uint32_t(x * 8) + seed * 40) & 0xF8, g = (std::uint32_t(y * 8) + seed * 24) & 0xF8,
                    b = (std::uint32_t((x + y) * 24) + 64 + seed * 8) & 0xF8;
      s.rgb[std::size_t(y) * width + x] = (r << 16) | (g << 8) | b;
    }
  return s;
}

}  // namespace gfxtest

// The BMP reader: every variant it accepts, and damaged files it refuses.
#include <gtest/gtest.h>

#include "platform/video/bmp.h"
#include "tests/support/byte_builder.h"
#include "tests/support/gfx_bmp_writer.h"
#include "tests/support/testkit.h"

using namespace platform::video;
using gfxtest::BmpSpec;
using gfxtest::EncodeBmp;

namespace {

// Needs `tableSize > 0`. Index i maps to (i * 7 + i / w) % tableSize, so rows differ. For a 5 x 5
// picture with 20 colours, pixel 6 gets (42 + 1) % 20 = 3.
BmpSpec Paletted(int w, int h, int bits, int tableSize) {
  BmpSpec s;
  s.width = w;
  s.height = h;
  s.bits = bits;
  // The fourth byte of every table entry is 0.
  for (int i = 0; i < tableSize; ++i) s.table.push_back({std::uint8_t(i * 10), std::uint8_t(i), std::uint8_t(200 - i), 0});
  for (int i = 0; i < w * h; ++i) s.indices.push_back(std::uint8_t((i * 7 + i / w) % tableSize));
  return s;
}

}  // namespace

TEST(Bmp, DecodesEveryDepthAndOrder) {
  struct Case { int w, h, bits; bool topDown; bool r565; int table; };
  // The cases cover depths 1, 4, 8, 16, 24 and 32, both row orders, both 16-bit layouts, and
  // palettes of 2, 16, 20 and 256 entries.
  const Case cases[] = {{1, 1, 24, false, false, 0},  {7, 3, 24, false, false, 0}, {5, 4, 32, true, false, 0},
                        {3, 2, 16, false, false, 0},  {3, 2, 16, false, true, 0},  {9, 5, 1, false, false, 2},
                        {7, 3, 4, true, false, 16},   {5, 5, 8, false, false, 20}, {13, 2, 8, true, false, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " bits " << c.bits << (c.topDown ? " top-down" : ""));
    BmpSpec s = c.bits <= 8 ? Paletted(c.w, c.h, c.bits, c.table) : gfxtest::UniqueColourPicture(c.w, c.h, c.bits, 3);
    s.topDown = c.topDown;
    s.rgb565 = c.r565;
    BmpError err;
    auto bmp = DecodeBmp(EncodeBmp(s), &err);
    ASSERT_TRUE(bmp) << "error " << int(err);
    EXPECT_EQ(bmp->width, c.w);
    EXPECT_EQ(bmp->height, c.h);
    EXPECT_EQ(bmp->bitCount, c.bits);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        // The spec arrays are compared top row first for both row orders, so a top-down file must
        // decode to the same layout as a bottom-up one.
        std::size_t at = std::size_t(y) * c.w + x;
        std::uint32_t want;
        if (c.bits <= 8) {
          EXPECT_EQ(bmp->Index(x, y), s.indices[at]);
          auto e = s.table[s.indices[at]];
          want = (std::uint32_t(e.r) << 16) | (std::uint32_t(e.g) << 8) | e.b;
        } else if (c.bits == 16) {
          // 5/6-bit channels come back by bit replication.
          Argb a = Argb::From(s.rgb[at]);
          // The top bits are copied into the low bits. For example, rep5(132) = 128 | 4 = 132 and
          // rep5(255) = 248 | 7 = 255; rep6 does the same with 6 bits kept.
          auto rep5 = [](int v) { return ((v >> 3) << 3) | (v >> 5); };
          auto rep6 = [](int v) { return ((v >> 2) << 2) | (v >> 6); };
          want = (std::uint32_t(rep5(a.r)) << 16) | (std::uint32_t(c.r565 ? rep6(a.g) : rep5(a.g)) << 8) | rep5(a.b);
        } else {
          want = s.rgb[at];
        }
        // Every decoded pixel must carry full alpha, whatever the depth.
        ASSERT_EQ(bmp->Pixel(x, y), 0xFF000000u | want) << x << "," << y;
      }
  }
}

TEST(Bmp, DecodesRle8AndRle4) {
  // 4 x 2 picture, bottom row first: RLE8 "3 x index 5, 1 x index 6, EOL, absolute 4 pixels 1 2 3 4, EOB".
  auto make = [](std::uint32_t compression, int bits, std::vector<std::uint8_t> data) {
    testkit::ByteBuilder b;
    // File header: 'BM', four zero bytes of size and four of reserved fields, then the pixel
    // offset 14 + 40 + 64 = 118, past the 16-entry table.
    b.U8('B').U8('M').I32(0).I32(0).I32(14 + 40 + 16 * 4);
    // Info header: size 40, 4 x 2 pixels, 1 plane, the given depth and compression, 16 colours
    // used.
    b.I32(40).I32(4).I32(2).I16(1).I16(std::int16_t(bits)).I32(std::int32_t(compression)).I32(0).I32(0).I32(0).I32(16).I32(0);
    for (int i = 0; i < 16; ++i) b.U8(std::uint8_t(i)).U8(0).U8(0).U8(0);
    for (auto v : data) b.U8(v);
    return b.Get();
  };
  // Decoding the bottom row first gives 5 5 5 6. The absolute run then fills the top row with 1 2
  // 3 4. `indices` hold the top row first, hence 1 2 3 4 5 5 5 6.
  auto rle8 = DecodeBmp(make(1, 8, {3, 5, 1, 6, 0, 0, 0, 4, 1, 2, 3, 4, 0, 1}));
  ASSERT_TRUE(rle8);
  EXPECT_EQ(std::vector<std::uint8_t>(rle8->indices.begin(), rle8->indices.end()),
            (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 5, 5, 6}));
  // In RLE4, a run of 4 from 0x12 alternates 1 2 1 2 on the bottom row. Absolute mode takes 4
  // nibbles from 0x34 0x56, which is exactly two bytes, giving 3 4 5 6 on top.
  auto rle4 = DecodeBmp(make(2, 4, {4, 0x12, 0, 0, 0, 4, 0x34, 0x56, 0, 1}));
  ASSERT_TRUE(rle4);
  EXPECT_EQ(std::vector<std::uint8_t>(rle4->indices.begin(), rle4->indices.end()),
            (std::vector<std::uint8_t>{3, 4, 5, 6, 1, 2, 1, 2}));
  // A run past the end of a row or a move out of the picture is damage.
  BmpError err;
  // A run of 9 in a 4-pixel row must fail with `BadData`.
  EXPECT_FALSE(DecodeBmp(make(1, 8, {9, 5, 0, 1}), &err));
  EXPECT_EQ(err, BmpError::BadData);
  // The escape 0, 2 moves by (9, 9), which leaves the 4 x 2 picture.
  EXPECT_FALSE(DecodeBmp(make(1, 8, {0, 2, 9, 9, 1, 1, 0, 1}), &err));
  EXPECT_FALSE(DecodeBmp(make(1, 8, {3, 5}), &err));  // data ends without end mark
}

TEST(Bmp, RefusesDamagedFiles) {
  const std::vector<std::uint8_t> good = EncodeBmp(Paletted(6, 4, 8, 16));
  // Overwrites a 32-bit little-endian field. `patched16` does the same with 16 bits.
  auto patched = [&](std::size_t at, std::int32_t v) {
    auto b = good;
    for (int k = 0; k < 4; ++k) b[at + k] = std::uint8_t(std::uint32_t(v) >> (8 * k));
    return b;
  };
  auto patched16 = [&](std::size_t at, int v) {
    auto b = good;
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
    return b;
  };
  struct Case { const char* what; std::vector<std::uint8_t> bytes; BmpError want; };
  // The offsets are those of the standard header: 10 is the pixel offset, 14 the info header size,
  // 18 the width, 22 the height, 26 the planes, 28 the bit count, 30 the compression and 46 the
  // colours used.
  std::vector<Case> cases = {
      {"empty", {}, BmpError::Truncated},
      {"signature", patched16(0, 0x4141), BmpError::NotBmp},
      {"width 100000", patched(18, 100000), BmpError::BadSize},
      {"width 0", patched(18, 0), BmpError::BadSize},
      {"width -5", patched(18, -5), BmpError::BadSize},
      {"height 0", patched(22, 0), BmpError::BadSize},
      {"height INT_MIN", patched(22, INT32_MIN), BmpError::BadSize},
      {"planes 2", patched16(26, 2), BmpError::BadHeader},
      {"depth 7", patched16(28, 7), BmpError::BadDepth},
      {"compression 9", patched(30, 9), BmpError::BadCompression},
      {"bit fields at 8 bits", patched(30, 3), BmpError::BadCompression},
      {"colour table 257", patched(46, 257), BmpError::BadPalette},
      {"colour table 0x7FFFFFFF", patched(46, 0x7FFFFFFF), BmpError::BadPalette},
      {"header size 41", patched(14, 41), BmpError::BadHeader},
      {"pixel offset past the end", patched(10, 0x7FFFFFF0), BmpError::Truncated},
      {"huge width x height", patched(22, 16384), BmpError::Truncated},
  };
  // The cuts fall inside the signature, right after the file header, inside the info header,
  // inside the colour table, and 3 bytes short of the pixels. Each must report `Truncated`.
  for (std::size_t cut : {std::size_t(2), std::size_t(14), std::size_t(30), std::size_t(60), good.size() - 3})
    cases.push_back({"truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + long(cut)), BmpError::Truncated});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Preset to `None`, so the check also fails when the decoder leaves `err` unwritten.
    BmpError err = BmpError::None;
    EXPECT_FALSE(DecodeBmp(c.bytes, &err));
    EXPECT_EQ(err, c.want) << "error " << int(err);
  }
}

TEST(Bmp, LoadsThroughTheStoredPath) {
  testkit::ScratchDir dir;
  gfxtest::WriteBmp(dir / "bmp/Sub/Pic.bmp", gfxtest::UniqueColourPicture(3, 3, 24, 1));
  BmpError err;
  // The file was written as `bmp/Sub/Pic.bmp`. The stored path with backslashes and other letter
  // case must still find it.
  EXPECT_TRUE(LoadBmp("BMP\\sub\\pic.BMP", &err));
  EXPECT_FALSE(LoadBmp("bmp\\missing.bmp", &err));
  EXPECT_EQ(err, BmpError::Missing);
  // A path climbing out of the root is refused as `BadPath`, not reported as `Missing`.
  EXPECT_FALSE(LoadBmp("..\\..\\etc\\passwd", &err));
  EXPECT_EQ(err, BmpError::BadPath);
}

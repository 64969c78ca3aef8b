// Rectangle fills of a pixel buffer: values whose bytes are all alike take a
// byte-fill route (whole rows as one run), the others a pixel loop. Every
// format, value and rectangle (whole buffer, whole rows, part rows, clipped,
// empty) must give what setting each pixel gives, and leave the pixels
// outside the rectangle alone; the 32-bit buffers are also tried at a size
// that is mapped on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>

#include "platform/video/pixel_buffer.h"

using namespace platform::video;

TEST(PixelFill, EveryRouteEqualsSettingEachPixel) {
  struct Value {
    PixelFormat format;
    std::uint32_t raw;
  };
  const Value values[] = {
      {PixelFormat::I8, 0x00},         {PixelFormat::I8, 0xA7},         {PixelFormat::R5G6B5, 0x0000},
      {PixelFormat::R5G6B5, 0xFFFF},   {PixelFormat::R5G6B5, 0x1212},   {PixelFormat::R5G6B5, 0x0012},
      {PixelFormat::R5G6B5, 0xF800},   {PixelFormat::X8R8G8B8, 0},      {PixelFormat::X8R8G8B8, 0xFFFFFFFFu},
      {PixelFormat::X8R8G8B8, 0x00FFFFFFu}, {PixelFormat::A8R8G8B8, 0x12345678u}, {PixelFormat::A8R8G8B8, 0x80808080u},
  };
  const Rect rects[] = {
      {0, 0, 1 << 20, 1 << 20},  // the whole buffer (clipped)
      {0, 3, 1 << 20, 9},        // whole rows
      {5, 2, 17, 11},            // part rows
      {-4, -4, 3, 2},            // clipped at the top left
      {10, 10, 10, 20},          // empty
  };
  std::mt19937 rng(7);
  for (const auto& [w, h] : {std::pair{37, 13}, std::pair{640, 480}})
    for (const Value& v : values)
      for (const Rect& r : rects) {
        // At 640x480 only a 32-bit buffer is large enough to be mapped.
        if (w == 640 && BytesPerPixel(v.format) != 4) continue;
        PixelBuffer got(w, h, v.format);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) got.Set(x, y, rng());
        PixelBuffer want = got;
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, h); ++y)
          for (int x = std::max(r.left, 0); x < std::min(r.right, w); ++x) want.Set(x, y, v.raw);
        got.FillRect(r, v.raw);
        for (int y = 0; y < h; ++y)
          ASSERT_EQ(std::memcmp(got.Row(y), want.Row(y), std::size_t(got.Pitch())), 0)
              << FormatName(v.format) << " value " << std::hex << v.raw << std::dec << " " << w << "x" << h
              << " rect " << r.left << "," << r.top << "," << r.right << "," << r.bottom << " row " << y;
      }
}

// Buffers written whole share large pages: each comes zeroed (also where a
// freed one lay before), none overlaps another, and freeing one leaves the
// others' bytes alone.
TEST(PixelFill, BuffersWrittenWholeComeZeroedAndApart) {
  const std::size_t sizes[] = {1228800, 1228800, 3u << 20, 1228800, 1u << 20};
  std::vector<std::pair<std::uint8_t*, std::size_t>> blocks;
  auto zero = [](const std::uint8_t* p, std::size_t n) {
    return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; });
  };
  for (std::size_t n : sizes) {
    std::uint8_t* p = AllocateZeroedBytes(n);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(zero(p, n)) << n;
    for (const auto& [q, m] : blocks) EXPECT_TRUE(p + n <= q || q + m <= p) << "overlap";
    std::memset(p, 0xAB, n);
    blocks.emplace_back(p, n);
  }
  // Free the second and the fourth; same-sized buffers (in their places)
  // come zeroed, and the others keep their bytes.
  FreeZeroedBytes(blocks[1].first, blocks[1].second);
  FreeZeroedBytes(blocks[3].first, blocks[3].second);
  std::uint8_t* again = AllocateZeroedBytes(1228800);
  std::uint8_t* more = AllocateZeroedBytes(1228800);
  ASSERT_NE(again, nullptr);
  ASSERT_NE(more, nullptr);
  EXPECT_TRUE(zero(again, 1228800));
  EXPECT_TRUE(zero(more, 1228800));
  for (std::size_t i : {0u, 2u, 4u})
    EXPECT_TRUE(std::all_of(blocks[i].first, blocks[i].first + blocks[i].second, [](std::uint8_t b) { return b == 0xAB; }));
  FreeZeroedBytes(again, 1228800);
  FreeZeroedBytes(more, 1228800);
  for (std::size_t i : {0u, 2u, 4u}) FreeZeroedBytes(blocks[i].first, blocks[i].second);
  // All freed: a new buffer comes zeroed from fresh memory.
  std::uint8_t* fresh = AllocateZeroedBytes(1228800);
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(zero(fresh, 1228800));
  FreeZeroedBytes(fresh, 1228800);
}

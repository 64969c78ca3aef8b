#include "platform/video/frame_shrink.h"

#include <gtest/gtest.h>

namespace {

using platform::video::Frame;
using platform::video::ShrinkFrame;

Frame Filled(int w, int h, std::uint32_t argb) {
  Frame f;
  f.width = w;
  f.height = h;
  f.argb.assign(std::size_t(w) * h, argb);
  return f;
}

// A frame reduced for a small window keeps every one-pixel line wherever it
// lies: some pixel across the line's whole length is darker than the face
// around it. A plain face stays exactly its colour (the weights add up).
TEST(FrameShrink, EveryOnePixelLineLeavesItsMarkAndAPlainFaceKeepsItsColour) {
  struct Case {
    int w, h;  // the reduced size of a 640 x 480 frame
  } cases[] = {{500, 480}, {640, 300}, {100, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Frame out;
    ShrinkFrame(Filled(640, 480, 0xFFC0C0C0u), c.w, c.h, out);
    ASSERT_EQ(out.width, c.w);
    ASSERT_EQ(out.height, c.h);
    for (std::uint32_t p : out.argb) ASSERT_EQ(p, 0xFFC0C0C0u);
    for (int at = 0; at < 640; ++at) {
      Frame f = Filled(640, 480, 0xFFC0C0C0u);
      for (int y = 0; y < 480; ++y) f.argb[std::size_t(y) * 640 + at] = 0xFF000000u;  // a column
      ShrinkFrame(f, c.w, c.h, out);
      bool column = false;
      for (int x = 0; x < c.w; ++x) column = column || (out.At(x, c.h / 2) & 0xFF) < 0xC0;
      EXPECT_TRUE(column) << "the column at " << at << " vanished";
    }
    for (int at = 0; at < 480; ++at) {
      Frame f = Filled(640, 480, 0xFFC0C0C0u);
      for (int x = 0; x < 640; ++x) f.argb[std::size_t(at) * 640 + x] = 0xFF000000u;  // a row
      ShrinkFrame(f, c.w, c.h, out);
      bool row = false;
      for (int y = 0; y < c.h; ++y) row = row || (out.At(c.w / 2, y) & 0xFF) < 0xC0;
      EXPECT_TRUE(row) << "the row at " << at << " vanished";
    }
  }
}

}  // namespace

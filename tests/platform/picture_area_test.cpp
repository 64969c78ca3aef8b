#include "platform/video/picture_area.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using platform::video::OutputToPicture;
using platform::video::PictureArea;
using platform::video::PictureAreaIn;
using platform::video::PictureToOutput;

std::string Text(const PictureArea& a) {
  return std::to_string(a.x) + "," + std::to_string(a.y) + " " + std::to_string(a.width) + "x" +
         std::to_string(a.height);
}

// A window is filled whatever its shape; full screen keeps 4:3, centred,
// with bands beside or above and below the picture.
TEST(PictureArea, AWindowIsFilledAndFullScreenKeepsThePicturesShape) {
  struct Case {
    int w, h;
    bool keepShape;
    const char* want;
  };
  const Case cases[] = {
      {1000, 700, false, "0,0 1000x700"},  {1280, 480, false, "0,0 1280x480"}, {320, 200, false, "0,0 320x200"},
      {1920, 1080, true, "240,0 1440x1080"}, {1280, 1024, true, "0,32 1280x960"}, {640, 480, true, "0,0 640x480"},
      {1366, 768, true, "171,0 1024x768"},  {0, 0, true, "0,0 0x0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(PictureAreaIn(c.w, c.h, 640, 480, c.keepShape)), c.want) << c.w << "x" << c.h;
}

// A pointer put on the middle of a picture pixel reads back as that pixel,
// at every size the window can have from the picture's up; the window's
// edges are the picture's edges, and a point in a band lies outside it.
TEST(PictureArea, PointsOfTheWindowAndThePictureMeetPixelForPixel) {
  const PictureArea areas[] = {PictureAreaIn(640, 480, 640, 480, false), PictureAreaIn(1000, 700, 640, 480, false),
                               PictureAreaIn(1280, 480, 640, 480, false), PictureAreaIn(1921, 1081, 640, 480, true)};
  for (const PictureArea& a : areas) {
    SCOPED_TRACE(Text(a));
    int bad = 0;
    for (int p = 0; p < 640; ++p) {
      int ox = 0, oy = 0, px = 0, py = 0;
      PictureToOutput(a, 640, 480, p, p * 3 / 4, &ox, &oy);
      OutputToPicture(a, 640, 480, ox, oy, &px, &py);
      bad += px != p || py != p * 3 / 4;
    }
    EXPECT_EQ(bad, 0);
    int px = 0, py = 0;
    OutputToPicture(a, 640, 480, a.x, a.y, &px, &py);
    EXPECT_EQ(px, 0);
    EXPECT_EQ(py, 0);
    OutputToPicture(a, 640, 480, a.x + a.width - 1, a.y + a.height - 1, &px, &py);
    EXPECT_EQ(px, 639);
    EXPECT_EQ(py, 479);
    if (a.x > 0) {
      OutputToPicture(a, 640, 480, a.x - 1, a.y, &px, &py);
      EXPECT_LT(px, 0);
      OutputToPicture(a, 640, 480, a.x + a.width, a.y, &px, &py);
      EXPECT_GE(px, 640);
    }
  }
}

}  // namespace

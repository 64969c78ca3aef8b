// A scripted frame of generated pictures, compared with reviewed golden
// frames per mode, and redrawn after a lost device or lost surfaces.
#include <gtest/gtest.h>

#include <thread>

#include "gfx/gfx.h"
#include "gfx/sprite_batch.h"
#include "platform/fs.h"
#include "platform/video/presenter.h"
#include "tests/support/gfx_golden.h"
#include "tests/support/gfx_modes.h"
#include "tests/support/testkit.h"

using namespace gfxtest;

namespace {

constexpr int kCount = 6;
enum { kSheet, kSheetMirror, kSheetAlias, kTile, kGlyphs, kWork };

template <class F>
void Picture(const std::string& rel, int w, int h, F f) {
  std::vector<std::uint8_t> idx(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) idx[std::size_t(y) * w + x] = std::uint8_t(f(x, y));
  WriteBmp(platform::WorkRoot() / rel, PalettedPicture(w, h, idx));
}

void WriteFixtures(PictureDesc* d) {
  // Four 32 x 32 cells, each a triangle pointing right over the key colour.
  Picture("bmp/sheet.bmp", 128, 32, [](int x, int y) {
    int c = x / 32, cx = x % 32, dy = y < 16 ? 15 - y : y - 16;
    return cx >= 2 && dy <= (cx - 2) / 2 ? 40 + c * 40 + (cx / 4 + y / 4) % 6 : 0;
  });
  Picture("bmp/tile.bmp", 64, 64, [](int x, int y) { return 100 + ((x / 8 + y / 8) % 2) * 5 + x % 4; });
  Picture("bmp/glyphs.bmp", 128, 128, [](int x, int y) {
    int b = (y / 8) * 16 + x / 8, cx = x % 8, cy = y % 8;
    return cx < 7 && cy < 7 && (b * 7 + cx * 3 + cy * 5) % 5 < 2 ? 250 : 0;
  });
  d[kSheet].Set("bmp\\sheet.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  d[kSheetMirror].Set("bmp\\sheet.bmp", 1, 0, 0, 0, 0, 0, 32, 0, 0, 0);
  d[kSheetAlias].Set("bmp\\sheet.bmp", 1, 0, 0, 1, 0, 0, 32, 0, 0, 0);
  d[kTile].Set("bmp\\tile.bmp", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  d[kGlyphs].Set("bmp\\glyphs.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  d[kWork].Set("E", 1, 0, 0, 0, 0, 0, 0, 0, 96, 64);
}

void DrawScene(DDSURFACEDATA* p) {
  DDSURFACEDATA* bb = &BackBuffer;
  DDFill(bb, 16);
  for (int ty = 0; ty < 3; ++ty)
    for (int tx = 0; tx < 11; ++tx) DDBltFast(bb, tx * 64 - 20, 300 + ty * 64, 64, 64, &p[kTile], 0, 0, 0);
  // A work surface drawn into, then shown plain and stretched.
  DDSURFACEDATA* work = &p[kWork];
  DDFill(work, 0);
  DDFillRect(work, 8, 8, 40, 20, 60);
  DDCircle(work, 48, 32, 20, 90);
  DDBltFast(work, 50, 10, 32, 32, &p[kSheet], 32, 0, 1);
  DDBltFast(bb, 400, 40, 96, 64, work, 0, 0, 1);
  DDBlt3D(bb, 400, 120, 192, 128, work, 0, 0, 96, 64, 1);
  // Sprites: plain, mirrored copy, mirrored alias; clipped at every edge.
  for (int c = 0; c < 4; ++c) {
    DDBltFast(bb, 20 + c * 40, 20, 32, 32, &p[kSheet], c * 32, 0, 1);
    DDBltFast(bb, 20 + c * 40, 60, 32, 32, &p[kSheetMirror], c * 32, 0, 1);
    DDBltFast(bb, 20 + c * 40, 100, 32, 32, &p[kSheetAlias], c * 32, 0, 1);
  }
  DDBltFast(bb, -10, 140, 32, 32, &p[kSheet], 0, 0, 1);
  DDBltFast(bb, 620, 140, 32, 32, &p[kSheet], 32, 0, 1);
  DDBltFast(bb, 300, -16, 32, 32, &p[kSheet], 64, 0, 1);
  DDBltFast(bb, 300, 464, 32, 32, &p[kSheet], 96, 0, 1);
  DDBlt3D(bb, 20, 180, 64, 64, &p[kSheet], 0, 0, 32, 32, 1);
  DDBlt3D(bb, 100, 180, 48, 96, &p[kSheet], 64, 0, 32, 32, 0);
  // A merging batch of overlapping sheet and tile blits.
  SpriteBatch::Begin(TRUE);
  for (int i = 0; i < 6; ++i) {
    DDBltFast(bb, 200 + i * 12, 200, 32, 32, &p[kSheet], (i % 4) * 32, 0, 1);
    DDBltFast(bb, 206 + i * 12, 212, 16, 16, &p[kTile], i * 4, 0, 0);
  }
  SpriteBatch::End();
  // Fills (a rectangle batch in Direct3D), a frame and circles.
  DDBeginRectBatch();
  for (int i = 0; i < 10; ++i) DDFillRect(bb, 200 + i * 10, 260, 8, 20 + i * 2, 130 + i * 11);
  DDEndRectBatch();
  DDFillRect(bb, 180, 20, 200, 2, 250);
  DDFillRect(bb, 180, 148, 200, 2, 250);
  DDFillRect(bb, 180, 20, 2, 130, 250);
  DDFillRect(bb, 378, 20, 2, 130, 250);
  DDCircle(bb, 320, 240, 50, 200);
  DDCircle(bb, 630, 470, 30, 201);
  for (int i = 0; i < 20; ++i) DDPutPixel(bb, 250 + i * 3, 80 + i, 33 + i);
  BitmapFontText::Draw(bb, 10, 440, 8, 8, &p[kGlyphs], "FPS 60.0\nMORVANE \xB1\xB2\xB3\xC1");
}

class SceneTest : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    WriteFixtures(descs);
    session = std::make_unique<GfxSession>(GetParam(), pics, descs, kCount);
    ASSERT_TRUE(session->Ok());
    if (IsD3D(GetParam())) pics[kSheetAlias].lpAlias = &pics[kSheet];
    int all[kCount] = {0, 1, 2, 3, 4, 5};
    ASSERT_TRUE(LoadBuiltinPictures(pics, all, kCount));
  }
  void TearDown() override { session.reset(); }
  platform::video::Frame Render() {
    DrawScene(pics);
    return session->Present();
  }

  testkit::ScratchDir dir;
  DDSURFACEDATA pics[kCount];
  PictureDesc descs[kCount];
  std::unique_ptr<GfxSession> session;
};

std::string ModeParamName(const ::testing::TestParamInfo<Mode>& info) { return ModeName(info.param); }

}  // namespace

TEST_P(SceneTest, FrameEqualsTheReviewedGolden) {
  auto frame = Render();
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 480);
  EXPECT_TRUE(MatchesGolden(frame, std::string("scene_") + ModeName(GetParam())));
  // Drawing the same frame again gives the same pixels.
  EXPECT_EQ(Render(), frame);
}

TEST_P(SceneTest, LossThenRestoreRedrawsTheSameFrame) {
  auto before = Render();
  if (IsD3D(GetParam())) {
    // A reset asked for while the device was never lost (an activation)
    // releases and reloads nothing: the blank work picture keeps its drawing.
    DDFillRect(&pics[kWork], 0, 0, 4, 4, 200);
    const std::uint32_t mark = Px(&pics[kWork], 1, 1);
    EXPECT_TRUE(DDRestoreSurface());
    EXPECT_EQ(Px(&pics[kWork], 1, 1), mark);
    EXPECT_EQ(pics[kWork].bLost, 0);
    EXPECT_EQ(Render(), before);
    lpDTCon->lpDevice->SimulateLost(false);
    DrawScene(pics);
    EXPECT_FALSE(DDPresent(0, 0, nullptr));
    EXPECT_FALSE(DDRestoreSurface());  // not resettable yet: a later request tries again
    lpDTCon->lpDevice->SimulateLost(true);  // still lost, and now it can be reset
    EXPECT_TRUE(DDRestoreSurface());
    EXPECT_EQ(pics[kWork].bLost, 1);
    EXPECT_EQ(pics[kSheet].bLost, 0);
    EXPECT_EQ(Render(), before);
    // A reset asked for by another thread runs on the drawing thread at its next frame.
    lpDTCon->lpDevice->SimulateLost(true);
    EXPECT_FALSE(DDPresent(0, 0, nullptr));
    std::thread([] { DDRequestRestoreSurface(); }).join();
    EXPECT_EQ(Render(), before);
    EXPECT_TRUE(DDServiceRestoreRequest());  // nothing left pending
  } else {
    lpDDCon->lpDD->SimulateLoss();
    EXPECT_TRUE(DDIsPrimaryLost());
    EXPECT_TRUE(DDRestore());
    EXPECT_FALSE(DDIsPrimaryLost());
    EXPECT_EQ(pics[kWork].bLost, 1);
    EXPECT_EQ(pics[kSheet].bLost, 0);
    EXPECT_EQ(Render(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(AllModes, SceneTest, ::testing::ValuesIn(AllModes()), ModeParamName);

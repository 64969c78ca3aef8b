// Golden frames of the fonts and effects: text in the three global fonts
// (synthetic glyphs, cached and uncached, picture letters, window boxes,
// digit strips) and every effect blit in one frame, and a frame in the
// middle of a fade, per mode.
#include <gtest/gtest.h>

#include "gfx/effects.h"
#include "gfx/font.h"
#include "platform/fs.h"
#include "tests/support/box_glyphs.h"
#include "tests/support/screen_session.h"
#include "tests/support/gfx_golden.h"
#include "tests/support/testkit.h"

using namespace gfxtest;

namespace {

// Writes a w x h paletted BMP under the work root whose pixel (x, y) is palette index f(x, y),
// stored row by row.
template <class F>
void Picture(const std::string& rel, int w, int h, F f) {
  std::vector<std::uint8_t> idx(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) idx[std::size_t(y) * w + x] = std::uint8_t(f(x, y));
  WriteBmp(platform::WorkRoot() / rel, PalettedPicture(w, h, idx));
}

std::string ScreenModeName(const ::testing::TestParamInfo<ScreenMode>& info) { return info.param.Name(); }

// One fixture per screen mode: SetUp builds the pictures, fonts, digit strips and a work surface
// on that mode's session, and the draw helpers compose a frame on the back buffer.
class EffectsGolden : public ::testing::TestWithParam<ScreenMode> {
 protected:
  void SetUp() override {
    session = std::make_unique<ScreenSession>(GetParam());
    ASSERT_TRUE(session->Ok());
    // A keyed sprite (a ring with stripes), an opaque tile, the window
    // picture and the picture-letter strip.
    Picture("bmp/ring.bmp", 64, 64, [](int x, int y) {
      int dx = x - 32, dy = y - 32, d = dx * dx + dy * dy;
      return d < 30 * 30 && d > 8 * 8 ? 40 + ((x / 4 + y / 6) % 8) * 12 : 0;
    });
    // A two-colour checker of 8-pixel squares, 100 or 130, plus a small 0..6 ripple.
    Picture("bmp/tile.bmp", 64, 64, [](int x, int y) { return 100 + ((x / 8 + y / 8) % 2) * 30 + (x * 3 + y) % 7; });
    Picture("bmp/window.bmp", 640, 480, [](int x, int y) { return 1 + (x / 40 + y / 40) % 3; });
    // Twenty-six 16-pixel cells; cell c draws diagonal stripes and its left column in index 180 +
    // c, the rest 0.
    Picture("bmp/symbol.bmp", 16 * 26, 16, [](int x, int y) {
      int c = x / 16, cx = x % 16;
      return (cx + y) % 5 == 0 || cx == 0 ? 180 + c : 0;
    });
    const char* files[4] = {"bmp\\ring.bmp", "bmp\\tile.bmp", "bmp\\window.bmp", "bmp\\symbol.bmp"};
    // Ring, window and symbol strip are loaded with a colour key; the tile is opaque.
    const int keyed[4] = {1, 0, 1, 1};
    for (int i = 0; i < 4; ++i)
      ASSERT_EQ(DDCreateSurfaceFromFile(&pics[i], files[i], keyed[i], nDDBpp, 0, 0, 0, 0, 0, 0, 0), 0) << files[i];
    auto descs = GlobalFontDescs(2, 3);
    descs[1].szFace = "ＭＳ Ｐゴシック";
    CreateFonts(fonts, descs.data(), 3, pics, 4);
    fonts[1].m_bCentre = 1;
    // Only font 1 keeps symbol letters, so it alone draws the picture letters.
    fonts[0].m_bSymbol = fonts[2].m_bSymbol = 0;
    PictureDesc digitDescs[3];
    for (auto& d : digitDescs) d.bTransmit = 1;
    // Every digit strip is made with bTransmit set.
    MakeDigitSurfaces(digits, digitDescs, 3, fonts, descs.data());
    ASSERT_TRUE(DDCreateSurface(&work, 128, 96, 1, 1, 0, 0, 0));
  }
  // Everything made on the session is released while the session is still alive; the session goes
  // last.
  void TearDown() override {
    for (auto& f : fonts) f.Release();
    for (auto& d : digits) DDReleaseSurface(&d);
    for (auto& p : pics) DDReleaseSurface(&p);
    DDReleaseSurface(&work);
    session.reset();
  }

  void Background() {
    DDSURFACEDATA* bb = &BackBuffer;
    DDFill(bb, 16);
    // Ten 64-pixel tiles cover the full 640-pixel width.
    for (int tx = 0; tx < 10; ++tx) DDBltFast(bb, tx * 64, 0, 64, 64, &pics[1], 0, 0, 0);
    DDFillRect(bb, 0, 64, 640, 80, 60);
  }

  void DrawText() {
    DDSURFACEDATA* bb = &BackBuffer;
    fonts[0].Draw(bb, 8, 8, "Small 0123 ｽｺｱ\nあいう漢字", 0);       // cached, learns 漢 and 字
    fonts[1].Draw(bb, 8, 40, "Medium (x) あア\nabc xyz 99", 0);      // cached, picture letters
    fonts[1].Draw(bb, 8, 76, "no pictures: abc", 1);
    fonts[2].Draw(bb, 8, 100, "Large ＡＢ漢", 0);                    // uncached
    // %05d pads 1234 to 01234.
    Font::DrawF(&fonts[0], bb, 300, 8, "%05d pts", 1234);
    fonts[1].DrawTextWindow(bb, 320, 40, 0, 0, "Window\nbox", 8);
    fonts[0].DrawWindow(bb, 480, 40, 120, 40);
    // Minimum 5 digits with the last flag 0 pads 907 on the left; the second call, flag 1, centres
    // 42 in 6 cells.
    DDDrawNumber(bb, 480, 100, 16, 16, &digits[1], 0, 0, 1, 907, 5, 0);
    DDDrawNumber(bb, 480, 120, 10, 10, &digits[0], 0, 0, 1, 42, 6, 1);
  }

  void DrawEffects() {
    DDSURFACEDATA* bb = &BackBuffer;
    DDSURFACEDATA* ring = &pics[0];
    DDBltWave(bb, 20, 150, 64, 64, 2, 6.0, 30, 1, ring, 0, 0, 1, 1);
    DDBltWave(bb, 100, 150, 64, 64, 1, 8.0, 90, 4, ring, 0, 0, 1, 0);
    DDBltSplit(bb, 180, 150, 64, 64, 8, 4, ring, 0, 0, 1, 1);
    DDBltTurn(bb, 260, 150, 64, 64, ring, 0, 0, &pics[1], 0, 0, 64, 64, 1, 12, 0);
    DDBltBurst(bb, 340, 150, 64, 64, ring, 0, 0, 6, 1);
    DDBltMosaic(bb, 420, 150, 64, 64, 6, ring, 0, 0, 1, nullptr);
    DDBltBlur(bb, 500, 150, 64, 64, 2, 2, ring, 0, 0, 1, nullptr);
    DDBltRotate(bb, 52, 282, 64, 64, 32, 32, 30, ring, 0, 0, 1);
    DDBltRotate(bb, 132, 282, 64, 64, 32, 32, 90, ring, 0, 0, 1);
    DDBltCircle(bb, 212, 282, 32, 32, 28, 1, &pics[1], 32, 32, 0);
    DDBltCircle(bb, 292, 282, 32, 32, 28, 5, &pics[1], 32, 32, 0);
    DDBltLens(bb, 372, 282, 30, 20, &pics[1], 32, 32, 0, 0, nullptr);
    DDBltColorBlend(bb, 420, 250, 64, 64, ring, 0, 0, 1, BasePalette, BlendTable.data(), 250, 2, nullptr);
    DDBltHalf(bb, 500, 250, 64, 64, ring, 0, 0, 1, BlendTable.data());
    // A colour and a texture operation that the mosaic applies to its blocks.
    const int tint[2] = {0x402000, D3DTOP_ADD};
    DDBltMosaic(bb, 570, 250, 64, 64, 3, ring, 0, 0, 1, tint);
    // Effects into a work surface, then shown.
    DDFill(&work, 0);
    DDBltRotate(&work, 64, 48, 64, 64, 32, 32, -45, ring, 0, 0, 1);
    fonts[0].Draw(&work, 4, 80, "work 7", 0);
    // The composed work surface is blitted with its key, so its 0-filled areas are passed over.
    DDBltFast(bb, 20, 340, 128, 96, &work, 0, 0, 1);
    DDFrameRectOuter(bb, 20, 340, 128, 96, 2, 250);
  }

  testkit::ScratchDir dir;
  UseBoxGlyphs glyphs;
  std::unique_ptr<ScreenSession> session;
  DDSURFACEDATA pics[4];
  DDSURFACEDATA digits[3];
  DDSURFACEDATA work;
  Font fonts[3];
};

}  // namespace

TEST_P(EffectsGolden, TextAndEffectsFrame) {
  // Eight-bit blends read the global table, so it is filled before any drawing to make the frame
  // depend only on this test.
  if (nDDBpp == 8) {
    // The project's blend table (here a made-up one: the darker of the two numbers).
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < 256; ++b) BlendTable[std::size_t(a * 256 + b)] = BYTE(std::min(a, b));
  }
  Background();
  DrawText();
  DrawEffects();
  auto frame = session->Present();
  EXPECT_TRUE(MatchesGolden(frame, "effects_" + GetParam().Name()));
  // Drawing it again (the caches now hold every character) gives the same frame.
  Background();
  DrawText();
  DrawEffects();
  // Compared with the first frame itself, not a golden file: a second pass from full caches must
  // match pixel for pixel.
  EXPECT_EQ(session->Present(), frame);
}

TEST_P(EffectsGolden, FadeStepsFrame) {
  Palette256 out = DisplayPalette;
  // A fade at step 10 returns false for its first nine calls, so four steps leave the frame
  // part-way faded.
  for (int step = 0; step < 4; ++step) {
    Background();
    DrawText();
    EXPECT_FALSE(DDFadeOut(out, 0, 255, 0, 0, 0, 10.0, BasePalette, 0));
  }
  EXPECT_TRUE(MatchesGolden(session->Present(), "fade_" + GetParam().Name()));
}

// One instance per screen mode, each named after it, giving one golden file per mode.
INSTANTIATE_TEST_SUITE_P(AllModes, EffectsGolden, ::testing::ValuesIn(AllScreenModes()), ScreenModeName);

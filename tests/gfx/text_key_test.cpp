// Text in DirectDraw modes: the keyed scratch surfaces of a font (work
// surface, glyph caches) must come out transparent where no glyph is, also
// when the transmit colour is not palette entry 0's colour; and a palette
// picture too short for the pixel block keeps its colour table's entries.
#include <gtest/gtest.h>

#include "gfx/font.h"
#include "platform/fs.h"
#include "tests/support/box_glyphs.h"
#include "tests/support/screen_session.h"
#include "tests/support/testkit.h"

using namespace gfxtest;

namespace {

class TextKeyTest : public ::testing::TestWithParam<ScreenMode> {
 protected:
  testkit::ScratchDir dir;
  UseBoxGlyphs glyphs;
};

std::string ScreenModeName(const ::testing::TestParamInfo<ScreenMode>& info) { return info.param.Name(); }

}  // namespace

TEST_P(TextKeyTest, ProjectTransmitColourLeavesOnlyGlyphsOnTheScreen) {
  for (int cache : {0, 1}) {
    SCOPED_TRACE(cache);
    ScreenSession session(GetParam());
    ASSERT_TRUE(session.Ok());
    // The project's own transparent colour (green), not palette entry 0's magenta.
    DDSetTransmit(0, 255, 0);
    Font f;
    f.Create("ＭＳ ゴシック", 0, 16, 16, 16, 241, 0, 0, nullptr, 1, 240, nullptr, cache);
    DDFill(&BackBuffer, 16);
    f.Draw(&BackBuffer, 100, 50, "０a", 0);
    EXPECT_TRUE(ShowsPalette(&BackBuffer, 101, 51, 241));  // the box edge of "０"
    // Cell corners and the row under the glyphs keep the background.
    for (auto [x, y] : {std::pair{100, 50}, std::pair{116, 50}, std::pair{131, 50}, std::pair{105, 65}}) {
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      EXPECT_TRUE(ShowsPalette(&BackBuffer, x, y, 16));
    }
    f.Release();
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, TextKeyTest, ::testing::ValuesIn(AllScreenModes()), ScreenModeName);

TEST(TextKeyPalette, ShortPalettePictureKeepsTableColoursAtTrueColour) {
  for (Mode m : {Mode::DD32, Mode::D3D32}) {
    SCOPED_TRACE(ModeName(m));
    testkit::ScratchDir dir;
    ScreenSession session({m, false});
    ASSERT_TRUE(session.Ok());
    // A 16 x 16 picture: pixel (x, y) is entry 16 y + x, so rows 8..15 give
    // entries 0..127 the colours of entries 128..255; entries 128..255 have
    // no pixels and keep the colour table's colours under both back-ends.
    std::vector<std::uint8_t> idx(256);
    for (int i = 0; i < 256; ++i) idx[std::size_t(i)] = std::uint8_t(i);
    WriteBmp(platform::WorkRoot() / "bmp" / "plt" / "Short.bmp", PalettedPicture(16, 16, idx));
    Palette256 pal{};
    ASSERT_TRUE(DDLoadPaletteFromFile(pal, "bmp\\plt\\Short.bmp"));
    for (int i : {128, 200, 241, 255}) {
      SCOPED_TRACE(i);
      const auto want = TestPaletteEntry(i);
      EXPECT_EQ(pal[std::size_t(i)].r, want.r);
      EXPECT_EQ(pal[std::size_t(i)].g, want.g);
      EXPECT_EQ(pal[std::size_t(i)].b, want.b);
    }
  }
}

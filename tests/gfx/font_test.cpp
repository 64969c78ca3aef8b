// Fonts: cell layout, glyph caches, picture letters, window boxes, restore
// after loss (synthetic glyphs), and the real font through fontconfig and
// FreeType.
#include <gtest/gtest.h>

#include <cstring>

#include "core/report.h"
#include "gfx/font.h"
#include "platform/fonts/glyph_source.h"
#include "platform/text.h"
#include "tests/support/box_glyphs.h"
#include "tests/support/screen_session.h"
#include "tests/support/testkit.h"

using namespace gfxtest;

namespace {

std::string ScreenModeName(const ::testing::TestParamInfo<ScreenMode>& info) { return info.param.Name(); }

class FontTest : public ::testing::TestWithParam<ScreenMode> {
 protected:
  void SetUp() override {
    session = std::make_unique<ScreenSession>(GetParam());
    ASSERT_TRUE(session->Ok());
  }
  void TearDown() override {
    font.reset();
    session.reset();
  }
  // A font of 16 x 16 cells in palette colour 241.
  Font& Make(int cache, DDSURFACEDATA* window = nullptr, DDSURFACEDATA* symbols = nullptr) {
    font = std::make_unique<Font>();
    font->Create("ＭＳ ゴシック", 0, 16, 16, 16, 241, 0, 0, window, 1, 240, symbols, cache);
    return *font;
  }
  // Whether a pixel shows the text colour (palette 241).
  static bool Ink(DDSURFACEDATA* sd, int x, int y) { return ShowsPalette(sd, x, y, 241); }
  testkit::ScratchDir dir;
  UseBoxGlyphs glyphs;
  std::unique_ptr<ScreenSession> session;
  std::unique_ptr<Font> font;
};

// Distinct double-byte characters outside the fixed cache list (kanji).
std::vector<std::string> Kanji(int n) {
  std::vector<std::string> v;
  for (int lead = 0x89; lead <= 0x9F && int(v.size()) < n; ++lead)
    for (int trail = 0x40; trail <= 0xFC && int(v.size()) < n; ++trail) {
      if (trail == 0x7F) continue;
      v.push_back(std::string{char(lead), char(trail)});
    }
  return v;
}

}  // namespace

TEST_P(FontTest, MeasuresCellsAndLines) {
  Font& f = Make(0);
  int s[2];
  struct Case { const char* text; int w, h; };
  for (const Case& c : {Case{"", 0, 16}, Case{"ab\ncd", 32, 32}, Case{"あい\nb", 32, 32}, Case{"a\n\nxyz\n", 48, 64}}) {
    SCOPED_TRACE(c.text);
    f.MeasureText(s, c.text);
    EXPECT_EQ(s[0], c.w);
    EXPECT_EQ(s[1], c.h);
  }
  EXPECT_EQ(f.Draw(&BackBuffer, 0, 0, "", 0), 0);  // an empty text draws nothing
}

TEST_P(FontTest, CachesHoldTheFixedListInTheirCells) {
  Font& f = Make(1);
  ASSERT_TRUE(f.m_lpFastFont_Half && f.m_lpFastFont_Full);
  cGlyphCache& full = *f.m_lpFastFont_Full;
  const bool d3d = lpDTCon != nullptr;
  EXPECT_EQ(full.m_nColumns, 32);
  EXPECT_EQ(full.m_nRows, d3d ? 32 : 30);
  EXPECT_EQ(full.m_nCapacity, d3d ? 1024 : 960);
  // The list the full cache starts with, read back from its cells: 258
  // characters, "ト" twice and no "ド".
  ASSERT_EQ(full.m_nCount, 258);
  std::string list;
  for (int n = 0; n < full.m_nCount; ++n) list += std::string(full.m_Entries[std::size_t(n)].szText);
  ASSERT_EQ(list.size(), 516u);
  EXPECT_EQ(list.substr(2 * 10, 2), "ー");
  EXPECT_EQ(list.substr(2 * 11, 2), "～");
  EXPECT_EQ(list.substr(2 * 11, 2), "\x81\x60");
  int to = 0;
  for (std::size_t i = 0; i < list.size(); i += 2) {
    to += list.substr(i, 2) == "ト";
    EXPECT_NE(list.substr(i, 2), "ド");
  }
  EXPECT_EQ(to, 2);
  for (int n : {0, 31, 32, 100, 257}) {
    const GlyphEntry& e = full.m_Entries[std::size_t(n)];
    EXPECT_EQ(e.nIndex, n);
    EXPECT_EQ(e.x, (n % 32) * 16);
    EXPECT_EQ(e.y, (n / 32) * 16);
  }
  // Cached text is a copy of the cells: "０" (cell 0) and a half-width kana (cell 0xB1).
  DDFill(&BackBuffer, 16);
  f.Draw(&BackBuffer, 100, 50, "０\xB1", 0);
  EXPECT_TRUE(Ink(&full.m_SD, 1, 1));
  EXPECT_TRUE(Ink(&BackBuffer, 101, 51));  // the box glyph's outline
  const int kx = (0xB1 % 16) * 16, ky = (0xB1 / 16) * 16;
  EXPECT_TRUE(Ink(&f.m_lpFastFont_Half->m_SD, kx + 3, ky + 1));
  EXPECT_TRUE(Ink(&BackBuffer, 116 + 3, 51));
}

TEST_P(FontTest, FullCacheLearnsUntilFullThenDrawsDirectly) {
  Font& f = Make(1);
  cGlyphCache& full = *f.m_lpFastFont_Full;
  const int room = full.m_nCapacity - full.m_nCount;
  auto chars = Kanji(room + 1);
  std::string text;
  for (int i = 0; i < room; ++i) text += chars[std::size_t(i)];
  f.Draw(&BackBuffer, 0, 0, text, 0);
  EXPECT_EQ(full.m_nCount, full.m_nCapacity);
  // The next distinct character is drawn directly, every time.
  const std::string extra = chars[std::size_t(room)];
  DDFill(&BackBuffer, 16);
  for (int k = 0; k < 2; ++k) {
    f.Draw(&BackBuffer, 200, 100 + 20 * k, extra, 0);
    EXPECT_EQ(full.Add(extra.c_str()), 0);
    EXPECT_TRUE(Ink(&BackBuffer, 201, 101 + 20 * k));
    EXPECT_TRUE(Ink(&BackBuffer, 214, 114 + 20 * k));
  }
  EXPECT_EQ(full.m_nCount, full.m_nCapacity);
}

TEST_P(FontTest, PictureLettersReplaceLowerCaseUnlessSuppressed) {
  DDSURFACEDATA strip;
  ASSERT_TRUE(DDCreateSurface(&strip, 16 * 26, 16, 1, 1, DTMEMORYTYPE_SYSTEM, 0, 0));
  for (int c = 0; c < 26; ++c) DDFillRect(&strip, c * 16, 0, 16, 16, DWORD(100 + c));
  Font& f = Make(0, nullptr, &strip);
  EXPECT_EQ(f.m_bSymbol, 1);
  DDFill(&BackBuffer, 16);
  f.Draw(&BackBuffer, 0, 0, "Ax", 0);
  EXPECT_TRUE(ShowsPalette(&BackBuffer, 16 + 8, 8, 100 + 23));  // "x" is cell 23
  DDFill(&BackBuffer, 16);
  f.Draw(&BackBuffer, 0, 0, "Ax", 1);
  EXPECT_FALSE(ShowsPalette(&BackBuffer, 16 + 8, 8, 100 + 23));
  // Drawn as a letter: the single-byte glyph sits cell width / 8 to the right.
  EXPECT_TRUE(Ink(&BackBuffer, 16 + 2 + 1, 1));
}

TEST_P(FontTest, WindowBoxesCentreOnTheWindowPicture) {
  DDSURFACEDATA window;
  ASSERT_TRUE(DDCreateSurface(&window, 640, 480, 1, 1, DTMEMORYTYPE_SYSTEM, 0, 0));
  DDFill(&window, 77);
  Font& f = Make(0, &window);
  DDFill(&BackBuffer, 16);
  f.DrawWindow(&BackBuffer, 10000, 10000, 200, 100);
  auto frame = [](int x, int y) { return ShowsPalette(&BackBuffer, x, y, 240); };
  EXPECT_TRUE(frame(219, 250));  // the frame just outside x = 220
  EXPECT_TRUE(ShowsPalette(&BackBuffer, 220, 250, 77));
  EXPECT_TRUE(frame(420, 250));
  EXPECT_TRUE(frame(320, 189));  // y = 240 - 50
  // A text box measures its text: width margin + text, the frame outside.
  DDFill(&BackBuffer, 16);
  f.DrawTextWindow(&BackBuffer, 100, 100, 0, 0, "ab\ncd", 4);
  EXPECT_TRUE(frame(99, 110));
  EXPECT_TRUE(frame(100 + 36, 110));
  EXPECT_TRUE(frame(110, 132));
  Font::DrawTextWindowF(&f, &BackBuffer, 10000, 10000, 0, 0, "%s %d", "score", 42);
}

TEST_P(FontTest, CachesAreRenderedAgainAfterALoss) {
  Font& f = Make(1);
  cGlyphCache& half = *f.m_lpFastFont_Half;
  const std::uint32_t before = RawPx(&half.m_SD, (0x41 % 16) * 16 + 3, (0x41 / 16) * 16 + 1);
  EXPECT_TRUE(Ink(&half.m_SD, (0x41 % 16) * 16 + 3, (0x41 / 16) * 16 + 1));
  if (lpDTCon) {
    lpDTCon->lpDevice->SimulateLost(true);
    ASSERT_TRUE(DDRestoreSurface());
    EXPECT_EQ(half.m_SD.bLost, 0);
  } else {
    lpDDCon->lpDD->SimulateLoss();
    ASSERT_TRUE(DDRestore());
  }
  EXPECT_EQ(RawPx(&half.m_SD, (0x41 % 16) * 16 + 3, (0x41 / 16) * 16 + 1), before);
  EXPECT_TRUE(Ink(&f.m_lpFastFont_Full->m_SD, 1, 1));
}

TEST_P(FontTest, DamagedTextAndNamesGiveCleanResults) {
  font = std::make_unique<Font>();
  std::string face(300, 'A');
  font->Create(face, 0, 16, 16, 16, 9999, 0, 0, nullptr, 1, 240, nullptr, 1);
  EXPECT_EQ(font->m_strFace.size(), 255u);
  DDFill(&BackBuffer, 16);
  // A character with no glyph (unassigned in code page 932), a lone lead
  // byte at the end, control bytes: nothing breaks.
  font->Draw(&BackBuffer, 0, 0, "\x85\x40 \x01\x7F\x88", 0);
  font->Draw(&BackBuffer, 630, 470, "\x88\x9F\x88\x9F", 0);
  font->Draw(&BackBuffer, -40, -40, "abc", 0);
  std::string big(2000, 'W');
  Font::DrawF(font.get(), &BackBuffer, 0, 0, "%s", big.c_str());
  // Cell size 0 with caching on: proportional text, no caches.
  Font prop;
  prop.Create("ＭＳ Ｐゴシック", 0, 16, 0, 20, 241, 0, 0, nullptr, 1, 240, nullptr, 1);
  EXPECT_FALSE(prop.m_lpFastFont_Half);
  int s[2];
  prop.GetTextExtent(s, "ab\nc");
  EXPECT_EQ(s[0], 16);
  EXPECT_EQ(s[1], 40);
  prop.Draw(&BackBuffer, 10, 10, "ab\nc", 0);
}

INSTANTIATE_TEST_SUITE_P(AllModes, FontTest, ::testing::ValuesIn(AllScreenModes()), ScreenModeName);

// --- the installed font

TEST(RealFont, WindowsFacesMapToTheIpaFonts) {
  EXPECT_EQ(platform::fonts::MapWindowsFace(platform::SjisToUtf8("ＭＳ ゴシック")), "IPAGothic");
  EXPECT_EQ(platform::fonts::MapWindowsFace("MS PGothic"), "IPAPGothic");
  EXPECT_EQ(platform::fonts::MapWindowsFace(platform::SjisToUtf8("ＭＳ Ｐ明朝")), "IPAPMincho");
  EXPECT_EQ(platform::fonts::MapWindowsFace("ms mincho"), "IPAMincho");
  EXPECT_EQ(platform::fonts::MapWindowsFace("DejaVu Sans"), "DejaVu Sans");
}

TEST(RealFont, DefaultFaceRendersJapaneseInItsCell) {
  auto file = platform::fonts::FindFontFile("ＭＳ ゴシック");
  if (file.path.find("ipag") == std::string::npos && file.path.find("japanese-gothic") == std::string::npos)
    GTEST_SKIP() << "the IPA Gothic font is not installed (fonts-ipafont-gothic); found '" << file.path << "'";
  EXPECT_EQ(file.family, "IPAGothic");
  auto src = platform::fonts::OpenFreeTypeSource(file, 16, 0);
  ASSERT_TRUE(src);
  EXPECT_EQ(src->Height(), 16);
  for (const char* ch : {"日", "本", "あ", "Ａ"}) {
    SCOPED_TRACE(ch);
    unsigned code = (unsigned(static_cast<unsigned char>(ch[0])) << 8) | static_cast<unsigned char>(ch[1]);
    platform::fonts::Glyph g;
    ASSERT_TRUE(src->Render(code, true, &g));
    int ink = 0;
    for (auto c : g.coverage) ink += c == 255;
    EXPECT_GT(ink, 10);
    EXPECT_GE(g.top, 0);
    EXPECT_LE(g.top + g.height, 17);
    EXPECT_EQ(src->Advance(code), 16);
  }
  platform::fonts::Glyph g;
  EXPECT_FALSE(src->Render(0x8540, true, &g));  // no character there in code page 932
  EXPECT_EQ(src->Advance('A'), 8);
  // A 300-byte face name is cut and still finds a font.
  auto other = platform::fonts::FindFontFile(std::string(300, 'x'));
  EXPECT_FALSE(other.path.empty());
  EXPECT_FALSE(platform::fonts::OpenFreeTypeSource(file, 0, 0));
}

// Sources of one font file share its opened face, each at a size of its own:
// drawing with one between two uses of the other leaves both at their sizes,
// and a source that ends leaves the others whole.
TEST(RealFont, SourcesOfOneFileKeepTheirOwnSizes) {
  auto file = platform::fonts::FindFontFile("ＭＳ ゴシック");
  if (file.path.empty()) GTEST_SKIP() << "no font file for the default face";
  const unsigned nichi = (0x93u << 8) | 0xFAu;  // 日
  auto small = platform::fonts::OpenFreeTypeSource(file, 12, 0);
  auto large = platform::fonts::OpenFreeTypeSource(file, 32, 0);
  ASSERT_TRUE(small);
  ASSERT_TRUE(large);
  auto height = [&](platform::fonts::GlyphSource& s) {
    platform::fonts::Glyph g;
    EXPECT_TRUE(s.Render(nichi, true, &g));
    return g.height;
  };
  const int smallHeight = height(*small), largeHeight = height(*large);
  EXPECT_LE(smallHeight, 13);
  EXPECT_GE(largeHeight, 20);
  auto fresh = platform::fonts::OpenFreeTypeSource(file, 32, 0);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(height(*small), smallHeight);
  EXPECT_EQ(fresh->Advance(nichi), large->Advance(nichi));
  EXPECT_EQ(small->Advance(nichi), 12);
  large.reset();
  fresh.reset();
  EXPECT_EQ(height(*small), smallHeight);
  auto again = platform::fonts::OpenFreeTypeSource(file, 32, 0);
  ASSERT_TRUE(again);
  EXPECT_EQ(height(*again), largeHeight);
}

// The 8-bit colour option (blend table and palette variant) and the
// animated colours of both back-ends.
#include <gtest/gtest.h>

#include "core/report.h"
#include "gfx/effects.h"
#include "gfx/surface.h"
#include "project/system_data.h"
#include "shell/graphics.h"
#include "tests/support/gfx_modes.h"
#include "tests/support/testkit.h"

namespace {

using gfxtest::GfxSession;
using gfxtest::Mode;
using gfxtest::TestPaletteEntry;

// Only red, green and blue are compared; the fourth byte is ignored.
bool Same(const platform::video::PaletteEntry& a, const platform::video::PaletteEntry& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}

// Byte i is the low 8 bits of i*7+seed, so seeds 3 and 5 give different tables: seed 3 starts 3,
// 10, 17.
std::vector<std::uint8_t> TableBytes(int seed) {
  std::vector<std::uint8_t> t(65536);
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return t;
}

// A step that would pass a bound, or land exactly on the minimum, is undone and the direction
// turns. 250+10 exceeds 255 and so keeps 250. 10-10 reaches 0 and so keeps 10, and only a turn at
// the minimum returns 1.
TEST(ColourOption, PingPongTurnsAtBothEnds) {
  struct Case {
    int value, rising, step, wantValue, wantRising, wantResult;
  } cases[] = {
      {100, 1, 10, 110, 1, 0},  // rising
      {250, 1, 10, 250, 0, 0},  // reaching the maximum undoes the step and turns
      {100, 0, 10, 90, 0, 0},   // falling
      {5, 0, 10, 5, 1, 1},      // reaching the minimum turns and ends a cycle
      {10, 0, 10, 10, 1, 1},
  };
  for (const auto& c : cases) {
    int v = c.value, r = c.rising;
    EXPECT_EQ(PingPong(v, r, c.step, 0, 255), c.wantResult) << c.value;
    EXPECT_EQ(v, c.wantValue) << c.value;
    EXPECT_EQ(r, c.wantRising) << c.value;
  }
}

TEST(ColourOption, EightBitPaletteVariantsAndBlendTable) {
  testkit::ScratchDir dir;
  gfxtest::WritePalettePicture();
  testkit::WriteFile(dir / "bmp/hbt/hbt11.dat", TableBytes(3));
  testkit::WriteFile(dir / "bmp/hbt/hbt12.dat", TableBytes(5));
  GfxSession s(Mode::DD8);
  ASSERT_TRUE(s.Ok());
  // A marker placed in entry 255 shows that the load leaves that entry untouched.
  DisplayPalette[255] = {1, 2, 3, 0};

  // Option 11: entries 16-207 rotated by 176.
  ASSERT_EQ(LoadHbtPalette(11), 1);
  EXPECT_EQ(std::vector<std::uint8_t>(BlendTable.begin(), BlendTable.end()), TableBytes(3));
  for (int i = 0; i < 192; ++i) {
    // For i=0, entry 32 holds test colour 16. For i=180, (180+16)%192=4, so entry 20 holds colour
    // 196.
    EXPECT_TRUE(Same(BasePalette[std::size_t(16 + (i + 16) % 192)], TestPaletteEntry(16 + i))) << i;
  }
  EXPECT_TRUE(Same(BasePalette[5], TestPaletteEntry(5)));
  EXPECT_TRUE(Same(DisplayPalette[100], BasePalette[100]));
  EXPECT_EQ(DisplayPalette[255].r, 1);  // only entries 0-254 are set

  // Option 12: twelve copies of entries 16-31.
  ASSERT_EQ(LoadHbtPalette(12), 1);
  // For example, entry 40 holds colour 16+24%16=24; entry 208 is past the copies and keeps its own
  // colour.
  for (int i = 16; i < 208; ++i) EXPECT_TRUE(Same(BasePalette[std::size_t(i)], TestPaletteEntry(16 + (i - 16) % 16))) << i;
  EXPECT_TRUE(Same(BasePalette[208], TestPaletteEntry(208)));

  // A missing table: the box names it and the load fails.
  testkit::Host().Clear();
  EXPECT_EQ(LoadHbtPalette(3), 0);
  ASSERT_EQ(testkit::Host().Boxes().size(), 1u);
  EXPECT_EQ(testkit::Host().Boxes()[0].text, "bmp\\hbt\\hbt03.dat の読み込みに失敗！");
  g_bQuit = 0;
}

TEST(ColourOption, EightBitAnimationRotatesGroupsEverySixthFrame) {
  testkit::ScratchDir dir;
  gfxtest::WritePalettePicture();
  GfxSession s(Mode::DD8);
  ASSERT_TRUE(s.Ok());
  // The animation count starts from zero, so the sixth call below is the first one that turns the
  // groups.
  ResetAnimatePalette();
  g_SystemData.m_bColourAnim8 = 1;
  const Palette256 before = DisplayPalette;
  const Palette256 source = BasePalette;
  for (int i = 0; i < 5; ++i) AnimatePalette();
  EXPECT_TRUE(Same(DisplayPalette[208], before[208]));
  AnimatePalette();
  // The groups turn in the palette the screen shows; the loaded one stays.
  for (int g = 208; g < 240; g += 4) {
    // Each group of four shifts down by one: entry g takes g+1, and g+3 takes what g held.
    EXPECT_TRUE(Same(DisplayPalette[std::size_t(g)], before[std::size_t(g + 1)])) << g;
    EXPECT_TRUE(Same(DisplayPalette[std::size_t(g + 3)], before[std::size_t(g)])) << g;
    EXPECT_TRUE(Same(BasePalette[std::size_t(g)], source[std::size_t(g)])) << g;
  }
  EXPECT_TRUE(Same(DisplayPalette[240], before[240]));
  // Switched off by the project: nothing moves.
  g_SystemData.m_bColourAnim8 = 0;
  const Palette256 now = DisplayPalette;
  // Twelve calls would include two turns if animation were still on.
  for (int i = 0; i < 12; ++i) AnimatePalette();
  EXPECT_TRUE(Same(DisplayPalette[208], now[208]));
}

TEST(ColourOption, DeeperDirectDrawLeavesEverythingAlone) {
  testkit::ScratchDir dir;
  gfxtest::WritePalettePicture();
  GfxSession s(Mode::DD32);
  ASSERT_TRUE(s.Ok());
  ResetAnimatePalette();
  g_SystemData.m_bColourAnim8 = 1;
  const Palette256 before = BasePalette, shown = DisplayPalette;
  // In this mode option 99 succeeds without a table file, and entry 9 of the animated colours
  // stays 0.
  EXPECT_EQ(LoadHbtPalette(99), 1);  // no table is read
  for (int i = 0; i < 12; ++i) AnimatePalette();
  for (int i = 0; i < 256; ++i) {
    EXPECT_TRUE(Same(BasePalette[std::size_t(i)], before[std::size_t(i)]));
    EXPECT_TRUE(Same(DisplayPalette[std::size_t(i)], shown[std::size_t(i)]));
  }
  EXPECT_EQ(g_AnimatedColors[9].argb, 0u);
  g_SystemData.m_bColourAnim8 = 0;
}

TEST(ColourOption, Direct3DColoursPulseAndEntryNineCycles) {
  testkit::ScratchDir dir;
  gfxtest::WritePalettePicture();
  GfxSession s(Mode::D3D32);
  ASSERT_TRUE(s.Ok());
  ResetAnimatePalette();
  const int oldStep = g_SystemData.m_nColourAnim;
  g_SystemData.m_nColourAnim = 64;
  // Entry 3 shows the brightness before each step: up to 192, back down to 64.
  std::vector<std::uint32_t> red;
  std::vector<int> nine;  // entry 9's channels as bits (red 4, green 2, blue 1)
  for (int i = 0; i < 40; ++i) {
    AnimatePalette();
    red.push_back(g_AnimatedColors[3].argb);
    const std::uint32_t c = g_AnimatedColors[9].argb;
    const int bits = ((c >> 16) & 0xFF ? 4 : 0) | ((c >> 8) & 0xFF ? 2 : 0) | (c & 0xFF ? 1 : 0);
    // Only changes of the lit channels are recorded, and an all-dark colour is skipped. The
    // sequence red, green, blue, red and green, red is expected.
    if (bits && (nine.empty() || nine.back() != bits)) nine.push_back(bits);
  }
  // With a step of 64 starting from 0, the values rise 64 per call. 192+64 passes 255, so 192
  // repeats before the fall, and 64-64 reaches the minimum, so 64 repeats before the rise.
  EXPECT_EQ(std::vector<std::uint32_t>(red.begin(), red.begin() + 9),
            (std::vector<std::uint32_t>{0xFF000000, 0xFF400000, 0xFF800000, 0xFFC00000, 0xFFC00000, 0xFF800000,
                                        0xFF400000, 0xFF400000, 0xFF800000}));
  EXPECT_EQ(g_AnimatedColors[2].drawKind, 10);
  EXPECT_EQ(g_AnimatedColors[1].drawKind, 7);
  ASSERT_GE(nine.size(), 5u);
  EXPECT_EQ(std::vector<int>(nine.begin(), nine.begin() + 5), (std::vector<int>{4, 2, 1, 6, 4}));
  // The project's step is restored for the tests that run later.
  g_SystemData.m_nColourAnim = oldStep;
}

}  // namespace

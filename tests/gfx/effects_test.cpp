// The drawing effects, software routes, rotation, circle and lens, colour
// blend and translucency: exact pixels for the edge cases, per mode.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "gfx/effects.h"
#include "platform/fs.h"
#include "tests/support/screen_session.h"
#include "tests/support/testkit.h"

using namespace gfxtest;

namespace {

std::string ScreenModeName(const ::testing::TestParamInfo<ScreenMode>& info) { return info.param.Name(); }

// A blank surface (DirectDraw system memory; fixed-function memory type as given).
void Blank(DDSURFACEDATA& sd, int w, int h, int transmit = 0, int memType = DTMEMORYTYPE_SYSTEM) {
  ASSERT_TRUE(DDCreateSurface(&sd, w, h, transmit, 1, memType, 0, 0));
}

// An opaque pixel value of the mode made from 8-bit channels.
std::uint32_t Opaque(int r, int g, int b) {
  if (nDDBpp == 8) return std::uint32_t(r & 0xFF);
  if (nDDBpp == 16) {
    return ColorBits.Pack(r * ColorBits.rMask / 255, g * ColorBits.gMask / 255, b * ColorBits.bMask / 255,
                          lpDTCon ? 1 : 0);
  }
  return 0xFF000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
}

// A distinct opaque value per position (never the transmit colour).
std::uint32_t Unique(int x, int y) { return nDDBpp == 8 ? std::uint32_t(20 + x + 16 * y) : Opaque(40 + 8 * x, 60 + 12 * y, 90); }

// Writes raw pixel values (a fill takes ARGB in the fixed-function back-end).
void FillRaw(DDSURFACEDATA* sd, int x, int y, int w, int h, std::uint32_t raw) {
  cSurfaceLock lock;
  if (!lock.Lock(sd)) return;
  for (int j = y; j < y + h && j < lock.m_nHeight; ++j)
    for (int i = x; i < x + w && i < lock.m_nWidth; ++i) {
      std::size_t at = std::size_t(j) * std::size_t(lock.m_nPitch) + std::size_t(i);
      if (lock.m_nBytesPerPixel == 1) lock.m_lpBits[at] = std::uint8_t(raw);
      else if (lock.m_nBytesPerPixel == 2) reinterpret_cast<std::uint16_t*>(lock.m_lpBits)[at] = std::uint16_t(raw);
      else reinterpret_cast<std::uint32_t*>(lock.m_lpBits)[at] = raw;
    }
}

void Paint(DDSURFACEDATA& sd, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) PutRaw(&sd, x, y, Unique(x, y));
}

class EffectTest : public ::testing::TestWithParam<ScreenMode> {
 protected:
  void SetUp() override {
    session = std::make_unique<ScreenSession>(GetParam());
    ASSERT_TRUE(session->Ok());
  }
  void TearDown() override { session.reset(); }
  testkit::ScratchDir dir;
  std::unique_ptr<ScreenSession> session;
};

}  // namespace

TEST_P(EffectTest, NumbersPadRightOrCentreAndZeroHasOneDigit) {
  DDSURFACEDATA strip, dst;
  Blank(strip, 100, 4);
  Blank(dst, 60, 4);
  for (int d = 0; d < 10; ++d) FillRaw(&strip, d * 10, 0, 10, 4, Opaque(d + 30, 0, 0));
  struct Case { int value, min, half, firstX; std::vector<int> digits; };
  for (const Case& c : {Case{7, 3, 0, 20, {7}}, Case{7, 3, 1, 10, {7}}, Case{0, 1, 0, 0, {0}}, Case{305, 2, 0, 0, {3, 0, 5}},
                        Case{-42, 0, 0, 0, {4, 2}}}) {
    SCOPED_TRACE(c.value);
    FillRaw(&dst, 0, 0, 60, 4, Opaque(1, 1, 1));
    DDDrawNumber(&dst, 0, 0, 10, 4, &strip, 0, 0, 0, c.value, c.min, c.half);
    for (std::size_t k = 0; k < c.digits.size(); ++k)
      EXPECT_EQ(RawPx(&dst, c.firstX + 10 * int(k) + 5, 1), RawPx(&strip, c.digits[k] * 10 + 5, 1));
    if (c.firstX > 0) EXPECT_EQ(RawPx(&dst, c.firstX - 1, 1), Opaque(1, 1, 1));
  }
}

TEST_P(EffectTest, SplitMovesAlternateBandsAndDropsTheRemainder) {
  DDSURFACEDATA src, dst;
  Blank(src, 100, 20);
  Blank(dst, 140, 40);
  Paint(src, 100, 20);
  const std::uint32_t bg = Opaque(2, 2, 2);
  FillRaw(&dst, 0, 0, 140, 40, bg);
  DDBltSplit(&dst, 10, 10, 100, 20, 30, 5, &src, 0, 0, 0, 1);
  // Bands at 0 and 60 move down, the band at 30 up; columns 90..99 are not drawn.
  EXPECT_EQ(RawPx(&dst, 10, 15), RawPx(&src, 0, 0));
  EXPECT_EQ(RawPx(&dst, 70, 15), RawPx(&src, 60, 0));
  EXPECT_EQ(RawPx(&dst, 40, 5), RawPx(&src, 30, 0));
  EXPECT_EQ(RawPx(&dst, 10, 10), bg);
  EXPECT_EQ(RawPx(&dst, 100, 15), bg);
  // Rows: the same with rows moving sideways.
  FillRaw(&dst, 0, 0, 140, 40, bg);
  DDBltSplit(&dst, 20, 10, 20, 20, 10, 3, &src, 0, 0, 0, 0);
  EXPECT_EQ(RawPx(&dst, 23, 10), RawPx(&src, 0, 0));
  EXPECT_EQ(RawPx(&dst, 17, 20), RawPx(&src, 0, 10));
}

TEST_P(EffectTest, TurnNarrowsToTheCentreAndSwitchesSides) {
  DDSURFACEDATA front, back, dst;
  Blank(front, 64, 8);
  Blank(back, 64, 8);
  Blank(dst, 100, 20);
  FillRaw(&front, 0, 0, 64, 8, Opaque(200, 0, 0));
  FillRaw(&back, 0, 0, 64, 8, Opaque(0, 200, 0));
  const std::uint32_t bg = Opaque(2, 2, 2);
  for (int counter : {31, 32}) {
    SCOPED_TRACE(counter);
    FillRaw(&dst, 0, 0, 100, 20, bg);
    DDBltTurn(&dst, 0, 0, 64, 8, &front, 0, 0, &back, 0, 0, 64, 8, 0, counter, 0);
    EXPECT_EQ(RawPx(&dst, 30, 4), bg);
    EXPECT_EQ(RawPx(&dst, 31, 4), counter == 32 ? Opaque(0, 200, 0) : Opaque(200, 0, 0));
    EXPECT_EQ(RawPx(&dst, 32, 4), counter == 32 ? Opaque(0, 200, 0) : Opaque(200, 0, 0));
    EXPECT_EQ(RawPx(&dst, 33, 4), bg);
  }
  EXPECT_EQ(DDBltTurn(&dst, 0, 0, 64, 8, &front, 0, 0, &back, 0, 0, 64, 8, 0, 5, 4), 3);
  // Nothing to turn: width 0 draws nothing.
  FillRaw(&dst, 0, 0, 100, 20, bg);
  DDBltTurn(&dst, 0, 0, 0, 8, &front, 0, 0, &back, 0, 0, 64, 8, 0, 5, 0);
  EXPECT_EQ(RawPx(&dst, 0, 0), bg);
}

TEST_P(EffectTest, BlurAveragesTheWindowAndMosaicFillsBlocks) {
  if (nDDBpp == 8) {
    DDSURFACEDATA s, d;
    Blank(s, 4, 4);
    Blank(d, 4, 4);
    EXPECT_TRUE(DDBltBlur(&d, 0, 0, 4, 4, 1, 1, &s, 0, 0, 0, nullptr));  // 8 bits: nothing, true
    return;
  }
  DDSURFACEDATA src, dst;
  Blank(src, 4, 4);
  Blank(dst, 8, 8);
  const int vals[4][4] = {{0, 40, 80, 120}, {160, 200, 240, 255}, {10, 20, 30, 50}, {70, 90, 110, 130}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) PutRaw(&src, x, y, Opaque(vals[y][x], 0, 0));
  FillRaw(&dst, 0, 0, 8, 8, Opaque(0, 0, 255));
  // Radius 1: the pixel, its left, upper and upper-left neighbours, inside the rectangle.
  EXPECT_TRUE(DDBltBlur(&dst, 0, 0, 4, 4, 1, 1, &src, 0, 0, 0, nullptr));
  auto red = [&](int x, int y) {
    std::uint32_t p = RawPx(&dst, x, y);
    return nDDBpp == 16 ? ColorBits.R(p) : int((p >> 16) & 0xFF);
  };
  auto ch = [&](int v) { return nDDBpp == 16 ? v * 31 / 255 : v; };
  EXPECT_EQ(red(0, 0), ch(0));
  EXPECT_EQ(red(1, 1), (ch(0) + ch(40) + ch(160) + ch(200)) / 4);
  EXPECT_EQ(red(3, 0), (ch(80) + ch(120)) / 2);
  // A blur reaching past the source's edge counts only what the source has.
  FillRaw(&dst, 0, 0, 8, 8, Opaque(0, 0, 255));
  EXPECT_TRUE(DDBltBlur(&dst, 0, 0, 8, 8, 1, 1, &src, 2, 2, 0, nullptr));
  EXPECT_EQ(red(1, 1), (ch(30) + ch(50) + ch(110) + ch(130)) / 4);
  EXPECT_EQ(red(2, 2), ch(130));
  EXPECT_EQ(red(3, 3), 0);  // nothing of the source under the window: left as it was
  // A huge radius from data is bounded by the rectangle.
  EXPECT_TRUE(DDBltBlur(&dst, 0, 0, 4, 4, 1 << 30, 1 << 30, &src, 0, 0, 0, nullptr));
  // Mosaic: each block takes its top-left source pixel.
  Paint(src, 4, 4);
  FillRaw(&dst, 0, 0, 8, 8, Opaque(0, 0, 255));
  EXPECT_TRUE(DDBltMosaic(&dst, 1, 1, 3, 3, 2, &src, 0, 0, 0, nullptr));
  EXPECT_EQ(RawPx(&dst, 2, 2), RawPx(&src, 0, 0));
  EXPECT_EQ(RawPx(&dst, 3, 3), RawPx(&src, 2, 2));
  EXPECT_EQ(RawPx(&dst, 4, 4), Opaque(0, 0, 255));
  EXPECT_TRUE(DDBltMosaic(&dst, 0, 0, 3, 3, 0, &src, 0, 0, 0, nullptr));
}

TEST_P(EffectTest, FadeOutReturnsFalseNineTimesThenDrawsTheColour) {
  DDFill(&BackBuffer, 200);
  Palette256 out = DisplayPalette;
  int falses = 0;
  while (!DDFadeOut(out, 0, 255, 0, 0, 0, 10.0, BasePalette, 0)) {
    ASSERT_LT(++falses, 20);
  }
  EXPECT_EQ(falses, 9);
  if (nDDBpp == 8) {
    EXPECT_EQ(out[200].r, 0);
    EXPECT_EQ(out[200].flags, 1);
    EXPECT_EQ(RawPx(&BackBuffer, 5, 5), 200u);  // 8 bits: the pixels are untouched
    DDFill(&BackBuffer, 200);
    EXPECT_EQ(session->Present().At(5, 5) & 0xFF0000u, 0u);  // the screen shows colour 200 faded out
    DDFill(&BackBuffer, 200);
  } else {
    EXPECT_EQ(RawPx(&BackBuffer, 5, 5) & (nDDBpp == 16 ? 0x7FFFu : 0xFFFFFFu), 0u);
  }
  // The next fade starts again at the picture; an immediate fade-in shows it unfaded.
  // The software fade at full level still passes 16-bit channels through 0..255 and back.
  auto fullLevel = [](std::uint32_t p) {
    if (lpDTCon || nDDBpp != 16) return p;
    auto rt = [](int c, int max) { return c * 255 / max * max / 255; };
    return ColorBits.Pack(rt(ColorBits.R(p), ColorBits.rMask), rt(ColorBits.G(p), ColorBits.gMask),
                          rt(ColorBits.B(p), ColorBits.bMask), 0);
  };
  DDFill(&BackBuffer, 200);
  std::uint32_t before = RawPx(&BackBuffer, 5, 5);
  EXPECT_FALSE(DDFadeOut(out, 0, 255, 0, 0, 0, 10.0, BasePalette, 0));
  EXPECT_EQ(RawPx(&BackBuffer, 5, 5), fullLevel(before));
  // An immediate fade out ends the fade in progress.
  EXPECT_TRUE(DDFadeOut(out, 0, 255, 0, 0, 0, 10.0, BasePalette, 1));
  before = RawPx(&BackBuffer, 5, 5);
  EXPECT_TRUE(DDFadeIn(out, 0, 255, 0, 0, 0, 10.0, BasePalette, 1));
  EXPECT_EQ(RawPx(&BackBuffer, 5, 5), fullLevel(before));
  if (nDDBpp == 8) EXPECT_EQ(out[200].r, BasePalette[200].r);
  // A step that is not positive ends the fade at once instead of never.
  EXPECT_TRUE(DDFadeIn(out, 0, 255, 0, 0, 0, 0.0, BasePalette, 0));
}

TEST_P(EffectTest, RotationAtZeroNinetyAndOneEightyInBothRoutes) {
  // 4 x 4 source with a distinct colour per pixel, pivot at the centre.
  DDSURFACEDATA src, dst;
  Blank(src, 4, 4, 0, DTMEMORYTYPE_VIDEO_RT);
  Blank(dst, 16, 16, 0, DTMEMORYTYPE_VIDEO_RT);
  Paint(src, 4, 4);
  const bool quad = lpDTCon != nullptr;  // render target to render target: the quad route
  for (int angle : {0, 90, 180, -90, 360}) {
    SCOPED_TRACE(angle);
    FillRaw(&dst, 0, 0, 16, 16, Opaque(1, 1, 1));
    EXPECT_TRUE(DDBltRotate(&dst, 8, 8, 4, 4, 2, 2, angle, &src, 0, 0, 0));
    for (int v = 0; v < 4; ++v)
      for (int u = 0; u < 4; ++u) {
        int dx = u - 2, dy = v - 2, tx, ty;
        switch ((angle + 360) % 360) {
          case 0: tx = 8 + dx; ty = 8 + dy; break;
          case 90: tx = 8 - dy - (quad ? 1 : 0); ty = 8 + dx; break;
          case 180: tx = 8 - dx - (quad ? 1 : 0); ty = 8 - dy - (quad ? 1 : 0); break;
          default: tx = 8 + dy; ty = 8 - dx - (quad ? 1 : 0); break;
        }
        EXPECT_EQ(RawPx(&dst, tx, ty), RawPx(&src, u, v)) << u << "," << v;
      }
  }
  // A 5-pixel-wide picture with pivot 2 puts its column 2 on x (pixel route).
  DDSURFACEDATA sys, sysDst;
  Blank(sys, 5, 1);
  Blank(sysDst, 16, 4);
  Paint(sys, 5, 1);
  FillRaw(&sysDst, 0, 0, 16, 4, Opaque(1, 1, 1));
  EXPECT_TRUE(DDBltRotate(&sysDst, 8, 1, 5, 1, 2, 0, 0, &sys, 0, 0, 0));
  EXPECT_EQ(RawPx(&sysDst, 8, 1), RawPx(&sys, 2, 0));
  EXPECT_EQ(RawPx(&sysDst, 5, 1), Opaque(1, 1, 1));
}

TEST_P(EffectTest, LensShowsTheCentreAtDepthZeroAndRefusesShallowLenses) {
  DDSURFACEDATA src, dst;
  Blank(src, 16, 16);
  Blank(dst, 16, 16);
  Paint(src, 16, 16);
  EXPECT_FALSE(DDBltLens(&dst, 8, 8, 3, 100, &src, 8, 8, 0, 0, nullptr));  // K = 100 = m
  EXPECT_FALSE(DDBltLens(&dst, 8, 8, 0, 5, &src, 8, 8, 0, 0, nullptr));
  EXPECT_FALSE(DDBltLens(&dst, 8, 8, -1, 5, &src, 8, 8, 0, 0, nullptr));
  EXPECT_FALSE(DDBltLens(&dst, 8, 8, 5, -1, &src, 8, 8, 0, 0, nullptr));
  const std::uint32_t bg = Opaque(1, 1, 1);
  FillRaw(&dst, 0, 0, 16, 16, bg);
  ASSERT_TRUE(DDBltLens(&dst, 8, 8, 4, 0, &src, 7, 6, 0, 0, nullptr));
  for (int i = -4; i <= 4; ++i)
    for (int j = -4; j <= 4; ++j) {
      std::uint32_t want;
      if (i * i + j * j > 16) want = bg;
      else if (i * i + j * j == 16) want = RawPx(&src, 7 + j, 6 + i);  // the rim: d = 0
      else want = RawPx(&src, 7, 6);
      EXPECT_EQ(RawPx(&dst, 8 + j, 8 + i), want) << i << "," << j;
    }
  // A magnifying lens: the centre maps to itself; huge values end at once.
  FillRaw(&dst, 0, 0, 16, 16, bg);
  ASSERT_TRUE(DDBltLens(&dst, 8, 8, 6, 4, &src, 8, 8, 0, 0, nullptr));
  EXPECT_EQ(RawPx(&dst, 8, 8), RawPx(&src, 8, 8));
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(DDBltLens(&dst, 8, 8, 2000000000, 2000000000, &src, 8, 8, 0, 0, nullptr) || true);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

TEST_P(EffectTest, CircleDrawsOnlyTheRowsInsideTheWindow) {
  DDSURFACEDATA src, dst;
  Blank(src, 40, 40);
  Blank(dst, 40, 40);
  Paint(src, 40, 40);
  const std::uint32_t bg = Opaque(1, 1, 1);
  FillRaw(&dst, 0, 0, 40, 40, bg);
  DDBltCircle(&dst, 20, 20, 5, 3, 10, 1, &src, 20, 20, 0);
  for (int t = -10; t < 10; ++t) {
    SCOPED_TRACE(t);
    bool drawn = t >= -3 && t <= 2;
    EXPECT_EQ(RawPx(&dst, 20, 20 + t), drawn ? RawPx(&src, 20, 20 + t) : bg);
    EXPECT_EQ(RawPx(&dst, 15, 20 + t), drawn ? RawPx(&src, 15, 20 + t) : bg);  // the window's left column
    EXPECT_EQ(RawPx(&dst, 25, 20 + t), bg);                                 // past the window
  }
  // Radius 1: spans of width 0, nothing visible; no radius or band: nothing.
  FillRaw(&dst, 0, 0, 40, 40, bg);
  DDBltCircle(&dst, 20, 20, 10, 10, 1, 1, &src, 20, 20, 0);
  DDBltCircle(&dst, 20, 20, 10, 10, 5, 0, &src, 20, 20, 0);
  DDBltCircle(&dst, 20, 20, 0, -5, 5, 3, &src, 20, 20, 0);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(RawPx(&dst, x, y), bg) << x << "," << y;
  // A coarse circle: spans of the band's height.
  DDBltCircle(&dst, 20, 20, 20, 20, 10, 4, &src, 20, 20, 0);
  EXPECT_EQ(RawPx(&dst, 20, 20), RawPx(&src, 20, 20));
  EXPECT_EQ(RawPx(&dst, 20, 9), bg);
}

TEST_P(EffectTest, AlphaGivesTheExactHalfOnThePixelRoutes) {
  if (nDDBpp == 8) return;  // the 8-bit table case has its own test
  DDSURFACEDATA src, dst;
  Blank(src, 2, 1, 1);
  Blank(dst, 2, 1);
  PutRaw(&src, 0, 0, Opaque(200, 100, 0));
  PutRaw(&src, 1, 0, lpDTCon ? 0 : dwTransmitPixel);  // transparent
  FillRaw(&dst, 0, 0, 2, 1, Opaque(100, 50, 255));
  EXPECT_TRUE(DDBltAlpha(&dst, 0, 0, 2, 1, &src, 0, 0, 1, BlendTable.data(), 17));
  std::uint32_t p = RawPx(&dst, 0, 0);
  if (nDDBpp == 16) {
    auto half = [&](int a, int b, int max) {
      int sa = a * max / 255, sb = b * max / 255;
      return lpDTCon ? (sa + sb) >> 1 : ((sa * 255 / max + sb * 255 / max) >> 1) * max / 255;
    };
    EXPECT_EQ(ColorBits.R(p), half(200, 100, ColorBits.rMask));
    EXPECT_EQ(ColorBits.G(p), half(100, 50, ColorBits.gMask));
    EXPECT_EQ(ColorBits.B(p), half(0, 255, ColorBits.bMask));
  } else {
    EXPECT_EQ(p & 0xFFFFFF, (150u << 16) | (75u << 8) | 127u);
  }
  EXPECT_EQ(RawPx(&dst, 1, 0), Opaque(100, 50, 255));
}

TEST_P(EffectTest, ColourBlendLevelsTowardAColour) {
  if (nDDBpp == 8) return;
  DDSURFACEDATA src, dst;
  Blank(src, 2, 1);
  Blank(dst, 2, 1);
  PutRaw(&src, 0, 0, Opaque(0, 0, 0));
  PutRaw(&src, 1, 0, Opaque(255, 255, 255));
  Palette256 pal{};
  const bool units = !lpDTCon && nDDBpp == 16;  // 16-bit DirectDraw palettes hold channel units
  pal[9] = units ? platform::video::PaletteEntry{BYTE(ColorBits.rMask), BYTE(ColorBits.gMask), BYTE(ColorBits.bMask), 0}
                 : platform::video::PaletteEntry{255, 255, 255, 0};
  auto red = [&](int x) {
    std::uint32_t p = RawPx(&dst, x, 0);
    return nDDBpp == 16 ? ColorBits.R(p) * 255 / ColorBits.rMask : int((p >> 16) & 0xFF);
  };
  // Level 0 draws nothing (and succeeds).
  FillRaw(&dst, 0, 0, 2, 1, Opaque(9, 9, 9));
  EXPECT_TRUE(DDBltColorBlend(&dst, 0, 0, 2, 1, &src, 0, 0, 0, pal, nullptr, 9, 0, nullptr));
  EXPECT_EQ(RawPx(&dst, 0, 0), Opaque(9, 9, 9));
  // Level 1 toward white: 0 becomes the half, 255 stays.
  EXPECT_TRUE(DDBltColorBlend(&dst, 0, 0, 2, 1, &src, 0, 0, 0, pal, nullptr, 9, 1, nullptr));
  EXPECT_EQ(red(0), nDDBpp == 16 ? (15 * 255 / 31) : 127);
  EXPECT_EQ(red(1), 255);
  // A huge level from data: the plain colour, at once.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(DDBltColorBlend(&dst, 0, 0, 2, 1, &src, 0, 0, 0, pal, nullptr, 9, 1000000000, nullptr));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
  EXPECT_GE(red(0), lpDTCon ? 255 : (nDDBpp == 16 ? 246 : 254));
}

INSTANTIATE_TEST_SUITE_P(AllModes, EffectTest, ::testing::ValuesIn(AllScreenModes()), ScreenModeName);

// --- single-mode cases

namespace {
struct Fixed {
  explicit Fixed(ScreenMode m) : session(m) {}
  testkit::ScratchDir dir;
  ScreenSession session;
};
}  // namespace

TEST(FixedFunction, ColourBlendQuadAtLevelOneAndSeven) {
  Fixed f({Mode::D3D32, false});
  ASSERT_TRUE(f.session.Ok());
  DDSURFACEDATA src, dst;
  Blank(src, 2, 1, 0, DTMEMORYTYPE_VIDEO_RT);
  Blank(dst, 2, 1, 0, DTMEMORYTYPE_VIDEO_RT);
  DDFillRect3D(&src, 0, 0, 1, 1, 0xFF000000u);
  DDFillRect3D(&src, 1, 0, 1, 1, 0xFF204060u);
  Palette256 pal{};
  pal[9] = {255, 255, 255, 0};
  EXPECT_TRUE(DDBltColorBlend(&dst, 0, 0, 2, 1, &src, 0, 0, 0, pal, nullptr, 9, 1, nullptr));
  EXPECT_EQ(RawPx(&dst, 0, 0) & 0xFFFFFF, 0x7F7F7Fu);  // 0 * 128 / 255 + 255 * 127 / 255
  pal[9] = {10, 20, 30, 0};
  EXPECT_TRUE(DDBltColorBlend(&dst, 0, 0, 2, 1, &src, 0, 0, 0, pal, nullptr, 9, 7, nullptr));
  EXPECT_EQ(RawPx(&dst, 1, 0) & 0xFFFFFF, 0x0A141Eu);  // the plain colour in the source's shape
  // The quad route of the translucent blit: diffuse alpha 127 at level 128.
  DDFillRect3D(&dst, 0, 0, 2, 1, 0xFF000000u);
  DDFillRect3D(&src, 0, 0, 1, 1, 0xFFFF0000u);
  EXPECT_TRUE(DDBltHalf(&dst, 0, 0, 1, 1, &src, 0, 0, 0, nullptr));
  EXPECT_EQ((RawPx(&dst, 0, 0) >> 16) & 0xFF, std::uint32_t((255 * 127 + 127) / 255));
  // Change colour with alpha 255 leaves the surface; the rectangle has no influence.
  DDFillRect3D(&dst, 0, 0, 2, 1, 0xFF336699u);
  EXPECT_TRUE(DDChangeColor(&dst, 1, 0, 1, 1, 255, 0, 0, 0));
  EXPECT_EQ(RawPx(&dst, 0, 0), 0xFF336699u);
  EXPECT_TRUE(DDChangeColor(&dst, 1, 0, 1, 1, 0, 255, 0, 0));
  EXPECT_EQ(RawPx(&dst, 0, 0) & 0xFFFFFF, 0x330000u);
  EXPECT_EQ(RawPx(&dst, 1, 0) & 0xFFFFFF, 0x330000u);
}

TEST(FixedFunction, SixteenBitTransparencyTestsBitsFifteenAndThirteen) {
  Fixed f({Mode::D3D16, false});
  ASSERT_TRUE(f.session.Ok());
  DDSURFACEDATA src, dst;
  Blank(src, 2, 1);
  Blank(dst, 2, 1);
  PutRaw(&src, 0, 0, 0x2000);
  PutRaw(&src, 1, 0, 0x1FFF);
  DDFillRect3D(&dst, 0, 0, 2, 1, 0xFF0000FFu);
  const std::uint32_t bg = RawPx(&dst, 0, 0);
  EXPECT_TRUE(DDBltMosaic(&dst, 0, 0, 2, 1, 1, &src, 0, 0, 1, nullptr));
  EXPECT_EQ(RawPx(&dst, 0, 0), 0x2000u);
  EXPECT_EQ(RawPx(&dst, 1, 0), bg);
  EXPECT_FALSE(DDIsFullscreenBackBuffer(&BackBuffer));  // a window
  EXPECT_FALSE(DDIsFullscreenBackBuffer(&dst));
  // DDFade_UnPal is DirectDraw's: a debug-log line and TRUE.
  EXPECT_TRUE(DDFade_UnPal(&dst, 0, 0, 0, 0, &src));
  EXPECT_EQ(RawPx(&dst, 1, 0), bg);
}

TEST(FixedFunction, FullScreenSixteenBitBackBufferIsRepacked) {
  Fixed f({Mode::D3D16, true});
  ASSERT_TRUE(f.session.Ok());
  EXPECT_TRUE(DDIsFullscreenBackBuffer(&BackBuffer));
  DDSURFACEDATA src;
  Blank(src, 1, 1);
  PutRaw(&src, 0, 0, ColorBits.Pack(31, 17, 3, 1));
  // The pixel route writes 5-6-5 with the 5-bit green doubled.
  EXPECT_TRUE(DDBltMosaic(&BackBuffer, 0, 0, 1, 1, 1, &src, 0, 0, 0, nullptr));
  EXPECT_EQ(RawPx(&BackBuffer, 0, 0), BackColorBits.Pack(31, 34, 3, 0));
}

TEST(DirectDraw, SoftwareFadeMapsOneToZeroAtFullLevel) {
  Fixed f({Mode::DD16_565, false});
  ASSERT_TRUE(f.session.Ok());
  DDSURFACEDATA src, dst;
  Blank(src, 2, 1);
  Blank(dst, 2, 1);
  PutRaw(&src, 0, 0, ColorBits.Pack(1, 2, 31, 0));
  PutRaw(&src, 1, 0, ColorBits.Pack(31, 63, 0, 0));
  EXPECT_TRUE(DDFade_UnPal(&dst, 256, 0, 0, 0, &src));
  EXPECT_EQ(RawPx(&dst, 0, 0), ColorBits.Pack(0, 1, 31, 0));  // 1 * 255 / 31 * 31 / 255 = 0
  EXPECT_EQ(RawPx(&dst, 1, 0), ColorBits.Pack(31, 63, 0, 0));
  EXPECT_TRUE(DDFade_UnPal(&dst, 0, 255, 0, 255, &src));
  EXPECT_EQ(RawPx(&dst, 0, 0), ColorBits.Pack(31, 0, 31, 0));
  // A 16-bit palette entry (31, 0, 0) is full red for the colour blend.
  Palette256 pal{};
  pal[5] = {31, 0, 0, 0};
  PutRaw(&src, 0, 0, ColorBits.Pack(31, 0, 0, 0));
  EXPECT_TRUE(DDBltColorBlend(&dst, 0, 0, 1, 1, &src, 0, 0, 0, pal, nullptr, 5, 1, nullptr));
  EXPECT_EQ(RawPx(&dst, 0, 0), ColorBits.Pack(31, 0, 0, 0));
  EXPECT_TRUE(DDChangeColor(&dst, 0, 0, 1, 1, 0, 1, 2, 3));  // not offered: nothing happens
  EXPECT_EQ(RawPx(&dst, 0, 0), ColorBits.Pack(31, 0, 0, 0));
}

TEST(DirectDraw, EightBitBlendsGoThroughTheTable) {
  Fixed f({Mode::DD8, false});
  ASSERT_TRUE(f.session.Ok());
  // A table: entry a * 256 + b = (a + b) / 2.
  std::array<BYTE, kBlendTableSize> table{};
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) table[std::size_t(a * 256 + b)] = BYTE((a + b) / 2);
  DDSURFACEDATA src, dst;
  Blank(src, 3, 1);
  Blank(dst, 3, 1);
  PutRaw(&src, 0, 0, 16);
  PutRaw(&src, 1, 0, 0);
  PutRaw(&src, 2, 0, 100);
  Palette256 pal{};
  // Level 4 toward 240: four lookups in a row.
  EXPECT_TRUE(DDBltColorBlend(&dst, 0, 0, 1, 1, &src, 0, 0, 0, pal, table.data(), 240, 4, nullptr));
  int p = 16;
  for (int k = 0; k < 4; ++k) p = (p + 240) / 2;
  EXPECT_EQ(RawPx(&dst, 0, 0), std::uint32_t(p));
  // A huge level finds the cycle instead of looping.
  EXPECT_TRUE(DDBltColorBlend(&dst, 0, 0, 1, 1, &src, 0, 0, 0, pal, table.data(), 240, 2000000000, nullptr));
  EXPECT_EQ(RawPx(&dst, 0, 0), 239u);
  // Translucency: a target 0 takes the source; a source 0 with flags 1 leaves the target.
  PutRaw(&dst, 0, 0, 0);
  PutRaw(&dst, 1, 0, 50);
  PutRaw(&dst, 2, 0, 40);
  EXPECT_TRUE(DDBltHalf(&dst, 0, 0, 3, 1, &src, 0, 0, 1, table.data()));
  EXPECT_EQ(RawPx(&dst, 0, 0), 16u);
  EXPECT_EQ(RawPx(&dst, 1, 0), 50u);
  EXPECT_EQ(RawPx(&dst, 2, 0), 70u);
  // Palette operations: blend half-way (flags 1), rotate 208..211 by one upward.
  Palette256 base{}, out{};
  for (int i = 0; i < 256; ++i) base[std::size_t(i)] = {BYTE(i), BYTE(255 - i), 100, 0};
  DDBlendPalette(out, 0, 255, 128, 0, 0, 200, base);
  EXPECT_EQ(out[100].r, 50);
  EXPECT_EQ(out[100].b, 150);
  EXPECT_EQ(out[100].flags, 1);
  DDBlendPalette(out, 0, 255, 256, 0, 0, 0, base);
  EXPECT_EQ(out[77].r, 77);
  DDRotatePalette(out, 208, 211, 1, 0, base);
  EXPECT_EQ(out[208].r, 211);
  EXPECT_EQ(out[209].r, 208);
  EXPECT_EQ(out[207].r, 207);
  DDRotatePalette(out, 208, 211, 1, 1, base);
  EXPECT_EQ(out[211].r, 208);
  EXPECT_EQ(out[208].r, 209);
  DDRotatePalette(out, 208, 211, -7, 0, base);  // any shift stays inside the range (-7 is 1 of 4)
  EXPECT_EQ(out[208].r, 211);
}

TEST(BlendTable, LoaderReadsOneTableOfAnyFileLength) {
  testkit::ScratchDir dir;
  std::array<BYTE, kBlendTableSize> table{};
  table.fill(7);
  const std::string name = "bmp\\hbt\\hbt01.dat";
  // Missing: refused, the table untouched.
  EXPECT_FALSE(DDLoadBlendTable(table.data(), name));
  EXPECT_EQ(table[0], 7);
  std::vector<std::uint8_t> bytes(kBlendTableSize);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 31 + (i >> 8));
  auto write = [&](std::size_t n) {
    std::vector<std::uint8_t> b(n, 0xEE);
    std::copy_n(bytes.begin(), std::min(n, bytes.size()), b.begin());
    testkit::WriteFile(dir / "bmp/hbt/hbt01.dat", b);
  };
  struct Case {
    std::size_t length;
    bool reported;
  };
  for (const Case c : {Case{0, true}, Case{1, true}, Case{65535, true}, Case{65536, false}, Case{65537, false},
                       Case{std::size_t(1) << 20, false}}) {
    SCOPED_TRACE(c.length);
    table.fill(7);
    write(c.length);
    const std::size_t before = testkit::ReportLines().size();
    EXPECT_TRUE(DDLoadBlendTable(table.data(), name));
    const std::size_t read = std::min(c.length, std::size_t(kBlendTableSize));
    int wrong = 0;
    // A short file leaves the rest of the table as it was.
    for (std::size_t i = 0; i < table.size(); ++i) wrong += table[i] != (i < read ? bytes[i] : 7);
    EXPECT_EQ(wrong, 0);
    const auto lines = testkit::ReportLines();
    ASSERT_EQ(lines.size(), before + (c.reported ? 1 : 0));
    if (c.reported) EXPECT_NE(lines.back().find("hbt01.dat"), std::string::npos) << lines.back();
  }
  // A path that leaves the working folder is refused.
  EXPECT_FALSE(DDLoadBlendTable(table.data(), "..\\..\\etc\\passwd"));
  // The fixed-function back-end has no blend table: TRUE without reading.
  ScreenSession s({Mode::D3D32, false});
  ASSERT_TRUE(s.Ok());
  EXPECT_TRUE(DDLoadBlendTable(table.data(), "bmp\\hbt\\missing.dat"));
}

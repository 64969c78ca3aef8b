// The drawing interface through both back-ends, headless, in every mode.
#include <gtest/gtest.h>

#include <thread>

#include "core/report.h"
#include "gfx/gfx.h"
#include "gfx/sprite_batch.h"
#include "platform/fs.h"
#include "platform/video/presenter.h"
#include "tests/support/gfx_bmp_writer.h"
#include "tests/support/gfx_golden.h"
#include "tests/support/gfx_modes.h"
#include "tests/support/testkit.h"

using namespace gfxtest;

namespace {

std::uint32_t Rgb(int palNum) {
  auto e = TestPaletteEntry(palNum);
  return (std::uint32_t(e.r) << 16) | (std::uint32_t(e.g) << 8) | e.b;
}
// What palette number n looks like on a surface of the mode.
std::uint32_t Colour(Mode m, int palNum) { return m == Mode::DD8 ? std::uint32_t(palNum) : Stored(m, Rgb(palNum)); }

// A paletted picture w x h whose pixel (x, y) has index f(x, y).
template <class F>
void WritePicture(const std::string& rel, int w, int h, F f) {
  std::vector<std::uint8_t> idx(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) idx[std::size_t(y) * w + x] = std::uint8_t(f(x, y));
  WriteBmp(platform::WorkRoot() / rel, PalettedPicture(w, h, idx));
}

class ModeTest : public ::testing::TestWithParam<Mode> {
 protected:
  testkit::ScratchDir dir;
};

std::string ModeParamName(const ::testing::TestParamInfo<Mode>& info) { return ModeName(info.param); }

}  // namespace

TEST_P(ModeTest, SameSizeBlitClipsAtNegativeXAndKeepsTheKeyOut) {
  // Row 0: indices 1..32 (each its own colour); row 1: the key at every third column.
  WritePicture("bmp/strip.bmp", 32, 2, [](int x, int y) { return y == 0 || x % 3 ? x + 1 : 0; });
  GfxSession s(GetParam());
  ASSERT_TRUE(s.Ok());
  DDSURFACEDATA pic;
  ASSERT_EQ(DDCreateSurfaceFromFile(&pic, "bmp\\strip.bmp", 1, nDDBpp, 0, 0, 0, 0, 0, 0, 0), 0);
  DDFill(&BackBuffer, 5);
  EXPECT_EQ(DDBltFast(&BackBuffer, -10, 0, 32, 2, &pic, 0, 0, 1), 1);
  for (int x = 0; x < 24; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(Px(&BackBuffer, x, 0), x < 22 ? Colour(GetParam(), x + 11) : Colour(GetParam(), 5));
    int sx = x + 10;
    EXPECT_EQ(Px(&BackBuffer, x, 1), x < 22 && sx % 3 ? Colour(GetParam(), sx + 1) : Colour(GetParam(), 5));
  }
  // A source rectangle wholly outside the source draws nothing.
  EXPECT_EQ(DDBltFast(&BackBuffer, 100, 100, 32, 2, &pic, 40, 0, 1), 0);
  EXPECT_EQ(DDBltFast(&BackBuffer, 100, 100, 8, 2, &pic, -8, 0, 1), 0);
  // A source cut at its left edge moves the destination with it.
  EXPECT_EQ(DDBltFast(&BackBuffer, 100, 10, 8, 1, &pic, -3, 0, 0), 1);
  EXPECT_EQ(Px(&BackBuffer, 102, 10), Colour(GetParam(), 5));
  EXPECT_EQ(Px(&BackBuffer, 103, 10), Colour(GetParam(), 1));
  // A stretch 2x draws each source column twice.
  EXPECT_EQ(DDBlt3D(&BackBuffer, 0, 20, 16, 2, &pic, 0, 0, 8, 1, 0), 1);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(Px(&BackBuffer, x, 21), Colour(GetParam(), x / 2 + 1)) << x;
  DDReleaseSurface(&pic);
  // A released record is an empty surface: nothing drawn, result 0.
  EXPECT_EQ(DDBltFast(&BackBuffer, 0, 30, 8, 1, &pic, 0, 0, 0), 0);
  EXPECT_EQ(DDBltFast(&pic, 0, 0, 8, 1, &BackBuffer, 0, 0, 0), 0);
  DDFill(&pic, 3);
  cSurfaceLock none;
  EXPECT_FALSE(none.Lock(&pic));
  EXPECT_EQ(Px(&BackBuffer, 0, 30), Colour(GetParam(), 5));
}

TEST_P(ModeTest, FillsClampBothSidesAndCirclesPlotTheirPoints) {
  GfxSession s(GetParam());
  ASSERT_TRUE(s.Ok());
  DDFill(&BackBuffer, 7);
  DDFillRect(&BackBuffer, -5, 0, 10, 1, 9);
  DDFillRect(&BackBuffer, 636, 1, 10, 1, 9);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(Px(&BackBuffer, x, 0), Colour(GetParam(), x < 5 ? 9 : 7)) << x;
  EXPECT_EQ(Px(&BackBuffer, 635, 1), Colour(GetParam(), 7));
  EXPECT_EQ(Px(&BackBuffer, 639, 1), Colour(GetParam(), 9));
  DDCircle(&BackBuffer, 20, 20, 1, 12);
  DDCircle(&BackBuffer, 40, 20, 0, 12);
  for (auto [x, y, on] : std::vector<std::tuple<int, int, bool>>{
           {20, 19, true}, {20, 21, true}, {19, 20, true}, {21, 20, true}, {20, 20, false}, {19, 19, false}, {40, 20, false}})
    EXPECT_EQ(Px(&BackBuffer, x, y), Colour(GetParam(), on ? 12 : 7)) << x << "," << y;
  DDCircle(&BackBuffer, 0, 0, 10, 12);  // points off the surface are skipped
  DDPutPixel(&BackBuffer, -1, 5, 12);
  EXPECT_EQ(Px(&BackBuffer, 10, 0), Colour(GetParam(), 12));
  // Palette number 0 on a keyed surface: transparent black in Direct3D, the pixel value 0 at 8 bits.
  DDSURFACEDATA keyed;
  ASSERT_TRUE(DDCreateSurface(&keyed, 8, 8, 1, 0, 0, 0, 0));
  DDFill(&keyed, 3);
  DDFill(&keyed, 0);
  if (IsD3D(GetParam())) {
    EXPECT_EQ(Px(&keyed, 1, 1), 0u);
    EXPECT_EQ(PalNumToRGB(256), 0u);
    EXPECT_EQ(PalNumToRGB(0), 0u);
    // Without the transmit colour a fill with 0 changes nothing.
    DDSURFACEDATA plain;
    ASSERT_TRUE(DDCreateSurface(&plain, 8, 8, 0, 0, 0, 0, 0));
    DDFill(&plain, 3);
    DDFill(&plain, 0);
    EXPECT_EQ(Px(&plain, 1, 1), Colour(GetParam(), 3));
  } else if (GetParam() == Mode::DD8) {
    EXPECT_EQ(Px(&keyed, 1, 1), 0u);
  }
}

TEST_P(ModeTest, LocksReadAndWritePixels) {
  GfxSession s(GetParam());
  ASSERT_TRUE(s.Ok());
  DDSURFACEDATA work;
  ASSERT_TRUE(DDCreateSurface(&work, 16, 8, 0, 0, 0, 0, 0));
  DDFill(&work, 4);
  {
    cSurfaceLock lock;
    ASSERT_TRUE(lock.Lock(&work));
    EXPECT_EQ(lock.m_nBpp, nDDBpp);
    std::uint32_t v = PalNumToRGB(6);
    if (IsD3D(GetParam()) && nDDBpp == 16) v = ColorBits.Pack(Rgb(6) >> 19, (Rgb(6) >> 11) & 31, (Rgb(6) >> 3) & 31, 1);
    std::size_t at = std::size_t(2) * lock.m_nPitch + 3;
    if (lock.m_nBytesPerPixel == 1) lock.m_lpBits[at] = std::uint8_t(v);
    else if (lock.m_nBytesPerPixel == 2) reinterpret_cast<std::uint16_t*>(lock.m_lpBits)[at] = std::uint16_t(v);
    else reinterpret_cast<std::uint32_t*>(lock.m_lpBits)[at] = v;
  }  // unlocking writes a render target's copy back
  DDFill(&BackBuffer, 1);
  DDBltFast(&BackBuffer, 100, 100, 16, 8, &work, 0, 0, 0);
  EXPECT_EQ(Px(&BackBuffer, 103, 102), Colour(GetParam(), 6));
  EXPECT_EQ(Px(&BackBuffer, 104, 102), Colour(GetParam(), 4));
}

TEST_P(ModeTest, PaletteIndexMapTakesTheFirstEntryOfEachColour) {
  GfxSession s(GetParam());
  ASSERT_TRUE(s.Ok());
  if (nDDBpp == 8) GTEST_SKIP() << "an 8-bit picture is its own index map";
  // Colours every 16-bit format holds exactly. Entry 9 and entry 40 share
  // a colour (9, the first, is taken); magenta is in no entry (0).
  const platform::video::PaletteEntry red{255, 0, 0, 0}, green{0, 255, 0, 0}, blue{0, 0, 255, 0},
      magenta{255, 0, 255, 0};
  BasePalette[3] = red;
  BasePalette[9] = green;
  BasePalette[40] = green;
  BasePalette[77] = blue;
  BmpSpec pic;
  pic.width = 4;
  pic.height = 2;
  pic.bits = 8;
  pic.table = {red, green, blue, magenta};
  pic.indices = {0, 1, 2, 3, 3, 2, 1, 0};
  WriteBmp(platform::WorkRoot() / "bmp/map.bmp", pic);
  DDSURFACEDATA sd;
  ASSERT_EQ(DDCreateSurfaceFromFile(&sd, "bmp\\map.bmp", 0, nDDBpp, 0, 0, 0, 1, 0, 0, 0), 0);
  const std::vector<std::uint8_t>& map = IsD3D(GetParam()) ? sd.lpDT->lpPalIndexMap : sd.lpDD->lpPalIndexMap;
  cSurfaceLock lock;
  ASSERT_TRUE(lock.Lock(&sd));
  const std::size_t pitch = std::size_t(lock.m_nPitch);
  ASSERT_GE(map.size(), 2 * pitch);
  const std::uint8_t expected[2][4] = {{3, 9, 77, 0}, {0, 77, 9, 3}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(map[std::size_t(y) * pitch + std::size_t(x)], expected[y][x]) << x << "," << y;
}

TEST_P(ModeTest, DamagedPicturesAreRefusedWithTheLoadingBox) {
  WritePicture("bmp/good.bmp", 8, 8, [](int x, int y) { return x + y; });
  auto good = EncodeBmp(PalettedPicture(8, 8, std::vector<std::uint8_t>(64, 3)));
  auto patch = [&](std::size_t at, std::int32_t v) {
    auto b = good;
    for (int k = 0; k < 4; ++k) b[at + k] = std::uint8_t(std::uint32_t(v) >> (8 * k));
    return b;
  };
  testkit::WriteFile(dir / "bmp/truncated.bmp", std::vector<std::uint8_t>(good.begin(), good.begin() + 70));
  testkit::WriteFile(dir / "bmp/wide.bmp", patch(18, 100000));
  testkit::WriteFile(dir / "bmp/flat.bmp", patch(22, 0));
  WriteBmp(dir / "bmp/true.bmp", UniqueColourPicture(8, 8, 24, 1));
  // 4-bit pictures are expanded to indices, also at 8 bits.
  BmpSpec four = PalettedPicture(5, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  four.bits = 4;
  four.table.resize(16);
  WriteBmp(dir / "bmp/four.bmp", four);
  const std::string longPath = "bmp\\" + std::string(300, 'a') + ".bmp";
  std::vector<PictureDesc> descs(8);
  DDSURFACEDATA builtins[8];
  const char* paths[] = {"bmp\\good.bmp", "bmp\\truncated.bmp", "bmp\\wide.bmp", "bmp\\flat.bmp",
                         "bmp\\missing.bmp", "bmp\\true.bmp", "bmp\\four.bmp", longPath.c_str()};
  for (int i = 0; i < 8; ++i) descs[i].Set(paths[i], 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  GfxSession s(GetParam(), builtins, descs.data(), 8);
  ASSERT_TRUE(s.Ok());
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(paths[i]);
    testkit::Host().Clear();
    const bool fails = i >= 1 && i <= 4 ? true : i == 7 || (i == 5 && GetParam() == Mode::DD8);
    EXPECT_EQ(LoadBuiltinPictures(builtins, &i, 1), fails ? FALSE : TRUE);
    auto boxes = testkit::Host().Boxes();
    if (fails) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, std::string(paths[i]) + " の読み込みに失敗！");
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
  EXPECT_EQ(builtins[6].nWidth, 5);
  DDFill(&BackBuffer, 200);
  DDBltFast(&BackBuffer, 0, 0, 5, 3, &builtins[6], 0, 0, 0);
  EXPECT_EQ(Px(&BackBuffer, 4, 2), Colour(GetParam(), 15));
  // An optional picture fails quietly.
  descs[4].bOptional = 1;
  testkit::Host().Clear();
  int four4 = 4;
  EXPECT_TRUE(LoadBuiltinPictures(builtins, &four4, 1));
  EXPECT_TRUE(testkit::Host().Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(AllModes, ModeTest, ::testing::ValuesIn(AllModes()), ModeParamName);

TEST(GfxLayer, TransmitColourAndPaletteFromThePalettePicture) {
  testkit::ScratchDir dir;
  {
    GfxSession s(Mode::D3D32);
    ASSERT_TRUE(s.Ok());
    EXPECT_EQ(lpDTCon->dwTransmit_32Back, 0xFFFF00FFu);
    EXPECT_EQ(lpDTCon->dwTransmit_32, 0u);
    EXPECT_EQ(PalNumToRGB(37), 0xFF000000u | Rgb(37));
    // A new render target starts as the opaque transmit colour.
    DDSURFACEDATA rt;
    ASSERT_TRUE(DDCreateSurface(&rt, 4, 4, 1, 0, 0, 0, 0));
    EXPECT_EQ(Px(&rt, 0, 0), 0xFF00FFu);
  }
  {
    GfxSession s(Mode::DD16_565);
    ASSERT_TRUE(s.Ok());
    EXPECT_EQ(dwTransmitPixel, 0xF81Fu);
    // 16-bit DirectDraw palettes hold channel units.
    EXPECT_EQ(BasePalette[255].r, Rgb(255) >> 19);
    EXPECT_EQ(ColorBits.gMask, 63);
    // True-colour pictures: the key colour stays the key; a colour that packs
    // to the key pixel is moved one step away.
    BmpSpec pic = UniqueColourPicture(3, 1, 24, 0);
    pic.rgb = {0xFF00FF, 0xFF04FF, 0x102030};
    WriteBmp(dir / "bmp/tc.bmp", pic);
    DDSURFACEDATA sd;
    ASSERT_EQ(DDCreateSurfaceFromFile(&sd, "bmp\\tc.bmp", 1, 16, 0, 0, 0, 0, 0, 0, 0), 0);
    cSurfaceLock lock;
    ASSERT_TRUE(lock.Lock(&sd));
    auto* p = reinterpret_cast<const std::uint16_t*>(lock.m_lpBits);
    EXPECT_EQ(p[0], 0xF81Fu);
    EXPECT_EQ(p[1], 0xF81Eu);  // blue at its maximum: one step down
    EXPECT_NE(p[2], 0xF81Fu);
  }
  {
    GfxSession s(Mode::DD8);
    ASSERT_TRUE(s.Ok());
    EXPECT_EQ(dwTransmitPixel, 0u);
    EXPECT_EQ(PalNumToRGB(77), 77u);
  }
  {
    // 16 bits, fixed-function: the palette picture's key pixel gives the
    // back buffer's key word and colour from its 5-bit channel values (the
    // opaque key that clears new render targets is 0xFF1F001F, not the
    // bright magenta of 8-bit values); a colour given as channel values is
    // packed as it is.
    GfxSession s(Mode::D3D16);
    ASSERT_TRUE(s.Ok());
    EXPECT_EQ(lpDTCon->wTransmit_16Back, 0x8000u | 0x7C1Fu);  // magenta, alpha bit set
    EXPECT_EQ(lpDTCon->dwTransmit_32Back, 0xFF1F001Fu);
    EXPECT_EQ(lpDTCon->rgbTransmit.rgbtRed, 31);
    DDSetTransmit(25, 12, 6);
    EXPECT_EQ(lpDTCon->wTransmit_16Back, 0x8000u | (25u << 10) | (12u << 5) | 6u);
    EXPECT_EQ(lpDTCon->dwTransmit_32Back, 0xFF190C06u);
    DDSetTransmitFile(0, 255, 0);
    EXPECT_EQ(lpDTCon->rgbTransmitFile.rgbtGreen, 255);
    EXPECT_EQ(lpDTCon->rgbTransmitFile.rgbtRed, 0);
  }
}

TEST(GfxLayer, MirrorCellsAndAliasesMirrorTheirCells) {
  for (Mode m : {Mode::D3D32, Mode::DD32}) {
    SCOPED_TRACE(ModeName(m));
    testkit::ScratchDir dir;
    // Four 4 x 1 cells: cell c has indices 10c+1 .. 10c+4.
    WritePicture("bmp/cells.bmp", 16, 1, [](int x, int) { return (x / 4) * 10 + x % 4 + 1; });
    DDSURFACEDATA builtins[3];
    PictureDesc descs[3];
    descs[0].Set("bmp\\cells.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    descs[1].Set("bmp\\cells.bmp", 1, 0, 0, 0, 0, 0, 4, 0, 0, 0);  // its own mirrored copy
    descs[2].Set("bmp\\cells.bmp", 1, 0, 0, 1, 0, 0, 4, 0, 0, 0);  // alias of picture 0, mirrored when drawn
    GfxSession s(m, builtins, descs, 3);
    ASSERT_TRUE(s.Ok());
    if (IsD3D(m)) builtins[2].lpAlias = &builtins[0];
    int all[] = {0, 1, 2};
    ASSERT_TRUE(LoadBuiltinPictures(builtins, all, 3));
    // The partner is not mirrored by loading its alias.
    EXPECT_EQ(Px(&builtins[0], 0, 0), Rgb(1));
    DDFill(&BackBuffer, 2);
    DDBltFast(&BackBuffer, 0, 0, 4, 1, &builtins[1], 8, 0, 1);
    DDBltFast(&BackBuffer, 0, 1, 4, 1, &builtins[2], 8, 0, 1);
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(Px(&BackBuffer, x, 0), Rgb(24 - x)) << x;  // cell 2 mirrored: 24 23 22 21
      EXPECT_EQ(Px(&BackBuffer, x, 1), Rgb(24 - x)) << x;
    }
    int sx = 8, sy = 0, sw = 4, sh = 1;
    DDMirrorRect(&builtins[2], &sx, &sy, &sw, &sh);
    if (IsD3D(m)) {
      EXPECT_EQ(sx, 12);
      EXPECT_EQ(sw, -4);
      sx = 9, sw = 2;  // part of a cell: sx + c - 2 (sx mod c)
      DDMirrorRect(&builtins[2], &sx, &sy, &sw, &sh);
      EXPECT_EQ(sx, 11);
      EXPECT_EQ(sw, -2);
    } else {
      EXPECT_EQ(sx, 8);  // DirectDraw never mirrors at draw time
    }
  }
}

TEST(GfxLayer, MirroringLeavesAPartialLastCellUncopied) {
  testkit::ScratchDir dir;
  WritePicture("bmp/cells.bmp", 10, 1, [](int x, int) { return x + 1; });
  GfxSession s(Mode::DD8);
  ASSERT_TRUE(s.Ok());
  DDSURFACEDATA sd;
  ASSERT_EQ(DDCreateSurfaceFromFile(&sd, "bmp\\cells.bmp", 1, 8, 0, 0, 0, 0, 4, 0, 0), 0);
  const std::uint32_t want[10] = {4, 3, 2, 1, 8, 7, 6, 5, 0, 0};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(Px(&sd, x, 0), want[x]) << x;
}

TEST(GfxLayer, SpriteBatchOrder) {
  testkit::ScratchDir dir;
  WritePicture("bmp/a.bmp", 2, 2, [](int, int) { return 10; });
  WritePicture("bmp/b.bmp", 2, 2, [](int, int) { return 20; });
  GfxSession s(Mode::D3D32);
  ASSERT_TRUE(s.Ok());
  DDSURFACEDATA a, b;
  ASSERT_EQ(DDCreateSurfaceFromFile(&a, "bmp\\a.bmp", 1, 32, 0, 0, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(DDCreateSurfaceFromFile(&b, "bmp\\b.bmp", 1, 32, 0, 0, 0, 0, 0, 0, 0), 0);
  auto aba = [&](BOOL merge) {
    DDFill(&BackBuffer, 1);
    SpriteBatch::Begin(merge);
    DDBltFast(&BackBuffer, 0, 0, 2, 2, &a, 0, 0, 1);
    DDBltFast(&BackBuffer, 0, 0, 2, 2, &b, 0, 0, 1);
    DDBltFast(&BackBuffer, 0, 0, 2, 2, &a, 0, 0, 1);
    EXPECT_EQ(Px(&BackBuffer, 0, 0), Rgb(1));  // nothing drawn before End
    SpriteBatch::End();
    return Px(&BackBuffer, 0, 0);
  };
  EXPECT_EQ(aba(TRUE), Rgb(20));   // A, A, B
  EXPECT_EQ(aba(FALSE), Rgb(10));  // A, B, A
  // Pause: a blit drawn at once lands under quads queued before it.
  DDFill(&BackBuffer, 1);
  SpriteBatch::Begin(FALSE);
  DDBltFast(&BackBuffer, 0, 0, 2, 2, &a, 0, 0, 1);
  SpriteBatch::Pause();
  DDBltFast(&BackBuffer, 0, 0, 2, 2, &b, 0, 0, 1);
  EXPECT_EQ(Px(&BackBuffer, 0, 0), Rgb(20));
  SpriteBatch::Resume();
  SpriteBatch::End();
  EXPECT_EQ(Px(&BackBuffer, 0, 0), Rgb(10));
  // Nesting is capped at 100; a refused Begin is not counted.
  for (int i = 0; i < 105; ++i) SpriteBatch::Begin(FALSE);
  EXPECT_EQ(SpriteBatch::OpenCount(), 100);
  for (int i = 0; i < 105; ++i) SpriteBatch::End();
  EXPECT_EQ(SpriteBatch::OpenCount(), 0);
  // After a fatal error blits change nothing.
  g_bQuit.store(1);
  DDFill(&BackBuffer, 1);
  EXPECT_EQ(DDBltFast(&BackBuffer, 0, 0, 2, 2, &a, 0, 0, 1), 0);
  testkit::ResetQuit();
  EXPECT_EQ(Px(&BackBuffer, 0, 0), Rgb(1));
}

TEST(GfxLayer, TransmitFlagZeroClearsToTheKeyColourFirst) {
  testkit::ScratchDir dir;
  WritePicture("bmp/k.bmp", 2, 1, [](int x, int) { return x ? 30 : 0; });
  GfxSession s(Mode::D3D32);
  ASSERT_TRUE(s.Ok());
  DDSURFACEDATA k;
  ASSERT_EQ(DDCreateSurfaceFromFile(&k, "bmp\\k.bmp", 1, 32, 0, 0, 0, 0, 0, 0, 0), 0);
  DDFill(&BackBuffer, 1);
  DDBltFast(&BackBuffer, 0, 0, 2, 1, &k, 0, 0, 0);
  EXPECT_EQ(Px(&BackBuffer, 0, 0), kKeyRgb);  // the opaque transmit colour, as DirectDraw would copy it
  EXPECT_EQ(Px(&BackBuffer, 1, 0), Rgb(30));
}

TEST(GfxLayer, BitmapFontCells) {
  int c, r;
  BitmapFontText::CellOf(0xB1, &c, &r);
  EXPECT_EQ(std::make_pair(c, r), std::make_pair(1, 1));
  BitmapFontText::CellOf(0xC1, &c, &r);
  EXPECT_EQ(std::make_pair(c, r), std::make_pair(1, 8));
  BitmapFontText::CellOf('A', &c, &r);
  EXPECT_EQ(std::make_pair(c, r), std::make_pair(1, 4));
}

TEST(GfxLayer, Direct3DSetUpFormatsAndTextureSizes) {
  testkit::ScratchDir dir;
  GfxPlatformOptions o;
  o.caps.pow2 = true;
  SetGfxPlatformOptions(o);
  ASSERT_TRUE(DDInit(1, 0, 640, 480, 16, 0, 0, 1, 60, 0, nullptr, nullptr, 0));
  EXPECT_EQ(lpDTCon->fmtBackBuffer, platform::video::PixelFormat::R5G6B5);
  EXPECT_EQ(lpDTCon->fmtTexture, platform::video::PixelFormat::A1R5G5B5);
  EXPECT_EQ(WorkSD.nTexWidth, 1024);
  EXPECT_EQ(WorkSD.nTexHeight, 512);
  int w = 100, h = 50;
  AdjustTextureSize(&w, &h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(128, 64));
  lpDTCon->bSquare = 1;
  w = 640, h = 480;
  AdjustTextureSize(&w, &h);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(1024, 1024));
  DDRelease();
  EXPECT_EQ(lpDTCon, nullptr);
  // 24 bits fail after the context exists; a release leaves it null for the retry.
  EXPECT_FALSE(DDInit(1, 0, 640, 480, 24, 0, 1, 1, 60, 0, nullptr, nullptr, 0));
  DDRelease();
  EXPECT_EQ(lpDTCon, nullptr);
  ASSERT_TRUE(DDInit(0, 0, 640, 480, 32, 0, 0, 1, 60, 0, nullptr, nullptr, 0));
  EXPECT_NE(lpDDCon, nullptr);
  DDRelease();
  auto lines = testkit::ReportLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "R5G6B5"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Device HAL-HARD"), lines.end());
  SetGfxPlatformOptions(GfxPlatformOptions{});
}

TEST(GfxLayer, OutOfVideoMemoryGivesASystemTexture) {
  testkit::ScratchDir dir;
  // A card with no video memory to spare: every texture the layer asks of
  // it falls back to system memory.
  GfxPlatformOptions o;
  o.videoMemoryBytes = 0;
  SetGfxPlatformOptions(o);
  ASSERT_TRUE(DDInit(1, 0, 640, 480, 32, 0, 1, 1, 60, 0, nullptr, nullptr, 0));
  SetGfxPlatformOptions(GfxPlatformOptions{});
  DDSURFACEDATA sd;
  ASSERT_TRUE(DDCreateSurface(&sd, 8, 8, 0, 0, 0, 0, 0));
  const auto lines = testkit::ReportLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "VRAM不足のためシステムメモリにテクスチャを作成します。(空)"),
            lines.end());
  EXPECT_EQ(sd.lpDT->nMemoryType, DTMEMORYTYPE_SYSTEM);
  EXPECT_EQ(sd.lpDT->bRenderTarget, 0);
  EXPECT_EQ(sd.lpDT->lpSystemSurface, nullptr);
  // A re-creation of a system texture makes nothing new and keeps its place.
  auto* before = sd.lpDT->lpSurface;
  ASSERT_TRUE(DDCreateSurface(&sd, 8, 8, 0, 0, DTMEMORYTYPE_SYSTEM, 0, 1));
  EXPECT_EQ(sd.lpDT->lpSurface, before);
  EXPECT_EQ(SurfaceRestoreList().back(), &sd);
  // Released twice: harmless; the restore list lets go of it.
  DDReleaseSurface(&sd);
  DDReleaseSurface(&sd);
  EXPECT_EQ(std::count(SurfaceRestoreList().begin(), SurfaceRestoreList().end(), &sd), 0);
  DDRelease();
}

TEST(GfxLayer, SurfaceListAddsAndRemovesItsOwnSurfaces) {
  testkit::ScratchDir dir;
  GfxSession s(Mode::DD32);
  ASSERT_TRUE(s.Ok());
  SurfaceList list;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(list.Add(4 + i, 4, 0, 0, 0, 0));
  std::vector<int> widths;
  for (auto& sd : list.surfaces) widths.push_back(sd.nWidth);
  EXPECT_EQ(widths, (std::vector<int>{4, 5, 6}));
  EXPECT_TRUE(list.Remove(&list.surfaces.front()));
  DDSURFACEDATA other;
  EXPECT_FALSE(list.Remove(&other));
  for (auto& sd : list.surfaces) DDReleaseSurface(&sd);
}

TEST(GfxLayer, VirtualBackBufferAndSceneBracket) {
  testkit::ScratchDir dir;
  GfxSession s(Mode::D3D32);
  ASSERT_TRUE(s.Ok());
  DDFill(&BackBuffer, 1);
  DDSetVirBackBuffer(TRUE);
  DDFill(&BackBuffer, 2);  // lands in the virtual back buffer
  EXPECT_EQ(Px(&BackBuffer, 0, 0), Rgb(2));  // reading is redirected too
  DDSetVirBackBuffer(FALSE);  // copies it into the back buffer once
  EXPECT_EQ(lpDTCon->bVirtual, 0);
  EXPECT_EQ(Px(&BackBuffer, 0, 0), Rgb(2));
  DDFill(&VirBackBuffer, 3);
  DDSetVirBackBuffer(FALSE);  // already off: nothing copied
  EXPECT_EQ(Px(&BackBuffer, 0, 0), Rgb(2));
  // One scene per frame, opened by the first draw.
  EXPECT_TRUE(DDBeginScene());
  EXPECT_TRUE(DDBeginScene());
  DDEndScene();
  DDEndScene();
  EXPECT_EQ(lpDTCon->bInScene, 0);
  // In a window the box is shown and TRUE returned whatever was pressed.
  testkit::Host().Clear();
  EXPECT_TRUE(DDMesBox("text", "caption", platform::MB_OK));
  ASSERT_EQ(testkit::Host().Boxes().size(), 1u);
  EXPECT_EQ(testkit::Host().Boxes()[0].caption, "caption");
}

// The per-pixel copy (a system-memory source under the fixed-function
// back-end) walks only the part of the rectangle that lands on its target:
// a huge same-size or stretched blit returns at once and draws what the
// visible part shows.
TEST(GfxLayer, PerPixelCopyOfAHugeRectangleReturnsAtOnce) {
  testkit::ScratchDir dir;
  GfxSession s(Mode::D3D32);
  ASSERT_TRUE(s.Ok());
  DDSURFACEDATA src, dst;
  ASSERT_TRUE(DDCreateSurface(&src, 8, 8, 0, 1, DTMEMORYTYPE_SYSTEM, 0, 0));
  ASSERT_TRUE(DDCreateSurface(&dst, 64, 64, 0, 1, DTMEMORYTYPE_SYSTEM, 0, 0));
  DDFill(&src, 40);
  struct Case {
    int x, y, w, h, sw, sh;
    bool drawn;
  };
  const Case cases[] = {
      {0, 0, 100000, 100000, 100000, 100000, true},    // same size: the source's 8 x 8
      {-50000, -50000, 100000, 100000, 8, 8, true},     // stretched over the whole target
      {0, 0, 1 << 30, 1 << 30, 1 << 30, 1 << 30, true},
      {-100000, 0, 100000, 100000, 8, 8, false},        // wholly left of the target
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    DDFill(&dst, 16);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(DDBlt3D(&dst, c.x, c.y, c.w, c.h, &src, 0, 0, c.sw, c.sh, 0), c.drawn ? 1 : 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    EXPECT_EQ(Px(&dst, 3, 3) == Colour(Mode::D3D32, 40), c.drawn);
  }
}

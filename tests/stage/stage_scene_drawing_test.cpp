// Character draw modes on a patterned frame (all 17, at scale 1 and through
// the work picture at scale 2), swords and projectiles from their own
// pictures, the work pictures and darkness mask after a device recovery,
// and the screen colour through the virtual back buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "gfx/effects.h"
#include "gfx/gfx.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "tests/support/gfx_golden.h"
#include "tests/support/stage_draw_rig.h"

using namespace stagedraw;

namespace {

// A chequered background in two palette colours, so that transparent pixels
// of a drawn frame show as the pattern and not as black.
void Chequer(DDSURFACEDATA* bb) {
  DDFill(bb, 16);
  for (int y = 0; y < 480; y += 8)
    for (int x = (y / 8) % 2 * 8; x < 640; x += 16) DDFillRect(bb, x, y, 8, 8, 17);
}

// The settings each mode is drawn with: value, parameters 1, 3, 4 and the toggle.
struct ModeCase {
  double value;
  int p1, p3, p4, toggle;
};
constexpr ModeCase kModes[17] = {
    {0, 0, 0, 0, 0},    // 0 plain
    {4, 0, 0, 0, 0},    // 1 burst by 4
    {3, 0, 4, 0, 0},    // 2 split rows: 4 bands, offset 3
    {3, 0, 4, 0, 0},    // 3 split columns
    {4, 0, 1, 2, 0},    // 4 wave on rows: amplitude 4, one wave, bands of 2
    {4, 0, 1, 2, 0},    // 5 wave on columns
    {0, 5, 0, 0, 1},    // 6 blink, toggle set: plain
    {30, 0, 0, 0, 0},   // 7 rotation A 30 degrees
    {45, 0, 0, 0, 0},   // 8 rotation B 45 degrees
    {5, 0, 0, 0, 0},    // 9 turn in depth, narrowed by 5 on each side
    {12, 0, 1, 0, 0},   // 10 circle of radius 12, roughness 1
    {48, 0, 0, 0, 0},   // 11 zoom to 48
    {8, 0, 2, 0, 0},    // 12 lens of depth 8, 2 to the right
    {2, 0, 200, 0, 0},  // 13 colour blend towards 200, level 2
    {0, 5, 0, 0, 0},    // 14 half translucency, toggle clear
    {4, 0, 0, 0, 0},    // 15 mosaic of 4
    {2, 0, 0, 0, 0},    // 16 blur of 2
};

void SetMode(Chara& c, int kind) {
  const ModeCase& m = kModes[kind];
  c.m_Effect = CharaEffectState{1, kind, m.value, m.p1, m.p3, m.p4, 0, m.toggle};
}

// Draws the character frozen with its top-left at (x, y).
void DrawAt(StageScene& s, Chara& c, int x, int y) {
  c.m_bOverrideX = c.m_bOverrideY = 1;
  c.m_nOverrideX = x;
  c.m_nOverrideY = y;
  s.DrawCharaFrame(&BackBuffer, c, 1);
}

// Every mode at scale 1 in the top rows, and at scale 2 below (read through
// the work picture), each in a cell of 100 x 100 (scale 1: 80 x 80).
platform::video::Frame DrawAllModes(Mode mode) {
  DrawRig d(mode, {"....", "....", "....", "H.E.", "####"});
  if (!d.session.Ok() || d.rig.StepUntil(2) <= 0) return {};
  PlacedChara& e = d.rig.FirstChara();
  Chequer(&BackBuffer);
  for (int k = 0; k < 17; ++k) {
    SetMode(e, k);
    DrawAt(d.s(), e, 24 + (k % 9) * 68, 16 + (k / 9) * 64);
  }
  e.SetScale(2, 1, 0);
  for (int k = 0; k < 17; ++k) {
    SetMode(e, k);
    DrawAt(d.s(), e, 16 + (k % 6) * 104, 160 + (k / 6) * 104);
  }
  return d.session.Present();
}

}  // namespace

TEST(CharaDrawModes, EveryModeOnAPatternedFrameMatchesTheGoldenPerBackEnd) {
  for (Mode m : {Mode::DD32, Mode::D3D32}) {
    const platform::video::Frame f = DrawAllModes(m);
    ASSERT_EQ(f.width, 640) << ModeName(m);
    EXPECT_TRUE(MatchesGolden(f, std::string("chara_modes_") + ModeName(m)));
  }
}

// The modes against the plain frame, pixel by pixel where the mode says
// exactly where a pixel goes.
TEST(CharaDrawModes, ModesMovePixelsWhereTheyShould) {
  DrawRig d(Mode::DD32, {"....", "....", "....", "H.E.", "####"});
  ASSERT_TRUE(d.session.Ok());
  ASSERT_GT(d.rig.StepUntil(2), 0);
  PlacedChara& e = d.rig.FirstChara();
  StageScene& s = d.s();
  const std::uint32_t bg = Colour(Mode::DD32, 16);
  // The plain frame at (100, 100), kept for comparison.
  auto draw = [&](int kind, double value, int x, int y) {
    SetMode(e, kind);
    e.m_Effect.value = value;
    DDFill(&BackBuffer, 16);
    DrawAt(s, e, x, y);
  };
  draw(0, 0, 100, 100);
  std::vector<std::uint32_t> plain(32 * 32);
  for (int j = 0; j < 32; ++j)
    for (int i = 0; i < 32; ++i) plain[std::size_t(j * 32 + i)] = Px(&BackBuffer, 100 + i, 100 + j);
  auto P = [&](int i, int j) { return plain[std::size_t(j * 32 + i)]; };
  ASSERT_NE(P(10, 10), bg);

  // Burst by 4: each quarter moves 4 outwards on both axes.
  draw(1, 4, 100, 100);
  EXPECT_EQ(Px(&BackBuffer, 100 + 10 - 4, 100 + 10 - 4), P(10, 10));
  EXPECT_EQ(Px(&BackBuffer, 100 + 20 + 4, 100 + 20 + 4), P(20, 20));
  // Split rows (bands of 8): the first band moves right, the second left.
  draw(2, 3, 100, 100);
  EXPECT_EQ(Px(&BackBuffer, 100 + 10 + 3, 100 + 4), P(10, 4));
  EXPECT_EQ(Px(&BackBuffer, 100 + 10 - 3, 100 + 12), P(10, 12));
  // Split columns: the first band moves down.
  draw(3, 3, 100, 100);
  EXPECT_EQ(Px(&BackBuffer, 100 + 6, 100 + 10 + 3), P(6, 10));
  // Rotation by 90 about the centre: (i, j) lands on (31 - j, i) (pixel
  // route, nearest neighbour, pivot (16, 16)).
  for (int kind : {7, 8}) {
    draw(kind, 90, 100, 100);
    EXPECT_EQ(Px(&BackBuffer, 100 + 16 - (20 - 16), 100 + 16 + (10 - 16)), P(10, 20)) << kind;
  }
  // Turn in depth at 20 shows the far side: the mirrored cell, narrowed.
  draw(9, 20, 100, 100);  // u = 16: v = 16 - 4 - 1 = 11, width 10
  EXPECT_EQ(CountNot(&BackBuffer, 100, 100, 11, 32, bg), 0);
  EXPECT_GT(CountNot(&BackBuffer, 111, 100, 10, 32, bg), 0);
  EXPECT_EQ(CountNot(&BackBuffer, 121, 100, 11, 32, bg), 0);
  {
    // The near side (counter 1) shows the cell's own left half at its left,
    // the far side the other half: the mirrored cell.
    auto half = [&](std::uint32_t px) {
      for (int c = 40; c < 46; ++c)
        if (px == Colour(Mode::DD32, c)) return 40;
      for (int c = 80; c < 86; ++c)
        if (px == Colour(Mode::DD32, c)) return 80;
      return 0;
    };
    const int far = half(Px(&BackBuffer, 113, 100 + 16));
    draw(9, 1, 100, 100);  // v = 1, width 30, near side
    const int near = half(Px(&BackBuffer, 101 + 6, 100 + 16));
    EXPECT_NE(far, 0);
    EXPECT_NE(near, 0);
    EXPECT_NE(far, near);
  }
  // Circle of radius 6: the corners are empty, the centre drawn.
  draw(10, 6, 100, 100);
  EXPECT_EQ(Px(&BackBuffer, 100 + 16, 100 + 16), P(16, 16));
  EXPECT_EQ(CountNot(&BackBuffer, 100, 100, 32, 8, bg), 0);
  // Zoom to 64: twice the size, centred (the cell's (10, 10) at (2 * 10 - 16)).
  draw(11, 64, 100, 100);
  EXPECT_EQ(Px(&BackBuffer, 100 - 16 + 20, 100 - 16 + 20), P(10, 10));
  // Mosaic of 4: each 4 x 4 block takes its top-left pixel.
  draw(15, 4, 100, 100);
  EXPECT_EQ(Px(&BackBuffer, 100 + 11, 100 + 10), P(8, 8));
  // Block size 0 and blur radius 0 draw nothing, as a lens draws nothing
  // outside its disc (radius 16 about the centre): the corners stay empty
  // while the middle shows the frame magnified.
  for (int kind : {15, 16}) {
    draw(kind, 0, 100, 100);
    EXPECT_EQ(CountNot(&BackBuffer, 90, 90, 52, 52, bg), 0) << kind;
  }
  draw(12, 8, 100, 100);  // the disc of radius 16 about (118, 116)
  int plainOutside = 0, lensOutside = 0;
  for (int j = 0; j < 32; ++j)
    for (int i = 0; i < 32; ++i)
      if ((i - 18) * (i - 18) + (j - 16) * (j - 16) > 16 * 16) {
        plainOutside += P(i, j) != bg;
        lensOutside += Px(&BackBuffer, 100 + i, 100 + j) != bg;
      }
  ASSERT_GT(plainOutside, 0);
  EXPECT_EQ(lensOutside, 0);
  EXPECT_GT(CountNot(&BackBuffer, 110, 108, 16, 16, bg), 0);
  // Blink: nothing while the toggle is clear; translucency: nothing while it is set.
  SetMode(e, 6);
  e.m_Effect.toggle = 0;
  DDFill(&BackBuffer, 16);
  DrawAt(s, e, 100, 100);
  EXPECT_EQ(CountNot(&BackBuffer, 90, 90, 52, 52, bg), 0);
  SetMode(e, 14);
  e.m_Effect.toggle = 1;
  DDFill(&BackBuffer, 16);
  DrawAt(s, e, 100, 100);
  EXPECT_EQ(CountNot(&BackBuffer, 90, 90, 52, 52, bg), 0);
}

TEST(CharaDrawModes, AtScaleTwoTheDistortingModesReadTheStretchedFrame) {
  DrawRig d(Mode::DD32, {"....", "....", "....", "H.E.", "####"});
  ASSERT_TRUE(d.session.Ok());
  ASSERT_GT(d.rig.StepUntil(2), 0);
  PlacedChara& e = d.rig.FirstChara();
  e.SetScale(2, 1, 0);
  ASSERT_EQ(e.m_nDrawW, 64);
  const std::uint32_t bg = Colour(Mode::DD32, 16);
  SetMode(e, 0);
  DDFill(&BackBuffer, 16);
  DrawAt(d.s(), e, 100, 100);
  std::vector<std::uint32_t> plain(64 * 64);
  for (int j = 0; j < 64; ++j)
    for (int i = 0; i < 64; ++i) plain[std::size_t(j * 64 + i)] = Px(&BackBuffer, 100 + i, 100 + j);
  auto P = [&](int i, int j) { return plain[std::size_t(j * 64 + i)]; };
  // Burst of the 64 x 64 frame: the bottom-right quarter (32..63) moves by 4,
  // and nothing of a neighbouring cell of the sheet shows.
  SetMode(e, 1);
  DDFill(&BackBuffer, 16);
  DrawAt(d.s(), e, 100, 100);
  for (int i : {34, 45, 60})
    EXPECT_EQ(Px(&BackBuffer, 100 + i + 4, 100 + i + 4), P(i, i)) << i;
  EXPECT_EQ(Px(&BackBuffer, 100 + 20 - 4, 100 + 20 - 4), P(20, 20));
  // Mosaic of 4 over the 64 x 64 frame: the block at (40, 40) is the stretched pixel (40, 40).
  SetMode(e, 15);
  DDFill(&BackBuffer, 16);
  DrawAt(d.s(), e, 100, 100);
  EXPECT_EQ(Px(&BackBuffer, 100 + 43, 100 + 42), P(40, 40));
  EXPECT_EQ(CountNot(&BackBuffer, 100 + 64, 100, 40, 64, bg), 0);
  // Without a work picture the modes fall back to the plain stretched frame.
  DDReleaseSurface(&d.p.pics[68]);
  DDReleaseSurface(&d.p.pics[69]);
  SetMode(e, 1);
  DDFill(&BackBuffer, 16);
  DrawAt(d.s(), e, 100, 100);
  EXPECT_EQ(Px(&BackBuffer, 100 + 40, 100 + 40), P(40, 40));
}

// Under the fixed-function back-end the stage draws its characters in a
// sprite batch; a distorting mode at scale 2 still reads the frame stretched
// into the work picture at once (not the work picture's earlier content).
TEST(CharaDrawModes, InsideTheCharactersBatchTheWorkPictureIsReadyForTheEffect) {
  DrawRig d(Mode::D3D32, {"....", "....", "....", "H.E.", "####"});
  ASSERT_TRUE(d.session.Ok());
  ASSERT_GT(d.rig.StepUntil(2), 0);
  PlacedChara& e = d.rig.FirstChara();
  e.SetScale(2, 1, 0);
  e.m_bOverrideX = e.m_bOverrideY = 1;
  e.m_nOverrideX = 300;
  e.m_nOverrideY = 100;
  SetMode(e, 15);
  // The frame as the mode draws it outside a batch.
  DDFill(&BackBuffer, 16);
  d.s().DrawCharaFrame(&BackBuffer, e, 1);
  std::vector<std::uint32_t> alone;
  for (int j = 0; j < 64; ++j)
    for (int i = 0; i < 64; ++i) alone.push_back(Px(&BackBuffer, 300 + i, 100 + j));
  // The work picture holds something else before the stage's picture is drawn.
  DDFill(&d.p.pics[69], 200);
  DDFill(&d.p.pics[68], 200);
  d.s().Draw(0, 1, 0, 0);
  int differing = 0;
  for (int j = 0; j < 64; ++j)
    for (int i = 0; i < 64; ++i) differing += Px(&BackBuffer, 300 + i, 100 + j) != alone[std::size_t(j * 64 + i)];
  EXPECT_EQ(differing, 0);
}

namespace {
// A sword type of two frames from two 64 x 32 pictures (left and right),
// each frame a 24 x 8 rectangle of its own colour.
void MakeSwordType() {
  WritePic("bmp/sword/left.bmp", 64, 32, [](int x, int y) { return y < 8 ? (x < 24 ? 60 : 0) : (x < 24 ? 70 : 0); });
  WritePic("bmp/sword/right.bmp", 64, 32, [](int x, int y) { return y < 8 ? (x < 24 ? 61 : 0) : (x < 24 ? 71 : 0); });
  auto& types = g_ProjectDatabase.m_vecSwordType;
  types.resize(2);
  SwordType& t = types[1];
  t.m_strFileLeft = "bmp\\sword\\left.bmp";
  t.m_strFileRight = "bmp\\sword\\right.bmp";
  t.m_vecFrames.resize(2);
  for (int i = 0; i < 2; ++i) {
    SwordFrame& f = t.m_vecFrames[std::size_t(i)];
    f.m_nPlacement = 0;
    f.m_nSrcX = 0;
    f.m_nSrcY = i * 16;
    f.m_nWidth = 24;
    f.m_nHeight = 8;
    f.m_nTime = 1;
  }
}
}  // namespace

TEST(StageDrawShots, SwordsDrawTheirFrameFromTheirTypesPictureByFacing) {
  DrawRig d(Mode::DD32, {"....................", "....................", "..........H.........",
                         "####################"});
  ASSERT_TRUE(d.session.Ok());
  const auto saved = g_ProjectDatabase.m_vecSwordType;
  MakeSwordType();
  d.s().LoadSwordPictures();
  ASSERT_GT(d.rig.StepUntil(2), 0);
  Hero& h = d.rig.hero();
  for (int dir : {0, 1}) {
    h.m_nDir = dir;
    d.s().m_Shots.clear();
    cEdShot def;
    def.m_byTrajectory = 1;
    ShotObject* sword = d.s().SpawnSword(h, def);
    ASSERT_NE(sword, nullptr);
    ASSERT_EQ(sword->Step(), 0);
    DDFill(&BackBuffer, 16);
    d.s().DrawShot(&BackBuffer, *sword, 1);
    const int x = sword->m_rcScreen[0], y = sword->m_rcScreen[1];
    // In front of the hero, the picture of its facing, frame 0 (rows 0..7).
    EXPECT_EQ(x, dir ? h.m_rcScreen[2] + 1 : h.m_rcScreen[0] - 24) << dir;
    EXPECT_EQ(Px(&BackBuffer, x + 5, y + 3), Colour(Mode::DD32, dir ? 61 : 60)) << dir;
    EXPECT_EQ(CountNot(&BackBuffer, x, y, 24, 8, Colour(Mode::DD32, dir ? 61 : 60)), 0) << dir;
    // Its second frame after the first one's time.
    for (int i = 0; i < 1000 && sword->m_nSwordFrame == 0; ++i) sword->Step();
    ASSERT_EQ(sword->m_nSwordFrame, 1);
    sword->Step();
    DDFill(&BackBuffer, 16);
    d.s().DrawShot(&BackBuffer, *sword, 1);
    EXPECT_EQ(Px(&BackBuffer, sword->m_rcScreen[0] + 5, sword->m_rcScreen[1] + 3), Colour(Mode::DD32, dir ? 71 : 70));
  }
  // A type without loaded pictures, or a hidden sword, draws nothing.
  cEdShot hidden;
  hidden.m_byTrajectory = 1;
  hidden.m_byInvisible = 1;
  d.s().m_Shots.clear();
  ShotObject* sword = d.s().SpawnSword(h, hidden);
  sword->Step();
  DDFill(&BackBuffer, 16);
  d.s().DrawShot(&BackBuffer, *sword, 1);
  EXPECT_EQ(CountNot(&BackBuffer, 0, 0, 640, 480, Colour(Mode::DD32, 16)), 0);
  d.s().m_SwordSurfaces.clear();
  sword->m_Def.m_byInvisible = 0;
  d.s().DrawShot(&BackBuffer, *sword, 1);
  EXPECT_EQ(CountNot(&BackBuffer, 0, 0, 640, 480, Colour(Mode::DD32, 16)), 0);
  g_ProjectDatabase.m_vecSwordType = saved;
}

TEST(StageDrawShots, ProjectilesDrawTheir16PixelCellAtTheirBody) {
  DrawRig d(Mode::DD32, {"....", "....", "....", "H...", "####"});
  ASSERT_TRUE(d.session.Ok());
  ASSERT_GT(d.rig.StepUntil(2), 0);
  cEdShot def;
  def.m_sGraphic = 31;  // column pair 1, row 1
  def.m_byCount = 1;
  def.m_sSpeed = 0;
  d.s().FireShots(d.rig.hero(), kCmdShot, def);
  ASSERT_FALSE(d.s().m_Shots.empty());
  ShotObject& shot = d.s().m_Shots.front();
  DDFill(&BackBuffer, 16);
  d.s().DrawShot(&BackBuffer, shot, 1);
  const int x = shot.m_rcScreen[0], y = shot.m_rcScreen[1];
  ASSERT_EQ(shot.m_nDrawW, 16);
  // The round shot of the cell fills the body: its centre pixel is drawn,
  // nothing lies beyond the 16 x 16 body.
  EXPECT_NE(Px(&BackBuffer, x + 8, y + 8), Colour(Mode::DD32, 16));
  EXPECT_EQ(CountNot(&BackBuffer, x + 16, y, 16, 16, Colour(Mode::DD32, 16)), 0);
  EXPECT_EQ(CountNot(&BackBuffer, x, y + 16, 16, 16, Colour(Mode::DD32, 16)), 0);
}

TEST(StageResources, WorkPicturesAndTheMaskAreRebuiltAfterADeviceRecovery) {
  DrawRig d(Mode::D3D32, {"....", "....", "....", "H...", "####"});
  ASSERT_TRUE(d.session.Ok());
  d.s().BuildWorkPictures();
  ASSERT_GT(d.rig.StepUntil(2), 0);
  d.rig.hero().m_nSight = 40;
  ASSERT_TRUE(d.s().BuildSightMask(40, 1));
  DDSURFACEDATA* work = d.s().Pic(64);
  ASSERT_NE(work, nullptr);
  // Shot cell 0 sits centred in the work picture's first 32 x 32 cell.
  const std::uint32_t shotPixel = Px(work, 16, 16);
  ASSERT_NE(shotPixel, Px(work, 1, 1));
  DDSURFACEDATA* mask = d.s().Pic(66);
  ASSERT_NE(mask, nullptr);
  const int cx = mask->nWidth / 2, cy = mask->nHeight / 2;
  const std::uint32_t dark = Px(mask, 0, 0), window = Px(mask, cx, cy);
  ASSERT_NE(dark, window);
  d.session.Present();  // a recovery runs between frames
  lpDTCon->lpDevice->SimulateLost(true);
  ASSERT_TRUE(DDRestoreSurface());
  EXPECT_EQ(d.p.pics[64].bLost, 1);
  EXPECT_EQ(d.p.pics[66].bLost, 1);
  EXPECT_NE(Px(d.s().Pic(64), 16, 16), shotPixel);  // re-created empty
  EXPECT_NE(Px(d.s().Pic(66), 0, 0), dark);
  d.s().Draw(1, 0, 0, 0);
  EXPECT_EQ(d.p.pics[64].bLost, 0);
  EXPECT_EQ(d.p.pics[65].bLost, 0);
  EXPECT_EQ(d.p.pics[66].bLost, 0);
  EXPECT_EQ(Px(d.s().Pic(64), 16, 16), shotPixel);
  EXPECT_EQ(Px(d.s().Pic(66), 0, 0), dark);
  EXPECT_EQ(Px(d.s().Pic(66), cx, cy), window);
}

TEST(StageDraw, ScreenColourIsAppliedWhileTheVirtualBackBufferIsOn) {
  // Direct3D: while a screen effect runs the stage draws into the virtual
  // back buffer; the screen colour still reaches the presented frame, laid
  // over the picture (level 127: 128 / 255 of the colour) instead of
  // multiplying it (which keeps 127 / 255 of the picture and multiplies the
  // rest by the colour).
  std::uint32_t px[3] = {0, 0, 0};  // no colour; colour; colour in the virtual back buffer
  for (int run : {0, 1, 2}) {
    const int effect = run == 2;
    DrawRig d(Mode::D3D32, {"....", "....", "....", "H...", "####"});
    ASSERT_TRUE(d.session.Ok());
    ASSERT_GT(d.rig.StepUntil(2), 0);
    if (effect) DDSetVirBackBuffer(TRUE);  // as the screen-effect player does when its effect starts
    if (run) d.s().m_ScreenColor.Set(255, 0, 0, 50, 0, 0, 0, 0, 1, 0);
    d.s().Draw(1, 0, 0, 0);
    const platform::video::Frame f = d.session.Present();
    ASSERT_EQ(f.width, 640);
    px[run] = f.At(600, 400);
    // The fade-out leaves no virtual back buffer behind for the next scene.
    d.s().m_nState = 7;
    for (int i = 0; i < 4 && d.s().m_nState == 7; ++i) d.s().Step();
    EXPECT_EQ(lpDTCon->bVirtual, 0);
  }
  EXPECT_NE(px[0], px[1]);
  const int colour[3] = {255, 0, 0};
  for (int k = 0; k < 3; ++k) {
    const int shift = 16 - 8 * k;
    const int p = int((px[0] >> shift) & 0xFF), c = colour[k];
    const int multiplied = (p * 127 + p * c / 255 * 128) / 255, laid = (c * 128 + p * 127) / 255;
    EXPECT_NEAR(int((px[1] >> shift) & 0xFF), multiplied, 1) << "channel " << k << " of " << std::hex << px[0];
    EXPECT_NEAR(int((px[2] >> shift) & 0xFF), laid, 1) << "channel " << k << " of " << std::hex << px[0];
  }
}

// The invincible flash of the fixed-function back-end: a character drawn
// with the animated colour of its tint number (added, or subtracted for
// entry 2) only while invincible, with the switch on and a number in 1..9.
TEST(CharaDrawTint, InvincibleCharactersFlashWithTheirAnimatedColourUnderTheFixedFunctionBackEnd) {
  int pair[2] = {7, 7};
  EXPECT_FALSE(DDGetTint(0, pair));
  EXPECT_FALSE(DDGetTint(DDTintCount + 1, pair));
  EXPECT_FALSE(DDGetTint(-3, pair));
  EXPECT_EQ(pair[0], 7);
  EXPECT_EQ(DDTintCount, 9);

  DrawRig d(Mode::D3D32, {"....", "....", "....", "H.E.", "####"});
  ASSERT_TRUE(d.session.Ok());
  ASSERT_GT(d.rig.StepUntil(2), 0);
  PlacedChara& e = d.rig.FirstChara();
  // What the palette animation writes: entry 3 red, entry 2 grey subtracted.
  DDSetTint(3, 0xFFC80000u, D3DTOP_ADD);
  DDSetTint(2, 0xFF505050u, D3DTOP_SUBTRACT);
  auto draw = [&](int tint, int invincible, int compat) {
    e.m_Def.m_byInvincibleColor = static_cast<std::int8_t>(tint);
    e.m_nInvincible = invincible;
    const_cast<SystemData&>(d.s().Sys()).m_bCompat287 = compat;
    DDFill(&BackBuffer, 16);
    DrawAt(d.s(), e, 100, 100);
    std::vector<std::uint32_t> px;
    for (int y = 100; y < 132; ++y)
      for (int x = 100; x < 132; ++x) px.push_back(Px(&BackBuffer, x, y));
    return px;
  };
  const auto plain = draw(3, 0, 1);
  EXPECT_EQ(draw(3, 10, 0), plain);  // switch off: no flash
  auto compare = [&](const std::vector<std::uint32_t>& tinted, int channelShift, bool up) {
    int changed = 0, wrong = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
      if (plain[i] == tinted[i]) continue;
      const int a = int((plain[i] >> channelShift) & 0xFF), b = int((tinted[i] >> channelShift) & 0xFF);
      (up ? b > a : b < a) ? ++changed : ++wrong;
    }
    EXPECT_GT(changed, 100);
    EXPECT_EQ(wrong, 0);
  };
  compare(draw(3, 10, 1), 16, true);   // the body's pixels gain red
  compare(draw(2, 10, 1), 8, false);   // and lose green under the subtracting entry
  EXPECT_EQ(draw(99, 10, 1), plain);   // outside the table: drawn plain
  DDResetTints();
}

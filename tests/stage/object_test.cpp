// The object base alone, on a bare stage view.
#include <gtest/gtest.h>

#include <cmath>

#include "stage/placed_chara.h"
#include "stage/stage_view.h"
#include "stagedata/stage_record.h"

namespace {
struct BareView {
  StageView view;
  BareView() {
    view.MutableSt().m_nWidth = 20;
    view.MutableSt().m_nHeight = 15;
    view.MutableSt().SetGameSpeed(10);
    view.SizeMap(20, 15);
  }
};
}  // namespace

TEST(StageObject, ClampYTable) {
  BareView b;
  // content 320..(15+10)*32 = 800; far bound = whole area (35*32 = 1120).
  struct Case {
    double y;
    int h;
    int mode;
    int code;
    double yAfter;
  } cases[] = {
      {-5, 24, 2, 3, 0},          // above the outer bound: pushed back
      {-5, 320, 2, 0, -5},        // a body as tall as the margin may leave
      {1110, 24, 2, 6, 1096},     // past the far bound
      {300, 24, 2, 2, 300},       // above the content
      {790, 24, 2, 5, 790},       // into the pit below the content
      {400, 24, 2, 0, 400},
      {300, 24, 1, 0, 320},       // mode 1 keeps the content
      {790, 24, 1, 0, 776},
      {400, 24, 7, 0, 400},       // unknown mode
  };
  for (const auto& c : cases) {
    StageObject o(&b.view);
    o.m_nHeight = c.h;
    o.m_dY = c.y;
    EXPECT_EQ(o.ClampY(c.mode), c.code) << c.y << " mode " << c.mode;
    EXPECT_DOUBLE_EQ(o.m_dY, c.yAfter) << c.y;
    if (c.mode != 7) EXPECT_DOUBLE_EQ(o.m_dBottom, o.m_dY + c.h - 1);
  }
}

TEST(StageObject, ScaleKeepsCentreAndEqualScalesChangeNothing) {
  BareView b;
  StageObject o(&b.view);
  o.Init(1, 0, 0, 0, 0, nullptr, 0, 6, 8, 20, 24, 32, 32, 1, 0, 0);
  o.m_dX = 400;
  o.SetScale(1, 1, 0);
  EXPECT_EQ(o.m_nWidth, 20);
  o.SetScale(2, 1, 0);
  EXPECT_EQ(o.m_nWidth, 40);
  EXPECT_DOUBLE_EQ(o.m_dX, 390);
}

TEST(StageObject, CarryDecaysToZeroNeverPastIt) {
  BareView b;
  StageObject o(&b.view);
  o.m_dCarryDecay = 0.5;
  double v = 0.3;
  o.DecayCarry(v, 1);
  EXPECT_EQ(v, 0);
  v = -0.3;
  o.DecayCarry(v, 1);
  EXPECT_EQ(v, 0);
  v = 0.3;
  o.DecayCarry(v, 0);
  EXPECT_EQ(v, 0.3);
}

TEST(StageObject, RangeIntervalAndFleeAndWave) {
  int lo = 0, hi = 0;
  RangeInterval(lo, hi, 100, 32, 0, 0, 0);
  EXPECT_EQ(lo, 116);
  EXPECT_EQ(hi, 116);
  RangeInterval(lo, hi, 100, 32, 0, 0, 1);
  EXPECT_EQ(lo, 100);
  EXPECT_EQ(hi, 132);

  BareView b;
  double vx = 0, vy = 0;
  int dir = 0;
  ComputeApproachSpeed(b.view, vx, vy, dir, nullptr, 100, 100, 200, 200, -2, 0, 0, 0);
  const double expect = 2 * (1.0 / std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(vx, -expect);
  EXPECT_DOUBLE_EQ(vy, -expect);
  EXPECT_EQ(dir, 1);

  double phase = 0;
  for (int i = 0; i < 10000; ++i) {
    WaveOffset(10, 16, 7, phase, 1, 0);
    ASSERT_LT(phase, 3600);
  }
}

TEST(StageObject, ImpactToSpeedFollowsTheSquareRootLaw) {
  BareView b;
  double sx = 9, sy = 9;
  ImpactToSpeed(b.view, sx, sy, 5, 2, 0, nullptr);
  EXPECT_DOUBLE_EQ(sx, (std::sqrt(128.0 * 10 * 5 + 1) - 1) / 20);
  EXPECT_EQ(sy, 0);
  ImpactToSpeed(b.view, sx, sy, 5, 0, 0, nullptr);
  EXPECT_EQ(sx, 0);
}

TEST(StageObject, UnknownMoveKindWalks) {
  BareView b;
  StageObject o(&b.view);
  o.Init(1, 0, 0, 0, 0, nullptr, 0, 0, 0, 16, 16, 32, 32, 0, 9, 0);
  EXPECT_EQ(o.m_bFlying, 0);
  EXPECT_EQ(o.m_byBlockMode, 1);
}

TEST(PlacedChara, SetCellPutsTheBodyOnItsCell) {
  BareView b;
  b.view.MutableSt().m_nCharaBox[0] = 20;
  CharaDef d;
  d.m_nHeldItem = -1;
  PlacedChara c(&b.view);
  c.Setup(1, d, nullptr, 0, 0, 0);
  c.SetCell(0, 0);
  EXPECT_DOUBLE_EQ(c.m_dX, 326.5);  // body offset (32 - 20) / 2 = 6 in column 0
  EXPECT_DOUBLE_EQ(c.m_dY, 328);
}

// A jump height is a signed byte of half blocks: 128 and more are heights
// below 0, which no gravity reaches; nor does a gravity below 0 reach a
// height above 0. Such a speed is no jump, and its time is the shortest.
TEST(StageObject, AJumpHeightTheGravityCannotReachGivesNoJumpSpeed) {
  struct Case {
    double gravity;
    int halfCells;
    bool jumps;
  } cases[] = {
      {4, 4, true}, {4, 0, true}, {4, 127, true}, {4, 128, false}, {4, 200, false},
      {4, -2, false}, {-4, 4, false}, {-4, 0, true},
  };
  for (const Case& c : cases) {
    BareView b;
    b.view.MutableSt().m_dGravity = c.gravity;
    b.view.MutableSt().SetGameSpeed(10);
    const double v = JumpVelocityFromHalfCells(b.view, c.halfCells, 0);
    EXPECT_EQ(IsJumpSpeed(v), c.jumps) << c.gravity << " " << c.halfCells << ": " << v;
    if (c.jumps) {
      EXPECT_LE(v, 0) << c.gravity << " " << c.halfCells;
    } else {
      EXPECT_EQ(JumpTimeFromHeight(b.view, c.halfCells, 0), 1) << c.gravity << " " << c.halfCells;
    }
  }
}

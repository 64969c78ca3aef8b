#include <gtest/gtest.h>

#include <cmath>

#include "flow/motion.h"
#include "stagedata/ed_move.h"
#include "tests/support/stage_engine_builder.h"

namespace {

using testkit::EngineRig;

// A stage with a floor and a cliff: the character stands on the floor's right end.
std::vector<std::string> CliffRows() {
  return {
      "....................",
      "....................",
      "....................",
      "....................",
      "....................",
      "....................",
      "H.......E...........",
      "#########...........",
  };
}

struct MotionRig {
  EngineRig rig{CliffRows()};
  Chara* c = nullptr;
  cEdMove mv;
  MotionState m;
  MotionRig() {
    EXPECT_TRUE(rig.Start());
    c = &rig.FirstChara();
    mv.m_byAnimation = 2;  // no animation requests
    mv.m_byFlag2 = 0;
  }
  void Reset() {
    c->m_dSpeedX = c->m_dSpeedY = 0;
    m = MotionState{};
  }
};

TEST(Motion, StraightMoveAddsExactAxisVelocity) {
  MotionRig r;
  Chara& c = *r.c;
  c.m_bFlying = 1;
  r.m.speed = 1.5;
  r.m.dirKind = 3;  // right
  double sum = 0;
  for (int i = 0; i < 40; ++i) {
    r.c->m_dSpeedX = 0;
    motion::StraightMoveStep(c, r.m, r.mv);
    sum += c.m_dSpeedX;
  }
  EXPECT_DOUBLE_EQ(sum, 60.0);  // 40 sub-steps of 1.5 pixels
  EXPECT_EQ(c.m_dSpeedY, 0);

  // Angle 45 on direction 2 for a flying character: (-s cos 45, -s sin 45).
  r.Reset();
  r.m.speed = 2;
  r.m.dirKind = 2;
  r.mv.m_sAngle = 45;
  r.mv.m_byMirrorAngle = 0;
  motion::StraightMoveStep(c, r.m, r.mv);
  EXPECT_NEAR(c.m_dSpeedX, -2 * std::cos(45 * 0.017453292519943295), 1e-12);
  EXPECT_NEAR(c.m_dSpeedY, -2 * std::sin(45 * 0.017453292519943295), 1e-12);

  // Placed facing right with mirror angle: 360 - angle.
  r.Reset();
  r.mv.m_byMirrorAngle = 1;
  c.m_Def.m_byDir = 1;
  motion::ComputeMoveAngle(c, r.m, r.mv);
  EXPECT_EQ(r.m.angle, 315);
}

TEST(Motion, WalkingCharactersNeverGetYVelocity) {
  MotionRig r;
  Chara& c = *r.c;
  c.m_bFlying = 0;
  for (int kind : {6, 7, 8, 9, 10, 11, 12}) {
    r.Reset();
    r.m.speed = 1;
    r.m.dirKind = kind;
    r.m.inputDir = 8;  // down-right held when the flow started
    motion::StraightMoveStep(c, r.m, r.mv);
    EXPECT_EQ(c.m_dSpeedY, 0) << kind;
  }
  // Kind 12 folds the diagonal to right for a walker: the full speed on x.
  EXPECT_DOUBLE_EQ(c.m_dSpeedX, 1.0);
}

TEST(Motion, TargetPointStopsOnArrival) {
  MotionRig r;
  Chara& c = *r.c;
  c.m_bFlying = 1;
  r.mv.m_byMoveMode = 1;
  r.mv.m_byCoordSystem = 1;  // relative to the character itself
  r.mv.m_byUnit = 1;
  r.mv.m_byMirrorX = 0;
  r.mv.m_sTargetX = 30;
  r.mv.m_sTargetY = 40;
  r.mv.m_byFlag1 = 1;  // stop on arrival
  r.m.speed = 3;
  motion::StraightMoveStep(c, r.m, r.mv);
  EXPECT_EQ(r.m.framesLeft, 16);  // trunc(50 / 3)
  EXPECT_DOUBLE_EQ(c.m_dSpeedX, 30.0 / 50 * 3);
  EXPECT_DOUBLE_EQ(c.m_dSpeedY, 40.0 / 50 * 3);

  // Less than one step away with exact arrival: the velocity is zeroed at once.
  r.Reset();
  r.mv.m_sTargetX = 1;
  r.mv.m_sTargetY = 0;
  r.mv.m_byArrivalEvent = 1;
  motion::StraightMoveStep(c, r.m, r.mv);
  EXPECT_EQ(r.m.framesLeft, 0);
  EXPECT_EQ(c.m_dSpeedX, 0);
}

TEST(Motion, FullCircleReturnsToItsStart) {
  MotionRig r;
  Chara& c = *r.c;
  c.m_bFlying = 1;
  r.m.radius = 48;
  r.m.speed = 4;  // degrees per sub-step: 90 sub-steps make the circle
  double x = 0, y = 0, far = 0;
  for (int i = 0; i < 90; ++i) {
    c.m_dSpeedX = c.m_dSpeedY = 0;
    motion::CircleMoveStep(c, r.m, r.mv);
    x += c.m_dSpeedX;
    y += c.m_dSpeedY;
    far = std::max(far, std::fabs(x));
  }
  EXPECT_NEAR(x, 0, 1e-9);
  EXPECT_NEAR(y, 0, 1e-9);
  EXPECT_GT(far, 0.9 * 48 / c.m_pView->D());  // the stage's speed divisor scales the radius
  // Radius 0 does nothing.
  r.Reset();
  motion::CircleMoveStep(c, r.m, r.mv);
  EXPECT_EQ(c.m_dSpeedX, 0);
}

TEST(Motion, GroundTurnBackAtTheCliffBothSwitchWays) {
  for (int sw805 : {0, 1}) {
    for (double speed : {1.0, -1.0}) {
      MotionRig r;
      Chara& c = *r.c;
      r.rig.sys.m_bCompat805 = sw805;
      c.m_bFlying = 0;
      c.m_Def.m_byFacingMoves = 0;
      // Stand with the left edge over the last floor block and the right edge over the drop.
      c.m_dX = 9 * 32 - 16 + 10 * 32;
      c.m_dRight = c.m_dX + 31;
      c.m_dBottom = 7 * 32 - 1 + 10 * 32;
      c.m_nDir = 1;
      r.m.speed = speed;
      motion::GroundTurnBackStep(c, r.m, r.mv);
      const int expectFacing = (!sw805 && speed < 0) ? 1 : 0;
      EXPECT_EQ(c.m_nDir, expectFacing) << sw805 << " " << speed;
    }
  }
  // In the air it does nothing.
  MotionRig r;
  r.c->m_bFlying = 1;
  r.m.speed = 1;
  motion::GroundTurnBackStep(*r.c, r.m, r.mv);
  EXPECT_EQ(r.c->m_dSpeedX, 0);
}

TEST(Motion, HomingWithDelayFollowsTheTrail) {
  MotionRig r;
  Chara& c = *r.c;
  Chara& hero = r.rig.hero();
  c.m_bFlying = 0;
  Chara* const saved = c.m_vecTarget[0];
  c.m_vecTarget[0] = &hero;
  r.mv.m_byTarget = 0;
  r.m.speed = 1;
  r.m.radius = 3;  // sample every 3 sub-steps
  hero.m_rcScreen[0] = 500;  // the hero right of the character
  for (int i = 0; i < 3; ++i) motion::HomingStep(c, r.m, r.mv);
  EXPECT_GT(r.m.vx, 0);
  hero.m_rcScreen[0] = 0;  // the hero jumps to the left: the character still goes for the old point
  motion::HomingStep(c, r.m, r.mv);
  EXPECT_GT(r.m.vx, 0);
  for (int i = 0; i < 3; ++i) motion::HomingStep(c, r.m, r.mv);
  EXPECT_LT(r.m.vx, 0);  // one sample period later it turns
  // Without a target nothing happens and the counter stays.
  c.m_vecTarget[0] = nullptr;
  const int counter = r.m.counter;
  motion::HomingStep(c, r.m, r.mv);
  EXPECT_EQ(r.m.counter, counter);
  c.m_vecTarget[0] = saved;  // the links stay as the stage made them
}

TEST(Motion, AvoidOffscreenAndCancel) {
  MotionRig r;
  Chara& c = *r.c;
  c.m_bFlying = 1;
  r.mv.m_byDirection = 2;  // avoid towards the left
  r.m.speed = 2;
  c.m_rcScreen[0] = 620;
  motion::AvoidOffscreenStep(c, r.m, r.mv);
  EXPECT_EQ(c.m_dSpeedX, -2);
  c.m_rcScreen[0] = 100;
  r.Reset();
  motion::AvoidOffscreenStep(c, r.m, r.mv);
  EXPECT_EQ(c.m_dSpeedX, 0);
  c.m_dCarryX = 3;
  c.m_dImpactY = 2;
  c.m_dSpeedX = 1;
  motion::CancelMove(c);
  EXPECT_EQ(c.m_dCarryX, 0);
  EXPECT_EQ(c.m_dImpactY, 0);
  EXPECT_EQ(c.m_dSpeedX, 0);
  EXPECT_EQ(c.m_bGravityOff, 1);
}

// The horizontal scroll picks the off-screen avoidance's rule for both
// axes. While the view stands still horizontally (a stage that only scrolls
// vertically) the plain screen edges hold on both axes: up only from a top
// below 448, at the bare speed. While it scrolls horizontally every axis
// takes its own scroll into account, the vertical one too when it stands
// still: up from 448 - |p + 1| on, at p - speed.
TEST(Motion, AvoidOffscreenTakesItsRuleFromTheHorizontalScroll) {
  struct Case {
    const char* what;
    double scrollX, scrollY;
    int atEdgeX;
    int top;
    double vy;
  };
  const Case cases[] = {
      {"x scrolls, y still, top 448", 1, 0, 0, 448, 0 - 2},
      {"x scrolls, y still, top 447", 1, 0, 0, 447, 0},
      {"x scrolls, y scrolls, top 448", 1, 1, 0, 448, 1 - 2},
      {"x scrolls, y scrolls, top 446", 1, 1, 0, 446, 0},
      {"x still, y scrolls, top 448", 0, 1, 0, 448, 0},
      {"x still, y scrolls, top 449", 0, 1, 0, 449, -2},
      {"x held at a bound, y scrolls, top 448", 1, 1, 1, 448, 0},
      {"x held at a bound, y scrolls, top 449", 1, 1, 1, 449, -2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    MotionRig r;
    Chara& c = *r.c;
    c.m_bFlying = 1;
    r.mv.m_byDirection = 6;  // avoid upwards
    r.m.speed = 2;
    StageView& v = *c.m_pView;
    for (ScrollAxis* a : {&v.m_AxisX, &v.m_AxisY}) {
      a->m_nAtEdge = 0;
      a->m_dPos = 40;
      a->m_nUpper = 4000;
    }
    v.m_AxisX.m_nAtEdge = k.atEdgeX;
    v.m_AxisX.m_dSpeed = k.scrollX;
    v.m_AxisY.m_dSpeed = k.scrollY;
    c.m_rcScreen[0] = 300;
    c.m_rcScreen[2] = 316;
    c.m_rcScreen[1] = k.top;
    c.m_rcScreen[3] = k.top + 16;
    c.m_dSpeedX = c.m_dSpeedY = 0;
    motion::AvoidOffscreenStep(c, r.m, r.mv);
    EXPECT_EQ(c.m_dSpeedY, k.vy);
    EXPECT_EQ(c.m_dSpeedX, 0);
  }
}

TEST(Motion, AccelerationClampsToTheMaximum) {
  MotionRig r;
  Chara& c = *r.c;
  c.m_bFlying = 1;
  r.mv.m_bySecondTimeUsed = 1;
  r.m.maxSpeed = 0.05;
  for (int i = 0; i < 100; ++i) motion::ApplyMotion(c, 1, 0, 0, r.m, r.mv, 0);
  EXPECT_DOUBLE_EQ(c.m_dCarryX, 0.05);
  EXPECT_EQ(c.m_dSpeedX, 0);
}

}  // namespace

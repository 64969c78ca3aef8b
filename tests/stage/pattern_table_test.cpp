// Firing patterns against hand-computed spawn positions and velocities, and
// the drop movement pattern against its start tick. The owner stands still
// and the view stays put, so the scroll terms are constants; expected values
// come from the placement formulas with the owner's drawn (screen) rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/stage_engine_builder.h"
#include "tests/support/testkit.h"

using testkit::EngineRig;

namespace {

struct Spawn {
  int x, y;
  double vx, vy;  // pixels per frame, before the division by the sub-step factor
};

EngineRig& Rig(std::unique_ptr<EngineRig>& holder) {
  holder = std::make_unique<EngineRig>(std::vector<std::string>{
      "....................", "....................", "....................", "....................",
      "....................", "....................", "....................", "....................",
      "....................", "....................", "....................", "....................",
      ".........H..........", "####################", "####################"});
  EXPECT_TRUE(holder->Start());
  holder->Run(5);  // landed and still
  return *holder;
}

std::vector<Spawn> Fire(EngineRig& rig, const cEdShot& s) {
  rig.scene->m_Shots.clear();
  for (auto& l : rig.scene->m_ShotByKind) l.clear();
  rig.scene->FireShots(rig.hero(), kCmdShot, s);
  std::vector<Spawn> out;
  const double D = rig.scene->D();
  for (const auto& shot : rig.scene->m_Shots)
    out.push_back({static_cast<int>(shot.m_dX), static_cast<int>(shot.m_dY), shot.m_dVX * D, shot.m_dVY * D});
  return out;
}

cEdShot Def(int pattern, int count, int direction, int param0) {
  cEdShot s;
  s.m_byPattern = static_cast<std::uint8_t>(pattern);
  s.m_byCount = static_cast<std::uint8_t>(count);
  s.m_byDirection = static_cast<std::uint8_t>(direction);
  s.m_asPatternParam[0] = static_cast<std::int16_t>(param0);
  s.m_sSpeed = 40;  // 4 pixels per frame
  s.m_byScale = 1;  // 16 x 16
  s.m_byMirrorAngle = 0;
  return s;
}

}  // namespace

TEST(PatternTable, FiringPatternsPlaceAndAimAsTheFormulasSay) {
  testkit::ScratchDir dir;
  std::unique_ptr<EngineRig> holder;
  EngineRig& rig = Rig(holder);
  Hero& o = rig.hero();
  o.UpdateHitRect();
  const int L = o.m_rcScreen[0], T = o.m_rcScreen[1], R = o.m_rcScreen[2], B = o.m_rcScreen[3];
  const int W = o.m_nDrawW, H = o.m_nDrawH;
  const double s = 4.0;
  const int sx = static_cast<int>(rig.scene->m_AxisX.m_dPos), sy = static_cast<int>(rig.scene->m_AxisY.m_dPos);
  const double deg = 0.017453292519943278;

  struct Case {
    const char* name;
    cEdShot def;
    std::vector<Spawn> want;
  };
  const int cy = H / 2 + T - 8;  // centred across a left/right shot
  std::vector<Case> cases = {
      // Column A to the left, 3 shots of 16 with no gap: starts 24 above the centre line.
      {"columnA-left", Def(0, 3, 2, 0),
       {{L + 1 - 16, H / 2 + T - 24, -s, 0}, {L + 1 - 16, H / 2 + T - 8, -s, 0}, {L + 1 - 16, H / 2 + T + 8, -s, 0}}},
      // Column A upwards with a gap of one half-block (q 8, g 16): base x = W/2 + L - 2*8 - 3*8.
      {"columnA-up-gap", Def(0, 3, 6, 1),
       {{W / 2 + L - 40, T - 16, 0, -s}, {W / 2 + L - 8, T - 16, 0, -s}, {W / 2 + L + 24, T - 16, 0, -s}}},
      // Column B to the right: on the floor line, stacked upwards.
      {"columnB-right", Def(1, 2, 3, 0), {{R + 1, B - 16 + 1, s, 0}, {R + 1, B - 16 + 1 - 16, s, 0}}},
      // Fan of 3 with 15 degrees to the left: -15, 0, 15.
      {"fan3-left", Def(2, 3, 2, 15),
       {{L - 15, cy, -std::cos(-15 * deg) * s, -std::sin(-15 * deg) * s},
        {L - 15, cy, -s, -0.0},
        {L - 15, cy, -std::cos(15 * deg) * s, -std::sin(15 * deg) * s}}},
      // Fan of 4: the half-step offset, -22.5 .. 22.5.
      {"fan4-left", Def(2, 4, 2, 15),
       {{L - 15, cy, -std::cos(-22.5 * deg) * s, -std::sin(-22.5 * deg) * s},
        {L - 15, cy, -std::cos(-7.5 * deg) * s, -std::sin(-7.5 * deg) * s},
        {L - 15, cy, -std::cos(7.5 * deg) * s, -std::sin(7.5 * deg) * s},
        {L - 15, cy, -std::cos(22.5 * deg) * s, -std::sin(22.5 * deg) * s}}},
      // Ring of 4 from the centre, starting right (code 3 = 180 degrees).
      {"ring4-right", Def(4, 4, 3, 0),
       {{L + W / 2 - 8, T + H / 2 - 8, -std::cos(180 * deg) * s, -std::sin(180 * deg) * s},
        {L + W / 2 - 8, T + H / 2 - 8, -std::cos(270 * deg) * s, -std::sin(270 * deg) * s},
        {L + W / 2 - 8, T + H / 2 - 8, -std::cos(360 * deg) * s, -std::sin(360 * deg) * s},
        {L + W / 2 - 8, T + H / 2 - 8, -std::cos(450 * deg) * s, -std::sin(450 * deg) * s}}},
  };
  {
    // Ring around the owner itself: radius 2 half-blocks, starting left (u = 0).
    cEdShot d = Def(5, 2, 2, 2);
    d.m_byPatternTarget = 2;
    const int cx = L + W / 2 - 8, cyc = T + H / 2 - 8;
    cases.push_back({"ring-around-self", d,
                     {{static_cast<int>(32 * std::cos(0.0) + 0.5) + cx, static_cast<int>(32 * std::sin(0.0) + 0.5) + cyc,
                       -s, -0.0},
                      {static_cast<int>(32 * std::cos(180 * deg) + 0.5) + cx,
                       static_cast<int>(32 * std::sin(180 * deg) + 0.5) + cyc, -std::cos(180 * deg) * s,
                       -std::sin(180 * deg) * s}}});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = Fire(rig, c.def);
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].x, c.want[i].x + sx);
      EXPECT_EQ(got[i].y, c.want[i].y + sy);
      EXPECT_NEAR(got[i].vx, c.want[i].vx, 1e-9);
      EXPECT_NEAR(got[i].vy, c.want[i].vy, 1e-9);
    }
  }
}

TEST(PatternTable, PatternsOutsideTheTablesFireNothingOrDoNotSteer) {
  testkit::ScratchDir dir;
  std::unique_ptr<EngineRig> holder;
  EngineRig& rig = Rig(holder);
  EXPECT_TRUE(Fire(rig, Def(200, 3, 2, 0)).empty());
  cEdShot d = Def(0, 1, 3, 0);
  d.m_byTrajectory = 200;  // moves as pattern 0: straight on
  d.m_byPassBlocks = 1;
  const auto first = Fire(rig, d);
  ASSERT_EQ(first.size(), 1u);
  const double vy = rig.scene->m_Shots.front().m_dVY;
  rig.Run(3);
  ASSERT_EQ(rig.scene->m_Shots.size(), 1u);
  EXPECT_EQ(rig.scene->m_Shots.front().m_dVY, vy);
  EXPECT_EQ(rig.scene->m_Shots.front().m_dY, first[0].y);
}

// Drop (pattern 9): the start tick is trunc(d x 16 / pattern speed) with the
// pattern speed ([speed] x 0.1 / D); the shot flies straight until the call
// whose tick reaches it, then falls. Homing (4) with an end of 0 never steers.
TEST(PatternTable, DropStartsAtItsTickAndHomingWithoutEndNeverSteers) {
  testkit::ScratchDir dir;
  std::unique_ptr<EngineRig> holder;
  EngineRig& rig = Rig(holder);
  cEdShot d = Def(0, 1, 6, 0);  // straight up
  d.m_byPassBlocks = 1;
  d.m_byTrajectory = 9;
  d.m_asTrajectoryParam[0] = 2;  // 32 pixels
  ASSERT_EQ(Fire(rig, d).size(), 1u);
  const double D = rig.scene->D();
  const int start = static_cast<int>(2 * 16 / (4.0 / D));
  ShotObject& shot = rig.scene->m_Shots.front();
  for (int frame = 0; frame < 1000 && shot.m_bFlying; ++frame) {
    rig.Run(1);
    ASSERT_EQ(rig.scene->m_Shots.size(), 1u);
    if (shot.m_bFlying) EXPECT_LE(shot.m_nPatternTick, start);
  }
  EXPECT_EQ(shot.m_bFlying, 0);
  EXPECT_GE(shot.m_nPatternTick, start);
  EXPECT_LE(shot.m_nPatternTick, start + 1);
  EXPECT_GT(shot.m_dSpeedY, shot.m_dVY);  // falling: gravity pulls the upward speed down

  cEdShot h = Def(0, 1, 3, 0);
  h.m_byPassBlocks = 1;
  h.m_byTrajectory = 4;
  h.m_asTrajectoryParam[0] = 0;
  h.m_asTrajectoryParam[1] = 0;
  ASSERT_EQ(Fire(rig, h).size(), 1u);
  ShotObject& straight = rig.scene->m_Shots.front();
  const double vx = straight.m_dVX;
  rig.Run(10);
  ASSERT_EQ(rig.scene->m_Shots.size(), 1u);
  EXPECT_EQ(straight.m_dVX, vx);
  EXPECT_EQ(straight.m_dVY, 0.0);
}

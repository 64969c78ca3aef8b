// Movement patterns 1-8 and firing pattern 3 against hand-computed positions.
//
// The movement cases run at game speed 1 (one sub-step per frame, D = 1), so
// a shot of speed 50 flies 5 px per frame and its pattern speed is 5. The
// shot is put so that its drawn centre is (120, 90) short of the hero's drawn
// centre: aiming then gives the velocity 5 * (120, 90) / 150 = (4, 3), and
// positions stay whole numbers. Two frames after it aims, the hero is moved
// 224 px to the left: the offset becomes (-112, 84), and a shot that still
// steers turns to 5 * (-112, 84) / 140 = (-4, 3) while one that aimed once
// keeps (4, 3).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "tests/support/stage_engine_builder.h"
#include "tests/support/testkit.h"

using testkit::EngineRig;

namespace {

std::unique_ptr<EngineRig> MakeRig() {
  auto rig = std::make_unique<EngineRig>(std::vector<std::string>{
      "....................", "....................", "....................", "...E................",
      "....................", "....................", "....................", "....................",
      "....................", "....................", "....................", "....................",
      "..............H.....", "####################", "####################"});
  testkit::PlacedCharaAt(rig->stage, 3, 3).m_byMoveType = 1;  // the shooter hovers
  rig->stage.m_nGameSpeed = 1;
  rig->stage.SetGameSpeed(1);
  EXPECT_TRUE(rig->Start());
  rig->Run(30);  // the hero has landed
  return rig;
}

PlacedChara& Shooter(EngineRig& rig) { return rig.scene->m_Charas.front(); }

cEdShot ShotDef(int direction, int trajectory, std::array<int, 3> p) {
  cEdShot s;
  s.m_byCount = 1;
  s.m_byDirection = static_cast<std::uint8_t>(direction);
  s.m_byMirrorAngle = 0;
  s.m_sSpeed = 50;
  s.m_byPassBlocks = 1;
  s.m_byPierceCharas = 1;
  s.m_byTrajectory = static_cast<std::uint8_t>(trajectory);
  for (int i = 0; i < 3; ++i) s.m_asTrajectoryParam[i] = static_cast<std::int16_t>(p[static_cast<std::size_t>(i)]);
  return s;
}

ShotObject& FireOne(EngineRig& rig, const cEdShot& s) {
  rig.scene->m_Shots.clear();
  for (auto& l : rig.scene->m_ShotByKind) l.clear();
  rig.scene->FireShots(Shooter(rig), kCmdShot, s);
  EXPECT_EQ(rig.scene->m_Shots.size(), 1u);
  return rig.scene->m_Shots.front();
}

// Puts the shot's drawn centre at screen point (cx, cy).
void PutCentre(EngineRig& rig, ShotObject& s, int cx, int cy) {
  s.m_dX = static_cast<int>(rig.scene->m_AxisX.m_dPos) + cx - 8;
  s.ShotClampX();
  s.m_dY = static_cast<int>(rig.scene->m_AxisY.m_dPos) + cy - 8;
  s.ClampY(2);
}

void MoveHero(EngineRig& rig, double dx) {
  rig.hero().m_dX += dx;
  rig.hero().KeepInBoundsX();
}

}  // namespace

TEST(ShotMovePatterns, AimingAndHomingTable) {
  testkit::ScratchDir dir;
  struct Case {
    const char* name;
    int trajectory;
    std::array<int, 3> p;
    int slot;     // trajectory target slot, -1 to leave the shooter's slots empty
    int start;    // ticks of straight flight before the pattern acts
    bool aims;    // it finds its target
    int end;      // homing: first tick that no longer steers; 0 for aim-once
  };
  // A distance of 1 half-block is trunc(16 / 5) = 3 ticks; 999 is 3196.
  const Case cases[] = {
      {"1 aim at the hero", 1, {0, 0, 0}, -1, 0, true, 0},
      {"1 aim after 1 hbl", 1, {1, 0, 0}, -1, 3, true, 0},
      {"2 aim at the nearest of kind 0", 2, {0, 0, 0}, -1, 0, true, 0},
      {"2 nobody of kind 5: straight on", 2, {0, 5, 0}, -1, 0, false, 0},
      {"3 aim at the target", 3, {0, 0, 0}, 1, 0, true, 0},
      {"3 empty target slot: straight on", 3, {0, 0, 0}, 2, 0, false, 0},
      {"4 home on the hero", 4, {0, 999, 0}, -1, 0, true, 3196},
      {"5 home on the nearest of kind 0", 5, {0, 999, 0}, -1, 0, true, 3196},
      {"5 home from 1 hbl", 5, {1, 999, 0}, -1, 3, true, 3196},
      {"5 homing ends after 1 hbl", 5, {0, 1, 0}, -1, 0, true, 3},
      {"5 homing that ends where it starts never steers", 5, {1, 1, 0}, -1, 3, false, 3},
      {"6 home on the target", 6, {0, 999, 0}, 1, 0, true, 3196},
      {"6 empty target slot: straight on", 6, {0, 999, 0}, 2, 0, false, 3196},
      {"7 home on the nearest of kind 0", 7, {0, 999, 0}, -1, 0, true, 3196},
      {"7 nobody of kind 5: straight on", 7, {0, 999, 5}, -1, 0, false, 3196},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto rig = MakeRig();
    Hero& h = rig->hero();
    PlacedChara& o = Shooter(*rig);
    if (k.slot == 1) o.m_vecTarget.At(1) = &h;
    cEdShot def = ShotDef(3, k.trajectory, k.p);  // fired to the right: (5, 0)
    if (k.slot >= 0) def.m_byTrajectoryTarget = static_cast<std::uint8_t>(k.slot);
    ShotObject& s = FireOne(*rig, def);
    if (k.slot == 1) {
      EXPECT_EQ(s.m_pTarget, &h);
    }
    const int hcx = h.m_rcScreen[0] + h.m_nDrawW / 2, hcy = h.m_rcScreen[1] + h.m_nDrawH / 2;
    PutCentre(*rig, s, hcx - 120 - 5 * k.start, hcy - 90);
    const double x0 = s.m_dX, y0 = s.m_dY;
    const bool homes = k.end != 0;
    // Position after n frames of straight flight, then the aimed (4, 3).
    auto straightThenAimed = [&](int n, double& x, double& y) {
      const int straight = k.aims ? std::min(n, k.start) : n;
      x = x0 + 5 * straight + 4 * (n - straight);
      y = y0 + 3 * (n - straight);
    };
    const int T = k.start + 2;
    rig->Run(T);
    double x = 0, y = 0;
    straightThenAimed(T, x, y);
    EXPECT_EQ(s.m_dX, x);
    EXPECT_EQ(s.m_dY, y);

    MoveHero(*rig, -224);
    rig->Run(3);
    const bool turns = k.aims && homes && T < k.end;
    if (turns) {
      x += -4 * 3;
      y += 3 * 3;
      EXPECT_EQ(s.m_dVX, -4.0);
      EXPECT_EQ(s.m_dVY, 3.0);
    } else {
      straightThenAimed(T + 3, x, y);
    }
    EXPECT_EQ(s.m_dX, x);
    EXPECT_EQ(s.m_dY, y);

    // Back again: only a shot still within its homing ticks turns once more.
    const double vx = s.m_dVX, vy = s.m_dVY;
    MoveHero(*rig, 224);
    rig->Run(1);
    if (k.aims && homes && T + 3 < k.end) {
      EXPECT_GT(s.m_dVX, 0);
    } else {
      EXPECT_EQ(s.m_dVX, vx);
      EXPECT_EQ(s.m_dVY, vy);
    }
  }
}

// Wave (8): amplitude [0] x 16 px, speed [1] degrees per frame, start angle
// [2]. With amplitude 1 and speed 10 (k = 10 degrees in radians): the first
// frame adds 16k across the flight (upwards for a shot flying right), every
// later frame j adds 16 k^2 sin(k j) back, and a component that would change
// sign stops at 0 instead. A shot flying left starts its phase at 180 frames
// (1800 degrees, a whole number of turns): it waves the mirror way round.
TEST(ShotMovePatterns, WaveAcrossTheFlight) {
  testkit::ScratchDir dir;
  const double k = 10 * 0.017453292519943295;
  // Expected y offsets after n frames for the shot flying right.
  std::vector<double> dy = {0};
  double vy = 0;
  for (int n = 1; n <= 40; ++n) {
    if (n == 1) {
      vy = -16 * k;
    } else {
      const double nv = vy + 16 * k * k * std::sin(k * (n - 1));
      vy = ((vy > 0 && nv < 0) || (vy < 0 && nv > 0)) ? 0 : nv;
    }
    dy.push_back(dy.back() + vy);
  }
  // The hand values of the first two frames.
  EXPECT_NEAR(dy[1], -2.792526803190927, 1e-12);
  EXPECT_NEAR(dy[2], -2.792526803190927 * 2 + 16 * k * k * std::sin(k), 1e-12);

  for (int dir2 = 0; dir2 < 2; ++dir2) {
    SCOPED_TRACE(dir2 ? "left" : "right");
    auto rig = MakeRig();
    ShotObject& s = FireOne(*rig, ShotDef(dir2 ? 2 : 3, 8, {1, 10, 0}));
    PutCentre(*rig, s, 320, 200);  // mid-screen: 200 px of flight either way stay in view
    const double x0 = s.m_dX, y0 = s.m_dY;
    const double sign = dir2 ? -1 : 1;
    double lowest = 0;
    for (int n = 1; n <= 40; ++n) {
      rig->Run(1);
      SCOPED_TRACE(n);
      ASSERT_EQ(rig->scene->m_Shots.size(), 1u);
      EXPECT_NEAR(s.m_dY - y0, sign * dy[static_cast<std::size_t>(n)], 1e-9);
      EXPECT_NEAR(s.m_dX - x0, sign * 5 * n, 1e-9);
      lowest = std::min(lowest, sign * (s.m_dY - y0));
    }
    // About the amplitude of 16 px away from the line of flight.
    EXPECT_LT(lowest, -14);
    EXPECT_GT(lowest, -20);
    EXPECT_EQ(s.m_Def.m_asTrajectoryParam[0], 16);  // the shot's own copy holds the amplitude in pixels
  }

  // A wave speed of 0 makes no wave.
  auto rig = MakeRig();
  ShotObject& s = FireOne(*rig, ShotDef(3, 8, {1, 0, 0}));
  const double y0 = s.m_dY;
  rig->Run(10);
  EXPECT_EQ(s.m_dY, y0);
}

// Firing pattern 3: volleys from the screen edge opposite the direction,
// lined up with the target. n = [shot count] volleys, a = [pattern parameter
// 1] shots per volley, b = [pattern parameter 2] the spacing inside a volley
// (c = 16b px), g = 16 x [pattern parameter 0] the gap between volleys.
TEST(FiringPattern3, EdgeVolleysLinedUpWithTheTarget) {
  testkit::ScratchDir dir;
  auto holder = MakeRig();
  EngineRig& rig = *holder;
  Hero& h = rig.hero();
  PlacedChara& o = Shooter(rig);
  ASSERT_EQ(o.m_vecTarget.At(0), &h);  // slot 0 holds the hero from the set-up
  const int sx = static_cast<int>(rig.scene->m_AxisX.m_dPos), sy = static_cast<int>(rig.scene->m_AxisY.m_dPos);
  const int pL = h.m_rcScreen[0], pT = h.m_rcScreen[1], pW = h.m_nDrawW, pH = h.m_nDrawH;
  const double kk = 1.0 / std::sqrt(2.0);
  const double s = 5;
  struct Spawn {
    int x, y;
  };
  struct Case {
    const char* name;
    int direction, count, target, p0, p1, p2, angle;
    std::vector<Spawn> want;
    double vx, vy;
  };
  const int cy = sy + pH / 2 + pT - 8;  // a 16 px shot centred on the target's height
  const int cx = sx + pW / 2 + pL - 8;
  // Diagonal 11 (down-right): dL = pL + pW/2, dT = pH/2 + pT; the start lies
  // on the edge the diagonal through the target's centre meets first.
  const int dL = pL + pW / 2, dT = pH / 2 + pT;
  const int d11x = dL < dT ? sx : static_cast<int>(sx + dL - dT);
  const int d11y = dL < dT ? static_cast<int>(sy + pT + pH / 2 - dL) : sy;
  const int step11 = static_cast<int>((16 + 16) * kk);  // (g + w) k with g = 16
  const int ck = static_cast<int>(16 * kk), fk = static_cast<int>(kk * 8);  // a = 2, b = 1: f = 0 + 8
  const std::vector<Case> cases = {
      // Left, 2 volleys of 3 from the right edge, 1 hbl apart (step -w - g =
      // -32), spread down by c = 16 from 16 above the centre line (e = 16).
      {"left 2x3 at the hero", 2, 2, 1, 1, 3, 1, 0,
       {{sx + 624, cy - 16}, {sx + 624, cy}, {sx + 624, cy + 16},
        {sx + 592, cy - 16}, {sx + 592, cy}, {sx + 592, cy + 16}},
       -s, 0},
      // Down from the top edge, one volley of 2 (even: base moved by b x 8).
      {"down 1x2 at the target slot", 7, 1, 0, 0, 2, 1, 0, {{cx - 8, sy}, {cx + 8, sy}}, 0, s},
      // Up from the bottom edge at the shooter itself, one shot.
      {"up 1x1 at itself", 6, 1, 2, 0, 1, 0, 0,
       {{sx + o.m_nDrawW / 2 + o.m_rcScreen[0] - 8, sy + 480 - 16}}, 0, -s},
      // Right with an extra angle of 30 degrees: placed as without it, the
      // velocity turned to 180 + 30 degrees.
      {"right turned 30", 3, 1, 1, 0, 1, 0, 30, {{sx, cy}},
       -std::cos(210 * 0.017453292519943278) * s, -std::sin(210 * 0.017453292519943278) * s},
      // Down-right diagonal, 2 volleys of 2.
      {"down-right 2x2", 11, 2, 1, 1, 2, 1, 0,
       {{d11x - fk, d11y + fk}, {d11x - fk + ck, d11y + fk - ck},
        {d11x - fk + step11, d11y + fk + step11}, {d11x - fk + step11 + ck, d11y + fk + step11 - ck}},
       s * kk, s * kk},
      // An empty target slot fires nothing.
      {"empty slot", 2, 2, 0, 0, 1, 0, 0, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cEdShot d = ShotDef(c.direction, 0, {0, 0, 0});
    d.m_byPattern = 3;
    d.m_byCount = static_cast<std::uint8_t>(c.count);
    d.m_byPatternTarget = static_cast<std::uint8_t>(c.target);
    d.m_byTargetSlot = std::string(c.name) == "empty slot" ? 3 : 0;  // slot 3 was never set
    d.m_asPatternParam[0] = static_cast<std::int16_t>(c.p0);
    d.m_asPatternParam[1] = static_cast<std::int16_t>(c.p1);
    d.m_asPatternParam[2] = static_cast<std::int16_t>(c.p2);
    d.m_sAngle = static_cast<std::int16_t>(c.angle);
    rig.scene->m_Shots.clear();
    for (auto& l : rig.scene->m_ShotByKind) l.clear();
    rig.scene->FireShots(o, kCmdShot, d);
    ASSERT_EQ(rig.scene->m_Shots.size(), c.want.size());
    std::size_t i = 0;
    for (const auto& shot : rig.scene->m_Shots) {
      SCOPED_TRACE(i);
      EXPECT_EQ(static_cast<int>(shot.m_dX), c.want[i].x);
      EXPECT_EQ(static_cast<int>(shot.m_dY), c.want[i].y);
      EXPECT_NEAR(shot.m_dVX, c.vx, 1e-12);
      EXPECT_NEAR(shot.m_dVY, c.vy, 1e-12);
      ++i;
    }
  }  // The rows and gaps are taken as stored, past the editor's ranges too;
  // only the bound of 4096 shots a salvo holds, over all its volleys.
  struct Count {
    int direction, count, rows, gap, volleys;
    std::size_t shots;
  };
  for (const Count& c : {Count{2, 2, 0, 1, 0, 0}, Count{2, 2, 60, 1, 0, 120}, Count{2, 3, -5, 1, 0, 0},
                         Count{7, 255, 32767, 32767, 0, 4096}, Count{11, 255, 32767, -32768, 0, 4096},
                         Count{2, 255, 15, 1, 1, 4096}}) {
    SCOPED_TRACE(testing::Message() << c.direction << " " << c.count << "x" << c.rows << " gap " << c.gap
                                    << " volleys " << c.volleys + 1);
    cEdShot d = ShotDef(c.direction, 0, {0, 0, 0});
    d.m_byPattern = 3;
    d.m_byVolleys = static_cast<std::uint8_t>(c.volleys);
    d.m_byCount = static_cast<std::uint8_t>(c.count);
    d.m_byPatternTarget = 1;
    d.m_asPatternParam[1] = static_cast<std::int16_t>(c.rows);
    d.m_asPatternParam[2] = static_cast<std::int16_t>(c.gap);
    rig.scene->m_Shots.clear();
    for (auto& l : rig.scene->m_ShotByKind) l.clear();
    rig.scene->FireShots(o, kCmdShot, d);
    EXPECT_EQ(rig.scene->m_Shots.size(), c.shots);
  }
}

// Characters against the block map, on small stages.
#include <gtest/gtest.h>

#include "tests/support/stage_engine_builder.h"
#include "tests/support/testkit.h"

using testkit::EngineRig;

namespace {
// A hero script that sets the horizontal speed every sub-step.
void Walk(EngineRig& rig, double vx) {
  rig.hooks.scripts[rig.hero().m_nId] = [vx](Chara& c, int) {
    c.m_dSpeedX += vx;
    return 0;
  };
}
}  // namespace

TEST(BlockCollision, HeroFallsAndLandsOnTheFloor) {
  testkit::ScratchDir dir;
  EngineRig rig({"..........",
                 "...H......",
                 "..........",
                 "..........",
                 "##########"});
  ASSERT_TRUE(rig.Start());
  EXPECT_EQ(rig.Run(120), kFrameDrawn);
  Hero& h = rig.hero();
  EXPECT_EQ(static_cast<int>(h.m_dBottom) & 31, 31);
  EXPECT_EQ(static_cast<int>(h.m_dBottom), (4 + 10) * 32 - 1);
  EXPECT_EQ(h.m_bFalling, 0);
  // Gravity builds up below one pixel until the bottom crosses into the floor
  // cell and lands again: the hero rests without sinking.
  const double bottom = h.m_dBottom;
  rig.Run(60);
  EXPECT_EQ(static_cast<int>(h.m_dBottom), static_cast<int>(bottom));
  EXPECT_GT(rig.hooks.Count(h.m_nId, kTrigBlockBelow), 0);
}

TEST(BlockCollision, WallStopsTheHeroAndHoldsIt) {
  testkit::ScratchDir dir;
  EngineRig rig({"..........",
                 "..H....#..",
                 "##########"});
  ASSERT_TRUE(rig.Start());
  Walk(rig, 0.5);
  rig.Run(120);
  Hero& h = rig.hero();
  const double x = h.m_dX;
  EXPECT_LT(h.m_dRight, (7 + 10) * 32);
  EXPECT_GT(h.m_dRight, (7 + 10) * 32 - 2);
  EXPECT_EQ(h.m_nLastWallSide, 1);
  rig.Run(30);
  EXPECT_NEAR(h.m_dX, x, 1e-9);
  EXPECT_GT(rig.hooks.Count(h.m_nId, kTrigBlockRight), 0);
}

TEST(BlockCollision, CeilingStopsAJump) {
  testkit::ScratchDir dir;
  EngineRig rig({"##########",
                 "..........",
                 "...H......",
                 "##########"});
  ASSERT_TRUE(rig.Start());
  rig.Run(30);
  Hero& h = rig.hero();
  h.m_dSpeedY = -6;
  rig.Run(1);
  // Stopped at the ceiling's lower edge (row 0 ends at pixel 351), then falling again.
  EXPECT_EQ(rig.hooks.Count(h.m_nId, kTrigBlockAbove), 1);
  EXPECT_GE(h.m_dY, 352);
  EXPECT_LT(h.m_dY, 356);
  EXPECT_EQ(h.m_bJumpEnded, 1);
}

// A ceiling hit drops the knock-back still pending upwards (the vertical part
// of the motion queue); a project before version 781 keeps it, so the hero
// is pushed on against the ceiling. Cancel-move empties the queue either way.
TEST(BlockCollision, CeilingDropsTheVerticalKnockBackUnlessTheOldRuleKeepsIt) {
  for (int compat781 : {0, 1}) {
    SCOPED_TRACE(compat781);
    testkit::ScratchDir dir;
    EngineRig rig({"##########",
                   "..........",
                   "...H......",
                   "##########"});
    rig.sys.m_bCompat781 = compat781;
    ASSERT_TRUE(rig.Start());
    rig.Run(30);
    Hero& h = rig.hero();
    h.m_dImpactY = -3;
    h.m_dImpactX = 2;
    h.m_dSpeedY = -6;
    rig.Run(1);
    EXPECT_GE(rig.hooks.Count(h.m_nId, kTrigBlockAbove), 1);
    if (compat781) {
      EXPECT_LT(h.m_dImpactY, 0);
      h.ClearMotionQueue();
      EXPECT_EQ(h.m_dImpactX, 0);
      EXPECT_EQ(h.m_dImpactYApplied, 0);
    }
    EXPECT_EQ(h.m_dImpactY, 0);
  }
}

TEST(BlockCollision, PitAndDeadlyBlockDefeatTheHero) {
  testkit::ScratchDir dir;
  {
    EngineRig rig({"..H.......",
                   "..........",
                   "###...####"});
    ASSERT_TRUE(rig.Start());
    rig.hero().m_dX += 64;  // over the gap
    int r = kFrameDrawn;
    for (int i = 0; i < 200 && r == kFrameDrawn; ++i) r = rig.Run(1);
    EXPECT_EQ(r, kFrameHeroDefeat);
    EXPECT_TRUE(rig.scene->HeroDefeated());
    EXPECT_EQ(rig.audio.Count(9), 1);
  }
  {
    EngineRig rig({"..H.......",
                   "..........",
                   "!!!!!!!!!!"});
    ASSERT_TRUE(rig.Start());
    int r = kFrameDrawn;
    for (int i = 0; i < 200 && r == kFrameDrawn; ++i) r = rig.Run(1);
    EXPECT_EQ(r, kFrameHeroDefeat);
  }
}

TEST(BlockCollision, ComputerCharacterStandsOnDeadlyBlocks) {
  testkit::ScratchDir dir;
  EngineRig rig({"H........E",
                 "##########",
                 "!!!!!!!!!!"});
  rig.stage.m_vecPlacedBlocks.erase(rig.stage.m_vecPlacedBlocks.begin() + 9);  // a hole under E onto '!'
  ASSERT_TRUE(rig.Start());
  rig.Run(120);
  PlacedChara& e = rig.FirstChara();
  EXPECT_FALSE(e.m_bDefeated);
  EXPECT_EQ(static_cast<int>(e.m_dBottom), (2 + 10) * 32 - 1);
}

TEST(BlockCollision, AutoScrollKeepsTheHeroInViewAndSqueezesItAgainstAWall) {
  testkit::ScratchDir dir;
  std::vector<std::string> rows = {"........................................",
                                   "H.......#...............................",
                                   "########################################"};
  EngineRig rig(rows);
  rig.stage.m_nAutoScrollX = 1;
  rig.stage.m_nAutoScrollSpeedX = 20;  // 2 pixels per frame
  ASSERT_TRUE(rig.Start());
  int r = kFrameDrawn;
  int frames = 0;
  for (; frames < 600 && r == kFrameDrawn; ++frames) {
    r = rig.Run(1);
    Hero& h = rig.hero();
    // Kept in view within the two pixels the screen rounding allows.
    if (r == kFrameDrawn) ASSERT_GE(h.m_dX + 2, rig.scene->m_AxisX.m_dPos) << frames;
  }
  // The view pushes the hero into the wall at column 8: squeezed between
  // the view's edge and the wall.
  EXPECT_EQ(r, kFrameHeroDefeat);
  EXPECT_GT(frames, 100);
}

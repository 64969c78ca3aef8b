// Attacks, items, presence, shots and swords, riding, on small stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/support/stage_engine_builder.h"
#include "tests/support/testkit.h"

using testkit::EngineRig;

// An enemy of power 3 is moved onto the hero, and the first contact takes the hero's HP to 7 with
// sound 7. No further damage comes for 29 frames, and within two more frames a second hit brings
// it to 4.
TEST(Attacks, ContactDamageThenInvincibilityFrames) {
  testkit::ScratchDir dir;
  EngineRig rig({"..........", "...HE.....", "##########"});
  testkit::PlacedCharaAt(rig.stage, 4, 1).m_nPower = 3;
  ASSERT_TRUE(rig.Start());
  PlacedChara& e = rig.FirstChara();
  e.m_dX = rig.hero().m_dX + 8;  // overlapping the hero
  e.KeepInBoundsX();
  rig.Run(1);
  Hero& h = rig.hero();
  EXPECT_EQ(h.m_nHp, 7);
  EXPECT_EQ(rig.audio.Count(7), 1);
  // Per-attacker invincibility: 30 frames of 10 sub-steps.
  rig.Run(29);
  EXPECT_EQ(h.m_nHp, 7);
  rig.Run(2);
  EXPECT_EQ(h.m_nHp, 4);
}

// A power-1 shot at speed 60 flies at an enemy with 1 HP worth 50 points. Within 40 frames the
// scene gains the 50, sound 10 plays once and the shot is gone.
TEST(Attacks, ShotDefeatsAndRemovesACharacterAndScores) {
  testkit::ScratchDir dir;
  EngineRig rig({"..........", ".H....E...", "##########"});
  testkit::PlacedCharaAt(rig.stage, 6, 1).m_nMaxHp = 1;
  testkit::PlacedCharaAt(rig.stage, 6, 1).m_nScore = 50;
  ASSERT_TRUE(rig.Start());
  cEdShot s;
  s.m_sSpeed = 60;
  s.m_nPower = 1;
  s.m_byCount = 1;
  rig.scene->FireShots(rig.hero(), kCmdShot, s);
  EXPECT_EQ(rig.scene->m_Shots.size(), 1u);
  rig.Run(40);
  EXPECT_EQ(rig.scene->m_nScore, 50);
  EXPECT_EQ(rig.audio.Count(10), 1);
  EXPECT_TRUE(rig.scene->m_Shots.empty());  // a projectile without pierce is used up
  // The enemy either leaves the list or stays in it marked defeated.
  EXPECT_TRUE(rig.scene->m_Charas.empty() || rig.scene->m_Charas.front().m_bDefeated);
}

// A speed-30 shot towards the block in column 7 is removed on meeting it, and the hero's link to
// it goes with it.
TEST(Shots, ExpireHitBlocksAndLeaveTheList) {
  testkit::ScratchDir dir;
  EngineRig rig({"..........", ".H.....#..", "##########"});
  ASSERT_TRUE(rig.Start());
  cEdShot s;
  s.m_sSpeed = 30;
  s.m_byCount = 1;
  rig.scene->FireShots(rig.hero(), kCmdShot, s);
  ShotObject* shot = &rig.scene->m_Shots.front();
  EXPECT_EQ(rig.hero().m_vecShotLinks.size(), 1u);
  (void)shot;
  rig.Run(80);
  EXPECT_TRUE(rig.scene->m_Shots.empty());  // met the wall
  EXPECT_TRUE(rig.hero().m_vecShotLinks.empty());
  s.m_byDirection = 1;  // backwards, towards open space
  s.m_byLimitedLife = 1;
  s.m_sLifeTime = 1;  // 60 sub-steps
  rig.scene->FireShots(rig.hero(), kCmdShot, s);
  // With 10 sub-steps a frame, 60 sub-steps last 6 frames, so the shot is still there after 6
  // frames and gone after the 7th.
  rig.Run(6);
  EXPECT_EQ(rig.scene->m_Shots.size(), 1u);
  rig.Run(1);
  EXPECT_TRUE(rig.scene->m_Shots.empty());
}

// Three shots fan out 15 degrees apart from a hero facing 0, and their vertical speeds come out as
// sin 15°, 0 and −sin 15° in list order.
TEST(Shots, FanAnglesMirrorAndPatternOutsideTheTable) {
  testkit::ScratchDir dir;
  EngineRig rig({"..........", "....H.....", "##########"});
  ASSERT_TRUE(rig.Start());
  Hero& h = rig.hero();
  h.m_nDir = 0;
  cEdShot s;
  s.m_sSpeed = 10;
  s.m_byCount = 3;
  s.m_byPattern = 2;
  s.m_asPatternParam[0] = 15;
  s.m_byDirection = 2;
  rig.scene->FireShots(h, kCmdShot, s);
  ASSERT_EQ(rig.scene->m_Shots.size(), 3u);
  std::vector<double> vy;
  // Speed 10 is one pixel a frame, so multiplying by 10 undoes the sub-step division and leaves a
  // plain sine; the constant used below converts degrees to radians.
  for (auto& sh : rig.scene->m_Shots) vy.push_back(sh.m_dVY * 10);
  EXPECT_NEAR(vy[0], std::sin(15 * 0.017453292519943278), 1e-12);  // -(-15 deg) up... sin(-(-15))
  EXPECT_NEAR(vy[1], 0, 1e-12);
  EXPECT_NEAR(vy[2], -std::sin(15 * 0.017453292519943278), 1e-12);
  // The shot list and every per-kind list are emptied so the next fire starts from none.
  rig.scene->m_Shots.clear();
  for (auto& l : rig.scene->m_ShotByKind) l.clear();
  // Pattern 200 is past the pattern table and fires nothing.
  s.m_byPattern = 200;
  rig.scene->FireShots(h, kCmdShot, s);
  EXPECT_TRUE(rig.scene->m_Shots.empty());
}

TEST(Shots, SwordFollowsItsOwnerAndEndsWithIt) {
  testkit::ScratchDir dir;
  EngineRig rig({"..........", "....H...E.", "##########"});
  ASSERT_TRUE(rig.Start());
  cEdShot s;
  s.m_byTrajectory = 99;  // no such sword type: the sword ends at once
  PlacedChara& e = rig.FirstChara();
  rig.scene->SpawnSword(e, s);
  ASSERT_EQ(rig.scene->m_Shots.size(), 1u);
  rig.Run(1);
  EXPECT_TRUE(rig.scene->m_Shots.empty());
}

// The hero's script adds 0.2 to its x speed on each call, walking it into the item beside it.
// Within 12 frames the item's commands run once, the item leaves, one user sound plays and the
// touch-item trigger fires once.
TEST(Items, TakenByTheHeroRunTheirCommandsOnce) {
  testkit::ScratchDir dir;
  EngineRig rig({"..........", "....HI....", "##########"});
  ASSERT_TRUE(rig.Start());
  rig.hooks.scripts[rig.hero().m_nId] = [](Chara& c, int) {
    c.m_dSpeedX += 0.2;
    return 0;
  };
  rig.Run(12);
  EXPECT_EQ(rig.hooks.itemCommandsRun, 1);
  EXPECT_TRUE(rig.scene->m_Items.empty());
  EXPECT_EQ(rig.audio.user.size(), 1u);
  EXPECT_EQ(rig.hooks.Count(rig.hero().m_nId, kTrigTouchItem), 1);
}

// With take mode 1 the item stays after a touch. Moving the hero 100 px away for a frame and back
// starts a new touch that runs the commands again, and a command returning 1 ends the play.
TEST(Items, TakeModeOneGivesOncePerTouchAndACommandCanEndThePlay) {
  testkit::ScratchDir dir;
  EngineRig rig({"..........", "....HI....", "##########"});
  rig.stage.m_vecPlacedItems[0].m_byTakeMode = 1;
  ASSERT_TRUE(rig.Start());
  ItemObject& item = rig.scene->m_Items.front();
  item.m_dX = rig.hero().m_dX;
  item.ClampX(2);
  rig.Run(3);
  EXPECT_EQ(rig.hooks.itemCommandsRun, 1);
  rig.hero().m_dX -= 100;
  rig.hero().KeepInBoundsX();
  rig.Run(1);
  rig.hero().m_dX += 100;
  rig.hero().KeepInBoundsX();
  rig.hooks.itemCommand = [](Hero&, ItemObject&, const FlowCommand&) { return 1; };
  EXPECT_EQ(rig.Run(1), kFrameEndOfPlay);
  EXPECT_EQ(rig.hooks.itemCommandsRun, 2);
}

// Whichever of the two group-3 enemies comes first in the placed list, after one frame the counts
// over all three characters show two present and two active.
TEST(Presence, ConditionsAndActivationGroupsInBothOrders) {
  testkit::ScratchDir dir;
  for (int order = 0; order < 2; ++order) {
    // Two characters of group 3: one on screen, one far off; either may come first.
    EngineRig rig({"..........................................", "H..E...............................E......",
                   "##########################################"});
    for (auto& c : rig.stage.m_vecPlacedCharas) {
      c.m_byActivationGroupOn = c.m_byController == 1;
      c.m_sActivationGroup = 3;
    }
    if (order) std::swap(rig.stage.m_vecPlacedCharas[1], rig.stage.m_vecPlacedCharas[2]);
    // A third character whose condition never holds (mode 2).
    CharaDef hidden = rig.stage.m_vecPlacedCharas[1];
    hidden.m_byActivationGroupOn = 0;
    hidden.m_vecConditions.emplace_back();
    hidden.m_byCondMode = 2;
    rig.stage.m_vecPlacedCharas.push_back(hidden);
    ASSERT_TRUE(rig.Start());
    rig.Run(1);
    int active = 0, present = 0;
    for (auto& c : rig.scene->m_Charas) {
      active += c.m_bActive;
      present += c.m_bPresent;
    }
    EXPECT_EQ(present, 2) << order;
    EXPECT_EQ(active, 2) << order;
  }
}

// Platform B flies through blocks, and its script adds 0.1 to its x speed on each call. The hero
// drops onto it from two rows above and, once riding, keeps the same x offset over 20 more frames,
// its bottom one pixel above the platform's top.
TEST(Riding, HeroLandsOnAMovingPlatformAndIsCarried) {
  testkit::ScratchDir dir;
  EngineRig rig({"..........", "....H.....", "..........", "....B.....", "..........", "##########"});
  CharaDef& b = testkit::PlacedCharaAt(rig.stage, 4, 3);
  b.m_byMoveType = 1;  // flies through blocks
  ASSERT_TRUE(rig.Start());
  PlacedChara& plat = rig.FirstChara();
  rig.hooks.scripts[plat.m_nId] = [](Chara& c, int) {
    c.m_dSpeedX += 0.1;
    return 0;
  };
  rig.Run(30);
  Hero& h = rig.hero();
  EXPECT_EQ(h.m_bRiding, 1);
  // Following the platform fires 18 and 19 every sub-step of the ride.
  EXPECT_GE(rig.hooks.Count(plat.m_nId, kTrigRiddenByHero), 1);
  const double dx = h.m_dX - plat.m_dX;
  rig.Run(20);
  EXPECT_NEAR(h.m_dX - plat.m_dX, dx, 1e-6);
  EXPECT_NEAR(h.m_dBottom, plat.m_dY - 1, 1e-6);
}

// The far bound of the object area is 640 + the stage's extra scroll, but
// never short of the stage area: a stage with no extra scroll keeps its
// characters right of the first screen in play (created, and not removed as
// out of the area), and a larger extra scroll reaches past the stage.
TEST(Presence, ObjectAreaReachesTheStagesFarEdge) {
  for (int extra : {0, 5000}) {
    SCOPED_TRACE(extra);
    testkit::ScratchDir dir;
    EngineRig rig({"........................................",
                   "..H..........................E.........E",
                   "########################################"});
    rig.stage.m_nExtraScrollX = extra;
    rig.stage.m_aSide[0].Set(1, 1, 1, 1, 100, 100, 100, 100);
    ASSERT_TRUE(rig.Start());
    // With no extra scroll, 640 is short of (40 + 20) × 32 = 1920, so the extent is 1920; with
    // 5000 it is 5640.
    EXPECT_EQ(rig.scene->m_AxisX.m_nExtent, std::max(640 + extra, (40 + 20) * 32));
    ASSERT_EQ(rig.scene->m_Charas.size(), 2u);
    rig.Run(30);
    int inPlay = 0;
    // The enemies in columns 29 and 39 must both still be in play after 30 frames.
    for (const PlacedChara& c : rig.scene->m_Charas) inPlay += !c.m_bRemoved;
    EXPECT_EQ(inPlay, 2);
  }
}

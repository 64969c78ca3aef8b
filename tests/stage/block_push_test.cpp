// Block characters pushing the characters they move into, stopping those
// that walk into them, and squeezing them against walls.
#include <gtest/gtest.h>

#include "tests/support/engine_rig_moves.h"
#include "tests/support/testkit.h"

using testkit::Drive;
using testkit::EngineRig;
using testkit::Gone;

namespace {
PlacedChara* FirstBlockChara(EngineRig& rig) { return testkit::FindPlaced(rig, true); }
PlacedChara* FirstEnemy(EngineRig& rig) { return testkit::FindPlaced(rig, false); }
}  // namespace

// A block character walking right into a character pushes it ahead: a walking
// character is kept 1.5 px (at most) beyond its right edge, a flying one of
// type 2 1 px; type 3 is killed on contact and type 1 lets it pass through.
TEST(BlockPush, AMovingBlockCharaPushesWhatStandsInItsWay) {
  testkit::ScratchDir dir;
  struct Case {
    const char* name;
    bool hero;
    int moveType;
  };
  const Case cases[] = {{"hero", true, 0}, {"walker", false, 0}, {"flyer-stopped", false, 2},
                        {"flyer-killed", false, 3}, {"flyer-through", false, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EngineRig rig(k.hero ? std::vector<std::string>{"....................", "..B..H..............",
                                                   "####################"}
                         : std::vector<std::string>{"....................", "..B..E.............H",
                                                   "####################"});
    if (!k.hero) testkit::PlacedCharaAt(rig.stage, 5, 1).m_byMoveType = static_cast<std::int8_t>(k.moveType);
    ASSERT_TRUE(rig.Start());
    PlacedChara* b = FirstBlockChara(rig);
    ASSERT_NE(b, nullptr);
    Chara* c = k.hero ? static_cast<Chara*>(&rig.hero()) : FirstEnemy(rig);
    ASSERT_NE(c, nullptr);
    const int cid = c->m_nId;
    rig.Run(5);  // everyone settled
    if (k.moveType != 0) c->m_dY = b->m_dY;  // the flyer hovers at the platform's height
    c->KeepInBoundsY();
    const double startX = c->m_dX;
    Drive(rig, b->m_nId, 0.3);  // 3 px per frame
    int pushedFrames = 0;
    for (int f = 0; f < 60; ++f) {
      rig.Run(1);
      if (k.moveType == 3) continue;
      ASSERT_NE(rig.CharaById(b->m_nId), nullptr);
      if (c->m_bBlockPushed) ++pushedFrames;
    }
    if (k.moveType == 3) {
      EXPECT_TRUE(Gone(rig, cid));  // killed on contact
      EXPECT_EQ(rig.audio.Count(10), 1);
      continue;
    }
    if (k.moveType == 1) {
      EXPECT_EQ(c->m_dX, startX);  // passed through, never touched
      EXPECT_EQ(pushedFrames, 0);
      continue;
    }
    // Ahead of the block character, never inside it, and carried along.
    EXPECT_GT(c->m_dX, b->m_dRight);
    EXPECT_LE(c->m_dX - b->m_dRight, k.moveType == 0 ? 1.5 + 1e-9 : 1.0 + 1e-9);
    EXPECT_GT(c->m_dX - startX, 80);  // 180 px of travel, less the 80 px gap
    EXPECT_GT(pushedFrames, 0);
    EXPECT_GT(rig.hooks.Count(cid, kTrigHitBlockChara), 0);
    if (k.moveType == 0) {
      // The pusher's speed is kept as the left contact's pusher speed.
      double push = 0;
      for (int f = 0; f < 10; ++f) {
        rig.Run(1);
        if (c->m_bTouchLeft) push = c->m_dPushLeft;
      }
      EXPECT_DOUBLE_EQ(push, 0.3);
    }
  }
}

// A character walking into a standing block character stops half a pixel
// short of it and does not move it: block characters are solid for others.
TEST(BlockPush, WalkingIntoAStandingBlockCharaStopsTheWalker) {
  testkit::ScratchDir dir;
  EngineRig rig({"....................", "..H.....B...........", "####################"});
  ASSERT_TRUE(rig.Start());
  rig.Run(5);
  PlacedChara* b = FirstBlockChara(rig);
  ASSERT_NE(b, nullptr);
  const double bx = b->m_dX;
  Hero& h = rig.hero();
  Drive(rig, h.m_nId, 0.5);
  rig.Run(60);
  EXPECT_EQ(b->m_dX, bx);
  EXPECT_LT(h.m_dRight, bx);
  EXPECT_GE(h.m_dRight, bx - 1.5 - 1e-9);
  EXPECT_GT(rig.hooks.Count(h.m_nId, kTrigHitBlockChara), 0);
  EXPECT_FALSE(h.m_bDefeated);
}

// Pushed against a wall, a character is squeezed between the pusher and the
// wall and defeated, whichever squeeze rule the project uses.
TEST(BlockPush, PushedAgainstAWallIsSqueezed) {
  testkit::ScratchDir dir;
  for (int compat912 = 0; compat912 < 2; ++compat912) {
    SCOPED_TRACE(compat912);
    {
      EngineRig rig({"....................", "..B..H....#.........", "####################"});
      rig.sys.m_bCompat912 = compat912;
      ASSERT_TRUE(rig.Start());
      rig.Run(5);
      Drive(rig, FirstBlockChara(rig)->m_nId, 0.3);
      int r = kFrameDrawn;
      int frames = 0;
      for (; frames < 200 && r == kFrameDrawn; ++frames) r = rig.Run(1);
      EXPECT_EQ(r, kFrameHeroDefeat);
      EXPECT_GT(frames, 40);  // only once the wall is reached
    }
    {
      EngineRig rig({"....................", "..B..E....#........H", "####################"});
      rig.sys.m_bCompat912 = compat912;
      ASSERT_TRUE(rig.Start());
      rig.Run(5);
      const int eid = FirstEnemy(rig)->m_nId;
      Drive(rig, FirstBlockChara(rig)->m_nId, 0.3);
      rig.Run(200);
      EXPECT_TRUE(Gone(rig, eid));
      EXPECT_EQ(rig.audio.Count(10), 1);
    }
  }
}

// A block character coming down on a character standing on the floor
// crushes it (touched above and below).
TEST(BlockPush, ABlockCharaComingDownCrushesTheHero) {
  testkit::ScratchDir dir;
  EngineRig rig({".....B..............", "....................", ".....H..............", "####################"});
  testkit::PlacedCharaAt(rig.stage, 5, 0).m_byMoveType = 1;  // flies, through blocks
  ASSERT_TRUE(rig.Start());
  rig.Run(5);
  PlacedChara* b = FirstBlockChara(rig);
  rig.hooks.scripts[b->m_nId] = [](Chara& c, int) {
    c.m_dSpeedY += 0.2;
    return 0;
  };
  int r = kFrameDrawn;
  for (int f = 0; f < 200 && r == kFrameDrawn; ++f) r = rig.Run(1);
  EXPECT_EQ(r, kFrameHeroDefeat);
}

// A block character that comes down over a walking character without having
// overlapped it before takes the side from the smaller penetration: here the
// horizontal one, with the right edge's strip tested first even though the
// character walks left.
TEST(BlockPush, ANewOverlapTakesTheRightSideFirst) {
  testkit::ScratchDir dir;
  EngineRig rig({"..........", "...B.E...H", "##########"});
  testkit::PlacedCharaAt(rig.stage, 3, 1).m_byMoveType = 1;
  ASSERT_TRUE(rig.Start());
  rig.Run(3);
  PlacedChara& b = *FirstBlockChara(rig);
  PlacedChara& e = *FirstEnemy(rig);
  e.m_SavedBody = RectD{e.m_dX, e.m_dY, e.m_dRight, e.m_dBottom};
  e.m_dSpeedX = -1;
  // B (32 wide) spans both of E's edges; it came down 40 px onto E's top 21 rows.
  b.m_dX = e.m_dX - 8;
  b.KeepInBoundsX();
  b.m_dY = e.m_dY - 10;
  b.KeepInBoundsY();
  b.m_dSpeedY = 40;
  b.m_SavedBody = RectD{b.m_dX, b.m_dY - 40, b.m_dRight, b.m_dBottom - 40};
  e.ClearContacts();
  EXPECT_EQ(rig.scene->CollideBlockCharas(e), 0);
  EXPECT_EQ(e.m_bTouchRight, 1);
  EXPECT_EQ(e.m_bTouchLeft, 0);
  EXPECT_DOUBLE_EQ(e.m_dX, b.m_dX - 16 - 0.5);
  EXPECT_EQ(e.m_bBlockPushed, 1);
}

// With two block characters at its left, a walking character is put right of
// the rightmost one.
TEST(BlockPush, TwoBlockCharasOnTheLeftTheRightmostWins) {
  testkit::ScratchDir dir;
  EngineRig rig({"..........", ".B.B.E...H", "##########"});
  for (auto& c : rig.stage.m_vecPlacedCharas)
    if (c.m_byBlockChara) c.m_byMoveType = 1;
  ASSERT_TRUE(rig.Start());
  rig.Run(3);
  PlacedChara& e = *FirstEnemy(rig);
  e.m_SavedBody = RectD{e.m_dX, e.m_dY, e.m_dRight, e.m_dBottom};
  e.m_dSpeedX = 0;
  const double rights[2] = {e.m_dX + 5, e.m_dX + 2};  // list order: the rightmost first
  int i = 0;
  for (auto& b : rig.scene->m_Charas) {
    if (!b.IsBlockChara()) continue;
    b.m_dX = rights[i++] - 31;
    b.KeepInBoundsX();
    b.m_dY = e.m_dY - 4;
    b.KeepInBoundsY();
    b.m_dSpeedX = 1;
    b.m_SavedBody = RectD{b.m_dX - 8, b.m_dY, b.m_dRight - 8, b.m_dBottom};
  }
  ASSERT_EQ(i, 2);
  e.ClearContacts();
  const double x0 = e.m_dX;
  EXPECT_EQ(rig.scene->CollideBlockCharas(e), 0);
  EXPECT_EQ(e.m_bTouchLeft, 1);
  EXPECT_DOUBLE_EQ(e.m_dX, x0 + 5 + 1.5);
  EXPECT_DOUBLE_EQ(e.m_dPushLeft, 1.0);
}

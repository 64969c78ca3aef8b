// The system data's switches for the old block-character collisions, each
// in both settings: m_bCompat912 (the old wall snap, contacts without pusher
// speeds, crush corners, squeeze by contacts alone), m_bCompat818a (nudging
// out of the block map by the contact flags instead of the snaps) and
// m_bCompat818b (the ground kept when taking to the air). The wall of these
// stages stands in column 8: x = (8 + 10) * 32.
#include <gtest/gtest.h>

#include "tests/support/engine_rig_moves.h"
#include "tests/support/testkit.h"

using testkit::EngineRig;

using testkit::PlaceX;

namespace {
constexpr double kWallX = (8 + 10) * 32;

PlacedChara* Find(EngineRig& rig, bool blockChara) { return testkit::FindPlaced(rig, blockChara); }
}  // namespace

TEST(OldBlockContactsSwitch, WallSnapPusherSpeedsAndCrushCorners) {
  testkit::ScratchDir dir;
  for (int on = 0; on < 2; ++on) {
    SCOPED_TRACE(on);
    EngineRig rig({"..........", "...E....#H", "...B......", "##########"});
    testkit::PlacedCharaAt(rig.stage, 3, 2).m_byMoveType = 1;  // the block character hovers
    rig.sys.m_bCompat912 = on;
    ASSERT_TRUE(rig.Start());
    rig.Run(3);
    PlacedChara& e = *Find(rig, false);
    PlacedChara& b = *Find(rig, true);

    // Right wall: 2.25 px into the wall. Off: back to the wall's first pixel
    // column, then 0.1 px steps until clear (3 steps). On: one pixel short of it.
    e.ClearContacts();
    PlaceX(e, kWallX - 16 + 3.25);
    EXPECT_EQ(rig.scene->TestRightWall(e), 0);
    EXPECT_EQ(e.m_bTouchRight, 1);
    EXPECT_EQ(e.m_dPushRight, 0);
    if (on) EXPECT_DOUBLE_EQ(e.m_dRight, kWallX - 1 + 0.25);
    else EXPECT_NEAR(e.m_dRight, kWallX - 0.05, 1e-9);

    // Pusher speeds: kept from the toucher only with the switch off.
    b.m_dSpeedX = 0.3;
    b.m_dSpeedY = -0.2;
    e.ClearContacts();
    e.TouchLeft(&b);
    e.TouchTop(&b);
    EXPECT_EQ(e.m_bTouchLeft, 1);
    EXPECT_EQ(e.m_bTouchTop, 1);
    EXPECT_EQ(e.m_dPushLeft, on ? 0.0 : 0.3);
    EXPECT_EQ(e.m_dPushTop, on ? 0.0 : -0.2);

    // Crush corners: a block character covering all of the body but its last
    // pixel column covers the corners at right - 1, not those at right.
    PlaceX(e, kWallX - 200);
    b.m_dY = e.m_dY - 4;
    b.KeepInBoundsY();
    PlaceX(b, e.m_dX - 17);  // 32 wide
    ASSERT_EQ(b.m_dRight, e.m_dRight - 1);
    const RectD body{e.m_dX, e.m_dY, e.m_dRight, e.m_dBottom};
    EXPECT_EQ(rig.scene->IsCrushedByBlockCharas(e, body), on ? 0 : 1);
  }
}

// A hero held between a wall and a standing block character touches both
// sides, but nobody pushes it: the current rule (pusher speeds) lets it live;
// the old one (contact on both sides) defeats it.
TEST(OldBlockContactsSwitch, SqueezeByContactsAlone) {
  testkit::ScratchDir dir;
  for (int on = 0; on < 2; ++on) {
    SCOPED_TRACE(on);
    EngineRig rig({"..........", "...B.H..#.", "##########"});
    testkit::PlacedCharaAt(rig.stage, 3, 1).m_byMoveType = 1;  // hovers still
    rig.sys.m_bCompat912 = on;
    ASSERT_TRUE(rig.Start());
    rig.Run(5);
    Hero& h = rig.hero();
    PlacedChara& b = *Find(rig, true);
    // B (32 x 32) reaches 1.3 px into the hero (16 x 24), whose right edge is
    // 1.05 px short of the wall; B's bottom is lower than the hero's, so it
    // neither carries nor bumps it.
    PlaceX(h, kWallX - 16.05);
    PlaceX(b, kWallX - 14.75 - 31);
    b.m_dY = h.m_dY - 2;
    b.KeepInBoundsY();
    int r = kFrameDrawn;
    for (int f = 0; f < 30 && r == kFrameDrawn; ++f) r = rig.Run(1);
    if (on) {
      EXPECT_EQ(r, kFrameHeroDefeat);
      EXPECT_TRUE(rig.scene->HeroDefeated());
    } else {
      EXPECT_EQ(r, kFrameDrawn);
      EXPECT_FALSE(h.m_bDefeated);
      EXPECT_EQ(h.m_bTouchLeft, 1);
      EXPECT_EQ(h.m_bTouchRight, 1);
      EXPECT_NEAR(h.m_dRight, kWallX - 0.05, 1e-9);  // snapped back from the wall
    }
  }
}

// After a block character's snap leaves a walking character inside the block
// map, it is nudged out in 0.1 px steps: by its snaps (current) or by its
// contact flags (old), which also moves it by a contact no snap came from.
TEST(OldNudgeByContactsSwitch, NudgesGoByTheSnapsOrByTheContactFlags) {
  testkit::ScratchDir dir;
  for (int on = 0; on < 2; ++on) {
    SCOPED_TRACE(on);
    EngineRig rig({".........H", "...B.E..#.", "##########"});
    rig.sys.m_bCompat818a = on;
    ASSERT_TRUE(rig.Start());
    rig.Run(5);
    PlacedChara& e = *Find(rig, false);
    PlacedChara& b = *Find(rig, true);
    // E stands 0.05 px short of the wall; B has just moved 2 px right and now
    // reaches E's left edge. E landed on the floor in this sub-step.
    PlaceX(e, kWallX - 16 - 0.05);
    e.m_dSpeedX = e.m_dSpeedY = 0;
    e.m_SavedBody = RectD{e.m_dX, e.m_dY, e.m_dRight, e.m_dBottom};
    PlaceX(b, e.m_dX - 31);  // 32 wide: its right edge on E's left edge
    b.m_dY = e.m_dY - 4;
    b.KeepInBoundsY();
    b.m_dSpeedX = 2;
    b.m_SavedBody = RectD{b.m_dX - 2, b.m_dY, b.m_dRight - 2, b.m_dBottom};
    e.ClearContacts();
    e.m_bTouchBottom = 1;
    const double x0 = e.m_dX, y0 = e.m_dY;
    EXPECT_EQ(rig.scene->CollideBlockCharas(e), 0);
    EXPECT_EQ(e.m_bTouchLeft, 1);
    // Snapped to B's right + 1.5: 0.45 px into the wall, then 5 steps back.
    EXPECT_NEAR(e.m_dX, x0 + 1.5 - 0.5, 1e-9);
    EXPECT_LT(e.m_dRight, kWallX);
    // The old rule also steps down for the floor contact, once per step.
    EXPECT_NEAR(e.m_dY, on ? y0 + 0.5 : y0, 1e-9);
  }
}

// A hero that takes to the air counts as in a fall (ground lost) unless
// the switch is on, in which case it keeps its ground state.
TEST(OldGroundInTheAirSwitch, TakingToTheAirLosesTheGround) {
  testkit::ScratchDir dir;
  for (int on = 0; on < 2; ++on) {
    SCOPED_TRACE(on);
    EngineRig rig({"..........", "...H......", "##########"});
    rig.sys.m_bCompat818b = on;
    ASSERT_TRUE(rig.Start());
    rig.Run(10);
    Hero& h = rig.hero();
    ASSERT_EQ(h.m_bFalling, 0);
    const int loss = h.m_nGroundLoss;
    h.SetMoveType(2, 0, 0, 0);
    EXPECT_EQ(h.m_bFalling, on ? 0 : 1);
    EXPECT_EQ(h.m_nGroundLoss, on ? loss : rig.stage.m_nGroundLossLimit);
  }
}

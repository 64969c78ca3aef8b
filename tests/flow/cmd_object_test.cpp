// Warp, status operation 2, disappear (with descendants) and set target on
// a small stage, through the registered command handlers.
#include <gtest/gtest.h>

#include <cmath>

#include "flow/cmd_common.h"
#include "flow/motion.h"
#include "flow/status.h"
#include "project/system_data.h"
#include "stagedata/stage_record.h"
#include "tests/flow/flow_exec_rig.h"
#include "tests/support/stage_engine_builder.h"
#include "tests/support/testkit.h"

namespace {

using flowrig::Cmd;

struct ObjRig {
  flowrig::TableGuard guard;
  testkit::EngineRig rig;
  std::unique_ptr<StageFlowEngine> engine;
  std::int32_t slot[2] = {0, 0};

  explicit ObjRig(std::vector<std::string> rows = {"....................", "....................",
                                                   "..H......E...E...E..", "....................",
                                                   "####################"})
      : rig(rows) {
    EXPECT_TRUE(rig.Start());
    engine = std::make_unique<StageFlowEngine>(*rig.scene);
    RegisterAllCharaCommands();
  }
  StageScene& S() { return *rig.scene; }
  PlacedChara& Nth(int n) {
    auto it = S().m_Charas.begin();
    std::advance(it, n);
    return *it;
  }
  int Run(Chara& c, FlowCommand cmd) {
    CommandContext ctx{*engine, c, nullptr, nullptr, cmd, slot};
    return GetCharaCommand(cmd.m_byKind)(ctx);
  }
  // A warp command: store flag, then the move block set by the caller.
  FlowCommand Warp(int mode, int direction, int halfBlocks, int store = 1) {
    FlowCommand c = Cmd(kFlowCmdWarp, 0, 0, {store});
    cEdMove& m = c.m_Move.Create();
    m.m_byMoveMode = static_cast<std::uint8_t>(mode);
    m.m_byDirection = static_cast<std::uint8_t>(direction);
    m.m_sDistance = static_cast<std::int16_t>(halfBlocks);
    return c;
  }
};

TEST(Warp, DirectionsDistancesAndBlockedPlaces) {
  ObjRig r;
  PlacedChara& e = r.Nth(0);
  const double x0 = e.m_dX, y0 = e.m_dY;
  // Right by two half blocks.
  r.Run(e, r.Warp(0, 3, 2));
  EXPECT_DOUBLE_EQ(e.m_dX, x0 + 32);
  EXPECT_DOUBLE_EQ(e.m_dY, y0);
  EXPECT_EQ(r.slot[0], 1);
  // Down-right: both axes by 32 / sqrt(2) (the character counts as airborne).
  const double k = 32 * motion::DiagonalFactor();
  r.Run(e, r.Warp(0, 11, 2));
  EXPECT_DOUBLE_EQ(e.m_dX, x0 + 32 + k);
  EXPECT_DOUBLE_EQ(e.m_dY, y0 + k);
  // Into the floor two blocks down: refused, the position restored, result 2.
  const double x1 = e.m_dX, y1 = e.m_dY;
  r.Run(e, r.Warp(0, 7, 4));
  EXPECT_DOUBLE_EQ(e.m_dX, x1);
  EXPECT_DOUBLE_EQ(e.m_dY, y1);
  EXPECT_EQ(r.slot[0], 2);
  // Out of the stage: refused too.
  r.Run(e, r.Warp(0, 2, 2000));
  EXPECT_DOUBLE_EQ(e.m_dX, x1);
  EXPECT_EQ(r.slot[0], 2);
  // A clone value adds its distance per clone.
  FlowCommand perClone = r.Warp(0, 2, 1);
  perClone.m_Move.Get()->m_sDistanceStep = 1;
  e.m_sCopyIndex = 2;
  r.Run(e, perClone);
  EXPECT_DOUBLE_EQ(e.m_dX, x1 - 48);
  e.m_sCopyIndex = 0;
  // Without a move block, or with a mode outside 0..5, nothing moves.
  r.slot[0] = 0;
  r.Run(e, Cmd(kFlowCmdWarp, 0, 0, {1}));
  EXPECT_EQ(r.slot[0], 2);
  r.Run(e, r.Warp(9, 3, 2));
  EXPECT_DOUBLE_EQ(e.m_dX, x1 - 48);
}

TEST(Warp, OntoATargetAndEmptySlot) {
  ObjRig r;
  PlacedChara& e = r.Nth(0);
  Hero& h = r.rig.hero();
  ASSERT_EQ(e.m_vecTarget.At(0), &h);  // target 1 is the hero by default
  r.Run(e, r.Warp(1, 3, 0));
  EXPECT_EQ(r.slot[0], 1);
  EXPECT_DOUBLE_EQ(e.m_dX - e.m_nOfsX + e.m_nDrawW / 2, h.m_dX - h.m_nOfsX + h.m_nDrawW / 2);
  EXPECT_DOUBLE_EQ(e.m_dY - e.m_nOfsY + e.m_nDrawH / 2, h.m_dY - h.m_nOfsY + h.m_nDrawH / 2);
  // Target 2 is empty: the warp fails at once.
  const double x = e.m_dX;
  r.Run(e, r.Warp(2, 3, 0));
  EXPECT_EQ(r.slot[0], 2);
  EXPECT_DOUBLE_EQ(e.m_dX, x);
}

TEST(Warp, PositionWritesReadBackTheirValue) {
  std::vector<std::string> rows(11, "....................");
  rows[2] = "..H......E...E...E..";
  rows.push_back("####################");
  ObjRig r(rows);
  PlacedChara& e = r.Nth(1);
  FlowContext& ctx = r.engine->Context();
  FlowActor& a = r.engine->Actor(e);
  std::int32_t out = 0;
  // Screen positions (mode 2) and stage positions (mode 1) of the centre.
  for (int mode : {2, 1}) {
    for (int value : {200, 257, 96}) {
      ASSERT_EQ(WritePosition(ctx, a, 0, value, mode, 0), 1) << mode << " " << value;
      ASSERT_TRUE(ReadPositionX(ctx, &a, mode, nullptr, out));
      EXPECT_EQ(out, value) << "x mode " << mode;
      ASSERT_EQ(WritePosition(ctx, a, 1, value - 40, mode, 0), 1);
      ASSERT_TRUE(ReadPositionY(ctx, &a, mode, 0, nullptr, out));
      EXPECT_EQ(out, value - 40) << "y mode " << mode;
    }
  }
  // The feet reference reads the drawn rectangle's last row less 15 and a
  // write puts that point back: the value reads back in both modes, and
  // writing what was read leaves the character where it was.
  for (int mode : {2, 1}) {
    for (int value : {200, 257, 96}) {
      ASSERT_EQ(WritePosition(ctx, a, 1, value, mode, 1), 1) << mode << " " << value;
      ASSERT_TRUE(ReadPositionY(ctx, &a, mode, 1, nullptr, out));
      EXPECT_EQ(out, value) << "y feet mode " << mode;
      const int top = e.m_rcScreen[1];
      ASSERT_TRUE(ReadPositionY(ctx, &a, 2, 1, nullptr, out));
      EXPECT_EQ(out, top + e.m_nDrawH - 16);
      ASSERT_EQ(WritePosition(ctx, a, 1, out, 2, 1), 1);
      EXPECT_EQ(e.m_rcScreen[1], top) << "y feet mode " << mode << " " << value;
    }
  }
  // A screen warp holds the character at its new screen position.
  WritePosition(ctx, a, 0, 200, 1, 0);
  EXPECT_EQ(e.m_bOverrideX, 0);  // the last write was absolute
  WritePosition(ctx, a, 0, 300, 2, 0);
  EXPECT_EQ(e.m_bOverrideX, 1);
  EXPECT_EQ(e.m_nOverrideX + e.m_nDrawW / 2, 300);
  // Relative: from the current position.
  const double x = e.m_dX;
  ASSERT_EQ(WritePosition(ctx, a, 0, 10, 0, 0), 1);
  EXPECT_DOUBLE_EQ(e.m_dX, x + 10);
  // Into the floor (row 11 of the stage): refused.
  EXPECT_EQ(WritePosition(ctx, a, 1, 11 * 32 + 16, 1, 0), 0);
}

TEST(Warp, HostileMoveBlocksStayInsideTheStage) {
  ObjRig r;
  PlacedChara& e = r.Nth(0);
  const std::int16_t extremes[] = {-32768, -1, 0, 32767};
  for (int mode : {0, 1, 5, 6, 255})
    for (int ref : {0, 1, 2, 3, 200})
      for (int unit : {0, 1, 7})
        for (std::int16_t v : extremes) {
          FlowCommand c = r.Warp(mode, (v & 0xFF), v);
          cEdMove& m = *c.m_Move.Get();
          m.m_byCoordSystem = static_cast<std::uint8_t>(ref);
          m.m_byUnit = static_cast<std::uint8_t>(unit);
          m.m_byRefPoint = static_cast<std::uint8_t>(unit);
          m.m_sTargetX = m.m_sTargetY = m.m_sTargetDotX = m.m_sTargetDotY = v;
          m.m_sDistanceStep = v;
          e.m_sCopyIndex = static_cast<std::int16_t>(v);
          r.Run(e, c);
          ASSERT_TRUE(e.IsInsideBounds(0)) << mode << " " << ref << " " << unit << " " << v;
          ASSERT_TRUE(r.slot[0] == 1 || r.slot[0] == 2);
        }
}

TEST(StatusOperation2, StateValuesScrollAndResults) {
  ObjRig r;
  PlacedChara& e = r.Nth(0);
  PlacedChara& other = r.Nth(1);
  e.m_vecTarget.At(1) = &other;
  auto op = [&](Chara& who, int subject, int what, int v) {
    r.slot[0] = r.slot[1] = -1;
    r.Run(who, Cmd(kFlowCmdStatusOperation2, 0, 0, {subject, what, v, 0, 0, 1}));
    return r.slot[0];
  };
  EXPECT_EQ(op(e, 0, 1, 1), 1);
  EXPECT_EQ(e.m_Def.m_byTransparent, 1);
  EXPECT_EQ(op(e, 0, 2, 1), 1);
  EXPECT_EQ(e.m_Def.m_byFacingMoves, 1);
  // What 4 is the invincibility state; the appearance latch stays.
  e.m_byFlag = 1;
  EXPECT_EQ(op(e, 0, 4, 2), 1);
  EXPECT_EQ(e.m_Def.m_byInvincible, 2);
  EXPECT_EQ(e.m_byFlag, 1);
  EXPECT_EQ(op(e, 0, 6, 1), 1);
  EXPECT_EQ(e.m_Def.m_byScrollSync, 1);
  EXPECT_EQ(e.m_bWithScroll, 1);
  // Move type only for the hero.
  EXPECT_EQ(op(e, 0, 3, 1), 2);
  // Size factor: 2 doubles the picture, 11 (past what the editor offers)
  // makes it eleven times as wide; 0, what the signed byte cannot hold
  // (128 to 255, 256, 300) and -1 are ignored.
  const int w = e.m_nDrawW;
  EXPECT_EQ(op(e, 0, 5, 11), 1);
  EXPECT_EQ(e.m_nDrawW, 11 * w);
  EXPECT_EQ(e.Scale(), 11);
  EXPECT_EQ(op(e, 0, 5, 2), 1);
  EXPECT_EQ(e.m_nDrawW, 2 * w);
  EXPECT_EQ(e.Scale(), 2);
  EXPECT_EQ(op(e, 0, 5, 127), 1);
  EXPECT_EQ(e.Scale(), 127);
  EXPECT_EQ(op(e, 0, 5, 2), 1);
  for (int bad : {0, 128, 200, 255, 256, 300, -1}) {
    EXPECT_EQ(op(e, 0, 5, bad), 2) << bad;
    EXPECT_EQ(e.Scale(), 2);
  }
  // Target 2 (slot 1) dies: a removal request and the death check.
  r.S().m_bDeathCheck = 0;
  EXPECT_EQ(op(e, 2, 0, 0), 1);
  EXPECT_EQ(other.m_bRemoveRequest, 1);
  EXPECT_EQ(r.S().m_bDeathCheck, 1);
  // An empty slot: result 2; nothing without the store flag.
  EXPECT_EQ(op(e, 3, 1, 0), 2);
  r.slot[0] = 7;
  r.Run(e, Cmd(kFlowCmdStatusOperation2, 0, 0, {3, 1, 0, 0, 0, 0}));
  EXPECT_EQ(r.slot[0], 7);
  // Subject 5: the automatic scroll on and off with the stage's speed.
  r.S().MutableSt().m_nAutoScrollSpeedX = 10;
  EXPECT_EQ(op(e, 5, 0, 1), 1);
  EXPECT_EQ(r.S().St().m_nAutoScrollX, 1);
  EXPECT_NE(r.S().m_AxisX.m_dSpeed, 0);
  EXPECT_EQ(op(e, 5, 0, 0), 1);
  EXPECT_EQ(r.S().m_AxisX.m_dSpeed, 0);
  // A "what" no row names changes nothing and stores 1, on a character and
  // on the scroll; a subject no selector names stores 2.
  EXPECT_EQ(op(e, 0, 99, 1), 1);
  EXPECT_EQ(op(e, 0, -1, 1), 1);
  EXPECT_EQ(e.m_Def.m_byTransparent, 1);
  EXPECT_EQ(op(e, 5, 7, 1), 1);
  EXPECT_EQ(r.S().St().m_nAutoScrollX, 0);
  EXPECT_EQ(r.S().St().m_nAutoScrollY, 0);
  EXPECT_EQ(op(e, -3, 1, 1), 2);
}

TEST(Disappear, DescendantsDieDownTheGenerations) {
  ObjRig r;
  PlacedChara& a = r.Nth(0);
  PlacedChara& b = r.Nth(1);
  PlacedChara& c = r.Nth(2);
  b.InitLinks(&a);
  c.InitLinks(&b);
  ShotObject* sword = r.S().SpawnSword(c, cEdShot{});
  ASSERT_NE(sword, nullptr);
  // What 2 kills the children and grandchildren, not the character, and
  // leaves the shots; the counts go into both flow variables.
  r.Run(a, Cmd(kFlowCmdDisappear, 0, 0, {2, 0, 1, 1}));
  EXPECT_EQ(a.m_bRemoveRequest, 0);
  EXPECT_EQ(b.m_bRemoveRequest, 1);
  EXPECT_EQ(c.m_bRemoveRequest, 1);
  EXPECT_EQ(sword->m_bRemoved, 0);
  EXPECT_EQ(r.slot[0], 2);
  EXPECT_EQ(r.slot[1], 0);
  // What 5 also takes the children's attached shots.
  b.m_bRemoveRequest = c.m_bRemoveRequest = 0;
  r.Run(a, Cmd(kFlowCmdDisappear, 0, 0, {5, 0, 1, 1}));
  EXPECT_EQ(sword->m_bRemoved, 1);
  EXPECT_EQ(r.slot[0], 2);
  EXPECT_EQ(r.slot[1], 1);
}

TEST(Disappear, LayersAttachedShotsAndLoopingFamilies) {
  ObjRig r;
  PlacedChara& a = r.Nth(0);
  PlacedChara& b = r.Nth(1);
  // A family whose links loop ends (each character is visited once).
  b.InitLinks(&a);
  a.InitLinks(&b);
  r.Run(a, Cmd(kFlowCmdDisappear, 0, 0, {2, 0, 1, 0}));
  EXPECT_EQ(b.m_bRemoveRequest, 1);
  a.m_bRemoveRequest = b.m_bRemoveRequest = 0;
  // What 3: the character's own attached shots.
  ShotObject* sword = r.S().SpawnSword(a, cEdShot{});
  r.Run(a, Cmd(kFlowCmdDisappear, 0, 0, {3, 0, 1, 1}));
  EXPECT_EQ(sword->m_bRemoved, 1);
  EXPECT_EQ(r.slot[1], 1);
  // What 0 on an empty layer counts 0 and 0; on the characters' layer every one goes.
  const int layer = a.m_nKind;
  const int empty = (layer + 1) % kKinds;
  r.Run(a, Cmd(kFlowCmdDisappear, 0, 0, {0, empty, 1, 1}));
  EXPECT_EQ(r.slot[0], 0);
  EXPECT_EQ(r.slot[1], 0);
  r.Run(a, Cmd(kFlowCmdDisappear, 0, 0, {0, layer, 1, 1}));
  EXPECT_EQ(r.slot[0], 3);
  EXPECT_EQ(a.m_bRemoveRequest, 1);
  // Layers and kinds outside the tables do nothing.
  for (int bad : {-1, 8, 99, 2147483647}) {
    r.Run(a, Cmd(kFlowCmdDisappear, 0, 0, {0, bad, 1, 1}));
    EXPECT_EQ(r.slot[0], 0);
    r.Run(a, Cmd(kFlowCmdDisappear, 0, 0, {1, bad, 1, 1}));
    r.Run(a, Cmd(kFlowCmdDisappear, 0, 0, {bad, 0, 1, 1}));
    EXPECT_EQ(r.slot[1], 0);
  }
}

// Only characters that take part now go: a child far off screen, not yet
// active, survives its parent's disappear of what 2 and a whole-layer
// disappear; the one in view goes; the hero always takes part.
TEST(Disappear, TakesOnlyActiveCharactersAndTheHero) {
  ObjRig r({"........................................", "........................................",
            "..H......E.........................E....", "........................................",
            "########################################"});
  PlacedChara& a = r.Nth(0);
  PlacedChara& far = r.Nth(1);
  ASSERT_EQ(a.m_bActive, 1);
  ASSERT_EQ(far.m_bPresent, 1);
  ASSERT_EQ(far.m_bActive, 0);
  far.InitLinks(&a);
  r.Run(a, Cmd(kFlowCmdDisappear, 0, 0, {2, 0, 1, 1}));
  EXPECT_EQ(far.m_bRemoveRequest, 0);
  EXPECT_EQ(r.slot[0], 0);
  r.Run(a, Cmd(kFlowCmdDisappear, 0, 0, {0, a.m_nKind, 1, 1}));
  EXPECT_EQ(a.m_bRemoveRequest, 1);
  EXPECT_EQ(far.m_bRemoveRequest, 0);
  EXPECT_EQ(r.slot[0], 1);
  Hero& h = r.rig.hero();
  ASSERT_GT(h.m_nHp, 0);
  r.Run(a, Cmd(kFlowCmdDisappear, 0, 0, {0, h.m_nKind, 1, 1}));
  EXPECT_EQ(h.m_nHp, 0);
}

TEST(SetTarget, NoMatchEmptiesOrKeepsAndChildren) {
  ObjRig r;
  PlacedChara& a = r.Nth(0);
  PlacedChara& b = r.Nth(1);
  Hero& h = r.rig.hero();
  const int empty = (a.m_nKind + 1) % kKinds;
  auto set = [&](int slot, int choice, int layer, int link) {
    std::vector<std::int32_t> p(17, 0);
    p[0] = slot;
    p[1] = choice;
    p[2] = layer;
    p[15] = link;
    p[16] = 1;
    r.Run(a, Cmd(kFlowCmdSetTarget, 0, 0, p));
  };
  ASSERT_EQ(a.m_vecTarget.At(0), &h);
  // Nearest in an empty layer, link mode 1: kept; link mode 0: emptied.
  set(0, 2, empty, 1);
  EXPECT_EQ(a.m_vecTarget.At(0), &h);
  EXPECT_EQ(r.slot[0], 1);
  EXPECT_EQ(r.slot[1], 2);
  set(0, 2, empty, 0);
  EXPECT_EQ(a.m_vecTarget.At(0), nullptr);
  EXPECT_EQ(r.slot[0], 2);
  EXPECT_EQ(r.slot[1], 1);
  // The hero's back link went with it.
  for (const LinkEntry& l : h.m_vecLinkedBy) EXPECT_FALSE(l.chara == &a && l.role == 0);
  // Choice 6: the first matching child; 4: the parent.
  b.InitLinks(&a);
  set(1, 6, a.m_nKind, 0);
  EXPECT_EQ(a.m_vecTarget.At(1), &b);
  std::vector<std::int32_t> p(17, 0);
  p[0] = 2;
  p[1] = 4;
  r.Run(b, Cmd(kFlowCmdSetTarget, 0, 0, p));
  EXPECT_EQ(b.m_vecTarget.At(2), &a);
  // A slot outside 0..3 changes nothing.
  set(7, 0, 0, 0);
  set(-1, 0, 0, 0);
}

}  // namespace

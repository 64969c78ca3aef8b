// Parameter arrangement: the table, the value sources, bounds and range checks.
#include <gtest/gtest.h>

#include "flow/arrangement.h"
#include "tests/flow/flow_stub.h"
#include "tests/support/testkit.h"

namespace {

CheckedArray<std::int32_t> Entry(int type, int row, int op, int source, int index) {
  return CheckedArray<std::int32_t>{type, row, op, source, index};
}

FlowCommand Command(int kind, int params, bool shot = false, bool move = false) {
  FlowCommand c;
  c.m_byKind = static_cast<std::uint8_t>(kind);
  c.m_vecParams.assign(static_cast<std::size_t>(params), 0);
  if (shot) c.m_Shot.Create();
  if (move) c.m_Move.Create();
  return c;
}

struct Fixture {
  testkit::ScratchDir scratch;
  StubStage stage;
  StubActor a;
  void Apply(FlowCommand& c, CheckedArray<std::int32_t> e) { ApplyParamChange(stage, c, e, &a); }
};

TEST(Arrangement, TableShape) {
  const auto& t = GetActionParamTable();
  const int rows[40] = {0, 0, 6, 0, 0, 6, 6, 0, 0, 1, 1, 32, 7, 8, 10, 9, 0, 5, 0, 5,
                        6, 3, 5, 0, 1, 1, 2, 0, 0, 6, 1, 1, 7, 4, 1, 1, 1, 0, 0, 0};
  for (int i = 0; i < 40; ++i) EXPECT_EQ(static_cast<int>(t[static_cast<std::size_t>(i)].size()), rows[i]) << i;
  EXPECT_STREQ(t[11][19].label, "速度");
  EXPECT_EQ(t[11][19].lower, -200);
  EXPECT_STREQ(t[22][4].label, "変数（右辺）");
}

TEST(Arrangement, EdgeCases) {
  Fixture f;
  // Shot speed 180 + stage variable 50 stops at the row's bound 200.
  FlowCommand shot = Command(11, 0, true);
  shot.m_Shot->m_sSpeed = 180;
  f.stage.stageVars[1] = 50;
  f.Apply(shot, Entry(11, 19, 1, 1, 1));
  EXPECT_EQ(shot.m_Shot->m_sSpeed, 200);

  // Two entries apply in order: set to fA, then add a character variable.
  ArrangementList list;
  f.stage.slotValues[0] = 30;
  f.a.vars[2] = 5;
  list.Append(Entry(11, 19, 0, 3, 1));
  list.Append(Entry(11, 19, 1, 2, 2));
  ApplyArrangements(f.stage, list, shot, &f.a);
  EXPECT_EQ(shot.m_Shot->m_sSpeed, 35);

  // An entry for another type changes nothing.
  FlowCommand bgm = Command(36, 2);
  f.Apply(bgm, Entry(35, 0, 0, 1, 1));
  EXPECT_EQ(bgm.m_vecParams[0], 0);

  // Division by a variable holding 0 leaves the value (then clamped).
  shot.m_Shot->m_nPower = 77;
  f.Apply(shot, Entry(11, 28, 4, 1, 2));
  EXPECT_EQ(shot.m_Shot->m_nPower, 77);
  // 100000 x 100000 saturates at the row's upper bound.
  shot.m_Shot->m_nPower = 100000;
  f.stage.stageVars[3] = 100000;
  f.Apply(shot, Entry(11, 28, 3, 1, 3));
  EXPECT_EQ(shot.m_Shot->m_nPower, 999999);

  // A sound number equal to the number of project sounds is not written.
  FlowCommand se = Command(35, 1);
  f.stage.stageVars[4] = 10;
  f.Apply(se, Entry(35, 0, 0, 1, 4));
  EXPECT_EQ(se.m_vecParams[0], 0);
  f.stage.stageVars[4] = 9;
  f.Apply(se, Entry(35, 0, 0, 1, 4));
  EXPECT_EQ(se.m_vecParams[0], 9);
  // The command's own sound field of a jump.
  FlowCommand jump = Command(10, 5);
  f.Apply(jump, Entry(10, 0, 0, 1, 4));
  EXPECT_EQ(jump.m_sSound, 9);
}

TEST(Arrangement, DroppedChanges) {
  Fixture f;
  f.stage.stageVars[1] = 5;
  // Commands without the block their row needs; the item command of type 0 aims at type 15.
  FlowCommand bare = Command(11, 0);
  f.Apply(bare, Entry(11, 19, 0, 1, 1));
  FlowCommand noMove = Command(2, 0);
  f.Apply(noMove, Entry(2, 0, 0, 1, 1));
  FlowCommand item0 = Command(0, 0);
  item0.m_byItemFlag = 1;
  f.Apply(item0, Entry(15, 0, 0, 1, 1));
  EXPECT_FALSE(bare.m_Shot);

  // Rows that do not exist and types without rows.
  FlowCommand se = Command(35, 1);
  f.Apply(se, Entry(35, 1, 0, 1, 1));
  FlowCommand circle = Command(4, 0, false, true);
  f.Apply(circle, Entry(4, 0, 0, 1, 1));
  EXPECT_EQ(se.m_vecParams[0], 0);

  // Source indexes out of range: 0, the list size, flow variable 3, an unknown source.
  f.Apply(se, Entry(35, 0, 0, 1, 0));
  f.Apply(se, Entry(35, 0, 0, 1, 1000));
  f.Apply(se, Entry(35, 0, 0, 3, 3));
  f.Apply(se, Entry(35, 0, 0, 4, 1));
  EXPECT_EQ(se.m_vecParams[0], 0);
  EXPECT_TRUE(testkit::ReportLines().size() <= 1);  // nothing went through a bad index

  // Item commands: item type 20 (sound effect) takes entries of type 35.
  FlowCommand itemSe = Command(20, 1);
  itemSe.m_byItemFlag = 1;
  f.Apply(itemSe, Entry(35, 0, 0, 1, 1));
  EXPECT_EQ(itemSe.m_vecParams[0], 5);
}

TEST(Arrangement, PalettesAndFormationBounds) {
  Fixture f;
  // Summons index the palette their block names: 0 common (5 entries here), 1 stage (3).
  FlowCommand summon = Command(14, 1, true);
  f.stage.stageVars[1] = 4;
  f.Apply(summon, Entry(14, 0, 0, 1, 1));
  EXPECT_EQ(summon.m_Shot->m_sSummonIndex, 4);
  summon.m_Shot->m_sSummonIndex = 0;
  summon.m_Shot->m_bySummonPalette = 1;
  f.Apply(summon, Entry(14, 0, 0, 1, 1));
  EXPECT_EQ(summon.m_Shot->m_sSummonIndex, 0);

  // Shot items: 1 common, 2 stage, 0 no palette (nothing to test).
  FlowCommand shot = Command(11, 0, true);
  shot.m_Shot->m_byItemPalette = 2;
  f.Apply(shot, Entry(11, 31, 0, 1, 1));
  EXPECT_EQ(shot.m_Shot->m_sItemIndex, 0);
  shot.m_Shot->m_byItemPalette = 1;
  f.Apply(shot, Entry(11, 31, 0, 1, 1));
  EXPECT_EQ(shot.m_Shot->m_sItemIndex, 4);

  // Item get: parameter 0 = 0 common, 1 stage.
  FlowCommand get = Command(25, 2);
  get.m_vecParams[0] = 1;
  f.Apply(get, Entry(25, 0, 0, 1, 1));
  EXPECT_EQ(get.m_vecParams[1], 0);
  get.m_vecParams[0] = 0;
  f.Apply(get, Entry(25, 0, 0, 1, 1));
  EXPECT_EQ(get.m_vecParams[1], 4);

  // The formation's own bounds: pattern 2, parameter 0 is an angle 0..180.
  shot.m_Shot->m_byPattern = 2;
  f.stage.stageVars[2] = 500;
  f.Apply(shot, Entry(11, 2, 0, 1, 2));
  EXPECT_EQ(shot.m_Shot->m_asPatternParam[0], 180);

  // Status operation variable rows: a flow variable index above 2 is not written.
  FlowCommand op = Command(22, 25);
  op.m_vecParams[0] = 2;
  f.stage.stageVars[3] = 3;
  f.Apply(op, Entry(22, 0, 0, 1, 3));
  EXPECT_EQ(op.m_vecParams[5], 0);
  op.m_vecParams[0] = 1;
  op.m_vecParams[1] = 1;
  f.Apply(op, Entry(22, 0, 0, 1, 3));
  EXPECT_EQ(op.m_vecParams[2], 3);
  // The right side names a character variable: below the executing character's 9.
  op.m_vecParams[7] = 2;
  f.stage.stageVars[3] = 9;
  f.Apply(op, Entry(22, 4, 0, 1, 3));
  EXPECT_EQ(op.m_vecParams[12], 0);
}

}  // namespace

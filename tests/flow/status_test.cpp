// The status condition and the status operation.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "core/random.h"
#include "flow/status.h"
#include "stagedata/condition.h"
#include "tests/flow/flow_stub.h"
#include "tests/support/testkit.h"

namespace {

struct Fixture {
  testkit::ScratchDir scratch;
  StubStage stage;
  StubActor a, b;
  Fixture() {
    b.hp = 30;
    b.maxHp = 30;
    a.targets[1] = &b;
  }
  // A status operation with its 25 parameters, given as {index, value} pairs.
  static FlowCommand Op(std::initializer_list<std::pair<int, int>> params) {
    FlowCommand c;
    c.m_byKind = 22;
    c.m_vecParams.assign(25, 0);
    for (auto [i, v] : params) c.m_vecParams[static_cast<std::size_t>(i)] = v;
    return c;
  }
  int Run(FlowCommand c) { return ApplyStatusOperation(stage, &a, c, stage.slotValues); }
};

enum P { LeftKind = 0, Scope = 1, Index = 2, Subject = 3, Selector = 4, FlowVar = 5, Operator = 6, Source = 7,
         Constant = 8, RandLo = 9, RandHi = 10, RSubject = 13, RSelector = 14, Percent = 16, HpMode = 17,
         SkipState = 19, WriteMode = 20, Record = 24 };

TEST(StatusOperation, EdgeCases) {
  {
    Fixture f;  // unlimited lives cannot change: with the record flag {2, 0}
    f.stage.lives = 999999;
    f.stage.slotValues[0] = 5;
    f.stage.slotValues[1] = 6;
    EXPECT_EQ(f.Run(Fixture::Op({{Subject, 5}, {Selector, 4}, {Operator, 1}, {Constant, 50}, {Record, 1}})), 0);
    EXPECT_EQ(f.stage.lives, 999999);
    EXPECT_EQ(f.stage.slotValues[0], 2);
    EXPECT_EQ(f.stage.slotValues[1], 0);
  }
  {
    Fixture f;
    EXPECT_EQ(f.Run(Fixture::Op({{Selector, 8}, {Constant, 9}, {FlowVar, 0}})), 1);
    EXPECT_EQ(f.a.layer, 7);
    f.a.impact = -5;
    EXPECT_EQ(f.Run(Fixture::Op({{Selector, 12}, {Operator, 2}, {Constant, 30}})), 1);
    EXPECT_EQ(f.a.impact, -20);
  }
  {
    Fixture f;  // target 1's HP to 0: the death check, through its HP change operation
    EXPECT_EQ(f.Run(Fixture::Op({{Subject, 1}, {Selector, 1}, {Constant, 0}, {HpMode, 0}})), 1);
    EXPECT_EQ(f.b.hp, 0);
    EXPECT_EQ(f.b.hpChanges, std::vector<std::int32_t>{-30});
    EXPECT_EQ(f.stage.deathChecks, 1);
    // The executing character's own HP sets no death check.
    EXPECT_EQ(f.Run(Fixture::Op({{Selector, 1}, {Constant, 0}})), 1);
    EXPECT_EQ(f.stage.deathChecks, 1);
  }
  {
    Fixture f;  // flow variable 1 with the record flag: {1, change}
    f.stage.slotValues[0] = 10;
    EXPECT_EQ(f.Run(Fixture::Op({{LeftKind, 2}, {FlowVar, 1}, {Operator, 1}, {Constant, 5}, {Record, 1}})), 1);
    EXPECT_EQ(f.stage.slotValues[0], 1);
    EXPECT_EQ(f.stage.slotValues[1], 5);
  }
  {
    Fixture f;  // after a stage status, parameter 5 also applies the operation to a flow variable
    f.stage.slotValues[1] = 100;
    EXPECT_EQ(f.Run(Fixture::Op({{Subject, 5}, {Selector, 3}, {Operator, 1}, {Constant, 7}, {FlowVar, 2}})), 1);
    EXPECT_EQ(f.stage.score, 7);
    EXPECT_EQ(f.stage.slotValues[1], 107);
  }
  {
    Fixture f;  // HP as a percentage of the maximum (mode 1); sight only for the hero
    EXPECT_EQ(f.Run(Fixture::Op({{Selector, 1}, {Operator, 2}, {Constant, 25}, {HpMode, 1}})), 1);
    EXPECT_EQ(f.a.hp, 25);
    EXPECT_EQ(f.Run(Fixture::Op({{Selector, 10}, {Constant, 4}, {Record, 1}})), 0);
    f.a.hero = true;
    EXPECT_EQ(f.Run(Fixture::Op({{Selector, 10}, {Constant, 44}})), 1);
    EXPECT_EQ(f.a.sight, 40);
    EXPECT_EQ(f.a.sightRefreshes, 1);
  }
  {
    Fixture f;  // maximum HP lowers HP; the skip option on a character in a special state
    EXPECT_EQ(f.Run(Fixture::Op({{Selector, 3}, {Constant, 20}})), 1);
    EXPECT_EQ(f.a.hp, 20);
    f.a.stateBytes[4] = 1;
    EXPECT_EQ(f.Run(Fixture::Op({{Selector, 3}, {Constant, 90}, {SkipState, 1}})), 0);
    EXPECT_EQ(f.a.maxHp, 20);
  }
  {
    Fixture f;  // positions go through the warp; a failed warp gives slot [0] = 2
    f.stage.warpResult = 0;
    EXPECT_EQ(f.Run(Fixture::Op({{Selector, 6}, {Operator, 1}, {Constant, 5}, {WriteMode, 2}, {Record, 1}})), 1);
    ASSERT_EQ(f.stage.warps.size(), 1u);
    EXPECT_EQ(f.stage.warps[0].move.m_sTargetX, 105);
    EXPECT_EQ(f.stage.slotValues[0], 2);
    EXPECT_EQ(f.stage.slotValues[1], 5);
  }
  {
    Fixture f;  // the random operand is drawn before the (missing) subject fails
    SeedRand(1);
    EXPECT_EQ(f.Run(Fixture::Op({{Subject, 2}, {Selector, 11}, {Source, 1}, {RandLo, 1}, {RandHi, 9}})), 0);
    EXPECT_NE(GetRandState(), 1u);
    // Right operand from target 1's HP; left a stage variable.
    EXPECT_EQ(f.Run(Fixture::Op({{LeftKind, 1}, {Scope, 1}, {Index, 3}, {Source, 2}, {RSubject, 1}, {RSelector, 1}})), 1);
    EXPECT_EQ(f.stage.stageVars[3], 30);
    // A percentage of the old value.
    EXPECT_EQ(f.Run(Fixture::Op({{LeftKind, 1}, {Scope, 1}, {Index, 3}, {Operator, 1}, {Constant, 50}, {Percent, 1}})), 1);
    EXPECT_EQ(f.stage.stageVars[3], 45);
  }
}

Condition Status(int selector, int op, int value) {
  Condition c;
  c.m_byKind = 4;
  c.m_byLeftItem = static_cast<std::uint8_t>(selector);
  c.m_byCompare = static_cast<std::uint8_t>(op);
  c.m_nValue = value;
  return c;
}

TEST(StatusCondition, OperandsAndPercentages) {
  Fixture f;
  f.a.hp = 30;
  Condition c = Status(1, 3, 30);  // HP <= 30 % of the maximum
  c.m_byPercent = 1;
  EXPECT_EQ(EvalOperand(f.stage, c, &f.a, nullptr), 1);
  f.a.hp = 31;
  c.m_nValue = 30;
  EXPECT_EQ(EvalOperand(f.stage, c, &f.a, nullptr), 0);

  // A percentage on another status compares with 0 (then its range).
  Condition layer = Status(8, 0, 50);
  layer.m_byPercent = 1;
  f.a.layer = 0;
  EXPECT_EQ(EvalOperand(f.stage, layer, &f.a, nullptr), 1);

  // The right operand overwrites the compare value; the time reads 0 without a limit.
  Condition t = Status(1, 4, 0);
  t.m_byRightSource = 2;
  t.m_byRightWhose = 5;
  t.m_byRightItem = 0;
  f.stage.timeLimit = false;
  EXPECT_EQ(EvalOperand(f.stage, t, &f.a, nullptr), 1);
  EXPECT_EQ(t.m_nValue, 0);

  // Byte statuses compare as signed bytes; an empty target fails.
  Condition id = Status(5, 0, 5);
  EXPECT_EQ(EvalOperand(f.stage, id, &f.a, nullptr), 1);
  id.m_byLeftWhose = 3;
  EXPECT_EQ(EvalOperand(f.stage, id, &f.a, nullptr), 0);

  // Flow variables need a slot.
  Condition fv = Status(0, 0, 4);
  fv.m_byLeftSource = 2;
  fv.m_byLeftFlowVar = 2;
  std::int32_t slot[2] = {0, 4};
  EXPECT_EQ(EvalOperand(f.stage, fv, &f.a, slot), 1);
  EXPECT_EQ(EvalOperand(f.stage, fv, &f.a, nullptr), 0);

  // Positions: relative to the executing character; absolute adds the view less the margin.
  Condition x = Status(6, 0, 60);
  x.m_byLeftWhose = 1;
  f.b.centreX = 160;
  EXPECT_EQ(EvalOperand(f.stage, x, &f.a, nullptr), 1);
  x.m_byLeftCoord = 1;
  x.m_nValue = 160;
  EXPECT_EQ(EvalOperand(f.stage, x, &f.a, nullptr), 1);
  Condition y = Status(7, 0, 200);  // the last row 215, less 15
  y.m_byLeftCoord = 2;
  y.m_byLeftYRef = 1;
  EXPECT_EQ(EvalOperand(f.stage, y, &f.a, nullptr), 1);
}

}  // namespace

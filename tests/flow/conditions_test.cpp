// Comparison helpers, condition kinds, condition lists and the latch.
#include <gtest/gtest.h>

#include <climits>

#include "core/random.h"
#include "flow/compare.h"
#include "flow/conditions.h"
#include "stagedata/condition.h"
#include "tests/flow/flow_stub.h"
#include "tests/support/testkit.h"

namespace {

// Each row holds two operands, an operator code and the expected 0 or 1; codes 6 and 7 disagree on
// 17 and 0 and on -7 and 7, and code 8 yields 0 even for equal operands.
TEST(Compare, OperatorTable) {
  struct Case {
    std::int32_t x, y;
    int op, expect;
  } cases[] = {
      {3, 3, 0, 1},   {3, 4, 1, 1},   {4, 4, 2, 1},  {4, 5, 3, 1},   {5, 4, 4, 1},     {4, 5, 5, 1},
      {5, 5, 4, 0},   {17, 0, 6, 1},  {17, 0, 7, 0}, {-7, 7, 6, 1},  {-7, 7, 7, 0},    {10, 3, 7, 1},
      {10, -5, 6, 1}, {INT_MIN, -1, 6, 1}, {INT_MIN, -1, 7, 0}, {1, 1, 8, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareByOperator(c.x, c.y, c.op), c.expect) << c.x << " op" << c.op << " " << c.y;
  // 200 and -56 count as equal because both narrow to the same 8-bit value (200 - 256 = -56);
  // 65535 and -1 match the same way in 16 bits.
  EXPECT_EQ(CompareBytesByOperator(200, -56, 0), 1);
  EXPECT_EQ(CompareShortsByOperator(65535, -1, 0), 1);
}

TEST(Compare, PercentOf) {
  // 50 % of 3 is 1.5: the last argument 1 rounds it away from zero to 2 (or -2), while 0 truncates
  // to 1 (or -1).
  EXPECT_EQ(PercentOf(50, 3, 1), 2);
  EXPECT_EQ(PercentOf(-50, 3, 1), -2);
  EXPECT_EQ(PercentOf(50, 3, 0), 1);
  EXPECT_EQ(PercentOf(-50, 3, 0), -1);
  EXPECT_EQ(PercentOf(50, -3, 1), -2);
  // 100000 * 100000 = 10^10 overflows int32, so the result 10^8 shows the product is taken in a
  // wider type before dividing by 100.
  EXPECT_EQ(PercentOf(100000, 100000, 0), 100000000);  // the product leaves int32
  // Results beyond the int32 range saturate at INT_MAX or INT_MIN instead of wrapping.
  EXPECT_EQ(PercentOf(INT_MAX, INT_MAX, 0), INT_MAX);
  EXPECT_EQ(PercentOf(INT_MIN, INT_MAX, 0), INT_MIN);
}

// ApplyOperator writes the result back into v and returns it, clipped to [lo, hi]; for example,
// 180 with 50 under code 1 gives 230, clipped to 200.
TEST(Compare, ApplyOperator) {
  struct Case {
    std::int32_t v, a;
    int op;
    std::int32_t lo, hi, expect;
  } cases[] = {
      {180, 50, 1, -200, 200, 200},         {10, 7, 0, 0, 100, 7},      {10, 7, 2, 0, 100, 3},
      {100000, 100000, 3, -999999, 999999, 999999}, {100000, -100000, 3, -999999, 999999, -999999},
      {65536, 65536, 3, INT_MIN, INT_MAX, INT_MAX}, {10, 0, 4, 0, 100, 10}, {10, 0, 5, 0, 100, 10},
      {10, 3, 4, 0, 100, 3},               {10, 3, 5, 0, 100, 1},      {INT_MIN, -1, 4, INT_MIN, INT_MAX, INT_MAX},
      {INT_MIN, -1, 5, INT_MIN, INT_MAX, 0}, {7, 50, 6, 0, 100, 4},    {500, 1, 9, 0, 100, 100},
      {INT_MAX, 1, 1, INT_MIN, INT_MAX, INT_MAX},
  };
  for (const Case& c : cases) {
    std::int32_t v = c.v;
    EXPECT_EQ(ApplyOperator(v, c.a, c.op, c.lo, c.hi), c.expect) << c.v << " op" << c.op << " " << c.a;
    // The in-place update must match the returned value.
    EXPECT_EQ(v, c.expect);
  }
}

// Only kind, left index, value and operator are set; every other field keeps its default.
Condition Cond(int kind, int index, int value, int op) {
  Condition c;
  c.m_byKind = static_cast<std::uint8_t>(kind);
  c.m_sLeftVarIndex = static_cast<std::int16_t>(index);
  c.m_nValue = value;
  c.m_byCompare = static_cast<std::uint8_t>(op);
  return c;
}

TEST(Conditions, VariableKindsAndPercent) {
  testkit::ScratchDir scratch;
  StubStage stage;
  StubActor a;
  stage.common[4] = 9;
  stage.stageVars[2] = -3;
  a.vars[1] = 12;
  // c1 reads common[4] = 9 against 9, c2 reads stage var 2 = -3 against 0, and c3 reads actor var
  // 1 = 12 against 10.
  Condition c1 = Cond(1, 4, 9, 0), c2 = Cond(2, 2, 0, 5), c3 = Cond(3, 1, 10, 4), c8 = Cond(8, 0, 0, 0);
  EXPECT_EQ(TestCondition(stage, c1, &a, nullptr), 1);
  EXPECT_EQ(TestCondition(stage, c2, &a, nullptr), 1);
  EXPECT_EQ(TestCondition(stage, c3, &a, nullptr), 1);
  // The actor-variable kind fails without an actor.
  EXPECT_EQ(TestCondition(stage, c3, nullptr, nullptr), 0);
  EXPECT_EQ(TestCondition(stage, c8, &a, nullptr), 0);
}

TEST(Conditions, StatusBytesAndStates) {
  testkit::ScratchDir scratch;
  StubStage stage;
  StubActor a, b;
  a.targets[1] = &b;
  b.stateBytes[1] = 200;  // unsigned selector
  b.stateBytes[3] = 200;  // signed selector: -56
  // Index 200 is compared with the selected status byte.
  Condition c = Cond(5, 200, 0, 0);
  c.m_byLeftWhose = 1;
  c.m_byLeftItem = 1;
  EXPECT_EQ(TestValueCondition(stage, c, &a), 1);
  c.m_byLeftItem = 3;
  // Item 3 reads the byte as signed (-56), so 200 no longer matches until the index becomes -56.
  EXPECT_EQ(TestValueCondition(stage, c, &a), 0);
  c.m_sLeftVarIndex = -56;
  EXPECT_EQ(TestValueCondition(stage, c, &a), 1);
  c.m_byLeftItem = 7;
  EXPECT_EQ(TestValueCondition(stage, c, &a), 0);
  // targets[2] was never set, so both kinds below see an empty slot.
  c.m_byLeftWhose = 2;  // empty slot
  c.m_byLeftItem = 1;
  EXPECT_EQ(TestValueCondition(stage, c, &a), 0);
  // The stage: the two auto-scroll switches (0 off, 1 on in the stub).
  Condition s = Cond(5, 1, 0, 0);
  s.m_byLeftWhose = 5;
  s.m_byLeftItem = 1;
  EXPECT_EQ(TestValueCondition(stage, s, &a), 1);
  s.m_byLeftItem = 2;
  EXPECT_EQ(TestValueCondition(stage, s, &a), 0);

  // Kind 6: facing, standing, in view, present; operator 1 inverts.
  Condition t = Cond(6, 0, 0, 0);
  b.facesLeft = true;
  t.m_byLeftWhose = 1;
  EXPECT_EQ(TestTargetCondition(stage, t, &a), 1);
  t.m_byLeftItem = 1;
  EXPECT_EQ(TestTargetCondition(stage, t, &a), 0);
  t.m_byCompare = 1;
  EXPECT_EQ(TestTargetCondition(stage, t, &a), 1);
  t.m_byCompare = 0;
  t.m_byLeftItem = 4;  // present
  EXPECT_EQ(TestTargetCondition(stage, t, &a), 1);
  b.outOfPlay = true;
  EXPECT_EQ(TestTargetCondition(stage, t, &a), 0);
  t.m_byLeftWhose = 2;  // an empty slot is not present
  EXPECT_EQ(TestTargetCondition(stage, t, &a), 0);
  t.m_byCompare = 1;
  EXPECT_EQ(TestTargetCondition(stage, t, &a), 1);
  t.m_byLeftItem = 2;  // other states of an empty slot never hold, inverted or not
  EXPECT_EQ(TestTargetCondition(stage, t, &a), 0);
}

TEST(Conditions, ListModesStopAtTheDecisiveCondition) {
  testkit::ScratchDir scratch;
  StubStage stage;
  StubActor a;
  CheckedArray<Condition> list;
  // An empty list passes in mode 0 but fails in modes 1 and 2.
  EXPECT_EQ(TestConditionList(stage, list, 0, &a, nullptr), 1);
  EXPECT_EQ(TestConditionList(stage, list, 1, &a, nullptr), 0);
  EXPECT_EQ(TestConditionList(stage, list, 2, &a, nullptr), 0);

  // A status condition with a random right operand draws one number.
  Condition random = Cond(4, 0, 0, 2);
  random.m_byLeftSource = 1;
  random.m_byRightSource = 1;
  random.m_nRandMin = 1;
  random.m_nRandMax = 10;
  Condition yes = Cond(1, 0, 0, 0), no = Cond(1, 0, 1, 0);

  // Reseeds with 1 before each list, then reports whether the state no longer equals 1, that is,
  // whether the random condition was evaluated.
  auto drawsFor = [&](std::initializer_list<Condition> conds, int mode, int expect) {
    CheckedArray<Condition> l(conds);
    SeedRand(1);
    EXPECT_EQ(TestConditionList(stage, l, mode, &a, nullptr), expect);
    return GetRandState() != 1;
  };
  // In mode 0 a failing first condition ends the list, so no number is drawn; in mode 1 a passing
  // first condition does the same.
  EXPECT_FALSE(drawsFor({no, random}, 0, 0));
  EXPECT_TRUE(drawsFor({yes, random}, 0, 0));
  EXPECT_FALSE(drawsFor({yes, random}, 1, 1));
  EXPECT_TRUE(drawsFor({no, random}, 1, 0));
}

TEST(Conditions, FlowLatch) {
  testkit::ScratchDir scratch;
  StubStage stage;
  StubActor a;
  FlowDef def;
  std::uint8_t latch = 0;
  // An empty list passes and leaves the latch at 0.
  EXPECT_EQ(TestFlowConditions(stage, def, latch, &a, nullptr), 1);  // empty list
  EXPECT_EQ(latch, 0);
  def.m_vecConditions.push_back(Cond(1, 0, 0, 0));
  def.m_byCondMode = 1;
  def.m_byCondLatch = 1;
  EXPECT_EQ(TestFlowConditions(stage, def, latch, &a, nullptr), 1);
  EXPECT_EQ(latch, 1);
  stage.common[0] = 5;  // the condition fails now
  // While m_byCondLatch is on, a latch of 1 keeps the result at 1 even though the condition now
  // fails; once m_byCondLatch is off, the failure shows.
  EXPECT_EQ(TestFlowConditions(stage, def, latch, &a, nullptr), 1);
  def.m_byCondLatch = 0;
  EXPECT_EQ(TestFlowConditions(stage, def, latch, &a, nullptr), 0);
}

}  // namespace

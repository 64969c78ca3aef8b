// The expression language: one table of texts with their results, errors
// and effects, then ExecuteCode's HP and SP handling and the limits.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "core/random.h"
#include "flow/expression.h"
#include "platform/text.h"
#include "tests/flow/flow_stub.h"
#include "tests/support/testkit.h"

namespace {

// Every table row builds a new Fixture, so no row's writes reach the next. The row expectations
// rely on this layout: b sits in a's target slot 1, so tg and tg1 reach b, while tg2 and tg3 find
// no character and fail.
struct Fixture {
  StubStage stage;
  StubActor a;  // the executing character: HP 50/100, SP 10/20
  StubActor b;  // its target 1: HP 30/30
  Fixture() {
    b.hp = 30;
    b.maxHp = 30;
    // The table reads a's x_abs as 100, so the row "v1 = tg.x_rel" expects 160 - 100 = 60.
    b.centreX = 160;
    b.centreY = 180;
    a.targets[1] = &b;
  }
};

// One table entry: the text, the expected return, the expected error box, the expected Failed()
// flag, and two callables, one run before the evaluation and one after it.
struct Row {
  const char* text;
  std::int32_t value;
  const char* box;  // the error box text, or null for none
  bool failed;
  // pre runs after the seeding and before the evaluator is built. It can therefore set
  // compatibility switches, stage values or the hero that the evaluation reads.
  std::function<void(Fixture&)> pre;
  std::function<void(Fixture&)> check;
};

// Table calls pre and check on every row unconditionally. Rows with nothing to set or verify pass
// these instead of an empty std::function, which would throw std::bad_function_call.
void NoPre(Fixture&) {}
void NoCheck(Fixture&) {}

// Some texts appear twice, once with a stage switch set in pre, because the switch changes the
// expected result. For example, 5 - 2 - 1 gives 2 normally and 3 with c752 set.
const Row kRows[] = {
    // Grammar and precedence.
    {"v1 = 3 + 4 * 2", 11, nullptr, false, NoPre, [](Fixture& f) { EXPECT_EQ(f.a.vars[1], 11); }},
    {"S1 = 5 - 2 - 1", 2, nullptr, false, NoPre, [](Fixture& f) { EXPECT_EQ(f.stage.stageVars[1], 2); }},
    {"S1 = 5 - 2 - 1", 3, nullptr, false, [](Fixture& f) { f.stage.switches.c752 = 1; },
     [](Fixture& f) { EXPECT_EQ(f.stage.stageVars[1], 3); }},
    {"1 + 2 + 3", 6, nullptr, false, NoPre, NoCheck},
    {"1 + 2 + 3", 5, nullptr, false, [](Fixture& f) { f.stage.switches.c752 = 1; }, NoCheck},
    {"C3 = ( 2 + 3 ) * 2", 10, nullptr, false, NoPre, [](Fixture& f) { EXPECT_EQ(f.stage.common[3], 10); }},
    {"C3 = (2+3)", 2, nullptr, false, NoPre, [](Fixture& f) { EXPECT_EQ(f.stage.common[3], 2); }},
    {"( 2 + 3 )* 2", 2, nullptr, false, NoPre, NoCheck},
    {"v1 = 2 * (3 + 4)", 14, nullptr, false, NoPre, NoCheck},
    {"  v1   =  -5  ", -5, nullptr, false, NoPre, [](Fixture& f) { EXPECT_EQ(f.a.vars[1], -5); }},
    {"v1 = 1.5", 5, nullptr, false, NoPre, [](Fixture& f) { EXPECT_EQ(f.a.vars[1], 5); }},
    {"", 0, nullptr, false, NoPre, NoCheck},
    {"v1 = - 3", -3, nullptr, false, NoPre, [](Fixture& f) { EXPECT_EQ(f.a.vars[1], 0); }},
    {"v1 = 7 % -3", 1, nullptr, false, NoPre, NoCheck},
    {"v1 = -7 / 2", -3, nullptr, false, NoPre, NoCheck},
    // Character values, their ranges and side effects.
    {"hp = 999999", 100, nullptr, false, NoPre, [](Fixture& f) { EXPECT_EQ(f.a.hp, 100); }},
    {"mhp = 0", 1, nullptr, false, NoPre, [](Fixture& f) {
       // Lowering the maximum to its floor of 1 also pulls the current HP, 50, down to 1.
       EXPECT_EQ(f.a.maxHp, 1);
       EXPECT_EQ(f.a.hp, 1);
     }},
    {"msp = 5", 5, nullptr, false, NoPre, [](Fixture& f) { EXPECT_EQ(f.a.sp, 5); }},
    {"imp = -30", -20, nullptr, false, NoPre, [](Fixture& f) { EXPECT_EQ(f.a.impact, -20); }},
    {"z = 9", 7, nullptr, false, NoPre, [](Fixture& f) { EXPECT_EQ(f.a.layer, 7); }},
    {"cid = 300", 99, nullptr, false, NoPre, [](Fixture& f) { EXPECT_EQ(f.a.charaId, 99); }},
    {"stop = 300", 200, nullptr, false, NoPre, [](Fixture& f) { EXPECT_EQ(f.a.stop, 200); }},
    {"sight = 50", 40, nullptr, false, NoPre, [](Fixture& f) { EXPECT_EQ(f.a.sightRefreshes, 0); }},
    {"sight = 5", 5, nullptr, false, [](Fixture& f) { f.a.hero = true; },
     [](Fixture& f) { EXPECT_EQ(f.a.sightRefreshes, 1); }},
    {"tg.hp = 0", 0, nullptr, false, NoPre, [](Fixture& f) {
       // Writing a target's HP to zero triggers exactly one death check on the stage.
       EXPECT_EQ(f.b.hp, 0);
       EXPECT_EQ(f.stage.deathChecks, 1);
     }},
    {"tg1.v1 = 4", 4, nullptr, false, NoPre, [](Fixture& f) { EXPECT_EQ(f.b.vars[1], 4); }},
    {"tg2.hp = 0", 0, nullptr, true, NoPre, [](Fixture& f) { EXPECT_EQ(f.a.hp, 50); }},
    {"pl.v1 = 3", 0, nullptr, true, NoPre, NoCheck},
    {"pl.v1 = 3", 3, nullptr, false, [](Fixture& f) { f.stage.hero = &f.b; },
     [](Fixture& f) { EXPECT_EQ(f.b.vars[1], 3); }},
    {"sys.hp = 3", 0, nullptr, true, NoPre, NoCheck},
    {"v1 = foo.hp", 50, nullptr, false, NoPre, [](Fixture& f) { EXPECT_EQ(f.a.vars[1], 50); }},
    {"v1 = tg.x_rel", 60, nullptr, false, NoPre, NoCheck},
    {"v1 = x_abs", 100, nullptr, false, NoPre, NoCheck},
    {"v1 = y_scr", 200, nullptr, false, NoPre, NoCheck},
    {"x_scr = 50", 50, nullptr, false, NoPre, [](Fixture& f) {
       // Assigning a screen X does not move the actor directly. It queues exactly one warp, and
       // these fields pin down its move record: X only, target 50, and the given mode, coordinate
       // system, unit, reference point and mirror.
       ASSERT_EQ(f.stage.warps.size(), 1u);
       const cEdMove& m = f.stage.warps[0].move;
       EXPECT_EQ(m.m_byMoveMode, 5);
       EXPECT_EQ(m.m_byUseX, 1);
       EXPECT_EQ(m.m_byUseY, 0);
       EXPECT_EQ(m.m_sTargetX, 50);
       EXPECT_EQ(m.m_byCoordSystem, 2);
       EXPECT_EQ(m.m_byUnit, 1);
       EXPECT_EQ(m.m_byRefPoint, 0);
       EXPECT_EQ(m.m_byMirrorX, 0);
     }},
    {"y_abs = 99999", 16384, nullptr, false, NoPre, [](Fixture& f) {
       // The value is clamped to 16384 both in the return and in the queued move. The absolute
       // coordinate system and reference point also differ from the screen case above.
       ASSERT_EQ(f.stage.warps.size(), 1u);
       EXPECT_EQ(f.stage.warps[0].move.m_sTargetY, 16384);
       EXPECT_EQ(f.stage.warps[0].move.m_byCoordSystem, 1);
       EXPECT_EQ(f.stage.warps[0].move.m_byRefPoint, 2);
     }},
    {"y_rel = 7", 7, nullptr, false, [](Fixture& f) { f.stage.switches.c896 = 1; },
     [](Fixture& f) { EXPECT_EQ(f.stage.warps.at(0).move.m_byRefPoint, 0); }},
    {"x_abs = 100", 100, nullptr, false, [](Fixture& f) { f.stage.switches.c895 = 1; }, [](Fixture& f) {
       // With c895 set, the value goes to the dot field, read back as 84, while the whole-unit
       // field stays 0.
       const cEdMove& m = f.stage.warps.at(0).move;
       EXPECT_EQ(m.m_sTargetX, 0);
       EXPECT_EQ(m.m_sTargetDotX, 84);
       EXPECT_EQ(m.m_byCoordSystem, 1);
     }},
    {"tg3.x_scr = 1", 0, nullptr, true, NoPre, [](Fixture& f) { EXPECT_TRUE(f.stage.warps.empty()); }},
    // Variables and stage values.
    {"fA = 12", 12, nullptr, false, NoPre, [](Fixture& f) { EXPECT_EQ(f.stage.slotValues[0], 12); }},
    {"rB = fA + 1", 8, nullptr, false, [](Fixture& f) { f.stage.slotValues[0] = 7; },
     [](Fixture& f) { EXPECT_EQ(f.stage.slotValues[1], 8); }},
    {"life = 50", 999999, nullptr, false, [](Fixture& f) { f.stage.lives = 999999; },
     [](Fixture& f) { EXPECT_EQ(f.stage.lives, 999999); }},
    {"v1 = life", 100, nullptr, false, [](Fixture& f) { f.stage.lives = 999999; }, NoCheck},
    {"v1 = life", 0, nullptr, false,
     [](Fixture& f) {
       // The same stored 999999 lives reads as 100 in the previous row and as 0 once c819 is set.
       f.stage.lives = 999999;
       f.stage.switches.c819 = 1;
     },
     NoCheck},
    {"life = 150", 99, nullptr, false, NoPre, [](Fixture& f) { EXPECT_EQ(f.stage.lives, 99); }},
    {"scrlx = 500", 480, nullptr, false, NoPre, [](Fixture& f) {
       // The scroll is clamped from 500 to 480 and applied once, with argument 0.
       EXPECT_EQ(f.stage.scrollX, 480);
       EXPECT_EQ(f.stage.scrollApplied, std::vector<int>{0});
     }},
    {"time = -5", 0, nullptr, false, NoPre, [](Fixture& f) { EXPECT_EQ(f.stage.time, 0); }},
    // rand with the generator seeded 1 (first draws 41, 18467).
    {"v1 = rand(10, 1)", 2, nullptr, false, NoPre, [](Fixture& f) {
       // The second evaluator here gets the generator's second draw, because Table seeds only once
       // per row and not per evaluator. Bounds given as (10, 1) or (1, 10) both yield values from
       // 1 to 10.
       EXPECT_EQ(f.a.vars[1], 2);
       ExprEvaluator ev(f.stage, &f.a);
       EXPECT_EQ(ev.Evaluate("v2 = rand(1, 10)"), 8);
     }},
    {"v1 = rand(1, (2))", 2, nullptr, false, NoPre, NoCheck},
    {"v1 = rand(-2147483648, 2147483647)", -999999, nullptr, false, NoPre, NoCheck},
    // Integer edges: wrapping, then the variable's range.
    {"v1 = 2147483647 + 1", -999999, nullptr, false, NoPre, [](Fixture& f) { EXPECT_EQ(f.a.vars[1], -999999); }},
    {"-2147483648 / -1", INT_MIN, nullptr, false, NoPre, NoCheck},
    {"-2147483648 % -1", 0, nullptr, false, NoPre, NoCheck},
    {"99999999999 + 0", INT_MAX, nullptr, false, NoPre, NoCheck},
    // The seven errors (the object setting error cannot be reached from text).
    {"v1 = (1 + 2", 0, "\")\"が見つかりません！", true, NoPre, NoCheck},
    {"v1 = rand(1, 2", 0, "関数 rand で\")\"が見つかりません！", true, NoPre, NoCheck},
    // A word that is no function keeps its bracket as text, but the bracket must close.
    {"v1 = abc(2", 0, "\")\"が見つかりません！", true, [](Fixture& f) { f.a.vars[1] = 7; },
     [](Fixture& f) { EXPECT_EQ(f.a.vars[1], 7); }},
    {"v1 = abc(2)", 0, nullptr, false, [](Fixture& f) { f.a.vars[1] = 7; },
     [](Fixture& f) { EXPECT_EQ(f.a.vars[1], 0); }},
    {"v1 = rand(1)", 0, "関数 rand の引数が不正です！", true, NoPre, NoCheck},
    {"v1 = rand(1, 2, 3)", 0, "関数 rand の引数が不正です！", true, NoPre, NoCheck},
    {"foo.hp = 1", 0, "オブジェクト \"foo.\" が認識できません！", true, NoPre, [](Fixture& f) { EXPECT_EQ(f.a.hp, 50); }},
    {"my.foo.hp = 1", 0, "オブジェクト \"foo.\" が認識できません！", true, NoPre, NoCheck},
    {"x = 5", 0, "代入先が不正です！", true, NoPre, NoCheck},
    {"v9 = 1", 0, "代入先が不正です！", true, NoPre, NoCheck},
    {"v1 = v2 = 5", 0, "代入先が不正です！", true, [](Fixture& f) { f.a.vars[2] = 7; },
     [](Fixture& f) { EXPECT_EQ(f.a.vars[1], 7); }},
    {"5 / (3 - 3)", 0, "0除算が行われました！(5 / 0)", true, NoPre, NoCheck},
    {"v1 = 1 % 0", 0, "0除算が行われました！(v1 = 1 % 0)", true, NoPre, [](Fixture& f) { EXPECT_EQ(f.a.vars[1], 0); }},
    // Operators without an operand.
    {"= 5", 0, "代入先が不正です！", true, NoPre, NoCheck},
    {"5 +", 0, "演算子のエラー（未定義？）", true, NoPre, NoCheck},
    {"* 2", 0, "演算子のエラー（未定義？）", true, NoPre, NoCheck},
    {"fA = 1", 0, nullptr, true, [](Fixture& f) { f.stage.hasSlot = false; }, NoCheck},
};

// For each row, the test clears the host's boxes, builds a fresh fixture, seeds rand with 1 and
// runs pre. It then evaluates and compares the return, Failed(), the boxes, and finally the row's
// own check.
TEST(Expression, Table) {
  testkit::ScratchDir scratch;
  int line = 0;
  for (const Row& row : kRows) {
    // Failures are labelled with the row's index and text, so the failing entry can be found in
    // kRows.
    SCOPED_TRACE(testing::Message() << "row " << line++ << ": " << row.text);
    testkit::Host().Clear();
    Fixture f;
    // Reseeding for every row keeps the rand rows independent of their position in the table.
    SeedRand(1);
    row.pre(f);
    ExprEvaluator ev(f.stage, &f.a);
    EXPECT_EQ(ev.Evaluate(row.text), row.value);
    EXPECT_EQ(ev.Failed(), row.failed);
    const auto boxes = testkit::Host().Boxes();
    // An error row must raise exactly one box, with the fixed caption. A row with a null box must
    // raise none, even when it fails.
    if (row.box) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, row.box);
      EXPECT_EQ(boxes[0].caption, "エラー");
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    // check runs last, on the fixture as the evaluation left it.
    row.check(f);
  }
}

// ExecuteCode returns 1 on success and 0 on an error. For the executing actor's own HP and SP, the
// difference is also passed once through the change operation. Here 50 to 20 records -30, and 10
// to 0 records -10.
TEST(Expression, ExecuteCodeAppliesHpChangeOnce) {
  testkit::ScratchDir scratch;
  Fixture f;
  EXPECT_EQ(ExecuteCode(f.stage, "hp = 20", &f.a), 1);
  EXPECT_EQ(f.a.hp, 20);
  EXPECT_EQ(f.a.hpChanges, std::vector<std::int32_t>{-30});

  EXPECT_EQ(ExecuteCode(f.stage, "sp = 0", &f.a), 1);
  EXPECT_EQ(f.a.sp, 0);
  EXPECT_EQ(f.a.spChanges, std::vector<std::int32_t>{-10});

  // A changed maximum: the clamp of the assignment stands, no change operation.
  EXPECT_EQ(ExecuteCode(f.stage, "mhp = 10", &f.a), 1);
  // The assignment's clamp lowers HP from 20 to 10, yet hpChanges still holds only the earlier
  // entry.
  EXPECT_EQ(f.a.hp, 10);
  EXPECT_EQ(f.a.hpChanges.size(), 1u);

  // Another character's HP is written directly.
  EXPECT_EQ(ExecuteCode(f.stage, "tg.hp = 0", &f.a), 1);
  EXPECT_EQ(f.b.hp, 0);
  EXPECT_TRUE(f.b.hpChanges.empty());

  // An error: 0, and nothing applied through the change operations.
  EXPECT_EQ(ExecuteCode(f.stage, "hp = 5 / 0", &f.a), 0);
  EXPECT_EQ(f.a.hp, 10);
  EXPECT_EQ(f.a.hpChanges.size(), 1u);
  // tg2 names no character, so the assignment fails and ExecuteCode returns 0.
  EXPECT_EQ(ExecuteCode(f.stage, "tg2.hp = 1", &f.a), 0);
}

TEST(Expression, HostileTextsEndCleanly) {
  testkit::ScratchDir scratch;
  Fixture f;
  auto run = [&](const std::string& text) {
    testkit::Host().Clear();
    ExprEvaluator ev(f.stage, &f.a);
    const std::int32_t v = ev.Evaluate(text);
    EXPECT_TRUE(ev.Failed());
    return v;
  };
  // Ten thousand unclosed brackets fail with exactly one box, the missing-bracket error.
  EXPECT_EQ(run(std::string(10000, '(')), 0);
  EXPECT_EQ(testkit::Host().Boxes().size(), 1u);

  // Deep nesting is refused without a box and leaves a report line.
  EXPECT_EQ(run(std::string(10000, '(') + "1" + std::string(10000, ')')), 0);
  EXPECT_TRUE(testkit::Host().Boxes().empty());
  // One level past kMaxCodeDepth is refused before the assignment, so v1 keeps its 0.
  EXPECT_EQ(run("v1 = " + std::string(kMaxCodeDepth + 1, '(') + "1" + std::string(kMaxCodeDepth + 1, ')')), 0);
  EXPECT_EQ(f.a.vars[1], 0);
  // Nesting within the limit works.
  {
    ExprEvaluator ev(f.stage, &f.a);
    // Fifty levels evaluate normally, so the depth limit is at least that deep.
    EXPECT_EQ(ev.Evaluate("v1 = " + std::string(50, '(') + "6" + std::string(50, ')')), 6);
  }

  // Over-long text is refused before any work.
  std::string longText;
  while (longText.size() <= static_cast<std::size_t>(kMaxCodeLength)) longText += "(1) + ";
  EXPECT_EQ(run(longText + "1"), 0);
  const auto lines = testkit::ReportLines();
  // The two depth refusals and this length refusal each leave a report line, so there are at least
  // three.
  EXPECT_GE(lines.size(), 3u);

  // Many brackets within the limit stay fast.
  std::string many = "v1 = 0";
  int ones = 0;
  // Each " + (1)" adds 6 characters and one to the sum, and the loop stops within 8 of the limit,
  // so the text stays below kMaxCodeLength. After three appends, for example, the text is "v1 = 0
  // + (1) + (1) + (1)", which is expected to give 3.
  for (; many.size() < static_cast<std::size_t>(kMaxCodeLength) - 8; ++ones) many += " + (1)";
  ExprEvaluator ev(f.stage, &f.a);
  EXPECT_EQ(ev.Evaluate(many), ones);
  // Many shallow brackets must not be counted as deep nesting or rejected for length.
  EXPECT_FALSE(ev.Failed());
}

TEST(Expression, ErrorBoxIsCutOnACharacterBoundary) {
  testkit::ScratchDir scratch;
  Fixture f;
  // The two leads differ by one space. This shifts by one byte where the length cut falls within
  // the run of two-byte characters, so one of the two texts needs the cut moved back to avoid
  // splitting a character.
  for (const char* lead : {"5 / 0 ", "5 / 0  "}) {
    testkit::Host().Clear();
    std::string text = lead;
    for (int i = 0; i < 600; ++i) text += "あ";
    ExprEvaluator ev(f.stage, &f.a);
    ev.Evaluate(text);
    const auto boxes = testkit::Host().Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string& shown = boxes[0].text;
    // Depending on that shift, the cut lands at 1023 bytes or one byte earlier, at 1022.
    EXPECT_LE(shown.size(), 1023u);
    EXPECT_GE(shown.size(), 1022u);
    std::size_t i = 0;
    while (i < shown.size()) i += platform::IsSjisLead(static_cast<unsigned char>(shown[i])) ? 2 : 1;
    EXPECT_EQ(i, shown.size());
  }
}

}  // namespace

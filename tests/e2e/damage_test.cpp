// Damage and defeat through the whole program: small stages of the demo's
// look, written into copies of the demo and test-played headless with
// scripted keys and the stage trace. A flow makes a character invincible
// (the damage, the target search, the conditions and the status operation's
// skip read the same state); a defeat always starts its defeat effect (a
// looping effect does not keep the defeated for ever).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/demo_stage_plays.h"
#include "tests/support/stage_trace.h"
#include "tests/support/testkit.h"
#include "tools/make_demo_project/demo_palette.h"

namespace fs = std::filesystem;
using namespace demostage;
using e2e::LastHp;
using e2e::ReadStageTrace;
using e2e::StageTrace;
using e2e::TraceFrame;

// A flow making a character invincible: status operation 2 sets the state
// the damage code, the searches, the conditions and the skip option read.
// The hero fires four shots (X) at a character of 3 HP on column 8 with
// another of 3 HP behind it on column 11.
TEST(Damage, InvincibilitySetByAFlowIsReadByDamageSearchesAndConditions) {
  testkit::ScratchDir dir;
  std::vector<Play> plays;
  auto target = [](int state) {
    return [state](TestStage& s) {
      CharaDef& a = s.Chara(demo::kPalWalker, 8, 11, true);
      a.m_nMaxHp = 3;
      a.m_vecFlows.push_back(Flow(0, {SetState(4, state), StopFlow()}));
      s.Chara(demo::kPalWalker, 11, 11, true).m_nMaxHp = 3;
    };
  };
  const std::string shots = "60 X\n61\n100 X\n101\n140 X\n141\n180 X\n181\n";
  for (int state : {0, 1, 2}) plays.push_back({"state" + std::to_string(state), target(state), shots, 260});
  // A searcher (its own layer) picks the nearest character of layer 1 that
  // is not in state 1 and sets its HP to 1: the invincible one on column 8
  // is passed over for the one on column 13. The invincible one reads its
  // state through the condition (its HP raised to 9: an invincible
  // character loses none). The character on column 15 met its
  // appearance condition (the latch that keeps it present): it reads no
  // state 1 (its HP would become 1) and the skip option leaves it be (HP 2).
  plays.push_back({"search",
                   [](TestStage& s) {
                     CharaDef& searcher = s.Chara(demo::kPalWalker, 6, 11, true);
                     searcher.m_byKind = 2;
                     std::vector<std::int32_t> find(17, 0);
                     find[1] = 2;  // the nearest
                     find[2] = 1;  // in layer 1
                     find[4] = 1;  // in view or not
                     find[5] = 1;  // not itself
                     find[6] = 1;  // not in state 1
                     searcher.m_vecFlows.push_back(
                         Flow(0, {Command(1, 5), Command(21, 0, find), SetStatus(1, 1, 1), StopFlow()}));
                     CharaDef& guarded = s.Chara(demo::kPalWalker, 8, 11, true);
                     guarded.m_nMaxHp = 3;
                     guarded.m_vecFlows.push_back(Flow(0, {SetState(4, 1), StopFlow()}));
                     guarded.m_vecFlows.push_back(
                         Flow(0, {SetStatus(0, 3, 9), SetStatus(0, 1, 9), StopFlow()}, {StateIs(5, 4, 1)}));
                     s.Chara(demo::kPalWalker, 13, 11, true).m_nMaxHp = 3;
                     CharaDef& met = s.Chara(demo::kPalWalker, 15, 11, true);
                     met.m_nMaxHp = 3;
                     Condition always;
                     always.m_byKind = 1;  // common value 0 = 0
                     met.m_vecConditions.push_back(always);
                     met.m_byCondOnce = 1;
                     met.m_vecFlows.push_back(Flow(0, {SetStatus(0, 1, 1), StopFlow()}, {StateIs(5, 4, 1)}));
                     met.m_vecFlows.push_back(Flow(0, {Command(1, 5), SetStatus(0, 1, 2, true), StopFlow()}));
                   },
                   "", 90});
  RunPlays(dir, plays, AddQuickBlink);
  std::map<std::string, StageTrace> t;
  for (const Play& p : plays) t[p.name] = ReadStageTrace(p.root / "trace.txt");

  // State 0: three shots defeat the first, the fourth hits the second.
  EXPECT_EQ(LastHp(t["state0"], 1), -1);
  EXPECT_EQ(LastHp(t["state0"], 2), 2);
  // State 1: no damage, and the shots stop at it.
  EXPECT_EQ(LastHp(t["state1"], 1), 3);
  EXPECT_EQ(LastHp(t["state1"], 2), 3);
  // State 2: no damage, the shots pass through and defeat the one behind.
  EXPECT_EQ(LastHp(t["state2"], 1), 3);
  EXPECT_EQ(LastHp(t["state2"], 2), -1);

  const StageTrace& s = t["search"];
  EXPECT_EQ(LastHp(s, 2), 9) << "the invincible one";
  EXPECT_EQ(LastHp(s, 3), 1) << "the one the search picks";
  EXPECT_EQ(LastHp(s, 4), 2) << "the one whose appearance condition held";
}

// A defeat starts the defeat effect, also "none": an effect still running
// (here a looping blink started as the appearance effect) ends with it.
TEST(Damage, ADefeatEndsALoopingEffect) {
  testkit::ScratchDir dir;
  std::vector<Play> plays;
  // An enemy of 1 HP blinking in a loop; the hero shoots it (X at frame 60).
  plays.push_back({"enemy",
                   [](TestStage& s) {
                     CharaDef& e = s.Chara(demo::kPalWalker, 8, 11, true);
                     e.m_sAppearEffect = kQuickBlink;
                     e.m_byAppearEffectOption = 0;
                     e.m_byAppearEffectMode = 1;  // loop
                     e.m_sDefeatEffect = 0;
                   },
                   "60 X\n61\n", 200});
  // The hero blinking in a loop walks right (frames 10 to 40), then a
  // character's flow defeats it at 1.5 seconds.
  plays.push_back({"hero",
                   [](TestStage& s) {
                     CharaDef& h = s.Hero();
                     h.m_sAppearEffect = kQuickBlink;
                     h.m_byAppearEffectOption = 0;
                     h.m_byAppearEffectMode = 1;
                     h.m_sDefeatEffect = 0;
                     CharaDef& k = s.Chara(demo::kPalGuide, 14, 11, true);
                     k.m_vecFlows.push_back(Flow(0, {Command(1, 15), TargetHero(), KillTarget(), StopFlow()}));
                   },
                   "10 RIGHT\n40\n", 300});
  RunPlays(dir, plays, AddQuickBlink);

  {
    const StageTrace t = ReadStageTrace(plays[0].root / "trace.txt");
    int hit = -1, gone = -1;
    for (const TraceFrame& f : t.frames) {
      auto it = f.charas.find(1);
      if (hit < 0 && (it == f.charas.end() || it->second.hp <= 0)) hit = f.frame;
      if (gone < 0 && it == f.charas.end()) gone = f.frame;
    }
    ASSERT_GE(hit, 0) << "the shot never hit";
    ASSERT_GE(gone, 0) << "the defeated enemy stayed";
    EXPECT_LE(gone - hit, 1);
  }
  {
    const StageTrace t = ReadStageTrace(plays[1].root / "trace.txt");
    const auto& f = t.frames;
    ASSERT_GT(f.size(), 10u);
    // Frame by frame of the run (the stage's own count starts again with
    // the stage): the defeat, then the hero back at its start.
    std::size_t died = 0, back = 0;
    for (std::size_t i = 0; i < f.size() && !back; ++i) {
      if (!died && f[i].heroHp <= 0) died = i;
      if (died && f[i].heroHp > 0) back = i;
    }
    ASSERT_GT(died, 0u) << "the hero was never defeated";
    ASSERT_GT(f[died].heroX, f[0].heroX + 32) << "the hero did not walk";
    ASSERT_GT(back, 0u) << "the stage never restarted";
    // One second (60 frames) of the defeated hero, then the stage again.
    EXPECT_NEAR(static_cast<double>(back - died), 61, 3);
    EXPECT_NEAR(f[back].heroX, f[0].heroX, 0.01);
  }
}

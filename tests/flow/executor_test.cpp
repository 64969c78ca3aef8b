// The flow executor: construction (loops, frame totals, binding, removal),
// the pass over a flow (parallel and normal commands, break), firing with its
// guards and switches, key conditions on input histories, and the executor
// context kept across nested runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/stage_flow_hooks.h"
#include "project/system_data.h"
#include "stage/hero.h"
#include "stage/placed_chara.h"
#include "stage/stage_view.h"
#include "stagedata/stage_record.h"
#include "tests/flow/flow_exec_rig.h"
#include "tests/support/flow_loop_reference.h"
#include "tests/support/testkit.h"

using namespace flowrig;

namespace {

// A bare stage view with one character and the flow engine on it.
struct Bench {
  StageRecord stage;
  SystemData sys;
  StageView view;
  StageFlowEngine engine{view};
  PlacedChara chara{&view};

  explicit Bench(int speed = 1) {
    stage.SetDefaults();
    stage.SetGameSpeed(speed);
    sys.SetDefaults();
    view.Attach(&stage, &sys);
    CharaDef def;
    chara.ResetForStage(&def, 0, 0, 0);
  }
  void SetFlows(std::vector<FlowDef> defs) {
    chara.m_Def.m_vecFlows.clear();
    for (auto& d : defs) chara.m_Def.m_vecFlows.push_back(d);
    engine.BuildFlows(chara);
  }
  Flow& F(int i) { return engine.State(chara).m_vecFlow.At(i); }
  int Count() { return engine.State(chara).m_vecFlow.Count(); }
  // One frame: the guards are cleared, kind 0 fires, the pass runs.
  int Frame() {
    engine.ClearFrameTriggerFlags(chara);
    engine.FireEvent(chara, 0, nullptr, -1);
    return engine.RunFlows(chara, 0);
  }
};

// Trace of the recording handler: the command's parameter 0 as a name.
std::vector<int> g_trace;
int Record(CommandContext& ctx) {
  g_trace.push_back(ctx.Param(0));
  return 0;
}
int BreakAfterRecord(CommandContext& ctx) {
  g_trace.push_back(ctx.Param(0));
  if (ctx.flow) ctx.flow->m_bBreak = 1;
  return 0;
}

std::vector<std::string> Names(const CheckedArray<FlowCommand>& cmds) {
  std::vector<std::string> v;
  for (const auto& c : cmds) v.push_back(c.m_byKind == kFlowCmdLoop ? "L" : std::string(1, static_cast<char>('A' + c.m_vecParams.At(0))));
  return v;
}

}  // namespace

TEST(FlowBuild, LoopExpansion) {
  auto A = Cmd(1, 0, 0, {0}), B = Cmd(1, 0, 0, {1}), C = Cmd(1, 0, 0, {2});
  struct Case {
    std::vector<FlowCommand> in;
    std::vector<std::string> out;
  };
  const std::vector<Case> cases = {
      {{Cmd(39, 0, 0, {3, 2}), A, B, C}, {"A", "B", "A", "B", "A", "B", "C"}},
      {{Cmd(39, 0, 0, {1, 2}), A, B, C}, {"A", "B", "C"}},
      {{Cmd(39, 0, 0, {0, 2}), A, B, C}, {"A", "B", "C"}},
      {{A, Cmd(39, 0, 0, {2, 9}), B, C}, {"A", "B", "C", "B", "C"}},  // length clipped
      // A loop inside another loop's block is copied with it and expanded in turn.
      {{Cmd(39, 0, 0, {2, 3}), A, Cmd(39, 0, 0, {2, 1}), B, C}, {"A", "B", "B", "A", "B", "B", "C"}},
  };
  for (const auto& k : cases) {
    CheckedArray<FlowCommand> list(k.in.begin(), k.in.end());
    ExpandAllLoops(list);
    EXPECT_EQ(Names(list), k.out);
    // One loop at a time, as the data model's callers do it: the same result.
    CheckedArray<FlowCommand> steps(k.in.begin(), k.in.end());
    while (testkit::ExpandFirstLoop(steps)) {
    }
    EXPECT_EQ(Names(steps), k.out);
  }
  // An item list expands item loops (type 24) only.
  CheckedArray<FlowCommand> items{ItemCmd(24, {2, 1}), ItemCmd(20, {0})};
  ExpandAllLoops(items);
  EXPECT_EQ(items.size(), 2u);
}

TEST(FlowBuild, AbsurdLoopCountsAreCappedWithAReport) {
  testkit::ScratchDir dir;
  CheckedArray<FlowCommand> list{Cmd(39, 0, 0, {2147483647, 1}), Cmd(1, 0, 0, {0})};
  ExpandAllLoops(list);
  EXPECT_EQ(list.size(), 1u);
  // Nested loops that multiply: every step stays under the cap.
  CheckedArray<FlowCommand> nested;
  for (int i = 0; i < 6; ++i) nested.push_back(Cmd(39, 0, 0, {100, 7 - i}));
  nested.push_back(Cmd(1, 0, 0, {0}));
  ExpandAllLoops(nested);
  EXPECT_LE(nested.size(), static_cast<std::size_t>(kMaxExpandedCommands));
  EXPECT_NE(testkit::ReportLines().size(), 0u);
}

TEST(FlowBuild, FrameTotalsUseCloneValueAndSubSteps) {
  Bench b(2);
  b.chara.m_sCopyIndex = 2;
  FlowCommand c = Cmd(1, 5);
  c.m_sUseTimeStep = 3;
  b.SetFlows({Def(26, {c, Cmd(1, 0)})});
  EXPECT_EQ(b.F(0).m_vecInst.At(0).m_nTotalFrames, 132);
  EXPECT_EQ(b.F(0).m_vecInst.At(1).m_nTotalFrames, 0);
}

TEST(FlowBuild, SpeedAndTimeDerivationsNeverDivideByZero) {
  Bench b;
  FlowCommand byDistance = Cmd(2, 0);  // time 0, speed from the distance
  cEdMove& m = byDistance.m_Move.Create();
  m.m_byTimingMode = 1;
  m.m_sDistance = 4;
  FlowCommand byTime = Cmd(2, 3);  // speed 0, time from the distance
  cEdMove& m2 = byTime.m_Move.Create();
  m2.m_byTimingMode = 2;
  m2.m_sTime = 0;
  m2.m_sDistance = 4;
  b.SetFlows({Def(26, {byDistance, byTime})});
  EXPECT_DOUBLE_EQ(b.F(0).m_vecInst.At(0).m_dSpeed, 64.0);
  EXPECT_EQ(b.F(0).m_vecInst.At(1).m_nTotalFrames, 18);
}

TEST(FlowBuild, RemovalRebindsAndGroupsGo) {
  Bench b;
  b.SetFlows({Def(26, {Cmd(1)}, "A", 0, 3), Def(26, {Cmd(1), Cmd(1)}, "B", 0, 0), Def(26, {Cmd(1)}, "C", 0, 3)});
  b.engine.RemoveFlow(b.chara, 1);
  ASSERT_EQ(b.Count(), 2);
  EXPECT_EQ(b.F(1).m_nIndex, 1);
  EXPECT_EQ(b.F(1).m_pDef, &b.chara.m_Def.m_vecFlows.At(1));
  EXPECT_EQ(b.F(1).m_pDef->m_strName, "C");
  EXPECT_EQ(b.F(1).m_vecInst.At(0).m_pCommand, &b.chara.m_Def.m_vecFlows.At(1).m_vecCommands.At(0));

  b.SetFlows({Def(26, {Cmd(1)}, "A", 0, 3), Def(26, {Cmd(1)}, "B", 0, 0), Def(26, {Cmd(1)}, "C", 0, 3)});
  EXPECT_EQ(b.engine.RemoveFlowGroup(b.chara, 3), 0);
  ASSERT_EQ(b.Count(), 1);
  EXPECT_EQ(b.F(0).m_pDef->m_strName, "B");
  EXPECT_EQ(b.engine.RemoveFlowGroup(b.chara, 3), -1);
  EXPECT_EQ(b.engine.RemoveFlowGroup(b.chara, 0), 0);
  EXPECT_EQ(b.Count(), 0);
}

TEST(FlowBuild, InsertedFlowsStartWithTheKeyEdgeSetAndEveryPointerRebound) {
  Bench b;
  b.SetFlows({Def(26, {Cmd(1)}, "A"), Def(26, {Cmd(1)}, "B")});
  CheckedArray<FlowDef> add{Def(0, {Cmd(1)}, "X"), Def(0, {Cmd(1)}, "Y")};
  add[1].m_byKeyHold = 1;
  EXPECT_EQ(b.engine.BuildFlows(b.chara, add, 1, 1), 2);
  ASSERT_EQ(b.Count(), 4);
  const char* names[] = {"A", "X", "Y", "B"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(b.F(i).m_pDef->m_strName, names[i]);
    EXPECT_EQ(b.F(i).m_pDef, &b.chara.m_Def.m_vecFlows.At(i));
    EXPECT_EQ(b.F(i).m_vecInst.At(0).m_pCommand, &b.chara.m_Def.m_vecFlows.At(i).m_vecCommands.At(0));
  }
  EXPECT_EQ(b.F(1).m_Keys.keyEdge, 1);
  EXPECT_EQ(b.F(2).m_Keys.keyEdge, 0);
  // Serial numbers are unique.
  EXPECT_NE(b.F(1).m_nSerial, b.F(0).m_nSerial);
  EXPECT_NE(b.F(1).m_nSerial, b.F(3).m_nSerial);
}

TEST(FlowExecutor, ParallelAndNormalCommandsTrace) {
  TableGuard tables;
  RegisterCharaCommand(1, Record);
  Bench b;
  // A parallel of 3 steps, B normal of 2, C normal of 1.
  b.SetFlows({Def(26, {Cmd(1, 0, 1, {0}), Cmd(1, 0, 0, {1}), Cmd(1, 0, 0, {2})})});
  Flow& f = b.F(0);
  f.m_vecInst.At(0).m_nTotalFrames = 3;
  f.m_vecInst.At(1).m_nTotalFrames = 2;
  f.m_vecInst.At(2).m_nTotalFrames = 1;
  b.engine.StartFlow(b.chara, f);
  g_trace.clear();
  std::vector<std::vector<int>> passes;
  for (int pass = 0; pass < 3; ++pass) {
    const int before = static_cast<int>(g_trace.size());
    EXPECT_EQ(b.engine.RunFlows(b.chara, 0), 0);
    passes.emplace_back(g_trace.begin() + before, g_trace.end());
  }
  EXPECT_EQ(passes, (std::vector<std::vector<int>>{{0, 1}, {0, 1}, {0, 2}}));
  EXPECT_EQ(b.F(0).m_bRunning, 0);
}

TEST(FlowExecutor, BreakEndsThePassWithoutCountingIt) {
  TableGuard tables;
  RegisterCharaCommand(1, BreakAfterRecord);
  Bench b;
  b.SetFlows({Def(26, {Cmd(1, 0, 1, {0}), Cmd(1, 1, 0, {1})})});
  Flow& f = b.F(0);
  b.engine.StartFlow(b.chara, f);
  g_trace.clear();
  b.engine.RunFlows(b.chara, 0);
  EXPECT_EQ(g_trace, std::vector<int>{0});
  EXPECT_EQ(b.F(0).m_nFrameCounter, 0);
  EXPECT_EQ(b.F(0).m_bRunning, 1);
}

TEST(FlowExecutor, EmptyKindZeroFlowStopsAndStartsAgainNextFrame) {
  Bench b;
  b.SetFlows({Def(0, {})});
  int starts = 0;
  for (int frame = 0; frame < 3; ++frame) {
    b.engine.ClearFrameTriggerFlags(b.chara);
    b.engine.FireEvent(b.chara, 0, nullptr, -1);
    if (b.F(0).m_bRunning) ++starts;
    b.engine.FireEvent(b.chara, 0, nullptr, -1);  // a second sub-step
    b.engine.RunFlows(b.chara, 0);
    EXPECT_EQ(b.F(0).m_bRunning, 0);
  }
  EXPECT_EQ(starts, 3);
}

TEST(FlowExecutor, TwoFlowsOfOneSwitch) {
  Bench b;
  // Both kind 0 on switch 4; the first lasts two frames.
  b.SetFlows({Def(0, {Cmd(1, 0)}, "first", 4), Def(0, {Cmd(1, 0)}, "second", 4)});
  b.F(0).m_vecInst.At(0).m_nTotalFrames = 2;
  b.engine.ClearFrameTriggerFlags(b.chara);
  b.engine.FireEvent(b.chara, 0, nullptr, -1);
  EXPECT_EQ(b.F(0).m_bRunning, 1);
  EXPECT_EQ(b.F(1).m_bRunning, 0);
  b.engine.RunFlows(b.chara, 0);
  // Frame 2: the first finishes; its switch is freed at the end of the pass.
  b.engine.ClearFrameTriggerFlags(b.chara);
  b.engine.FireEvent(b.chara, 0, nullptr, -1);
  EXPECT_EQ(b.F(1).m_bRunning, 0);
  b.engine.RunFlows(b.chara, 0);
  EXPECT_EQ(b.F(0).m_bRunning, 0);
  EXPECT_EQ(b.chara.m_vecSwitchHeld.At(4), 0);
  // Frame 3: the first (list order) takes the switch again.
  b.engine.ClearFrameTriggerFlags(b.chara);
  b.engine.FireEvent(b.chara, 0, nullptr, -1);
  EXPECT_EQ(b.F(0).m_bRunning, 1);
  EXPECT_EQ(b.F(1).m_bRunning, 0);
}

TEST(FlowExecutor, OncePerFrameGuardsBySwitch) {
  // A kind-3 flow whose condition (character variable 1 = 1) fails at the
  // first firing of a frame and holds at the second.
  struct Case {
    int c525, c744, c861;
    int startsAtSecondFiring;  // the flow starts at the second firing of the frame
  };
  const Case cases[] = {
      {0, 0, 0, 1},  // late guard set after the tests
      {0, 0, 1, 0},  // late guard set before the tests
      {0, 1, 0, 0},  // early guard
      {1, 0, 0, 1},  // no guard
  };
  for (const Case& k : cases) {
    Bench b;
    b.sys.m_bCompat525 = k.c525;
    b.sys.m_bCompat744 = k.c744;
    b.sys.m_bCompat861 = k.c861;
    FlowDef d = Def(3, {Cmd(1, 1)});
    Condition cond;
    cond.m_byKind = 3;
    cond.m_sLeftVarIndex = 1;
    cond.m_nValue = 1;
    d.m_vecConditions.push_back(cond);
    b.SetFlows({d});
    b.engine.ClearFrameTriggerFlags(b.chara);
    b.engine.FireEvent(b.chara, 3, nullptr, -1);
    EXPECT_EQ(b.F(0).m_bRunning, 0);
    b.chara.m_vecVar.At(1) = 1;
    b.engine.FireEvent(b.chara, 3, nullptr, -1);
    EXPECT_EQ(b.F(0).m_bRunning, k.startsAtSecondFiring) << k.c525 << k.c744 << k.c861;
  }
}

TEST(FlowExecutor, StopClearsTheKeyEdgeUnlessSwitch875) {
  for (int c875 : {0, 1}) {
    Bench b;
    b.sys.m_bCompat875 = c875;
    b.SetFlows({Def(3, {Cmd(1)}), Def(0, {Cmd(1)})});
    for (int i = 0; i < 2; ++i) {
      b.F(i).m_Keys.keyEdge = 1;
      b.engine.StartFlow(b.chara, b.F(i));
      b.engine.StopFlow(b.chara, b.F(i));
    }
    EXPECT_EQ(b.F(0).m_Keys.keyEdge, c875 ? 1 : 0);
    EXPECT_EQ(b.F(1).m_Keys.keyEdge, 1);
  }
}

TEST(FlowExecutor, GroupFilterAndSourceAsTarget) {
  Bench b;
  PlacedChara victim(&b.view);
  CharaDef vd;
  victim.ResetForStage(&vd, 0, 0, 0);
  victim.m_nHp = 0;
  FlowDef g2 = Def(24, {Cmd(1, 1)}, "g2", 0, 2);
  FlowDef g3 = Def(24, {Cmd(1, 1)}, "g3", 0, 3);
  // Kind 20 with the source in target slot 2 (index 1), only when its HP is above 0.
  FlowDef hit = Def(20, {Cmd(1, 1)}, "hit");
  hit.m_byTargetFromSource = 1;
  hit.m_byTargetSlot = 1;
  Condition cond;
  cond.m_byKind = 4;
  cond.m_byLeftWhose = 2;
  cond.m_byLeftItem = 1;  // HP of target 2
  cond.m_nValue = 0;
  cond.m_byCompare = 4;   // >
  hit.m_vecConditions.push_back(cond);
  b.SetFlows({g2, g3, hit});
  b.engine.FireEventFrom(b.chara, 24, &victim, 2);
  EXPECT_EQ(b.F(0).m_bRunning, 1);
  EXPECT_EQ(b.F(1).m_bRunning, 0);
  b.engine.ClearFrameTriggerFlags(b.chara);
  b.engine.FireEventFrom(b.chara, 24, &victim, 0);
  EXPECT_EQ(b.F(1).m_bRunning, 1);

  Chara* before = b.chara.m_vecTarget.At(1);
  b.engine.FireEventFrom(b.chara, 20, &victim, 0);
  EXPECT_EQ(b.F(2).m_bRunning, 0);
  EXPECT_EQ(b.chara.m_vecTarget.At(1), before);
  victim.m_nHp = 5;
  b.engine.ClearFrameTriggerFlags(b.chara);
  b.engine.FireEventFrom(b.chara, 20, &victim, 0);
  EXPECT_EQ(b.F(2).m_bRunning, 1);
  EXPECT_EQ(b.chara.m_vecTarget.At(1), &victim);
  b.chara.DetachLinks();
}

TEST(FlowExecutor, ASourceAsTargetSlotOutsideTheFourIsNoSlot) {
  Bench b;
  PlacedChara victim(&b.view);
  CharaDef vd;
  victim.ResetForStage(&vd, 0, 0, 0);
  FlowDef hit = Def(20, {Cmd(1, 1)}, "hit");
  hit.m_byTargetFromSource = 1;
  hit.m_byTargetSlot = 7;
  b.SetFlows({hit});
  b.chara.m_vecTarget.resize(4, nullptr);
  b.engine.FireEventFrom(b.chara, 20, &victim, 0);
  // The flow starts as one without the option, and no slot takes the source.
  EXPECT_EQ(b.F(0).m_bRunning, 1);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(b.chara.m_vecTarget.At(i), nullptr) << i;
  b.chara.DetachLinks();
}

TEST(FlowExecutor, KeyConditionsOnInputHistoriesInEdgeAndRepeatMode) {
  for (int repeat : {0, 1}) {
    Bench b;
    ScriptedKeys keys;
    // Key conditions read the playing hero's device: a view with a hero.
    struct HeroView : StageView {
      Hero* hero = nullptr;
      Hero* PlayingHero() override { return hero; }
    };
    HeroView hv;
    hv.Attach(&b.stage, &b.sys);
    StageFlowEngine engine(hv);
    engine.SetKeyInput(&keys);
    Hero hero(&hv);
    CharaDef hd;
    hero.ResetForStage(&hd, 0, 0, 0);
    hv.hero = &hero;
    FlowDef d = Def(0, {Cmd(1, 0)});
    KeyCondition k;
    k.m_vecKeys.At(11) = 1;  // button 1 pressed
    k.m_byAnyHold = 1;
    d.m_vecKeyConditions.push_back(k);
    d.m_byKeyHold = static_cast<std::uint8_t>(repeat);
    hero.m_Def.m_vecFlows.push_back(d);
    engine.BuildFlows(hero);
    int starts = 0;
    auto frame = [&](int buttons) {
      keys.Frame(0, buttons);
      engine.ClearFrameTriggerFlags(hero);
      engine.FireEvent(hero, 0, nullptr, -1);
      if (engine.State(hero).m_vecFlow.At(0).m_bRunning) ++starts;
      engine.RunFlows(hero, 0);
    };
    frame(0);
    EXPECT_EQ(starts, 0);
    for (int i = 0; i < 4; ++i) frame(1);
    EXPECT_EQ(starts, repeat ? 4 : 1);
    frame(0);
    frame(1);
    EXPECT_EQ(starts, repeat ? 5 : 2);
    // The start direction is the active direction pattern (0: none held).
    EXPECT_EQ(engine.State(hero).m_vecFlow.At(0).m_nStartDirection, 0);
    hero.DetachLinks();
  }
}

// Item take commands and the executor context around nested runs: an item
// get from a flow, a kind-25 flow started from another flow, a nested frame
// loop (a wait), and the depth guard.
#include <gtest/gtest.h>

#include <vector>

#include "flow/stage_flow_hooks.h"
#include "project/system_data.h"
#include "stage/hero.h"
#include "stage/item_object.h"
#include "stage/placed_chara.h"
#include "stage/stage_view.h"
#include "stagedata/stage_record.h"
#include "tests/flow/flow_exec_rig.h"
#include "tests/support/testkit.h"

using namespace flowrig;

namespace {

struct HeroView : StageView {
  Hero* hero = nullptr;
  Hero* PlayingHero() override { return hero; }
};

struct HeroBench {
  StageRecord stage;
  SystemData sys;
  HeroView view;
  StageFlowEngine engine{view};
  Hero hero{&view};
  PlacedChara other{&view};

  HeroBench() {
    stage.SetDefaults();
    stage.SetGameSpeed(1);
    sys.SetDefaults();
    view.Attach(&stage, &sys);
    CharaDef def;
    def.m_nMaxHp = 10;
    hero.ResetForStage(&def, 0, 0, 0);
    other.ResetForStage(&def, 0, 0, 0);
    view.hero = &hero;
  }
  ~HeroBench() {
    hero.DetachLinks();
    other.DetachLinks();
  }
  int Take(std::vector<FlowCommand> cmds) {
    ItemObject item(&view);
    for (auto& c : cmds) item.m_Def.m_vecTakeCommands.push_back(c);
    return hero.RunItemCommands(item);
  }
  Flow& F(Chara& c, int i) { return engine.State(c).m_vecFlow.At(i); }
};

HeroBench* g_bench = nullptr;
std::vector<int> g_log;

int LogFlag(CommandContext& ctx) {
  g_log.push_back(ctx.messageFlag);
  return 0;
}
int LogKind(CommandContext& ctx) {
  g_log.push_back(ctx.cmd.m_byKind);
  return 0;
}
int LogStageClear(CommandContext& ctx) {
  g_log.push_back(-ctx.cmd.m_byKind);
  return 1;
}

bool SameContext(const ExecutorContext& a, const ExecutorContext& b) {
  return a.chara == b.chara && a.flow == b.flow && a.resultSlot == b.resultSlot && a.instance == b.instance &&
         a.itemMessageFlag == b.itemMessageFlag;
}

// Item get from a flow: the item's commands write their own result slot; the
// flow's context comes back.
int ItemGetNested(CommandContext& ctx) {
  const ExecutorContext before = ctx.engine.Exec();
  ItemObject item(&ctx.engine.View());
  item.m_Def.m_vecTakeCommands.push_back(ItemCmd(7, StatusOp(2, 0, 0, 0, 0, 99, 1)));  // fA := 99
  ctx.chara.IsHero() ? static_cast<Hero&>(ctx.chara).RunItemCommands(item)
                     : ctx.engine.View().PlayingHero()->RunItemCommands(item);
  g_log.push_back(item.m_nFlowVar1);
  g_log.push_back(SameContext(before, ctx.engine.Exec()) ? 1 : 0);
  ctx.StoreResult(5);
  return 0;
}

// The flow operation "start" on flow 1 (kind 25) of the running character.
int StartOtherFlow(CommandContext& ctx) {
  const ExecutorContext before = ctx.engine.Exec();
  ctx.engine.StartFlow(ctx.chara, ctx.engine.State(ctx.chara).m_vecFlow.At(1));
  g_log.push_back(SameContext(before, ctx.engine.Exec()) ? 1 : 0);
  ctx.StoreResult(1);
  return 0;
}

// A blocking wait runs nested frames of the stage (here: another character's pass).
int NestedFrames(CommandContext& ctx) {
  const ExecutorContext before = ctx.engine.Exec();
  for (int i = 0; i < 3; ++i) ctx.engine.RunFlows(g_bench->other, 0);
  g_log.push_back(SameContext(before, ctx.engine.Exec()) ? 1 : 0);
  ctx.StoreResult(4);
  return 0;
}

// An item whose list gets itself.
int SelfGet(CommandContext& ctx) {
  ++g_log[0];
  ItemObject item(&ctx.engine.View());
  item.m_Def.m_vecTakeCommands.push_back(ctx.cmd);
  g_bench->hero.RunItemCommands(item);
  return 0;
}

}  // namespace

TEST(ItemCommands, MessagesFollowOnAfterTheFirst) {
  TableGuard tables;
  RegisterCommandBody(kFlowCmdMessage, LogFlag);
  HeroBench b;
  g_log.clear();
  EXPECT_EQ(b.Take({ItemCmd(4), ItemCmd(4), ItemCmd(7, StatusOp(1, 0, 0, 3, 0, 5))}), 0);
  EXPECT_EQ(g_log, (std::vector<int>{0, 1}));
}

TEST(ItemCommands, StageClearStopsTheList) {
  TableGuard tables;
  RegisterCommandBody(kFlowCmdStageClear, LogStageClear);
  RegisterCommandBody(kFlowCmdPlaySe, LogKind);
  HeroBench b;
  g_log.clear();
  EXPECT_EQ(b.Take({ItemCmd(20), ItemCmd(2), ItemCmd(20)}), 1);
  EXPECT_EQ(g_log, (std::vector<int>{20, -2}));
}

TEST(ItemCommands, AStatusOperationThatKillsTheHeroGivesTwo) {
  TableGuard tables;
  RegisterCommandBody(kFlowCmdPlaySe, LogKind);
  HeroBench b;
  g_log.clear();
  EXPECT_EQ(b.Take({ItemCmd(7, StatusOp(0, 0, 1, 0, 0, 0)), ItemCmd(20)}), 2);
  EXPECT_EQ(b.hero.m_nHp, 0);
  EXPECT_TRUE(g_log.empty());
}

TEST(ItemCommands, ArrangeChangesTheNextCommandOnly) {
  HeroBench b;
  b.hero.m_vecVar.At(3) = 10;
  // Constant (row 1) of the status operation := character variable 3.
  EXPECT_EQ(b.Take({ItemCmd(23, {22, 1, 0, 2, 3}), ItemCmd(7, StatusOp(0, 0, 0, 2, 0, 5)),
                    ItemCmd(7, StatusOp(0, 0, 0, 4, 0, 5))}),
            0);
  EXPECT_EQ(b.hero.m_vecVar.At(2), 10);
  EXPECT_EQ(b.hero.m_vecVar.At(4), 5);
  EXPECT_TRUE(b.hero.m_ItemArrange.empty());
}

// An arrangement changes the item's own command: taking the same item again
// starts from the changed value.
TEST(ItemCommands, ArrangementsStayInTheItemsCommand) {
  HeroBench b;
  b.hero.m_vecVar.At(3) = 10;
  ItemObject item(&b.view);
  // Constant (row 1) of the status operation += character variable 3; then
  // variable 2 := the constant.
  item.m_Def.m_vecTakeCommands.push_back(ItemCmd(23, {22, 1, 1, 2, 3}));
  item.m_Def.m_vecTakeCommands.push_back(ItemCmd(7, StatusOp(0, 0, 0, 2, 0, 5)));
  EXPECT_EQ(b.hero.RunItemCommands(item), 0);
  EXPECT_EQ(b.hero.m_vecVar.At(2), 15);
  EXPECT_EQ(b.hero.RunItemCommands(item), 0);
  EXPECT_EQ(b.hero.m_vecVar.At(2), 25);
}

TEST(ItemCommands, FlowChangeDuringTheHerosPassWaitsForItsEnd) {
  TableGuard tables;
  HeroBench b;
  g_bench = &b;
  // The hero's flow runs a handler that takes an item adding a flow.
  RegisterCharaCommand(kFlowCmdItemGet, [](CommandContext& ctx) {
    FlowCommand change = ItemCmd(1, {0, 0});
    change.m_vecFlows.push_back(Def(26, {Cmd(1)}, "added"));
    g_log.push_back(ctx.engine.State(ctx.chara).m_vecFlow.Count());
    g_bench->Take({change});
    g_log.push_back(ctx.engine.State(ctx.chara).m_vecFlow.Count());
    return 0;
  });
  b.hero.m_Def.m_vecFlows.push_back(Def(26, {Cmd(kFlowCmdItemGet)}, "getter"));
  b.engine.BuildFlows(b.hero);
  b.engine.StartFlow(b.hero, b.F(b.hero, 0));
  g_log.clear();
  b.engine.RunFlows(b.hero, 0);
  EXPECT_EQ(g_log, (std::vector<int>{1, 1}));
  ASSERT_EQ(b.engine.State(b.hero).m_vecFlow.Count(), 2);
  EXPECT_EQ(b.F(b.hero, 1).m_pDef->m_strName, "added");
  EXPECT_TRUE(b.hero.m_PendingItemCmds.empty());
  // Outside any pass the change is made at once.
  FlowCommand remove = ItemCmd(1, {2, 0});
  b.Take({remove});
  EXPECT_EQ(b.engine.State(b.hero).m_vecFlow.Count(), 0);
  g_bench = nullptr;
}

TEST(ExecutorContext, ItemGetFromAFlowRestoresIt) {
  TableGuard tables;
  RegisterCharaCommand(kFlowCmdItemGet, ItemGetNested);
  HeroBench b;
  // The character's flow: item get (parallel), then fB := 7.
  b.other.m_Def.m_vecFlows.push_back(
      Def(26, {Cmd(kFlowCmdItemGet, 0, 1), Cmd(22, 0, 1, StatusOp(2, 0, 0, 0, 0, 7, 2))}));
  b.engine.BuildFlows(b.other);
  b.engine.StartFlow(b.other, b.F(b.other, 0));
  g_log.clear();
  b.engine.RunFlows(b.other, 0);
  EXPECT_EQ(g_log, (std::vector<int>{99, 1}));
  EXPECT_EQ(b.F(b.other, 0).m_nVar[0], 5);
  EXPECT_EQ(b.F(b.other, 0).m_nVar[1], 7);
  EXPECT_EQ(b.engine.Exec().chara, nullptr);
  EXPECT_EQ(b.engine.Exec().resultSlot, nullptr);
}

TEST(ExecutorContext, KindTwentyFiveFlowStartedFromAFlowRestoresIt) {
  TableGuard tables;
  RegisterCharaCommand(kFlowCmdFlowOperation, StartOtherFlow);
  HeroBench b;
  b.other.m_Def.m_vecFlows.push_back(Def(26, {Cmd(kFlowCmdFlowOperation, 0, 1), Cmd(1, 1)}));
  // Kind 25: its parallel commands of type 16 and above run at once.
  b.other.m_Def.m_vecFlows.push_back(
      Def(25, {Cmd(22, 0, 1, StatusOp(2, 0, 0, 0, 0, 3, 1)), Cmd(22, 0, 0, StatusOp(2, 0, 0, 0, 0, 8, 2))}));
  b.engine.BuildFlows(b.other);
  b.engine.StartFlow(b.other, b.F(b.other, 0));
  g_log.clear();
  b.engine.RunFlows(b.other, 0);
  EXPECT_EQ(g_log, std::vector<int>{1});
  EXPECT_EQ(b.F(b.other, 0).m_nVar[0], 1);
  EXPECT_EQ(b.F(b.other, 1).m_nVar[0], 3);
  EXPECT_EQ(b.F(b.other, 1).m_nVar[1], 0);  // a normal command of a kind-25 flow never runs
  EXPECT_EQ(b.F(b.other, 1).m_bRunning, 0);
}

TEST(ExecutorContext, NestedFramesOfAWaitRestoreIt) {
  TableGuard tables;
  RegisterCharaCommand(kFlowCmdGameWait, NestedFrames);
  HeroBench b;
  g_bench = &b;
  b.other.m_Def.m_vecFlows.push_back(Def(26, {Cmd(22, 1, 0, StatusOp(2, 0, 0, 0, 1, 1, 2))}));
  b.engine.BuildFlows(b.other);
  b.engine.StartFlow(b.other, b.F(b.other, 0));
  b.hero.m_Def.m_vecFlows.push_back(Def(26, {Cmd(kFlowCmdGameWait, 0, 1), Cmd(1, 1)}));
  b.engine.BuildFlows(b.hero);
  b.engine.StartFlow(b.hero, b.F(b.hero, 0));
  g_log.clear();
  b.engine.RunFlows(b.hero, 0);
  EXPECT_EQ(g_log, std::vector<int>{1});
  EXPECT_EQ(b.F(b.hero, 0).m_nVar[0], 4);
  EXPECT_EQ(b.F(b.other, 0).m_nVar[1], 3);  // fB += 1 in each of three frames
  g_bench = nullptr;
}

TEST(ExecutorContext, AnItemThatGetsItselfIsStoppedByTheDepthGuard) {
  testkit::ScratchDir dir;
  TableGuard tables;
  RegisterCommandBody(kFlowCmdItemGet, SelfGet);
  HeroBench b;
  g_bench = &b;
  g_log.assign(1, 0);
  EXPECT_EQ(b.Take({ItemCmd(10, {0, 1})}), 0);
  EXPECT_EQ(g_log[0], kMaxNestedRuns);
  EXPECT_EQ(b.engine.Exec().resultSlot, nullptr);
  // The guard unwound all the way: the next take nests as deep again.
  g_log.assign(1, 0);
  EXPECT_EQ(b.Take({ItemCmd(10, {0, 1})}), 0);
  EXPECT_EQ(g_log[0], kMaxNestedRuns);
  EXPECT_NE(testkit::ReportLines().size(), 0u);
  g_bench = nullptr;
}

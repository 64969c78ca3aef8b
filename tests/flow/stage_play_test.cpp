// Flows on a small running stage: an enemy that walks and turns by its flows,
// a hero whose flow walks it to an item whose take command clears the stage,
// a flow counting its own runs with a code command, and a key condition on
// the recorded input; replayed with the same input, every frame's state hash
// is the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/random.h"
#include "flow/stage_flow_hooks.h"
#include "tests/flow/flow_exec_rig.h"
#include "tests/support/stage_engine_builder.h"

using namespace flowrig;

namespace {

// Stand-ins for the motion bodies, so that this test depends only on the
// executor: walk along the facing at the instance's speed; turn round once.
int TestWalk(CommandContext& ctx) {
  Chara& c = ctx.chara;
  c.m_dSpeedX += (c.m_nDir == 1 ? 1 : -1) * ctx.inst->m_dSpeed;
  c.m_bMoved = 1;
  c.m_nMoveAnime = 1;
  return 0;
}
int TestTurn(CommandContext& ctx) {
  if (ctx.inst->m_State[0]++ == 0) ctx.chara.m_nDir = ctx.chara.m_nDir == 1 ? 0 : 1;
  return 0;
}

FlowCommand Walk(int tenths, int speed) {
  FlowCommand c = Cmd(kFlowCmdStraightMove, tenths);
  cEdMove& m = c.m_Move.Create();
  m.m_sTime = static_cast<std::int16_t>(speed);
  m.m_byAnimation = 0;
  return c;
}

struct Outcome {
  std::vector<std::uint64_t> hashes;
  int endFrame = -1;
  int counted = 0;
  int turnsByKey = 0;
  double enemyMinX = 1e9, enemyMaxX = -1e9;
};

// The input of frame i: button 1 pressed in a few short bursts.
PlayInput InputAt(int i) {
  PlayInput in;
  in.buttonWord = (i % 97) < 3 ? 1 : 0;
  return in;
}

Outcome Play(int heroWalks) {
  testkit::EngineRig rig({
      "....................",
      "....................",
      "....................",
      ".H.....E.......I....",
      "####################",
  });
  // Enemy: walk 2 s, turn, forever.
  CharaDef& enemy = testkit::PlacedCharaAt(rig.stage, 7, 3);
  enemy.m_vecFlows.push_back(Def(0, {Walk(20, 10), Cmd(kFlowCmdDirection, 0, 0, {0})}, "patrol"));
  // Hero: counts its runs (code, then a 1 s wait); walks right when asked;
  // turns when button 1 is pressed (edge mode).
  CharaDef& hero = testkit::PlacedCharaAt(rig.stage, 1, 3);
  FlowCommand code = Cmd(kFlowCmdRunCode, 0);
  code.m_strCode = "v1 = v1 + 1";
  hero.m_vecFlows.push_back(Def(0, {code, Cmd(kFlowCmdWait, 10)}, "count", 1));
  if (heroWalks) hero.m_vecFlows.push_back(Def(0, {Walk(1, 20)}, "walk", 2));
  FlowDef byKey = Def(0, {Cmd(kFlowCmdStatusOperation, 0, 1, StatusOp(0, 0, 0, 2, 1, 1)),
                          Cmd(kFlowCmdDirection, 0, 0, {0}), Cmd(kFlowCmdDirection, 0, 0, {0})},
                      "key", 3);
  KeyCondition k;
  k.m_vecKeys.At(11) = 1;
  k.m_byAnyHold = 1;
  byKey.m_vecKeyConditions.push_back(k);
  hero.m_vecFlows.push_back(byKey);
  // The item's take command clears the stage.
  rig.stage.m_vecPlacedItems.At(0).m_vecTakeCommands.clear();
  rig.stage.m_vecPlacedItems.At(0).m_vecTakeCommands.push_back(ItemCmd(2));

  StageFlowEngine engine(*rig.scene);
  ScriptedKeys keys;
  engine.SetKeyInput(&keys);
  Outcome out;
  if (!rig.Start(7)) return out;
  rig.scene->m_nState = 2;
  for (int i = 0; i < 600; ++i) {
    const PlayInput in = InputAt(i);
    keys.Frame(in.dirWord, in.buttonWord);
    const int r = rig.scene->StatePlay(in);
    if (r == kFrameEndOfPlay && out.endFrame < 0) out.endFrame = i;
    out.hashes.push_back(rig.scene->StateHash());
    if (!rig.scene->m_Charas.empty()) {
      const double x = rig.scene->m_Charas.front().m_dX;
      out.enemyMinX = std::min(out.enemyMinX, x);
      out.enemyMaxX = std::max(out.enemyMaxX, x);
    }
  }
  out.counted = rig.hero().m_vecVar.At(1);
  out.turnsByKey = rig.hero().m_vecVar.At(2);
  return out;
}

}  // namespace

TEST(FlowsOnStage, EnemyPatrolsCountingFlowRunsAndReplayIsIdentical) {
  TableGuard tables;
  RegisterCharaCommand(kFlowCmdStraightMove, TestWalk);
  RegisterCharaCommand(kFlowCmdDirection, TestTurn);
  const Outcome a = Play(0);
  ASSERT_EQ(a.hashes.size(), 600u);
  // 10 sub-steps a frame: one run is the code step and 600 wait steps, and
  // the next run starts in the following sub-step: runs start at sub-steps
  // 1, 602, 1203, ... of 6000.
  EXPECT_EQ(a.counted, 10);
  EXPECT_EQ(a.endFrame, -1);
  // The patrol walks 2 s each way: 120 frames of 1 pixel... and back.
  EXPECT_GT(a.enemyMaxX - a.enemyMinX, 60.0);
  EXPECT_LT(a.enemyMaxX - a.enemyMinX, 200.0);
  // Button 1 is pressed in 7 bursts (edge mode: one start per burst).
  EXPECT_EQ(a.turnsByKey, 7);
  const Outcome b = Play(0);
  EXPECT_EQ(a.hashes, b.hashes);
}

TEST(FlowsOnStage, TheItemsTakeCommandClearsTheStage) {
  TableGuard tables;
  RegisterCharaCommand(kFlowCmdStraightMove, TestWalk);
  RegisterCharaCommand(kFlowCmdDirection, TestTurn);
  const Outcome a = Play(1);
  EXPECT_GT(a.endFrame, 0);
  const Outcome b = Play(1);
  EXPECT_EQ(a.endFrame, b.endFrame);
  EXPECT_EQ(a.hashes, b.hashes);
}

/*
 * Tests the game wait, message-with-choices and stage-clear commands by calling their registered
 * bodies directly on a small stage. CmdRig builds the stage, flow engine and command environment,
 * then registers the chara commands. Run wraps the first character and the two-slot result array
 * in a CommandContext. SetBlockingWait swaps the blocking wait for a callback, so a test can read
 * or set display state while the command waits.
 */
#include <gtest/gtest.h>

#include "flow/cmd_common.h"
#include "flow/cmd_env.h"
#include "tests/flow/flow_exec_rig.h"
#include "tests/support/stage_engine_builder.h"

namespace {

struct CmdRig {
  testkit::EngineRig rig{{"..........", "..H...E...", "##########"}};
  std::unique_ptr<StageFlowEngine> engine;
  std::unique_ptr<CommandEnv> env;
  std::int32_t slot[2] = {0, 0};
  flowrig::TableGuard guard;
  CmdRig() {
    EXPECT_TRUE(rig.Start());
    engine = std::make_unique<StageFlowEngine>(*rig.scene);
    env = std::make_unique<CommandEnv>(*rig.scene);
    RegisterAllCharaCommands();
  }
  int Run(FlowCommand& cmd, int messageFlag = 0) {
    // slot is the result array; stored results show up in slot[0].
    CommandContext ctx{*engine, rig.FirstChara(), nullptr, nullptr, cmd, slot};
    ctx.messageFlag = messageFlag;
    return GetCommandBody(cmd.m_byKind)(ctx);
  }
};

TEST(CmdFlow, GameWaitBlocksForSixFramesPerTenth) {
  CmdRig r;
  StageScene& s = *r.rig.scene;
  int frames = -1;
  std::size_t messages = 0;
  r.env->SetBlockingWait([&](StageView&) {
    frames = s.m_Display.frames;
    messages = s.m_Messages.size();
    return 0;
  });
  FlowCommand cmd = flowrig::Cmd(kFlowCmdGameWait, 0, 0, {10});
  r.Run(cmd);
  // A parameter of 10 tenths at six frames per tenth gives 60 frames.
  EXPECT_EQ(frames, 60);
  EXPECT_EQ(s.m_Display.kind, 0);
  // The message is listed while the wait runs and removed once it returns.
  EXPECT_EQ(messages, 1u);
  EXPECT_TRUE(s.m_Messages.empty());
  // Once the stage is closing a wait does not start at all.
  s.m_bQuit = 1;
  frames = -1;
  r.Run(cmd);
  EXPECT_EQ(frames, -1);
  // The closing stage skipped the wait, so the count is still the one from the first run.
  EXPECT_EQ(r.env->m_nWaits, 1);
}

TEST(CmdFlow, MessageChoiceStoresTheChosenValue) {
  CmdRig r;
  StageScene& s = *r.rig.scene;
  int lock = -1;
  r.env->SetBlockingWait([&](StageView&) {
    lock = s.m_Display.keyDelay;
    s.m_Display.chosen = 1;  // the player picks the second item
    return 0;
  });
  std::vector<std::int32_t> p(21, 0);
  p[8] = 1;   // wait
  p[19] = 1;  // choices
  p[20] = 1;  // store the value
  FlowCommand cmd = flowrig::Cmd(kFlowCmdMessage, 0, 0, p);
  cmd.m_strCode = "#R10 yes #R20 no";
  r.Run(cmd);
  // The second item's #R value, 20, is the one stored.
  EXPECT_EQ(r.slot[0], 20);
  EXPECT_EQ(lock, 20);
  EXPECT_EQ(r.rig.audio.Count(12), 1);
  EXPECT_TRUE(s.m_Messages.empty());
  // A follow-up message: no lock, no opening sound.
  r.Run(cmd, 1);
  EXPECT_EQ(lock, 0);
  // Sound 12 stays at one play because messageFlag 1 skipped it.
  EXPECT_EQ(r.rig.audio.Count(12), 1);
}

TEST(CmdFlow, StageClearByFileName) {
  CmdRig r;
  r.env->m_nCurrentStage = 4;
  FlowCommand cmd = flowrig::Cmd(kFlowCmdStageClear, 0, 0, {2});
  cmd.m_strCode = "abc.levx_001";
  EXPECT_EQ(r.Run(cmd), 1);
  // "abc.levx_001" leaves "abc." as the next file and trims the command's code to "abc", while
  // mode 2 keeps the current stage, 4.
  EXPECT_EQ(r.env->m_LastClear.nextFile, "abc.");
  EXPECT_EQ(r.env->m_LastClear.nextStage, 4);
  EXPECT_EQ(cmd.m_strCode, "abc");
  // A path stays a path (the stage end looks it up in the game folder).
  cmd.m_strCode = "data\\levx\\x.levx";
  r.Run(cmd);
  EXPECT_EQ(r.env->m_LastClear.nextFile, "data\\levx\\x.");
  // Number modes.
  FlowCommand next = flowrig::Cmd(kFlowCmdStageClear, 0, 0, {0});
  r.Run(next);
  // Mode 0 takes the current stage 4 to 5.
  EXPECT_EQ(r.env->m_LastClear.nextStage, 5);
}

}  // namespace

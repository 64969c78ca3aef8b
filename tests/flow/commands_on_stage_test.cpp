// The chara commands run through the flows of characters on a playing
// stage: the real command bodies, the real executor and the real stage on
// the other side (no stand-in for the command under test). Running
// animations and their cues, graphic, animation set, background, music.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "flow/cmd_common.h"
#include "flow/cmd_env.h"
#include "flow/stage_flow_hooks.h"
#include "progress/replay.h"
#include "project/project_database.h"
#include "stagedata/stage_record.h"
#include "tests/flow/flow_exec_rig.h"
#include "tests/support/stage_engine_builder.h"
#include "tests/support/testkit.h"

using flowrig::Cmd;
using flowrig::Def;

namespace {

const std::vector<std::string> kRoom = {
    "....................",  //
    "....................",  //
    "....................",  //
    "....................",  //
    "....................",  //
    "..H.......E.........",  //
    "####################",
};

// A stage with its flow engine, its command environment and scripted keys.
struct OnStage {
  flowrig::TableGuard guard;
  testkit::EngineRig rig;
  std::unique_ptr<StageFlowEngine> engine;
  std::unique_ptr<CommandEnv> env;
  flowrig::ScriptedKeys keys;

  explicit OnStage(const std::vector<std::string>& rows = kRoom) : rig(rows) {}
  CharaDef& Def(int col, int row) { return testkit::PlacedCharaAt(rig.stage, col, row); }
  CharaDef& Enemy() { return Def(10, 5); }
  CharaDef& HeroDef() { return Def(2, 5); }
  bool Start() {
    RegisterAllCharaCommands();
    engine = std::make_unique<StageFlowEngine>(*rig.scene);
    env = std::make_unique<CommandEnv>(*rig.scene);
    engine->SetKeyInput(&keys);
    if (!rig.Start()) return false;
    rig.scene->m_nState = 2;
    return true;
  }
  // One frame of play and the drawing's logic (animations step there).
  int Frame(int dir = 0, int buttons = 0) {
    keys.Frame(dir, buttons);
    const int r = rig.scene->StatePlay(PlayInput{dir, buttons});
    rig.scene->Draw(1, 0, 0, 0);
    return r;
  }
  PlacedChara& E() { return rig.FirstChara(); }
  Flow& FlowOf(Chara& c, int i) { return engine->State(c).m_vecFlow.At(i); }
};

// The project's animation list for a test: entry 1 shows cells 5 then 6,
// one tenth each; the frame tables are built from it. Put back afterwards.
struct AnimeList {
  CheckedArray<AnimeSetSlot> saved = g_ProjectDatabase.m_vecAnime;
  AnimeList() {
    auto& list = g_ProjectDatabase.m_vecAnime;
    list.clear();
    list.resize(2);
    list.At(1).ResetFrames(2);
    list.At(1).m_vecFrames.At(0).m_nCell = 5;
    list.At(1).m_vecFrames.At(0).m_nTime = 1;
    list.At(1).m_vecFrames.At(1).m_nCell = 6;
    list.At(1).m_vecFrames.At(1).m_nTime = 1;
    BuildAnimeFrameTables(g_AnimeFrameTable, g_ProjectDatabase);
  }
  ~AnimeList() {
    g_ProjectDatabase.m_vecAnime = saved;
    BuildAnimeFrameTables(g_AnimeFrameTable, g_ProjectDatabase);
  }
};

}  // namespace

// The run-animation command shows the animation's cells in the character's
// drawing, then the animation ends and leaves the list; a cue starts the
// animation of a command ahead of it, so that it has played when the
// command begins.
TEST(CommandsOnStage, RunAnimationAndCuesAreDrawnAndEnd) {
  AnimeList anime;
  struct Case {
    const char* name;
    std::vector<FlowCommand> cmds;
    int firstFrame;  // the first frame that shows cell 5
  };
  FlowCommand run = Cmd(kFlowCmdRunAnime, 0, 0, {1, 0});
  FlowCommand cued = Cmd(kFlowCmdWait, 5);
  cued.m_sAnime = 1;
  const Case cases[] = {
      {"run", {run, Cmd(kFlowCmdWait, 50)}, 1},
      // The cue of the second wait starts 12 frames (the animation's length)
      // before it: the first wait lasts 60 frames.
      {"cue", {Cmd(kFlowCmdWait, 10), cued, Cmd(kFlowCmdWait, 50)}, 49},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnStage s;
    s.Enemy().m_vecFlows.push_back(Def(0, c.cmds));
    ASSERT_TRUE(s.Start());
    std::vector<int> shown;
    std::size_t most = 0;
    for (int f = 1; f <= 90; ++f) {
      s.Frame();
      shown.push_back(s.E().m_nShownFrame);
      most = std::max(most, s.E().m_lstAnimRuns.size());
    }
    const auto first = std::find(shown.begin(), shown.end(), 5);
    ASSERT_NE(first, shown.end());
    EXPECT_NEAR(static_cast<int>(first - shown.begin()) + 1, c.firstFrame, 1);
    // Six frames of each cell (the first of them already stepped in the
    // frame the animation started), then the animation set again.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 5), 5);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 6), 6);
    EXPECT_EQ(most, 1u);
    EXPECT_TRUE(s.E().m_lstAnimRuns.empty());
  }
}

// A flow looping for 10,000 frames keeps its character's list of running
// animations bounded: animations that end leave it; one that never ends
// (the looping entry 0) is held at the list's bound, with one report line.
TEST(CommandsOnStage, ALoopingFlowKeepsItsAnimationListBounded) {
  testkit::ScratchDir dir;
  AnimeList anime;
  struct Case {
    int anime;
    std::size_t bound;
  };
  for (const Case c : {Case{1, 1}, Case{0, kMaxAnimRuns}}) {
    SCOPED_TRACE(c.anime);
    OnStage s;
    s.Enemy().m_vecFlows.push_back(Def(0, {Cmd(kFlowCmdRunAnime, 0, 0, {c.anime, 0}), Cmd(kFlowCmdWait, 3)}));
    ASSERT_TRUE(s.Start());
    const std::size_t lines = testkit::ReportLines().size();
    std::size_t most = 0;
    for (int f = 0; f < 10000; ++f) {
      s.Frame();
      most = std::max(most, s.E().m_lstAnimRuns.size());
    }
    EXPECT_EQ(most, c.bound);
    EXPECT_EQ(testkit::ReportLines().size() - lines, c.anime == 0 ? 1u : 0u);
  }
}

// Graphic and animation set change, background and music, each as its
// command asks.
TEST(CommandsOnStage, GraphicAnimeSetBackgroundAndMusic) {
  OnStage s;
  s.rig.stage.m_vecLayers.resize(2);
  std::vector<std::pair<int, int>> music;
  s.Enemy().m_vecFlows.push_back(Def(0, {Cmd(kFlowCmdChangeGraphic, 0, 0, {1, 7, 3}),
                                         Cmd(kFlowCmdChangeAnimeSet, 0, 0, {2}),
                                         Cmd(kFlowCmdChangeBackground, 0, 0, {2, 1}),
                                         Cmd(kFlowCmdChangeBackground, 0, 0, {1, 2}),
                                         Cmd(kFlowCmdChangeBackground, 0, 0, {3, 1}),
                                         Cmd(kFlowCmdPlayBgm, 0, 0, {4, 1}), Cmd(kFlowCmdWait, 100)}));
  ASSERT_TRUE(s.Start());
  s.env->m_RequestBgm = [&](int n, int flag) { music.emplace_back(n, flag); };
  for (int f = 0; f < 2; ++f) s.Frame();
  const PlacedChara& e = s.E();
  EXPECT_EQ(e.m_Def.m_byGraphicKind, 1);
  EXPECT_EQ(e.m_Def.m_sGraphic, 7);
  EXPECT_EQ(e.m_nGraphic, 7);
  EXPECT_EQ(e.m_Def.m_sGraphicRow, 3);
  EXPECT_EQ(e.m_Def.m_sAnimeSet, 2);  // its offsets are read from the new set
  const auto& layers = s.rig.scene->St().m_vecLayers;
  EXPECT_EQ(layers.At(1).m_nVisible, 0);  // layer 2 hidden
  EXPECT_EQ(layers.At(0).m_nVisible, 0);  // layer 1 toggled
  ASSERT_EQ(music.size(), 1u);
  EXPECT_EQ(music[0], std::make_pair(4, 1));
}

// The chara commands run through the flows of characters on a playing
// stage: the real command bodies, the real executor and the real stage on
// the other side (no stand-in for the command under test). Jump, shot,
// sword, direction, summons with their count result, flow operation,
// running animations and their cues, graphic, background, music, and the
// input direction of replays recorded by older versions.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "flow/cmd_common.h"
#include "flow/cmd_env.h"
#include "flow/message_window.h"
#include "flow/stage_flow_hooks.h"
#include "progress/replay.h"
#include "project/project_database.h"
#include "stagedata/stage_record.h"
#include "tests/flow/flow_exec_rig.h"
#include "tests/support/stage_engine_builder.h"
#include "tests/support/stage_scene_rig.h"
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

// The stage's play as a game (playback 0) or as the playback of a replay
// recorded by `version`; it lives as long as the stage it is given to.
struct ReplayOfVersion {
  SceneValues vals;
  ReplaySession replays;
  ReplayOfVersion(OnStage& s, int playback, int version) {
    vals.gameMode = playback ? 4 : 3;
    replays.Current().record.m_nFileVersion = version;
    StageEnv env;
    env.scene = &vals;
    env.replays = &replays;
    s.rig.scene->SetEnv(env);
  }
  ReplayOfVersion(const ReplayOfVersion&) = delete;
  ReplayOfVersion& operator=(const ReplayOfVersion&) = delete;
};

FlowCommand Jump(int keyMode, int halfBlocks, int sound) {
  FlowCommand c = Cmd(kFlowCmdJump, 0, 0, {keyMode, 0, halfBlocks, 0, 0});
  c.m_sSound = static_cast<std::int16_t>(sound);
  return c;
}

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

// Take-offs of a character over frames: the frame of each and the height
// it rose to before it came down again.
struct Jumps {
  std::vector<int> startFrames, landFrames;
  std::vector<double> rises;
};
Jumps Watch(OnStage& s, const std::function<double()>& y, int frames, const std::function<int(int)>& buttons = {}) {
  Jumps j;
  const double ground = y();
  double top = ground;
  bool up = false;
  for (int f = 1; f <= frames; ++f) {
    s.Frame(0, buttons ? buttons(f) : 0);
    const double now = y();
    if (!up && now < ground - 0.5) {
      up = true;
      top = now;
      j.startFrames.push_back(f);
    } else if (up) {
      top = std::min(top, now);
      if (now >= ground - 0.5) {
        up = false;
        j.landFrames.push_back(f);
        j.rises.push_back(ground - top);
      }
    }
  }
  return j;
}

}  // namespace

// An enemy whose flow is "jump 4 half blocks, wait 1.5 s" jumps in every run
// of the flow, as high each time, and asks for its jump sound each time.
TEST(CommandsOnStage, AnEnemyJumpsInEveryRunOfItsFlow) {
  OnStage s;
  s.Enemy().m_vecFlows.push_back(Def(0, {Jump(0, 4, 3), Cmd(kFlowCmdWait, 15)}));
  ASSERT_TRUE(s.Start());
  PlacedChara& e = s.E();
  const Jumps j = Watch(s, [&] { return e.m_dY; }, 720);
  ASSERT_GE(j.startFrames.size(), 4u);
  for (double r : j.rises) EXPECT_NEAR(r, 64.0, 4.0);
  // The same period between every two jumps (the first waited until the
  // enemy, placed in the air, stood on the ground).
  for (std::size_t i = 3; i < j.startFrames.size(); ++i)
    EXPECT_EQ(j.startFrames[i] - j.startFrames[i - 1], j.startFrames[2] - j.startFrames[1]);
  int sounds = 0;
  for (int n : s.rig.audio.user) sounds += n == 3;
  EXPECT_EQ(sounds, static_cast<int>(j.startFrames.size()));
}

// Under a low ceiling the jump comes down long before its time is up: the
// command ends when the character stands again, and the wait that follows
// starts there.
TEST(CommandsOnStage, AJumpEndsWhenItLands) {
  OnStage s({
      "....................",  //
      "....................",  //
      "....................",  //
      "..........#.........",  //
      "....................",  //
      "..H.......E.........",  //
      "####################",
  });
  s.Enemy().m_vecFlows.push_back(Def(0, {Jump(0, 8, 3), Cmd(kFlowCmdWait, 10)}));
  ASSERT_TRUE(s.Start());
  PlacedChara& e = s.E();
  const Jumps j = Watch(s, [&] { return e.m_dY; }, 400);
  ASSERT_GE(j.startFrames.size(), 2u);
  // Bumped by the ceiling a block above its head (the body is a little
  // smaller than its cell), far below the jump's 128 pixels.
  EXPECT_LT(j.rises[0], 48.0);
  // Landing, then the one-second wait, then the next jump.
  EXPECT_NEAR(j.startFrames[1] - j.landFrames[0], 60, 2);
}

// The hero's jump with the key held as long as the command's time rises to
// the full height; a short press cuts the rise (the rising speed times 0.3
// on release). The jump sound comes with each.
TEST(CommandsOnStage, TheHerosShortPressRisesLessThanALongPress) {
  auto rise = [](int pressFrames) {
    OnStage s;
    FlowDef d = Def(0, {Jump(1, 6, 2)});
    KeyCondition k;
    k.m_vecKeys.At(11) = 1;  // button 1 pressed
    k.m_byAnyHold = 1;
    d.m_vecKeyConditions.push_back(k);
    s.HeroDef().m_vecFlows.push_back(d);
    EXPECT_TRUE(s.Start());
    Hero& h = s.rig.hero();
    // Standing first.
    for (int f = 0; f < 20; ++f) s.Frame();
    const Jumps j = Watch(s, [&] { return h.m_dY; }, 120, [&](int f) { return f <= pressFrames ? 1 : 0; });
    EXPECT_EQ(j.startFrames.size(), 1u) << pressFrames;
    int sounds = 0;
    for (int n : s.rig.audio.user) sounds += n == 2;
    EXPECT_EQ(sounds, 1) << pressFrames;
    return j.rises.empty() ? 0.0 : j.rises[0];
  };
  const double shortRise = rise(2), longRise = rise(60);
  EXPECT_NEAR(longRise, 96.0, 4.0);
  EXPECT_GT(shortRise, 0.0);
  EXPECT_LT(shortRise, longRise * 0.6);
}

// A shot command lasting a second fires ten times; a sword command makes one
// sword however long it lasts.
TEST(CommandsOnStage, ShotTenPerSecondSwordExactlyOne) {
  struct Case {
    int kind;
    int expect;
  };
  for (const Case c : {Case{kFlowCmdShot, 10}, Case{kFlowCmdSword, 1}}) {
    SCOPED_TRACE(c.kind);
    OnStage s;
    FlowCommand cmd = Cmd(c.kind, 10);
    cEdShot& shot = cmd.m_Shot.Create();
    shot.m_byCount = 1;
    shot.m_sSpeed = 10;
    cmd.m_sSound = 4;
    // Waits after it, so that the flow runs the command once in the frames watched.
    s.Enemy().m_vecFlows.push_back(Def(0, {cmd, Cmd(kFlowCmdWait, 50)}));
    ASSERT_TRUE(s.Start());
    const int before = s.rig.scene->m_nShotCounter;
    for (int f = 0; f < 90; ++f) s.Frame();
    EXPECT_EQ(s.rig.scene->m_nShotCounter - before, c.expect);
    int sounds = 0;
    for (int n : s.rig.audio.user) sounds += n == 4;
    EXPECT_EQ(sounds, c.expect);
  }
}

// The direction command turns a character with manual facing only; towards
// or away from a target, or to a side; a missing target keeps the facing.
// Before any wall hit the stored side is none (-1): the side of the last
// wall hit (10) reads as left and its opposite (11) as right.
TEST(CommandsOnStage, DirectionTurnsAManuallyFacedCharacter) {
  struct Case {
    int manual, param, expect;
  };
  // The enemy starts facing right; the hero (its target 1) stands to its left.
  const Case cases[] = {{1, 0, 0}, {1, 1, 1}, {1, 2, 0}, {1, 3, 1}, {1, 4, 1},
                        {0, 0, 1}, {1, 12, 1}, {1, 10, 0}, {1, 11, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    OnStage s;
    s.Enemy().m_byFacingMoves = static_cast<std::uint8_t>(c.manual);
    s.Enemy().m_vecFlows.push_back(Def(0, {Cmd(kFlowCmdDirection, 1, 0, {c.param})}));
    ASSERT_TRUE(s.Start());
    s.Frame();
    EXPECT_EQ(s.E().m_nDir, c.expect);
  }
}

// Block and character summons with their store flag leave the number of
// blocks or characters they added in flow variable A.
TEST(CommandsOnStage, SummonsStoreHowManyTheyAdded) {
  struct Case {
    int kind, count, expect;
  };
  for (const Case c : {Case{kFlowCmdSummonBlock, 1, 1}, Case{kFlowCmdSummonChara, 1, 1}, Case{kFlowCmdSummonChara, 0, 0}}) {
    SCOPED_TRACE(c.kind);
    OnStage s;
    // A character of the stage palette to summon.
    CharaDef summoned;
    summoned.m_sGraphic = 1;
    summoned.m_byController = 1;
    summoned.m_byKind = 1;
    summoned.m_nMaxHp = 5;
    summoned.m_nHeldItem = -1;
    s.rig.stage.m_vecCharaPalette.resize(2);
    s.rig.stage.m_vecCharaPalette.At(1) = summoned;
    FlowCommand cmd = Cmd(c.kind, 0, 0, {c.count});
    cEdShot& shot = cmd.m_Shot.Create();
    shot.m_byCount = 1;
    shot.m_bySummonPalette = 1;
    shot.m_sSummonIndex = 1;
    shot.m_sOffsetY = -64;
    s.Enemy().m_vecFlows.push_back(Def(0, {cmd, Cmd(kFlowCmdWait, 100)}));
    ASSERT_TRUE(s.Start());
    const int charas = static_cast<int>(s.rig.scene->m_Charas.size());
    s.Frame();
    EXPECT_EQ(s.FlowOf(s.E(), 0).m_nVar[0], c.expect);
    if (c.kind == kFlowCmdSummonChara) {
      EXPECT_EQ(static_cast<int>(s.rig.scene->m_Charas.size()), charas + 1);
    }
  }
}

// The flow operation's condition list reads the running flow's variables;
// an enabled "one or more" list without conditions fails and stores 2.
TEST(CommandsOnStage, FlowOperationConditionsReadTheFlowVariables) {
  struct Case {
    int mode;
    bool withCondition;
    int flowVarA;
    int expectResult;
    bool expectEnded;
  };
  const Case cases[] = {
      {0, true, 5, 1, true},    // fA = 5 holds: the group's flow is ended
      {0, true, 4, 2, false},   // fA = 4 does not
      {1, false, 5, 2, false},  // "one or more" of nothing
      {0, false, 5, 1, true},   // "all" of nothing holds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 10 + c.withCondition);
    OnStage s;
    FlowCommand op = Cmd(kFlowCmdFlowOperation, 0, 0, {1, 2, 7, 0, 1});  // end, by group 7, self, store
    cCondList& list = op.m_CondList.Create();
    list.m_byUseConditions = 1;
    list.m_byMode = static_cast<std::uint8_t>(c.mode);
    if (c.withCondition) {
      Condition k;
      k.m_byKind = 4;
      k.m_byLeftSource = 2;  // flow variable
      k.m_byLeftFlowVar = 1;
      k.m_byRightSource = 0;
      k.m_nValue = 5;
      k.m_byCompare = 0;
      list.m_vecConditions.push_back(k);
    }
    FlowCommand set = Cmd(kFlowCmdStatusOperation, 0, 0, flowrig::StatusOp(2, 0, 0, 0, 0, c.flowVarA));
    s.Enemy().m_vecFlows.push_back(Def(0, {set, op, Cmd(kFlowCmdWait, 100)}, "op", 1));
    s.Enemy().m_vecFlows.push_back(Def(0, {Cmd(kFlowCmdWait, 100)}, "victim", 2, 7));
    ASSERT_TRUE(s.Start());
    s.Frame();
    Flow& runner = s.FlowOf(s.E(), 0);
    Flow& victim = s.FlowOf(s.E(), 1);
    EXPECT_EQ(runner.m_nVar[0], c.expectResult);
    // An ended flow starts again in a later frame: within this frame it is stopped.
    EXPECT_EQ(victim.m_bRunning == 0, c.expectEnded);
  }
}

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

// A cue whose animation is longer than the commands ahead of it starts with
// the flow, the part that cannot fit skipped as frames already played,
// counted across the animation's cells: behind a wait of a tenth, the first
// cell (a tenth long) has passed and the second plays its tenth (its first
// tick stepped in the frame it starts, as for any animation).
TEST(CommandsOnStage, ACueThatCannotFitSkipsItsFirstFramesAcrossCells) {
  AnimeList anime;
  FlowCommand cued = Cmd(kFlowCmdWait, 5);
  cued.m_sAnime = 1;
  OnStage s;
  s.Enemy().m_vecFlows.push_back(Def(0, {Cmd(kFlowCmdWait, 1), cued, Cmd(kFlowCmdWait, 50)}));
  ASSERT_TRUE(s.Start());
  std::vector<int> shown;
  for (int f = 1; f <= 30; ++f) {
    s.Frame();
    shown.push_back(s.E().m_nShownFrame);
  }
  EXPECT_EQ(shown.front(), 6);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 5), 0);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 6), 5);
}

// Pausing a flow by the flow operation pauses the animations it started: the
// drawing shows the character's own animation meanwhile; resumed, the
// animation goes on where it stopped and plays its whole length.
TEST(CommandsOnStage, APausedFlowsAnimationHoldsUntilResumed) {
  AnimeList anime;
  OnStage s;
  s.Enemy().m_vecFlows.push_back(Def(0, {Cmd(kFlowCmdRunAnime, 0, 0, {1, 0}), Cmd(kFlowCmdWait, 50)}, "anim", 1, 7));
  s.Enemy().m_vecFlows.push_back(Def(0, {Cmd(kFlowCmdWait, 1), Cmd(kFlowCmdFlowOperation, 0, 0, {2, 2, 7, 0, 0}),
                                         Cmd(kFlowCmdWait, 2), Cmd(kFlowCmdFlowOperation, 0, 0, {3, 2, 7, 0, 0}),
                                         Cmd(kFlowCmdWait, 100)},
                                     "ops", 2));
  ASSERT_TRUE(s.Start());
  std::vector<int> shown;
  for (int f = 1; f <= 60; ++f) {
    s.Frame();
    shown.push_back(s.E().m_nShownFrame);
  }
  auto isAnim = [](int n) { return n == 5 || n == 6; };
  const auto first = std::find_if(shown.begin(), shown.end(), isAnim);
  const auto last = std::find_if(shown.rbegin(), shown.rend(), isAnim);
  ASSERT_NE(first, shown.end());
  const int span = static_cast<int>(shown.rend() - last) - static_cast<int>(first - shown.begin());
  const int played = static_cast<int>(std::count_if(shown.begin(), shown.end(), isAnim));
  EXPECT_EQ(played, 11);  // as without the pause
  EXPECT_GE(span - played, 10);  // the pause: about two tenths without it
  EXPECT_TRUE(s.E().m_lstAnimRuns.empty());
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

// A flow of a walking enemy moves in the input direction its flow captured.
// Input 9 (directions held together) has no direction of its own: the
// movement commands keep it as "none", except in replays of versions 778
// and 779, which read it as the facing side.
TEST(CommandsOnStage, ReplaysOfOlderVersionsMapTheInputDirectionByTheirRule) {
  struct Case {
    int playback, version, dir;
    bool moves;
  };
  const Case cases[] = {
      {0, 0, flowrig::ScriptedKeys::L | flowrig::ScriptedKeys::R, false},
      {1, 777, flowrig::ScriptedKeys::L | flowrig::ScriptedKeys::R, false},
      {1, 778, flowrig::ScriptedKeys::L | flowrig::ScriptedKeys::R, true},
      {1, 779, flowrig::ScriptedKeys::L | flowrig::ScriptedKeys::R, true},
      {1, 780, flowrig::ScriptedKeys::L | flowrig::ScriptedKeys::R, false},
      {1, 779, 0, true},  // no input: the facing side always
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    OnStage s;
    const ReplayOfVersion replay(s, c.playback, c.version);
    FlowCommand move = Cmd(kFlowCmdStraightMove, 10);
    cEdMove& m = move.m_Move.Create();
    m.m_byDirection = 12;
    m.m_sTime = 20;  // speed
    m.m_byAnimation = 0;
    s.Enemy().m_vecFlows.push_back(Def(0, {move, Cmd(kFlowCmdWait, 100)}));
    ASSERT_TRUE(s.Start());
    const double x0 = s.E().m_dX;
    for (int f = 0; f < 30; ++f) s.Frame(c.dir);
    // Facing right: a move goes right.
    if (c.moves) EXPECT_GT(s.E().m_dX - x0, 20.0);
    else EXPECT_NEAR(s.E().m_dX, x0, 0.01);
  }
}

// A shot fired in the input direction its flow captured, with left and
// right held together (input 9): a shot takes it as the facing side, except
// in replays of version 777 and older, the version word 0 included, which
// fire it as it is, as no direction (code 0: no sideways speed).
TEST(CommandsOnStage, AReplayOfVersionWordZeroFiresItsInputDirectionByTheOldestRule) {
  struct Case {
    int playback, version;
    bool oldRule;
  };
  const Case cases[] = {{0, 0, false}, {1, 0, true}, {1, 777, true}, {1, 780, false}, {1, RecordVersion, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.playback) + " " + std::to_string(c.version));
    OnStage s;
    const ReplayOfVersion replay(s, c.playback, c.version);
    s.Enemy().m_byDir = 0;  // facing left
    FlowCommand cmd = Cmd(kFlowCmdShot, 10);
    cEdShot& shot = cmd.m_Shot.Create();
    shot.m_byCount = 1;
    shot.m_sSpeed = 10;
    shot.m_byDirection = 12;  // the input direction
    s.Enemy().m_vecFlows.push_back(Def(0, {cmd, Cmd(kFlowCmdWait, 100)}));
    ASSERT_TRUE(s.Start());
    for (int f = 0; f < 3; ++f) s.Frame(flowrig::ScriptedKeys::L | flowrig::ScriptedKeys::R);
    ASSERT_FALSE(s.rig.scene->m_Shots.empty());
    const ShotObject& first = s.rig.scene->m_Shots.front();
    if (c.oldRule) EXPECT_EQ(first.m_dVX, 0.0);
    else EXPECT_LT(first.m_dVX, 0.0);  // to the left, the facing side
  }
}

// A waiting message with choices opens on the first item whose
// preselection holds: the default item, or the item whose value a common,
// a character or a flow variable holds; the stage's own wait loop runs it.
TEST(CommandsOnStage, AWaitingMessageOpensOnItsPreselectedChoice) {
  struct Case {
    const char* text;
    int flowA, var1, common7, row;
  };
  const Case cases[] = {
      {"#R1 A\n#R2 B", 0, 0, 0, 0},
      {"#R1 A\n#R2_D B", 0, 0, 0, 1},
      {"#R1 A\n#R2_F1 B", 2, 0, 0, 1},
      {"#R1 A\n#R2 B\n#R3_V1 C", 0, 3, 0, 2},
      {"#R1 A\n#R2 B\n#R3_C7 C", 0, 0, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    flowrig::TableGuard guard;
    testkit::SceneRig r(kRoom);
    RegisterAllCharaCommands();
    StageFlowEngine engine(*r.scene);
    CommandEnv env(*r.scene);
    env.SetBlockingWait([&](StageView&) { return r.scene->RunMessageWait(); });
    ASSERT_TRUE(r.Start());
    r.progress.m_vecCommon.At(7) = c.common7;
    int first = -1;
    r.host.onPresent = [&] {
      if (first < 0) first = r.scene->m_Display.chosen;
    };
    // Button 1 confirms once the input lock is over.
    r.host.keys = [](int n, std::int32_t&, std::int32_t& btn) { btn = n >= 30 ? 1 : 0; };
    PlacedChara& e = r.FirstChara();
    e.m_vecVar.At(1) = c.var1;
    std::vector<std::int32_t> p(21, 0);
    p[8] = 1;   // wait
    p[19] = 1;  // choices
    FlowCommand cmd = Cmd(kFlowCmdMessage, 0, 0, p);
    cmd.m_strCode = c.text;
    std::int32_t slot[2] = {c.flowA, 0};
    CommandContext ctx{engine, e, nullptr, nullptr, cmd, slot};
    GetCommandBody(kFlowCmdMessage)(ctx);
    EXPECT_EQ(first, c.row);
  }
}

// The extra-life notice of the tally is an icon over the hero that rises
// during its 30-frame wait, and leaves the list after it.
TEST(CommandsOnStage, TheExtraLifeNoticeRisesOverTheHero) {
  flowrig::TableGuard guard;
  testkit::SceneRig r(kRoom);
  r.sys.m_bExtraLife = 1;
  r.sys.m_nExtraLifeScore = 100;
  StageFlowEngine engine(*r.scene);
  CommandEnv env(*r.scene);
  ASSERT_TRUE(r.Start());
  r.progress.m_nLives = 3;
  r.scene->m_nScore = 150;
  std::vector<int> ys;
  int heroTop = 0;
  r.host.onPresent = [&] {
    for (const auto& m : r.scene->m_Messages)
      if (const auto* mo = dynamic_cast<const MessageObject*>(m.get()); mo && mo->m_nKind == 3) ys.push_back(mo->Y());
    heroTop = r.hero().m_rcScreen[1];
  };
  r.scene->EndOfStageTally();
  EXPECT_EQ(r.progress.m_nLives, 4);
  EXPECT_EQ(r.audio.Count(16), 1);
  ASSERT_EQ(ys.size(), 30u);
  EXPECT_EQ(ys.front(), heroTop - 16);  // above the hero
  EXPECT_EQ(ys.front() - ys.back(), 7);
  EXPECT_TRUE(r.scene->m_Messages.empty());
}

// A stage clear run by the hero's flow (alone or after a second's wait) ends
// the stage in the frame it runs; by a placed character's flow, after the
// hero's next step.
TEST(CommandsOnStage, AFlowsStageClearEndsTheStage) {
  struct Case {
    bool hero;
    int wait;
    int frame;
  };
  for (const Case c : {Case{true, 0, 1}, Case{true, 10, 61}, Case{false, 10, 61}}) {
    SCOPED_TRACE(c.wait);
    OnStage s;
    std::vector<FlowCommand> cmds;
    if (c.wait) cmds.push_back(Cmd(kFlowCmdWait, c.wait));
    cmds.push_back(Cmd(kFlowCmdStageClear, 0, 0, std::vector<std::int32_t>(11, 0)));
    (c.hero ? s.HeroDef() : s.Enemy()).m_vecFlows.push_back(Def(0, cmds));
    ASSERT_TRUE(s.Start());
    int ended = -1;
    for (int f = 1; f <= 100 && ended < 0; ++f)
      if (s.Frame() == kFrameEndOfPlay) ended = f;
    EXPECT_EQ(ended, c.frame);
    EXPECT_EQ(s.rig.scene->m_nState, 4);
  }
}

// A stage's states through the whole program, headless with scripted keys,
// the run's trace (--trace), the stage trace and dumped frames: a miss
// restores the backup, a chain carries the hero and the slot continues in
// the stage; a test play restarts clean after a miss; carried HP starts as
// carried and the replay's snapshot is taken inside the stage; a carried
// hero keeps its running effect's mode and loop; a retry from
// the pause waits on its start message still paused; the first wait runs at
// the stage's frame rate; backgrounds scroll from their origin at every
// start; a flow's stage clear ends the stage; the result screen goes on
// after a replay-save key; the tally notices each extra life over the hero.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>

#include "progress/progress_data.h"
#include "progress/replay.h"
#include "tests/support/demo_stage_plays.h"
#include "tests/support/drawing_project.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/run_trace.h"
#include "tests/support/shell_process.h"
#include "tests/support/stage_trace.h"
#include "tests/support/story_project.h"
#include "tests/support/testkit.h"
#include "tools/make_demo_project/demo_palette.h"

namespace fs = std::filesystem;
using namespace demostage;
using namespace roomproject;
using e2e::Attempt;
using e2e::Attempts;
using e2e::ChangeSystemData;
using e2e::FrameDumpRun;
using e2e::FrameOf;
using e2e::HashOf;
using e2e::KeyPlan;
using e2e::MedianFrameMs;
using e2e::NewGameIntoTheStage;
using e2e::PlayerRun;
using e2e::ReadStageTrace;
using e2e::RunAllClean;
using e2e::RunPlayer;
using e2e::RunRows;
using e2e::Setups;
using e2e::TracedFrames;
using e2e::TracedGameRun;
using e2e::TraceFrame;
using e2e::TraceSummary;
using e2e::WholeFrameOf;

namespace {

const char* kDD8 = "Direct3D=0\nWindowMode=0\nBpp=8\nShowFps=0\nExit\n";

// A status condition: the stage's lives (subject 5, selector 4) equal n.
Condition LivesAre(int n) {
  Condition c;
  c.m_byKind = 4;
  c.m_byLeftSource = 0;
  c.m_byLeftWhose = 5;
  c.m_byLeftItem = 4;
  c.m_byRightSource = 0;
  c.m_nValue = n;
  c.m_byCompare = 0;
  return c;
}

// The story chain: Life-1 and Life-2 on the world map's one point.
//  Life-1: music 1 without its loop flag; before it starts the hero's flow
//  counts common value 5 up, raises its maximum HP to 20 and sets its HP to
//  13, and plays music 2 with the loop flag. Half a second in, the hero's
//  HP drops to 0 (a miss). The goal in the hero's cell appears only with 3
//  lives left (the retry), clears to the next stage, sets the world-map
//  position and asks for a save.
//  Its end hands the hero on.
//  Life-2: keeps the hero, music 2 kept when playing, 30 frames per second,
//  a time limit of 3 seconds.
void WriteChain(const fs::path& root) {
  WriteProject(root);
  StageRecord one = Room(20, 5);
  one.m_nStartCaption1 = one.m_nStartCaption2 = 0;
  one.m_nClearCaption = 0;
  one.m_nEndMode = 1;
  one.m_nBgm = 1;
  one.m_nBgmOption = 0;
  one.m_nEndOption = 1;
  CharaDef& hero = HeroOf(one);
  hero.m_vecFlows.push_back(Flow(kTrigBeforeStart,
                                 {Parallel(Cmd(kRunCode, {}, "C5 = C5 + 1")), Parallel(Cmd(kRunCode, {}, "mhp = 20")),
                                  Parallel(Cmd(kRunCode, {}, "hp = 13")), Parallel(Cmd(kPlayBgm, {2, 1}))}));
  hero.m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kWait, {}, "", 5), Cmd(kRunCode, {}, "hp = 0"), EndThisFlow()}));
  std::vector<std::int32_t> clear = ClearToNext(1);
  clear[2] = 1;  // the world-map position, far right on the project's 40 x 20 map
  clear[3] = 33;
  clear[4] = 18;
  AddGoal(one, 5, {ItemCmd(kItemStageClear, clear)});
  one.m_vecPlacedItems.back().m_vecConditions.push_back(LivesAre(3));
  SaveStage(root, one, "data\\levx\\Life-1.levx_001");

  StageRecord two = Room(20, 3);
  two.m_nStartCaption1 = two.m_nStartCaption2 = 0;
  two.m_nKeepHero = 1;
  two.m_nBgm = 2;
  two.m_nBgmOption = 1;
  two.m_nBgmKeep = 1;
  two.m_nFps = 30;
  two.m_nTimeLimitOn = 1;
  two.m_nTimeLimit = 3;
  SaveStage(root, two, "data\\levx\\Life-2.levx_001");
}

// The run's frame at which the n-th frame of play of an attempt ran.
int PlayFrameAt(const Attempt& a, std::size_t n) { return n < a.play.size() ? FrameOf(a.play[n]) : -1; }

// A stage with one picture layer that scrolls by itself horizontally at
// `speed` pixels a frame from the offset the file stores; a second into
// each attempt the hero's HP drops to 0 and the stage starts again.
StageRecord BackgroundStage(double speed, double storedOffset) {
  StageRecord st = QuietRoom(20, 5);
  st.m_vecLayers.resize(1);
  BackgroundLayer& back = st.m_vecLayers.At(0);
  back.m_nFillColor = 0;
  back.m_strPicture = "bmp\\Back.bmp";
  back.m_nAutoX = 1;
  back.m_dAutoSpeedX = speed;
  back.m_dOffsetX = storedOffset;
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kWait, {}, "", 10), Cmd(kRunCode, {}, "hp = 0"), EndThisFlow()}));
  return st;
}

}  // namespace

TEST(StageStates, MissRestoresTheBackupTheChainCarriesTheHeroAndTheSlotContinuesInTheStage) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "chain";
  const fs::path timed = dir / "timed";
  WriteChain(root);
  WriteChain(timed);
  // The frame rates are timed on the wall clock in a paced run of the same
  // game, side by side, as far as the first second of Life-2 (Life-2 is set
  // up at about frame 375); the rest is checked on an unpaced run.
  auto pacedRun = std::async(std::launch::async,
                             [&] { return RunPlayer(timed, NewGameIntoTheStage().Text(), 440, {}, {}, true); });
  shelltest::ProcessResult r = RunPlayer(root, NewGameIntoTheStage().Text(), 900);
  const shelltest::ProcessResult paced = pacedRun.get();
  ASSERT_TRUE(paced.exited) << e2e::Describe(paced);
  EXPECT_EQ(paced.exitCode, 0);
  ASSERT_TRUE(r.exited) << e2e::Describe(r);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(e2e::ErrorLines(e2e::ReportLinesOf(root)).empty());

  const auto trace = TraceLines(root / "trace.txt");
  const auto attempts = Attempts(trace);
  ASSERT_GE(attempts.size(), 3u) << testkit::ReadFile(root / "trace.txt").size();
  // Life-1 twice (the miss, then the retry with one life less), then Life-2
  // with the hero's carried maximum HP and HP.
  EXPECT_NE(attempts[0].setup.find("Life-1"), std::string::npos) << attempts[0].setup;
  EXPECT_EQ(Field(attempts[0].setup, "lives"), "4");
  EXPECT_NE(attempts[1].setup.find("Life-1"), std::string::npos) << attempts[1].setup;
  EXPECT_EQ(Field(attempts[1].setup, "lives"), "3");
  EXPECT_NE(attempts[2].setup.find("Life-2"), std::string::npos) << attempts[2].setup;
  EXPECT_EQ(Field(attempts[2].setup, "area"), "2");
  EXPECT_EQ(Field(attempts[2].setup, "fps"), "30");
  EXPECT_EQ(Field(attempts[2].setup, "mhp"), "20");
  EXPECT_EQ(Field(attempts[2].setup, "hp"), "13");

  // The stage's music: Life-1's own without loop, the flow's with its loop
  // flag, the retry puts the stage's own back. Life-2 follows in the same
  // stage scene, where music 2 is playing: with its keep-music setting it
  // is not asked for again, and its retry after the time runs out keeps it
  // playing.
  std::vector<std::string> stageMusic;
  for (const auto& l : trace) {
    if (l.rfind("bgm 6 ", 0) == 0) stageMusic.push_back(l);
    if (l.rfind("setup ", 0) == 0) stageMusic.push_back("setup");
  }
  const std::vector<std::string> expected = {"bgm 6 1 0", "bgm 6 2 1", "setup", "bgm 6 1 0",
                                             "bgm 6 2 1", "setup",     "setup", "setup"};
  ASSERT_GE(stageMusic.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(stageMusic.begin(), stageMusic.begin() + expected.size()), expected)
      << testkit::ReadFile(root / "trace.txt").size() << "\n" << [&] {
           std::string t;
           for (const auto& l : trace)
             if (l.rfind("play", 0) != 0) t += l + "\n";
           return t;
         }();

  // 60 frames a second in Life-1, 30 in Life-2, in one paced run. A
  // sanitizer build may draw a frame in more than 16 ms: there only the
  // slower pace of Life-2 can be seen.
  const auto timedAttempts = Attempts(TraceLines(timed / "trace.txt"));
  ASSERT_GE(timedAttempts.size(), 3u) << TraceSummary(timed);
  EXPECT_EQ(Field(timedAttempts[2].setup, "fps"), "30");
  EXPECT_GE(timedAttempts[2].play.size(), 30u);
  EXPECT_GE(MedianFrameMs(timedAttempts[2]), 30.0);
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
  EXPECT_LT(MedianFrameMs(timedAttempts[0]), 24.0);
  EXPECT_LE(MedianFrameMs(timedAttempts[2]), 36.0);
#endif

  // The slot saved after the clear, when Life-2 was read: inside the stage
  // (area 2); common value 5 counted once per attempt and restored from the
  // backup after the miss; the backup taken at the retry's set-up; the
  // variation's common value 7; the hero's carried definition.
  UseProjectSettings();
  ProgressData slot;
  ASSERT_TRUE(LoadRecord(root, slot, "user_data\\story\\Story01.dat"));
  EXPECT_EQ(slot.m_nInStage, 1);
  EXPECT_EQ(slot.m_nArea, 2);
  EXPECT_EQ(slot.m_nMapX, 33);
  EXPECT_EQ(slot.m_nMapY, 18);
  EXPECT_EQ(slot.m_nSaveSlot, 0);
  ASSERT_GT(slot.m_vecCommon.Count(), 7);
  ASSERT_GT(slot.m_vecCommonBackup.Count(), 7);
  EXPECT_EQ(slot.m_vecCommon.At(5), 1);
  EXPECT_EQ(slot.m_vecCommonBackup.At(5), 0);
  EXPECT_EQ(slot.m_vecCommon.At(7), 42);
  EXPECT_EQ(slot.m_vecCommonBackup.At(7), 42);
  EXPECT_EQ(slot.m_nLives, 3);
  EXPECT_EQ(slot.m_nLivesBackup, 3);
  ASSERT_EQ(slot.m_vecCharas.Count(), 1);
  EXPECT_EQ(slot.m_nCarryStored, 1);
  EXPECT_EQ(slot.m_vecCharas.At(0).m_nHp, 13);
  const CharaDef* carried = CarriedDefinitionOf(slot);
  ASSERT_NE(carried, nullptr);
  EXPECT_EQ(carried->m_nMaxHp, 20);

  // Life-2's miss saved its play: the replay's progress snapshot holds the
  // same carried definition, byte for byte.
  std::vector<std::string> replays;
  for (const auto& e : fs::directory_iterator(root / "user_data/rcdx")) replays.push_back(e.path().filename().string());
  std::sort(replays.begin(), replays.end());
  ASSERT_GE(replays.size(), 2u);
  ReplayRecord replay;
  ProgressData snapshot;
  ASSERT_TRUE(LoadReplay(root, "user_data\\rcdx\\" + replays.back(), replay, snapshot));
  const CharaDef* inReplay = CarriedDefinitionOf(snapshot);
  ASSERT_NE(inReplay, nullptr);
  CharaDef a = *carried, b = *inReplay;
  EXPECT_EQ(testkit::BodyBytes(a), testkit::BodyBytes(b));

  // Continue from the title on slot 1: straight into Life-2, and it plays.
  KeyPlan plan;
  plan.At(60).Press("DOWN").Press("Z", 20).Press("Z");
  fs::remove(root / "trace.txt");
  r = RunPlayer(root, plan.Text(), 400);
  ASSERT_TRUE(r.exited) << e2e::Describe(r);
  EXPECT_EQ(r.exitCode, 0);
  const auto continued = Attempts(TraceLines(root / "trace.txt"));
  ASSERT_GE(continued.size(), 1u);
  EXPECT_NE(continued[0].setup.find("Life-2"), std::string::npos) << continued[0].setup;
  EXPECT_EQ(Field(continued[0].setup, "hp"), "13");
  EXPECT_GT(continued[0].play.size(), 60u);
}

// A stage given on the command line: a background layer (a fill) that the
// hero's flow hides half a second in, together with a screen colour, a
// message that stays and a picture; then the hero's HP drops to 0.
TEST(StageStates, ATestPlayRestartsCleanAfterAMiss) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root, {}, "Direct3D=1\nWindowMode=1\nShowFps=0\nExit\n");
  StageRecord st = Room(20, 5);
  st.m_nShowStatus = 1;
  st.m_vecLayers.resize(1);
  st.m_vecLayers.At(0).m_nFillColor = 1;
  st.m_vecLayers.At(0).m_nColor = 200;
  std::vector<std::int32_t> message(21, 0);
  message[1] = 160;
  message[2] = 200;
  message[6] = 1;  // stays
  std::vector<std::int32_t> picture(15, 0);
  picture[0] = 1;
  HeroOf(st).m_vecFlows.push_back(Flow(
      kTrigAlways, {Cmd(kWait, {}, "", 5), Cmd(kScreenColor, {255, 0, 0, 60, 0, 0, 0, 0}),
                    Cmd(kMessage, message, "HELLO"), Cmd(kShowPicture, picture), Cmd(34, {1, 1}),
                    Cmd(kWait, {}, "", 5), Cmd(kRunCode, {}, "hp = 0"), EndThisFlow()}));
  SaveStage(root, st, "data\\levx\\Try.levx_001");
  const std::vector<std::string> stageArg = {"data/levx/Try.levx"};

  shelltest::ProcessResult r = RunPlayer(root, "", 200, stageArg);
  ASSERT_TRUE(r.exited) << e2e::Describe(r);
  EXPECT_EQ(r.exitCode, 0);
  const auto attempts = Attempts(TraceLines(root / "trace.txt"));
  ASSERT_GE(attempts.size(), 2u);
  // Stage number 1, unlimited lives (no life is taken), the hero whole again.
  for (const Attempt& a : {attempts[0], attempts[1]}) {
    EXPECT_EQ(Field(a.setup, "area"), "1") << a.setup;
    EXPECT_EQ(Field(a.setup, "stage"), "1") << a.setup;
    EXPECT_EQ(Field(a.setup, "lives"), "999999") << a.setup;
    EXPECT_EQ(Field(a.setup, "hp"), "10") << a.setup;
  }
  // The same frame of play in both attempts looks the same: the retry starts
  // clean (background shown again, no colour, message or picture); and what
  // the flow showed is visible in the first attempt.
  const int first = PlayFrameAt(attempts[0], 10), second = PlayFrameAt(attempts[1], 10);
  const int shown = PlayFrameAt(attempts[0], 40);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, first);
  ASSERT_GT(shown, first);
  auto dumpAt = [&](int frame, const std::string& name) {
    shelltest::ProcessResult d = RunPlayer(root, "", frame + 1, {"--dump-frame", (root / name).string(), stageArg[0]});
    EXPECT_EQ(d.exitCode, 0) << e2e::Describe(d);
    return testkit::ReadFile(root / name);
  };
  const auto a = dumpAt(first, "a.bmp"), b = dumpAt(second, "b.bmp"), c = dumpAt(shown, "c.bmp");
  ASSERT_EQ(a.size(), 54u + 640u * 480u * 3u);
  EXPECT_TRUE(a == b) << "the retry's frame differs from the first attempt's";
  EXPECT_FALSE(a == c) << "the flow's presentation did not show";
}

// Life-1: the hero (maximum 20) starts with HP 13 and stands on a goal that
// clears to Life-2, which keeps the hero. Only the HP is carried (not the
// maximum): Life-2's hero, of maximum 5, starts with 13; a second in, the
// hero's flow takes 1 HP and the change holds it to its maximum. The
// replay saved after the clear holds the progress the play started with,
// taken inside the stage.
TEST(StageStates, CarriedHpStartsAsCarriedAndTheReplayStartsInTheStage) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "carry";
  WriteProject(root);
  ChangeSystemData(root, [](SystemData& sys) { sys.m_vecCarryOver.At(13) = 0; });
  StageRecord one = Room(20, 5);
  one.m_nStartCaption1 = one.m_nStartCaption2 = 0;
  one.m_nClearCaption = 0;
  one.m_nEndMode = 1;
  one.m_nEndOption = 1;
  HeroOf(one).m_vecFlows.push_back(
      Flow(kTrigBeforeStart, {Parallel(Cmd(kRunCode, {}, "mhp = 20")), Parallel(Cmd(kRunCode, {}, "hp = 13"))}));
  AddGoal(one, 5, {ItemCmd(kItemStageClear, ClearToNext(0))});
  SaveStage(root, one, "data\\levx\\Life-1.levx_001");
  StageRecord two = Room(20, 3);
  two.m_nStartCaption1 = two.m_nStartCaption2 = 0;
  two.m_nKeepHero = 1;
  HeroOf(two).m_nMaxHp = 5;
  HeroOf(two).m_vecFlows.push_back(
      Flow(kTrigAlways, {Cmd(kWait, {}, "", 10), Cmd(kRunCode, {}, "hp = hp - 1"), EndThisFlow()}));
  SaveStage(root, two, "data\\levx\\Life-2.levx_001");

  KeyPlan plan;
  plan.At(60).Press("Z", 40).Press("Z");
  plan.At(200).Press("RIGHT").Press("Z").Press("UP").Press("Z");
  RunAllClean({root}, {FrameDumpRun(root, 700, {}, plan.Text())});

  const auto setups = Setups(root);
  ASSERT_EQ(setups.size(), 2u) << testkit::ReadFile(root / "trace.txt").size();
  EXPECT_NE(setups[0].find("Life-1"), std::string::npos) << setups[0];
  EXPECT_EQ(Field(setups[0], "hp"), "13") << setups[0];
  EXPECT_NE(setups[1].find("Life-2"), std::string::npos) << setups[1];
  EXPECT_EQ(Field(setups[1], "mhp"), "5") << setups[1];
  EXPECT_EQ(Field(setups[1], "hp"), "13") << setups[1];
  // The hero's HP on the last frame: the flow's change held it to the maximum.
  int hp = -1;
  for (const auto& l : Starting(TraceLines(root / "stage.txt"), "hero "))
    if (const auto at = l.find(" hp "); at != std::string::npos) hp = std::atoi(l.c_str() + at + 4);
  EXPECT_EQ(hp, 5) << "the change did not hold the carried HP to the maximum";

  // The replay of Life-1's play: its snapshot is inside the stage.
  UseProjectSettings();
  std::vector<std::string> replays;
  for (const auto& e : fs::directory_iterator(root / "user_data" / "rcdx"))
    replays.push_back(e.path().filename().string());
  ASSERT_FALSE(replays.empty());
  std::sort(replays.begin(), replays.end());
  ReplayRecord replay;
  ProgressData snapshot;
  ASSERT_TRUE(LoadReplay(root, "user_data\\rcdx\\" + replays.front(), replay, snapshot)) << replays.front();
  EXPECT_EQ(snapshot.m_nInStage, 1) << replays.front();
}

// A carried hero keeps its running character effect as it runs: Life-1's
// hero starts a circle effect in reverse without looping (its radius grows
// from 0 to 32 over two seconds) and clears at once to Life-2, which keeps
// the hero (item 4 carried). Life-2's hero starts with the same run: a few
// frames in, the circle is still small; three seconds in, the run has ended
// and the whole body shows. Run forward (the definition's option) the body
// would show at once, and looping (the definition's mode) it would be cut
// again later.
TEST(StageStates, ACarriedHeroKeepsItsRunningEffectsModeAndLoop) {
  testkit::ScratchDir dir;
  auto write = [](const fs::path& root) {
    WriteProject(root);
    ChangeSystemData(root, [](SystemData& sys) { sys.m_vecCarryOver.At(4) = 1; });
    // A solid 32 x 32 body: nothing of it is transparent.
    drawtest::Write(root / "bmp" / "Character1.bmp", drawtest::Bmp24(128, 480, [](int, int) { return 0x00FF00u; }));
    e2e::ChangeProjectDatabase(root, [](ProjectDatabase& db) {
      db.m_vecCharaEffect.resize(2);
      db.m_vecCharaEffect.At(1).m_nKind = 10;
      db.m_vecCharaEffect.At(1).m_nParam = {20, 32, 0, 1, 0};  // two seconds, radius 32 to 0, roughness 1
    });
    StageRecord one = QuietRoom(20, 5);
    one.m_nClearCaption = 0;
    one.m_nEndMode = 1;
    one.m_nEndOption = 1;
    // The definition's own appearance run: forward (option 0), looping (mode 1).
    HeroOf(one).m_byAppearEffectOption = 0;
    HeroOf(one).m_byAppearEffectMode = 1;
    HeroOf(one).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(30, {1, 1, 0}), EndThisFlow()}));
    AddGoal(one, 5, {ItemCmd(kItemStageClear, ClearToNext(0))});
    SaveStage(root, one, "data\\levx\\Life-1.levx_001");
    StageRecord two = QuietRoom(20, 3);
    two.m_nKeepHero = 1;
    SaveStage(root, two, "data\\levx\\Life-2.levx_001");
  };
  KeyPlan plan;
  plan.At(60).Press("Z", 40).Press("Z");
  plan.At(200).Press("RIGHT").Press("Z").Press("UP").Press("Z");
  const fs::path probe = dir / "probe";
  write(probe);
  RunAllClean({probe}, {FrameDumpRun(probe, 600, {}, plan.Text())});
  const auto setups = Setups(probe);
  ASSERT_EQ(setups.size(), 2u);
  ASSERT_NE(setups[1].find("Life-2"), std::string::npos) << setups[1];
  const int start = FrameOf(setups[1]);

  // The body pixels of the hero's cell on the last frame of a run of `frames`.
  const int after[2] = {8, 180};
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (int a : after) {
    roots.push_back(dir / ("at" + std::to_string(a)));
    write(roots.back());
    runs.push_back(FrameDumpRun(roots.back(), start + a, {}, plan.Text()));
  }
  RunAllClean(roots, runs);
  int body[2] = {-1, -1};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto heroes = Starting(TraceLines(roots[i] / "stage.txt"), "hero ");
    ASSERT_FALSE(heroes.empty());
    std::istringstream w(heroes.back().substr(heroes.back().find(" screen ") + 8));
    int left = 0, top = 0;
    w >> left >> top;
    e2e::Frame f;
    ASSERT_TRUE(e2e::LoadFrame(roots[i] / "frame.bmp", f));
    body[i] = 0;
    for (int y = top; y < top + 32; ++y)
      for (int x = left; x < left + 32; ++x) {
        const std::uint32_t c = f.At(x, y);
        body[i] += (c >> 16) < 0x40 && ((c >> 8) & 0xFF) > 0xC0 && (c & 0xFF) < 0x40;
      }
  }
  EXPECT_LT(body[0], 100) << "the carried run did not start in reverse";
  EXPECT_EQ(body[1], 32 * 32) << "the carried run did not end after its pass";
}

// 8-bit DirectDraw, Space pauses, the pause shows the backgrounds only (the
// project's default). A layer scrolls by itself; the hero's flow of trigger
// 25 opens a message that holds the game, and a second into play its other
// flow turns the screen red. A retry from the pause menu sets the stage up
// while the scene is still paused: the message of trigger 25 waits with the
// pause's picture (the backgrounds only, standing still) in the source
// palette, without the last attempt's red.
TEST(StageStates, ARetryFromThePauseWaitsOnTriggerTwentyFiveStillPaused) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "retry";
  WriteProject(root, {}, kDD8);
  ChangeSystemData(root, [](SystemData& sys) {
    sys.m_bSpacePause = 1;
    sys.m_bPauseDrawMode = 1;
  });
  storyproject::WriteFlatPicture(root / "bmp" / "Back.bmp", 640, 480, 30);
  StageRecord st = Room(20, 5);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  st.m_vecLayers.resize(1);
  BackgroundLayer& back = st.m_vecLayers.At(0);
  back.m_nFillColor = 0;
  back.m_strPicture = "bmp\\Back.bmp";
  back.m_nAutoX = 1;
  back.m_dAutoSpeedX = 3;
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigBeforeStart, {KeyMessage()}));
  HeroOf(st).m_vecFlows.push_back(
      Flow(kTrigAlways, {Cmd(kWait, {}, "", 10), Cmd(kScreenColor, {255, 0, 0, 60, 0, 0, 0, 0}), EndThisFlow()}));
  SaveStage(root, st, "data\\levx\\Back.levx_001");

  // The first message answered at 20; paused at 200 (the colour is on), the
  // cursor from "resume" down to "retry", chosen at 230.
  KeyPlan plan;
  plan.At(20).Press("Z");
  plan.At(200).Press("SPACE").Press("DOWN").Press("Z");
  const std::vector<std::string> stage = {"data/levx/Back.levx"};
  // Frame 60: play before the colour; 260 and 270: the retry's message waits.
  const int dumps[] = {60, 260, 270};
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (int at : dumps) {
    roots.push_back(dir / ("at" + std::to_string(at)));
    fs::create_directories(roots.back());
    fs::copy(root, roots.back(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    runs.push_back(FrameDumpRun(roots.back(), at, stage, plan.Text()));
  }
  RunAllClean(roots, runs);
  // The run ends inside the retry's message wait: after the pause's last
  // frame, the frames of the wait (the run's end closes it).
  const auto traced = TraceLines(roots[2] / "stage.txt");
  std::size_t paused = traced.size();
  for (std::size_t i = 0; i < traced.size(); ++i)
    if (traced[i].rfind("frame ", 0) == 0 && traced[i].find(" state 3 ") != std::string::npos) paused = i;
  ASSERT_LT(paused, traced.size()) << "no pause";
  int waited = 0;
  for (std::size_t i = paused; i < traced.size(); ++i) waited += traced[i].rfind("wait kind", 0) == 0;
  EXPECT_GE(waited, 35) << "the retry's message did not hold the set-up";

  const e2e::Frame before = WholeFrameOf(roots[0]), wait1 = WholeFrameOf(roots[1]), wait2 = WholeFrameOf(roots[2]);
  EXPECT_TRUE(wait1.pixels == wait2.pixels) << "the backgrounds moved during the paused wait";
  // Only the backgrounds: the floor's row shows the picture as the rows above do.
  int unlike = 0;
  for (int y = 448; y < 464; ++y)
    for (int x = 0; x < 640; ++x) unlike += wait1.At(x, y) != wait1.At(x, y - 32);
  EXPECT_EQ(unlike, 0) << "more than the backgrounds drawn during the paused wait";
  // In the source palette: no colour the play before the red did not show.
  std::set<std::uint32_t> plain;
  for (std::uint32_t p : before.pixels) plain.insert(p & 0xFFFFFFu);
  int tinted = 0;
  for (std::uint32_t p : wait1.pixels) tinted += plain.count(p & 0xFFFFFFu) == 0;
  EXPECT_EQ(tinted, 0) << "the last attempt's colour is still on the palette";
}

// A stage played at 30 frames a second whose flow of trigger 25 holds the
// first start on a message for about 90 frames: on the game's clock (the
// headless clock counts the paced time) each of those frames already takes
// a thirtieth of a second, as every frame after them does, not the rate of
// the scene before the stage.
TEST(StageStates, TheFirstMessageWaitsAtTheStagesFrameRate) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "rate";
  WriteProject(root);
  StageRecord st = Room(20, 5);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  st.m_nFps = 30;
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigBeforeStart, {KeyMessage()}));
  SaveStage(root, st, "data\\levx\\Rate.levx_001");
  KeyPlan plan;
  plan.At(100).Press("Z");
  RunAllClean({root}, {FrameDumpRun(root, 160, {"data/levx/Rate.levx"}, plan.Text())});

  int waited = 0;
  for (const auto& l : TraceLines(root / "stage.txt")) {
    if (l.rfind("frame ", 0) == 0) break;
    waited += l.rfind("wait kind", 0) == 0;
  }
  ASSERT_GE(waited, 80) << "the message of trigger 25 did not hold the start";
  const auto setups = Setups(root);
  const auto plays = Starting(TraceLines(root / "trace.txt"), "play ");
  ASSERT_EQ(setups.size(), 1u);
  ASSERT_FALSE(plays.empty());
  EXPECT_EQ(Field(setups[0], "fps"), "30") << setups[0];
  // From the set-up's start time to the first frame of play: the wait's
  // frames and the fade-in, each a thirtieth of a second.
  const long long start = std::stoll(Field(setups[0], "seed")), first = std::stoll(Field(plays[0], "t"));
  EXPECT_GE(first - start, waited * 33LL) << setups[0] << "\n" << plays[0];
}

// A layer standing still (speed 0) whose file stores the offset 100 shows
// as one that stores 0, in the first attempt and after the restart; a
// scrolling layer starts from offset 0 at every start, whatever its file
// stores (or the first attempt left), so it shows as one that stores 0.
TEST(StageStates, BackgroundsScrollFromTheirOriginAtEveryStart) {
  struct Variant {
    const char* name;
    double speed, stored;
  };
  const Variant variants[] = {{"still-0", 0, 0}, {"still-100", 0, 100}, {"moving-0", 3, 0}, {"moving-100", 3, 100}};
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  for (const Variant& v : variants) {
    roots.push_back(dir.Path() / v.name);
    WriteProject(roots.back(), {});
    // Stripes of 8 pixels in two colours: any offset not a multiple of 16 shows.
    storyproject::WriteFlatPicture(roots.back() / "bmp" / "Back.bmp", 640, 480, 30);
    SaveStage(roots.back(), BackgroundStage(v.speed, v.stored), "data\\levx\\Back.levx_001");
  }
  const std::vector<std::string> stageArg = {"data/levx/Back.levx"};

  // The frames of play are the same in every variant: the trace of one
  // gives the tenth frame of each attempt.
  shelltest::ProcessResult r = RunPlayer(roots[0], "", 300, stageArg);
  ASSERT_TRUE(r.exited) << e2e::Describe(r);
  ASSERT_EQ(r.exitCode, 0);
  const auto attempts = Attempts(roots[0] / "trace.txt");
  ASSERT_GE(attempts.size(), 2u) << TraceSummary(roots[0]);
  ASSERT_GT(attempts[0].play.size(), 10u);
  ASSERT_GT(attempts[1].play.size(), 10u);
  const int frames[2] = {FrameOf(attempts[0].play[10]), FrameOf(attempts[1].play[10])};
  ASSERT_GT(frames[1], frames[0]);

  // shown[variant][attempt]: that frame dumped by a run that ends on it.
  std::vector<std::array<std::vector<std::uint8_t>, 2>> shown(std::size(variants));
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::vector<e2e::Run> runs;
    for (const fs::path& root : roots)
      runs.push_back(PlayerRun(root, "", frames[attempt] + 1, {"--dump-frame", (root / "frame.bmp").string(), stageArg[0]}));
    const auto results = e2e::RunAll(runs, 4);
    for (std::size_t i = 0; i < roots.size(); ++i) {
      e2e::ExpectCleanRun(roots[i], results[i]);
      shown[i][static_cast<std::size_t>(attempt)] = testkit::ReadFile(roots[i] / "frame.bmp");
      ASSERT_EQ(shown[i][static_cast<std::size_t>(attempt)].size(), 54u + 640u * 480u * 3u) << variants[i].name;
    }
  }
  for (std::size_t attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt + 1));
    EXPECT_TRUE(shown[1][attempt] == shown[0][attempt]) << "the still layer shows its stored offset";
    EXPECT_TRUE(shown[3][attempt] == shown[2][attempt]) << "the scrolling layer starts from its stored offset";
    EXPECT_FALSE(shown[2][attempt] == shown[0][attempt]) << "the scrolling layer does not scroll";
  }
}

// A hero flow's stage clear ends the stage, also as the flow's only command.
TEST(StageStates, AFlowsStageClearEndsTheStage) {
  testkit::ScratchDir dir;
  std::vector<Play> plays;
  // A hero flow that clears the stage after a second.
  plays.push_back({"clear",
                   [](TestStage& s) {
                     s.Hero().m_vecFlows.push_back(Flow(0, {Command(1, 10), Command(17, 0, std::vector<std::int32_t>(11, 0))}));
                   },
                   "", 180});
  // A hero flow whose only command clears the stage.
  plays.push_back({"clear-now",
                   [](TestStage& s) { s.Hero().m_vecFlows.push_back(Flow(0, {Command(17, 0, std::vector<std::int32_t>(11, 0))})); },
                   "", 60});
  RunPlays(dir, plays);
  std::map<std::string, std::vector<TraceFrame>> trace;
  for (const Play& p : plays) trace[p.name] = ReadStageTrace(p.root / "trace.txt").frames;
  const auto& t = trace["clear"];
  int clearedAt = -1;
  for (const TraceFrame& f : t)
    if (f.state == 4 && clearedAt < 0) clearedAt = f.frame;
  EXPECT_GT(clearedAt, 55);
  EXPECT_LT(clearedAt, 70);
  e2e::Frame frame;
  ASSERT_TRUE(e2e::LoadFrame(dir / "clear" / "last.bmp", frame));
  EXPECT_TRUE(e2e::ShowsClear(frame));
  // Alone in its flow, in the first frames of play.
  clearedAt = -1;
  for (const TraceFrame& f : trace["clear-now"])
    if (f.state == 4 && clearedAt < 0) clearedAt = f.frame;
  EXPECT_GE(clearedAt, 0);
  EXPECT_LT(clearedAt, 15);
}

// The result screen after a clear: F1 and button 1 in the same frame. The
// replay-save question is asked (and declined), and the frame goes on:
// button 1 leaves the result screen (state 7).
TEST(StageStates, TheResultScreenGoesOnAfterAReplaySaveKey) {
  testkit::ScratchDir scratch;
  RunRows(scratch.Path(), {{"result screen after a replay-save key", [](const fs::path& dir) {
    WriteProject(dir, {}, std::string("Direct3D=0\nWindowMode=1\nShowFps=0\nReplay_On=2\nExit\n"));
    StageRecord st = Room(20, 5);
    st.m_nClearCaption = 0;
    AddGoal(st, 5, {ItemCmd(kItemStageClear, ClearToNext(0))});
    SaveStage(dir, st, "data\\levx\\Clear.levx_001");
    return std::vector<e2e::Run>{
        TracedGameRun(dir, "1\n150 F1 Z\n151\n", 250, {"data/levx/Clear.levx"}, "105 click 1001\n")};
  }, [](const fs::path& dir, const std::vector<shelltest::ProcessResult>& r) {
    e2e::ExpectCleanRun(dir, r[0]);
    EXPECT_FALSE(e2e::ReportLinesOf(dir).empty());
    int resultFrames = 0, left = 0;
    for (const TraceFrame& f : TracedFrames(dir)) {
      if (f.state == 4) ++resultFrames;
      if (f.state == 7) ++left;
    }
    EXPECT_GT(resultFrames, 0) << "the stage was not cleared";
    EXPECT_GT(left, 0) << "button 1 with F1 did not leave the result screen";
  }}});
}

// The tally after a clear gives an extra life for every 3,000 points the
// total passes (the demo's setting): for each a system sound, and the notice
// icon over the hero, rising during its 30-frame wait. Three lives here; the
// run stops inside their waits (the clear comes in the first frames of
// play), to look at the drawing. The stage is played from the free list:
// lives given on the command line are unlimited and earn none.
TEST(StageStates, TheTallyNoticesEachExtraLifeOverTheHero) {
  testkit::ScratchDir dir;
  std::vector<Play> plays;
  plays.push_back({"extra-life",
                   [](TestStage& s) {
                     FlowCommand code = Command(37, 0);
                     code.m_strCode = "score = score + 9000";
                     // A clear that counts (its last parameter), as the demo's goal.
                     std::vector<std::int32_t> clear(11, 0);
                     clear[10] = 1;
                     s.Hero().m_vecFlows.push_back(Flow(0, {code, Command(1, 1), Command(17, 0, clear)}));
                   },
                   "", 85});
  plays.back().freePlay = true;
  RunPlays(dir, plays);
  const auto t = ReadStageTrace(dir / "extra-life" / "trace.txt").frames;
  int heroLeft = 0, heroTop = 0;
  for (const TraceFrame& f : t)
    if (f.state == 2) {
      heroLeft = f.heroLeft;
      heroTop = f.heroTop;
    }
  // The wait frames and the sounds in their order.
  std::vector<std::vector<int>> notices;  // x, y
  int sounds = 0;
  std::ifstream in(dir / "extra-life" / "trace.txt");
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string tag;
    int kind = 0, x = 0, y = 0;
    w >> tag >> kind;
    if (tag == "system-se" && kind == 16) ++sounds;
    if (tag == "wait-message" && kind == 3 && w >> x >> y) notices.push_back({x, y, sounds});
  }
  ASSERT_GE(notices.size(), 20u);
  ASSERT_LT(notices.size(), 90u) << "the run did not stop inside the notices' waits";
  // Each notice starts over the hero and rises a pixel every four frames.
  int first = 0;
  for (std::size_t i = 0; i <= notices.size(); ++i) {
    if (i < notices.size() && notices[i][2] == notices[static_cast<std::size_t>(first)][2]) continue;
    const auto& a = notices[static_cast<std::size_t>(first)];
    const auto& b = notices[i - 1];
    const int frames = static_cast<int>(i) - first;
    EXPECT_LE(frames, 30);
    EXPECT_NEAR(a[1], heroTop - 16, 1);
    EXPECT_NEAR(a[0], heroLeft, 16);
    // (The trace may see a wait frame's count a frame early or late.)
    EXPECT_NEAR(a[1] - b[1], (frames - 1) / 4, 1);
    first = static_cast<int>(i);
  }
  e2e::Frame frame;
  ASSERT_TRUE(e2e::LoadFrame(dir / "extra-life" / "last.bmp", frame));
  EXPECT_TRUE(e2e::ShowsPicturePart(frame, "bmp/Accessory.bmp", 0, 48, 16, 16, notices.back()[0], notices.back()[1]));
}

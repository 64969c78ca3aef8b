// A stage's life through the whole program, headless with scripted keys and
// the run's trace (--trace): set-up, restart after a miss with the common
// values of the backup, the hero carried into the next stage of a chain,
// the slot saved after the clear and continued from the title, the stage's
// music (keep, loop, retry) and frame rate, test play of a stage file,
// replays played after another stage, refused set-ups and closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <map>

#include "platform/fs.h"
#include "progress/progress_data.h"
#include "project/project_database.h"
#include "progress/replay.h"
#include "tests/support/demo14_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/stage_life_project.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using demo14::KeyPlan;
using namespace life22;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// A headless run with its trace; unpaced unless the wall clock is what is checked.
shelltest::ProcessResult RunPlayer(const fs::path& root, const std::string& keys, int frames,
                                   const std::vector<std::string>& extra = {},
                                   const std::vector<std::string>& env = {}, bool paced = false) {
  const demo14::Run run = demo14::TracedRun(kPlayer, root, keys, frames, extra, env, paced);
  return shelltest::RunProcess(run.args, run.env, run.timeoutMs);
}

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

// The set-up lines of a trace, and the frames of play after each.
struct Attempt {
  std::string setup;
  std::vector<std::string> play;
};
std::vector<Attempt> Attempts(const std::vector<std::string>& trace) {
  std::vector<Attempt> out;
  for (const auto& l : trace) {
    if (l.rfind("setup ", 0) == 0) out.push_back({l, {}});
    else if (l.rfind("play ", 0) == 0 && !out.empty()) out.back().play.push_back(l);
  }
  return out;
}
// The state hash, the wall-clock time and the run's frame of a play line
// ("play N HASH t=GAME-MS wall=MS frame=F").
std::string HashOf(const std::string& play) { return play.substr(play.find(' ', 5) + 1, 16); }
long long TimeOf(const std::string& play) { return std::atoll(Field(play, "wall").c_str()); }
int FrameOf(const std::string& play) { return std::atoi(Field(play, "frame").c_str()); }
// The median time between frames of an attempt, in ms.
double MedianFrameMs(const Attempt& a) {
  std::vector<long long> d;
  for (std::size_t i = 1; i < a.play.size(); ++i) d.push_back(TimeOf(a.play[i]) - TimeOf(a.play[i - 1]));
  if (d.empty()) return 0;
  std::sort(d.begin(), d.end());
  return static_cast<double>(d[d.size() / 2]);
}

// The trace without its frames of play, for failure messages.
std::string TraceSummary(const fs::path& root) {
  std::string t;
  for (const auto& l : TraceLines(root / "trace.txt"))
    if (l.rfind("play", 0) != 0) t += l + "\n";
  return t;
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

// New game on slot 1, onto the map's point, "ステージに挑む".
KeyPlan NewGameIntoTheStage() {
  KeyPlan plan;
  plan.At(60).Press("Z", 40).Press("Z");
  plan.At(200).Press("RIGHT").Press("Z").Press("UP").Press("Z");
  return plan;
}

TEST(StageLife, MissRestoresTheBackupTheChainCarriesTheHeroAndTheSlotContinuesInTheStage) {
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
  ASSERT_TRUE(paced.exited) << demo14::Describe(paced);
  EXPECT_EQ(paced.exitCode, 0);
  ASSERT_TRUE(r.exited) << demo14::Describe(r);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(demo14::ErrorLines(demo14::ReportLinesOf(root)).empty());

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
  ASSERT_TRUE(r.exited) << demo14::Describe(r);
  EXPECT_EQ(r.exitCode, 0);
  const auto continued = Attempts(TraceLines(root / "trace.txt"));
  ASSERT_GE(continued.size(), 1u);
  EXPECT_NE(continued[0].setup.find("Life-2"), std::string::npos) << continued[0].setup;
  EXPECT_EQ(Field(continued[0].setup, "hp"), "13");
  EXPECT_GT(continued[0].play.size(), 60u);
}

// ---- test play of a stage file ----------------------------------------------

bool Has(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// The run's frame at which the n-th frame of play of an attempt ran.
int PlayFrameAt(const Attempt& a, std::size_t n) { return n < a.play.size() ? FrameOf(a.play[n]) : -1; }

// A stage given on the command line: a background layer (a fill) that the
// hero's flow hides half a second in, together with a screen colour, a
// message that stays and a picture; then the hero's HP drops to 0.
TEST(StageLife, TestPlayRestartsCleanAfterAMiss) {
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
  ASSERT_TRUE(r.exited) << demo14::Describe(r);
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
    EXPECT_EQ(d.exitCode, 0) << demo14::Describe(d);
    return testkit::ReadFile(root / name);
  };
  const auto a = dumpAt(first, "a.bmp"), b = dumpAt(second, "b.bmp"), c = dumpAt(shown, "c.bmp");
  ASSERT_EQ(a.size(), 54u + 640u * 480u * 3u);
  EXPECT_TRUE(a == b) << "the retry's frame differs from the first attempt's";
  EXPECT_FALSE(a == c) << "the flow's presentation did not show";
}

// ---- replays --------------------------------------------------------------------

// Two stages whose placed enemy takes its maximum HP from entry 1 of the
// stage's own palette (5 in Reps-A, 30 in Reps-B) and draws random numbers;
// two seconds in, the hero's HP drops to 0.
StageRecord ReplayStage(int paletteHp) {
  StageRecord st = Room(20, 3);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  st.m_vecCharaPalette.resize(2);
  CharaDef& pal = st.m_vecCharaPalette.At(1);
  pal.m_sGraphic = 1;
  pal.m_nMaxHp = paletteHp;
  CharaDef enemy;
  enemy.m_sGraphic = 1;
  enemy.m_sX = 12;
  enemy.m_sY = 13;
  enemy.m_byTemplateKind = 2;
  enemy.m_sTemplateIndex = 1;
  enemy.m_vecInherit.assign(CharaDef::kInheritGroups, 0);
  enemy.m_vecInherit.At(23) = 1;
  enemy.m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kRunCode, {}, "v1 = rand(1, 100)", 1)}));
  st.m_vecPlacedCharas.push_back(enemy);
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kWait, {}, "", 20), Cmd(kRunCode, {}, "hp = 0"), EndThisFlow()}));
  return st;
}

// Plays Reps-A (right of the start) and Reps-B (left of it) from the world
// map, each until its miss (which saves the play), back to the map from
// the retry choice.
void RecordTwoReplays(const fs::path& root) {
  WriteProject(root, {{1, "Reps-A.levx"}, {-1, "Reps-B.levx"}}, kWindowIni, 1);
  SaveStage(root, ReplayStage(5), "data\\levx\\Reps-A.levx_001");
  SaveStage(root, ReplayStage(30), "data\\levx\\Reps-B.levx_001");
  KeyPlan plan = NewGameIntoTheStage();
  plan.At(480).Press("DOWN").Press("Z", 150);                                     // the map
  plan.Press("LEFT", 20).Press("Z").Press("UP").Press("Z");                        // Reps-B
  plan.At(plan.Frame() + 300).Press("DOWN").Press("Z", 150);                       // the map
  shelltest::ProcessResult r = RunPlayer(root, plan.Text(), plan.Frame());
  ASSERT_TRUE(r.exited) << demo14::Describe(r);
  EXPECT_EQ(r.exitCode, 0);
}

// Title row 4 "リプレイ", then the given row of the replay list.
std::string ReplayListRow(int row) {
  KeyPlan plan;
  plan.At(60);
  for (int i = 0; i < 4; ++i) plan.Press("DOWN", 10);
  plan.Press("Z", 60);
  for (int i = 0; i < row; ++i) plan.Press("DOWN", 10);
  plan.Press("Z");
  return plan.Text();
}

std::vector<std::string> ReplayFiles(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(root / "user_data/rcdx")) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(StageLife, AReplayPlaysTheSameAfterAnotherStageWasRead) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  RecordTwoReplays(root);
  const auto files = ReplayFiles(root);
  ASSERT_EQ(files.size(), 2u) << TraceSummary(root);
  ASSERT_NE(files[0].find("Reps-A"), std::string::npos) << files[0];
  ASSERT_NE(files[1].find("Reps-B"), std::string::npos) << files[1];

  // Reps-B's replay first (nothing read before it), then, the list going
  // on at the end of each replay, Reps-A's, then Reps-B's again.
  fs::remove(root / "trace.txt");
  shelltest::ProcessResult r = RunPlayer(root, ReplayListRow(1), 1400);
  ASSERT_TRUE(r.exited) << demo14::Describe(r);
  EXPECT_EQ(r.exitCode, 0);
  const auto attempts = Attempts(TraceLines(root / "trace.txt"));
  ASSERT_GE(attempts.size(), 3u);
  EXPECT_NE(attempts[0].setup.find("Reps-B"), std::string::npos) << attempts[0].setup;
  EXPECT_NE(attempts[1].setup.find("Reps-A"), std::string::npos) << attempts[1].setup;
  EXPECT_NE(attempts[2].setup.find("Reps-B"), std::string::npos) << attempts[2].setup;
  const Attempt& fresh = attempts[0];
  const Attempt& again = attempts[2];
  ASSERT_GT(fresh.play.size(), 100u);
  ASSERT_GE(again.play.size(), fresh.play.size());
  for (std::size_t i = 0; i < fresh.play.size(); ++i)
    ASSERT_EQ(HashOf(fresh.play[i]), HashOf(again.play[i]))
        << "frame " << i << " of the replay\n" << TraceSummary(root) << fresh.play[0] << "\n" << again.play[0];
}

// A replay whose stage has no width, and a replay cut short, in the list
// after Reps-B's: reaching the first ends the attempt in order (back to the
// replay list); choosing the cut one there closes the game, as a cut one
// reached at a restart does.
TEST(StageLife, DamagedReplaysEndTheAttemptInOrder) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  RecordTwoReplays(root);
  const auto files = ReplayFiles(root);
  ASSERT_EQ(files.size(), 2u);
  const auto good = testkit::ReadFile(root / "user_data/rcdx" / files[1]);
  {
    // Cut in the middle of its key channels.
    auto cut = good;
    cut.resize(cut.size() - 40);
    testkit::WriteFile(root / "user_data/rcdx/Z2_cut_CLEAR_.rcdx_992", cut);
  }
  {
    const auto previous = platform::WorkRoot();
    platform::SetWorkRoot(root);
    testkit::ResetStageGlobals();
    UseProjectSettings();
    StageRecord flat = ReplayStage(5);
    flat.m_nWidth = 0;
    ReplayRecord rec;
    const std::int16_t keys[2] = {0, 0};
    for (int i = 0; i < 30; ++i) rec.RecordFrame(keys);
    ProgressData snapshot;
    StageRecordReplayPart part(flat, flat);
    EXPECT_TRUE(SaveReplayFile("user_data\\rcdx\\Z1_flat_CLEAR_.rcdx_992", rec, part, snapshot));
    platform::SetWorkRoot(previous);
  }
  // Reps-B, then on to the flat one; back on the list (on its row), the cut one.
  std::string keys = ReplayListRow(1);
  KeyPlan more;
  more.At(800).Press("DOWN", 10).Press("Z");
  shelltest::ProcessResult r = RunPlayer(root, keys + more.Text(), 1100);
  ASSERT_TRUE(r.exited) << demo14::Describe(r);
  EXPECT_EQ(r.exitCode, 1);
  const auto report = demo14::ReportLinesOf(root);
  std::string all;
  for (const auto& l : report) all += l + "\n";
  SCOPED_TRACE(all + TraceSummary(root));
  EXPECT_TRUE(Has(report, "Z2_cut_CLEAR_.rcdx_992"));
  EXPECT_TRUE(Has(report, "stage size 0 x 15 refused"));
  EXPECT_EQ(std::count_if(report.begin(), report.end(),
                          [](const std::string& l) { return l.find("the stage cannot be played") != std::string::npos; }),
            1);
}

// ---- data errors in play ---------------------------------------------------------

// An index that data gives and the lists do not hold is a data error: the
// checked access reports it, and the program closes in order with status 1,
// nothing saved over. A sword command whose sword type has no frames
// (test play of a stage file), and a world-map stage whose variation names
// common value 5000, past the end of the list.
TEST(StageLife, DataErrorsInPlayCloseTheProgramInOrder) {
  testkit::ScratchDir dir;
  const fs::path sword = dir / "sword";
  WriteProject(sword);
  {
    const auto previous = platform::WorkRoot();
    platform::SetWorkRoot(sword);
    CheckedArray<SwordType> types(1);
    types.At(0).m_vecFrames.clear();
    EXPECT_TRUE(SaveDatabaseList(g_DatabaseFilePaths[3], types));
    platform::SetWorkRoot(previous);
  }
  StageRecord st = Room(20, 3);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  FlowCommand swing = Cmd(12, {}, "", 1);
  swing.m_Shot.Create();
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kWait, {}, "", 2), swing, Cmd(kWait, {}, "", 100)}));
  SaveStage(sword, st, "data\\levx\\Sword.levx_001");

  const fs::path variation = dir / "variation";
  WriteProject(variation, {{1, "Var-1.levx", 1, 5000, 3}});
  SaveStage(variation, Room(20, 3), "data\\levx\\Var-1.levx_001");

  struct Case {
    fs::path root;
    shelltest::ProcessResult run;
    std::string line;
  };
  std::vector<Case> cases = {
      {sword, RunPlayer(sword, "", 200, {"data/levx/Sword.levx"}), "err V[0] ( 0 , "},
      {variation, RunPlayer(variation, NewGameIntoTheStage().Text(), 400), "err V[5000] ( "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root.filename().string());
    EXPECT_TRUE(c.run.exited && c.run.exitCode == 1) << demo14::Describe(c.run);
    const auto errors = demo14::ErrorLines(demo14::ReportLinesOf(c.root));
    EXPECT_TRUE(!errors.empty() && errors.front().rfind(c.line, 0) == 0)
        << (errors.empty() ? std::string("no error line") : errors.front());
  }
  // The close saves no slot: the frame went on with entry 0 of the common
  // values in place of the missing one, and that must not be kept.
  EXPECT_FALSE(fs::exists(variation / "user_data/story/Story01.dat"));
}

// ---- closing ------------------------------------------------------------------

// Closed while a message waits for its key, and while one stays on screen.
TEST(StageLife, ClosingWithAMessageOnScreenEndsInOrder) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root);
  for (int mode : {0, 1}) {
    StageRecord st = Room(20, 5);
    std::vector<std::int32_t> message(21, 0);
    message[1] = 160;
    message[2] = 200;
    message[6] = mode;      // 0 until a key, 1 stays
    message[8] = mode == 0;  // the key-waited one blocks the game
    HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kMessage, message, "HELLO"), Cmd(kWait, {}, "", 100)}));
    const std::string name = "Msg" + std::to_string(mode);
    SaveStage(root, st, "data\\levx\\" + name + ".levx_001");
    shelltest::ProcessResult r = RunPlayer(root, "", 90, {"data/levx/" + name + ".levx"});
    EXPECT_TRUE(r.exited) << name << ": " << demo14::Describe(r);
    EXPECT_EQ(r.exitCode, 0) << name;
  }
}

// A game thread that stops answering when the window closes: shutdown
// reports it, releases nothing under it, and the program still ends at once,
// with status 1 (its closing saves were skipped).
// The key of frame 40 asks for the close; the game thread stalls right after
// that frame (41 frames run), before it could see the close, however slow
// the build.
TEST(StageLife, ClosingWithAStuckGameThreadLeavesItsObjectsAlone) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root);
  SaveStage(root, Room(20, 5), "data\\levx\\Stuck.levx_001");
  const auto t0 = std::chrono::steady_clock::now();
  shelltest::ProcessResult r = RunPlayer(root, "40 ESCAPE\n41\n", 400, {"data/levx/Stuck.levx"},
                                         {"MORVANE_TEST_STALL=41:20000", "TSAN_OPTIONS=halt_on_error=1"});
  ASSERT_TRUE(r.exited) << demo14::Describe(r);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
  EXPECT_TRUE(Has(demo14::ReportLinesOf(root), "thGame did not stop"));
}

// In a real window: a stage with a message on screen, a moving enemy and a
// miss, closed by the end of the run while it plays. The window thread ends
// the game thread before it releases anything (under the thread sanitizer:
// no race is reported).
TEST(StageLife, XvfbWindowedStageClosesInOrder) {
  if (!shelltest::ProgramExists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  shelltest::XvfbServer x("1920x1080x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root);
  StageRecord st = ReplayStage(30);
  std::vector<std::int32_t> message(21, 0);
  message[1] = 160;
  message[2] = 200;
  message[6] = 1;  // stays
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kMessage, message, "HELLO"), Cmd(kWait, {}, "", 100)}));
  SaveStage(root, st, "data\\levx\\Window.levx_001");
  shelltest::ProcessResult r = shelltest::RunProcess(
      {kPlayer, "-C", root.string(), "--assume-active", "--frames", "240", "--trace", (root / "trace.txt").string(),
       "data/levx/Window.levx"},
      x.WindowEnv({demo14::RuntimeEnv(root), std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP}),
      120000);
  ASSERT_TRUE(r.exited) << demo14::Describe(r);
  EXPECT_EQ(r.exitCode, 0);
  // The stage ran (a miss and its restart) and shutdown ended every worker.
  EXPECT_GE(Attempts(TraceLines(root / "trace.txt")).size(), 2u);
  EXPECT_FALSE(Has(demo14::ReportLinesOf(root), "did not stop"));
}

}  // namespace

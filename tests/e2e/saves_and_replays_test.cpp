// Saves and replays through the whole program, headless with scripted keys
// on small projects the tests write and on copies of the demo: a new game's
// clear, the map menu's save and continue write the slots; two variations of
// a long-named stage keep replay names of their own; a player killed while
// it saves a replay leaves nothing listed; a replay plays the same after
// another stage was read; old replays play their distance conditions and
// their directions by the rules of their time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <signal.h>

#include "core/record.h"
#include "platform/fs.h"
#include "progress/progress_data.h"
#include "progress/replay.h"
#include "progress/stage_adapters.h"
#include "tests/support/demo_stage_plays.h"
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
using e2e::AddIniLines;
using e2e::Attempt;
using e2e::Attempts;
using e2e::ChangeSystemData;
using e2e::FilesIn;
using e2e::FirstReplay;
using e2e::HashOf;
using e2e::KeyPlan;
using e2e::NewGameIntoTheStage;
using e2e::ReadStageTrace;
using e2e::ReplayFiles;
using e2e::ReplayListRow;
using e2e::RunPlayer;
using e2e::TraceFrame;
using e2e::TraceSummary;
using shelltest::ProcessResult;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;
const char* const kStage = "data/levx/Stage01.levx";

// Writes a replay file again with the record layout of data version `version`.
void RewriteReplay(const fs::path& root, const std::string& name, std::int32_t version) {
  UseProjectSettings();
  const auto previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  testkit::ResetStageGlobals();
  ReplayRecord replay;
  ProgressData snapshot;
  StageRecordReplayPart stage(WorkingStage(), LoadedStage());
  const std::string rel = "user_data\\rcdx\\" + name;
  ASSERT_TRUE(LoadReplayFile(rel, replay, stage, snapshot)) << name;
  const auto real = root / "user_data/rcdx" / name;
  platform::SetReadOnly(real, false);
  fs::remove(real);
  const std::int32_t saved = g_nDataVersion;
  g_nDataVersion = version;
  for (DataRecord* r : std::initializer_list<DataRecord*>{&WorkingStage(), &LoadedStage(), &replay, &snapshot})
    r->RegisterFields(version);
  const bool ok = SaveReplayFile(rel, replay, stage, snapshot);
  g_nDataVersion = saved;
  WorkingStage().RegisterFields(saved);
  LoadedStage().RegisterFields(saved);
  platform::SetWorkRoot(previous);
  ASSERT_TRUE(ok) << name;
}

// A distance condition: the hero within r = 4 half blocks + `pixels`
// horizontally of the character.
Condition HeroWithinRange(int pixels) {
  Condition c;
  c.m_byKind = 7;
  c.m_byLeftWhose = 0;
  c.m_nValue = 4;
  c.m_sRightVarIndex = static_cast<std::int16_t>(pixels);
  c.m_byDistShape = 0;
  c.m_byCompare = 0;
  return c;
}

// A straight move to the right at `speed` for `tenths` tenths of a second.
FlowCommand StraightMoveRight(int speed, int tenths) {
  FlowCommand run = Cmd(2, {}, "", tenths);
  cEdMove& m = run.m_Move.Create();
  m.m_byDirection = 3;
  m.m_sTime = static_cast<std::int16_t>(speed);
  m.m_byAnimation = 0;
  return run;
}

// The hero moves right, a pixel a sub-step, past ten standing characters
// whose flows take one of their hit points whenever they find the hero
// within their range; the ranges differ by a pixel each, so that one of
// their edges falls within the sub-step's move whose rectangle the old rule
// leaves behind. Two seconds in, the hero's HP drops to 0 (a miss, which
// saves the play).
StageRecord RangeStage() {
  StageRecord st = Room(40, 3);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  for (int pixels = 0; pixels < 10; ++pixels) {
    CharaDef guard;
    guard.m_sGraphic = 1;
    guard.m_byController = 1;
    guard.m_nMaxHp = 999999;
    guard.m_sX = 12;
    guard.m_sY = 13;
    guard.m_nHeldItem = -1;
    FlowDef watch = Flow(kTrigAlways, {Cmd(kRunCode, {}, "hp = hp - 1")});
    watch.m_vecConditions.push_back(HeroWithinRange(pixels));
    guard.m_vecFlows.push_back(watch);
    st.m_vecPlacedCharas.push_back(guard);
  }
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kWait, {}, "", 20), Cmd(kRunCode, {}, "hp = 0"), EndThisFlow()}));
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {StraightMoveRight(100, 100)}));
  return st;
}

// The frames of the first attempt of a run's trace.
std::vector<std::string> FirstAttemptHashes(const fs::path& root) {
  const auto attempts = Attempts(root / "trace.txt");
  std::vector<std::string> out;
  if (attempts.empty()) return out;
  for (const auto& l : attempts[0].play) out.push_back(HashOf(l));
  return out;
}

}  // namespace

TEST(SavesAndReplays, ANewGameStageClearSaveAndContinueWriteTheSlots) {
  testkit::ScratchDir dir;
  storyproject::WriteStoryProject(dir.Path());
  constexpr int kScene = 150;  // a fade-out and the next scene's fade-in
  KeyPlan plan;
  plan.At(60).Press("Z", 40).Press("Z");                       // new game, slot 1
  plan.At(200).Press("RIGHT").Press("Z").Press("UP").Press("Z");  // onto the point, "ステージに挑む"
  plan.At(600).Press("Z").Press("Z");                          // leaves the result screen
  plan.At(950).Press("LEFT").Press("X", kScene);               // a step, the map menu
  plan.Press("Z", 20).Press("Z").Press("UP").Press("Z").Press("X", 20);  // save on slot 1
  plan.Press("DOWN").Press("DOWN").Press("DOWN").Press("Z", 20).Press("UP").Press("Z", kScene);  // the title
  plan.Press("DOWN").Press("Z", 20).Press("Z", kScene);        // continue from slot 1
  plan.Press("X", kScene).Press("Z", 20).Press("DOWN").Press("Z").Press("UP").Press("Z", 30);  // save on slot 2
  testkit::WriteText(dir / "keys.txt", plan.Text());
  fs::create_directories(dir / "run");
  shelltest::ProcessResult r = shelltest::RunProcess(
      {kPlayer, "-C", dir.Path().string(), "--headless", "--unpaced", "--frames", std::to_string(plan.Frame() + 30), "--keys",
       (dir / "keys.txt").string()},
      {"XDG_RUNTIME_DIR=" + (dir / "run").string()}, 120000);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0);

  // Slot 1: written on the way back from the stage, then by the map menu
  // after one step to the left of the stage's point.
  ProgressData first;
  ASSERT_TRUE(e2e::LoadStorySlot(dir.Path(), "Story01.dat", first));
  EXPECT_EQ(first.m_nSaveSlot, 0);
  EXPECT_EQ(first.m_nAutoSave, 1);
  EXPECT_EQ(first.m_nMapX, 9);
  EXPECT_EQ(first.m_nMapY, 7);
  // The clear reached the progress record: the stage's score entry.
  ASSERT_EQ(first.m_vecStageScores.Count(), 1);
  EXPECT_EQ(first.m_vecStageScores.At(0).m_strKey, "data\\levx\\Stage01.");
  // Slot 2: saved after continue, from the position slot 1 restored.
  ProgressData second;
  ASSERT_TRUE(e2e::LoadStorySlot(dir.Path(), "Story02.dat", second));
  EXPECT_EQ(second.m_nMapX, 9);
  EXPECT_EQ(second.m_nMapY, 7);
  EXPECT_EQ(second.m_nSaveSlot, 1);
  // The play was saved as a replay ("Replay_AutomaticSave=2": every play).
  std::vector<std::string> replays;
  for (const auto& e : fs::directory_iterator(dir / "user_data/rcdx")) replays.push_back(e.path().filename().string());
  ASSERT_EQ(replays.size(), 1u);
  EXPECT_NE(replays[0].find("_Stage01"), std::string::npos) << replays[0];
  EXPECT_EQ(replays[0].substr(replays[0].size() - 9), ".rcdx_992") << replays[0];
}

// One stage file played from two map points as two variations (common value
// 7 = 1 right of the start, = 2 left of it), each until the hero's miss,
// which saves the play; the clock is held at one second, so names that came
// out alike would be told apart only by " (2)". The file's name is 59 bytes
// and then double-byte characters: the name part is cut at 59 bytes (the
// character across byte 60 is left out whole) before the variation goes on,
// and each variation keeps a name of its own.
TEST(SavesAndReplays, TwoVariationsOfALongNamedStageKeepReplayNamesOfTheirOwn) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  const std::string name = std::string(59, 'L') + "長い名前";
  WriteProject(root, {{1, name + ".levx", 1, 7, 1}, {-1, name + ".levx", 1, 7, 2}}, kWindowIni, 1);
  StageRecord st = Room(20, 3);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kWait, {}, "", 20), Cmd(kRunCode, {}, "hp = 0"), EndThisFlow()}));
  SaveStage(root, st, "data\\levx\\" + name + ".levx_001");

  // New game on slot 1, the point right of the start, "ステージに挑む"; after
  // the miss the retry choice's second row goes back to the map; then the
  // point left of the start, and back to the map again.
  KeyPlan plan;
  plan.At(60).Press("Z", 40).Press("Z");
  plan.At(200).Press("RIGHT").Press("Z").Press("UP").Press("Z");
  plan.At(480).Press("DOWN").Press("Z", 150);
  plan.Press("LEFT", 20).Press("Z").Press("UP").Press("Z");
  plan.At(plan.Frame() + 300).Press("DOWN").Press("Z", 150);
  testkit::WriteText(root / "keys.txt", plan.Text());
  const e2e::Run run{{MORVANE_PLAYER_PATH, "-C", root.string(), "--headless", "--unpaced", "--frames",
                      std::to_string(plan.Frame()), "--keys", (root / "keys.txt").string()},
                        {e2e::RuntimeEnv(root), "MORVANE_TEST_LOCAL_TIME=2009-03-15 21:05:02"},
                        600000};
  const auto results = e2e::RunAll({run}, 1);
  e2e::ExpectCleanRun(root, results[0]);

  std::vector<std::string> saved;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(root / "user_data/rcdx", ec)) saved.push_back(e.path().filename().string());
  std::sort(saved.begin(), saved.end());
  const std::string cut = "2009_0315_210502_" + std::string(59, 'L');
  EXPECT_EQ(saved, (std::vector<std::string>{cut + "_c007_1.rcdx_992", cut + "_c007_2.rcdx_992"}));
}

// A player killed while it writes a replay leaves the temporary file of
// that save (writes are held 20 s in their window here). Started again it
// removes the file, names it in the report, and lists no replay: its replay
// list looks as it does with no replay at all.
TEST(SavesAndReplays, AReplaySaveKilledInItsWriteLeavesNothingListed) {
  testkit::ScratchDir dir;
  const fs::path killed = dir / "killed", clean = dir / "clean";
  e2e::CopyDemo(killed);
  e2e::CopyDemo(clean);
  AddIniLines(killed, "Replay_On=2\n");
  AddIniLines(clean, "Replay_On=2\n");
  e2e::Run saving = e2e::DemoRun(killed, "1\n120 F1\n121\n", 400, "105 click 1011\n", {kStage});
  saving.env.push_back("MORVANE_WRITE_STALL_MS=20000");
  const pid_t pid = shelltest::StartProcess(saving.args, saving.env);
  ASSERT_GT(pid, 0);
  std::string temporary;
  for (int i = 0; i < 1200 && temporary.empty(); ++i) {
    for (const std::string& name : FilesIn(killed / "user_data/rcdx"))
      if (platform::IsAtomicWriteTemporary(name)) temporary = name;
    if (temporary.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid, SIGKILL);
  const ProcessResult end = shelltest::WaitProcess(pid, 20000);
  EXPECT_EQ(end.signal, SIGKILL);
  ASSERT_FALSE(temporary.empty()) << "the save never began";
  EXPECT_EQ(FilesIn(killed / "user_data/rcdx"), std::vector<std::string>{temporary});
  EXPECT_NE(temporary.find(".rcdx_992"), std::string::npos) << temporary;  // the replay list's pattern

  KeyPlan plan;
  plan.At(60);
  for (int i = 0; i < 4; ++i) plan.Press("DOWN");
  plan.Press("Z").At(260);
  const auto results =
      e2e::RunAll({e2e::DemoRun(killed, plan.Text(), plan.Frame()), e2e::DemoRun(clean, plan.Text(), plan.Frame())}, 2);
  e2e::ExpectCleanScriptedRun(killed, results[0]);
  e2e::ExpectCleanScriptedRun(clean, results[1]);
  EXPECT_TRUE(FilesIn(killed / "user_data/rcdx").empty());
  EXPECT_TRUE(e2e::ReportHas(killed, "途中で終わった保存の一時ファイルを消しました"));
  EXPECT_TRUE(testkit::ReadFile(killed / "last.bmp") == testkit::ReadFile(clean / "last.bmp"))
      << "the replay list shows something";
}

TEST(SavesAndReplays, AReplayPlaysTheSameAfterAnotherStageWasRead) {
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
  ASSERT_TRUE(r.exited) << e2e::Describe(r);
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

// A play recorded while the project kept the targets' rectangles as they
// were (projects before version 782), saved as a version-781 replay, plays
// back the same in a project without that switch: the replay's version
// keeps the old rule. The same replay saved at the current version takes
// the new rule and goes another way, which shows the rule matters here.
TEST(SavesAndReplays, AnOldReplayPlaysItsDistanceConditionsByTheRuleOfItsTime) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root, {{1, "Range.levx"}}, kWindowIni, 1);
  SaveStage(root, RangeStage(), "data\\levx\\Range.levx_001");
  ChangeSystemData(root, [](SystemData& s) { s.m_bCompat782 = 1; });
  KeyPlan plan = NewGameIntoTheStage();
  plan.At(480).Press("DOWN").Press("Z", 150);
  shelltest::ProcessResult r = RunPlayer(root, plan.Text(), plan.Frame());
  ASSERT_TRUE(r.exited) << e2e::Describe(r);
  ASSERT_EQ(r.exitCode, 0);
  const auto recorded = FirstAttemptHashes(root);
  const auto files = ReplayFiles(root);
  ASSERT_EQ(files.size(), 1u) << TraceSummary(root);
  ASSERT_GT(recorded.size(), 100u);

  ChangeSystemData(root, [](SystemData& s) { s.m_bCompat782 = 0; });
  auto playBack = [&](std::int32_t version) {
    RewriteReplay(root, files[0], version);
    fs::remove(root / "trace.txt");
    shelltest::ProcessResult p = RunPlayer(root, FirstReplay().Text(), 520);
    EXPECT_TRUE(p.exited) << e2e::Describe(p);
    EXPECT_EQ(p.exitCode, 0);
    return FirstAttemptHashes(root);
  };
  // The frame of the miss itself ends the recording: the frames before it
  // are compared.
  const std::size_t frames = recorded.size() - 1;
  const auto old = playBack(781);
  ASSERT_GE(old.size(), frames) << TraceSummary(root);
  for (std::size_t i = 0; i < frames; ++i)
    ASSERT_EQ(old[i], recorded[i]) << "frame " << i << " of the version-781 replay\n" << TraceSummary(root);

  const auto current = playBack(RecordVersion);
  ASSERT_GE(current.size(), frames) << TraceSummary(root);
  std::size_t firstDifference = 0;
  while (firstDifference < frames && current[firstDifference] == recorded[firstDifference]) ++firstDifference;
  EXPECT_LT(firstDifference, frames);
}

// A replay of version 779 reads input 9 (directions held together) as the
// facing side of the character; a replay of this version keeps it as no
// direction. A walking enemy moves in the input direction its flow captured;
// each replay, written by this test, holds left and right together all
// along, and is played from the title's replay list.
TEST(SavesAndReplays, AReplayOfVersion779MapsItsDirectionsByTheOldRule) {
  testkit::ScratchDir dir;
  const int versions[] = {779, g_nDataVersion.load()};
  std::vector<e2e::Run> runs;
  for (int version : versions) {
    const fs::path root = dir / ("v" + std::to_string(version));
    e2e::CopyDemo(root);
    fs::create_directories(root / "user_data" / "rcdx");
    {
      DemoRecords records;
      TestStage stage;
      CharaDef& e = stage.Chara(demo::kPalWalker, 12, 11);
      e.m_vecFlows.clear();
      FlowCommand move = Command(2, 10);  // straight move
      cEdMove& m = move.m_Move.Create();
      m.m_byDirection = 12;  // the input direction
      m.m_sTime = 20;        // speed
      e.m_vecFlows.push_back(Flow(0, {move, Command(1, 100)}));
      const bool ok = SaveReplayOfVersion(root, "user_data\\rcdx\\old.rcdx_992", stage.st, 3, version);  // left and right
      ASSERT_TRUE(ok) << version;
    }
    // Title row 4 (replay), the list, its first row.
    e2e::KeyPlan plan;
    plan.At(60);
    for (int i = 0; i < 4; ++i) plan.Press("DOWN");
    plan.Press("Z");
    plan.At(200);
    plan.Press("Z");
    testkit::WriteText(root / "keys.txt", plan.Text());
    runs.push_back({{kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", "420", "--keys",
                     (root / "keys.txt").string(), "--dump-frame", (root / "last.bmp").string()},
                    {e2e::RuntimeEnv(root), "MORVANE_STAGE_TRACE=" + (root / "trace.txt").string()},
                    600000});
  }
  const auto results = e2e::RunAll(runs, static_cast<int>(runs.size()));
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const fs::path root = dir / ("v" + std::to_string(versions[i]));
    SCOPED_TRACE(versions[i]);
    EXPECT_TRUE(results[i].exited && results[i].exitCode == 0) << e2e::Describe(results[i]);
    for (const auto& l : e2e::ErrorLines(e2e::ReportLinesOf(root))) ADD_FAILURE() << l;
    const auto t = ReadStageTrace(root / "trace.txt").frames;
    double first = 0, last = 0;
    int frames = 0;
    for (const TraceFrame& f : t) {
      auto it = f.charas.find(kEnemyId);
      if (f.state != 2 || it == f.charas.end()) continue;
      if (frames++ == 0) first = it->second.x;
      last = it->second.x;
    }
    ASSERT_GT(frames, 60) << "the replay did not play";
    if (versions[i] == 779) EXPECT_GT(std::abs(last - first), 20.0);
    else EXPECT_NEAR(last, first, 0.01);
  }
}

// Steps of a stage's play seen through the whole program, headless with
// scripted keys and the run's trace (--trace): a replay recorded by an older
// project plays its distance conditions by the rule of its time; status
// operations on byte and int16 fields work in the field's width; the
// stage-clear command's own flag decides whether the replay counts as
// cleared; a game speed of 20 runs 20 sub-steps a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "core/record.h"
#include "progress/progress_data.h"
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

shelltest::ProcessResult RunPlayer(const fs::path& root, const std::string& keys, int frames,
                                   const std::vector<std::string>& extra = {},
                                   const std::vector<std::string>& env = {}) {
  std::vector<std::string> args = {kPlayer,   "-C",      root.string(), "--headless", "--frames", std::to_string(frames),
                                   "--trace", (root / "trace.txt").string(), "--unpaced"};
  if (!keys.empty()) {
    testkit::WriteText(root / "keys.txt", keys);
    args.push_back("--keys");
    args.push_back((root / "keys.txt").string());
  }
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<std::string> environment = {demo14::RuntimeEnv(root)};
  environment.insert(environment.end(), env.begin(), env.end());
#if defined(__SANITIZE_THREAD__)
  const int limitMs = 900000;
#else
  const int limitMs = 240000;
#endif
  return shelltest::RunProcess(args, environment, limitMs);
}

// The set-up lines of a trace, and the frames of play after each.
struct Attempt {
  std::string setup;
  std::vector<std::string> play;
};
std::vector<Attempt> Attempts(const fs::path& trace) {
  std::vector<Attempt> out;
  for (const auto& l : TraceLines(trace)) {
    if (l.rfind("setup ", 0) == 0) out.push_back({l, {}});
    else if (l.rfind("play ", 0) == 0 && !out.empty()) out.back().play.push_back(l);
  }
  return out;
}
// The state hash of a play line ("play N HASH ...").
std::string HashOf(const std::string& play) { return play.substr(play.find(' ', 5) + 1, 16); }

std::string TraceSummary(const fs::path& root) {
  std::string t;
  for (const auto& l : TraceLines(root / "trace.txt"))
    if (l.rfind("play", 0) != 0) t += l + "\n";
  for (const auto& l : demo14::ReportLinesOf(root)) t += "report: " + l + "\n";
  return t;
}

// New game on slot 1, onto the map's point right of the start, "ステージに挑む".
KeyPlan NewGameIntoTheStage() {
  KeyPlan plan;
  plan.At(60).Press("Z", 40).Press("Z");
  plan.At(200).Press("RIGHT").Press("Z").Press("UP").Press("Z");
  return plan;
}

// Title row 4 "リプレイ", then the first replay of the list.
std::string FirstReplay() {
  KeyPlan plan;
  plan.At(60);
  for (int i = 0; i < 4; ++i) plan.Press("DOWN", 10);
  plan.Press("Z", 60);
  plan.Press("Z");
  return plan.Text();
}

std::vector<std::string> ReplayFiles(const fs::path& root) {
  std::vector<std::string> out;
  if (!fs::exists(root / "user_data/rcdx")) return out;
  for (const auto& e : fs::directory_iterator(root / "user_data/rcdx")) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Rewrites the project's system data with a change.
template <class F>
void ChangeSystemData(const fs::path& root, F change) {
  const auto previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  testkit::ResetStageGlobals();
  SystemData sys;
  EXPECT_TRUE(sys.Load(kSystemDataPath));
  change(sys);
  EXPECT_TRUE(sys.Save(kSystemDataPath));
  platform::SetWorkRoot(previous);
}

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

// ---- distance conditions in an old replay -------------------------------------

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

// A play recorded while the project kept the targets' rectangles as they
// were (projects before version 782), saved as a version-781 replay, plays
// back the same in a project without that switch: the replay's version
// keeps the old rule. The same replay saved at the current version takes
// the new rule and goes another way, which shows the rule matters here.
TEST(StageSteps, AnOldReplayPlaysItsDistanceConditionsByTheRuleOfItsTime) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root, {{1, "Range.levx"}}, kWindowIni, 1);
  SaveStage(root, RangeStage(), "data\\levx\\Range.levx_001");
  ChangeSystemData(root, [](SystemData& s) { s.m_bCompat782 = 1; });
  KeyPlan plan = NewGameIntoTheStage();
  plan.At(480).Press("DOWN").Press("Z", 150);
  shelltest::ProcessResult r = RunPlayer(root, plan.Text(), plan.Frame());
  ASSERT_TRUE(r.exited) << demo14::Describe(r);
  ASSERT_EQ(r.exitCode, 0);
  const auto recorded = FirstAttemptHashes(root);
  const auto files = ReplayFiles(root);
  ASSERT_EQ(files.size(), 1u) << TraceSummary(root);
  ASSERT_GT(recorded.size(), 100u);

  ChangeSystemData(root, [](SystemData& s) { s.m_bCompat782 = 0; });
  auto playBack = [&](std::int32_t version) {
    RewriteReplay(root, files[0], version);
    fs::remove(root / "trace.txt");
    shelltest::ProcessResult p = RunPlayer(root, FirstReplay(), 520);
    EXPECT_TRUE(p.exited) << demo14::Describe(p);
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

// ---- status operations on narrow fields, and the cleared flag of replays -------

// The status operation, a chara command.
constexpr int kStatusOperation = 22;

// A status operation of the hero on its own status `selector`: operator op
// with the constant v.
FlowCommand StatusOp(int selector, int op, int v) {
  std::vector<std::int32_t> p(25, 0);
  p[4] = selector;
  p[6] = op;
  p[8] = v;
  return Parallel(Cmd(kStatusOperation, p));
}
// Common value `index` := the hero's status `selector`.
FlowCommand CopyToCommon(int index, int selector) {
  std::vector<std::int32_t> p(25, 0);
  p[0] = 1;
  p[2] = index;
  p[7] = 2;
  p[14] = selector;
  return Parallel(Cmd(kStatusOperation, p));
}

// The byte and int16 statuses: the operand is cut to the field's width, +,
// - and x wrap there, then the status's range holds the result.
struct NarrowCase {
  const char* what;
  int selector, start, op, v, want;
};
const NarrowCase kNarrow[] = {
    {"character id 90 + 50 wraps to -116, held at 0", 5, 90, 1, 50, 0},
    {"character id 60 + 70 wraps to -126, held at 0", 5, 60, 1, 70, 0},
    {"layer 5 - 256: the operand cuts to 0", 8, 5, 2, 256, 5},
    {"impact 10 + 250: the operand cuts to -6", 12, 10, 1, 250, 4},
    {"impact 10 x 13 = 130 wraps negative: the bound on its side", 12, 10, 3, 13, 20},
    {"impact -10 x 13 = -130 wraps positive: the bound on its side", 12, -10, 3, 13, -20},
    {"impact defence 20 x 13 = 260 wraps to 4", 14, 20, 3, 13, 4},
    {"mark 100 + 65546: the operand cuts to 10", 9, 100, 1, 65546, 110},
    {"mark 100 + 32700 wraps to -32736, held at 0", 9, 100, 1, 32700, 0},
    {"stop 150 + 65486: the operand cuts to -50", 15, 150, 1, 65486, 100},
};

// Life-1: before it starts, the hero runs the table of operations, each
// result copied to a common value (10 on), then takes the goal in its cell:
// a clear to Life-2 with the command's own flag (parameter 10) at 0,
// saved after the clear. Life-2 clears to Life-3 with the flag at 1.
void WriteNarrowChain(const fs::path& root) {
  WriteProject(root, {{1, "Life-1.levx"}});
  StageRecord one = Room(20, 5);
  one.m_nStartCaption1 = one.m_nStartCaption2 = 0;
  one.m_nClearCaption = 0;
  one.m_nEndMode = 1;
  std::vector<FlowCommand> ops;
  for (std::size_t i = 0; i < std::size(kNarrow); ++i) {
    const NarrowCase& c = kNarrow[i];
    ops.push_back(StatusOp(c.selector, 0, c.start));
    ops.push_back(StatusOp(c.selector, c.op, c.v));
    ops.push_back(CopyToCommon(10 + static_cast<int>(i), c.selector));
  }
  HeroOf(one).m_vecFlows.push_back(Flow(kTrigBeforeStart, ops));
  std::vector<std::int32_t> clear = ClearToNext(1);
  clear[10] = 0;
  AddGoal(one, 5, {ItemCmd(kItemStageClear, clear)});
  SaveStage(root, one, "data\\levx\\Life-1.levx_001");

  StageRecord two = Room(20, 5);
  two.m_nStartCaption1 = two.m_nStartCaption2 = 0;
  two.m_nClearCaption = 0;
  two.m_nEndMode = 1;
  clear[10] = 1;
  AddGoal(two, 5, {ItemCmd(kItemStageClear, clear)});
  SaveStage(root, two, "data\\levx\\Life-2.levx_001");

  StageRecord three = Room(20, 5);
  three.m_nStartCaption1 = three.m_nStartCaption2 = 0;
  SaveStage(root, three, "data\\levx\\Life-3.levx_001");
}

TEST(StageSteps, NarrowStatusFieldsWrapThenClampAndTheClearFlagMarksTheReplay) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteNarrowChain(root);
  KeyPlan plan = NewGameIntoTheStage();
  shelltest::ProcessResult r = RunPlayer(root, plan.Text(), 1000);
  ASSERT_TRUE(r.exited) << demo14::Describe(r);
  EXPECT_EQ(r.exitCode, 0);
  const auto attempts = Attempts(root / "trace.txt");
  ASSERT_GE(attempts.size(), 3u) << TraceSummary(root);
  EXPECT_NE(attempts[2].setup.find("Life-3"), std::string::npos) << TraceSummary(root);

  UseProjectSettings();
  ProgressData slot;
  ASSERT_TRUE(LoadRecord(root, slot, "user_data\\story\\Story01.dat"));
  ASSERT_GT(slot.m_vecCommon.Count(), 10 + static_cast<int>(std::size(kNarrow)));
  for (std::size_t i = 0; i < std::size(kNarrow); ++i)
    EXPECT_EQ(slot.m_vecCommon.At(10 + static_cast<int>(i)), kNarrow[i].want) << kNarrow[i].what;

  // The two cleared plays' replays, read back: Life-1's clear had its flag
  // at 0, Life-2's at 1.
  std::map<std::string, int> cleared;
  for (const auto& name : ReplayFiles(root)) {
    ReplayRecord replay;
    ProgressData snapshot;
    ASSERT_TRUE(LoadReplay(root, "user_data\\rcdx\\" + name, replay, snapshot)) << name;
    for (const char* stage : {"Life-1", "Life-2"})
      if (name.find(stage) != std::string::npos) cleared[stage] = replay.m_nCleared;
  }
  ASSERT_EQ(cleared.size(), 2u) << TraceSummary(root);
  EXPECT_EQ(cleared["Life-1"], 0);
  EXPECT_EQ(cleared["Life-2"], 1);
}

// ---- game speed ------------------------------------------------------------------

// A game speed of 20 is a speed factor of its own: 20 sub-steps a frame and
// a speed cap of 120 pixels a frame (6 a sub-step). The hero, far faster
// than the cap, runs right at 120 pixels a frame.
TEST(StageSteps, GameSpeedTwentyRunsTwentySubStepsAFrame) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root, {});
  StageRecord st = Room(300, 3);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  st.m_nGameSpeed = 20;
  // A straight move to the right, far faster than the cap, for ten seconds.
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {StraightMoveRight(30000, 100)}));
  SaveStage(root, st, "data\\levx\\Fast.levx_001");
  const fs::path stageTrace = root / "stage-trace.txt";
  shelltest::ProcessResult r =
      RunPlayer(root, "", 50, {"data/levx/Fast.levx"}, {"MORVANE_STAGE_TRACE=" + stageTrace.string()});
  ASSERT_TRUE(r.exited) << demo14::Describe(r);
  EXPECT_EQ(r.exitCode, 0);
  const auto attempts = Attempts(root / "trace.txt");
  ASSERT_EQ(attempts.size(), 1u) << TraceSummary(root);
  const auto& play = attempts[0].play;
  ASSERT_GT(play.size(), 30u);
  for (std::size_t i = 1; i < play.size(); ++i) {
    EXPECT_EQ(std::atoi(Field(play[i], "substeps").c_str()) - std::atoi(Field(play[i - 1], "substeps").c_str()), 20)
        << play[i];
    EXPECT_EQ(Field(play[i], "cap"), "120");
  }
  // The hero's steps from frame to frame in the stage trace.
  std::vector<double> xs;
  std::ifstream in(stageTrace);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("hero ", 0) == 0) xs.push_back(std::atof(line.c_str() + 5));
  double fastest = 0;
  for (std::size_t i = 1; i < xs.size(); ++i) {
    EXPECT_LE(xs[i] - xs[i - 1], 120.0 + 1e-9) << "frame " << i;
    fastest = std::max(fastest, xs[i] - xs[i - 1]);
  }
  EXPECT_DOUBLE_EQ(fastest, 120.0) << [&] {
    std::string t;
    for (double x : xs) t += std::to_string(x) + " ";
    return t;
  }();
  EXPECT_TRUE(demo14::ErrorLines(demo14::ReportLinesOf(root)).empty());
}

}  // namespace

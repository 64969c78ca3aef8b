// Steps of a stage's play seen through the whole program, headless with
// scripted keys and the run's trace (--trace): a replay recorded by an older
// project plays its distance conditions by the rule of its time; status
// operations on byte and int16 fields work in the field's width; the
// stage-clear command's own flag decides whether the replay counts as
// cleared; a game speed of 20 runs 20 sub-steps a frame; every start of a
// stage scrolls its backgrounds from their origin; a warp in the input
// direction goes where the input points at the warp; the off-screen
// avoidance takes its rule from the horizontal scroll.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "core/record.h"
#include "progress/progress_data.h"
#include "progress/replay.h"
#include "tests/support/player_runs.h"
#include "tests/support/story_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/room_project.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using e2e::KeyPlan;
using namespace roomproject;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// A headless run of the game at root for `frames` frames with its trace, to
// be run by itself or beside runs of other game folders.
e2e::Run PlayerRun(const fs::path& root, const std::string& keys, int frames,
                      const std::vector<std::string>& extra = {}, const std::vector<std::string>& env = {}) {
  return e2e::TracedRun(kPlayer, root, keys, frames, extra, env);
}

shelltest::ProcessResult RunPlayer(const fs::path& root, const std::string& keys, int frames,
                                   const std::vector<std::string>& extra = {},
                                   const std::vector<std::string>& env = {}) {
  const e2e::Run run = PlayerRun(root, keys, frames, extra, env);
  return shelltest::RunProcess(run.args, run.env, run.timeoutMs);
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
  for (const auto& l : e2e::ReportLinesOf(root)) t += "report: " + l + "\n";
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

using e2e::ChangeSystemData;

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
    shelltest::ProcessResult p = RunPlayer(root, FirstReplay(), 520);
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

}  // namespace

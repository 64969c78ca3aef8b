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
#include "tests/support/player_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/room_project.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using e2e::KeyPlan;
using namespace roomproject;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// A headless run with its trace; unpaced unless the wall clock is what is checked.
shelltest::ProcessResult RunPlayer(const fs::path& root, const std::string& keys, int frames,
                                   const std::vector<std::string>& extra = {},
                                   const std::vector<std::string>& env = {}, bool paced = false) {
  const e2e::Run run = e2e::TracedRun(kPlayer, root, keys, frames, extra, env, paced);
  return shelltest::RunProcess(run.args, run.env, run.timeoutMs);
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
// The trace without its frames of play, for failure messages.
std::string TraceSummary(const fs::path& root) {
  std::string t;
  for (const auto& l : TraceLines(root / "trace.txt"))
    if (l.rfind("play", 0) != 0) t += l + "\n";
  return t;
}

// New game on slot 1, onto the map's point, "ステージに挑む".
KeyPlan NewGameIntoTheStage() {
  KeyPlan plan;
  plan.At(60).Press("Z", 40).Press("Z");
  plan.At(200).Press("RIGHT").Press("Z").Press("UP").Press("Z");
  return plan;
}

// ---- test play of a stage file ----------------------------------------------

bool Has(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// ---- replays --------------------------------------------------------------------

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

// A replay whose stage has no width, and a replay cut short, in the list
// after Reps-B's: reaching them ends the attempt in order (back to the
// replay list), as choosing them there does.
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
    testkit::WriteFile(root / "user_data/rcdx/Z1_cut_CLEAR_.rcdx_992", cut);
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
    EXPECT_TRUE(SaveReplayFile("user_data\\rcdx\\Z2_flat_CLEAR_.rcdx_992", rec, part, snapshot));
    platform::SetWorkRoot(previous);
  }
  // Reps-B, then on to the cut one; back on the list (on its row), the flat one.
  std::string keys = ReplayListRow(1);
  KeyPlan more;
  more.At(800).Press("DOWN", 10).Press("Z");
  shelltest::ProcessResult r = RunPlayer(root, keys + more.Text(), 1100);
  ASSERT_TRUE(r.exited) << e2e::Describe(r);
  EXPECT_EQ(r.exitCode, 0);
  const auto report = e2e::ReportLinesOf(root);
  std::string all;
  for (const auto& l : report) all += l + "\n";
  SCOPED_TRACE(all + TraceSummary(root));
  EXPECT_TRUE(Has(report, "Z1_cut_CLEAR_.rcdx_992 cannot be read"));
  EXPECT_TRUE(Has(report, "stage size 0 x 15 refused"));
  EXPECT_EQ(std::count_if(report.begin(), report.end(),
                          [](const std::string& l) { return l.find("the stage cannot be played") != std::string::npos; }),
            2);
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
    EXPECT_TRUE(c.run.exited && c.run.exitCode == 1) << e2e::Describe(c.run);
    const auto errors = e2e::ErrorLines(e2e::ReportLinesOf(c.root));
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
    EXPECT_TRUE(r.exited) << name << ": " << e2e::Describe(r);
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
  ASSERT_TRUE(r.exited) << e2e::Describe(r);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
  EXPECT_TRUE(Has(e2e::ReportLinesOf(root), "thGame did not stop"));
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
      x.WindowEnv({e2e::RuntimeEnv(root), std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP}),
      120000);
  ASSERT_TRUE(r.exited) << e2e::Describe(r);
  EXPECT_EQ(r.exitCode, 0);
  // The stage ran (a miss and its restart) and shutdown ended every worker.
  EXPECT_GE(Attempts(TraceLines(root / "trace.txt")).size(), 2u);
  EXPECT_FALSE(Has(e2e::ReportLinesOf(root), "did not stop"));
}

}  // namespace

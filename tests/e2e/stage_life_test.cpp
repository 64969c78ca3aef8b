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
// ---- test play of a stage file ----------------------------------------------

bool Has(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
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

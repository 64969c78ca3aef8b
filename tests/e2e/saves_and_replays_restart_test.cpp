// A replay read again at a restart, through the whole program: the replay
// list goes on at the end of a replay's keys, and a next replay that cannot
// be read closes the game as a replay chosen in the list does.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using e2e::KeyPlan;
using namespace roomproject;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

}  // namespace

// The list holds a whole replay and, after it, the same replay cut in its
// key channels. The whole one is chosen; at the end of its keys the list
// goes on to the cut one, whose read at the restart fails: the game closes
// at once (status 1) with the reader's line and "replay ... cannot be read",
// and no attempt is refused back to the list.
TEST(SavesAndReplays, ANextReplayCutShortClosesTheGameAtTheRestart) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root);
  WriteRoomReplay(root, "user_data\\rcdx\\A_whole.rcdx_992");
  const fs::path whole = root / "user_data/rcdx/A_whole.rcdx_992";
  const fs::path cutPath = root / "user_data/rcdx/B_cut.rcdx_992";
  auto cut = testkit::ReadFile(whole);
  cut.resize(cut.size() - 40);
  testkit::WriteFile(cutPath, cut);
  // The list's order is by time: the cut one comes after the whole one.
  fs::last_write_time(cutPath, fs::last_write_time(whole) + std::chrono::seconds(10));

  constexpr int kLimit = 1500;
  const e2e::Run run = e2e::TracedRun(kPlayer, root, e2e::ReplayListRow(0), kLimit, {},
                                      {"MORVANE_STAGE_TRACE=" + (root / "stage.txt").string()});
  const shelltest::ProcessResult r = shelltest::RunProcess(run.args, run.env, run.timeoutMs);
  ASSERT_TRUE(r.exited) << e2e::Describe(r);
  EXPECT_EQ(r.exitCode, 1);
  const auto report = e2e::ReportLinesOf(root);
  std::string all;
  for (const auto& l : report) all += l + "\n";
  SCOPED_TRACE(all);
  EXPECT_EQ(e2e::CountLinesWith(report, "B_cut.rcdx_992 cannot be read"), 1);
  EXPECT_EQ(e2e::CountLinesWith(report, "B_cut.rcdx_992"), 2) << "no line of the reader";
  EXPECT_EQ(e2e::CountLinesWith(report, "the stage cannot be played"), 0);
  // The whole replay was played first (its keys ran out), and nothing played after.
  const auto setups = Starting(TraceLines(root / "trace.txt"), "setup ");
  ASSERT_EQ(setups.size(), 1u);
  EXPECT_NE(setups[0].find("A_whole"), std::string::npos) << setups[0];
  const auto plays = Starting(TraceLines(root / "trace.txt"), "play ");
  EXPECT_GE(plays.size(), 60u);
  EXPECT_LT(plays.size(), 80u);
}

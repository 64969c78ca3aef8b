// The replay list's button 4 (V) shows the chosen replay in the desktop's
// file manager, in a window. Its helper programs are the player's business
// only by how they end: what they print stays out of the player's standard
// error, and when none of them shows the file, the report says so in one
// line. Stand-ins for gdbus and xdg-open found first on PATH print to both
// of their streams and fail.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/demo_list_plays.h"
#include "tests/support/player_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"
#include "tests/support/windowed_player.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// A program that notes it ran, prints to both streams and ends with `status`.
void WriteHelper(const fs::path& bin, const std::string& name, int status) {
  const fs::path file = bin / name;
  testkit::WriteText(file, "#!/bin/sh\n: > \"$(dirname \"$0\")/" + name + ".ran\"\necho \"" + name +
                               " stand-in on stdout\"\necho \"" + name + " stand-in failed\" >&2\nexit " +
                               std::to_string(status) + "\n");
  fs::permissions(file, fs::perms::owner_all);
}

}  // namespace

TEST(FrontEndScenes, XvfbTheReplayListsFileManagerKeepsItsHelpersQuietAndReportsTheirFailure) {
  if (!shelltest::ProgramExists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  testkit::ScratchDir dir;
  const fs::path root = dir / "game", bin = dir / "bin";
  e2e::CopyDemo(root);
  fs::create_directories(root / "user_data/rcdx");
  testkit::WriteText(root / "user_data/rcdx/a.rcdx_992", "the list only names it\n");
  fs::create_directories(bin);
  WriteHelper(bin, "gdbus", 1);
  WriteHelper(bin, "xdg-open", 4);
  // The replay list, then V on its one row.
  e2e::KeyPlan plan = listplays::FromTitle(listplays::kReplayRow);
  plan.Press("V");
  testkit::WriteText(root / "keys.txt", plan.Text());

  shelltest::XvfbServer x("800x600x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  const char* path = std::getenv("PATH");
  const pid_t pid = shelltest::StartProcess(
      {kPlayer, "-C", root.string(), "--assume-active", "--frames", "100000", "--keys", (root / "keys.txt").string()},
      x.WindowEnv({e2e::RuntimeEnv(root), "PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin"),
                   std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP}),
      (dir / "stderr.txt").string());
  ASSERT_GT(pid, 0);
  const std::string line = "File browser : user_data\\rcdx\\a.rcdx_992 was not shown (gdbus: status 1; xdg-open: status 4)";
  const bool reported = e2e::WindowedPlayer::Until(120000, [&] { return e2e::ReportHas(root, line); });
  ::kill(pid, SIGTERM);
  const shelltest::ProcessResult r = shelltest::WaitProcess(pid, 30000);
  EXPECT_TRUE(r.exited && r.exitCode == 0) << e2e::Describe(r);
  EXPECT_TRUE(fs::exists(bin / "gdbus.ran")) << "the file manager was not asked";
  EXPECT_TRUE(fs::exists(bin / "xdg-open.ran")) << "the folder was not opened after the file manager failed";
  EXPECT_TRUE(reported) << "no report line told the failure";
  const auto err = testkit::ReadFile(dir / "stderr.txt");
  EXPECT_EQ(std::string(err.begin(), err.end()).find("stand-in"), std::string::npos)
      << "a helper's output reached the player's: " << std::string(err.begin(), err.end());
}

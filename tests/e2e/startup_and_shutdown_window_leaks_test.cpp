// A windowed run with the leak check on. Every other window run of the
// suite turns the check off; this one keeps it, so that the sanitizer build
// checks the window's whole life (the SDL host, the drawing device as a
// player gets it by default, the end) for leaks. In other builds it is a
// plain windowed start that must end in order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/player_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

TEST(StartupAndShutdown, XvfbAWindowedRunEndsWithoutALeakReport) {
  if (!shelltest::ProgramExists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  shelltest::XvfbServer x("1024x768x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  testkit::ScratchDir dir;
  const fs::path game = dir / "game";
  e2e::CopyDemo(game);
  const char* asan = std::getenv("ASAN_OPTIONS");
  // No renderer chosen: the one a player gets by default.
  const std::vector<std::string> env = {
      x.DisplayEnv(), e2e::RuntimeEnv(dir.Path()), "SDL_AUDIODRIVER=dummy",
      std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=1",
      std::string("LSAN_OPTIONS=suppressions=") + MORVANE_LSAN_SUPP + ":print_suppressions=0",
      std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP};
  std::string err;
  const shelltest::ProcessResult r = shelltest::RunProcessWithStderr(
      {kPlayer, "-C", game.string(), "--assume-active", "--frames", "120"}, env, 120000, &err);
  EXPECT_TRUE(r.exited && r.exitCode == 0) << e2e::Describe(r) << "\n" << err;
  EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  EXPECT_TRUE(fs::exists(game / "user_data/Window.dat")) << "the run did not end in order";
}

}  // namespace

// A running player asked to end by a signal: by a second start answered
// "Yes" (SIGTERM), or by an interrupt from a terminal (SIGINT). It closes as
// a close of its window does, without the quit question that nobody could
// answer in time, and ends in order: its status is 0 and the saves of its
// end are written (the replay selection, free play, the window's place).
// Headless and in a window alike.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/player_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using shelltest::ProcessResult;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;
// Title rows: new game, continue, challenge, free play, ...
constexpr int kFreeRow = 3;
// By this frame the keys have opened the free list (a scene whose close
// asks the quit question in a window); there one more press moves its
// cursor, with the cursor's sound.
constexpr int kInTheList = 200;

// Whether the sound log ("FRAME SOUND" lines) holds the line.
bool SoundLogged(const fs::path& log, const std::string& want) {
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line == want) return true;
  return false;
}

bool TraceHas(const fs::path& trace, const std::string& prefix) {
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) return true;
  return false;
}

enum class Ask { SecondStartYes, Interrupt };
struct AskCase {
  const char* name;
  Ask ask;
};
constexpr AskCase kAsks[] = {{"a second start answered Yes", Ask::SecondStartYes},
                             {"an interrupt", Ask::Interrupt}};

// Starts a player on a copy of the demo (in a window on `x`, else
// headless), opens the free list, asks it to end and checks how it ended.
void AskARunningPlayerToEnd(const AskCase& c, const shelltest::XvfbServer* x) {
  testkit::ScratchDir dir;
  const fs::path first = dir / "first", second = dir / "second";
  e2e::CopyDemo(first);
  e2e::CopyDemo(second);
  // One runtime folder for both players: one lock.
  const std::string rt = e2e::RuntimeEnv(dir.Path());
  e2e::KeyPlan plan;
  plan.At(60);
  for (int i = 0; i < kFreeRow; ++i) plan.Press("DOWN");
  plan.Press("Z");
  plan.At(kInTheList).Press("DOWN");
  testkit::WriteText(first / "keys.txt", plan.Text());
  std::vector<std::string> args = {kPlayer, "-C",          first.string(), "--keys", (first / "keys.txt").string(),
                                   "--trace", (first / "trace.txt").string(), "--frames", "100000"};
  const std::string soundLog = "MORVANE_SOUND_LOG=" + (first / "sounds.txt").string();
  std::vector<std::string> env = {rt, soundLog};
  if (x) {
    args.push_back("--assume-active");
    env = x->WindowEnv({rt, soundLog, std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP});
  } else {
    args.push_back("--headless");
  }
  struct Running {
    pid_t pid = -1;
    ~Running() {
      ProcessResult r;
      if (pid > 0) shelltest::KillProcess(pid, r);
    }
  } player;
  {
    // Started as from a terminal: SIGINT at its default action. (A test run
    // as a shell's background job ignores it, and a player keeps a signal
    // its starter ignored.)
    struct sigaction dfl {}, old {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGINT, &dfl, &old);
    player.pid = shelltest::StartProcess(args, env);
    sigaction(SIGINT, &old, nullptr);
  }
  ASSERT_GT(player.pid, 0);
  // Paced: the list is open some seconds in (longer on a busy machine).
  bool inList = false;
  for (int i = 0; i < 6000 && !inList; ++i) {
    ProcessResult early;
    ASSERT_FALSE(shelltest::ProcessEnded(player.pid, early)) << e2e::Describe(early);
    inList = SoundLogged(first / "sounds.txt", std::to_string(kInTheList) + " 0");
    if (!inList) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(inList) << "the free list did not move its cursor at frame " << kInTheList;
  ASSERT_FALSE(fs::exists(first / "user_data/Replay.dat"));

  if (c.ask == Ask::SecondStartYes) {
    std::string err;
    const ProcessResult yes = shelltest::RunProcessWithStderr(
        {kPlayer, "-C", second.string(), "--headless", "--unpaced", "--frames", "5"},
        {rt, "MORVANE_HEADLESS_ANSWERS=yes"}, 60000, &err);
    EXPECT_TRUE(yes.exited && yes.exitCode == 0) << e2e::Describe(yes) << err;
    EXPECT_NE(err.find("process " + std::to_string(player.pid) + " is running"), std::string::npos) << err;
    EXPECT_NE(err.find("answer: Yes"), std::string::npos) << err;
  } else {
    ASSERT_EQ(kill(player.pid, SIGINT), 0);
  }
  const ProcessResult end = shelltest::WaitProcess(player.pid, 60000);
  player.pid = -1;
  EXPECT_TRUE(end.exited && end.exitCode == 0) << e2e::Describe(end);
  EXPECT_FALSE(TraceHas(first / "trace.txt", "quit-question")) << "a signal's close asked the quit question";
  for (const char* saved : {"Replay.dat", "Free.dat", "Window.dat"})
    EXPECT_TRUE(fs::exists(first / "user_data" / saved)) << saved << " was not saved at the end";
  for (const auto& l : e2e::ErrorLines(e2e::ReportLinesOf(first))) ADD_FAILURE() << l;
}

TEST(StartupAndShutdown, APlayerAskedToEndBySignalEndsInOrder) {
  for (const AskCase& c : kAsks) {
    SCOPED_TRACE(c.name);
    AskARunningPlayerToEnd(c, nullptr);
  }
}

TEST(StartupAndShutdown, XvfbAPlayerInAWindowAskedToEndBySignalEndsInOrder) {
  if (!shelltest::ProgramExists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  shelltest::XvfbServer x("1920x1080x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  for (const AskCase& c : kAsks) {
    SCOPED_TRACE(c.name);
    AskARunningPlayerToEnd(c, &x);
  }
}

}  // namespace

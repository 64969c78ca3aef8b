// A running player asked to end by a signal: by a second start answered
// "Yes" (SIGTERM), or by an interrupt from a terminal (SIGINT). It closes as
// a close of its window does, without the quit question that nobody could
// answer in time, and ends in order: its status is 0 and the saves of its
// end are written (the replay selection, free play, the window's place).
// Headless and in a window alike; also when the signal comes while the
// player is still starting, a few milliseconds after it was started.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/single_instance.h"
#include "platform/text.h"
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

// Waits up to ms for a file named `name` to be made in the folder that the
// inotify descriptor watches; true when it was.
bool MadeWithin(int inotifyFd, const std::string& name, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    struct pollfd p {inotifyFd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    alignas(inotify_event) char buf[4096];
    const ssize_t n = read(inotifyFd, buf, sizeof buf);
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      if (e->len > 0 && name == e->name) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
}

// A signal that comes while the player starts is its own from the first
// thing the player does: the start goes on to the game, which then ends at
// once, in order, with status 0 and the saves of its end. (A signal that
// comes before the program runs at all, while the system still loads it,
// has its default action: the clock of these checks starts at the
// player's first act, the making of its trace file.)
//  - Held at that first act (its trace file is a pipe nobody reads yet),
//    the player is sent SIGTERM; then the pipe is read.
//  - 40 players, each sent SIGTERM 0 to 50 ms (stepped over that span)
//    after it made its trace file: the signal meets the start anywhere
//    from its first steps to its window and start-up.
TEST(StartupAndShutdown, ASignalInThePlayersFirstMillisecondsEndsItInOrder) {
  constexpr int kRuns = 40, kLatestMs = 50, kAtOnce = 4;
  testkit::ScratchDir dir;
  {
    SCOPED_TRACE("held at its first act");
    const fs::path root = dir / "held", pipe = dir / "held-trace";
    e2e::CopyDemo(root);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const pid_t pid =
        shelltest::StartProcess({kPlayer, "-C", root.string(), "--headless", "--frames", "100000", "--trace", pipe.string()},
                                {e2e::RuntimeEnv(root)}, (root / "stderr.txt").string());
    ASSERT_GT(pid, 0);
    // Until it waits in its open of the pipe (a process asleep there).
    bool held = false;
    for (int i = 0; i < 6000 && !held; ++i) {
      // The kernel's name of the wait: a pipe's open waiting for its reader.
      const auto wchan = e2e::LinesOf("/proc/" + std::to_string(pid) + "/wchan");
      held = !wchan.empty() && (wchan[0] == "wait_for_partner" || wchan[0].find("fifo") != std::string::npos);
      if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(held) << "the player did not open its trace";
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    // The pipe is read until the player has ended, so that it never waits
    // on a full pipe (a player the signal killed never opens it: the read
    // does not wait for it).
    std::atomic<bool> ended{false};
    const int in = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(in, 0);
    std::thread reader([&] {
      char buf[4096];
      while (!ended.load()) {
        struct pollfd p {in, POLLIN, 0};
        if (poll(&p, 1, 20) > 0 && read(in, buf, sizeof buf) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    const ProcessResult end = shelltest::WaitProcess(pid, 120000);
    ended = true;
    reader.join();
    close(in);
    EXPECT_TRUE(end.exited && end.exitCode == 0) << e2e::Describe(end);
    for (const char* saved : {"Replay.dat", "Free.dat"})
      EXPECT_TRUE(fs::exists(root / "user_data" / saved)) << saved << " was not saved at the end";
  }
  struct Started {
    fs::path root;
    int delayMs = 0;
    pid_t pid = -1;
    bool signalled = false;
    ProcessResult end;
  };
  std::vector<Started> runs(kRuns);
  for (int i = 0; i < kRuns; ++i) {
    runs[i].root = dir / ("run" + std::to_string(i));
    runs[i].delayMs = i * kLatestMs / (kRuns - 1);
    e2e::CopyDemo(runs[i].root);
  }
  struct Reaper {
    std::vector<Started>& runs;
    ~Reaper() {
      for (Started& r : runs)
        if (r.pid > 0) shelltest::KillProcess(r.pid, r.end);
    }
  } reaper{runs};
  for (int first = 0; first < kRuns; first += kAtOnce) {
    for (int i = first; i < first + kAtOnce; ++i) {
      Started& r = runs[i];
      const int watch = inotify_init1(IN_CLOEXEC);
      ASSERT_GE(watch, 0);
      ASSERT_GE(inotify_add_watch(watch, r.root.c_str(), IN_CREATE), 0);
      r.pid = shelltest::StartProcess({kPlayer, "-C", r.root.string(), "--headless", "--frames", "100000", "--trace",
                                       (r.root / "trace.txt").string()},
                                      {e2e::RuntimeEnv(r.root)}, (r.root / "stderr.txt").string());
      const bool made = r.pid > 0 && MadeWithin(watch, "trace.txt", 60000);
      close(watch);
      ASSERT_TRUE(made) << "the player made no trace file";
      std::this_thread::sleep_for(std::chrono::milliseconds(r.delayMs));
      ASSERT_EQ(kill(r.pid, SIGTERM), 0);
      r.signalled = true;
    }
    for (int i = first; i < first + kAtOnce; ++i) {
      runs[i].end = shelltest::WaitProcess(runs[i].pid, 120000);
      runs[i].pid = -1;
    }
  }
  int inOrder = 0;
  for (const Started& r : runs) {
    SCOPED_TRACE("SIGTERM " + std::to_string(r.delayMs) + " ms after the trace file was made");
    const bool ok = r.end.exited && r.end.exitCode == 0;
    inOrder += ok;
    EXPECT_TRUE(ok) << e2e::Describe(r.end);
    for (const char* saved : {"Replay.dat", "Free.dat"})
      EXPECT_TRUE(fs::exists(r.root / "user_data" / saved)) << saved << " was not saved at the end";
    for (const auto& l : e2e::ErrorLines(e2e::ReportLinesOf(r.root))) ADD_FAILURE() << l;
  }
  std::printf("%d of %d players sent SIGTERM in their first %d ms ended in order\n", inOrder, kRuns, kLatestMs);
}

// A second start answered "Yes" while the running player is already ending
// on a SIGTERM (a user's, or another second start's "Yes"): the player ends
// on the same signal a second time at once, so the second start sends it
// none; it waits while the player works its way to its end (slow here, as
// on a busy machine), and the player ends in order with the saves of its
// end. The second then runs in its place.
TEST(StartupAndShutdown, ASecondStartsYesLetsAPlayerEndingOnASignalEndInOrder) {
  enum class FirstAsk { User, AnotherYes };
  struct Case {
    const char* name;
    FirstAsk ask;
  };
  for (const Case& c : {Case{"the user's SIGTERM", FirstAsk::User}, Case{"another second start's Yes", FirstAsk::AnotherYes}}) {
    SCOPED_TRACE(c.name);
    testkit::ScratchDir dir;
    const fs::path first = dir / "first", second = dir / "second", other = dir / "other";
    for (const fs::path& p : {first, second, other}) e2e::CopyDemo(p);
    const std::string rt = e2e::RuntimeEnv(dir.Path());
    const fs::path lock = dir / "run" / platform::SjisToUtf8("ゲーム.lock");
    struct Running {
      pid_t pid = -1;
      ~Running() {
        ProcessResult r;
        if (pid > 0) shelltest::KillProcess(pid, r);
      }
    } player, asker;
    player.pid = shelltest::StartProcess({kPlayer, "-C", first.string(), "--headless", "--frames", "100000"},
                                         {rt, "MORVANE_TEST_SLOW_END=3000"}, (dir / "first-err.txt").string());
    ASSERT_GT(player.pid, 0);
    bool window = false;
    for (int i = 0; i < 6000 && !window; ++i) {
      const auto bytes = testkit::ReadFile(lock);
      window = std::string(bytes.begin(), bytes.end()) == std::to_string(player.pid) + " window";
      if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(window) << "the player recorded no window";
    const std::vector<std::string> yesArgs = {kPlayer, "--headless", "--unpaced", "--frames", "5", "-C"};
    if (c.ask == FirstAsk::User) {
      ASSERT_EQ(kill(player.pid, SIGTERM), 0);
    } else {
      std::vector<std::string> args = yesArgs;
      args.push_back(other.string());
      asker.pid = shelltest::StartProcess(args, {rt, "MORVANE_HEADLESS_ANSWERS=yes"}, (dir / "other-err.txt").string());
      ASSERT_GT(asker.pid, 0);
    }
    // Its close has begun once it saved its window's place; its end then
    // takes 3 s more.
    bool closing = false;
    for (int i = 0; i < 6000 && !closing; ++i) {
      closing = fs::exists(first / "user_data/Window.dat");
      if (!closing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(closing) << "the player did not begin its close";
    std::vector<std::string> args = yesArgs;
    args.push_back(second.string());
    std::string err;
    const ProcessResult yes =
        shelltest::RunProcessWithStderr(args, {rt, "MORVANE_HEADLESS_ANSWERS=yes"}, 60000, &err);
    EXPECT_NE(err.find("answer: Yes"), std::string::npos) << err;
    const ProcessResult end = shelltest::WaitProcess(player.pid, 60000);
    player.pid = -1;
    EXPECT_TRUE(end.exited && end.exitCode == 0) << e2e::Describe(end);
    for (const char* saved : {"Replay.dat", "Free.dat"})
      EXPECT_TRUE(fs::exists(first / "user_data" / saved)) << saved << " was not saved at the end";
    if (c.ask == FirstAsk::User) {
      EXPECT_TRUE(yes.exited && yes.exitCode == 0) << e2e::Describe(yes) << err;
    } else {
      // The two second starts take the freed lock in turn, or one gives way.
      const ProcessResult asked = shelltest::WaitProcess(asker.pid, 60000);
      asker.pid = -1;
      for (const ProcessResult& r : {asked, yes})
        EXPECT_TRUE(r.exited && (r.exitCode == 0 || r.exitCode == 3)) << e2e::Describe(r);
      EXPECT_TRUE(asked.exitCode == 0 || yes.exitCode == 0) << "neither second start ran";
    }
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

// A player whose starter had SIGTERM ignored (it keeps it ignored, and says
// so in the lock) is not taken for one already ending on a SIGTERM: a
// second start answered "Yes" cannot ask it to end, and ends it at once, as
// the system ends a running instance, instead of waiting the longest wait
// for an end that never comes while the player plays on. The second then
// runs in its place.
TEST(StartupAndShutdown, ASecondStartsYesEndsAPlayerThatIgnoresSigtermAtOnce) {
  testkit::ScratchDir dir;
  const fs::path first = dir / "first", second = dir / "second";
  e2e::CopyDemo(first);
  e2e::CopyDemo(second);
  const std::string rt = e2e::RuntimeEnv(dir.Path());
  const fs::path lock = dir / "run" / platform::SjisToUtf8("ゲーム.lock");
  struct Running {
    pid_t pid = -1;
    ~Running() {
      ProcessResult r;
      if (pid > 0) shelltest::KillProcess(pid, r);
    }
  } player;
  {
    struct sigaction ign {}, old {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGTERM, &ign, &old);
    player.pid = shelltest::StartProcess({kPlayer, "-C", first.string(), "--headless", "--frames", "100000"}, {rt},
                                         (dir / "first-err.txt").string());
    sigaction(SIGTERM, &old, nullptr);
  }
  ASSERT_GT(player.pid, 0);
  std::string record;
  for (int i = 0; i < 6000; ++i) {
    const auto bytes = testkit::ReadFile(lock);
    record.assign(bytes.begin(), bytes.end());
    if (record.rfind(std::to_string(player.pid) + " window", 0) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(record.rfind(std::to_string(player.pid) + " window", 0), 0u) << "the player recorded no window: " << record;
  EXPECT_EQ(record, std::to_string(player.pid) + " window sigterm-ignored");
  const auto asked = std::chrono::steady_clock::now();
  std::string err;
  const ProcessResult yes = shelltest::RunProcessWithStderr(
      {kPlayer, "-C", second.string(), "--headless", "--unpaced", "--frames", "5"},
      {rt, "MORVANE_HEADLESS_ANSWERS=yes"}, 60000, &err);
  EXPECT_NE(err.find("answer: Yes"), std::string::npos) << err;
  EXPECT_TRUE(yes.exited && yes.exitCode == 0) << e2e::Describe(yes) << err;
  const ProcessResult end = shelltest::WaitProcess(player.pid, 60000);
  player.pid = -1;
  const auto tookMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
  EXPECT_TRUE(!end.exited && end.signal == SIGKILL) << e2e::Describe(end);
  // Ended before the longest wait for a player working toward its end: it
  // was not waited for.
  EXPECT_LT(tookMs, platform::SingleInstance::kEndWaitMs) << "the player was waited for as one ending on a signal";
}

}  // namespace

// A second start answered "Yes" while the running player is still starting:
// it already holds the lock, but its window is not there yet. Whenever the
// second start comes, the two never run at once: the second plays its
// first frame only after the first has ended, and the first ends in order
// (status 0, the saves of its end), however long a busy machine makes it
// take. On a machine so busy that the first shows no window within the
// second's wait, the second gives way and the first runs on alone.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/single_instance.h"
#include "platform/text.h"
#include "tests/support/player_runs.h"
#include "tests/support/run_trace.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using shelltest::ProcessResult;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;
const std::string kLockName = platform::SjisToUtf8("ゲーム.lock");
constexpr int kPairs = 30;
constexpr int kLatestMs = 500;

std::string FileText(const fs::path& path) {
  const auto bytes = testkit::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

bool PlayedAFrame(const fs::path& trace) { return !e2e::Starting(e2e::TraceLines(trace), "play ").empty(); }

struct Pair {
  ProcessResult first, second;
  bool firstHadWindow = false;    // its window was recorded when the second started
  bool held = false;              // the first was held still before its window
  bool secondPlayed = false;      // the second's trace shows a frame of play
  bool firstEndedBefore = true;   // the first had ended when that frame was seen
  bool firstLeftRunning = false;  // the first still ran after the second had ended
  long long windowAfterMs = -1;   // when the first's window mark was first seen, from the second's start
  std::string err, firstErr;  // what the second and the first wrote to standard error
  fs::path game;               // the first's game folder
};

// One pair: a player in a window, and a headless test play of a stage
// answered "Yes" delayMs after it (never before the first holds the lock: a
// second start that came first would itself be the running player). With
// holdMs, the first is held still (SIGSTOP, as a busy machine may hold a
// process) between taking the lock and recording its window, the second is
// started at once and the first goes on holdMs later. The test looks at the
// second's trace all the while; once it shows a frame of play, it asks
// whether the first has ended (a first still there then ran beside it), and
// when the first's window mark shows.
Pair RunPair(const shelltest::XvfbServer& x, const fs::path& dir, int delayMs, int holdMs = 0) {
  Pair p;
  // A game folder each: the saves of the first's end are its own.
  const fs::path game = dir / "game", secondGame = dir / "second", lock = dir / "run" / kLockName;
  e2e::CopyDemo(game);
  e2e::CopyDemo(secondGame);
  p.game = game;
  const std::string rt = e2e::RuntimeEnv(dir);
  struct Running {
    pid_t pid = -1;
    ~Running() {
      ProcessResult r;
      if (pid > 0) shelltest::KillProcess(pid, r);
    }
  } first, second;
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  first.pid = shelltest::StartProcess({kPlayer, "-C", game.string(), "--assume-active", "--frames", "100000", "--trace",
                                       (dir / "first.txt").string()},
                                      x.WindowEnv({rt, "SDL_AUDIODRIVER=dummy"}), (dir / "first-err.txt").string());
  if (first.pid <= 0) return p;
  // The lock is taken once its file names the first; the window mark follows.
  const std::string named = std::to_string(first.pid);
  const auto giveUp = Clock::now() + std::chrono::seconds(30);
  for (;;) {
    const std::string record = FileText(lock);
    if (holdMs > 0 && record == named) {
      kill(first.pid, SIGSTOP);
      // Held before its window only when the mark had not come meanwhile.
      p.held = FileText(lock) == named;
      if (!p.held) kill(first.pid, SIGCONT);
      break;
    }
    if (record.rfind(named, 0) == 0 && holdMs == 0) break;
    if (record == named + " window" || Clock::now() > giveUp) break;
    if (shelltest::ProcessEnded(first.pid, p.first)) {
      first.pid = -1;
      p.err = "the first ended by itself before the second started: " + e2e::Describe(p.first) + "\n" +
              FileText(dir / "first-err.txt");
      return p;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (holdMs == 0) std::this_thread::sleep_until(started + std::chrono::milliseconds(delayMs));
  p.firstHadWindow = FileText(lock) == named + " window";
  const fs::path errFile = dir / "second-err.txt", secondTrace = dir / "second.txt";
  second.pid = shelltest::StartProcess({kPlayer, "-C", secondGame.string(), "--headless", "--unpaced", "--frames", "60",
                                        "--trace", secondTrace.string(), "data/levx/Stage01.levx_001"},
                                       {rt, "MORVANE_HEADLESS_ANSWERS=yes"}, errFile.string());
  if (second.pid <= 0) return p;
  const auto secondStarted = Clock::now();
  const auto goOn = secondStarted + std::chrono::milliseconds(holdMs);
  bool firstEnded = false, secondEnded = false;
  // Only a guard against a hang: a busy machine (and a sanitizer build) may
  // run the pair many times slower than real time.
  const auto until = Clock::now() + std::chrono::seconds(120);
  while (!secondEnded && Clock::now() < until) {
    if (p.windowAfterMs < 0 && !firstEnded && FileText(lock) == named + " window")
      p.windowAfterMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - secondStarted).count();
    if (p.held && Clock::now() >= goOn) {
      kill(first.pid, SIGCONT);
      p.held = false;
    }
    // The second's state first, then the first's: a first still there
    // after the second was seen playing ran beside it.
    secondEnded = shelltest::ProcessEnded(second.pid, p.second);
    if (!p.secondPlayed && PlayedAFrame(secondTrace)) {
      p.secondPlayed = true;
      if (!firstEnded) firstEnded = shelltest::ProcessEnded(first.pid, p.first);
      p.firstEndedBefore = firstEnded;
    }
    if (!firstEnded) firstEnded = shelltest::ProcessEnded(first.pid, p.first);
    if (!secondEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A second that gave way after it had asked the first to end would leave
  // that first ending: it is waited for a while, so that the check tells it
  // apart from a first that runs on (which the test ends).
  const bool gaveWay = secondEnded && p.second.exited && p.second.exitCode == 3;
  for (const auto ending = Clock::now() + std::chrono::seconds(10); gaveWay && !firstEnded && Clock::now() < ending;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    firstEnded = shelltest::ProcessEnded(first.pid, p.first);
  }
  if (secondEnded) second.pid = -1;
  if (firstEnded) first.pid = -1;
  p.firstLeftRunning = !firstEnded;
  p.err = FileText(errFile);
  p.firstErr = FileText(dir / "first-err.txt");
  return p;
}

// How the first must have ended once the second start ended it: in order on
// its SIGTERM, with status 0 and the saves of its end (the second waits for
// that end while the first works toward it, however slow the machine). The
// demo's start asks nothing, so no signal stops it there.
void ExpectEndedBySecond(const Pair& p) {
  EXPECT_TRUE(p.first.exited && p.first.exitCode == 0) << e2e::Describe(p.first) << "\n" << p.firstErr;
  for (const char* saved : {"Replay.dat", "Free.dat", "Window.dat"})
    EXPECT_TRUE(fs::exists(p.game / "user_data" / saved)) << saved << " was not saved at the first's end";
}

// What every pair must show: the second ran to its end after "Yes", and the
// first had been ended before the second played a frame. Or, the second gave
// way (status 3, the box "プログラムの終了に失敗しました。") where it had to:
// the first showed no window within the second's wait and runs on alone.
// True when the second gave way.
bool ExpectNeverBothRunning(const Pair& p) {
  EXPECT_NE(p.err.find("answer: Yes"), std::string::npos) << p.err;
  EXPECT_TRUE(p.firstEndedBefore) << "the first was still there when the second played";
  const bool gaveWay = p.second.exited && p.second.exitCode == 3 &&
                       p.err.find(platform::SjisToUtf8("プログラムの終了に失敗しました。")) != std::string::npos;
  if (gaveWay) {
    EXPECT_FALSE(p.secondPlayed) << "the second played, then gave way";
    EXPECT_TRUE(p.firstLeftRunning) << "the second gave way to a first it had ended";
    EXPECT_TRUE(p.windowAfterMs < 0 || p.windowAfterMs >= platform::SingleInstance::kWindowMarkWaitMs)
        << "the second gave way to a first whose window was recorded " << p.windowAfterMs
        << " ms after the second started, within its wait\n" << p.err;
    return true;
  }
  EXPECT_TRUE(p.second.exited && p.second.exitCode == 0) << e2e::Describe(p.second) << "\n" << p.err;
  EXPECT_TRUE(p.secondPlayed) << "the second played no frame";
  EXPECT_FALSE(p.firstLeftRunning) << "the first was left running";
  if (!p.firstLeftRunning) ExpectEndedBySecond(p);
  return false;
}

// 30 pairs, the second started 0 to 500 ms after the first: the earlier
// ones while the first is still making its window (how many depends on the
// machine), the later ones after.
TEST(HostileRuntime, XvfbYesToAPlayerStillStartingNeverRunsTwo) {
  if (!shelltest::ProgramExists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  shelltest::XvfbServer x("1024x768x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  int beforeItsWindow = 0, gaveWay = 0;
  for (int i = 0; i < kPairs; ++i) {
    const int delayMs = i * kLatestMs / (kPairs - 1);
    SCOPED_TRACE("the second started " + std::to_string(delayMs) + " ms after the first");
    testkit::ScratchDir dir;
    const Pair p = RunPair(x, dir.Path(), delayMs);
    if (!p.firstHadWindow) ++beforeItsWindow;
    if (ExpectNeverBothRunning(p)) ++gaveWay;
  }
  std::printf("%d of %d second starts came before the first's window was recorded; %d gave way\n", beforeItsWindow,
              kPairs, gaveWay);
  // However busy the machine, not every start may give way: Yes must end a
  // first and run in its place.
  EXPECT_LT(gaveWay, kPairs) << "every second start gave way";
  // Whatever the machine's timing, a first held still between its lock and
  // its window (briefly, and for longer than its wait to end) is waited for
  // and then ended.
  for (const int holdMs : {100, 1000}) {
    SCOPED_TRACE("the first held still " + std::to_string(holdMs) + " ms before its window");
    testkit::ScratchDir dir;
    Pair p = RunPair(x, dir.Path(), 0, holdMs);
    for (int tries = 1; p.firstHadWindow && tries < 5; ++tries) p = RunPair(x, dir.Path() / std::to_string(tries), 0, holdMs);
    ASSERT_FALSE(p.firstHadWindow) << "the first could not be held before its window";
    if (ExpectNeverBothRunning(p)) std::printf("the second gave way to the first held %d ms\n", holdMs);
  }
}

}  // namespace

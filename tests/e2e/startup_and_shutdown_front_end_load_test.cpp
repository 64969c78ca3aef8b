// The window's close (here a SIGTERM, as a second start's "Yes" sends)
// while the front end reads a stage file or the stage sets it up: the read
// or the set-up stops early, and that is the end the player asked for, not
// a file that could not be read. The program ends in order (status 0, the
// saves of its end written) without an error box or a report line, also
// on a machine so busy that the game thread is slow to reach its stop.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using shelltest::ProcessResult;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;
// Title rows: new game, continue, challenge, free play, ...
constexpr int kFreeRow = 3;
// The frame whose button 1 chooses the first entry of the free list.
constexpr int kChoice = 200;

// A room 4,000 blocks wide with `rows` more rows of blocks above its floor:
// a stage file of some megabytes whose read takes a good part of a second.
StageRecord LargeStage(int rows) {
  StageRecord stage = roomproject::Room(4000, 5);
  stage.m_nHeight = rows + 16;
  stage.m_nScrollLimitBottom = stage.m_nHeight - 1;
  BlockDef b = stage.m_vecBlockPalette[1];
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < 4000; ++x) {
      b.m_sX = static_cast<std::int16_t>(x);
      b.m_sY = static_cast<std::int16_t>(y + 16);
      stage.m_vecPlacedBlocks.push_back(b);
    }
  return stage;
}

bool HasLine(const fs::path& file, const std::string& want) {
  const auto lines = e2e::LinesOf(file);
  return std::find(lines.begin(), lines.end(), want) != lines.end();
}

int LinesStarting(const fs::path& file, const std::string& prefix) {
  const auto lines = e2e::LinesOf(file);
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

struct Player {
  fs::path root;
  int delayMs = 0;
  pid_t pid = -1;
  bool signalled = false;
  std::chrono::steady_clock::time_point chosen{};
  ProcessResult end;
};

// The keys that open the free list and choose its first entry.
std::string FreeListChoiceKeys() {
  e2e::KeyPlan plan;
  plan.At(60);
  for (int i = 0; i < kFreeRow; ++i) plan.Press("DOWN");
  plan.Press("Z").At(kChoice).Press("Z");
  return plan.Text();
}

// A copy of the demo with the large stage first in its free list (the
// master's file linked in) and the keys that choose it.
void PrepareCopy(const fs::path& master, const fs::path& root) {
  e2e::CopyDemo(root);
  fs::create_hard_link(master / "data/levx/0Big.levx_001", root / "data/levx/0Big.levx_001");
  testkit::WriteText(root / "keys.txt", FreeListChoiceKeys());
}

// Starts the players `atOnce` at a time; each gets a SIGTERM its delay after
// its choice sound (never, with a negative delay) and is waited for. A
// player that ends by itself, or never makes the choice, is left unsignalled.
void RunSteppedCloses(std::vector<Player>& players, int atOnce) {
  using Clock = std::chrono::steady_clock;
  const std::string chosen = std::to_string(kChoice) + " 1";
  struct Reaper {
    std::vector<Player>& players;
    ~Reaper() {
      for (Player& p : players)
        if (p.pid > 0) shelltest::KillProcess(p.pid, p.end);
    }
  } reaper{players};
  const int runs = static_cast<int>(players.size());
  for (int first = 0; first < runs; first += atOnce) {
    const int last = std::min(runs, first + atOnce);
    for (int i = first; i < last; ++i) {
      Player& p = players[static_cast<std::size_t>(i)];
      p.pid = shelltest::StartProcess(
          {kPlayer, "-C", p.root.string(), "--headless", "--unpaced", "--frames", "1000000", "--keys",
           (p.root / "keys.txt").string(), "--trace", (p.root / "trace.txt").string()},
          {e2e::RuntimeEnv(p.root), "MORVANE_SHOW_BOXES=1", "MORVANE_SOUND_LOG=" + (p.root / "sounds.txt").string()},
          (p.root / "stderr.txt").string());
      ASSERT_GT(p.pid, 0);
    }
    const auto until = Clock::now() + std::chrono::seconds(120);
    for (bool waiting = true; waiting && Clock::now() < until;) {
      waiting = false;
      for (int i = first; i < last; ++i) {
        Player& p = players[static_cast<std::size_t>(i)];
        if (p.pid <= 0 || p.signalled) continue;
        if (shelltest::ProcessEnded(p.pid, p.end)) {
          p.pid = -1;
          continue;
        }
        if (p.delayMs < 0) continue;
        waiting = true;
        if (p.chosen == Clock::time_point{}) {
          if (HasLine(p.root / "sounds.txt", chosen)) p.chosen = Clock::now();
          continue;
        }
        if (Clock::now() - p.chosen >= std::chrono::milliseconds(p.delayMs)) {
          ASSERT_EQ(kill(p.pid, SIGTERM), 0);
          p.signalled = true;
        }
      }
      if (waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = first; i < last; ++i) {
      Player& p = players[static_cast<std::size_t>(i)];
      if (p.pid <= 0) continue;
      p.end = shelltest::WaitProcess(p.pid, 120000);
      p.pid = -1;
    }
  }
}

// A run the close ended in order: status 0, no box, no error or "damaged
// file" line, no worker left running, and the saves of its end written.
void ExpectClosedInOrder(const Player& p) {
  EXPECT_TRUE(p.signalled) << "no choice sound; " << e2e::Describe(p.end);
  EXPECT_TRUE(p.end.exited && p.end.exitCode == 0) << e2e::Describe(p.end);
  const auto report = e2e::ReportLinesOf(p.root);
  EXPECT_EQ(e2e::CountLinesWith(report, "damaged file"), 0);
  EXPECT_EQ(e2e::CountLinesWith(report, "読み込めません"), 0);
  for (const auto& l : report)
    if (l.find("did not stop") != std::string::npos) {
      const auto trace = e2e::LinesOf(p.root / "trace.txt");
      ADD_FAILURE() << l << "\nlast line of the trace: " << (trace.empty() ? "" : trace.back());
    }
  for (const auto& l : e2e::ErrorLines(report)) ADD_FAILURE() << l;
  const auto err = e2e::LinesOf(p.root / "stderr.txt");
  EXPECT_FALSE(e2e::AnyLineHas(err, "[box]")) << "an error box came";
  EXPECT_FALSE(e2e::AnyLineHas(err, "ended on an error"));
  for (const char* saved : {"Replay.dat", "Free.dat"})
    EXPECT_TRUE(fs::exists(p.root / "user_data" / saved)) << saved << " was not saved at the end";
}

// Where the close met a run, from its trace: in the stage's read, in its
// set-up, or neither (before, between or after them).
enum class Met { Read, SetUp, Other };
Met WhereTheCloseMet(const fs::path& trace) {
  if (LinesStarting(trace, "stage-read stopped data\\levx\\0Big.levx_001") == 1) return Met::Read;
  if (LinesStarting(trace, "setup-stopped ") == 1) return Met::SetUp;
  return Met::Other;
}

// `stress` keeping every processor busy twice over while it lives (when the
// program is installed): the load a player meets on a busy machine.
class ProcessorLoad {
 public:
  ProcessorLoad() {
    if (!shelltest::ProgramExists("stress")) return;
    const unsigned n = testkit::Processors();
    // Its own time limit ends it should this process end first.
    m_pid = shelltest::StartProcess({"stress", "-q", "-c", std::to_string(2 * n), "-t", "900"}, {}, "/dev/null");
  }
  ~ProcessorLoad() {
    if (m_pid <= 0) return;
    // stress ends its workers when it is ended by a signal.
    kill(m_pid, SIGTERM);
    shelltest::WaitProcess(m_pid, 10000);
  }
  bool On() const { return m_pid > 0; }

 private:
  pid_t m_pid = -1;
};

// How many closes the stepped check makes: MORVANE_TEST_CLOSES when set,
// otherwise a count the suite can afford. The long run by hand:
//   MORVANE_TEST_CLOSES=100 build/tests/e2e/test_e2e --gtest_filter=StartupAndShutdown.ClosesSteppedOver*
int SteppedCloseCount() {
  if (const char* v = std::getenv("MORVANE_TEST_CLOSES")) {
    const int n = std::atoi(v);
    if (n > 0) return n;
  }
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  return 8;  // each run takes several times as long
#else
  return 16;
#endif
}

}  // namespace

// A large stage file first in the free list of a copy of the demo; the
// keys open the list and choose it (the choice sound 1 at frame 200), and
// the test sends SIGTERM a stepped time after that sound, while the stage
// file is read. Every run ends by the close with status 0, shows no box,
// writes no error or "damaged file" line, and writes the saves of its end
// (Replay.dat, Free.dat); a run whose close met the read says so in its
// trace and never sets up the stage.
TEST(StartupAndShutdown, AStageReadInTheFreeListThatTheCloseStopsEndsInOrder) {
  testkit::ScratchDir dir;
  const fs::path master = dir / "master";
  e2e::CopyDemo(master);
  roomproject::SaveStage(master, LargeStage(60), "data\\levx\\0Big.levx_001");
  ASSERT_FALSE(fs::exists(master / "user_data" / "Replay.dat"));
  ASSERT_FALSE(fs::exists(master / "user_data" / "Free.dat"));

  // The close's delay after the choice: from at once to a fourth of the
  // read's time (some 300 ms here, several times that in a sanitizer build or
  // on a loaded machine), so that the closes land in the read.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  constexpr int kStepMs = 30;
#else
  constexpr int kStepMs = 10;
#endif
  constexpr int kRuns = 8;
  std::vector<Player> players(kRuns);
  for (int i = 0; i < kRuns; ++i) {
    Player& p = players[static_cast<std::size_t>(i)];
    p.root = dir / ("run" + std::to_string(i));
    p.delayMs = i * kStepMs;
    PrepareCopy(master, p.root);
  }
  RunSteppedCloses(players, 4);

  int metTheRead = 0;
  for (const Player& p : players) {
    SCOPED_TRACE(p.root.filename().string() + ", close " + std::to_string(p.delayMs) + " ms after the choice");
    ExpectClosedInOrder(p);
    const fs::path trace = p.root / "trace.txt";
    if (WhereTheCloseMet(trace) == Met::Read) {
      ++metTheRead;
      EXPECT_EQ(LinesStarting(trace, "setup "), 0) << "the stage was set up after its read was stopped";
    }
  }
  EXPECT_GT(metTheRead, 0) << "no close met the read";
}

// Closes stepped over the whole way from the choice of a 26 MB stage to its
// first frame (its read, the front end's fade-out, the stage's set-up) while
// every processor is busy twice over: a game thread that is still working
// when the close comes is met, however slow the machine, so every run ends
// in order with the saves of its end. The steps span the time one run takes
// from the choice to the end of its set-up under the same load (measured
// first), and then some, so that closes land in the read and in the set-up.
TEST(StartupAndShutdown, ClosesSteppedOverALargeStagesReadAndSetUpUnderLoadEndInOrder) {
  testkit::ScratchDir dir;
  const fs::path master = dir / "master";
  e2e::CopyDemo(master);
  roomproject::SaveStage(master, LargeStage(100), "data\\levx\\0Big.levx_001");
  ASSERT_GT(fs::file_size(master / "data/levx/0Big.levx_001"), 25'000'000u);

  ProcessorLoad load;
  if (!load.On()) std::fprintf(stderr, "note: stress is not installed; the closes run without the extra load\n");

  // One run to its first frame of play under the load: the time from its
  // choice to the end of its set-up gives the span of the steps.
  std::vector<Player> measured(1);
  measured[0].root = dir / "measured";
  measured[0].delayMs = -1;
  PrepareCopy(master, measured[0].root);
  using Clock = std::chrono::steady_clock;
  {
    Player& p = measured[0];
    p.pid = shelltest::StartProcess(
        {kPlayer, "-C", p.root.string(), "--headless", "--unpaced", "--frames", "1000000", "--keys",
         (p.root / "keys.txt").string(), "--trace", (p.root / "trace.txt").string()},
        {e2e::RuntimeEnv(p.root), "MORVANE_SOUND_LOG=" + (p.root / "sounds.txt").string()},
        (p.root / "stderr.txt").string());
    ASSERT_GT(p.pid, 0);
    const std::string chosen = std::to_string(kChoice) + " 1";
    const auto until = Clock::now() + std::chrono::seconds(120);
    Clock::time_point setUp{};
    while (Clock::now() < until && setUp == Clock::time_point{}) {
      if (p.chosen == Clock::time_point{} && HasLine(p.root / "sounds.txt", chosen)) p.chosen = Clock::now();
      if (p.chosen != Clock::time_point{} && LinesStarting(p.root / "trace.txt", "setup ") > 0) setUp = Clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(p.pid, SIGTERM);
    p.signalled = true;
    p.end = shelltest::WaitProcess(p.pid, 120000);
    ASSERT_NE(setUp, Clock::time_point{}) << "the large stage was never set up";
    ExpectClosedInOrder(p);
    const int spanMs =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(setUp - p.chosen).count());
    std::fprintf(stderr, "note: choice to set-up %d ms\n", spanMs);
    p.delayMs = spanMs;
  }
  // Four players at once make the load heavier than the measured run had:
  // the steps go a half further.
  const int count = SteppedCloseCount();
  const int spanMs = measured[0].delayMs * 3 / 2;
  std::vector<Player> players(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    Player& p = players[static_cast<std::size_t>(i)];
    p.root = dir / ("run" + std::to_string(i));
    p.delayMs = count > 1 ? spanMs * i / (count - 1) : 0;
    PrepareCopy(master, p.root);
  }
  RunSteppedCloses(players, 4);

  std::array<int, 3> met{};
  for (const Player& p : players) {
    SCOPED_TRACE(p.root.filename().string() + ", close " + std::to_string(p.delayMs) + " ms after the choice");
    ExpectClosedInOrder(p);
    ++met[static_cast<std::size_t>(WhereTheCloseMet(p.root / "trace.txt"))];
    // Removed as it goes: a hundred copies of the demo add up.
    if (!HasFailure()) fs::remove_all(p.root);
  }
  std::fprintf(stderr, "note: %d closes: %d met the read, %d the set-up, %d elsewhere\n", count, met[0], met[1],
               met[2]);
  EXPECT_GT(met[0] + met[1], 0) << "no close met the read or the set-up";
}

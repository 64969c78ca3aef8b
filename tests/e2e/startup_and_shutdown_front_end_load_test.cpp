// The window's close (here a SIGTERM, as a second start's "Yes" sends)
// while the front end reads a stage file: the read stops early, and that is
// the end the player asked for, not a file that could not be read. The
// program ends in order (status 0, the saves of its end written) without
// an error box or a report line.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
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

}  // namespace

// A large stage file first in the free list of a copy of the demo; the
// keys open the list and choose it (the choice sound 1 at frame 200), and
// the test sends SIGTERM a stepped time after that sound, while the stage
// file is read. Every run ends by the close with
// status 0, shows no box, writes no error or "damaged file" line, and writes
// the saves of its end (Replay.dat, Free.dat); a run whose close met the
// read says so in its trace and never sets up the stage.
TEST(StartupAndShutdown, AStageReadInTheFreeListThatTheCloseStopsEndsInOrder) {
  testkit::ScratchDir dir;
  const fs::path master = dir / "master";
  e2e::CopyDemo(master);
  roomproject::SaveStage(master, LargeStage(60), "data\\levx\\0Big.levx_001");
  ASSERT_FALSE(fs::exists(master / "user_data" / "Replay.dat"));
  ASSERT_FALSE(fs::exists(master / "user_data" / "Free.dat"));

  e2e::KeyPlan plan;
  plan.At(60);
  for (int i = 0; i < kFreeRow; ++i) plan.Press("DOWN");
  plan.Press("Z").At(kChoice).Press("Z");
  const std::string chosen = std::to_string(kChoice) + " 1";

  // The close's delay after the choice: from at once to a fourth of the
  // read's time (some 300 ms here, several times that in a sanitizer build or
  // on a loaded machine), so that the closes land in the read.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  constexpr int kStepMs = 30;
#else
  constexpr int kStepMs = 10;
#endif
  constexpr int kRuns = 8, kAtOnce = 4;
  std::vector<Player> players(kRuns);
  for (int i = 0; i < kRuns; ++i) {
    Player& p = players[static_cast<std::size_t>(i)];
    p.root = dir / ("run" + std::to_string(i));
    p.delayMs = i * kStepMs;
    e2e::CopyDemo(p.root);
    fs::create_hard_link(master / "data/levx/0Big.levx_001", p.root / "data/levx/0Big.levx_001");
    testkit::WriteText(p.root / "keys.txt", plan.Text());
  }

  using Clock = std::chrono::steady_clock;
  struct Reaper {
    std::vector<Player>& players;
    ~Reaper() {
      for (Player& p : players)
        if (p.pid > 0) shelltest::KillProcess(p.pid, p.end);
    }
  } reaper{players};
  for (int first = 0; first < kRuns; first += kAtOnce) {
    const int last = std::min(kRuns, first + kAtOnce);
    for (int i = first; i < last; ++i) {
      Player& p = players[static_cast<std::size_t>(i)];
      p.pid = shelltest::StartProcess(
          {kPlayer, "-C", p.root.string(), "--headless", "--unpaced", "--frames", "1000000", "--keys",
           (p.root / "keys.txt").string(), "--trace", (p.root / "trace.txt").string()},
          {e2e::RuntimeEnv(p.root), "MORVANE_SHOW_BOXES=1", "MORVANE_SOUND_LOG=" + (p.root / "sounds.txt").string()},
          (p.root / "stderr.txt").string());
      ASSERT_GT(p.pid, 0);
    }
    // Each player gets its close its own delay after its choice sound. A
    // player that ends by itself, or never makes the choice, fails below.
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
      if (waiting) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int i = first; i < last; ++i) {
      Player& p = players[static_cast<std::size_t>(i)];
      if (p.pid <= 0) continue;
      p.end = shelltest::WaitProcess(p.pid, 120000);
      p.pid = -1;
    }
  }

  int metTheRead = 0;
  for (const Player& p : players) {
    SCOPED_TRACE(p.root.filename().string() + ", close " + std::to_string(p.delayMs) + " ms after the choice");
    EXPECT_TRUE(p.signalled) << "no choice sound; " << e2e::Describe(p.end);
    EXPECT_TRUE(p.end.exited && p.end.exitCode == 0) << e2e::Describe(p.end);
    const auto report = e2e::ReportLinesOf(p.root);
    EXPECT_EQ(e2e::CountLinesWith(report, "damaged file"), 0);
    EXPECT_EQ(e2e::CountLinesWith(report, "読み込めません"), 0);
    for (const auto& l : e2e::ErrorLines(report)) ADD_FAILURE() << l;
    const auto err = e2e::LinesOf(p.root / "stderr.txt");
    EXPECT_FALSE(e2e::AnyLineHas(err, "[box]")) << "an error box came";
    EXPECT_FALSE(e2e::AnyLineHas(err, "ended on an error"));
    for (const char* saved : {"Replay.dat", "Free.dat"})
      EXPECT_TRUE(fs::exists(p.root / "user_data" / saved)) << saved << " was not saved at the end";
    const fs::path trace = p.root / "trace.txt";
    if (LinesStarting(trace, "stage-read stopped data\\levx\\0Big.levx_001") == 1) {
      ++metTheRead;
      EXPECT_EQ(LinesStarting(trace, "setup "), 0) << "the stage was set up after its read was stopped";
    }
  }
  EXPECT_GT(metTheRead, 0) << "no close met the read";
}

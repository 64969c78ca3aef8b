// Start and end of the player around a test play and the system data,
// through the whole program on small projects the tests write: a test play
// quit from the pause menu ends in order however the window's close and the
// stage's reload meet, and a challenge count the progress record cannot
// hold is held to the challenge reader's bound with one report line.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// The stage trace's frame lines, and how many of them are of state 7 (the fade-out).
struct FadeOutFrames {
  int frames = 0, fadeOut = 0;
};
FadeOutFrames CountFrames(const fs::path& stageTrace) {
  FadeOutFrames n;
  std::ifstream in(stageTrace);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("frame ", 0) != 0) continue;
    ++n.frames;
    if (l.find(" state 7 ") != std::string::npos) ++n.fadeOut;
  }
  return n;
}

}  // namespace

// A stage test-played from the command line, paused with Space; the pause
// menu's quit (one row up from resume) posts the close and fades the stage
// out, and the fade-out reads the stage file again (a 4,000-block stage,
// so the read takes a while). The close saves the window's place first: a
// slow disk (each run's save held a little longer than the last one's)
// lets the close come before the fade ends, while the stage is read, or
// after the read, and all 50 runs share one processor. Every run ends by
// the quit (far before its frame limit) with status 0, writes no "damaged
// file" line, and writes the shutdown saves (Replay.dat, Free.dat).
TEST(StartupAndShutdown, TestPlaysQuitFromThePauseMenuEndInOrder) {
  testkit::ScratchDir dir;
  const fs::path master = dir / "master";
  WriteProject(master);
  e2e::ChangeSystemData(master, [](SystemData& s) { s.m_bSpacePause = 1; });
  SaveStage(master, Room(4000, 5), "data\\levx\\Quit.levx_001");
  fs::remove(master / "user_data" / "Replay.dat");
  fs::remove(master / "user_data" / "Free.dat");

  constexpr int kRuns = 50, kLimit = 3000;
  // The steps of the save's hold from run to run: a sanitizer build draws
  // its fade-out several times slower. The players run 8 at a time, or 3 in
  // a sanitizer build: the close waits for the game thread a bounded time,
  // and 8 such players on one processor leave a thread that is setting up
  // the next scene (its pictures decoded with every access checked) too
  // little of it to finish in time.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  constexpr int kHoldStepMs = 20, kAtOnce = 3;
#else
  constexpr int kHoldStepMs = 5, kAtOnce = 8;
#endif
  // The captions end before frame 250; Space pauses, up, button 1.
  const std::string keys = "250 SPACE\n251\n270 UP\n271\n290 Z\n291\n";
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (int i = 0; i < kRuns; ++i) {
    const fs::path root = dir / ("run" + std::to_string(i));
    fs::copy(master, root, fs::copy_options::recursive);
    e2e::Run r = e2e::TracedRun(kPlayer, root, keys, kLimit, {"data/levx/Quit.levx"},
                                {"MORVANE_STAGE_TRACE=" + (root / "stage.txt").string(),
                                       "MORVANE_WRITE_STALL_MS=" + std::to_string(i * kHoldStepMs)});
    r.args.insert(r.args.begin(), {"taskset", "-c", "0"});
    roots.push_back(root);
    runs.push_back(std::move(r));
  }
  const auto results = e2e::RunAll(runs, kAtOnce);
  int fadedOut = 0;
  for (int i = 0; i < kRuns; ++i) {
    const fs::path& root = roots[static_cast<std::size_t>(i)];
    SCOPED_TRACE(root.filename().string());
    const auto& r = results[static_cast<std::size_t>(i)];
    EXPECT_TRUE(r.exited && r.exitCode == 0) << e2e::Describe(r);
    const auto report = e2e::ReportLinesOf(root);
    EXPECT_EQ(e2e::CountLinesWith(report, "damaged file"), 0);
    for (const auto& l : e2e::ErrorLines(report)) ADD_FAILURE() << l;
    EXPECT_TRUE(fs::exists(root / "user_data" / "Replay.dat") && fs::exists(root / "user_data" / "Free.dat"))
        << "the shutdown saves were not written";
    const FadeOutFrames n = CountFrames(root / "stage.txt");
    EXPECT_GT(n.fadeOut, 0) << "the quit was not chosen";
    EXPECT_LT(n.frames, kLimit / 2) << "the quit did not end the player";
    // The fade-out takes ten steps; the last one reads the stage again.
    if (n.fadeOut >= 10) ++fadedOut;
  }
  // Some closes came once the fade-out had ended: they met the reload.
  EXPECT_GT(fadedOut, 0);
}

// System.dat's challenge count sizes the progress record's challenge
// entries at start-up, at every new game, challenge and free play. A count
// up to the challenge reader's bound (100,000) is kept; one above it is held
// there with one report line, and the title comes up as it does for the
// default count (the same frame), soon, with status 0.
TEST(StartupAndShutdown, AChallengeCountAboveTheReadersBoundIsHeld) {
  testkit::ScratchDir dir;
  struct Row {
    std::int32_t count;
    bool held;
  };
  const std::vector<Row> rows = {{40, false}, {100000, false}, {100001, true}, {5000000, true}, {2147483647, true}};
  std::vector<e2e::Run> runs;
  for (const Row& row : rows) {
    const fs::path root = dir / std::to_string(row.count);
    WriteProject(root);
    e2e::ChangeSystemData(root, [&](SystemData& s) { s.m_nChallengeCount = row.count; });
    e2e::Run r = e2e::TracedRun(kPlayer, root, "", 60, {"--dump-frame", (root / "title.bmp").string()});
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    // A count used unbounded would take the machine's memory (the whole
    // of it for 2,147,483,647 entries): held to 4 GB of data, the run fails
    // on its own instead.
    r.args.insert(r.args.begin(), {"prlimit", "--data=4000000000"});
#endif
    r.timeoutMs = 60000;
    runs.push_back(std::move(r));
  }
  const auto results = e2e::RunAll(runs, 5);
  e2e::Frame title;
  ASSERT_TRUE(e2e::LoadFrame(dir / "40" / "title.bmp", title));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const fs::path root = dir / std::to_string(row.count);
    SCOPED_TRACE(row.count);
    e2e::ExpectCleanRun(root, results[i]);
    // Start-up, 60 frames and the shutdown take well under a second; the
    // bound leaves room for a loaded machine and a sanitizer build.
    EXPECT_LT(results[i].elapsedMs, 10000);
    const auto report = e2e::ReportLinesOf(root);
    const std::string line = "challenge count " + std::to_string(row.count) + " held at 100000";
    EXPECT_EQ(e2e::CountLinesWith(report, line), row.held ? 1 : 0);
    EXPECT_EQ(e2e::CountLinesWith(report, "challenge count"), row.held ? 1 : 0);
    e2e::Frame shown;
    ASSERT_TRUE(e2e::LoadFrame(root / "title.bmp", shown));
    EXPECT_TRUE(shown.pixels == title.pixels) << "not the title";
  }
}

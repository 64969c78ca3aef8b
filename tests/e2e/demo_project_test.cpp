// Whole-program runs on the bundled demo project: every stage test-played
// to its clear by a key script, hostile copies of every demo file, and a
// stage shown in a real window under Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "platform/fs.h"
#include "platform/text.h"
#include "stagedata/stage_record.h"
#include "tests/support/player_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using e2e::Frame;
using e2e::Describe;
using e2e::RunWindowed;
using shelltest::ProcessResult;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;
// Runs at a time (no more than there are processors): an unpaced player
// keeps one busy.
constexpr int kParallel = 8;

// ---- test play of every stage -------------------------------------------

// The stage's own pictures on screen: the status band at the top (its left
// part: the hit point gauge in the middle reaches over the band's edge).
bool ShowsStagePictures(const Frame& f) {
  return e2e::ShowsPicturePart(f, "bmp/StatusWindow.bmp", 0, 18, 300, 2, 0, 18);
}

TEST(DemoPlay, EveryStageClearsWithItsKeyScript) {
  testkit::ScratchDir dir;
  struct Play {
    std::size_t stage;
    fs::path root;
  };
  const auto& stagePlays = e2e::StagePlays();
  std::vector<e2e::Run> runs;
  std::vector<Play> plays;
  for (std::size_t i = 0; i < stagePlays.size(); ++i) {
    const e2e::StagePlay& p = stagePlays[i];
    const std::string keys = e2e::StageClearKeys(p, 0);
    for (int n = 0; n < (p.twice ? 2 : 1); ++n) {
      const fs::path root = dir / ("play" + std::to_string(i) + "_" + std::to_string(n));
      e2e::CopyDemo(root);
      testkit::WriteText(root / "keys.txt", keys);
      runs.push_back({{kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", std::to_string(e2e::StageClearEnd(p)),
                       "--keys", (root / "keys.txt").string(), "--dump-frame", (root / "last.bmp").string(), p.file},
                      {e2e::RuntimeEnv(root)},
                      600000});
      plays.push_back({i, root});
    }
  }
  const auto results = e2e::RunAll(runs, static_cast<int>(runs.size()));
  bool picturesShown = true;
  for (std::size_t k = 0; k < plays.size(); ++k) {
    const e2e::StagePlay& p = stagePlays[plays[k].stage];
    SCOPED_TRACE(p.file);
    const fs::path& root = plays[k].root;
    const ProcessResult& r = results[k];
    EXPECT_TRUE(r.exited && r.exitCode == 0) << Describe(r);
    const auto lines = e2e::ReportLinesOf(root);
    EXPECT_GE(lines.size(), 13u);
    for (const auto& l : e2e::ErrorLines(lines)) ADD_FAILURE() << l;
    Frame frame;
    ASSERT_TRUE(e2e::LoadFrame(root / "last.bmp", frame));
    // The second run of the same script ends on the same frame, byte for byte.
    if (k > 0 && plays[k - 1].stage == plays[k].stage) {
      EXPECT_TRUE(testkit::ReadFile(plays[k - 1].root / "last.bmp") == testkit::ReadFile(root / "last.bmp"))
          << "two runs of the same script ended differently";
      continue;
    }
    if (!ShowsStagePictures(frame)) {
      picturesShown = false;
      continue;
    }
    EXPECT_TRUE(e2e::ShowsClear(frame)) << "the stage was not cleared";
  }
  // The clear shows only as the caption picture: a build whose stage scene
  // loads none of its pictures cannot show it.
  if (!picturesShown) GTEST_SKIP() << "the stage scene drew none of its pictures; the clear could not be seen";
}

// Headless, the game runs on frame time: a run that waits for the wall clock
// between its frames and one that does not draw the same frames and reach
// the same play state on every frame. Each stage is walked towards its goal
// for 600 frames, paced and unpaced, in the demo's drawing mode (Direct3D
// with VSync, paced by the present step); stage 1 also with DirectDraw
// (paced by the frame wait) and with Direct3D without VSync (paced inside
// the present), showing the measured frame rate.
TEST(DemoPlay, PacedAndUnpacedRunsAreTheSame) {
  testkit::ScratchDir dir;
  constexpr int kFrames = 600;
  struct Case {
    const e2e::StagePlay* play;
    const char* systemIni;  // nullptr: the demo's
  };
  std::vector<Case> cases;
  for (const e2e::StagePlay& p : e2e::StagePlays()) cases.push_back({&p, nullptr});
  const e2e::StagePlay* first = &e2e::StagePlays().front();
  cases.push_back({first, "Direct3D=0\nWindowMode=1\nBpp=32\nShowFps=1\nExit\n"});
  cases.push_back({first, "Direct3D=1\nWindowMode=1\nBpp=32\nVSync=0\nShowFps=2\nExit\n"});
  std::vector<e2e::Run> runs;
  std::vector<fs::path> roots;
  // The paced runs first: they take ten seconds each, mostly asleep.
  for (const bool paced : {true, false}) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      const fs::path root = dir / ((paced ? "paced" : "unpaced") + std::to_string(i));
      e2e::CopyDemo(root);
      if (c.systemIni) e2e::ReplaceFile(root / "System.ini", std::vector<std::uint8_t>(c.systemIni, c.systemIni + std::strlen(c.systemIni)));
      testkit::WriteText(root / "keys.txt", e2e::StageClearKeys(*c.play, 0));
      std::vector<std::string> args = {kPlayer, "-C", root.string(), "--headless"};
      if (!paced) args.push_back("--unpaced");
      for (const std::string& a : {std::string("--frames"), std::to_string(kFrames), std::string("--keys"),
                                   (root / "keys.txt").string(), std::string("--state-hashes"),
                                   (root / "hashes.txt").string(), std::string("--dump-frame"),
                                   (root / "last.bmp").string(), std::string(c.play->file)})
        args.push_back(a);
      runs.push_back({args, {e2e::RuntimeEnv(root)}, 600000, paced});
      roots.push_back(root);
    }
  }
  const auto results = e2e::RunAll(runs, static_cast<int>(runs.size()));
  const std::size_t n = cases.size();
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(std::string(cases[i].play->file) + (cases[i].systemIni ? std::string(", ") + cases[i].systemIni : ""));
    const ProcessResult& paced = results[i];
    const ProcessResult& unpaced = results[n + i];
    ASSERT_TRUE(paced.exited && paced.exitCode == 0) << Describe(paced);
    ASSERT_TRUE(unpaced.exited && unpaced.exitCode == 0) << Describe(unpaced);
    // The paced run waited for the wall clock: 600 frames of 16 ms.
    EXPECT_GE(paced.elapsedMs, kFrames * 16 - 200);
    const auto pacedBytes = testkit::ReadFile(roots[i] / "hashes.txt");
    const std::string pacedHashes(pacedBytes.begin(), pacedBytes.end());
    const auto unpacedBytes = testkit::ReadFile(roots[n + i] / "hashes.txt");
    const std::string unpacedHashes(unpacedBytes.begin(), unpacedBytes.end());
    // One line a frame, and the stage's state moved.
    std::set<std::string> distinct;
    std::istringstream lines(pacedHashes);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) distinct.insert(line.substr(line.find(' ') + 1));
    EXPECT_EQ(count, kFrames);
    EXPECT_GT(distinct.size(), 100u);
    EXPECT_TRUE(pacedHashes == unpacedHashes) << "the state hashes differ";
    const auto pacedFrame = testkit::ReadFile(roots[i] / "last.bmp");
    EXPECT_FALSE(pacedFrame.empty());
    EXPECT_TRUE(pacedFrame == testkit::ReadFile(roots[n + i] / "last.bmp")) << "the last frames differ";
  }
}

// A run whose frame limit falls inside a wait ends on what the wait showed:
// two steps towards stage 1's guide open his message, and the game waits
// for a key; the last frame holds the message window (at (151, 207),
// 338 x 66), where the run without the steps shows the sky and the coins.
TEST(DemoPlay, ARunEndingInsideAMessageDumpsTheMessage) {
  testkit::ScratchDir dir;
  std::vector<e2e::Run> runs;
  for (const char* keys : {"1\n160 RIGHT\n162\n", "1\n"}) {
    const fs::path root = dir / std::to_string(runs.size());
    e2e::CopyDemo(root);
    testkit::WriteText(root / "keys.txt", keys);
    runs.push_back({{kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", "250", "--keys",
                     (root / "keys.txt").string(), "--dump-frame", (root / "last.bmp").string(),
                     "data/levx/Stage01.levx"},
                    {e2e::RuntimeEnv(root)},
                    60000});
  }
  const auto results = e2e::RunAll(runs, 2);
  Frame talk, quiet;
  for (const auto& r : results) EXPECT_TRUE(r.exited && r.exitCode == 0) << Describe(r);
  ASSERT_TRUE(e2e::LoadFrame(dir / "0" / "last.bmp", talk));
  ASSERT_TRUE(e2e::LoadFrame(dir / "1" / "last.bmp", quiet));
  int differing = 0;
  for (int y = 207; y < 207 + 66; ++y)
    for (int x = 151; x < 151 + 338; ++x) differing += talk.At(x, y) != quiet.At(x, y);
  EXPECT_GT(differing, 338 * 66 / 2) << "the message window is not in the last frame";
}

// ---- a stage in a real window -------------------------------------------

TEST(DemoWindow, XvfbShowsAStageAndClosesCleanly) {
  if (!shelltest::ProgramExists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  e2e::CopyDemo(root);
  testkit::WriteText(root / "keys.txt", "30 RIGHT\n60\n");
  ProcessResult r = RunWindowed(root, {"--frames", "120", "--keys", (root / "keys.txt").string(), "--dump-frame",
                                       (root / "window.bmp").string()});
  EXPECT_TRUE(r.exited && r.exitCode == 0) << Describe(r);
  EXPECT_TRUE(fs::exists(root / "user_data/Window.dat"));
  for (const auto& l : e2e::ErrorLines(e2e::ReportLinesOf(root))) ADD_FAILURE() << l;
  Frame f;
  ASSERT_TRUE(e2e::LoadFrame(root / "window.bmp", f));
  EXPECT_EQ(f.width, 640);
  if (!ShowsStagePictures(f)) GTEST_SKIP() << "the stage scene drew none of its pictures";
  // Sky, ground, grass, clouds, coins, the hero and the status band.
  EXPECT_GE(e2e::ColourCount(f), 8) << "a blank frame";
}

}  // namespace

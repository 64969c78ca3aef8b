// A scripted run's frame limit (--frames N) that falls inside a message
// wait: the run ends at frame N there as it does at a frame of play. How
// soon the window thread gets to the close does not let the wait run on, so
// the last frame shown and the number of the wait's frames are the same on
// every run, paced or not, however busy the machine is.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// A stage whose hero shows a message at once, waiting for button 1 (which
// nobody presses): the run's frames after the stage's first one are the
// message wait's.
StageRecord MessageAtStart() {
  StageRecord st = Room(20, 10);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  std::vector<std::int32_t> message(21, 0);
  message[1] = 160;
  message[2] = 200;
  message[6] = 0;  // until a key
  message[8] = 1;  // the game waits for it
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kMessage, message, "HELLO"), EndThisFlow()}));
  return st;
}

// What a run left: the frames of the wait in its stage trace, the frames it
// counted (the --state-hashes lines, one per frame) and the frame it dumped.
struct Ending {
  int waitFrames = 0;
  int lastFrame = -1;
  std::vector<std::uint8_t> dump;
};
Ending EndingOf(const fs::path& root) {
  Ending e;
  std::ifstream trace(root / "stage-trace.txt");
  for (std::string line; std::getline(trace, line);) e.waitFrames += line.rfind("wait kind 1 ", 0) == 0;
  std::ifstream hashes(root / "hashes.txt");
  for (std::string line; std::getline(hashes, line);) std::istringstream(line) >> e.lastFrame;
  e.dump = testkit::ReadFile(root / "last.bmp");
  return e;
}

// Five runs of --frames 26 each way, side by side so that the machine is
// busy, end at frame 26 inside the wait: the same count of wait frames and
// the same last frame, the wait's own (its message on screen), in all of them.
TEST(Messages, AFrameLimitInsideAMessageWaitEndsTheRunAtThatFrame) {
  constexpr int kFrames = 26, kRuns = 5;
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (bool paced : {false, true}) {
    for (int i = 0; i < kRuns; ++i) {
      const fs::path root = dir / ((paced ? "paced" : "unpaced") + std::to_string(i));
      WriteProject(root, {});
      SaveStage(root, MessageAtStart(), "data\\levx\\Msg.levx_001");
      e2e::Run run;
      run.args = {kPlayer,       "-C",          root.string(),        "--headless", "--frames",
                  std::to_string(kFrames),      "--dump-frame",       (root / "last.bmp").string(),
                  "--state-hashes", (root / "hashes.txt").string(), "data/levx/Msg.levx"};
      if (!paced) run.args.insert(run.args.begin() + 4, "--unpaced");
      run.env = {e2e::RuntimeEnv(root), "MORVANE_STAGE_TRACE=" + (root / "stage-trace.txt").string(),
                 "MORVANE_TEST_BOX_GLYPHS=1"};
      run.paced = paced;
      roots.push_back(root);
      runs.push_back(run);
    }
  }
  const auto results = e2e::RunAll(runs, int(runs.size()));
  const Ending first = EndingOf(roots[0]);
  ASSERT_GT(first.waitFrames, 5) << "the message wait is where the run ends";
  EXPECT_EQ(first.lastFrame, kFrames) << "no frame is counted past the limit";
  for (std::size_t i = 0; i < roots.size(); ++i) {
    SCOPED_TRACE(roots[i].filename().string());
    e2e::ExpectCleanRun(roots[i], results[i]);
    const Ending e = EndingOf(roots[i]);
    EXPECT_EQ(e.waitFrames, first.waitFrames);
    EXPECT_EQ(e.lastFrame, kFrames);
    EXPECT_FALSE(e.dump.empty());
    EXPECT_TRUE(e.dump == first.dump) << "the last frame shown differs from the first run's";
  }
}

}  // namespace

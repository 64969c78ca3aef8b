// A chain of stages played from the title's free list, through the whole
// program on small projects written here (the trace's set-up lines, the
// stage trace and dumped frames): the chain goes on to its next stage and
// ends on the title.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/run_trace.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;

namespace {

// The title's free-play row, then the free list's row `row` (its stages in
// name order); frame 0 of `after` is the press that starts the stage.
std::string FreePlayKeys(int row, const std::string& after = "") {
  e2e::KeyPlan plan;
  plan.At(60).Press("DOWN").Press("DOWN").Press("DOWN").Press("Z").At(200);
  for (int i = 0; i < row; ++i) plan.Press("DOWN");
  const int origin = plan.Frame();
  plan.Press("Z");
  std::string text = plan.Text();
  std::istringstream in(after);
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    int frame = 0;
    std::string rest;
    w >> frame;
    std::getline(w, rest);
    text += std::to_string(origin + frame) + rest + "\n";
  }
  return text;
}

// A stage of the chain X: its hero's flow, half a second in, adds `score`
// points, sets its HP and SP and clears the stage to the next number.
StageRecord ChainStage(int score, int hp, int sp, int endMode) {
  StageRecord st = QuietRoom(20, 5);
  st.m_nClearCaption = 0;
  st.m_nEndMode = endMode;
  st.m_nTimeLimitOn = 1;
  st.m_nTimeLimit = 30;
  HeroOf(st).m_nMaxSp = 10;
  HeroOf(st).m_vecFlows.push_back(
      Flow(kTrigAlways, {Cmd(kWait, {}, "", 5), Parallel(Cmd(kRunCode, {}, "score = score + " + std::to_string(score))),
                         Parallel(Cmd(kRunCode, {}, "hp = " + std::to_string(hp))),
                         Parallel(Cmd(kRunCode, {}, "sp = " + std::to_string(sp))), Cmd(kStageClear, ClearToNext(0)),
                         EndThisFlow()}));
  return st;
}

// The title picture (WriteProject's flat picture, colour 40).
constexpr std::uint32_t kTitle = 0x14D728;

}  // namespace

// X-1 played from the free list clears to the next number: X-2 is set up
// next (stage number 2, with the lives X-1 left), and X-2, whose next
// number has no file, ends the chain on the title. Nothing is set up again.
TEST(StageStates, AFreePlayChainGoesOnToItsNextStage) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "chain";
  WriteProject(root);
  SaveStage(root, ChainStage(100, 5, 1, 1), "data\\levx\\X-1.levx_001");
  SaveStage(root, ChainStage(100, 5, 1, 1), "data\\levx\\X-2.levx_001");
  e2e::RunAllClean({root}, {e2e::FrameDumpRun(root, 600, {}, FreePlayKeys(0))});

  EXPECT_EQ(e2e::StagesSetUp(root / "trace.txt"),
            (std::vector<std::string>{"data\\levx\\X-1.levx_001", "data\\levx\\X-2.levx_001"}))
      << e2e::TraceSummary(root);
  const auto setups = e2e::Setups(root);
  ASSERT_EQ(setups.size(), 2u);
  EXPECT_EQ(e2e::Field(setups[1], "area"), "2") << setups[1];
  EXPECT_EQ(e2e::Field(setups[1], "lives"), e2e::Field(setups[0], "lives")) << setups[1];
  EXPECT_GT(e2e::PixelsOfColour(e2e::WholeFrameOf(root), kTitle), 100000) << "the title does not show";
}

// A chain of stages played from the title's free list, through the whole
// program on small projects written here (the trace's set-up lines, the
// stage trace and dumped frames): the chain goes on to its next stage and
// ends on the title; the result screen's panel shows the running totals in
// the chain's middle and the chain's totals at its end.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/run_trace.h"
#include "tests/support/stage_trace.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;

namespace {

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
  e2e::RunAllClean({root}, {e2e::FrameDumpRun(root, 600, {}, e2e::FreePlayKeys(0))});

  EXPECT_EQ(e2e::StagesSetUp(root / "trace.txt"),
            (std::vector<std::string>{"data\\levx\\X-1.levx_001", "data\\levx\\X-2.levx_001"}))
      << e2e::TraceSummary(root);
  const auto setups = e2e::Setups(root);
  ASSERT_EQ(setups.size(), 2u);
  EXPECT_EQ(e2e::Field(setups[1], "area"), "2") << setups[1];
  EXPECT_EQ(e2e::Field(setups[1], "lives"), e2e::Field(setups[0], "lives")) << setups[1];
  EXPECT_GT(e2e::PixelsOfColour(e2e::WholeFrameOf(root), kTitle), 100000) << "the title does not show";
}

// The result screen of each stage of a chain X-1 (200 points, HP 7, SP 3)
// to X-2 (300 points, HP 4, SP 2), played from the free list, each with a
// time limit, waiting for button 1 on its result: the panel of X-1 in the
// chain's middle shows score 200 and the totals so far, which are X-1's own
// (the same play with X-2 missing ends its chain there and shows them); the
// panel at the chain's end shows the sums of the two stages' values (X-2's
// own are those it shows as a stage of its own). The stage trace gives the
// five values each panel drawn shows.
TEST(StageStates, TheResultPanelShowsTheRunningTotals) {
  struct Game {
    const char* name;
    bool one, two;     // present
    int frames;        // the run ends on this frame,
    const char* last;  // on the result screen of this stage
  };
  // X-1's result shows from about frame 250 on, X-2's (after button 1 at
  // 320) from about 400 on; alone, X-2 is the first entry of the list.
  const Game games[] = {{"chain", true, true, 460, "X-2"}, {"one", true, false, 300, "X-1"}, {"two", false, true, 300, "X-2"}};
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const Game& g : games) {
    roots.push_back(dir / g.name);
    const fs::path& root = roots.back();
    WriteProject(root);
    if (g.one) SaveStage(root, ChainStage(200, 7, 3, 0), "data\\levx\\X-1.levx_001");
    if (g.two) SaveStage(root, ChainStage(300, 4, 2, 0), "data\\levx\\X-2.levx_001");
    runs.push_back(e2e::FrameDumpRun(root, g.frames, {}, e2e::FreePlayKeys(0, "120 Z\n121\n")));
  }
  e2e::RunAllClean(roots, runs);

  std::vector<std::vector<std::array<int, 5>>> panels;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    SCOPED_TRACE(games[i].name);
    const auto setups = e2e::StagesSetUp(roots[i] / "trace.txt");
    ASSERT_FALSE(setups.empty());
    EXPECT_EQ(setups.back(), std::string("data\\levx\\") + games[i].last + ".levx_001");
    const auto frames = e2e::ReadStageTrace(roots[i] / "stage.txt").frames;
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().state, 4) << "not on the result screen";
    panels.push_back(e2e::ResultPanels(roots[i] / "stage.txt"));
  }
  auto text = [](const std::vector<std::array<int, 5>>& v) {
    std::ostringstream o;
    for (const auto& p : v) o << "[" << p[0] << " " << p[1] << " " << p[2] << " " << p[3] << " " << p[4] << "] ";
    return o.str();
  };
  ASSERT_EQ(panels[1].size(), 1u) << text(panels[1]);
  ASSERT_EQ(panels[2].size(), 1u) << text(panels[2]);
  const std::array<int, 5> one = panels[1][0], two = panels[2][0];
  // X-1's own values: its points, time left (of 30 s), play time, HP and SP.
  EXPECT_EQ(one[0], 200);
  EXPECT_GT(one[1], 0);
  EXPECT_LE(one[1], 30);
  EXPECT_GT(one[2], 0);
  EXPECT_EQ(one[3], 7);
  EXPECT_EQ(one[4], 3);
  EXPECT_EQ(two[0], 300);
  EXPECT_EQ(two[3], 4);
  EXPECT_EQ(two[4], 2);
  std::array<int, 5> sums{};
  for (std::size_t u = 0; u < 5; ++u) sums[u] = one[u] + two[u];
  EXPECT_EQ(panels[0], (std::vector<std::array<int, 5>>{one, sums}))
      << "the chain's panels: " << text(panels[0]) << "; X-1 alone: " << text(panels[1]) << "; X-2 alone: "
      << text(panels[2]);
}

// The disappear command seen through the whole program: it takes the
// characters that take part in the play now (inside their activation area,
// and the hero), not those waiting far ahead for the hero to come near.
#include <gtest/gtest.h>

#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/stage_trace.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;

namespace {

constexpr int kDisappear = 24;

// Disappear, what 0: every character of `layer` dies, in view or not.
FlowCommand WholeLayerDisappears(int layer) { return Cmd(kDisappear, {0, layer, 1, 0}); }

// A character standing at column x that becomes active only inside the view.
CharaDef Dormant(int x, std::vector<FlowCommand> commands) {
  CharaDef c = Stander(x, std::move(commands));
  c.m_byActivationArea = 0;
  return c;
}

}  // namespace

// A stage 60 blocks wide: half a second in, the hero's flow makes the whole
// of layer 1 disappear. The character on screen goes; the one at column 45,
// whose flows have not begun, stays, and when the hero then walks near it
// (4 pixels a frame) it comes into view and runs its flow (it steps 10
// pixels right). A disappear of
// the hero's own layer takes the hero too.
TEST(FlowsAndStatuses, AWholeLayerDisappearSparesACharacterNotYetActive) {
  testkit::ScratchDir dir;
  constexpr int kFrames = 900;
  struct Case {
    const char* name;
    int layer;
  };
  const Case cases[] = {{"layer 1", 1}, {"the hero's layer", 0}};
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const Case& c : cases) {
    roots.push_back(dir.Path() / (c.layer ? "enemies" : "hero"));
    const fs::path& root = roots.back();
    WriteProject(root, {});
    StageRecord st = QuietRoom(60, 2);
    HeroOf(st).m_nMaxHp = 5;
    HeroOf(st).m_byKind = 0;  // the hero's side, apart from the characters' layer
    HeroOf(st).m_vecFlows.push_back(Flow(
        kTrigAlways, {Cmd(kWait, {}, "", 5), WholeLayerDisappears(c.layer), StraightMoveRight(40, 80), EndThisFlow()}));
    st.m_vecPlacedCharas.push_back(Dormant(8, {}));
    st.m_vecPlacedCharas.push_back(Dormant(45, {Cmd(kRunCode, {}, "x_rel = 10")}));
    ASSERT_EQ(st.m_vecPlacedCharas.At(1).m_byKind, 1);
    SaveStage(root, st, "data\\levx\\Wipe.levx_001");
    runs.push_back(e2e::TracedGameRun(root, "", c.layer ? kFrames : 120, {"data/levx/Wipe.levx"}));
  }
  const auto results = e2e::RunAll(runs, 2);
  for (std::size_t i = 0; i < roots.size(); ++i) e2e::ExpectCleanRun(roots[i], results[i]);

  {
    SCOPED_TRACE(cases[0].name);
    const auto trace = stagetrace::Read(roots[0] / "stage-trace.txt");
    ASSERT_GT(trace.size(), 100u);
    const stagetrace::Frame& first = trace.front();
    ASSERT_TRUE(first.Has(1) && first.Has(2));
    const double farX = first.charas.at(2).x;
    // Gone from the stage once the disappear has run (it ran by frame 60).
    EXPECT_FALSE(trace[60].Has(1)) << "the character on screen was spared";
    ASSERT_TRUE(trace[60].Has(2)) << "the dormant character far ahead was taken";
    EXPECT_EQ(trace[60].charas.at(2).x, farX) << "it ran before the hero came near";
    // It stays put until the hero brings it into view, then runs its flow.
    const stagetrace::Frame& last = trace.back();
    ASSERT_TRUE(last.Has(2));
    EXPECT_EQ(last.charas.at(2).x, farX + 10) << "its flow never ran";
    EXPECT_GT(last.hero.x, (45 - 20 + 10) * 32.0) << "the hero did not come near";
  }
  {
    SCOPED_TRACE(cases[1].name);
    const auto trace = stagetrace::Read(roots[1] / "stage-trace.txt");
    ASSERT_GT(trace.size(), 60u);
    EXPECT_EQ(trace.front().hero.hp, 5);
    EXPECT_EQ(trace[60].hero.hp, 0) << "the hero was spared";
    EXPECT_TRUE(trace[60].Has(1) && trace[60].Has(2));
  }
}

// A refreshed message through the running player: when its variable code
// gives a new text of the same size, the new text stands alone in the
// window, also under 8-bit DirectDraw (where the rendering does not clear
// its surface first).
#include <gtest/gtest.h>

#include "tests/support/drawing_project.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// A message that stays on screen, centred, with the variable codes
// applied; refreshed every frame when asked.
FlowCommand StayingMessage(const std::string& text, bool refresh) {
  std::vector<std::int32_t> p(21, 0);
  p[6] = 1;   // stays
  p[9] = 1;   // variable codes
  p[11] = refresh ? 1 : 0;
  p[16] = 1;  // refresh interval: every frame
  return roomproject::Cmd(roomproject::kMessage, p, text);
}

// "#S1" shown while stage variable 1 holds 111 and refreshed after it
// became 222, against "#S1" shown once it holds 222, at 8 and 32 bits; and
// "111" alone, so that the texts are seen to differ.
TEST(Messages, ARefreshedMessageShowsOnlyItsNewText) {
  testkit::ScratchDir dir;
  using roomproject::Cmd;
  const FlowCommand wait = Cmd(roomproject::kWait, {}, "", 2);
  const FlowCommand set111 = Cmd(roomproject::kRunCode, {}, "S1 = 111");
  const FlowCommand set222 = Cmd(roomproject::kRunCode, {}, "S1 = 222");
  struct Case {
    std::string name;
    std::vector<FlowCommand> commands;
  };
  const std::vector<Case> cases = {
      {"refreshed", {set111, StayingMessage("#S1", true), wait, set222, wait}},
      {"new", {set222, wait, StayingMessage("#S1", false), wait}},
      {"old", {set111, StayingMessage("#S1", false), wait, set222, wait}},
  };
  const std::vector<std::pair<std::string, std::string>> depths = {
      {"8", "Direct3D=0\nWindowMode=0\nBpp=8\nShowFps=0\nExit\n"},
      {"32", "Direct3D=0\nWindowMode=1\nBpp=32\nShowFps=0\nExit\n"},
  };
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const auto& [depth, ini] : depths) {
    for (const Case& c : cases) {
      roots.push_back(dir / (depth + "-" + c.name));
      drawtest::WriteDrawingProject(roots.back(), ini);
      StageRecord st = roomproject::Room(20, 2);
      st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
      roomproject::HeroOf(st).m_byTransparent = 1;
      std::vector<FlowCommand> flow = c.commands;
      flow.push_back(roomproject::EndThisFlow());
      roomproject::HeroOf(st).m_vecFlows.push_back(roomproject::Flow(roomproject::kTrigAlways, flow));
      roomproject::SaveStage(roots.back(), st, "data\\levx\\msg.levx_001");
      runs.push_back(e2e::TracedRun(kPlayer, roots.back(), "", 60,
                                    {"--dump-frame", (roots.back() / "frame.bmp").string(), "data/levx/msg.levx"},
                                    {"MORVANE_TEST_BOX_GLYPHS=1"}));
    }
  }
  const auto results = e2e::RunAll(runs, 4);
  std::vector<e2e::Frame> frames(roots.size());
  for (std::size_t i = 0; i < roots.size(); ++i) {
    e2e::ExpectCleanRun(roots[i], results[i]);
    ASSERT_TRUE(e2e::LoadFrame(roots[i] / "frame.bmp", frames[i])) << roots[i];
  }
  for (std::size_t d = 0; d < depths.size(); ++d) {
    SCOPED_TRACE(depths[d].first + " bits");
    const std::size_t at = d * cases.size();
    EXPECT_EQ(e2e::DifferingPixels(frames[at], frames[at + 1]), 0) << "the refreshed message against the new one alone";
    EXPECT_GT(e2e::DifferingPixels(frames[at + 2], frames[at + 1]), 0) << "the two texts look alike";
  }
}

}  // namespace

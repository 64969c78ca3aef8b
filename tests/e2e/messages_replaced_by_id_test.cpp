// A message replaced by its id through the running player: the replacing
// text is rendered as a new message, so under 8-bit DirectDraw (where the
// rendering does not clear its surface first) nothing of the old text shows
// through.
#include <gtest/gtest.h>

#include "tests/support/drawing_project.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// A message that stays on screen, centred, with the id 5.
FlowCommand IdentifiedMessage(const std::string& text) {
  std::vector<std::int32_t> p(21, 0);
  p[6] = 1;   // stays
  p[12] = 1;  // identified
  p[13] = 5;  // its id
  return roomproject::Cmd(roomproject::kMessage, p, text);
}

// "111" replaced by "222" of the same size a fifth of a second later, "222"
// alone at that time, and "111" alone: at 8 bits the replaced message shows
// the frame of "222" alone (the texts themselves differ).
TEST(Messages, AMessageReplacedByItsIdAt8BitsShowsOnlyTheNewText) {
  testkit::ScratchDir dir;
  using roomproject::Cmd;
  const FlowCommand wait = Cmd(roomproject::kWait, {}, "", 2);
  const std::vector<std::pair<std::string, std::vector<FlowCommand>>> cases = {
      {"replaced", {IdentifiedMessage("111"), wait, IdentifiedMessage("222")}},
      {"new", {wait, IdentifiedMessage("222")}},
      {"old", {IdentifiedMessage("111"), wait}},
  };
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const auto& [name, commands] : cases) {
    roots.push_back(dir / name);
    drawtest::WriteDrawingProject(roots.back(), "Direct3D=0\nWindowMode=0\nBpp=8\nShowFps=0\nExit\n");
    StageRecord st = roomproject::Room(20, 2);
    st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
    roomproject::HeroOf(st).m_byTransparent = 1;
    std::vector<FlowCommand> flow = commands;
    flow.push_back(roomproject::EndThisFlow());
    roomproject::HeroOf(st).m_vecFlows.push_back(roomproject::Flow(roomproject::kTrigAlways, flow));
    roomproject::SaveStage(roots.back(), st, "data\\levx\\msg.levx_001");
    runs.push_back(e2e::TracedRun(kPlayer, roots.back(), "", 60,
                                  {"--dump-frame", (roots.back() / "frame.bmp").string(), "data/levx/msg.levx"},
                                  {"MORVANE_TEST_BOX_GLYPHS=1"}));
  }
  const auto results = e2e::RunAll(runs, 3);
  std::vector<e2e::Frame> frames(roots.size());
  for (std::size_t i = 0; i < roots.size(); ++i) {
    e2e::ExpectCleanRun(roots[i], results[i]);
    ASSERT_TRUE(e2e::LoadFrame(roots[i] / "frame.bmp", frames[i])) << roots[i];
  }
  EXPECT_EQ(e2e::DifferingPixels(frames[0], frames[1]), 0) << "the replaced message against the new one alone";
  EXPECT_GT(e2e::DifferingPixels(frames[2], frames[1]), 0) << "the two texts look alike";
}

}  // namespace

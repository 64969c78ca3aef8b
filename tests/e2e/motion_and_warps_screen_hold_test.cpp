// A warp to a screen point holds the character where the point is on the
// screen for the rest of its frame, however the view moves on; a later warp
// of that frame lets go of the hold before anything else, even one whose
// movement block is missing (it moves nothing). Seen through the whole
// program on a small project written here: the drawn place of the stage
// trace (MORVANE_STAGE_TRACE, "chara ID X Y ... screen LEFT TOP").
#include <gtest/gtest.h>

#include "tests/support/room_project.h"
#include "tests/support/stage_trace.h"

namespace fs = std::filesystem;
using namespace roomproject;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

constexpr int kWarp = 20;

}  // namespace

// A stage scrolling right on its own at 5 pixels a frame. Two characters
// wait a tenth of a second and warp to the same screen point in the same
// step; the second then runs, alongside, a warp without its movement block.
// Both stand on the floor from then on, at one place of the stage. On the
// warp's frame the first is drawn at the point, the view having moved on
// since the warp; the second, let go, is drawn where it stands: left of the
// first by what the view moved after the warp, and 5 pixels right of where
// it is drawn on the next frame, as on every frame after.
TEST(MotionAndWarps, AWarpWithoutItsMovementBlockLetsGoOfTheScreenPlaceHeld) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root, {});
  StageRecord st = QuietRoom(80, 1);
  st.m_nAutoScrollX = 1;
  st.m_nAutoScrollSpeedX = 50;
  const FlowCommand wait = Cmd(kWait, {}, "", 1);
  st.m_vecPlacedCharas.push_back(Stander(8, {wait, WarpToScreenX(300)}));  // id 1: held
  st.m_vecPlacedCharas.push_back(
      Stander(12, {wait, Parallel(WarpToScreenX(300)), Cmd(kWarp, {1})}));  // id 2: let go (result stored)
  SaveStage(root, st, "data\\levx\\Hold.levx_001");
  const e2e::Run run = stagetrace::HeadlessRun(kPlayer, root, "data/levx/Hold.levx", 40);
  e2e::ExpectCleanRun(root, shelltest::RunProcess(run.args, run.env, run.timeoutMs));
  const auto trace = stagetrace::Read(root / "stage-trace.txt");
  ASSERT_GT(trace.size(), 30u);
  ASSERT_TRUE(trace.front().Has(1) && trace.front().Has(2));
  // The warp's frame: the first where the second character is elsewhere.
  std::size_t f = 1;
  while (f < trace.size() && trace[f].Has(2) && trace[f].charas.at(2).x == trace.front().charas.at(2).x) ++f;
  ASSERT_LT(f + 2, trace.size()) << "no warp";
  for (std::size_t i : {f, f + 1, f + 2}) ASSERT_TRUE(trace[i].Has(1) && trace[i].Has(2)) << i;
  const auto& held = trace[f].charas.at(1);
  const auto& letGo = trace[f].charas.at(2);
  // One place of the stage, drawn alike on the frames after.
  EXPECT_DOUBLE_EQ(held.x, letGo.x);
  EXPECT_EQ(trace[f + 1].charas.at(1).left, trace[f + 1].charas.at(2).left);
  EXPECT_EQ(trace[f + 1].charas.at(2).left - trace[f + 2].charas.at(2).left, 5);
  // The warp's frame.
  // (The point names the picture's centre, half pixels taken into account.)
  EXPECT_NEAR(held.left + 16, 300, 1) << "the held character is not drawn at the point";
  EXPECT_EQ(letGo.left - trace[f + 1].charas.at(2).left, 5) << "held at " << letGo.left;
  EXPECT_GT(held.left, letGo.left);
}

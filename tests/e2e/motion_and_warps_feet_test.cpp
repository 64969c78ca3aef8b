// Positions read and written with the feet reference, seen through the
// whole program on a small project written here (stage trace positions):
// the feet are the drawn rectangle's last row, a read gives them less 15
// pixels and a write puts that point back.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/support/room_project.h"
#include "tests/support/stage_trace.h"

namespace fs = std::filesystem;
using namespace roomproject;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

constexpr int kStatusOperation = 22;
constexpr int kSelectorY = 7;

// A status operation on the character's own y (left side: position mode
// and y reference) by an operator, with the right side given by `right`.
FlowCommand OwnY(int op, int mode, int yRef, const std::function<void(std::vector<std::int32_t>&)>& right) {
  std::vector<std::int32_t> p(25, 0);
  p[4] = kSelectorY;
  p[6] = op;
  p[20] = mode;
  p[22] = yRef;
  right(p);
  return Cmd(kStatusOperation, p);
}
// The right side: the y of a subject (0 itself, 1 its target 1) in a mode with a y reference.
auto YOf(int subject, int mode, int yRef) {
  return [=](std::vector<std::int32_t>& p) {
    p[7] = 2;
    p[13] = subject;
    p[14] = kSelectorY;
    p[21] = mode;
    p[23] = yRef;
  };
}
auto Constant(int v) {
  return [=](std::vector<std::int32_t>& p) { p[8] = v; };
}

CharaDef At(int x, int y, bool flying) {
  CharaDef c;
  c.m_sGraphic = 1;
  c.m_byController = 1;
  c.m_byActivationArea = 3;
  c.m_byMoveType = flying ? 1 : 0;
  c.m_sX = static_cast<std::int16_t>(x);
  c.m_sY = static_cast<std::int16_t>(y);
  c.m_nHeldItem = -1;
  return c;
}

// On a room with the hero standing on the floor at column 1:
// 1. a flying character sets its own y to its own y, on the screen with
//    the feet reference, every frame: it stays where it is;
// 2. a walker standing on a ledge (row 8, a block under it) takes the
//    hero's y, both on the screen with the feet reference of a walker, half
//    a second in: it lands where the hero stands (a point one row lower
//    would be inside the floor, and the warp would refuse it);
// 3. a flying character adds 10 to its y in stage positions with the feet
//    reference half a second in. The operation's current value is the
//    screen centre; with the view at the stage's top, drawn 32 high, the
//    centre is the feet less 15: it moves 10 pixels down.
TEST(MotionAndWarps, TheFeetReferenceReadsAndWritesTheSamePoint) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root, {});
  StageRecord st = Room(20, 1);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  BlockDef ledge = st.m_vecBlockPalette[1];
  ledge.m_sX = 12;
  ledge.m_sY = 9;
  st.m_vecPlacedBlocks.push_back(ledge);
  const FlowCommand wait = Cmd(kWait, {}, "", 5);

  CharaDef still = At(8, 5, true);  // id 1
  still.m_vecFlows.push_back(Flow(kTrigAlways, {OwnY(0, 2, 1, YOf(0, 2, 1))}));
  st.m_vecPlacedCharas.push_back(still);
  CharaDef walker = At(12, 8, false);  // id 2
  walker.m_vecFlows.push_back(Flow(kTrigAlways, {wait, OwnY(0, 2, 2, YOf(1, 2, 2)), EndThisFlow()}));
  st.m_vecPlacedCharas.push_back(walker);
  CharaDef stepper = At(15, 5, true);  // id 3
  stepper.m_vecFlows.push_back(Flow(kTrigAlways, {wait, OwnY(1, 1, 1, Constant(10)), EndThisFlow()}));
  st.m_vecPlacedCharas.push_back(stepper);
  SaveStage(root, st, "data\\levx\\Feet.levx_001");

  const e2e::Run run = stagetrace::HeadlessRun(kPlayer, root, "data/levx/Feet.levx", 90);
  e2e::ExpectCleanRun(root, shelltest::RunProcess(run.args, run.env, run.timeoutMs));
  const auto trace = stagetrace::Read(root / "stage-trace.txt");
  ASSERT_GT(trace.size(), 80u);
  for (int id : {1, 2, 3}) ASSERT_TRUE(trace.front().Has(id) && trace.back().Has(id)) << id;

  // 1. In place from the first frame to the last (the write adds the warp's half pixel).
  const stagetrace::Body& first = trace.front().charas.at(1);
  const stagetrace::Body& last = trace.back().charas.at(1);
  EXPECT_EQ(last.top, first.top) << "y " << first.y << " -> " << last.y;
  EXPECT_NEAR(last.y, first.y, 0.5);

  // 2. Standing where the hero stands, off the ledge.
  ASSERT_LT(trace.front().charas.at(2).top, trace.front().hero.top - 100) << "not on the ledge";
  const stagetrace::Body& hero = trace.back().hero;
  const stagetrace::Body& landed = trace.back().charas.at(2);
  EXPECT_EQ(landed.top, hero.top) << "on the ledge at " << trace.front().charas.at(2).top;
  EXPECT_EQ(std::floor(landed.y), std::floor(hero.y));

  // 3. Ten pixels down.
  EXPECT_EQ(trace.back().charas.at(3).top - trace.front().charas.at(3).top, 10);
}

}  // namespace

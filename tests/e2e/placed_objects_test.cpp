// Where a stage's placed blocks, characters and items start, through the
// whole program: a stage file keeps every placed cell as stored, the set-up
// places what lies in the map (its ten-cell margin included), keeps the
// characters and items that lie in the object area, and skips the rest
// with a report line. Small stages test-played headless by the real player.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/stage_trace.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;
using e2e::ReadStageTrace;
using e2e::StageTrace;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// A still character at (col, row) with no flows.
CharaDef StillChara(int col, int row) {
  CharaDef c;
  c.m_sGraphic = 1;
  c.m_byController = 1;
  c.m_byActivationArea = 3;
  c.m_sX = static_cast<std::int16_t>(col);
  c.m_sY = static_cast<std::int16_t>(row);
  c.m_nHeldItem = -1;
  return c;
}

// A floor block (entry 1 of the room's palette) at (col, row).
BlockDef Block(const StageRecord& st, int col, int row) {
  BlockDef b = st.m_vecBlockPalette[1];
  b.m_sX = static_cast<std::int16_t>(col);
  b.m_sY = static_cast<std::int16_t>(row);
  return b;
}

// An item with a graphic at (col, row), taking nothing.
ItemDef StillItem(int col, int row) {
  ItemDef i;
  i.m_sGraphic = 1;
  i.m_byGraphicKind = 2;
  i.m_sX = static_cast<std::int16_t>(col);
  i.m_sY = static_cast<std::int16_t>(row);
  return i;
}

// Test-plays data\levx\Place.levx of the game at root with the keys: its
// stage trace in root/stage-trace.txt.
e2e::Run PlaceRun(const fs::path& root, const StageRecord& st, const std::string& keys, int frames) {
  WriteProject(root, {});
  SaveStage(root, st, "data\\levx\\Place.levx_001");
  return e2e::TracedRun(kPlayer, root, keys, frames, {"data/levx/Place.levx"},
                        {"MORVANE_STAGE_TRACE=" + (root / "stage-trace.txt").string()});
}

}  // namespace

// A character stored at column -1 (in the map's left margin) starts there:
// x = (-1 + 10) x 32 + 8 + 0.5 = 296.5, not at the stage's first column.
// A block stored in the right margin (column 20 of a room 20 wide) lies
// beyond the edge the hero walks to: the hero walking right stops at the
// stage's edge, x 944, with the block as without it.
TEST(PlacedObjects, ObjectsInTheMapsMarginStartWhereTheFilePutsThem) {
  struct Case {
    const char* what;
    bool block;
  };
  const Case cases[] = {{"without the block", false}, {"with a block in the right margin", true}};
  testkit::ScratchDir dir;
  std::vector<e2e::Run> runs;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    StageRecord st = QuietRoom(20, 15);
    st.m_vecPlacedCharas.push_back(StillChara(-1, 3));  // id 1, high above the floor
    if (cases[i].block) st.m_vecPlacedBlocks.push_back(Block(st, 20, 13));
    HeroOf(st).m_byDir = 1;
    HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {StraightMoveRight(20, 100)}));
    runs.push_back(PlaceRun(dir / ("run" + std::to_string(i)), st, "", 150));
  }
  const auto results = e2e::RunAll(runs, 2);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const fs::path root = dir / ("run" + std::to_string(i));
    e2e::ExpectCleanRun(root, results[i]);
    EXPECT_FALSE(e2e::ReportHas(root, "outside")) << "nothing lies outside the map";
    const StageTrace t = ReadStageTrace(root / "stage-trace.txt");
    ASSERT_GT(t.frames.size(), 100u);
    ASSERT_EQ(t.frames.front().charas.count(1), 1u);
    EXPECT_DOUBLE_EQ(t.frames.front().charas.at(1).x, 296.5);
    EXPECT_NEAR(t.frames.back().heroX, 944.0, 0.5);
  }
}

// Blocks, characters and items stored outside the map are skipped, each
// kind with a report line; the stage plays on with the rest. A character
// just past the map's right margin is skipped too, though the object area
// of a stage with extra scroll reaches that far: the map has no cells there.
TEST(PlacedObjects, ObjectsOutsideTheMapAreSkippedWithALine) {
  testkit::ScratchDir dir;
  StageRecord st = QuietRoom(20, 5);
  st.m_nExtraScrollX = 2000;
  st.m_vecPlacedBlocks.push_back(Block(st, 5000, 13));
  st.m_vecPlacedBlocks.push_back(Block(st, 3, -300));
  st.m_vecPlacedCharas.push_back(StillChara(-2000, 13));
  st.m_vecPlacedCharas.push_back(StillChara(30, 13));
  st.m_vecPlacedCharas.push_back(StillChara(12, 13));  // id 1: the first placed
  st.m_vecPlacedItems.push_back(StillItem(7, 32000));
  st.m_vecPlacedItems.push_back(StillItem(8, 13));  // id 0
  const fs::path root = dir.Path();
  const auto results = e2e::RunAll({PlaceRun(root, st, "", 60)}, 1);
  e2e::ExpectCleanRun(root, results[0]);
  EXPECT_TRUE(e2e::ReportHas(root, "2 placed blocks outside the stage ignored"));
  EXPECT_TRUE(e2e::ReportHas(root, "2 placed characters outside the stage ignored"));
  EXPECT_TRUE(e2e::ReportHas(root, "1 placed items outside the stage ignored"));
  const StageTrace t = ReadStageTrace(root / "stage-trace.txt");
  ASSERT_FALSE(t.frames.empty());
  const auto& first = t.frames.front();
  ASSERT_EQ(first.charas.size(), 1u);  // the character at column 12
  ASSERT_EQ(first.charas.count(1), 1u);
  EXPECT_DOUBLE_EQ(first.charas.at(1).x, 712.5);
  ASSERT_EQ(first.items.size(), 1u);
  EXPECT_EQ(first.items.count(0), 1u);
}

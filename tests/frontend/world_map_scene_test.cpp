// The world map, headless: walking and its bounds, the entries points offer,
// the confirmation and the stage start, automatic saving on the way back
// from a stage, the map menu.
#include <gtest/gtest.h>

#include "frontend/world_map_scene.h"
#include "progress/save_slots.h"
#include "stagedata/game_values.h"
#include "tests/support/front_scene_rig.h"

namespace {

using frontscene::SceneRig;

WorldMapStageEntry StageEntry(const char* file, int clearedFlag, int condFlag) {
  WorldMapStageEntry e;
  e.m_nKind = 0;
  e.m_nClearedFlag = clearedFlag;
  e.m_nCondFlag = condFlag;
  e.m_nStageValue = 0;
  e.m_strCaption = "みち";
  e.m_strStageFile = file;
  return e;
}

WorldMapPoint Point(int x, int y, const WorldMapStageEntry& e) {
  WorldMapPoint p;
  p.m_nX = x;
  p.m_nY = y;
  p.m_vecEntries.At(0) = e;
  return p;
}

class WorldMapTest : public SceneRig {
 protected:
  void SetUp() override {
    SceneRig::SetUp();
    // 20 x 15 of grass, water in column 10, a wall point at (3, 6), stage 1
    // at (5, 7), stage 2 at (7, 7) open once stage 1 is cleared.
    map.m_vecChips.resize(2);
    map.m_vecChips.At(1).m_bImpassable = 1;
    map.m_vecChips.At(1).m_nCell = 2;
    for (int y = 0; y < 15; ++y) map.m_vecCells.At(map.CellIndex(10, y)) = 1;
    map.m_vecPoints.clear();
    WorldMapStageEntry wall;
    wall.m_nKind = 2;
    map.m_vecPoints.push_back(Point(3, 6, wall));
    map.m_vecPoints.push_back(Point(5, 7, StageEntry("Stage01.levx", 1, 0)));
    map.m_vecPoints.push_back(Point(7, 7, StageEntry("Stage02.levx", 2, 1)));
    progress.m_nMapX = 3;
    progress.m_nMapY = 7;
    sys.m_vecStartLives.At(kPlayStory) = 3;
    sys.m_vecUnlimitedLives.At(kPlayStory) = 0;
    progress.m_nLives = 2;
  }
  void Open() {
    scene = std::make_unique<WorldMapScene>(ctx);
    for (int i = 0; i < 60; ++i) Frame();  // the fade-in runs its course
    sounds.clear();
  }
  // The confirmation box is open when its menu is stacked on the map's.
  static bool Confirming() { return g_MenuCursor.Depth() == 2; }
  // The screen cell (column, row) where the water column 10 first shows:
  // how far the view is scrolled, once a frame has drawn the map.
  std::pair<int, int> WaterOnScreen() {
    Frame();
    const platform::video::PaletteEntry e = gfxtest::TestPaletteEntry(34);
    const std::uint32_t water = gfxtest::Stored(gfxtest::Mode::DD32, (std::uint32_t(e.r) << 16) | (e.g << 8) | e.b);
    for (int i = 0; i < 15; ++i)
      for (int j = 0; j < 20; ++j)
        if (gfxtest::Px(&BackBuffer, 32 * j + 4, 32 * i + 4) == water) return {j, i};
    return {-1, -1};
  }
};

TEST(WorldMapRules, ConditionComparisons) {
  struct Case {
    int v, c, cmp;
    bool holds;
  } cases[] = {{3, 3, 0, true},  {3, 4, 0, false}, {3, 4, 1, true},   {4, 4, 2, true},  {3, 4, 2, false},
               {4, 4, 3, true},  {5, 4, 4, true},  {4, 4, 4, false},  {3, 4, 5, true},  {-6, 3, 6, true},
               {7, 0, 6, true},  {7, 3, 6, false}, {7, 3, 7, true},   {6, 0, 7, false}, {1, 1, 8, false},
               {INT32_MIN, 2, 6, true}, {INT32_MIN, -1, 7, false}};
  for (const Case& c : cases)
    EXPECT_EQ(CompareCondition(c.v, c.c, c.cmp), c.holds) << c.v << " " << c.c << " " << c.cmp;
}

TEST(WorldMapRules, ThePointOffersItsFirstEntryWhoseConditionsHold) {
  ProgressData p;
  WorldMapPoint point;
  point.m_vecEntries.resize(3);
  point.m_vecEntries.At(0).m_nCondFlag = 5;            // stage 5 not cleared
  point.m_vecEntries.At(1).m_nCondVariable = 7;        // common value 7 must be 2
  point.m_vecEntries.At(1).m_nCondValue = 2;
  point.m_vecEntries.At(2).m_nRequiredTotal = 100;     // best-score total 100
  EXPECT_EQ(AvailableEntry(point, p), nullptr);
  p.m_nBestTotal = 100;
  EXPECT_EQ(AvailableEntry(point, p), &point.m_vecEntries.At(2));
  p.m_vecCommon.At(7) = 2;
  EXPECT_EQ(AvailableEntry(point, p), &point.m_vecEntries.At(1));
  p.m_vecCleared.At(5) = 1;
  EXPECT_EQ(AvailableEntry(point, p), &point.m_vecEntries.At(0));
  // A flag number beyond the flags counts as not set.
  point.m_vecEntries.At(0).m_nCondFlag = 5000;
  EXPECT_EQ(AvailableEntry(point, p), &point.m_vecEntries.At(1));
  EXPECT_EQ(EntryStagePath("Stage01.levx"), "data\\levx\\Stage01.levx");
  EXPECT_EQ(EntryStagePath("data\\levx\\a.levx"), "data\\levx\\a.levx");
}

TEST_F(WorldMapTest, WalkingIsBoundedLeftRightAndDownAndBlockedByWaterAndWalls) {
  sys.m_vecSceneBgm.At(1) = 2;
  Open();
  ASSERT_FALSE(bgm.empty());
  EXPECT_EQ(bgm[0].number, 2);
  EXPECT_EQ(bgm[0].slot, 1);
  EXPECT_EQ(WaterOnScreen(), std::make_pair(10 - (3 - 9), 0)) << "the hero's cell in the middle";
  Press(DirUp);  // the wall point at (3, 6)
  EXPECT_EQ(g_MenuCursor.Current().row, 7);
  Press(DirLeft);
  EXPECT_EQ(g_MenuCursor.Current().column, 2);
  for (int i = 0; i < 7; ++i) Press(DirUp);
  EXPECT_EQ(g_MenuCursor.Current().row, 0);
  EXPECT_EQ(WaterOnScreen(), std::make_pair(10 - (2 - 9), 7)) << "the map's top row shown at the hero's";
  Press(DirUp);
  EXPECT_EQ(g_MenuCursor.Current().row, -1) << "the up move goes on above the map";
  EXPECT_EQ(WaterOnScreen(), std::make_pair(10 - (2 - 9), 8)) << "the map's top row shown below the hero";
  for (int i = 0; i < 4; ++i) Press(DirLeft);
  EXPECT_EQ(g_MenuCursor.Current().column, 0);
  for (int i = 0; i < 20; ++i) Press(DirDown);
  EXPECT_EQ(g_MenuCursor.Current().row, 14);
  for (int i = 0; i < 9; ++i) Press(DirRight);
  EXPECT_EQ(g_MenuCursor.Current().column, 9);
  Press(DirRight);  // water
  EXPECT_EQ(g_MenuCursor.Current().column, 9);
  EXPECT_EQ(progress.m_nPrevMapX, 9);
  // Leaving for the map menu stores the position.
  Press(0, 2);
  EXPECT_EQ(sounds.back(), 4);
  EXPECT_EQ(RunUntilSceneChange(), SceneMapMenu);
  EXPECT_EQ(progress.m_nMapX, 9);
  EXPECT_EQ(progress.m_nMapY, 14);
  EXPECT_EQ(progress.m_nMapFacing, WorldMapScene::FaceRight) << "the water step was undone";
  EXPECT_EQ(prevScene, SceneWorldMap);
}

TEST_F(WorldMapTest, AClosedPointIsWalkedOverAndAnOpenOneAsksToEnter) {
  progress.m_nMapX = 6;
  Open();
  Press(DirRight);  // stage 2's point: its condition fails, the grass is passable
  EXPECT_EQ(g_MenuCursor.Current().column, 7);
  EXPECT_FALSE(Confirming());
  Press(DirLeft);
  Press(DirLeft);  // stage 1: uncleared and not passable, the confirmation opens at once
  EXPECT_TRUE(Confirming());
  EXPECT_EQ(progress.m_nMapX, 5);
  Frame();
  EXPECT_EQ(loads, std::vector<std::string>{"data\\levx\\Stage01.levx"});
  EXPECT_EQ(g_MenuCursor.Current().row, 1) << "\"やっぱりやめる\" is preselected";
  Press(0, 2);  // declined: back on the cell the hero came from
  EXPECT_FALSE(Confirming());
  EXPECT_EQ(g_MenuCursor.Current().column, 6);
  EXPECT_EQ(g_MenuCursor.Depth(), 1);
  EXPECT_EQ(sounds, (std::vector<int>{1, 2}));
}

TEST_F(WorldMapTest, ConfirmingStartsTheStageWithItsSettings) {
  progress.m_nMapX = 4;
  progress.m_nBestTotal = 0;
  map.m_vecPoints.At(1).m_vecEntries.At(0).m_nStageValue = 2;
  sys.m_bContinueLives = 1;
  Open();
  Press(DirRight);
  Frame();  // the stage is read
  Press(DirUp);
  EXPECT_EQ(g_MenuCursor.Current().row, 0);
  Press(0, 1);
  EXPECT_EQ(RunUntilSceneChange(), SceneStage);
  EXPECT_EQ(progress.m_nPointKind, 2);
  EXPECT_EQ(progress.m_nStageNo, 1);
  EXPECT_EQ(progress.m_nArea, 1);
  EXPECT_EQ(progress.m_nLivesAtEntry, 3) << "lives carried: lives + 1";
  EXPECT_EQ(progress.m_strStageBase, "data\\levx\\Stage01.");
  EXPECT_EQ(progress.m_nMapX, 5);
  EXPECT_EQ(progress.m_nMapFacing, WorldMapScene::FaceRight);
}

TEST_F(WorldMapTest, AStageThatDoesNotLoadLeavesOnlyTheWayBack) {
  stageLoads = false;
  progress.m_nMapX = 4;
  Open();
  Press(DirRight);
  Frame();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("data\\levx\\Stage01.levx"), std::string::npos);
  Press(DirUp);
  Press(0, 1);  // "ステージに挑む" does nothing but close
  EXPECT_FALSE(Confirming());
  EXPECT_EQ(g_MenuCursor.Current().column, 4);
  EXPECT_EQ(closes, 0);
}

TEST_F(WorldMapTest, ClearedPointsNeedTheButtonAndTheReplayableFlag) {
  progress.m_vecCleared.At(1) = 1;
  progress.m_nMapX = 4;
  Open();
  Press(DirRight);
  EXPECT_FALSE(Confirming()) << "a cleared point is passable";
  EXPECT_EQ(g_MenuCursor.Current().column, 5);
  Press(0, 1);
  EXPECT_FALSE(Confirming()) << "not replayable";
  map.m_vecPoints.At(1).m_vecEntries.At(0).m_bReplayable = 1;
  Press(0, 1);
  EXPECT_TRUE(Confirming());
  Frame();
  Press(0, 2);  // declined on a passable point: the hero stays on it
  EXPECT_EQ(g_MenuCursor.Current().column, 5);
  // Stage 2 is open now.
  Press(DirRight);
  Press(DirRight);
  EXPECT_TRUE(Confirming());
}

TEST_F(WorldMapTest, BackFromAStageWithAutoSaveWritesTheSlotFirst) {
  progress.m_nAutoSave = 1;
  progress.m_nSaveSlot = 0;
  progress.m_nMapX = 5;
  progress.m_vecCleared.At(1) = 1;
  prevScene = SceneStage;
  Open();
  ProgressData saved;
  ASSERT_TRUE(LoadProgressSlot(saved, 0));
  EXPECT_EQ(saved.m_nMapX, 5);
  EXPECT_EQ(saved.m_vecCleared.At(1), 1);
  EXPECT_EQ(GetSaveSlotList().At(0).m_nUsed, 1);
}

TEST_F(WorldMapTest, GivingUpPutsTheHeroBackAndTheMapMenuNeverStartsAStage) {
  progress.m_nReturning = 1;
  progress.m_nMapX = 5;
  progress.m_nPrevMapX = 4;
  progress.m_nPrevMapY = 7;
  Open();
  EXPECT_EQ(g_MenuCursor.Current().column, 4);
  EXPECT_EQ(progress.m_nReturning, 0);

  // Back from the map menu onto the open point: no start during the fade,
  // the confirmation opens on the first map frame.
  scenesSet.clear();
  prevScene = SceneMapMenu;
  progress.m_nMapX = 5;
  scene = std::make_unique<WorldMapScene>(ctx);
  for (int i = 0; i < 60 && !Confirming(); ++i) {
    Frame();
    EXPECT_TRUE(scenesSet.empty());
  }
  EXPECT_TRUE(Confirming());

  // From elsewhere the stage starts by itself at the end of the fade-in.
  prevScene = SceneTitle;
  scene = std::make_unique<WorldMapScene>(ctx);
  EXPECT_EQ(RunUntilSceneChange(), SceneStage);
}

TEST_F(WorldMapTest, UnlimitedLivesShowAsInfinityAndTheRankingPanelToggles) {
  progress.m_nLives = kUnlimitedLives;
  sys.m_vecRankingSetting.At(kPlayStory).m_bRanking = 1;
  rankingOn = 1;
  progress.m_nMapX = 5;
  progress.m_vecCleared.At(1) = 1;
  Open();
  Press(0, 4);
  EXPECT_EQ(progress.m_nRankingPanel, 1);
  EXPECT_EQ(sounds, std::vector<int>{6});
  Press(0, 4);
  EXPECT_EQ(progress.m_nRankingPanel, 0);
  sys.m_vecRankingSetting.At(kPlayStory).m_bRanking = 0;
  progress.m_nRankingPanel = 1;
  Press(0, 4);
  EXPECT_EQ(progress.m_nRankingPanel, 0) << "a panel of a kind without rankings is switched off";
  EXPECT_EQ(sounds.size(), 2u);
}

}  // namespace

// The hero's walking animation: the cell of the second half shows for
// counts 41 to 80 of an 80-frame cycle, on a counter that every visit of the
// map shares (a visit goes on from where the last one left it).
TEST_F(WorldMapTest, TheHerosWalkingCycleIsEightyFramesAndGoesOnAcrossVisits) {
  // The two cells of the hero facing down, (0, 64) and (32, 64), in two
  // colours of their own.
  frontscene::WritePicture("bmp/Accessory.bmp", 128, 128, [](int x, int y) { return y >= 64 && y < 96 ? 10 + x / 32 : 0; });
  const platform::video::PaletteEntry e = gfxtest::TestPaletteEntry(11);
  const std::uint32_t secondCell = gfxtest::Stored(gfxtest::Mode::DD32, (std::uint32_t(e.r) << 16) | (e.g << 8) | e.b);
  // One visit: the fade-in, then 200 frames of the map; 1 where the hero
  // shows the second cell.
  auto visit = [&] {
    Open();
    std::vector<int> halves;
    for (int i = 0; i < 200; ++i) {
      Frame();
      halves.push_back(gfxtest::Px(&BackBuffer, WorldMapScene::HeroX + 4, WorldMapScene::HeroY + 4) == secondCell);
    }
    return halves;
  };
  const std::vector<int> first = visit();
  // Every whole run of one cell (neither the first nor the last) is 40 frames.
  std::vector<int> runs;
  for (std::size_t i = 1, start = 0; i <= first.size(); ++i)
    if (i == first.size() || first[i] != first[start]) {
      runs.push_back(int(i - start));
      start = i;
    }
  ASSERT_GE(runs.size(), 4u);
  for (std::size_t i = 1; i + 1 < runs.size(); ++i) EXPECT_EQ(runs[i], 40) << "run " << i;
  // The second visit goes on 260 frames later in the cycle (the first
  // visit's fade-in and map frames): 20 frames on, not from its start.
  const std::vector<int> second = visit();
  EXPECT_NE(second, first);
  for (std::size_t i = 0; i + 20 < first.size(); ++i) EXPECT_EQ(second[i], first[i + 20]) << "frame " << i;
}

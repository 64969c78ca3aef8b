// World map: the consistency check, resizing, look-ups, and refusal of a
// grid that does not fit its cells.
#include "project/world_map.h"
#include "project_test_util.h"

using testkit::ByteBuilder;

namespace {

// A version-992 world map file of w x h cells (pitch from shift) with
// the given cells, chips and points.
ByteBuilder MapFile(int w, int h, int pitch, int shift, int startX, const std::vector<std::int32_t>& cells,
                    int chips, std::initializer_list<std::pair<int, int>> points) {
  ByteBuilder b;
  b.I32(992).I32(8).I32(w).I32(h).I32(pitch).I32(shift).I32(startX).I32(0).I32(16).I32(0).I32(2).Str("").Str("");
  b.I32(chips);
  for (int i = 0; i < chips; ++i) b.I32(3).I32(0).I32(0).I32(i).I32(2).Str("").Str("");
  b.I32(static_cast<std::int32_t>(cells.size()));
  for (auto c : cells) b.I32(c);
  b.I32(static_cast<std::int32_t>(points.size()));
  for (auto [x, y] : points) b.I32(2).I32(x).I32(y).I32(1).Str("").I32(0);
  b.I32(0);
  return b;
}

}  // namespace

TEST(WorldMap, FactoryWorld) {
  WorldMapData map;
  EXPECT_EQ(map.m_nWidth, 20);
  EXPECT_EQ(map.m_nHeight, 15);
  EXPECT_EQ(map.m_nPitch, 32);
  EXPECT_EQ(map.m_nPitchShift, 5);
  EXPECT_EQ(map.m_vecCells.size(), 32u * 15u);
  EXPECT_EQ(map.m_strName, "ワールド");
  EXPECT_TRUE(map.m_vecPoints.empty());
  ASSERT_EQ(map.m_vecPoints2.size(), 1u);
  EXPECT_EQ(map.m_vecPoints2[0].m_strName, "デフォルト");
  EXPECT_EQ(map.m_vecPoints2[0].m_vecEntries.At(0).m_nVariationVariable, 1);
}

TEST(WorldMap, ValidateOnRead) {
  testkit::ScratchDir dir;
  // 20 x 2 map, 10 chips: a cell of 12 and one of -1 become 0; the point at
  // x = width goes, the one at x = -1 stays; start x 25 becomes 19.
  std::vector<std::int32_t> cells(64, 3);
  cells[1] = 12;
  cells[2] = -1;
  cells[20] = 99;  // a spare column is not checked
  ptest::Put("data\\WorldMap.dat", MapFile(20, 2, 32, 5, 25, cells, 10, {{20, 0}, {-1, 1}, {19, 1}, {3, 2}}).Get());
  WorldMapData map;
  ASSERT_TRUE(map.Load(kWorldMapPath));
  EXPECT_EQ(map.m_vecCells.At(0), 3);
  EXPECT_EQ(map.m_vecCells.At(1), 0);
  EXPECT_EQ(map.m_vecCells.At(2), 0);
  EXPECT_EQ(map.m_vecCells.At(20), 99);
  EXPECT_EQ(map.m_nStartX, 19);
  ASSERT_EQ(map.m_vecPoints.size(), 2u);
  EXPECT_EQ(map.m_vecPoints[0].m_nX, -1);
  EXPECT_EQ(map.m_vecPoints[1].m_nX, 19);
  EXPECT_EQ(map.FindPointAt({19, 1}), &map.m_vecPoints[1]);
  EXPECT_EQ(map.FindPointAt({3, 2}), nullptr);
}

TEST(WorldMap, CellCountZeroKeepsTheCells) {
  testkit::ScratchDir dir;
  ptest::Put("data\\WorldMap.dat", MapFile(20, 15, 32, 5, 9, {}, 1, {}).Get());
  WorldMapData map;
  ASSERT_TRUE(map.Load(kWorldMapPath));
  EXPECT_EQ(map.m_vecCells.size(), 32u * 15u);
}

TEST(WorldMap, GridThatDoesNotFitIsRefused) {
  struct Case {
    const char* what;
    int w, h, pitch, shift, cells;
  };
  const Case cases[] = {
      {"width 0", 0, 2, 1, 0, 2},
      {"negative height", 4, -1, 4, 2, 8},
      {"shift 31", 4, 2, 4, 31, 8},
      {"negative shift", 4, 2, 4, -1, 8},
      {"last cell past the array (shift below the width)", 5, 2, 4, 2, 8},
      {"too few cells", 4, 3, 4, 2, 8},
      {"huge header, few cells", 100000, 100000, 131072, 17, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::ScratchDir dir;
    ptest::Put("data\\WorldMap.dat",
               MapFile(c.w, c.h, c.pitch, c.shift, 0, std::vector<std::int32_t>(static_cast<std::size_t>(c.cells)), 1,
                       {})
                   .Get());
    WorldMapData map;
    testkit::Host().Clear();
    EXPECT_FALSE(LoadWorldMapData(kWorldMapPath)) ;
    EXPECT_TRUE(ptest::ReportHas("data\\WorldMap.dat のロードに失敗！"));
    EXPECT_FALSE(g_bQuit.load());
    EXPECT_EQ(g_WorldMapData.m_nWidth, 20);  // the factory world stays
    EXPECT_EQ(g_WorldMapData.m_vecCells.size(), 32u * 15u);
  }
}

// The stored pitch is information: the cells are found by the shift, and
// the pitch read stays as stored.
TEST(WorldMap, APitchThatDisagreesWithItsShiftIsReadByTheShift) {
  for (int pitch : {8, 5, 0, -1}) {
    SCOPED_TRACE(pitch);
    testkit::ScratchDir dir;
    std::vector<std::int32_t> cells(16, 0);
    cells[1 + (1 << 2)] = 3;  // column 1, row 1 by a shift of 2
    ptest::Put("data\\WorldMap.dat", MapFile(4, 4, pitch, 2, 0, cells, 5, {{3, 3}}).Get());
    WorldMapData map;
    ASSERT_TRUE(map.Load(kWorldMapPath));
    EXPECT_EQ(map.m_nPitch, pitch);
    EXPECT_EQ(map.m_vecCells.At(map.CellIndex(1, 1)), 3);
    ASSERT_EQ(map.m_vecPoints.size(), 1u);
    EXPECT_EQ(map.m_vecPoints[0].m_nX, 3);
  }
}

// A shift whose rows are narrower than the map (5 wide, rows of 4): rows
// share cells, and the file is read as long as the last cell of the last row
// lies in the array (index 4 + (1 << 2) = 8 of 9).
TEST(WorldMap, RowsNarrowerThanTheMapShareTheirCells) {
  testkit::ScratchDir dir;
  std::vector<std::int32_t> cells(9, 0);
  cells[4] = 3;  // column 4 of row 0 and column 0 of row 1
  cells[8] = 2;  // the last cell
  ptest::Put("data\\WorldMap.dat", MapFile(5, 2, 4, 2, 0, cells, 5, {{4, 1}}).Get());
  WorldMapData map;
  ASSERT_TRUE(map.Load(kWorldMapPath));
  EXPECT_EQ(map.m_nWidth, 5);
  EXPECT_EQ(map.m_vecCells.At(map.CellIndex(4, 0)), 3);
  EXPECT_EQ(map.m_vecCells.At(map.CellIndex(0, 1)), 3);
  EXPECT_EQ(map.m_vecCells.At(map.CellIndex(4, 1)), 2);
  EXPECT_EQ(map.m_vecPoints.size(), 1u);
}

TEST(WorldMap, SetSize) {
  WorldMapData map;
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 20; ++x) map.m_vecCells.At(map.CellIndex(x, y)) = x + 100 * y;
  ASSERT_EQ(map.SetSize(33, 10), 1);
  EXPECT_EQ(map.m_nPitch, 64);
  EXPECT_EQ(map.m_nPitchShift, 6);
  EXPECT_EQ(map.m_vecCells.size(), 640u);
  EXPECT_EQ(map.m_vecCells.At(map.CellIndex(19, 9)), 19 + 900);
  EXPECT_EQ(map.m_vecCells.At(map.CellIndex(20, 9)), 0);
  EXPECT_EQ(map.SetSize(0, 5), 0);
  EXPECT_EQ(map.m_nWidth, 33);
  EXPECT_EQ(map.SetSize(-4, 5), 0);
  struct Case {
    int w, pitch, shift;
  };
  for (Case c : {Case{20, 32, 5}, Case{32, 32, 5}, Case{33, 64, 6}, Case{1, 1, 0}, Case{2, 2, 1}}) {
    ASSERT_EQ(map.SetSize(c.w, 3), 1);
    EXPECT_EQ(map.m_nPitch, c.pitch) << c.w;
    EXPECT_EQ(map.m_nPitchShift, c.shift) << c.w;
  }
}

TEST(WorldMap, FindStageEntry) {
  struct Entry {
    const char* file;
    int kind, variation, variable, value;
  };
  struct Case {
    Entry entry;
    const char* name;
    int useVariation, variable, value, expected;
  };
  const Case cases[] = {
      {{"a-1.levx", 0, 0, 1, 0}, "a.", 0, 0, 0, 1},
      {{"a.levx", 0, 0, 1, 0}, "a.", 0, 0, 0, 1},
      {{"abc", 0, 0, 1, 0}, "abc.", 0, 0, 0, 1},
      {{"abc", 0, 0, 1, 0}, "abc", 0, 0, 0, 0},
      {{"A.levx", 0, 0, 1, 0}, "a.", 0, 0, 0, 0},   // case counts
      {{"a-1-1.levx", 0, 0, 1, 0}, "a-1.", 0, 0, 0, 1},
      {{"a.levx", 2, 0, 1, 0}, "a.", 0, 0, 0, 0},   // only stage entries
      {{"a.levx", 0, 1, 3, 4}, "a.", 0, 0, 0, 0},   // variation on, asked off
      {{"a.levx", 0, 1, 3, 4}, "a.", 1, 3, 4, 1},
      {{"a.levx", 0, 1, 3, 4}, "a.", 1, 3, 5, 0},
      {{"a.levx", 0, 0, 3, 4}, "a.", 1, 3, 4, 0},   // variation off, asked on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entry.file << " / " << c.name);
    WorldMapData map;
    WorldMapPoint p;
    WorldMapStageEntry& e = p.m_vecEntries.At(0);
    e.m_strStageFile = c.entry.file;
    e.m_nKind = c.entry.kind;
    e.m_bVariation = c.entry.variation;
    e.m_nVariationVariable = c.entry.variable;
    e.m_nVariationValue = c.entry.value;
    map.m_vecPoints.push_back(p);
    EXPECT_EQ(map.FindStageEntryByFileName(c.name, c.useVariation, c.variable, c.value), c.expected);
  }
}

// The progress record names a stage with the folder it was loaded from; an
// entry may name its file with that folder or without it.
TEST(WorldMap, FindStageEntryByFileName) {
  struct Case {
    const char* entryFile;
    const char* name;
    int expected;
  } cases[] = {
      {"data\\levx\\Stage01.levx", "data\\levx\\Stage01.", 1},
      {"Stage01.levx", "data\\levx\\Stage01.", 1},
      {"data\\levx\\Stage01-1.levx", "Stage01.", 1},
      {"data\\levx-1\\Stage01.levx", "data\\levx-1\\Stage01.", 1},  // a "-1" of the folder is no area
      {"data\\levx\\Stage02.levx", "data\\levx\\Stage01.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entryFile << " / " << c.name);
    WorldMapData map;
    WorldMapPoint p;
    p.m_vecEntries.At(0).m_strStageFile = c.entryFile;
    map.m_vecPoints.push_back(p);
    EXPECT_EQ(map.FindStageEntryByFileName(c.name, 0, 0, 0), c.expected);
  }
}

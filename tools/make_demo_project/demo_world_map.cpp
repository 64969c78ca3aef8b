// The demo's world map: a green island in the sea with mountains, a road
// from the start to the three stages, each opening once the one before is
// cleared.
#include "project/world_map.h"
#include "tools/make_demo_project/demo_project.h"

namespace demo {
namespace {

enum Chip : std::int32_t { kGrass = 0, kRoad, kWater, kMountain, kForest, kBridge, kChipCount };

}  // namespace

WorldMapData MakeWorldMap() {
  WorldMapData map;
  map.m_strName = "デモの島";
  map.m_nStartX = 3;
  map.m_nStartY = 7;
  map.m_nBackColour = 24;  // the sea, beyond the map's edges

  static const char* const kChipNames[kChipCount] = {"草原", "道", "海", "山", "森", "橋"};
  static const std::int32_t kImpassable[kChipCount] = {0, 0, 1, 1, 0, 0};
  map.m_vecChips.clear();
  map.m_vecChips.resize(kChipCount);
  for (int i = 0; i < kChipCount; ++i) {
    map.m_vecChips.At(i).m_strName = kChipNames[i];
    map.m_vecChips.At(i).m_bImpassable = kImpassable[i];
    map.m_vecChips.At(i).m_nCell = i;
  }

  // 20 x 15 grid, row pitch 32. Rows drawn as text: '~' sea, '.' grass,
  // '#' road, '^' mountain, 'T' forest, '=' bridge.
  static const char* const kRows[15] = {
      "~~~~~~~~~~~~~~~~~~~~",
      "~~~~..^^^^...~~~~~~~",
      "~~...^^^^^^....~~~~~",
      "~~..TT^^^^....TT..~~",
      "~..TTT..^.........~~",
      "~..T....###=###...~~",
      "~.......#..~~~#...~~",
      "~..######..~~~#..^~~",
      "~.........~~~.#.^^~~",
      "~..TT.........####.~",
      "~~.TTT..........#.~~",
      "~~~..T..^^......#~~~",
      "~~~~....^^^.....~~~~",
      "~~~~~~.......~~~~~~~",
      "~~~~~~~~~~~~~~~~~~~~",
  };
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 20; ++x) {
      std::int32_t chip = kGrass;
      switch (kRows[y][x]) {
        case '~': chip = kWater; break;
        case '#': chip = kRoad; break;
        case '^': chip = kMountain; break;
        case 'T': chip = kForest; break;
        case '=': chip = kBridge; break;
        default: chip = kGrass; break;
      }
      map.m_vecCells.At(map.CellIndex(x, y)) = chip;
    }

  // Points: stage 1 on the road east of the start, stage 2 at the bridge's
  // end, stage 3 at the far end of the road.
  static const int kPointX[kStageCount] = {6, 14, 16};
  static const int kPointY[kStageCount] = {7, 5, 11};
  static const char* const kCaptions[kStageCount] = {"はじめての道", "森の小道", "岩山の砦"};
  map.m_vecPoints.clear();
  for (int i = 0; i < kStageCount; ++i) {
    WorldMapPoint point;
    point.m_nX = kPointX[i];
    point.m_nY = kPointY[i];
    point.m_strName = kStageNames[i];
    WorldMapStageEntry& entry = point.m_vecEntries.At(0);
    entry.m_nKind = 0;
    entry.m_nIcon = i;
    entry.m_nClearedFlag = i + 1;
    entry.m_nCondFlag = i;  // 0: always open; else the flag set by the stage before
    entry.m_bReplayable = 1;
    // Clearing the last stage clears the game (back to the start of the map);
    // the others are ordinary stages.
    entry.m_nStageValue = i + 1 == kStageCount ? 1 : 0;
    entry.m_strCaption = kCaptions[i];
    entry.m_strStageFile = kStageFiles[i];
    map.m_vecPoints.push_back(point);
  }
  map.Validate();
  return map;
}

}  // namespace demo

// A small story project for whole-program runs of the front end: the
// shell's mini project with the pictures the world map needs, a world map
// whose start cell (9, 7) has stage 1's point to its right (entered
// with button 1), and stage 1: a
// floor, the hero and, in the hero's own cell, a goal item whose taking
// clears the stage. Header-only, so every test program can use it.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/tables.h"
#include "platform/fs.h"
#include "project/world_map.h"
#include "stagedata/flow.h"
#include "stagedata/stage_record.h"
#include "tests/support/byte_builder.h"
#include "tests/support/shell_harness.h"
#include "tests/support/testkit.h"

namespace storyproject {

// An 8-bit picture with stripes of two palette numbers (w a multiple of 4).
inline void WriteFlatPicture(const std::filesystem::path& path, int w, int h, std::uint8_t colour) {
  testkit::ByteBuilder b;
  const int pixels = w * h;
  b.U8('B').U8('M').I32(54 + 1024 + pixels).I32(0).I32(54 + 1024);
  b.I32(40).I32(w).I32(h).I16(1).I16(8).I32(0).I32(pixels).I32(2835).I32(2835).I32(256).I32(0);
  for (int i = 0; i < 256; ++i) b.U8(std::uint8_t(i)).U8(std::uint8_t(255 - i)).U8(std::uint8_t(i / 2)).U8(0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.U8((x / 8 + y / 8) % 2 ? colour : std::uint8_t(colour + 7));
  std::filesystem::create_directories(path.parent_path());
  testkit::WriteFile(path, b.Get());
}

inline void WriteStoryProject(const std::filesystem::path& root) {
  shelltest::WriteMiniProject(root, "Direct3D=0\nWindowMode=1\nShowFps=0\nReplay_AutomaticSave=2\nExit\n");
  WriteFlatPicture(root / "bmp" / "WorldMapChip.bmp", 160, 64, 60);
  WriteFlatPicture(root / "bmp" / "WorldEvent.bmp", 64, 64, 90);
  WriteFlatPicture(root / "bmp" / "Title.bmp", 640, 480, 40);
  const auto previousRoot = platform::WorkRoot();
  platform::SetWorkRoot(root);
  CreateFolderList();

  WorldMapData map;
  map.m_vecChips.resize(2);
  map.m_vecChips.At(1).m_bImpassable = 1;
  map.m_vecChips.At(1).m_nCell = 1;
  WorldMapPoint point;
  point.m_nX = map.m_nStartX + 1;
  point.m_nY = map.m_nStartY;
  point.m_vecEntries.At(0).m_nClearedFlag = 1;
  point.m_vecEntries.At(0).m_bReplayable = 1;
  point.m_vecEntries.At(0).m_bButtonOnly = 1;  // entered with button 1 only
  point.m_vecEntries.At(0).m_strCaption = "はじめの一歩";
  point.m_vecEntries.At(0).m_strStageFile = "Stage01.levx";
  map.m_vecPoints.push_back(point);
  if (!map.Save(kWorldMapPath)) ADD_FAILURE() << "the world map could not be written";

  StageRecord stage;
  stage.m_nWidth = 20;
  stage.m_nHeight = 15;
  stage.m_nScrollLimitRight = 19;
  stage.m_nScrollLimitBottom = 14;
  stage.m_nGameSpeed = 10;
  stage.m_nFps = 60;
  stage.m_nReplayOn = 1;
  stage.m_vecBlockPalette.resize(2);
  BlockDef& floor = stage.m_vecBlockPalette[1];
  floor.m_sGraphic = 1;
  floor.m_byHit = 1;
  for (int x = 0; x < 20; ++x) {
    BlockDef b = floor;
    b.m_sX = static_cast<std::int16_t>(x);
    b.m_sY = 14;
    stage.m_vecPlacedBlocks.push_back(b);
  }
  CharaDef hero;
  hero.m_sGraphic = 1;
  hero.m_byController = 0;
  hero.m_sX = 3;
  hero.m_sY = 13;
  stage.m_vecPlacedCharas.push_back(hero);
  ItemDef goal;
  goal.m_sGraphic = 1;  // an item without a graphic is never taken
  goal.m_byGraphicKind = 2;
  goal.m_sX = 3;
  goal.m_sY = 13;
  FlowCommand clear;
  clear.m_byKind = 2;  // stage clear, to the next stage
  clear.m_byItemFlag = 1;
  clear.m_vecParams.assign(11, 0);
  goal.m_vecTakeCommands.push_back(clear);
  stage.m_vecPlacedItems.push_back(goal);
  if (!stage.Save("data\\levx\\Stage01.levx_001")) ADD_FAILURE() << "the stage could not be written";
  platform::SetWorkRoot(previousRoot);
}

}  // namespace storyproject

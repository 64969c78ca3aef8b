// A small project for whole-program drawing checks: the shell's mini project
// with patterned sheets for every kind of graphic (block, two character
// sheets, item and its mini sheet, shot, icons, an own bitmap in the
// database) and a stage of one screen that shows: a block of each sheet kind
// with its icon, an item of each sheet kind with its icon (one at scale 2),
// a character carrying an item, two characters with distance conditions
// shown as ranges, the hero with its box overlay, and three characters at
// scale 2 from two sheets overlapping each other. Options turn on the hero's
// sight, an invincible hero with a tint, or the project's own transparent
// colour. Header-only, so every test program can use it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "stagedata/flow.h"
#include "stagedata/stage_record.h"
#include "tests/support/byte_builder.h"
#include "tests/support/player_runs.h"
#include "tests/support/shell_harness.h"
#include "tests/support/testkit.h"

namespace drawtest {

namespace fs = std::filesystem;

// The colour of index i in the mini project's pictures: 0 is the
// transparent magenta, the others 3-3-2 (red, green, blue).
inline std::uint32_t MiniColour(int i) {
  if (i == 0) return 0xFF00FF;
  return (std::uint32_t(((i >> 5) & 7) * 36) << 16) | (std::uint32_t(((i >> 2) & 7) * 36) << 8) |
         std::uint32_t((i & 3) * 85);
}

// An 8-bit BMP (bottom-up) of w x h pixels: pixel(x, y) gives an index into
// the colour table colour(i) (0xRRGGBB).
inline std::vector<std::uint8_t> Bmp8(int w, int h, const std::function<int(int, int)>& pixel,
                                      const std::function<std::uint32_t(int)>& colour = MiniColour) {
  const int row = (w + 3) & ~3;
  testkit::ByteBuilder b;
  b.U8('B').U8('M').I32(54 + 1024 + row * h).I32(0).I32(54 + 1024);
  b.I32(40).I32(w).I32(h).I16(1).I16(8).I32(0).I32(row * h).I32(2835).I32(2835).I32(256).I32(0);
  for (int i = 0; i < 256; ++i) b.I32(std::int32_t(colour(i) & 0xFFFFFF));
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) b.U8(std::uint8_t(pixel(x, y)));
    for (int x = w; x < row; ++x) b.U8(0);
  }
  return b.Get();
}

// A 24-bit BMP (bottom-up): pixel(x, y) gives 0xRRGGBB.
inline std::vector<std::uint8_t> Bmp24(int w, int h, const std::function<std::uint32_t(int, int)>& pixel) {
  const int row = (w * 3 + 3) & ~3;
  testkit::ByteBuilder b;
  b.U8('B').U8('M').I32(54 + row * h).I32(0).I32(54);
  b.I32(40).I32(w).I32(h).I16(1).I16(24).I32(0).I32(row * h).I32(2835).I32(2835).I32(0).I32(0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const std::uint32_t c = pixel(x, y);
      b.U8(std::uint8_t(c)).U8(std::uint8_t(c >> 8)).U8(std::uint8_t(c >> 16));
    }
    for (int x = w * 3; x < row; ++x) b.U8(0);
  }
  return b.Get();
}

inline void Write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  testkit::WriteFile(path, bytes);
}

// ---- the sheets (index 0 transparent) ----

// Block sheet: 32-pixel cells, 15 to a column; a frame and a chequer per cell.
inline int BlockPixel(int x, int y) {
  const int a = (x / 32) * 15 + y / 32, cx = x % 32, cy = y % 32;
  if (cx == 0 || cy == 0 || cx == 31 || cy == 31) return 255;
  return ((cx / 8 + cy / 8) % 2) ? 40 + a * 3 : 100 + a * 2;
}
// First character sheet: a body with a left and a right half of different
// colours (a mirrored cell shows), transparent around it.
inline int CharaOnePixel(int x, int y) {
  const int cx = x % 32, cy = y % 32, cell = (x / 32) + (y / 32) * 4;
  if (cx < 4 || cx > 27 || cy < 2) return 0;
  if (cx == 4 || cx == 27 || cy == 2 || cy == 31) return 200;
  return (cx < 16 ? 40 : 80) + (cell * 3 + (cx + cy) / 6) % 6;
}
// Second character sheet: a wide body in horizontal stripes.
inline int CharaTwoPixel(int x, int y) {
  const int cx = x % 32, cy = y % 32;
  if (cx < 1 || cx > 30 || cy < 3) return 0;
  return (cy / 4) % 2 ? 150 : 190;
}
// Shot sheet: 16-pixel cells, a disc in two colours (left and right half).
inline int ShotPixel(int x, int y) {
  const int cx = x % 16 - 8, cy = y % 16 - 8;
  return cx * cx + cy * cy < 30 ? (cx < 0 ? 220 : 230) + (y / 16) % 4 : 0;
}
// Item sheet: per graphic two 32-pixel frames; a diamond.
inline int ItemPixel(int x, int y) {
  const int a = (x / 64) * 15 + y / 32, frame = (x / 32) % 2;
  const int cx = x % 32 - 16, cy = y % 32 - 16;
  if (std::abs(cx) + std::abs(cy) >= 12) return 0;
  return frame ? 60 + a : 180 + a;
}
// Item mini sheet: the item sheet at half size.
inline int ItemMiniPixel(int x, int y) {
  const int a = (x / 32) * 15 + y / 16;
  const int cx = x % 16 - 8, cy = y % 16 - 8;
  return std::abs(cx) + std::abs(cy) < 6 ? 20 + a : 0;
}
// Icons: 32-pixel cells, 15 to a column; a small framed square at the
// top-right corner of the cell.
inline int MarkPixel(int x, int y) {
  const int n = (x / 32) * 15 + y / 32, cx = x % 32, cy = y % 32;
  if (cx < 20 || cy > 11) return 0;
  if (cx == 20 || cy == 11) return 255;
  return 236 + n % 8;
}
// Own bitmap: 32-pixel cells, 4 to a row; nested squares.
inline int OwnPixel(int x, int y) {
  const int b = (x / 32) + (y / 32) * 4, cx = x % 32, cy = y % 32;
  const int d = std::min(std::min(cx, 31 - cx), std::min(cy, 31 - cy));
  if (d < 2) return 0;
  return d % 4 < 2 ? 120 + b * 5 : 10 + b;
}

struct DrawingOptions {
  int sightShape = 0;       // the hero's sight shape (0 the whole screen)
  int sightSize = 0;        // in half blocks
  bool boxOverlay = true;   // the hero's box overlay
  // Non-zero: an enemy with this tint number stands on the hero's cell; the
  // hero hits it at once and it stays invincible.
  int invincibleTint = 0;
  bool compat287 = false;   // the project's switch for the invincible flash
  bool colourAnim8 = false; // the 8-bit palette animation
  int colourAnimStep = 16;  // the animated colours' step
  bool spacePause = false;  // Space opens the pause menu in normal play
  // An item on the hero's cell whose taking clears the stage, and the
  // values the result panel shows (score, time left, play time, HP, SP).
  bool clearAtStart = false;
  std::vector<std::uint8_t> resultItems = {1, 1, 1, 1, 1};
  // Further changes to the database and the stage before they are written.
  std::function<void(ProjectDatabase&)> editDatabase;
  std::function<void(StageRecord&)> editStage;
};

// The accessory picture: the menu cursor at (64, 0), the status icons at
// y 32, the new-record sign at (16, 48), gauge rows below.
inline int AccessoryPixel(int x, int y) {
  if (y < 16) return x >= 64 && x < 80 ? 210 : 0;
  if (y >= 32 && y < 48) return 140 + x / 16;
  if (y >= 48 && y < 64) return x >= 16 && x < 32 && (x + y) % 3 ? 245 : 0;
  return 60 + (y / 2) % 50;
}

// The whole project under root, with "System.ini" text `ini`.
inline void WriteDrawingProject(const fs::path& root, const std::string& ini, const DrawingOptions& o = {}) {
  shelltest::WriteMiniProject(root, ini);
  const fs::path bmp = root / "bmp";
  Write(bmp / "Block.bmp", Bmp8(64, 480, BlockPixel));
  Write(bmp / "Character1.bmp", Bmp8(128, 480, CharaOnePixel));
  Write(bmp / "Character2.bmp", Bmp8(128, 480, CharaTwoPixel));
  Write(bmp / "Shot.bmp", Bmp8(128, 480, ShotPixel));
  Write(bmp / "Item.bmp", Bmp8(128, 480, ItemPixel));
  Write(bmp / "Item_Mini.bmp", Bmp8(64, 240, ItemMiniPixel));
  Write(bmp / "Mark.bmp", Bmp8(64, 480, MarkPixel));
  Write(bmp / "Own.bmp", Bmp8(128, 64, OwnPixel));
  Write(bmp / "Accessory.bmp", Bmp8(128, 224, AccessoryPixel));

  const auto previousRoot = platform::WorkRoot();
  platform::SetWorkRoot(root);
  auto db = std::make_unique<ProjectDatabase>();
  db->m_vecBmpCharaExc.resize(2);
  db->m_vecBmpCharaExc.At(1).m_strFile = "bmp\\Own.bmp";
  if (o.editDatabase) o.editDatabase(*db);
  if (!SaveProjectDatabase(*db)) ADD_FAILURE() << "the database could not be written";
  auto sys = std::make_unique<SystemData>();
  sys->m_bCompat287 = o.compat287 ? 1 : 0;
  sys->m_nColourAnim = o.colourAnimStep;
  sys->m_bColourAnim8 = o.colourAnim8 ? 1 : 0;
  sys->m_bSpacePause = o.spacePause ? 1 : 0;
  if (!sys->Save(kSystemDataPath)) ADD_FAILURE() << "the system data could not be written";

  StageRecord stage;
  stage.m_nWidth = 20;
  stage.m_nHeight = 15;
  stage.m_nScrollLimitRight = 19;
  stage.m_nScrollLimitBottom = 14;
  stage.m_nGameSpeed = 10;
  stage.m_nFps = 60;
  stage.m_nShowStatus = 0;
  stage.m_nDrawByPriority = 0;  // one pass: hero, items, characters, shots
  stage.m_nInvGeneralComputer = 1000;
  stage.m_vecResultItems.clear();
  for (std::uint8_t v : o.resultItems) stage.m_vecResultItems.push_back(v);
  // A background of its own colour (the darkness of a sight is colour 16).
  BackgroundLayer back;
  back.m_nFillColor = 1;
  back.m_nColor = 73;
  stage.m_vecLayers.push_back(back);
  // Body framed in colour 1, box A filled in colour 3, box C framed in colour 6.
  const int modes[4] = {2, 1, 0, 2}, colours[4] = {1, 3, 5, 6};
  for (int i = 0; i < 4; ++i) {
    stage.m_nBoxOverlayMode[i] = o.boxOverlay ? modes[i] : 0;
    stage.m_nBoxOverlayColor[i] = colours[i];
  }

  auto block = [&](int x, int y, int kind, int graphic, int row, int iconShow, int icon) {
    BlockDef b;
    b.m_sX = static_cast<std::int16_t>(x);
    b.m_sY = static_cast<std::int16_t>(y);
    b.m_sGraphic = static_cast<std::int16_t>(graphic);
    b.m_byGraphicKind = static_cast<std::int8_t>(kind);
    b.m_sGraphicRow = static_cast<std::int16_t>(row);
    b.m_byIconShow = static_cast<std::int8_t>(iconShow);
    b.m_sIcon = static_cast<std::int16_t>(icon);
    b.m_byHit = 0;
    stage.m_vecPlacedBlocks.push_back(b);
  };
  for (int x = 0; x < 20; ++x) {
    block(x, 14, 0, 1, 0, 0, 0);
    stage.m_vecPlacedBlocks.back().m_byHit = 1;
  }
  // Row 1: a block of each sheet kind with an icon (the character sheet
  // twice: a plain and a mirrored column), one whose icon is for the editor
  // only, and a second block sheet cell from the sheet's second column.
  block(1, 1, 0, 3, 0, 1, 1);
  block(3, 1, 1, 1, 2, 1, 2);
  block(4, 1, 1, 16, 22, 1, 3);
  block(6, 1, 2, 2, 0, 1, 4);
  block(8, 1, 3, 4, 0, 1, 5);
  block(10, 1, 4, 1, 1, 1, 6);
  block(12, 1, 0, 20, 0, 2, 7);
  block(14, 1, 0, 6, 0, 1, 17);

  auto item = [&](int x, int y, int kind, int graphic, int row, int icon, int scale) {
    ItemDef it;
    it.m_sX = static_cast<std::int16_t>(x);
    it.m_sY = static_cast<std::int16_t>(y);
    it.m_sGraphic = static_cast<std::int16_t>(graphic);
    it.m_byGraphicKind = static_cast<std::int8_t>(kind);
    it.m_sGraphicRow = static_cast<std::int16_t>(row);
    it.m_byIconShow = 1;
    it.m_sIcon = static_cast<std::int16_t>(icon);
    it.m_byScale = static_cast<std::int8_t>(scale);
    it.m_byTakeMode = 2;  // never taken
    stage.m_vecPlacedItems.push_back(it);
  };
  // Item 0 is carried by a character; the others stand on row 4 and row 6.
  item(0, 0, 2, 3, 0, 8, 1);
  item(1, 4, 0, 5, 0, 9, 1);
  item(3, 4, 1, 2, 1, 10, 1);
  item(5, 4, 2, 1, 0, 11, 1);
  item(7, 4, 3, 7, 0, 12, 1);
  item(9, 4, 4, 1, 2, 13, 1);
  item(12, 5, 2, 4, 0, 14, 2);
  if (o.clearAtStart) {
    item(2, 13, 2, 6, 0, 0, 1);
    ItemDef& goal = stage.m_vecPlacedItems.back();
    goal.m_byIconShow = 0;
    goal.m_byTakeMode = 0;
    FlowCommand clear;
    clear.m_byKind = 2;  // stage clear
    clear.m_byItemFlag = 1;
    clear.m_vecParams.assign(11, 0);
    goal.m_vecTakeCommands.push_back(clear);
  }

  auto chara = [&](int x, int y, int graphic, int scale) -> CharaDef& {
    CharaDef c;
    c.m_sX = static_cast<std::int16_t>(x);
    c.m_sY = static_cast<std::int16_t>(y);
    c.m_sGraphic = static_cast<std::int16_t>(graphic);
    c.m_byScale = static_cast<std::int8_t>(scale);
    c.m_nHeldItem = -1;
    c.m_byKind = 2;
    stage.m_vecPlacedCharas.push_back(c);
    return stage.m_vecPlacedCharas.back();
  };
  CharaDef& hero = chara(2, 13, 1, 1);
  hero.m_byController = 0;
  hero.m_byKind = 1;
  hero.m_byDir = 1;
  hero.m_nMaxHp = 100;
  hero.m_bySightShape = static_cast<std::int8_t>(o.sightShape);
  hero.m_bySightSize = static_cast<std::int8_t>(o.sightSize);
  if (o.invincibleTint) {
    hero.m_nPower = 1;
    CharaDef& enemy = chara(2, 13, 3, 1);
    enemy.m_nMaxHp = 1000;
    enemy.m_byInvincibleColor = static_cast<std::int8_t>(o.invincibleTint);
  }
  // The carrier of item 0, facing left.
  chara(5, 13, 2, 1).m_nHeldItem = 0;
  // Two characters whose flows test distance conditions shown as ranges:
  // lines 2 half blocks and 8 pixels either side (colour 2), circles of 3
  // and 5 half blocks (colours 4 and 5); a further range is for the editor
  // only.
  auto range = [](int shape, int halfBlocks, int pixels, int colour, int shown) {
    Condition c;
    c.m_byKind = 7;
    c.m_byDistShape = static_cast<std::uint8_t>(shape);
    c.m_nValue = halfBlocks;
    c.m_sRightVarIndex = static_cast<std::int16_t>(pixels);
    c.m_byLeftItem = static_cast<std::uint8_t>(colour);
    c.m_byLeftSource = static_cast<std::uint8_t>(shown);
    return c;
  };
  auto flowWith = [](std::vector<Condition> conditions) {
    FlowDef f;
    f.m_byTrigger = 1;
    for (auto& c : conditions) f.m_vecConditions.push_back(c);
    return f;
  };
  chara(8, 13, 4, 1).m_vecFlows.push_back(flowWith({range(0, 2, 8, 2, 1), range(3, 1, 0, 7, 2)}));
  chara(16, 11, 5, 1).m_vecFlows.push_back(flowWith({range(6, 3, 0, 4, 1), range(6, 5, 0, 5, 1)}));
  // Three characters at scale 2, overlapping: sheet 1, sheet 2, sheet 1.
  chara(11, 13, 6, 2);
  chara(12, 13, 17, 2);
  chara(13, 13, 7, 2);
  if (o.editStage) o.editStage(stage);
  if (!stage.Save("data\\levx\\draw.levx_001")) ADD_FAILURE() << "the stage could not be written";
  platform::SetWorkRoot(previousRoot);
}

// The project with its own transparent colour (green) and a 24-bit first
// character sheet drawn in green (the background) and magenta (the body).
inline void WriteKeyColourProject(const fs::path& root, const std::string& ini) {
  WriteDrawingProject(root, ini);
  Write(root / "bmp" / "Character1.bmp", Bmp24(128, 480, [](int x, int y) -> std::uint32_t {
          const int cx = x % 32, cy = y % 32;
          return (cx >= 8 && cx < 24 && cy >= 8) ? 0xFF00FF : 0x00FF00;
        }));
  const auto previousRoot = platform::WorkRoot();
  platform::SetWorkRoot(root);
  auto sys = std::make_unique<SystemData>();
  sys->m_bTransColour = 1;
  sys->m_byTransR = 0;
  sys->m_byTransG = 255;
  sys->m_byTransB = 0;
  if (!sys->Save(kSystemDataPath)) ADD_FAILURE() << "the system data could not be written";
  platform::SetWorkRoot(previousRoot);
}

// The window frame of the medium font: one pixel of palette colour 240.
inline constexpr std::uint32_t kWindowFrame = 0xFC9000;  // MiniColour(240)

// The outer frame of a w x h window at (x, y), one pixel thick, on all four
// sides, and nothing of it one pixel further out.
inline void ExpectFramed(const e2e::Frame& f, int x, int y, int w, int h) {
  for (int i = 2; i < w - 2; i += 7) {
    EXPECT_EQ(f.At(x + i, y - 1), kWindowFrame) << "top at " << x + i;
    EXPECT_EQ(f.At(x + i, y + h), kWindowFrame) << "bottom at " << x + i;
  }
  for (int j = 2; j < h - 2; j += 5) {
    EXPECT_EQ(f.At(x - 1, y + j), kWindowFrame) << "left at " << y + j;
    EXPECT_EQ(f.At(x + w, y + j), kWindowFrame) << "right at " << y + j;
  }
  EXPECT_NE(f.At(x - 2, y + h / 2), kWindowFrame);
  EXPECT_NE(f.At(x + w + 1, y + h / 2), kWindowFrame);
  EXPECT_NE(f.At(x + w / 2, y - 2), kWindowFrame);
  EXPECT_NE(f.At(x + w / 2, y + h + 1), kWindowFrame);
}

}  // namespace drawtest

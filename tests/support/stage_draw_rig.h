// A stage scene drawn on a software graphics session for tests: the stage's
// pictures written as patterned BMPs into the scratch folder and loaded into
// the built-in records, fonts of box glyphs (the player's
// MORVANE_TEST_BOX_GLYPHS), and pixel helpers. Header only.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gfx/font.h"
#include "gfx/gfx.h"
#include "platform/fs.h"
#include "tests/support/box_glyphs.h"
#include "tests/support/gfx_modes.h"
#include "tests/support/stage_scene_rig.h"
#include "tests/support/testkit.h"

namespace stagedraw {

using namespace gfxtest;
using testkit::SceneRig;

inline constexpr int kPics = 72;

template <class F>
inline void WritePic(const std::string& rel, int w, int h, F f) {
  std::vector<std::uint8_t> idx(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) idx[std::size_t(y) * std::size_t(w) + std::size_t(x)] = std::uint8_t(f(x, y));
  std::filesystem::create_directories((platform::WorkRoot() / rel).parent_path());
  WriteBmp(platform::WorkRoot() / rel, PalettedPicture(w, h, idx));
}

// A character cell: a body with a left half and a right half of different
// colours (so a mirrored cell shows), a frame and a pattern per cell.
inline int CharaPixel(int x, int y) {
  const int cx = x % 32, cy = y % 32, cell = (x / 32) + (y / 32) * 4;
  if (cx < 4 || cx > 27 || cy < 2) return 0;
  if (cx == 4 || cx == 27 || cy == 2 || cy == 31) return 200;
  return (cx < 16 ? 40 : 80) + (cell * 3 + (cx + cy) / 6) % 6;
}

// The pictures of the stage under the working folder; the built-in records
// created from them.
struct Pictures {
  std::unique_ptr<DDSURFACEDATA[]> pics{new DDSURFACEDATA[kPics]};

  void Load(int i, const char* file, int mirror = 0) {
    ASSERT_EQ(DDCreateSurfaceFromFile(&pics[i], file, 1, nDDBpp, 0, 0, 0, 0, mirror, 0, 0), 0) << file;
  }
  void Make() {
    WritePic("bmp/Block.bmp", 64, 480, [](int x, int y) {
      const int cell = (x / 32) * 15 + y / 32;
      return ((x % 32) / 8 + (y % 32) / 8) % 2 ? 120 + cell % 8 : 130 + cell % 5;
    });
    WritePic("bmp/Character1.bmp", 128, 480, CharaPixel);
    WritePic("bmp/Shot.bmp", 128, 480, [](int x, int y) {
      const int cx = x % 16 - 8, cy = y % 16 - 8;
      return cx * cx + cy * cy < 30 ? (cx < 0 ? 220 : 230) : 0;
    });
    WritePic("bmp/Item.bmp", 128, 480, [](int x, int y) {
      const int cx = x % 32 - 16, cy = y % 32 - 16;
      return std::abs(cx) + std::abs(cy) < 12 ? 180 + (x / 32) * 3 : 0;
    });
    WritePic("bmp/Mark.bmp", 64, 480, [](int x, int y) { return (x % 32 < 8 && y % 32 < 8) ? 250 : 0; });
    WritePic("bmp/Window.bmp", 64, 64, [](int x, int y) { return 20 + (x + y) / 16; });
    WritePic("bmp/StatusWindow.bmp", 640, 20, [](int x, int y) { return y == 19 ? 200 : 24 + x / 80; });
    WritePic("bmp/Accessory.bmp", 128, 224, [](int x, int y) {
      if (y < 16) return x >= 64 && x < 80 ? 210 : 0;
      if (y >= 32 && y < 48) return 140 + x / 16;
      return 60 + (y / 2) % 50;
    });
    WritePic("bmp/Word.bmp", 320, 192, [](int x, int y) { return ((x / 4 + y / 4) % 3) ? 170 + y / 32 : 0; });
    WritePic("bmp/back.bmp", 160, 120, [](int x, int y) { return 100 + ((x / 20 + y / 20) % 2) * 4 + y / 40; });
    Load(2, "bmp\\Block.bmp");
    for (int i : {4, 22}) {
      Load(i, "bmp\\Character1.bmp");
      Load(i + 1, "bmp\\Character1.bmp", 32);
    }
    Load(20, "bmp\\Shot.bmp");
    Load(21, "bmp\\Shot.bmp", 16);
    Load(40, "bmp\\Item.bmp");
    Load(43, "bmp\\Mark.bmp");
    Load(46, "bmp\\Window.bmp");
    Load(47, "bmp\\StatusWindow.bmp");
    Load(50, "bmp\\Accessory.bmp");
    Load(52, "bmp\\Word.bmp");
    // The blank work pictures of the distorting draw modes.
    for (int i : {68, 69}) ASSERT_TRUE(DDCreateSurface(&pics[i], 640, 480, 1, 0, 0, 0, 0));
  }
};

// A scene drawn on a graphics session.
struct DrawRig {
  testkit::ScratchDir dir;
  UseBoxGlyphs boxes;  // before the fonts are made, gone after they are released
  GfxSession session;
  Pictures p;
  Font font, small;
  SceneRig rig;

  DrawRig(Mode mode, const std::vector<std::string>& rows) : session(mode), rig(rows) {
    p.Make();
    font.Create("Box", 0, 16, 0, 16, 250, 0, 0, &p.pics[46], 1, 15, nullptr, 0);
    small.Create("Box", 0, 12, 0, 12, 240, 0, 0, &p.pics[46], 1, 15, nullptr, 0);
    rig.env.builtins = p.pics.get();
    rig.env.builtinCount = kPics;
    rig.env.mainFont = &font;
    rig.env.smallFont = &small;
    rig.scene->SetEnv(rig.env);
  }
  StageScene& s() { return *rig.scene; }
};

inline int CountNot(DDSURFACEDATA* sd, int x, int y, int w, int h, std::uint32_t colour) {
  int n = 0;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i)
      if (Px(sd, i, j) != colour) ++n;
  return n;
}

inline std::uint32_t Colour(Mode m, int index) {
  const auto e = TestPaletteEntry(index);
  return m == Mode::DD8 ? std::uint32_t(index) : Stored(m, (std::uint32_t(e.r) << 16) | (e.g << 8) | e.b);
}

}  // namespace stagedraw


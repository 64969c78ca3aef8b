// The busy frame the drawing benchmarks time, drawn headless through the
// graphics layer: 300 block blits, 50 keyed sprites, 200 glyphs of cached
// text, one full-screen translucent blit and one lens, then presentation.
// Shared by bench_gfx_frame (drawing alone) and bench_stage_play (the play
// step and this frame together).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "gfx/effects.h"
#include "gfx/font.h"
#include "platform/fs.h"
#include "platform/video/presenter.h"

namespace busy_frame {

struct Layer {
  DDSURFACEDATA tiles, sprites, screen;
  Font font;
  bool ok = false;
  Layer(int d3d, int bpp) {
    static bool once = [] {
      std::filesystem::path root = std::filesystem::temp_directory_path() / "morvane_bench_gfx";
      std::filesystem::create_directories(root);
      platform::SetWorkRoot(root);
      setenv("MORVANE_TEST_BOX_GLYPHS", "1", 1);  // the frame's cost, not the installed font's
      return true;
    }();
    (void)once;
    GfxPlatformOptions o;
    SetGfxPlatformOptions(o);
    ok = DDInit(d3d, 0, 640, 480, bpp, 0, d3d ? 1 : 0, 1, 60, 0, nullptr, nullptr, 0);
    if (!ok) return;
    for (int i = 0; i < 256; ++i) BasePalette[std::size_t(i)] = {BYTE(i), BYTE(255 - i), BYTE(i * 7), 0};
    DDSetTransmit(255, 0, 255);
    DDCreateSurface(&tiles, 256, 256, 0, 0, 0, 0, 0);
    DDCreateSurface(&sprites, 256, 256, 1, 0, 0, 0, 0);
    DDCreateSurface(&screen, 640, 480, 0, 0, 0, 0, 0);
    for (int i = 0; i < 64; ++i) DDFillRect(&tiles, (i % 8) * 32, (i / 8) * 32, 32, 32, DWORD(20 + i));
    DDFill(&sprites, 0);
    for (int i = 0; i < 16; ++i) DDFillRect(&sprites, (i % 4) * 64 + 8, (i / 4) * 64 + 8, 48, 48, DWORD(100 + i));
    DDFill(&screen, 50);
    font.Create("ＭＳ ゴシック", 0, 16, 16, 16, 241, 0, 0, nullptr, 1, 240, nullptr, 1);
  }
  ~Layer() {
    font.Release();
    DDReleaseSurface(&tiles);
    DDReleaseSurface(&sprites);
    DDReleaseSurface(&screen);
    DDRelease();
  }
  void Frame(int n) {
    DDSURFACEDATA* bb = &BackBuffer;
    for (int i = 0; i < 300; ++i)
      DDBltFast(bb, (i % 20) * 32, (i / 20) * 32, 32, 32, &tiles, ((i + n) % 8) * 32, (i % 8) * 32, 0);
    for (int i = 0; i < 50; ++i)
      DDBltFast(bb, (i * 53 + n) % 600, (i * 37) % 440, 64, 64, &sprites, (i % 4) * 64, (i / 4 % 4) * 64, 1);
    for (int line = 0; line < 7; ++line)
      font.Draw(bb, 8, 300 + 18 * line, "SCORE 0012345 ＨＰ１００ あいうえおかきくけこ!", 0);
    DDBltHalf(bb, 0, 0, 640, 480, &screen, 0, 0, 0, BlendTable.data());
    DDBltLens(bb, 320, 240, 60, 40, &screen, 320, 240, 0, 0, nullptr);
    if (lpDTCon)
      DDPresent(0, 0, nullptr);
    else
      DDFlipOrCopy(0);
  }
};

}  // namespace busy_frame

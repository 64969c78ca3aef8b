// Stage drawing through the running player (headless, test play of a stage
// file, the last frame dumped): golden frames of a stage that shows every
// kind of block and item sheet with its icon, a character carrying an item,
// distance-condition ranges, the hero's box overlay, a sight shape of each
// kind and characters of two sheets overlapping, under both back-ends at 16
// and 32 bits; the project's own transparent colour at 16 bits; the
// invincible flash of the fixed-function back-end and the 8-bit palette
// animation during a stage.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "tests/support/demo14_runs.h"
#include "tests/support/drawing_project.h"
#include "tests/support/gfx_golden.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

struct ModeRun {
  const char* name;
  const char* ini;
};
// Headless, 32 bits is the desktop's depth (a window); 16 bits runs full screen.
const ModeRun kModes[] = {
    {"DD32", "Direct3D=0\nWindowMode=1\nShowFps=0\nExit\n"},
    {"D3D32", "Direct3D=1\nWindowMode=1\nShowFps=0\nExit\n"},
    {"DD16", "Direct3D=0\nWindowMode=0\nBpp=16\nShowFps=0\nExit\n"},
    {"D3D16", "Direct3D=1\nWindowMode=0\nBpp=16\nShowFps=0\nExit\n"},
};

// One run of the project at `root` for `frames` frames, the last one dumped.
demo14::Run PlayRun(const fs::path& root, int frames) {
  fs::create_directories(root / "run");
  return {{kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", std::to_string(frames), "--dump-frame",
           (root / "frame.bmp").string(), "data/levx/draw.levx"},
          {demo14::RuntimeEnv(root)},
          120000};
}

// Runs every job; the dumped frames in job order (empty frames for failed runs).
std::vector<demo14::Frame> RunAndLoad(const std::vector<fs::path>& roots, const std::vector<demo14::Run>& runs) {
  const auto results = demo14::RunAll(runs, 4);
  std::vector<demo14::Frame> frames(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_TRUE(results[i].exited && results[i].exitCode == 0) << roots[i] << ": " << demo14::Describe(results[i]);
    for (const auto& l : demo14::ReportLinesOf(roots[i])) {
      // Sword and effect entries without a picture (the project's reserved
      // entries) write their line at every stage start.
      if (l == "ソード  読み込み失敗！" || l == "エフェクト  読み込み失敗！") continue;
      EXPECT_EQ(l.find("失敗"), std::string::npos) << roots[i] << ": " << l;
    }
    EXPECT_TRUE(demo14::LoadFrame(roots[i] / "frame.bmp", frames[i])) << roots[i];
  }
  return frames;
}

platform::video::Frame ToVideoFrame(const demo14::Frame& f) {
  platform::video::Frame v;
  v.width = f.width;
  v.height = f.height;
  v.argb.resize(f.pixels.size());
  for (std::size_t i = 0; i < f.pixels.size(); ++i) v.argb[i] = 0xFF000000u | (f.pixels[i] & 0xFFFFFFu);
  return v;
}

// Four frames side by side, two to a row.
platform::video::Frame Tile(const std::array<demo14::Frame, 4>& parts) {
  platform::video::Frame v;
  v.width = 1280;
  v.height = 960;
  v.argb.assign(std::size_t(1280) * 960, 0xFF000000u);
  for (int k = 0; k < 4; ++k) {
    const demo14::Frame& f = parts[std::size_t(k)];
    if (f.width != 640 || f.height != 480) continue;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        v.argb[std::size_t(y + (k / 2) * 480) * 1280 + std::size_t(x + (k % 2) * 640)] = 0xFF000000u | f.At(x, y);
  }
  return v;
}

constexpr int kGoldenFrames = 90;

// What the frames show (reviewed by eye in each mode):
// - row 1 of blocks, left to right: a block-sheet cell with icon 1; a
//   character-sheet cell (row 1, column 2) with icon 2 and the second
//   sheet's cell mirrored (column 22) with icon 3; an item-sheet cell with
//   icon 4; a shot graphic (a disc centred in its cell) with icon 5; the
//   own bitmap's column 1 with icon 6; a block whose icon is for the editor
//   only (no icon); a cell of the block sheet's second column with icon 17;
// - the background is a fill of palette colour 73 (grey-blue);
// - row 4: an item of each sheet kind (block, character, item, shot, own
//   bitmap) with icons 9 to 13; at column 12 an item at scale 2 (stretched)
//   with its icon stretched. The Direct3D-like back-end draws the items in
//   one batch keyed by sheet: the icons (one sheet) follow the block-sheet
//   item and lie under the items of the sheets that come after them (the
//   character and own-bitmap items cover part of their icons); DirectDraw
//   draws each icon over its item;
// - on the floor: the hero (body framed in colour 1, box A filled in colour
//   3, box C framed in colour 6); at column 5 a character facing left with
//   the badge of its carried item (the mini sheet's diamond) above it; at
//   column 8 a character with two vertical range lines (colour 2) and two
//   horizontal ones (colour 7, a range shown only to the editor: a stage
//   file on the command line is the editor's test play), and at column 16
//   one with two range circles: radius 48 (colour 4) and radius 80 (colour
//   5; DirectDraw draws it at radius 64 in a work picture and stretches it,
//   so its outline is coarser there); at columns 11 to 13 three characters at scale 2 from the
//   first, second and first sheet, overlapping: DirectDraw draws them in
//   list order (the right one on top), the Direct3D-like back-end in one
//   batch keyed by sheet (both first-sheet characters, then the striped
//   second-sheet one on top of both);
// - the caption line of a stage test at the bottom.
TEST(StageDrawing, GoldenFramesOfEverySheetKindOverlayAndBatchOrder) {
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<demo14::Run> runs;
  for (const ModeRun& m : kModes) {
    roots.push_back(dir / m.name);
    drawtest::WriteDrawingProject(roots.back(), m.ini);
    runs.push_back(PlayRun(roots.back(), kGoldenFrames));
  }
  const auto frames = RunAndLoad(roots, runs);
  for (std::size_t i = 0; i < std::size(kModes); ++i) {
    SCOPED_TRACE(kModes[i].name);
    ASSERT_EQ(frames[i].width, 640);
    EXPECT_TRUE(gfxtest::MatchesGolden(ToVideoFrame(frames[i]), std::string("stage_drawing_") + kModes[i].name));
  }
}

// The sight shapes 1 to 4 of a hero facing right with a sight of 4 half
// blocks (64 pixels), tiled left to right and top to bottom: a circle
// centred on the hero, a circle ahead of it (reaching the carrier and its
// badge), a square centred on it, a square ahead of it; everything else in
// the mask's colour 16 (green in this palette), the caption line over it.
TEST(StageDrawing, GoldenFramesOfEverySightShape) {
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<demo14::Run> runs;
  for (const ModeRun& m : kModes) {
    for (int shape = 1; shape <= 4; ++shape) {
      roots.push_back(dir / (std::string(m.name) + "_" + std::to_string(shape)));
      drawtest::DrawingOptions o;
      o.sightShape = shape;
      o.sightSize = 4;
      drawtest::WriteDrawingProject(roots.back(), m.ini, o);
      runs.push_back(PlayRun(roots.back(), kGoldenFrames));
    }
  }
  const auto frames = RunAndLoad(roots, runs);
  for (std::size_t i = 0; i < std::size(kModes); ++i) {
    SCOPED_TRACE(kModes[i].name);
    std::array<demo14::Frame, 4> parts;
    for (int k = 0; k < 4; ++k) parts[std::size_t(k)] = frames[i * 4 + std::size_t(k)];
    EXPECT_TRUE(gfxtest::MatchesGolden(Tile(parts), std::string("stage_sight_") + kModes[i].name));
  }
}

// A project with its own transparent colour (green) at 16 bits, in both
// back-ends: the 24-bit character sheet's green is transparent and its
// magenta body is drawn. Magenta is the palette picture's transparent
// colour, which stays the key: the project's colour replaces only the file
// colour by which true-colour pictures are keyed. So the DirectDraw-like
// back-end, whose surfaces are keyed by the key pixel, stores the body one
// step of blue off it (still opaque); the fixed-function back-end's textures
// carry their transparency in the alpha bit and keep the body's magenta.
TEST(StageDrawing, ProjectTransparentColourKeysAt16Bits) {
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<demo14::Run> runs;
  for (const ModeRun& m : {kModes[2], kModes[3]}) {
    roots.push_back(dir / m.name);
    drawtest::WriteKeyColourProject(roots.back(), m.ini);
    runs.push_back(PlayRun(roots.back(), 60));
  }
  const auto frames = RunAndLoad(roots, runs);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(roots[i].filename().string());
    const demo14::Frame& f = frames[i];
    ASSERT_EQ(f.width, 640);
    // The carrier at column 5 of the floor row: its cell is (160, 416).
    const std::uint32_t background = f.At(600, 300);
    const std::uint32_t magenta = i == 0 ? 0xFF00F7u : 0xFF00FFu;
    int body = 0, keyed = 0;
    for (int y = 416; y < 448; ++y)
      for (int x = 160; x < 192; ++x) {
        const bool inBody = x >= 168 && x < 184 && y >= 424;
        if (inBody) body += f.At(x, y) == magenta;
        else keyed += f.At(x, y) == background;
      }
    EXPECT_EQ(body, 16 * 24);
    EXPECT_EQ(keyed, 32 * 32 - 16 * 24);
  }
}

// The invincible flash of the fixed-function back-end: an enemy the hero
// hit stays invincible, drawn with animated colour 3 (red added) when the
// project's switch is on. Its red channel is the DirectDraw picture's plus
// the colour's value, which moves by the system data's step (16) each frame.
TEST(StageDrawing, InvincibleCharacterCyclesTheAnimatedColourAtTheStep) {
  testkit::ScratchDir dir;
  drawtest::DrawingOptions o;
  o.boxOverlay = false;
  o.invincibleTint = 3;
  o.compat287 = true;
  o.colourAnimStep = 16;
  std::vector<fs::path> roots;
  std::vector<demo14::Run> runs;
  const int first = 90;
  for (int k = 0; k < 4; ++k) {
    const ModeRun& m = k == 0 ? kModes[0] : kModes[1];
    roots.push_back(dir / (std::string(m.name) + std::to_string(k)));
    drawtest::WriteDrawingProject(roots.back(), m.ini, o);
    runs.push_back(PlayRun(roots.back(), first + (k == 0 ? 0 : k - 1)));
  }
  const auto frames = RunAndLoad(roots, runs);
  for (const auto& f : frames) ASSERT_EQ(f.width, 640);
  // The enemy's body on the hero's cell (64, 416): its left half.
  std::vector<int> added;
  for (int k = 1; k < 4; ++k) {
    std::set<int> values;
    for (int y = 424; y < 446; ++y)
      for (int x = 70; x < 80; ++x) {
        const std::uint32_t plain = frames[0].At(x, y), tinted = frames[std::size_t(k)].At(x, y);
        EXPECT_EQ(tinted & 0xFFFF, plain & 0xFFFF) << x << "," << y;  // green and blue as they are
        values.insert(int((tinted >> 16) & 0xFF) - int((plain >> 16) & 0xFF));
      }
    ASSERT_EQ(values.size(), 1u) << "one colour added to the whole body";
    added.push_back(*values.begin());
  }
  for (int v : added) EXPECT_EQ(v % 16, 0) << v;
  EXPECT_EQ(std::abs(added[1] - added[0]), 16);
  EXPECT_EQ(std::abs(added[2] - added[1]), 16);
}

// 8-bit DirectDraw with the project's palette animation: palette entries
// 208 to 239 turn in groups of four every 6th frame during a stage. The
// range lines of colour index 2 use entry 216 (no counter of their own in
// this mode); their colour steps through the group's four colours.
TEST(StageDrawing, EightBitPaletteCyclesDuringAStage) {
  testkit::ScratchDir dir;
  drawtest::DrawingOptions o;
  o.colourAnim8 = true;
  std::vector<fs::path> roots;
  std::vector<demo14::Run> runs;
  for (int k = 0; k < 3; ++k) {
    roots.push_back(dir / ("DD8_" + std::to_string(k)));
    drawtest::WriteDrawingProject(roots.back(), "Direct3D=0\nWindowMode=0\nBpp=8\nShowFps=0\nExit\n", o);
    runs.push_back(PlayRun(roots.back(), 90 + 6 * k));
  }
  const auto frames = RunAndLoad(roots, runs);
  std::set<std::uint32_t> group;
  for (int e = 216; e < 220; ++e) group.insert(drawtest::MiniColour(e));
  std::vector<std::uint32_t> seen;
  for (const auto& f : frames) {
    ASSERT_EQ(f.width, 640);
    const std::uint32_t line = f.At(216, 200);
    EXPECT_EQ(group.count(line), 1u) << std::hex << line;
    seen.push_back(line);
  }
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_NE(seen[1], seen[2]);
  EXPECT_NE(seen[0], seen[2]);
}

// The pause menu of free play (Space, the project allowing it): the command
// popup of its three enabled entries ("しゅうりょう", "つづける", "リトライ")
// centred on x 320 at y 272: (6 + 1) x 16 = 112 wide, 3 x 16 high, at x 264,
// framed; the cursor (the accessory's cell (64, 0)) on resume at (264, 288).
TEST(StageDrawing, PausePopupGeometry) {
  testkit::ScratchDir dir;
  drawtest::DrawingOptions o;
  o.spacePause = true;
  std::vector<fs::path> roots;
  std::vector<demo14::Run> runs;
  for (const ModeRun& m : {kModes[0], kModes[1]}) {
    roots.push_back(dir / m.name);
    drawtest::WriteDrawingProject(roots.back(), m.ini, o);
    testkit::WriteText(roots.back() / "keys.txt", "70 SPACE\n71\n");
    runs.push_back(PlayRun(roots.back(), 100));
    runs.back().args.insert(runs.back().args.end() - 1, {"--keys", (roots.back() / "keys.txt").string()});
  }
  const auto frames = RunAndLoad(roots, runs);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(roots[i].filename().string());
    ASSERT_EQ(frames[i].width, 640);
    drawtest::ExpectFramed(frames[i], 264, 272, 112, 48);
    EXPECT_EQ(frames[i].At(264 + 8, 288 + 8), drawtest::MiniColour(210));  // the cursor on row 1
  }
}

// The result panel after a clear in a stage test: the values the stage
// shows (score and play time here) in a window at (336, 224), (8 + 5 + 2) x
// 16 = 240 wide (eight digits of the play time, the five characters of
// "クリア時間", two cells more) and 16 high per value.
TEST(StageDrawing, ResultPanelGeometry) {
  testkit::ScratchDir dir;
  drawtest::DrawingOptions o;
  o.clearAtStart = true;
  o.resultItems = {1, 0, 1, 0, 0};
  std::vector<fs::path> roots;
  std::vector<demo14::Run> runs;
  for (const ModeRun& m : {kModes[0], kModes[1]}) {
    roots.push_back(dir / m.name);
    drawtest::WriteDrawingProject(roots.back(), m.ini, o);
    runs.push_back(PlayRun(roots.back(), 150));
  }
  const auto frames = RunAndLoad(roots, runs);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(roots[i].filename().string());
    ASSERT_EQ(frames[i].width, 640);
    drawtest::ExpectFramed(frames[i], 336, 224, 240, 32);
  }
}

}  // namespace

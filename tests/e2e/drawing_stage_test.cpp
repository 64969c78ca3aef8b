// Stage drawing through the running player (headless, test play of a stage
// file, the last frame dumped): golden frames of a stage that shows every
// kind of block and item sheet with its icon, a character carrying an item,
// distance-condition ranges, the hero's box overlay, a sight shape of each
// kind and characters of two sheets overlapping, under both back-ends at 16
// and 32 bits; lens and blur characters that draw alike in both back-ends,
// and a true-colour project at 16 bits; the project's own transparent colour
// at 16 bits; the invincible flash of the fixed-function back-end and the
// 8-bit palette animation during a stage; the pause popup and the result
// panel; frames with text that need no installed font.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <set>

#include "tests/support/drawing_project.h"
#include "tests/support/effects_project.h"
#include "tests/support/gfx_golden.h"
#include "tests/support/player_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using drawtest::Box;
using drawtest::EffectChara;
using drawtest::EffectsOptions;
using drawtest::kEffectCharas;
using drawtest::kEffectsStage;
using drawtest::ScreenBox;
using drawtest::WriteEffectsProject;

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
e2e::Run PlayRun(const fs::path& root, int frames) {
  fs::create_directories(root / "run");
  return {{kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", std::to_string(frames), "--dump-frame",
           (root / "frame.bmp").string(), "data/levx/draw.levx"},
          {e2e::RuntimeEnv(root)},
          120000};
}

// Runs every job; the dumped frames in job order (empty frames for failed runs).
std::vector<e2e::Frame> RunAndLoad(const std::vector<fs::path>& roots, const std::vector<e2e::Run>& runs) {
  const auto results = e2e::RunAll(runs, 4);
  std::vector<e2e::Frame> frames(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_TRUE(results[i].exited && results[i].exitCode == 0) << roots[i] << ": " << e2e::Describe(results[i]);
    for (const auto& l : e2e::ReportLinesOf(roots[i])) {
      // Sword and effect entries without a picture (the project's reserved
      // entries) write their line at every stage start.
      if (l == "ソード  読み込み失敗！" || l == "エフェクト  読み込み失敗！") continue;
      EXPECT_EQ(l.find("失敗"), std::string::npos) << roots[i] << ": " << l;
    }
    EXPECT_TRUE(e2e::LoadFrame(roots[i] / "frame.bmp", frames[i])) << roots[i];
  }
  return frames;
}

platform::video::Frame ToVideoFrame(const e2e::Frame& f) {
  platform::video::Frame v;
  v.width = f.width;
  v.height = f.height;
  v.argb.resize(f.pixels.size());
  for (std::size_t i = 0; i < f.pixels.size(); ++i) v.argb[i] = 0xFF000000u | (f.pixels[i] & 0xFFFFFFu);
  return v;
}

// Four frames side by side, two to a row.
platform::video::Frame Tile(const std::array<e2e::Frame, 4>& parts) {
  platform::video::Frame v;
  v.width = 1280;
  v.height = 960;
  v.argb.assign(std::size_t(1280) * 960, 0xFF000000u);
  for (int k = 0; k < 4; ++k) {
    const e2e::Frame& f = parts[std::size_t(k)];
    if (f.width != 640 || f.height != 480) continue;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        v.argb[std::size_t(y + (k / 2) * 480) * 1280 + std::size_t(x + (k % 2) * 640)] = 0xFF000000u | f.At(x, y);
  }
  return v;
}

struct DrawMode {
  const char* name;
  const char* ini;
};
// The drawing modes of the effect checks: Direct3D with VSync on, as a
// project's default settings ask.
const DrawMode kDD16{"DD16", "Direct3D=0\nWindowMode=0\nBpp=16\nShowFps=0\nExit\n"};
const DrawMode kDD32{"DD32", "Direct3D=0\nWindowMode=1\nBpp=32\nShowFps=0\nExit\n"};
const DrawMode kD3D16{"D3D16", "Direct3D=1\nWindowMode=0\nBpp=16\nVSync=1\nShowFps=0\nExit\n"};
const DrawMode kD3D32{"D3D32", "Direct3D=1\nWindowMode=1\nBpp=32\nVSync=1\nShowFps=0\nExit\n"};

// Pixels of the box where two frames differ: all of them, and those where
// the second shows something else than the opaque transmit colour. With
// fiveBits, colours count as the same when their top 5 bits of each
// channel are (a 16-bit DirectDraw screen keeps a sixth bit of green, the
// fixed-function back-end's 16-bit textures have 5 bits a channel).
struct Difference {
  int all = 0, notKey = 0;
};
Difference Differing(const e2e::Frame& a, const e2e::Frame& b, const Box& box, bool fiveBits = false) {
  Difference d;
  const std::uint32_t mask = fiveBits ? 0xF8F8F8u : 0xFFFFFFu;
  for (int y = box.y; y < box.y + box.h; ++y)
    for (int x = box.x; x < box.x + box.w; ++x) {
      if ((a.At(x, y) & mask) == (b.At(x, y) & mask)) continue;
      ++d.all;
      d.notKey += b.At(x, y) != 0xFF00FFu;
    }
  return d;
}

// A headless run of the effects stage at root for `frames` frames with the
// keys, the last frame dumped.
e2e::Run EffectsRun(const fs::path& root, int frames, const std::string& keys) {
  return e2e::FrameDumpRun(root, frames, {kEffectsStage}, keys);
}

// A fontconfig set-up that finds no font at all.
void WriteNoFontsConfig(const fs::path& path, const fs::path& cache) {
  testkit::WriteText(path, "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig><dir>" +
                               (path.parent_path() / "no-fonts").string() + "</dir><cachedir>" + cache.string() +
                               "</cachedir></fontconfig>\n");
}

constexpr int kGoldenFrames = 90;

}  // namespace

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
TEST(Drawing, GoldenFramesOfEverySheetKindOverlayAndBatchOrder) {
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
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
TEST(Drawing, GoldenFramesOfEverySightShape) {
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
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
    std::array<e2e::Frame, 4> parts;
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
TEST(Drawing, TheProjectsTransparentColourKeysAt16Bits) {
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const ModeRun& m : {kModes[2], kModes[3]}) {
    roots.push_back(dir / m.name);
    drawtest::WriteKeyColourProject(roots.back(), m.ini);
    runs.push_back(PlayRun(roots.back(), 60));
  }
  const auto frames = RunAndLoad(roots, runs);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(roots[i].filename().string());
    const e2e::Frame& f = frames[i];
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
TEST(Drawing, AnInvincibleCharacterCyclesTheAnimatedColourAtTheStep) {
  testkit::ScratchDir dir;
  drawtest::DrawingOptions o;
  o.boxOverlay = false;
  o.invincibleTint = 3;
  o.compat287 = true;
  o.colourAnimStep = 16;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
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
TEST(Drawing, TheEightBitPaletteCyclesDuringAStage) {
  testkit::ScratchDir dir;
  drawtest::DrawingOptions o;
  o.colourAnim8 = true;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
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
TEST(Drawing, ThePausePopupIsCentredAndFramedWithItsCursorOnResume) {
  testkit::ScratchDir dir;
  drawtest::DrawingOptions o;
  o.spacePause = true;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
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
TEST(Drawing, TheResultPanelIsSizedForItsValues) {
  testkit::ScratchDir dir;
  drawtest::DrawingOptions o;
  o.clearAtStart = true;
  o.resultItems = {1, 0, 1, 0, 0};
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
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

// What the frame shows (reviewed by eye): on the grey-blue background and
// the floor, the hero at the left by a block; then a character of the first
// sheet with a lens of depth 4 over its middle (its cell magnified about the
// centre); at scale 2 a character under a lens of depth 10 set off by
// (2, 3) doubled, reaching over the floor; a striped character of the second
// sheet blurred with strength 0 (not drawn at all); one blurred with
// strength 2; and a lens character at scale 2 drawn last, after each of the
// others has used the work picture. A lens shows only its disc. Under the
// fixed-function back-end at 32 bits the characters draw as under
// DirectDraw: every frame taken from the work picture is the character's
// own, pixel for pixel. That includes a lens's rim, where the lens reads one pixel
// beyond the frame into a part of the work picture no frame was drawn
// into: both back-ends skip what is there (the fixed-function one's render
// targets start filled with the opaque transmit colour, which must not
// show as a magenta ring).
TEST(Drawing, GoldenLensAndBlurCharactersEqualInBothBackEnds) {
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const DrawMode& m : {kDD32, kD3D32}) {
    roots.push_back(dir / m.name);
    WriteEffectsProject(roots.back(), m.ini);
    runs.push_back(EffectsRun(roots.back(), 60, "1\n"));
  }
  const auto frames = RunAndLoad(roots, runs);
  ASSERT_EQ(frames[0].width, 640);
  ASSERT_EQ(frames[1].width, 640);
  EXPECT_TRUE(gfxtest::MatchesGolden(ToVideoFrame(frames[0]), "drawing_modes_effects_DD32"));
  EXPECT_TRUE(gfxtest::MatchesGolden(ToVideoFrame(frames[1]), "drawing_modes_effects_D3D32"));
  for (const EffectChara& c : kEffectCharas) {
    SCOPED_TRACE(::testing::Message() << "character at column " << c.x);
    const Difference d = Differing(frames[0], frames[1], ScreenBox(c));
    EXPECT_EQ(d.all, 0);
  }
}

// A true-colour project at 16 bits (its own transparent colour green, as
// the project's system data gives it): the key stays the palette picture's
// magenta, and the project's colour is the file colour that true-colour
// pictures are keyed by. So the 24-bit sheet's green is transparent and its
// stripes show, and the 8-bit sheets, drawn for the palette picture's
// magenta, keep their key: no magenta box and no green anywhere (the
// characters run no effects here). Both back-ends draw the same stage, to
// the 5 bits a channel that both keep.
TEST(Drawing, ATrueColourProjectAt16BitsDrawsTheSameInBothBackEnds) {
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const DrawMode& m : {kDD16, kD3D16}) {
    roots.push_back(dir / m.name);
    EffectsOptions o;
    o.trueColour = true;
    o.effects = false;
    WriteEffectsProject(roots.back(), m.ini, o);
    runs.push_back(EffectsRun(roots.back(), 60, "1\n"));
  }
  const auto frames = RunAndLoad(roots, runs);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(roots[i].filename().string());
    ASSERT_EQ(frames[i].width, 640);
    std::map<std::uint32_t, int> colours;
    for (std::uint32_t p : frames[i].pixels) ++colours[p & 0xF8F8F8u];
    EXPECT_EQ(colours[0x00F800u], 0) << "the project's transparent colour shows";
    EXPECT_EQ(colours[0xF800F8u], 0) << "an 8-bit picture's key colour shows";
    auto shown = [&](const Box& box, const std::function<bool(std::uint32_t)>& is) {
      int n = 0;
      for (int y = box.y; y < box.y + box.h; ++y)
        for (int x = box.x; x < box.x + box.w; ++x) n += is(frames[i].At(x, y));
      return n;
    };
    // The striped second-sheet character shows its red stripes.
    EXPECT_GT(shown(ScreenBox(kEffectCharas[2]), [](std::uint32_t p) { return p == 0xFF0000u; }), 100);
    // Every character is drawn, and the background shows around it where
    // its cell is keyed (8-bit sheets and the 24-bit one alike).
    const std::uint32_t background = frames[i].At(600, 100);
    for (const EffectChara& c : kEffectCharas) {
      const Box box = ScreenBox(c);
      const int drawn = shown(box, [&](std::uint32_t p) { return p != background; });
      EXPECT_GT(drawn, box.w * box.h / 8) << "character at column " << c.x;
      EXPECT_LT(drawn, box.w * box.h) << "character at column " << c.x;
    }
  }
  // The caption line at the bottom is text, drawn by each back-end's own
  // font route; the stage above it is the same.
  EXPECT_EQ(Differing(frames[0], frames[1], {0, 0, 640, 448}, true).all, 0);
}

// The first stage of the demo, 60 frames in: the status line shows the
// stage's text and digits drawn by its fonts.
TEST(Drawing, FramesWithTextNeedNoInstalledFont) {
  testkit::ScratchDir dir;
  const fs::path config = dir / "no-fonts.conf";
  WriteNoFontsConfig(config, dir / "fc-cache");
  struct Case {
    const char* name;
    bool boxes;
    bool noFonts;
  };
  const Case cases[] = {{"fonts", false, false}, {"no-fonts", false, true}, {"boxes", true, false},
                        {"boxes-no-fonts", true, true}};
  std::vector<e2e::Run> runs;
  std::vector<fs::path> roots;
  for (const Case& c : cases) {
    roots.push_back(dir / c.name);
    e2e::CopyDemo(roots.back());
    std::vector<std::string> env = {e2e::RuntimeEnv(roots.back())};
    if (c.boxes) env.push_back("MORVANE_TEST_BOX_GLYPHS=1");
    if (c.noFonts) env.push_back("FONTCONFIG_FILE=" + config.string());
    runs.push_back({{kPlayer, "-C", roots.back().string(), "--headless", "--unpaced", "--frames", "60",
                     "--dump-frame", (roots.back() / "frame.bmp").string(), "data/levx/Stage01.levx"},
                    env});
  }
  const auto results = e2e::RunAll(runs, 4);
  std::vector<e2e::Frame> frames(std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    e2e::ExpectCleanRun(roots[i], results[i]);
    ASSERT_TRUE(e2e::LoadFrame(roots[i] / "frame.bmp", frames[i])) << cases[i].name;
  }
  // The frame has text: taking the fonts away changes it.
  EXPECT_NE(frames[0].pixels, frames[1].pixels);
  // The player draws the box glyphs instead of the font's...
  EXPECT_NE(frames[2].pixels, frames[0].pixels);
  // ...and they are the same without any font.
  EXPECT_EQ(frames[2].pixels, frames[3].pixels);
}

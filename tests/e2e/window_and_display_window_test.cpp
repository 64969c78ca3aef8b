// The player's window and screen: at each zoom under Xvfb, what the window
// shows (its --dump-frame) is the headless frame of the same run, every
// screen pixel a zoom x zoom block, whether the zoom came from the first
// start (the largest that fits the desktop) or from the right button
// stepping through the zooms, and the zoom is kept for the next start; a
// stored window size of 1280 x 480 is kept; full screen hides the pointer
// outside dialogs; the start-up setting "DD_VideoStretch" chooses the
// surface set of stretched blits.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "shell/boot_records.h"
#include "tests/support/drawing_project.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/run_trace.h"
#include "tests/support/shell_harness.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using e2e::ExpectCleanRun;
using e2e::Field;
using e2e::FrameDumpRun;
using e2e::LinesOf;
using e2e::RunAllClean;
using e2e::RunRows;
using e2e::Setups;
using e2e::SoundLoggedRun;
using e2e::SoundsIn;
using e2e::TracedGameRun;
using shelltest::ProcessResult;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// A 24-bit bottom-up BMP as the dump writes it: width, height and the
// pixels as 0xRRGGBB, top row first. Empty when it is not one.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;
  std::uint32_t At(int x, int y) const { return rgb[std::size_t(y) * width + x]; }
};

Image ReadBmp(const fs::path& file) {
  const auto bytes = testkit::ReadFile(file);
  Image img;
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return img;
  auto u32 = [&](std::size_t off) {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + off, 4);
    return v;
  };
  const int w = int(u32(18)), h = int(u32(22));
  const std::size_t rowBytes = (std::size_t(w) * 3 + 3) & ~std::size_t(3);
  if (w <= 0 || h <= 0 || bytes[28] != 24 || bytes.size() < 54 + rowBytes * std::size_t(h)) return img;
  img.width = w;
  img.height = h;
  img.rgb.resize(std::size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = bytes.data() + 54 + rowBytes * std::size_t(h - 1 - y);
    for (int x = 0; x < w; ++x)
      img.rgb[std::size_t(y) * w + x] = std::uint32_t(row[3 * x]) | std::uint32_t(row[3 * x + 1]) << 8 |
                                        std::uint32_t(row[3 * x + 2]) << 16;
  }
  return img;
}

// "" when `window` is `screen` at `zoom` times exactly; else the first difference.
std::string ZoomMismatch(const Image& window, const Image& screen, int zoom) {
  if (window.width != screen.width * zoom || window.height != screen.height * zoom)
    return "window " + std::to_string(window.width) + "x" + std::to_string(window.height) + ", want zoom " +
           std::to_string(zoom);
  int bad = 0;
  std::string first;
  for (int y = 0; y < window.height; ++y)
    for (int x = 0; x < window.width; ++x)
      if (window.At(x, y) != screen.At(x / zoom, y / zoom) && bad++ == 0)
        first = "first difference at (" + std::to_string(x) + "," + std::to_string(y) + ")";
  return bad ? first + ", " + std::to_string(bad) + " pixels differ" : "";
}

// Window.dat's five numbers: x, y, client width, client height, maximised.
std::vector<std::int32_t> Placement(const fs::path& root) {
  auto bytes = testkit::ReadFile(root / "user_data/Window.dat");
  std::vector<std::int32_t> v;
  // version word, field count, five fields
  for (std::size_t off = 8; off + 4 <= bytes.size() && v.size() < 5; off += 4) {
    std::int32_t x;
    std::memcpy(&x, bytes.data() + off, 4);
    v.push_back(x);
  }
  return v;
}

const char* const kStage = "data/levx/Stage01.levx";

void WriteIni(const fs::path& root, const std::string& text) {
  e2e::ReplaceFile(root / "System.ini", std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Runs f with the work root at root.
template <class F>
void AtRoot(const fs::path& root, F f) {
  const auto previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  testkit::ResetStageGlobals();
  f();
  platform::SetWorkRoot(previous);
}

constexpr const char* kDrawStage = "data/levx/draw.levx";

}  // namespace

TEST(WindowAndDisplay, XvfbTheWindowShowsTheFrameAtEachZoom) {
  if (!shelltest::ProgramExists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  // Room for zoom 3 (1920x1440) and no more.
  shelltest::XvfbServer x("2560x1600x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  testkit::ScratchDir dir;
  // The frame-rate text shows measured times, which differ from run to run.
  shelltest::WriteMiniProject(dir.Path(), "Direct3D=0\nWindowMode=1\nShowFps=0\nExit\n");
  const std::string frames = "40";
  auto headless = shelltest::RunProcess({kPlayer, "-C", dir.Path().string(), "--headless", "--unpaced", "--frames",
                                         frames, "--dump-frame", (dir / "headless.bmp").string()},
                                        {e2e::RuntimeEnv(dir.Path())});
  ASSERT_TRUE(headless.exited && headless.exitCode == 0) << e2e::Describe(headless);
  const Image screen = ReadBmp(dir / "headless.bmp");
  ASSERT_EQ(screen.width, 640);
  // The screen has a picture to zoom, not one colour.
  ASSERT_GT(std::set<std::uint32_t>(screen.rgb.begin(), screen.rgb.end()).size(), 2u);
  // The headless desktop's placement is not this one's: the first window
  // run starts as a first start.
  fs::remove_all(dir / "user_data");

  // Each run starts from the zoom the last one saved: the first at the
  // largest, then the right button steps past it to 1, then to 2.
  struct Step {
    const char* keys;
    int zoom;
  };
  const Step steps[] = {{"", 3}, {"10 RBUTTON\n11\n", 1}, {"10 RBUTTON\n11\n", 2}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.zoom);
    const fs::path shot = dir / ("window" + std::to_string(s.zoom) + ".bmp");
    std::vector<std::string> args = {kPlayer, "-C", dir.Path().string(), "--assume-active", "--frames", frames,
                                     "--dump-frame", shot.string()};
    if (*s.keys) {
      testkit::WriteText(dir / "keys.txt", s.keys);
      args.insert(args.end(), {"--keys", (dir / "keys.txt").string()});
    }
    auto r = shelltest::RunProcess(args, x.WindowEnv({e2e::RuntimeEnv(dir.Path()),
                                                std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP}),
                                   60000);
    ASSERT_TRUE(r.exited && r.exitCode == 0) << e2e::Describe(r);
    EXPECT_EQ(ZoomMismatch(ReadBmp(shot), screen, s.zoom), "");
  }
}

TEST(WindowAndDisplay, XvfbTheZoomIsKeptAndTheWindowShowsTheHeadlessFrame) {
  if (!shelltest::ProgramExists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  shelltest::XvfbServer x("1920x1080x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  testkit::ScratchDir dir;
  // The frame-rate text shows measured times, which differ from run to run.
  shelltest::WriteMiniProject(dir.Path(), "Direct3D=0\nWindowMode=1\nShowFps=0\nExit\n");
  auto windowed = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = {kPlayer, "-C", dir.Path().string(), "--assume-active"};
    args.insert(args.end(), extra.begin(), extra.end());
    // Xvfb has no graphics card: SDL's software renderer draws the window.
    // Under the sanitizers the display's system libraries (D-Bus, the GL
    // driver SDL loads for X) keep memory to the end and run threads the
    // thread sanitizer cannot see into; the headless runs check our own.
    return shelltest::RunProcess(args,
                                 x.WindowEnv({e2e::RuntimeEnv(dir.Path()),
                                              std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP}),
                                 60000);
  };
  // A first start opens centred at the largest zoom (2 on 1920x1080).
  ProcessResult first = windowed({"--frames", "20"});
  ASSERT_TRUE(first.exited);
  EXPECT_EQ(first.exitCode, 0);
  EXPECT_EQ(Placement(dir.Path()), (std::vector<std::int32_t>{320, 60, 1280, 960, 0}));
  auto lines = e2e::ReportLinesOf(dir.Path());
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(lines[8], "Display : (1920,1080)");
  EXPECT_EQ(lines[10], "VSync : 0");
  EXPECT_EQ(lines[11], "Mode : Window");
  // The right button steps the zoom past the largest back to 1; the next start keeps it.
  testkit::WriteText(dir / "keys.txt", "10 RBUTTON\n11\n");
  ProcessResult click = windowed({"--frames", "30", "--keys", (dir / "keys.txt").string()});
  EXPECT_EQ(click.exitCode, 0);
  EXPECT_EQ(Placement(dir.Path()), (std::vector<std::int32_t>{640, 60, 640, 480, 0}));
  // What the window shows at zoom 1 equals the headless frame, pixel for pixel.
  ProcessResult shown = windowed({"--frames", "30", "--dump-frame", (dir / "window.bmp").string()});
  EXPECT_EQ(shown.exitCode, 0);
  EXPECT_EQ(Placement(dir.Path()), (std::vector<std::int32_t>{640, 60, 640, 480, 0}));
  ProcessResult headless = shelltest::RunProcess(
      {kPlayer, "-C", dir.Path().string(), "--headless", "--unpaced", "--frames", "30", "--dump-frame",
       (dir / "headless.bmp").string()},
      {e2e::RuntimeEnv(dir.Path())});
  ASSERT_EQ(headless.exitCode, 0);
  auto a = testkit::ReadFile(dir / "window.bmp");
  auto b = testkit::ReadFile(dir / "headless.bmp");
  ASSERT_EQ(a.size(), 54u + 640u * 480u * 3u);
  EXPECT_TRUE(a == b);
}

// Window mode 1 keeps a stored size whose width is whole 640s and height
// whole 480s, each its own multiple: 1280 x 480 stays 1280 x 480.
TEST(WindowAndDisplay, AStoredWindowOf1280By480IsKept) {
  testkit::ScratchDir scratch;
  RunRows(scratch.Path(), {{"window 1280 x 480", [](const fs::path& dir) {
    shelltest::WriteMiniProject(dir, "Direct3D=0\nWindowMode=1\nShowFps=0\nExit\n");
    AtRoot(dir, [] {
      WindowPlacement p;
      p.m_nX = 100;
      p.m_nY = 20;
      p.m_nWidth = 1280;
      p.m_nHeight = 480;
      fs::create_directories(platform::WorkRoot() / "user_data");
      EXPECT_TRUE(p.Save(WindowPlacementPath));
    });
    return std::vector<e2e::Run>{TracedGameRun(dir, "", 20)};
  }, [](const fs::path& dir, const std::vector<shelltest::ProcessResult>& r) {
    e2e::ExpectCleanRun(dir, r[0]);
    WindowPlacement back;
    AtRoot(dir, [&] { ASSERT_TRUE(back.Load(WindowPlacementPath)); });
    EXPECT_EQ(back.m_nWidth, 1280);
    EXPECT_EQ(back.m_nHeight, 480);
    EXPECT_EQ(back.m_nX, 100);
    EXPECT_EQ(back.m_nY, 20);
  }}});
}

// Full screen: the pointer is hidden from the start and shown only while
// the replay-save question is open; a window never touches it.
TEST(WindowAndDisplay, FullScreenHidesThePointerOutsideDialogs) {
  testkit::ScratchDir dir;
  const fs::path full = dir / "full", window = dir / "window";
  e2e::CopyDemo(full);
  e2e::CopyDemo(window);
  WriteIni(full, "Direct3D=1\nWindowMode=0\nBpp=32\nReplay_On=2\nExit\n");
  WriteIni(window, "Direct3D=1\nWindowMode=1\nBpp=32\nReplay_On=2\nExit\n");
  const std::string keys = "1\n120 F1\n121\n";
  const auto results = e2e::RunAll({SoundLoggedRun(full, keys, 200, {kStage}, "105 click 1002\n"),
                                    SoundLoggedRun(window, keys, 200, {kStage}, "105 click 1002\n")},
                                      2);
  ExpectCleanRun(full, results[0]);
  ExpectCleanRun(window, results[1]);
  auto pointerLines = [](const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& l : LinesOf(root / "trace.txt"))
      if (l.rfind("pointer", 0) == 0) out.push_back(l);
    return out;
  };
  EXPECT_EQ(pointerLines(full), (std::vector<std::string>{"pointer hidden", "pointer shown", "pointer hidden"}));
  EXPECT_TRUE(pointerLines(window).empty());
  EXPECT_EQ(SoundsIn(full / "sounds.txt", 120, 120), std::vector<int>{1}) << "the question was not asked";
}

// The start-up setting reaches the stage: under DirectDraw stretched blits
// take the first surface set (character sheets from picture 4) when it is
// on, the second (from picture 22) otherwise; the fixed-function back-end
// always takes the second.
TEST(WindowAndDisplay, TheVideoStretchSettingChoosesTheSurfaceSet) {
  struct Case {
    const char* name;
    std::string ini;
    const char* chips;
  };
  const Case cases[] = {
      {"dd-on", "Direct3D=0\nWindowMode=1\nShowFps=0\nDD_VideoStretch=1\nExit\n", "4"},
      {"dd-off", "Direct3D=0\nWindowMode=1\nShowFps=0\nDD_VideoStretch=0\nExit\n", "22"},
      {"d3d-on", "Direct3D=1\nWindowMode=1\nShowFps=0\nDD_VideoStretch=1\nExit\n", "22"},
  };
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const Case& c : cases) {
    roots.push_back(dir / c.name);
    drawtest::WriteDrawingProject(roots.back(), c.ini);
    runs.push_back(FrameDumpRun(roots.back(), 10, {kDrawStage}));
  }
  RunAllClean(roots, runs);
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const auto setups = Setups(roots[i]);
    ASSERT_EQ(setups.size(), 1u) << cases[i].name;
    EXPECT_EQ(Field(setups[0], "chips"), cases[i].chips) << cases[i].name << ": " << setups[0];
  }
}

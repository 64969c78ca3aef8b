// The player's window at each zoom, under Xvfb: what the window shows (its
// --dump-frame) is the headless frame of the same run, every screen pixel a
// zoom x zoom block, whether the zoom came from the first start (the largest
// that fits the desktop) or from the right button stepping through the zooms.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "tests/support/player_runs.h"
#include "tests/support/shell_harness.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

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

}  // namespace

TEST(WindowZoom, XvfbWindowShowsTheFrameAtEachZoom) {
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

// The title's menu after a loss of the drawing surfaces
// (MORVANE_TEST_DEVICE_LOSS), headless: the menu, drawn once into a surface
// of the title's own, is drawn again, so the frame after the loss is the
// frame of a run without it: DirectDraw in a window at 32 bits and full
// screen at 8, Direct3D in a window.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/player_runs.h"
#include "tests/support/shell_harness.h"
#include "tests/support/story_project.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

}  // namespace

TEST(WindowAndDisplay, TheTitleMenuComesBackAfterALoss) {
  testkit::ScratchDir dir;
  struct Mode {
    const char* name;
    const char* ini;
  };
  // Headless, the desktop has 32 bits: 32 bits runs in a window, 8 bits
  // full screen. Direct3D (in a window, where it restores a lost device by
  // itself) re-creates the menu surface blank and the title draws it again.
  const Mode modes[] = {
      {"DD32", "Direct3D=0\nWindowMode=1\nBpp=32\nShowFps=0\nExit\n"},
      {"DD8", "Direct3D=0\nWindowMode=0\nBpp=8\nShowFps=0\nExit\n"},
      {"D3D32", "Direct3D=1\nWindowMode=1\nBpp=32\nVSync=1\nShowFps=0\nExit\n"},
  };
  constexpr int kFrames = 90, kLossFrame = 60;  // the loss after the fade-in
  std::vector<e2e::Run> runs;
  for (const Mode& m : modes) {
    for (int loss : {-1, kLossFrame}) {
      const fs::path root = dir / (std::string(m.name) + (loss < 0 ? "_kept" : "_lost"));
      shelltest::WriteMiniProject(root, m.ini);
      storyproject::WriteFlatPicture(root / "bmp" / "Title.bmp", 640, 480, 40);
      std::vector<std::string> env = {"MORVANE_TEST_BOX_GLYPHS=1"};
      if (loss >= 0) env.push_back("MORVANE_TEST_DEVICE_LOSS=" + std::to_string(loss));
      runs.push_back(
          e2e::TracedRun(kPlayer, root, "", kFrames, {"--dump-frame", (root / "last.bmp").string()}, env));
    }
  }
  const auto results = e2e::RunAll(runs, 6);
  for (std::size_t i = 0; i < std::size(modes); ++i) {
    SCOPED_TRACE(modes[i].name);
    const fs::path kept = dir / (std::string(modes[i].name) + "_kept");
    const fs::path lost = dir / (std::string(modes[i].name) + "_lost");
    e2e::ExpectCleanRun(kept, results[2 * i]);
    e2e::ExpectCleanRun(lost, results[2 * i + 1]);
    e2e::Frame a, b;
    ASSERT_TRUE(e2e::LoadFrame(kept / "last.bmp", a));
    ASSERT_TRUE(e2e::LoadFrame(lost / "last.bmp", b));
    ASSERT_EQ(a.width, b.width);
    int differing = 0;
    for (std::size_t k = 0; k < a.pixels.size(); ++k) differing += (a.pixels[k] & 0xFFFFFFu) != (b.pixels[k] & 0xFFFFFFu);
    EXPECT_EQ(differing, 0) << "the frame after the loss is not that of a run without it";
  }
}

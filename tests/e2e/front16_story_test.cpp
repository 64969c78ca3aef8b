// The story path through the whole program, headless with scripted keys:
// title, new game on slot 1, the world map, a stage cleared, back on the map
// with the slot written, the map menu's save, the title, and continue.
#include <gtest/gtest.h>

#include <set>

#include "core/record.h"
#include "progress/progress_data.h"
#include "tests/support/player_runs.h"
#include "tests/support/story_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

using e2e::KeyPlan;

// Distinct colours of a dumped 24-bit frame.
std::size_t ColoursOf(const std::vector<std::uint8_t>& bmp) {
  std::set<std::uint32_t> colours;
  for (std::size_t i = 54; i + 2 < bmp.size(); i += 3)
    colours.insert(std::uint32_t(bmp[i]) | std::uint32_t(bmp[i + 1]) << 8 | std::uint32_t(bmp[i + 2]) << 16);
  return colours.size();
}

TEST(Front16Story, XvfbTitleAndWorldMapAreDrawn) {
  if (!shelltest::ProgramExists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  shelltest::XvfbServer x("1920x1080x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  testkit::ScratchDir dir;
  storyproject::WriteStoryProject(dir.Path());
  testkit::WriteText(dir / "keys.txt", "60 Z\n61\n100 Z\n101\n");
  fs::create_directories(dir / "run");
  auto windowed = [&](int frames, const char* dump) {
    return shelltest::RunProcess(
        {kPlayer, "-C", dir.Path().string(), "--assume-active",
         "--frames", std::to_string(frames), "--keys", (dir / "keys.txt").string(), "--dump-frame",
         (dir / dump).string()},
        x.WindowEnv({"XDG_RUNTIME_DIR=" + (dir / "run").string()}),
        60000);
  };
  shelltest::ProcessResult title = windowed(50, "title.bmp");
  EXPECT_EQ(title.exitCode, 0);
  shelltest::ProcessResult map = windowed(220, "map.bmp");
  EXPECT_EQ(map.exitCode, 0);
  const auto titleBmp = testkit::ReadFile(dir / "title.bmp");
  const auto mapBmp = testkit::ReadFile(dir / "map.bmp");
  // The window's frame at its zoom (whole multiples of 640 x 480).
  ASSERT_GE(titleBmp.size(), 54u + 640u * 480u * 3u);
  ASSERT_EQ(mapBmp.size(), titleBmp.size());
  EXPECT_GT(ColoursOf(titleBmp), 1u);
  EXPECT_GT(ColoursOf(mapBmp), 2u) << "chips, the point and the lives window";
  EXPECT_NE(titleBmp, mapBmp);
}

}  // namespace

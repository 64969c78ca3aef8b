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

TEST(Front16Story, NewGameStageClearSaveAndContinue) {
  testkit::ScratchDir dir;
  storyproject::WriteStoryProject(dir.Path());
  constexpr int kScene = 150;  // a fade-out and the next scene's fade-in
  KeyPlan plan;
  plan.At(60).Press("Z", 40).Press("Z");                       // new game, slot 1
  plan.At(200).Press("RIGHT").Press("Z").Press("UP").Press("Z");  // onto the point, "ステージに挑む"
  plan.At(600).Press("Z").Press("Z");                          // leaves the result screen
  plan.At(950).Press("LEFT").Press("X", kScene);               // a step, the map menu
  plan.Press("Z", 20).Press("Z").Press("UP").Press("Z").Press("X", 20);  // save on slot 1
  plan.Press("DOWN").Press("DOWN").Press("DOWN").Press("Z", 20).Press("UP").Press("Z", kScene);  // the title
  plan.Press("DOWN").Press("Z", 20).Press("Z", kScene);        // continue from slot 1
  plan.Press("X", kScene).Press("Z", 20).Press("DOWN").Press("Z").Press("UP").Press("Z", 30);  // save on slot 2
  testkit::WriteText(dir / "keys.txt", plan.Text());
  fs::create_directories(dir / "run");
  shelltest::ProcessResult r = shelltest::RunProcess(
      {kPlayer, "-C", dir.Path().string(), "--headless", "--unpaced", "--frames", std::to_string(plan.Frame() + 30), "--keys",
       (dir / "keys.txt").string()},
      {"XDG_RUNTIME_DIR=" + (dir / "run").string()}, 120000);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0);

  // Slot 1: written on the way back from the stage, then by the map menu
  // after one step to the left of the stage's point.
  ProgressData first;
  ASSERT_TRUE(e2e::LoadStorySlot(dir.Path(), "Story01.dat", first));
  EXPECT_EQ(first.m_nSaveSlot, 0);
  EXPECT_EQ(first.m_nAutoSave, 1);
  EXPECT_EQ(first.m_nMapX, 9);
  EXPECT_EQ(first.m_nMapY, 7);
  // The clear reached the progress record: the stage's score entry.
  ASSERT_EQ(first.m_vecStageScores.Count(), 1);
  EXPECT_EQ(first.m_vecStageScores.At(0).m_strKey, "data\\levx\\Stage01.");
  // Slot 2: saved after continue, from the position slot 1 restored.
  ProgressData second;
  ASSERT_TRUE(e2e::LoadStorySlot(dir.Path(), "Story02.dat", second));
  EXPECT_EQ(second.m_nMapX, 9);
  EXPECT_EQ(second.m_nMapY, 7);
  EXPECT_EQ(second.m_nSaveSlot, 1);
  // The play was saved as a replay ("Replay_AutomaticSave=2": every play).
  std::vector<std::string> replays;
  for (const auto& e : fs::directory_iterator(dir / "user_data/rcdx")) replays.push_back(e.path().filename().string());
  ASSERT_EQ(replays.size(), 1u);
  EXPECT_NE(replays[0].find("_Stage01"), std::string::npos) << replays[0];
  EXPECT_EQ(replays[0].substr(replays[0].size() - 9), ".rcdx_992") << replays[0];
}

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

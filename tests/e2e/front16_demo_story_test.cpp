// The bundled demo played through its front end, headless with scripted
// keys: new game on slot 1, the walk to stage 1's point on the world map,
// the stage cleared, back on the map, the map menu's save, the title and
// continue; the three stages to the game's clear; the options file written when the options are left; and the
// demo's title and world map in a window under Xvfb.
#include <gtest/gtest.h>

#include "platform/fs.h"
#include "progress/progress_data.h"
#include "project/user_options.h"
#include "tests/support/player_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using e2e::Frame;
using e2e::KeyPlan;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;
// A fade-out and the next scene's fade-in.
constexpr int kScene = 150;

// On a stage's point with its start question open ("やっぱりやめる"
// chosen): "ステージに挑む", the stage cleared by its key script, the result
// left, back on the map.
void PlayStageFromTheMap(KeyPlan& plan, const char* file) {
  plan.Press("UP").Press("Z");
  // The stage's first frame comes 11 frames after the question is
  // answered (the map's fade-out), and its "STAGE n" caption holds the
  // play for 80 frames more than a test play from the command line.
  const int origin = plan.Frame() - 15 + 11 + 80;
  const e2e::StagePlay* stage = e2e::FindStagePlay(file);
  const int cleared = origin + e2e::StageClearEnd(*stage);
  plan.Append(e2e::StageClearKeys(*stage, origin), cleared);
  plan.Press("Z", 20).Press("Z", 240);
}

// The demo's world map: the hero starts at (3, 7) on the road; stage 1's
// point lies three cells east, and stepping on it opens the start question
// at once (not cleared, not entered by button).
void NewGameToStageOne(KeyPlan& plan) {
  plan.At(60).Press("Z", 40).Press("Z");                          // new game, slot 1
  plan.At(260).Press("RIGHT").Press("RIGHT").Press("RIGHT", 50);  // onto stage 1's point
  PlayStageFromTheMap(plan, "data/levx/Stage01.levx");
}

KeyPlan DemoStoryPlan() {
  KeyPlan plan;
  NewGameToStageOne(plan);
  plan.Press("LEFT").Press("X", kScene);                       // a step west, the map menu
  plan.Press("Z", 20).Press("Z").Press("UP").Press("Z").Press("X", 20);  // save on slot 1
  plan.Press("DOWN").Press("DOWN").Press("DOWN").Press("Z", 20).Press("UP").Press("Z", kScene);  // the title
  plan.Press("DOWN").Press("Z", 20).Press("Z", kScene);        // continue from slot 1
  plan.Press("X", kScene).Press("Z", 20).Press("DOWN").Press("Z").Press("UP").Press("Z", 30);  // save on slot 2
  return plan;
}

// Plays the plan headless on the game at root to its last frame: the run
// ends in order, with no checked-index or loading fault reported.
void PlayThrough(const fs::path& root, const KeyPlan& plan, int timeoutMs) {
  testkit::WriteText(root / "keys.txt", plan.Text());
  const shelltest::ProcessResult r = shelltest::RunProcess(
      {kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", std::to_string(plan.Frame()), "--keys",
       (root / "keys.txt").string()},
      {e2e::RuntimeEnv(root)}, timeoutMs);
  EXPECT_TRUE(r.exited && r.exitCode == 0) << e2e::Describe(r);
  for (const auto& l : e2e::ErrorLines(e2e::ReportLinesOf(root))) ADD_FAILURE() << l;
}

TEST(Front16DemoStory, NewGameClearsStageOneSavesAndContinues) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  e2e::CopyDemo(root);
  PlayThrough(root, DemoStoryPlan(), 600000);

  // Slot 1: written on the way back from the stage, then by the map menu
  // one step west of stage 1's point.
  ProgressData first;
  ASSERT_TRUE(e2e::LoadStorySlot(root, "Story01.dat", first));
  EXPECT_EQ(first.m_nSaveSlot, 0);
  EXPECT_EQ(first.m_nMapX, 5);
  EXPECT_EQ(first.m_nMapY, 7);
  // The clear reached the progress: stage 1's cleared flag (which opens
  // stage 2's point), its score entry and the score of its coins.
  ASSERT_GT(first.m_vecCleared.Count(), 2);
  EXPECT_EQ(first.m_vecCleared.At(1), 1);
  EXPECT_EQ(first.m_vecCleared.At(2), 0);
  ASSERT_EQ(first.m_vecStageScores.Count(), 1);
  EXPECT_EQ(first.m_vecStageScores.At(0).m_strKey, "data\\levx\\Stage01.");
  EXPECT_GT(first.m_nScore, 0);
  EXPECT_EQ(first.m_nInStage, 0);
  // Slot 2: saved after continue, from the position slot 1 restored.
  ProgressData second;
  ASSERT_TRUE(e2e::LoadStorySlot(root, "Story02.dat", second));
  EXPECT_EQ(second.m_nSaveSlot, 1);
  EXPECT_EQ(second.m_nMapX, 5);
  EXPECT_EQ(second.m_nMapY, 7);
  EXPECT_EQ(second.m_vecCleared.At(1), 1);
  EXPECT_EQ(second.m_nScore, first.m_nScore);

}

// The whole story: stage 1, then along the road and over the bridge to
// stage 2 (opened by stage 1's clear), down to stage 3, whose clear clears
// the game: the cleared flags start again, the hero stands on the map's
// start cell, the clear count goes up; the slot is written on the way back.
TEST(Front16DemoStory, TheThreeStagesClearTheGame) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  e2e::CopyDemo(root);
  KeyPlan plan;
  NewGameToStageOne(plan);
  for (const char* step : {"RIGHT", "RIGHT", "UP", "UP", "RIGHT", "RIGHT", "RIGHT", "RIGHT", "RIGHT", "RIGHT"})
    plan.Press(step);
  plan.At(plan.Frame() + 35);
  PlayStageFromTheMap(plan, "data/levx/Stage02.levx");
  for (const char* step : {"DOWN", "DOWN", "DOWN", "DOWN", "RIGHT", "RIGHT", "DOWN", "DOWN"}) plan.Press(step);
  plan.At(plan.Frame() + 35);
  PlayStageFromTheMap(plan, "data/levx/Stage03.levx");
  PlayThrough(root, plan, 900000);
  ProgressData slot;
  ASSERT_TRUE(e2e::LoadStorySlot(root, "Story01.dat", slot));
  EXPECT_EQ(slot.m_nClearCount, 1);
  EXPECT_EQ(slot.m_nMapX, 3);
  EXPECT_EQ(slot.m_nMapY, 7);
  ASSERT_GT(slot.m_vecCleared.Count(), 3);
  EXPECT_EQ(slot.m_vecCleared.At(0), 1);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(slot.m_vecCleared.At(i), 0) << i;
  // Each stage's best score, kept through the game's clear.
  ASSERT_EQ(slot.m_vecStageScores.Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_GT(slot.m_vecStageScores.At(i).m_nBestScore, 0) << i;
}

// The player in an 800 x 600 window on Xvfb (zoom 1, so the dump is the
// 640 x 480 frame itself), on the title (frame 50) or, after new game on
// slot 1, on the world map (frame 250).
TEST(Front16DemoStory, XvfbShowsTheTitleAndTheWorldMap) {
  if (!shelltest::ProgramExists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  shelltest::XvfbServer x("800x600x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  testkit::ScratchDir dir;
  std::vector<e2e::Run> runs;
  for (const char* name : {"title", "map"}) {
    const fs::path root = dir / name;
    e2e::CopyDemo(root);
    testkit::WriteText(root / "keys.txt", "60 Z\n61\n100 Z\n101\n");
    runs.push_back({{kPlayer, "-C", root.string(),
                     "--assume-active", "--frames", std::string(name) == "title" ? "50" : "250", "--keys",
                     (root / "keys.txt").string(), "--dump-frame", (root / "shot.bmp").string()},
                    x.WindowEnv({e2e::RuntimeEnv(root), "SDL_AUDIODRIVER=dummy"}),
                    90000});
  }
  const auto results = e2e::RunAll(runs, 1);
  Frame title, map;
  for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i].exitCode, 0) << "run " << i;
  ASSERT_TRUE(e2e::LoadFrame(dir / "title" / "shot.bmp", title));
  ASSERT_TRUE(e2e::LoadFrame(dir / "map" / "shot.bmp", map));
  ASSERT_EQ(title.width, 640);
  ASSERT_EQ(map.width, 640);
  // "TINY ADVENTURE" and "- DEMO -" of the title picture, above the menu.
  EXPECT_TRUE(e2e::ShowsPicturePart(title, "bmp/Title.bmp", 40, 50, 560, 110, 40, 50));
  EXPECT_GE(e2e::ColourCount(title), 8) << "a blank frame";
  // The road chip east of the hero at the start (3, 7), the map centred on
  // the hero.
  EXPECT_TRUE(e2e::ShowsPicturePart(map, "bmp/WorldMapChip.bmp", 32, 0, 32, 32, 320, 224));
  EXPECT_GE(e2e::ColourCount(map), 8) << "a blank frame";
}

}  // namespace

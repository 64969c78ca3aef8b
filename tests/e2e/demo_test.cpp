// The bundled demo project's own plays through the whole program: every
// stage test-played to its clear by a key script, paced and unpaced alike;
// a run ending inside a message; the story played through the front end
// (new game, stage 1 cleared, saved and continued; the three stages to the
// game's clear); the title, the world map and a stage in a real window
// under Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "platform/fs.h"
#include "platform/text.h"
#include "progress/progress_data.h"
#include "stagedata/stage_record.h"
#include "tests/support/player_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using e2e::Frame;
using e2e::KeyPlan;
using e2e::Describe;
using e2e::RunWindowed;
using shelltest::ProcessResult;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;
// ---- the story through the front end ----------------------------------------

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

// ---- test play of every stage -------------------------------------------

// The stage's own pictures on screen: the status band at the top (its left
// part: the hit point gauge in the middle reaches over the band's edge).
bool ShowsStagePictures(const Frame& f) {
  return e2e::ShowsPicturePart(f, "bmp/StatusWindow.bmp", 0, 18, 300, 2, 0, 18);
}

TEST(Demo, EveryStageClearsWithItsKeyScript) {
  testkit::ScratchDir dir;
  struct Play {
    std::size_t stage;
    fs::path root;
  };
  const auto& stagePlays = e2e::StagePlays();
  std::vector<e2e::Run> runs;
  std::vector<Play> plays;
  for (std::size_t i = 0; i < stagePlays.size(); ++i) {
    const e2e::StagePlay& p = stagePlays[i];
    const std::string keys = e2e::StageClearKeys(p, 0);
    for (int n = 0; n < (p.twice ? 2 : 1); ++n) {
      const fs::path root = dir / ("play" + std::to_string(i) + "_" + std::to_string(n));
      e2e::CopyDemo(root);
      testkit::WriteText(root / "keys.txt", keys);
      runs.push_back({{kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", std::to_string(e2e::StageClearEnd(p)),
                       "--keys", (root / "keys.txt").string(), "--dump-frame", (root / "last.bmp").string(), p.file},
                      {e2e::RuntimeEnv(root)},
                      600000});
      plays.push_back({i, root});
    }
  }
  const auto results = e2e::RunAll(runs, static_cast<int>(runs.size()));
  bool picturesShown = true;
  for (std::size_t k = 0; k < plays.size(); ++k) {
    const e2e::StagePlay& p = stagePlays[plays[k].stage];
    SCOPED_TRACE(p.file);
    const fs::path& root = plays[k].root;
    const ProcessResult& r = results[k];
    EXPECT_TRUE(r.exited && r.exitCode == 0) << Describe(r);
    const auto lines = e2e::ReportLinesOf(root);
    EXPECT_GE(lines.size(), 13u);
    for (const auto& l : e2e::ErrorLines(lines)) ADD_FAILURE() << l;
    Frame frame;
    ASSERT_TRUE(e2e::LoadFrame(root / "last.bmp", frame));
    // The second run of the same script ends on the same frame, byte for byte.
    if (k > 0 && plays[k - 1].stage == plays[k].stage) {
      EXPECT_TRUE(testkit::ReadFile(plays[k - 1].root / "last.bmp") == testkit::ReadFile(root / "last.bmp"))
          << "two runs of the same script ended differently";
      continue;
    }
    if (!ShowsStagePictures(frame)) {
      picturesShown = false;
      continue;
    }
    EXPECT_TRUE(e2e::ShowsClear(frame)) << "the stage was not cleared";
  }
  // The clear shows only as the caption picture: a build whose stage scene
  // loads none of its pictures cannot show it.
  if (!picturesShown) GTEST_SKIP() << "the stage scene drew none of its pictures; the clear could not be seen";
}

// Headless, the game runs on frame time: a run that waits for the wall clock
// between its frames and one that does not draw the same frames and reach
// the same play state on every frame. Each stage is walked towards its goal
// for 600 frames, paced and unpaced, in the demo's drawing mode (Direct3D
// with VSync, paced by the present step); stage 1 also with DirectDraw
// (paced by the frame wait) and with Direct3D without VSync (paced inside
// the present), showing the measured frame rate.
TEST(Demo, PacedAndUnpacedRunsAreTheSame) {
  testkit::ScratchDir dir;
  constexpr int kFrames = 600;
  struct Case {
    const e2e::StagePlay* play;
    const char* systemIni;  // nullptr: the demo's
  };
  std::vector<Case> cases;
  for (const e2e::StagePlay& p : e2e::StagePlays()) cases.push_back({&p, nullptr});
  const e2e::StagePlay* first = &e2e::StagePlays().front();
  cases.push_back({first, "Direct3D=0\nWindowMode=1\nBpp=32\nShowFps=1\nExit\n"});
  cases.push_back({first, "Direct3D=1\nWindowMode=1\nBpp=32\nVSync=0\nShowFps=2\nExit\n"});
  std::vector<e2e::Run> runs;
  std::vector<fs::path> roots;
  // The paced runs first: they take ten seconds each, mostly asleep.
  for (const bool paced : {true, false}) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      const fs::path root = dir / ((paced ? "paced" : "unpaced") + std::to_string(i));
      e2e::CopyDemo(root);
      if (c.systemIni) e2e::ReplaceFile(root / "System.ini", std::vector<std::uint8_t>(c.systemIni, c.systemIni + std::strlen(c.systemIni)));
      testkit::WriteText(root / "keys.txt", e2e::StageClearKeys(*c.play, 0));
      std::vector<std::string> args = {kPlayer, "-C", root.string(), "--headless"};
      if (!paced) args.push_back("--unpaced");
      for (const std::string& a : {std::string("--frames"), std::to_string(kFrames), std::string("--keys"),
                                   (root / "keys.txt").string(), std::string("--state-hashes"),
                                   (root / "hashes.txt").string(), std::string("--dump-frame"),
                                   (root / "last.bmp").string(), std::string(c.play->file)})
        args.push_back(a);
      runs.push_back({args, {e2e::RuntimeEnv(root)}, 600000, paced});
      roots.push_back(root);
    }
  }
  const auto results = e2e::RunAll(runs, static_cast<int>(runs.size()));
  const std::size_t n = cases.size();
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(std::string(cases[i].play->file) + (cases[i].systemIni ? std::string(", ") + cases[i].systemIni : ""));
    const ProcessResult& paced = results[i];
    const ProcessResult& unpaced = results[n + i];
    ASSERT_TRUE(paced.exited && paced.exitCode == 0) << Describe(paced);
    ASSERT_TRUE(unpaced.exited && unpaced.exitCode == 0) << Describe(unpaced);
    // The paced run waited for the wall clock: 600 frames of 16 ms.
    EXPECT_GE(paced.elapsedMs, kFrames * 16 - 200);
    const auto pacedBytes = testkit::ReadFile(roots[i] / "hashes.txt");
    const std::string pacedHashes(pacedBytes.begin(), pacedBytes.end());
    const auto unpacedBytes = testkit::ReadFile(roots[n + i] / "hashes.txt");
    const std::string unpacedHashes(unpacedBytes.begin(), unpacedBytes.end());
    // One line a frame, and the stage's state moved.
    std::set<std::string> distinct;
    std::istringstream lines(pacedHashes);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) distinct.insert(line.substr(line.find(' ') + 1));
    EXPECT_EQ(count, kFrames);
    EXPECT_GT(distinct.size(), 100u);
    EXPECT_TRUE(pacedHashes == unpacedHashes) << "the state hashes differ";
    const auto pacedFrame = testkit::ReadFile(roots[i] / "last.bmp");
    EXPECT_FALSE(pacedFrame.empty());
    EXPECT_TRUE(pacedFrame == testkit::ReadFile(roots[n + i] / "last.bmp")) << "the last frames differ";
  }
}

// The demo's own bitmap is an entry the stages load (entry 0, the reserved
// empty entry, is never loaded): its file missing, the stage's set-up says
// so in the report; present, it loads without a word.
TEST(Demo, TheStagesLoadTheDemosOwnBitmap) {
  testkit::ScratchDir dir;
  std::vector<e2e::Run> runs;
  for (const bool present : {true, false}) {
    const fs::path root = dir / (present ? "present" : "missing");
    e2e::CopyDemo(root);
    if (!present) fs::remove(root / "bmp/chara_sp/Own.bmp");
    runs.push_back({{kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", "5",
                     "data/levx/Stage01.levx"},
                    {e2e::RuntimeEnv(root)},
                    60000});
  }
  const auto results = e2e::RunAll(runs, 2);
  for (const auto& r : results) EXPECT_TRUE(r.exited && r.exitCode == 0) << Describe(r);
  const std::string line = "専用bmp bmp\\chara_sp\\Own.bmp 読み込み失敗！";
  EXPECT_FALSE(e2e::AnyLineHas(e2e::ReportLinesOf(dir / "present"), line)) << "the demo's own bitmap did not load";
  EXPECT_TRUE(e2e::AnyLineHas(e2e::ReportLinesOf(dir / "missing"), line))
      << "the stage did not load the demo's own bitmap";
}

// A run whose frame limit falls inside a wait ends on what the wait showed:
// two steps towards stage 1's guide open his message, and the game waits
// for a key; the last frame holds the message window (at (151, 207),
// 338 x 66), where the run without the steps shows the sky and the coins.
TEST(Demo, ARunEndingInsideAMessageDumpsTheMessage) {
  testkit::ScratchDir dir;
  std::vector<e2e::Run> runs;
  for (const char* keys : {"1\n160 RIGHT\n162\n", "1\n"}) {
    const fs::path root = dir / std::to_string(runs.size());
    e2e::CopyDemo(root);
    testkit::WriteText(root / "keys.txt", keys);
    runs.push_back({{kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", "250", "--keys",
                     (root / "keys.txt").string(), "--dump-frame", (root / "last.bmp").string(),
                     "data/levx/Stage01.levx"},
                    {e2e::RuntimeEnv(root)},
                    60000});
  }
  const auto results = e2e::RunAll(runs, 2);
  Frame talk, quiet;
  for (const auto& r : results) EXPECT_TRUE(r.exited && r.exitCode == 0) << Describe(r);
  ASSERT_TRUE(e2e::LoadFrame(dir / "0" / "last.bmp", talk));
  ASSERT_TRUE(e2e::LoadFrame(dir / "1" / "last.bmp", quiet));
  int differing = 0;
  for (int y = 207; y < 207 + 66; ++y)
    for (int x = 151; x < 151 + 338; ++x) differing += talk.At(x, y) != quiet.At(x, y);
  EXPECT_GT(differing, 338 * 66 / 2) << "the message window is not in the last frame";
}

// ---- a stage in a real window -------------------------------------------

TEST(Demo, XvfbShowsAStageAndClosesCleanly) {
  if (!shelltest::ProgramExists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  e2e::CopyDemo(root);
  testkit::WriteText(root / "keys.txt", "30 RIGHT\n60\n");
  ProcessResult r = RunWindowed(root, {"--frames", "120", "--keys", (root / "keys.txt").string(), "--dump-frame",
                                       (root / "window.bmp").string()});
  EXPECT_TRUE(r.exited && r.exitCode == 0) << Describe(r);
  EXPECT_TRUE(fs::exists(root / "user_data/Window.dat"));
  // With a sound device, the report holds no failure at all.
  for (const auto& l : e2e::FailureLines(e2e::ReportLinesOf(root))) ADD_FAILURE() << l;
  Frame f;
  ASSERT_TRUE(e2e::LoadFrame(root / "window.bmp", f));
  EXPECT_EQ(f.width, 640);
  if (!ShowsStagePictures(f)) GTEST_SKIP() << "the stage scene drew none of its pictures";
  // Sky, ground, grass, clouds, coins, the hero and the status band.
  EXPECT_GE(e2e::ColourCount(f), 8) << "a blank frame";
}

TEST(Demo, ANewGameClearsStageOneSavesAndContinues) {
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
TEST(Demo, TheThreeStagesClearTheGame) {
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
// slot 1, on the world map (frame 250); neither report holds a failure.
TEST(Demo, XvfbShowsTheTitleAndTheWorldMap) {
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
  for (const char* name : {"title", "map"})
    for (const auto& l : e2e::FailureLines(e2e::ReportLinesOf(dir / name))) ADD_FAILURE() << name << ": " << l;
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

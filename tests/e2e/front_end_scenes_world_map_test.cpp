// The world map and its menu through the running player: on the small
// story project, the best score under a stage's title is the one the slot
// recorded for that stage, and the hero turns towards a step that a wall
// refuses (the frame shows it; the stage start keeps it in the slot); a save
// menu stored with one entry shows that entry alone; the save list of a
// game without a slot takes a Down on its first frame to slot 1; world-map entries
// naming their stages with their folder count towards the best-score total;
// the title and the world map in a real window under Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/fs.h"
#include "progress/progress_data.h"
#include "progress/project_settings.h"
#include "progress/save_slots.h"
#include "progress/stage_adapters.h"
#include "project/world_map.h"
#include "tests/support/drawing_project.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/story_project.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using e2e::Frame;
using e2e::KeyPlan;
using namespace roomproject;
using e2e::ChangeSystemData;
using e2e::RunRows;
using e2e::TracedGameRun;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;
constexpr int kScene = 150;  // a fade-out and the next scene's fade-in

// Runs `f` with the work root at `root` and the story project's settings
// (a 20 x 15 map), as the player has them.
template <class F>
void AtRoot(const fs::path& root, F f) {
  FrontProjectSettings settings;
  settings.mapWidth = 20;
  settings.mapHeight = 15;
  SetFrontProjectSettings(settings);
  UseCharaDefForCarriedCharacters();  // a slot carries whole character definitions
  const fs::path previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  f();
  platform::SetWorkRoot(previous);
  SetFrontProjectSettings(FrontProjectSettings{});
}

e2e::Run PlayerRun(const fs::path& root, const KeyPlan& plan, int frames) {
  testkit::WriteText(root / "keys.txt", plan.Text());
  return {{kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", std::to_string(frames), "--keys",
           (root / "keys.txt").string(), "--dump-frame", (root / "last.bmp").string()},
          {e2e::RuntimeEnv(root)},
          120000};
}

Frame LastFrame(const fs::path& root) {
  Frame f;
  EXPECT_TRUE(e2e::LoadFrame(root / "last.bmp", f)) << root;
  return f;
}

// The bounds (x0, y0, x1, y1), ends excluded, of the pixels that differ
// between two frames; x0 = -1 when none do.
struct Box {
  int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
};
Box Differences(const Frame& a, const Frame& b) {
  Box box;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (a.At(x, y) == b.At(x, y)) continue;
      if (box.x0 < 0) box = {x, y, x + 1, y + 1};
      box.x0 = std::min(box.x0, x);
      box.y0 = std::min(box.y0, y);
      box.x1 = std::max(box.x1, x + 1);
      box.y1 = std::max(box.y1, y + 1);
    }
  return box;
}

// Slot 1 of the story project with the hero on stage 1's point (10, 7),
// stage 1 cleared, and `score` recorded as the best score of the stage
// file `stageFile` as the stage end records it (under the key of the path
// the stage was read from); no score for a score of 0.
void WriteSlot(const fs::path& root, const char* stageFile, int score) {
  fs::create_directories(root / "user_data/story");
  AtRoot(root, [&] {
    ProgressData p;
    ResetProgress(p, 2);
    p.m_nMapX = 10;
    p.m_nMapY = 7;
    p.m_nLives = 3;
    p.m_nSaveSlot = 0;
    p.m_vecCleared.At(1) = 1;
    if (score > 0) {
      p.SetCurrentStage(stageFile, 0, 0, 0);
      p.RecordStageScore(p.m_strStageBase, p.m_strScoreKey, 0, 0, 0, score);
    }
    SaveSlotList list(kSaveSlotCount);
    ASSERT_TRUE(SaveProgressSlot(p, 0, list));
  });
}

// Continue from slot 1: the map shows the hero on stage 1's point with the
// stage's title "はじめの一歩" (6 characters) and, when the slot holds a
// best score for the stage, "スコア" (screen text 2, 3 characters) and the
// score one line lower. With a best score the title moves up from y 204 to
// 184 and the score's window, 16 x (3 + digits) wide, is centred on x 304
// at y 204. The best score 420 and 421 frames differ in the score's last
// digit only; a score recorded for another stage shows nothing: the frame
// is the one of a slot without scores.
TEST(FrontEndScenes, TheBestScoreShownIsTheOneTheSlotRecordedForTheStage) {
  testkit::ScratchDir dir;
  struct Case {
    const char* name;
    const char* stageFile;
    int score;
  };
  const Case cases[] = {{"best420", "data\\levx\\Stage01.levx_001", 420},
                        {"best421", "data\\levx\\Stage01.levx_001", 421},
                        {"other", "data\\levx\\Stage02.levx_001", 420},
                        {"none", "", 0}};
  KeyPlan plan;
  plan.At(60).Press("DOWN").Press("Z", 20).Press("Z", kScene);  // continue from slot 1
  std::vector<e2e::Run> runs;
  for (const Case& c : cases) {
    const fs::path root = dir / c.name;
    storyproject::WriteStoryProject(root);
    WriteSlot(root, c.stageFile, c.score);
    runs.push_back(PlayerRun(root, plan, plan.Frame()));
  }
  const auto results = e2e::RunAll(runs, 4);
  for (std::size_t i = 0; i < runs.size(); ++i) e2e::ExpectCleanRun(dir / cases[i].name, results[i]);
  const Frame best420 = LastFrame(dir / "best420"), best421 = LastFrame(dir / "best421");
  const Frame other = LastFrame(dir / "other"), none = LastFrame(dir / "none");
  ASSERT_EQ(best420.width, 640);

  // The score's window: 16 x (3 + 3) = 96 wide at x 304 - 48, y 204; its
  // last digit cell is the window's last 16 pixels.
  const Box digit = Differences(best420, best421);
  ASSERT_GE(digit.x0, 0) << "the best score is not shown";
  EXPECT_GE(digit.x0, 256 + 80);
  EXPECT_LE(digit.x1, 256 + 96);
  EXPECT_GE(digit.y0, 204);
  EXPECT_LE(digit.y1, 204 + 16);

  // With a best score the title and the score take the lines 184 and 204;
  // without, the title alone is at 204: the frames differ there only.
  const Box lines = Differences(best420, none);
  ASSERT_GE(lines.x0, 0);
  EXPECT_GE(lines.y0, 184 - 4);
  EXPECT_LE(lines.y1, 204 + 16 + 4);

  EXPECT_TRUE(other.pixels == none.pixels) << "a score of another stage is shown";
}

// The accessory picture with a colour of its own for each facing of the
// map's hero (down at (0, 64), up at (64, 64), left at (64, 96), right at
// (0, 96), each with its second animation cell 32 to the right), the menu
// cursor and the life icon as the drawing project has them.
constexpr int kFacingColour[4] = {100, 110, 120, 130};  // down, up, left, right
int HeroAccessoryPixel(int x, int y) {
  if (y < 64) return drawtest::AccessoryPixel(x, y);
  if (y < 96) return x < 64 ? kFacingColour[0] : kFacingColour[1];
  return x < 64 ? kFacingColour[3] : kFacingColour[2];
}

// The story project with a wall point (kind 2) above stage 1's point: from
// the start (9, 7) the hero steps right onto the point, then up against the
// wall. The step is refused (the hero stays on the point) but the hero
// turns up: the frame shows the up cell at the hero's place. Entering the
// stage from there keeps that facing in the progress record, and the slot
// written on the way back from the cleared stage holds it.
TEST(FrontEndScenes, TheHeroTurnsTowardsAStepAWallRefuses) {
  testkit::ScratchDir dir;
  KeyPlan turned;
  turned.At(60).Press("Z", 40).Press("Z");        // new game, slot 1
  turned.At(200).Press("RIGHT").Press("UP", 20);  // onto the point, then up against the wall
  KeyPlan entered = turned;
  entered.Press("Z").Press("UP").Press("Z");      // "ステージに挑む"
  entered.At(620).Press("Z").Press("Z");          // leaves the result screen
  entered.At(980);
  std::vector<e2e::Run> runs;
  for (const auto& [name, plan] : {std::pair{"turned", turned}, std::pair{"entered", entered}}) {
    const fs::path root = dir / name;
    storyproject::WriteStoryProject(root);
    drawtest::Write(root / "bmp" / "Accessory.bmp", drawtest::Bmp8(128, 128, HeroAccessoryPixel));
    AtRoot(root, [&] {
      WorldMapData map;
      ASSERT_TRUE(map.Load(kWorldMapPath));
      WorldMapPoint wall;
      wall.m_nX = map.m_nStartX + 1;
      wall.m_nY = map.m_nStartY - 1;
      wall.m_vecEntries.At(0).m_nKind = 2;
      map.m_vecPoints.push_back(wall);
      ASSERT_TRUE(map.Save(kWorldMapPath));
    });
    runs.push_back(PlayerRun(root, plan, plan.Frame()));
  }
  const auto results = e2e::RunAll(runs, 2);
  e2e::ExpectCleanRun(dir / "turned", results[0]);
  e2e::ExpectCleanRun(dir / "entered", results[1]);

  const Frame f = LastFrame(dir / "turned");
  ASSERT_EQ(f.width, 640);
  EXPECT_EQ(f.At(288 + 16, 224 + 16), drawtest::MiniColour(kFacingColour[1])) << "the hero does not face up";

  ProgressData slot;
  ASSERT_TRUE(e2e::LoadStorySlot(dir / "entered", "Story01.dat", slot));
  EXPECT_EQ(slot.m_nMapX, 10) << "the wall let the hero through";
  EXPECT_EQ(slot.m_nMapY, 7);
  EXPECT_EQ(slot.m_nMapFacing, 1) << "the facing the stage was entered with (up)";
  EXPECT_EQ(slot.m_vecCleared.At(1), 1) << "the stage was not played";
}

const char* const kStage = "data/levx/Stage01.levx";

// Distinct colours of a dumped 24-bit frame.
std::size_t ColoursOf(const std::vector<std::uint8_t>& bmp) {
  std::set<std::uint32_t> colours;
  for (std::size_t i = 54; i + 2 < bmp.size(); i += 3)
    colours.insert(std::uint32_t(bmp[i]) | std::uint32_t(bmp[i + 1]) << 8 | std::uint32_t(bmp[i + 2]) << 16);
  return colours.size();
}

// A save menu stored with one entry shows that entry alone: the map menu
// looks as it does for the four built-in entries with the last three
// hidden (completed with the built-in entries, it would show four).
TEST(FrontEndScenes, AShortSaveMenuShowsItsOneEntryAlone) {
  testkit::ScratchDir scratch;
  RunRows(scratch.Path(), {{"short save menu", [](const fs::path& dir) {
    std::vector<e2e::Run> runs;
    for (const char* name : {"short", "hidden"}) {
      const fs::path root = dir / name;
      WriteProject(root);
      ChangeSystemData(root, [&](SystemData& s) {
        if (std::string(name) == "short") s.m_vecSaveMenu.resize(1);
        else
          for (int i = 1; i < 4; ++i) s.m_vecSaveMenu.At(i).m_bEnabled = 0;
      });
      KeyPlan plan;
      plan.At(60).Press("Z", 40).Press("Z");
      plan.At(200).Press("X");
      runs.push_back(TracedGameRun(root, plan.Text(), 300));
    }
    return runs;
  }, [](const fs::path& dir, const std::vector<shelltest::ProcessResult>& r) {
    e2e::ExpectCleanRun(dir / "short", r[0]);
    e2e::ExpectCleanRun(dir / "hidden", r[1]);
    e2e::Frame a, b;
    ASSERT_TRUE(e2e::LoadFrame(dir / "short" / "last.bmp", a));
    ASSERT_TRUE(e2e::LoadFrame(dir / "hidden" / "last.bmp", b));
    EXPECT_TRUE(a.pixels == b.pixels) << "the short save menu shows other entries";
  }}});
}

// A game begun without a save slot (the project asks for none at a new
// game) opens the map menu's save list above its first row: the list's own
// step on the opening frame puts the cursor on slot 1, and a Down on that
// very frame moves it onto slot 1 too. Yes then saves into slot 1.
TEST(FrontEndScenes, TheSaveListOfAGameWithoutSlotTakesADownOnItsFirstFrameToSlotOne) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  WriteProject(root);
  ChangeSystemData(root, [](SystemData& s) { s.m_bNewGameSlot = 0; });
  KeyPlan plan;
  plan.At(60).Press("Z", 140);  // new game, no slot asked for: onto the map
  plan.Press("X", 60);          // the map menu
  // "セーブ", and Down held on the next frame only: the save list's first.
  plan.Append(std::to_string(plan.Frame()) + " Z\n" + std::to_string(plan.Frame() + 1) + " DOWN\n" +
                  std::to_string(plan.Frame() + 2) + "\n",
              plan.Frame() + 30);
  plan.Press("Z", 20).Press("UP", 20).Press("Z", 40);  // the slot, "はい"
  const auto results = e2e::RunAll({PlayerRun(root, plan, plan.Frame())}, 1);
  e2e::ExpectCleanRun(root, results[0]);
  EXPECT_TRUE(fs::exists(root / "user_data/story/Story01.dat")) << "slot 1 was not saved";
  EXPECT_FALSE(fs::exists(root / "user_data/story/Story02.dat")) << "the Down went past slot 1";
}

// World-map entries naming their stage files with the folder
// ("data\levx\Stage01.levx"): the best-score total counts stage 1's score,
// and stage 2's entry, which needs a total of 1 and no cleared flag, opens
// once stage 1 is cleared (its point is drawn on the map).
TEST(FrontEndScenes, MapEntriesWithFoldersCountTowardsTheTotal) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  e2e::CopyDemo(root);
  e2e::AtDemoRoot(root, [&] {
    WorldMapData map;
    ASSERT_TRUE(map.Load("data\\WorldMap.dat"));
    ASSERT_EQ(map.m_vecPoints.Count(), 3);
    for (auto& point : map.m_vecPoints) {
      WorldMapStageEntry& e = point.m_vecEntries.At(0);
      e.m_strStageFile = "data\\levx\\" + e.m_strStageFile;
    }
    WorldMapStageEntry& second = map.m_vecPoints.At(1).m_vecEntries.At(0);
    second.m_nCondFlag = 0;
    second.m_nRequiredTotal = 1;
    std::error_code ec;
    fs::remove(root / "data/WorldMap.dat", ec);
    ASSERT_TRUE(map.Save("data\\WorldMap.dat"));
  });
  // New game on slot 1, east to stage 1's point, the stage cleared, back on the map.
  KeyPlan plan;
  plan.At(60).Press("Z", 40).Press("Z");
  plan.At(260).Press("RIGHT").Press("RIGHT").Press("RIGHT", 50);
  plan.Press("UP").Press("Z");
  const int origin = plan.Frame() - 15 + 11 + 80;
  const e2e::StagePlay* stage = e2e::FindStagePlay(kStage);
  ASSERT_NE(stage, nullptr);
  const int cleared = origin + e2e::StageClearEnd(*stage);
  plan.Append(e2e::StageClearKeys(*stage, origin), cleared);
  plan.Press("Z", 20).Press("Z", 240);
  plan.At(plan.Frame() + 60);
  const auto results = e2e::RunAll({e2e::DemoRun(root, plan.Text(), plan.Frame())}, 1);
  e2e::ExpectCleanScriptedRun(root, results[0]);

  ProgressData slot;
  ASSERT_TRUE(e2e::LoadStorySlot(root, "Story01.dat", slot));
  ASSERT_EQ(slot.m_vecStageScores.Count(), 1);
  EXPECT_EQ(slot.m_vecStageScores.At(0).m_strKey, "data\\levx\\Stage01.");
  EXPECT_GT(slot.m_vecStageScores.At(0).m_nBestScore, 0);
  EXPECT_EQ(slot.m_nBestTotal, slot.m_vecStageScores.At(0).m_nBestScore);
  // The hero on stage 1's point (6, 7) sees stage 2's point (14, 5) at
  // ((14 - 6 + 9) x 32, 5 x 32), drawn with its icon (row 1, not cleared).
  Frame frame;
  ASSERT_TRUE(e2e::LoadFrame(root / "last.bmp", frame));
  EXPECT_TRUE(e2e::ShowsPicturePart(frame, "bmp/WorldEvent.bmp", 0, 32, 32, 32, 544, 160))
      << "stage 2's point is not open";
}

// A world map file whose stored pitch disagrees with its shift (the story
// project's 40-wide map has shift 6, pitch 64) is read by its shift: the
// game starts, and a new game walks onto the point right of the start and
// plays its stage, as with the pitch that agrees. So is a shift of 5, whose
// rows of 32 cells are narrower than the map: every cell the map reads
// (the last one at 39 + 19 x 32 = 647) lies inside its 1,280 cells.
TEST(FrontEndScenes, AWorldMapWhosePitchDisagreesWithItsShiftIsReadByItsShift) {
  constexpr std::size_t kPitchOffset = 16;  // version, N, width, height, pitch
  constexpr std::size_t kShiftOffset = 20;
  struct Case {
    int pitch, shift;
  };
  const Case cases[] = {{64, 6}, {40, 6}, {0, 6}, {64, 5}};
  auto name = [](const Case& c) { return "pitch" + std::to_string(c.pitch) + "shift" + std::to_string(c.shift); };
  testkit::ScratchDir dir;
  std::vector<e2e::Run> runs;
  for (const Case& c : cases) {
    const fs::path root = dir / name(c);
    WriteProject(root);
    SaveStage(root, QuietRoom(20, 3), "data\\levx\\Life-1.levx_001");
    e2e::PatchInt(root / "data/WorldMap.dat", kPitchOffset, 64, c.pitch);
    e2e::PatchInt(root / "data/WorldMap.dat", kShiftOffset, 6, c.shift);
    runs.push_back(e2e::PlayerRun(root, e2e::NewGameIntoTheStage().Text(), 400));
  }
  const auto results = e2e::RunAll(runs, 3);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(name(cases[i]));
    const fs::path root = dir / name(cases[i]);
    e2e::ExpectCleanRun(root, results[i]);
    EXPECT_FALSE(e2e::ReportHas(root, "WorldMap.dat")) << "a line names the world map";
    const auto stages = e2e::StagesSetUp(root / "trace.txt");
    ASSERT_EQ(stages.size(), 1u);
    EXPECT_NE(stages[0].find("Life-1"), std::string::npos) << stages[0];
  }
}

// The hero steps up past the map's top row: a point above the map is
// reached and plays its stage. The room project's map (40 x 20) with its
// start on the passable top row (3, 0) and the stage's point at (3, -1): a
// new game walks up onto it. A slot saved with the hero at (3, -3) and the
// point at (3, -4): the continue's first Up keeps going up from there. The
// stage clears itself, and the map's automatic save on the way back keeps
// the hero on its row above the map.
TEST(FrontEndScenes, TheHeroWalksUpToAPointAboveTheMap) {
  struct Case {
    const char* name;
    int pointRow;
    int slotRow;  // 1: a new game from the start cell
  };
  const Case cases[] = {{"top row", -1, 1}, {"slot above", -4, -3}};
  testkit::ScratchDir dir;
  std::vector<e2e::Run> runs;
  for (const Case& c : cases) {
    const fs::path root = dir / c.name;
    WriteProject(root);
    StageRecord st = QuietRoom(20, 3);
    st.m_nClearCaption = 0;
    st.m_nEndMode = 1;
    HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kWait, {}, "", 5), Cmd(kStageClear, ClearToNext(0))}));
    SaveStage(root, st, "data\\levx\\Life-1.levx_001");
    FrontProjectSettings settings;
    settings.mapWidth = 40;
    settings.mapHeight = 20;
    settings.mapStartX = 3;
    SetFrontProjectSettings(settings);
    const fs::path previous = platform::WorkRoot();
    platform::SetWorkRoot(root);
    WorldMapData map;
    EXPECT_TRUE(map.Load(kWorldMapPath));
    map.m_nStartX = 3;
    map.m_nStartY = 0;
    map.m_vecPoints.At(0).m_nX = 3;
    map.m_vecPoints.At(0).m_nY = c.pointRow;
    EXPECT_TRUE(map.Save(kWorldMapPath));
    KeyPlan plan;
    if (c.slotRow > 0) {
      plan.At(60).Press("Z", 40).Press("Z");  // new game, slot 1
      plan.At(200);
    } else {
      fs::create_directories(root / "user_data/story");
      ProgressData p;
      ResetProgress(p, 0);
      p.m_nMapX = 3;
      p.m_nMapY = c.slotRow;
      p.m_nLives = 3;
      p.m_nSaveSlot = 0;
      p.m_nAutoSave = 1;
      SaveSlotList list(kSaveSlotCount);
      EXPECT_TRUE(SaveProgressSlot(p, 0, list));
      plan.At(60).Press("DOWN").Press("Z", 20).Press("Z", kScene);  // continue from slot 1
    }
    platform::SetWorkRoot(previous);
    SetFrontProjectSettings(FrontProjectSettings{});
    plan.Press("UP").Press("Z").Press("UP").Press("Z", 120);  // up onto the point, "ステージに挑む"
    runs.push_back(e2e::PlayerRun(root, plan.Text(), plan.Frame() + 300));
  }
  const auto results = e2e::RunAll(runs, 2);
  UseProjectSettings();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const fs::path root = dir / cases[i].name;
    e2e::ExpectCleanRun(root, results[i]);
    const auto stages = e2e::StagesSetUp(root / "trace.txt");
    EXPECT_EQ(stages.size(), 1u) << "the point above the map was not reached";
    if (!stages.empty()) EXPECT_NE(stages[0].find("Life-1"), std::string::npos) << stages[0];
    ProgressData slot;
    ASSERT_TRUE(LoadRecord(root, slot, "user_data\\story\\Story01.dat"));
    EXPECT_EQ(slot.m_nMapX, 3);
    EXPECT_EQ(slot.m_nMapY, cases[i].pointRow) << "the map's save moved the hero off its row above the map";
  }
}

TEST(FrontEndScenes, XvfbTheTitleAndTheWorldMapAreDrawn) {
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

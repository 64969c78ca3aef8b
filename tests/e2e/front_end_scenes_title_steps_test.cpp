// The title scene through the whole program, headless, on small projects
// the tests write: a title whose entries are all disabled shows its one
// new-game item whole; the new-game and continue slot lists take their keys
// from the frame after the one they open on; a new game goes on with the
// save time of the game before it.
#include <gtest/gtest.h>

#include "core/record.h"
#include "progress/progress_data.h"
#include "progress/project_settings.h"
#include "progress/stage_adapters.h"
#include "progress/system_time.h"
#include "project/system_data.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/shell_harness.h"
#include "tests/support/shell_process.h"
#include "tests/support/story_project.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using e2e::KeyPlan;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;
constexpr const char* kIni = "Direct3D=0\nWindowMode=1\nBpp=32\nShowFps=0\nExit\n";
// The title's background colour in the tests below.
constexpr std::uint32_t kBackground = 0x2A4C6E;

// A 640 x 480 8-bit picture of one colour.
void WritePlainPicture(const fs::path& path, std::uint32_t rgb) {
  testkit::ByteBuilder b;
  constexpr int w = 640, h = 480, pixels = w * h;
  b.U8('B').U8('M').I32(54 + 1024 + pixels).I32(0).I32(54 + 1024);
  b.I32(40).I32(w).I32(h).I16(1).I16(8).I32(0).I32(pixels).I32(2835).I32(2835).I32(256).I32(0);
  b.U8(std::uint8_t(rgb)).U8(std::uint8_t(rgb >> 8)).U8(std::uint8_t(rgb >> 16)).U8(0);
  for (int i = 1; i < 256; ++i) b.U8(0).U8(0).U8(0).U8(0);
  for (int i = 0; i < pixels; ++i) b.U8(0);
  fs::create_directories(path.parent_path());
  testkit::WriteFile(path, b.Get());
}

// The mini project with a plain title picture, a cursor picture with both
// cursors (the slot list's at (64, 0)), a text menu of the title entries
// enabled as given; the runs use fonts that draw the same boxes on every
// machine.
void WriteTitleProject(const fs::path& root, const std::vector<int>& enabled) {
  shelltest::WriteMiniProject(root, kIni);
  WritePlainPicture(root / "bmp" / "Title.bmp", kBackground);
  storyproject::WriteFlatPicture(root / "bmp" / "Accessory.bmp", 128, 32, 200);
  e2e::ChangeSystemData(root, [&](SystemData& s) {
    s.m_bTitlePicture = 0;
    for (int i = 0; i < s.m_vecTitleMenu.Count(); ++i) s.m_vecTitleMenu.At(i).m_bEnabled = 0;
    for (int i : enabled) s.m_vecTitleMenu.At(i).m_bEnabled = 1;
  });
}

e2e::Run TitleRun(const fs::path& root, const std::string& keys, int frames) {
  return e2e::TracedRun(kPlayer, root, keys, frames, {"--dump-frame", (root / "last.bmp").string()},
                        {"MORVANE_TEST_BOX_GLYPHS=1"});
}

e2e::Frame LastFrame(const fs::path& root) {
  e2e::Frame f;
  EXPECT_TRUE(e2e::LoadFrame(root / "last.bmp", f)) << root;
  return f;
}

// The rightmost column of rows y0..y1 that is not the background (-1 when none).
int RightmostDrawn(const e2e::Frame& f, int y0, int y1) {
  int right = -1;
  for (int y = y0; y <= y1; ++y)
    for (int x = 0; x < f.width; ++x)
      if (f.At(x, y) != kBackground) right = std::max(right, x);
  return right;
}

}  // namespace

// Every title entry disabled: the one item, "はじめから", is measured by its
// own caption, 32 x 5 + 34 = 194 pixels, and shown as with entry 0 alone
// enabled. The menu surface goes at x 192, so its last column is
// 192 + 194 - 1.
TEST(FrontEndScenes, ATitleWithEveryEntryDisabledShowsItsNewGameItemWhole) {
  testkit::ScratchDir dir;
  const fs::path off = dir / "all-off", first = dir / "entry-0";
  WriteTitleProject(off, {});
  WriteTitleProject(first, {0});
  const auto results = e2e::RunAll({TitleRun(off, "", 60), TitleRun(first, "", 60)}, 2);
  e2e::ExpectCleanRun(off, results[0]);
  e2e::ExpectCleanRun(first, results[1]);
  const e2e::Frame a = LastFrame(off), b = LastFrame(first);
  ASSERT_EQ(a.width, 640);
  // One item: 32 + 2 rows from y 240.
  EXPECT_EQ(RightmostDrawn(a, 240, 273), 192 + 194 - 1) << "the menu's width";
  EXPECT_EQ(RightmostDrawn(a, 274, 479), -1) << "more than one item";
  EXPECT_TRUE(a.pixels == b.pixels) << "not drawn as the menu of entry 0 alone";
}

// The slot list opens on the frame after the choice (button 1 at frame 60)
// and takes its keys from the frame after that: down held on the opening
// frame alone leaves the cursor on slot 1 (the frame is that of a run
// without the key); down on the next frame moves it. Continue (down to its
// entry first) opens its list the same way.
TEST(FrontEndScenes, TheSlotListsTakeKeysFromTheFrameAfterTheyOpen) {
  testkit::ScratchDir dir;
  struct Case {
    const char* name;
    const char* keys;
  };
  // New game is chosen at frame 60, continue at 62 (after a step down).
  const Case cases[] = {
      {"new-still", "60 Z\n61\n"},
      {"new-opening", "60 Z\n61 DOWN\n62\n"},
      {"new-next", "60 Z\n61\n62 DOWN\n63\n"},
      {"continue-still", "60 DOWN\n61\n62 Z\n63\n"},
      {"continue-opening", "60 DOWN\n61\n62 Z\n63 DOWN\n64\n"},
      {"continue-next", "60 DOWN\n61\n62 Z\n63\n64 DOWN\n65\n"},
  };
  std::vector<e2e::Run> runs;
  for (const Case& c : cases) {
    WriteTitleProject(dir / c.name, {0, 1, 5, 6});
    runs.push_back(TitleRun(dir / c.name, c.keys, 80));
  }
  const auto results = e2e::RunAll(runs, 6);
  for (std::size_t i = 0; i < std::size(cases); ++i) e2e::ExpectCleanRun(dir / cases[i].name, results[i]);
  for (const char* list : {"new", "continue"}) {
    SCOPED_TRACE(list);
    const std::string l(list);
    const e2e::Frame still = LastFrame(dir / (l + "-still"));
    const e2e::Frame opening = LastFrame(dir / (l + "-opening"));
    const e2e::Frame next = LastFrame(dir / (l + "-next"));
    // The list's cursor (16 x 16 at (160, 160 + 16 x row)): on slot 1
    // without the key, on slot 2 after the key of the next frame.
    const std::uint32_t cursor = still.At(168, 168);
    EXPECT_EQ(next.At(168, 184), cursor) << "the key of the next frame did not move the cursor";
    EXPECT_NE(next.At(168, 168), cursor);
    EXPECT_TRUE(opening.pixels == still.pixels) << "the key of the opening frame moved the cursor";
  }
}

// A new game keeps the save time of the record it starts from: continue
// from slot 1 (saved at a known time), back to the title through the map
// menu, a new game on slot 2 and a stage played; the replay of that play
// holds the progress record as the stage began, with slot 1's save time
// (a new game that cleared it would hold a zero time there).
TEST(FrontEndScenes, ANewGameKeepsTheSaveTimeOfTheGameBefore) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  storyproject::WriteStoryProject(root);
  SystemTime saved;
  saved.wYear = 2011;
  saved.wMonth = 4;
  saved.wDay = 5;
  saved.wHour = 6;
  saved.wMinute = 7;
  saved.wSecond = 8;
  {
    const auto previous = platform::WorkRoot();
    platform::SetWorkRoot(root);
    // Written as the player writes a slot of this project (its 20 x 15 map).
    FrontProjectSettings settings;
    settings.mapWidth = 20;
    settings.mapHeight = 15;
    SetFrontProjectSettings(settings);
    UseCharaDefForCarriedCharacters();
    ProgressData slot;
    slot.m_nMapX = 9;
    slot.m_nMapY = 7;
    slot.m_nLives = slot.m_nLivesAtEntry = 3;
    slot.m_nSaveSlot = 0;
    slot.m_SaveTime = saved;
    EXPECT_TRUE(slot.Save("user_data\\story\\Story01.dat"));
    SetFrontProjectSettings(FrontProjectSettings{});
    platform::SetWorkRoot(previous);
  }
  constexpr int kScene = 150;  // a fade-out and the next scene's fade-in
  KeyPlan plan;
  plan.At(60).Press("DOWN").Press("Z", 40).Press("Z", kScene);  // continue from slot 1
  plan.Press("X", kScene).Press("DOWN").Press("DOWN").Press("DOWN").Press("Z", 20).Press("UP").Press("Z", kScene);
  plan.Press("UP").Press("Z", 40).Press("DOWN").Press("Z", kScene);  // new game on slot 2
  plan.Press("RIGHT").Press("Z").Press("UP").Press("Z", 400);         // the stage, cleared at once
  plan.Press("Z").Press("Z", kScene);                                 // leaves the result screen
  auto run = e2e::TracedRun(kPlayer, root, plan.Text(), plan.Frame() + 30, {},
                            {"MORVANE_TEST_LOCAL_TIME=2020-01-02 03:04:05"});
  const auto results = e2e::RunAll({run}, 1);
  e2e::ExpectCleanRun(root, results[0]);

  // The new game's slot was written back from the stage, at the run's time.
  ProgressData second;
  ASSERT_TRUE(e2e::LoadStorySlot(root, "Story02.dat", second)) << "no new game on slot 2";
  EXPECT_EQ(second.m_SaveTime.wYear, 2020);
  std::vector<fs::path> replays;
  for (const auto& e : fs::directory_iterator(root / "user_data/rcdx")) replays.push_back(e.path());
  ASSERT_EQ(replays.size(), 1u);
  ReplayRecord replay;
  ProgressData snapshot;
  roomproject::UseProjectSettings();
  ASSERT_TRUE(roomproject::LoadReplay(root, "user_data\\rcdx\\" + replays[0].filename().string(), replay, snapshot));
  EXPECT_EQ(snapshot.m_nSaveSlot, 1) << "not the new game's record";
  EXPECT_EQ(snapshot.m_SaveTime, saved);
}

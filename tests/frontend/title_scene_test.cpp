// The title scene, headless: the graphics layer in 32-bit DirectDraw mode
// with generated pictures, keys scripted into input device 0, the system
// sounds recorded from the sound requests.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "audio/sound_effect.h"
#include "audio/sound_requests.h"
#include "frontend/frontend_scenes.h"
#include "frontend/menu_cursor.h"
#include "progress/progress_data.h"
#include "progress/save_slots.h"
#include "frontend/title_scene.h"
#include "gfx/effects.h"
#include "input/input_device.h"
#include "project/system_data.h"
#include "tests/support/gfx_golden.h"
#include "tests/support/gfx_modes.h"
#include "core/report.h"
#include "platform/fs.h"
#include "tests/support/testkit.h"

namespace {

using gfxtest::Mode;

// Sizes both `descs` and `builtins` and is passed as the count to the session and the context, so
// these three stay in step.
constexpr int kBuiltins = 51;

// A paletted picture whose pixels come from a function of (x, y).
template <class F>
void Picture(const char* rel, int w, int h, F colour) {
  // Row-major indices: pixel (x, y) sits at y * w + x. The size is computed in `size_t` so the
  // product is never formed in `int`.
  std::vector<std::uint8_t> idx(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) idx[std::size_t(y) * std::size_t(w) + std::size_t(x)] = std::uint8_t(colour(x, y));
  // The picture is written under the work root at the forward-slash path `rel`, while the
  // descriptors below name it with backslashes.
  gfxtest::WriteBmp(platform::WorkRoot() / rel, gfxtest::PalettedPicture(w, h, idx));
}

class TitleSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pattern is 40-pixel squares cycling through four indices, shifted by 8 for each
    // 120-pixel band. For example, at (50, 130): (1 + 3) % 4 = 0, plus 130 / 120 = 1 band, gives
    // 32 + 0 + 8 = 40.
    Picture("bmp/Title.bmp", 640, 480, [](int x, int y) { return 32 + (x / 40 + y / 40) % 4 + (y / 120) * 8; });
    // One 32-pixel row per item kind, key colour around a bar of the kind's colour.
    Picture("bmp/GameMode.bmp", 128, 224, [](int x, int y) {
      // The 224-pixel height gives seven 32-pixel rows, kinds 0 to 6, matching the seven menu
      // items counted in the first test.
      const int kind = y / 32, cy = y % 32;
      // The bar is 16 * (kind + 1) pixels wide, so 16 for kind 0 and 112 for kind 6. It spans rows
      // 4 to 27 of its band, with colour index 64 + kind * 4. Everything else is index 0.
      return (cy >= 4 && cy < 28 && x >= 4 && x < 4 + 16 * (kind + 1)) ? 64 + kind * 4 : 0;
    });
    Picture("bmp/Accessory.bmp", 96, 32, [](int x, int y) {
      // The width grows with y and shrinks after the middle: y = 15 and y = 16 both give 15
      // pixels, and y = 0 and y = 31 give none.
      if (x < 32) return (x >= 8 && x < 8 + (y < 16 ? y : 31 - y)) ? 200 : 0;  // the menu's arrow
      // A 16 x 16 block of diagonal stripes, one pixel in four, at x 64 to 79.
      if (x >= 64 && x < 80 && y < 16) return (x - 64 + y) % 4 == 0 ? 210 : 0;  // the slot cursor
      return 0;
    });
    // An 8-pixel checker cycling through indices 1, 2 and 3, so no pixel of the window uses index
    // 0.
    Picture("bmp/Window.bmp", 64, 64, [](int x, int y) { return 1 + (x / 8 + y / 8) % 3; });
    // Only the four pictures set below get paths; the other entries keep their default state.
    descs.resize(kBuiltins);
    descs[TitleScene::PicTitle].Set("bmp\\Title.bmp", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    descs[TitleScene::PicGameMode].Set("bmp\\GameMode.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    descs[TitleScene::PicAccessory].Set("bmp\\Accessory.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    descs[TitleScene::PicWindow].Set("bmp\\Window.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // `descs.data()` is handed over, so every descriptor must be filled before this line. An
    // `ASSERT` failing in `SetUp` stops the test before any body runs.
    session = std::make_unique<gfxtest::GfxSession>(Mode::DD32, builtins, descs.data(), kBuiltins);
    ASSERT_TRUE(session->Ok());
    gfxtest::FinishFades();
    // Cleared here and again in `TearDown`, so a quit flag set by one test cannot reach the next.
    g_bQuit = false;

    inputs.resize(1);
    // The context points at fixture fields, so everything the scene writes shows up in them. The
    // fixture must therefore outlive the scene, which `TearDown` ensures by resetting the scene
    // first.
    ctx.inputs = &inputs;
    ctx.builtins = builtins;
    ctx.builtinCount = kBuiltins;
    ctx.system = &sys;
    ctx.progress = &progress;
    ctx.playMode = &playMode;
    ctx.playKind = &playKind;
    ctx.rankingOn = &rankingOn;
    ctx.nextScene = &nextScene;
    ctx.prevScene = &prevScene;
    ctx.fadeSpeed = &fadeSpeed;
    // Scene changes, close requests and BGM requests are only recorded, never acted on; the tests
    // read them back.
    ctx.setScene = [this](int id) { scenesSet.push_back(id); };
    ctx.postClose = [this] { ++closes; };
    ctx.requestBgm = [this](int number, int loop, int slot, int) { bgm.push_back({number, loop, slot}); };
    // Only `UM_PLAY_SE` messages are kept, with their first parameter as the sound number. The
    // tests expect 1 on an accepted choice, 2 on a cancel, 3 on a refused slot, 4 on leaving for
    // the map menu and 6 on toggling the ranking panel.
    audio::SetSoundRequestSender([this](std::uint32_t msg, std::intptr_t w, std::intptr_t) {
      if (msg == UM_PLAY_SE) sounds.push_back(int(w));
    });
  }
  // The order matters: the sender is cleared first, then the scene goes before the surfaces it may
  // draw with are released, and the session is reset last.
  void TearDown() override {
    audio::SetSoundRequestSender(nullptr);
    scene.reset();
    for (auto& b : builtins) DDReleaseSurface(&b);
    session.reset();
    g_bQuit = false;
  }

  // Makes the scene and steps it until its menu shows.
  void Open() {
    scene = std::make_unique<TitleScene>(ctx);
    // Forty empty frames; the `ASSERT` below then requires exactly one menu on the cursor stack.
    for (int i = 0; i < 40; ++i) Frame();  // the fade-in runs its course
    ASSERT_EQ(g_MenuCursor.Depth(), 1);
  }
  // One frame with these keys held (released the frame after).
  void Frame(int direction = 0, int buttons = 0) {
    // Keys are held for this frame only; the defaults of a plain `Frame()` release them.
    inputs.At(0).m_wDirection = std::int16_t(direction);
    inputs.At(0).m_wButton = std::int16_t(buttons);
    scene->Step();
  }
  void Press(int direction, int buttons = 0) {
    // The empty frame after the held one releases the keys, so two `Press` calls in a row act as
    // two separate presses (two `DirDown` presses move the cursor two rows).
    Frame(direction, buttons);
    Frame();
  }
  // Steps the fade-out until the scene asks for the next one.
  int RunFadeOut() {
    // Gives up after 40 frames. The result is the last scene requested, or -1 if none was, as
    // after Quit.
    for (int i = 0; i < 40 && scenesSet.empty(); ++i) Frame();
    return scenesSet.empty() ? -1 : scenesSet.back();
  }

  // Declared first, so it is destroyed after every other member.
  testkit::ScratchDir dir;
  std::unique_ptr<gfxtest::GfxSession> session;
  std::vector<PictureDesc> descs;
  DDSURFACEDATA builtins[kBuiltins];
  CheckedArray<InputDevice> inputs;
  SystemData sys;
  ProgressData progress;
  // A value of -1 marks "not written": the Options case expects `playKind` to stay -1.
  std::int32_t playMode = 0, playKind = -1, rankingOn = -1, nextScene = -1, prevScene = -1, fadeSpeed = 30;
  FrontendContext ctx;
  std::unique_ptr<TitleScene> scene;
  std::vector<int> scenesSet, sounds;
  struct Bgm {
    int number, loop, slot;
  };
  std::vector<Bgm> bgm;
  int closes = 0;
};

TEST_F(TitleSceneTest, FadesInDrawsTheMenuAndMatchesTheGoldenFrame) {
  // Scene BGM entry 0 belongs to the title; the request below must carry number 3 in slot 0.
  sys.m_vecSceneBgm.At(0) = 3;
  Open();
  ASSERT_EQ(bgm.size(), 1u);
  EXPECT_EQ(bgm[0].number, 3);
  EXPECT_EQ(bgm[0].slot, 0);
  Press(DirDown);
  Press(DirDown);
  EXPECT_EQ(g_MenuCursor.Current().row, 2);
  // 288 - 128 / 2 = 224. The 128 is the width of `GameMode.bmp`.
  EXPECT_EQ(g_MenuCursor.Current().x, 288 - 128 / 2) << "the menu is centred on its widest caption";
  // Row 2 sits 64 pixels below the first row at y 240, so rows are 32 pixels apart.
  EXPECT_EQ(g_MenuCursor.Current().y, 240 + 64);
  // Cursor moves make no sound; only choices do.
  EXPECT_TRUE(sounds.empty());
  EXPECT_TRUE(gfxtest::MatchesGolden(session->Present(), "title_menu"));
  // From row 2, three up moves go to 1, to 0, then wrap to 6.
  for (int i = 0; i < 3; ++i) Press(DirUp);
  EXPECT_EQ(g_MenuCursor.Current().row, 6) << "seven items";
}

TEST_F(TitleSceneTest, EachChoiceSetsThePlayKindAndTheNextScene) {
  struct Case {
    int kind, playKind, next;
  } cases[] = {{TitleScene::KindChallenge, kPlayChallenge, SceneChallengeSelect},
               {TitleScene::KindFree, kPlayFree, SceneFreeSelect},
               {TitleScene::KindReplay, kPlayReplay, SceneReplaySelect},
               {TitleScene::KindOptions, -1, SceneOptions}};
  // Rankings are off for every kind except free play, so `rankingOn` must come out 1 for Free and
  // 0 for the other play kinds.
  for (auto& r : sys.m_vecRankingSetting) r.m_bRanking = 0;
  sys.m_vecRankingSetting.At(kPlayFree).m_bRanking = 1;
  for (const Case& c : cases) {
    scenesSet.clear();
    sounds.clear();
    playKind = rankingOn = -1;
    // `playMode` seeds the starting cursor row, so each case selects its kind with a single
    // accept.
    playMode = c.kind;  // the cursor starts on the last choice
    Open();
    EXPECT_EQ(g_MenuCursor.Current().row, c.kind);
    Press(0, 1);
    EXPECT_EQ(sounds, std::vector<int>{1}) << c.kind;
    EXPECT_EQ(playKind, c.playKind) << c.kind;
    // Options sets no play kind, so `rankingOn` is only checked for the play kinds.
    if (c.playKind >= 0) EXPECT_EQ(rankingOn, c.kind == TitleScene::KindFree ? 1 : 0) << c.kind;
    EXPECT_EQ(RunFadeOut(), c.next) << c.kind;
    EXPECT_EQ(prevScene, SceneTitle);
    EXPECT_EQ(g_MenuCursor.Depth(), 1);
  }
  // Challenge without a challenge file starts from the new-game state.
  EXPECT_EQ(progress.m_vecChallenges.Count(), sys.m_nChallengeCount);
  EXPECT_EQ(progress.m_nSaveSlot, -1);

  // Quit only asks the main window to close; the menu stays.
  scenesSet.clear();
  // Choosing Quit must only raise the close callback: no scene change and no fade, and the cursor
  // can still move.
  playMode = TitleScene::KindQuit;
  Open();
  Press(0, 1);
  EXPECT_EQ(closes, 1);
  Press(DirUp);
  EXPECT_EQ(g_MenuCursor.Current().row, TitleScene::KindQuit - 1) << "the menu stays";
  EXPECT_EQ(RunFadeOut(), -1);
}

TEST_F(TitleSceneTest, FileChoiceRequestsDecideFreePlayAndReplay) {
  // With file dialogs on, Free and Replay must ask the host for a file before leaving the menu.
  sys.m_bUseFileDialogs = 1;
  bool accept = false;
  int asked = 0;
  // The comma operator counts each request and then returns whatever `accept` holds at that
  // moment.
  ctx.requestStageFile = [&] { return ++asked, accept; };
  ctx.requestReplayFile = [&] { return ++asked, accept; };
  for (int kind : {TitleScene::KindFree, TitleScene::KindReplay}) {
    scenesSet.clear();
    accept = false;
    playMode = kind;
    Open();
    Press(0, 1);
    // After a refused request the cursor still moves, so the menu is live, and it moves from the
    // chosen row to the one above.
    Press(DirUp);  // a refused request leaves the menu
    EXPECT_EQ(g_MenuCursor.Current().row, kind - 1);
    Press(DirDown);
    accept = true;
    Press(0, 1);
    EXPECT_EQ(RunFadeOut(), SceneStage);
  }
  // Two kinds, each with one refused and one accepted request, make 4.
  EXPECT_EQ(asked, 4);
}

TEST_F(TitleSceneTest, OnlyEnabledEntriesAreItems) {
  // Every entry is disabled, yet one item remains, and it starts a story game.
  for (auto& c : sys.m_vecTitleMenu) c.m_bEnabled = 0;
  Open();
  Press(DirDown);
  EXPECT_EQ(g_MenuCursor.Current().row, 0) << "one item";
  Press(0, 1);
  EXPECT_EQ(playKind, kPlayStory) << "the one item is the new game";
  scenesSet.clear();

  sys.m_vecTitleMenu.At(TitleScene::KindContinue).m_bEnabled = 1;
  sys.m_vecTitleMenu.At(TitleScene::KindOptions).m_bEnabled = 1;
  sys.m_vecTitleMenu.At(TitleScene::KindQuit).m_bEnabled = 1;
  // Continue, Options and Quit are enabled, so the menu's items are New Game, Continue, Options
  // and Quit, and Options is row 1.
  playMode = TitleScene::KindOptions;  // back from the options: the cursor is on them
  Open();
  EXPECT_EQ(g_MenuCursor.Current().row, 1);
  Press(DirDown);
  Press(DirDown);  // wraps to the top: three items
  EXPECT_EQ(g_MenuCursor.Current().row, 0);
  Press(DirDown);
  Press(0, 1);
  EXPECT_EQ(RunFadeOut(), SceneOptions) << "the second item is the options";
  scenesSet.clear();

  // A choice that is not among the items keeps its number; the first move wraps it.
  playMode = TitleScene::KindChallenge;
  Open();
  EXPECT_EQ(g_MenuCursor.Current().row, TitleScene::KindChallenge);
  Press(DirDown);
  EXPECT_EQ(g_MenuCursor.Current().row, 0);
}

TEST_F(TitleSceneTest, AFreeStageOnlyStartBeginsAtTheTopAndClearsTheFlags) {
  // Both flags are set before the scene exists. Opening it must put the cursor on row 0, ignoring
  // `playMode`, and clear both flags.
  std::atomic<std::int32_t> freeOnly{1}, startStage{1};
  ctx.freeStageOnly = &freeOnly;
  ctx.startStage = &startStage;
  playMode = TitleScene::KindOptions;
  Open();
  EXPECT_EQ(g_MenuCursor.Current().row, 0);
  EXPECT_EQ(freeOnly.load(), 0);
  EXPECT_EQ(startStage.load(), 0);
}

class TitleSlotTest : public TitleSceneTest {
 protected:
  void SetUp() override {
    TitleSceneTest::SetUp();
    // Slot 1 holds a saved game, slot 3 a damaged file.
    std::filesystem::create_directories(dir / "user_data/story");
    std::filesystem::create_directories(dir / "user_data/challenge");
    ProgressData saved;
    // The slot is stored at index 0, so it appears as slot 1 in the list. Its score of 1234 lets
    // the Continue test see that a load happened.
    ResetProgress(saved, 2);
    saved.m_nSaveSlot = 0;
    saved.m_nAutoSave = 1;
    saved.m_nScore = 1234;
    ASSERT_TRUE(SaveProgressSlot(saved, 0, GetSaveSlotList()));
    // Three bytes cannot be a valid record, so slot 3 counts as taken but unreadable.
    testkit::WriteFile(dir / "user_data/story/Story03.dat", {1, 2, 3});
    // Story play starts with 3 lives, not unlimited. The new-game test expects 3 as the entry
    // lives and 2 as the lives left.
    sys.m_vecStartLives.At(kPlayStory) = 3;
    sys.m_vecUnlimitedLives.At(kPlayStory) = 0;
  }
  void OpenSlots(int kind) {
    playMode = kind;
    Open();
    // The accept opens the slot list one frame later. The accept sound is then cleared so each
    // test sees only its own sounds.
    Press(0, 1);
    Frame();  // the list opens
    ASSERT_EQ(g_MenuCursor.Depth(), 2);
    sounds.clear();
  }
};

TEST_F(TitleSlotTest, NewGameRefusesTakenSlotsAndStartsOnAFreeOne) {
  OpenSlots(TitleScene::KindNewGame);
  EXPECT_EQ(g_MenuCursor.Depth(), 2);
  // Slot 1 holds the saved game, so the accept is refused with sound 3 and the list stays.
  Press(0, 1);  // slot 1 is used
  Press(DirDown);
  Press(DirDown);
  Press(0, 1);  // slot 3 cannot be read: still taken
  EXPECT_EQ(sounds, (std::vector<int>{3, 3}));
  EXPECT_EQ(g_MenuCursor.Depth(), 2) << "the list stays";
  Press(DirUp);
  // The cursor is on the free slot 2, index 1. Accepting stores that index, turns auto-save on and
  // resets lives and the clear count.
  Press(0, 1);  // slot 2 is free
  EXPECT_EQ(sounds.back(), 1);
  EXPECT_EQ(progress.m_nSaveSlot, 1);
  EXPECT_EQ(progress.m_nAutoSave, 1);
  EXPECT_EQ(progress.m_nLivesAtEntry, 3);
  EXPECT_EQ(progress.m_nLives, 2);
  EXPECT_EQ(progress.m_nClearCount, 0);
  EXPECT_EQ(RunFadeOut(), SceneWorldMap);
  EXPECT_EQ(playKind, kPlayStory);
  // The damaged file is still there.
  EXPECT_EQ(testkit::ReadFile(dir / "user_data/story/Story03.dat").size(), 3u);
}

TEST_F(TitleSlotTest, ContinueLoadsOnlyReadableSlots) {
  // Set to 99 so that any load, even a failed one, would show as a changed score.
  progress.m_nScore = 99;
  OpenSlots(TitleScene::KindContinue);
  Press(DirDown);
  Press(0, 1);  // empty slot 2
  Press(DirDown);
  Press(0, 1);  // damaged slot 3
  EXPECT_EQ(sounds, (std::vector<int>{3, 3}));
  EXPECT_EQ(progress.m_nScore, 99) << "the record is untouched by refused slots";
  Press(DirUp);
  Press(DirUp);
  Press(0, 1);
  EXPECT_EQ(sounds.back(), 1);
  EXPECT_EQ(progress.m_nAutoSave, 1);
  EXPECT_EQ(progress.m_nScore, 1234);
  EXPECT_EQ(progress.m_nSaveSlot, 0);
  EXPECT_EQ(RunFadeOut(), SceneWorldMap);
}

TEST_F(TitleSlotTest, CancelGoesBackToTheMenuOnTheSameEntry) {
  OpenSlots(TitleScene::KindContinue);
  Press(DirDown);
  // Button 2 cancels with sound 2. The slot list closes and the menu cursor is back on Continue,
  // not on the moved list row.
  Press(0, 2);
  EXPECT_EQ(sounds, std::vector<int>{2});
  EXPECT_EQ(g_MenuCursor.Depth(), 1);
  EXPECT_EQ(g_MenuCursor.Current().row, TitleScene::KindContinue);
}

TEST_F(TitleSlotTest, WithoutSaveSlotsNewGameGoesStraightToTheMap) {
  // Without a slot for new games, accepting goes straight on: no slot, no auto-save, and with
  // unlimited lives set, `kUnlimitedLives`.
  sys.m_bNewGameSlot = 0;
  sys.m_vecUnlimitedLives.At(kPlayStory) = 1;
  playMode = TitleScene::KindNewGame;
  Open();
  Press(0, 1);
  EXPECT_EQ(progress.m_nAutoSave, 0);
  EXPECT_EQ(progress.m_nSaveSlot, -1);
  EXPECT_EQ(progress.m_nLives, kUnlimitedLives);
  EXPECT_EQ(RunFadeOut(), SceneWorldMap) << "no slot list waits for a choice";
}

TEST_F(TitleSlotTest, ListOfNinetyNineSlotsShowsTenRowsAndJumpsNine) {
  OpenSlots(TitleScene::KindNewGame);
  // A right move jumps the list cursor from row 0 to row 9, and row 9 is drawn at y 160 as the top
  // visible row.
  Press(DirRight);
  EXPECT_EQ(g_MenuCursor.Current().row, 9);
  EXPECT_EQ(g_MenuCursor.Current().y, 160) << "slot 10 is the first row shown";
}

TEST(FrontendScenes, FactoryServesTheTitleOnceAContextIsInstalled) {
  // With no context installed, the factory returns null even for the title.
  SetFrontendContext(nullptr);
  EXPECT_EQ(CreateFrontendScene(SceneTitle), nullptr);
  SystemData sys;
  FrontendContext ctx;
  ctx.system = &sys;
  SetFrontendContext(&ctx);
  EXPECT_NE(dynamic_cast<TitleScene*>(CreateFrontendScene(SceneTitle).get()), nullptr);
  // The factory only serves the title; the world map id gives null here.
  EXPECT_EQ(CreateFrontendScene(SceneWorldMap), nullptr);
  SetFrontendContext(nullptr);
}

}  // namespace

// The options scene, headless: values edited with scripted keys, the
// immediate effects and the music player seen through the context's
// callbacks, "user_data\Option.dat" written only on leaving.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "audio/sound_effect.h"
#include "audio/sound_requests.h"
#include "core/report.h"
#include "frontend/frontend_scenes.h"
#include "frontend/menu_cursor.h"
#include "frontend/options_scene.h"
#include "gfx/effects.h"
#include "gfx/font.h"
#include "input/input_device.h"
#include "platform/fs.h"
#include "project/system_data.h"
#include "project/user_options.h"
#include "tests/support/box_glyphs.h"
#include "tests/support/gfx_modes.h"
#include "tests/support/testkit.h"

namespace {

// This is the size of the built-in picture table: descs, builtins and the context's builtinCount
// all use it, so the scene's PicAccessory and PicWindow indexes must lie below it.
constexpr int kBuiltins = 51;

// Writes a w by h paletted picture under the work root, with every pixel at palette index colour.
// The scene loads it through the backslashed name set in descs.
void Picture(const char* rel, int w, int h, int colour) {
  // The product is taken in size_t, so w times h is not formed in int.
  std::vector<std::uint8_t> idx(std::size_t(w) * std::size_t(h), std::uint8_t(colour));
  gfxtest::WriteBmp(platform::WorkRoot() / rel, gfxtest::PalettedPicture(w, h, idx));
}

// Sets up a 32-bit graphics session holding the accessory and window pictures. The FrontendContext
// callbacks only record what the scene does: scene requests, music requests, option changes,
// player release and creation, and sound effects. Each test then checks these vectors and counters
// after scripted frames.
class OptionSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Picture("bmp/Accessory.bmp", 96, 32, 200);
    Picture("bmp/Window.bmp", 64, 64, 2);
    // Only the accessory and window entries name a file; the other descriptions keep their
    // defaults.
    descs.resize(kBuiltins);
    descs[OptionScene::PicAccessory].Set("bmp\\Accessory.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    descs[OptionScene::PicWindow].Set("bmp\\Window.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    session = std::make_unique<gfxtest::GfxSession>(gfxtest::Mode::DD32, builtins, descs.data(), kBuiltins);
    ASSERT_TRUE(session->Ok());
    gfxtest::FinishFades();
    // The quit flag is cleared here and in TearDown, so one test's quit cannot stop the next.
    g_bQuit = false;
    // user_data must exist for Option.dat to be written when the scene is left.
    std::filesystem::create_directories(dir / "user_data");

    // There is a single input device, device 0, and Frame writes its keys every step.
    inputs.resize(1);
    ctx.inputs = &inputs;
    ctx.builtins = builtins;
    ctx.builtinCount = kBuiltins;
    ctx.system = &sys;
    ctx.options = &options;
    ctx.nextScene = &nextScene;
    ctx.prevScene = &prevScene;
    ctx.fadeSpeed = &fadeSpeed;
    ctx.lastBgm = &lastBgm;
    ctx.setScene = [this](int id) { scenesSet.push_back(id); };
    // Only the music number, slot and force flag are kept; the second argument is ignored.
    ctx.requestBgm = [this](int number, int, int slot, int force) { bgm.push_back({number, slot, force}); };
    // Each change stores its kind with the value read from options at that moment: the colour for
    // KindColour and the sound-effect volume for every other kind.
    ctx.optionChanged = [this](int kind) {
      changes.push_back({kind, kind == OptionScene::KindColour ? options.m_nColour : options.m_nSeVolume});
    };
    // musicReady models the player. Release clears it and create sets it, while the counters show
    // how often each happened.
    ctx.musicReady = [this] { return musicReady; };
    ctx.releaseMusic = [this] { ++releases, musicReady = false; };
    ctx.createMusic = [this] { ++creations, musicReady = true; };
    // The name dialog here just sets the name to "bob", which the name test reads back.
    ctx.editRankingName = [this] { options.m_strRankingName = "bob"; };
    // Sound effects arrive as UM_PLAY_SE messages whose w parameter is the effect number; other
    // messages are dropped.
    audio::SetSoundRequestSender([this](std::uint32_t msg, std::intptr_t w, std::intptr_t) {
      if (msg == UM_PLAY_SE) sounds.push_back(int(w));
    });
  }
  void TearDown() override {
    // The sender is cleared first because its callback captures this fixture. The scene then goes
    // before the surfaces and the session it draws with.
    audio::SetSoundRequestSender(nullptr);
    scene.reset();
    for (auto& b : builtins) DDReleaseSurface(&b);
    session.reset();
    g_bQuit = false;
  }

  void Open() {
    scenesSet.clear();
    scene = std::make_unique<OptionScene>(ctx);
    for (int i = 0; i < 41; ++i) Frame();  // the fade-in runs its course
    ASSERT_EQ(g_MenuCursor.Depth(), 1);
  }
  // Runs one scene step with device 0 holding the given direction and button bits.
  void Frame(int direction = 0, int buttons = 0) {
    inputs.At(0).m_wDirection = std::int16_t(direction);
    inputs.At(0).m_wButton = std::int16_t(buttons);
    scene->Step();
  }
  // A press is one held frame and one released frame, so the scene sees a fresh key rather than a
  // held one.
  void Press(int direction, int buttons = 0) {
    Frame(direction, buttons);
    Frame();
  }
  void PressTimes(int direction, int n) {
    for (int i = 0; i < n; ++i) Press(direction);
  }
  // Moves to an item (every item enabled: row = kind) and opens it.
  void Edit(int kind) {
    PressTimes(DirDown, kind);
    Press(0, 1);
    ASSERT_EQ(g_MenuCursor.Depth(), 2) << "the item is being edited";
  }
  // Cancels on the item list, then runs at most 40 frames until a scene is requested. It returns
  // the last scene requested, or -1 if none came.
  int Leave() {
    Press(0, 2);
    for (int i = 0; i < 40 && scenesSet.empty(); ++i) Frame();
    return scenesSet.empty() ? -1 : scenesSet.back();
  }
  bool OptionFileExists() const { return std::filesystem::exists(dir / "user_data/Option.dat"); }

  testkit::ScratchDir dir;
  std::unique_ptr<gfxtest::GfxSession> session;
  std::vector<PictureDesc> descs;
  DDSURFACEDATA builtins[kBuiltins];
  CheckedArray<InputDevice> inputs;
  SystemData sys;
  UserOptions options;
  std::int32_t nextScene = -1, prevScene = -1, fadeSpeed = 30, lastBgm = 9;
  FrontendContext ctx;
  std::unique_ptr<OptionScene> scene;
  std::vector<int> scenesSet, sounds;
  struct Bgm {
    int number, slot, force;
  };
  std::vector<Bgm> bgm;
  struct Change {
    int kind, value;
    bool operator==(const Change&) const = default;
  };
  std::vector<Change> changes;
  bool musicReady = true;
  int releases = 0, creations = 0;
};

TEST_F(OptionSceneTest, ColourWrapsActsAtOnceAndCancelRestores) {
  Open();
  Edit(OptionScene::KindColour);
  EXPECT_EQ(g_MenuCursor.Depth(), 2);
  // Starting from colour 0, down wraps to 23 and two ups give 0 and then 1. Cancel restores 0, and
  // each of these four steps is reported as a change.
  Press(DirDown);
  EXPECT_EQ(options.m_nColour, 23);
  Press(DirUp);
  Press(DirUp);
  EXPECT_EQ(options.m_nColour, 1);
  Press(0, 2);
  EXPECT_EQ(options.m_nColour, 0);
  EXPECT_EQ(changes, (std::vector<Change>{{0, 23}, {0, 0}, {0, 1}, {0, 0}}));
  EXPECT_EQ(g_MenuCursor.Depth(), 1) << "back on the items";
  EXPECT_EQ(g_MenuCursor.Current().row, 0);
  // Sound 1 comes from opening the item and 2 from the cancel; the value steps make no sound.
  EXPECT_EQ(sounds, (std::vector<int>{1, 2}));
}

TEST_F(OptionSceneTest, SoundVolumeZeroIsAppliedAndKeptOnConfirm) {
  Open();
  Edit(OptionScene::KindSe);
  // Seven downs bring the volume to 0, and each step is reported through the change callback at
  // once.
  PressTimes(DirDown, 7);
  EXPECT_EQ(options.m_nSeVolume, 0);
  EXPECT_EQ(changes.back(), (Change{3, 0}));
  Press(0, 1);
  EXPECT_EQ(options.m_nSeVolume, 0);
  EXPECT_EQ(SeVolumeForOption(0), kSilentVolume);
  // Editing again and cancelling puts the previous volume back at once.
  Press(0, 1);
  Press(DirUp);
  EXPECT_EQ(changes.back(), (Change{3, 1}));
  Press(0, 2);
  EXPECT_EQ(changes.back(), (Change{3, 0}));
}

TEST_F(OptionSceneTest, MusicOffReleasesThePlayerAndTheFileIsWrittenOnLeaving) {
  // Scene music slot 5 holds music 4, so opening asks for slot 5 without forcing it.
  sys.m_vecSceneBgm.At(5) = 4;
  Open();
  ASSERT_EQ(bgm.size(), 1u);
  EXPECT_EQ(bgm[0].slot, 5);
  EXPECT_EQ(bgm[0].force, 0);
  Edit(OptionScene::KindBgm);
  // The volume goes down to 0, and confirming asks for music 4 again, forced.
  PressTimes(DirDown, 7);
  Press(0, 1);  // confirming asks for the options music again, forced
  ASSERT_EQ(bgm.size(), 2u);
  EXPECT_EQ(bgm[1].number, 4);
  EXPECT_EQ(bgm[1].force, 1);
  EXPECT_FALSE(OptionFileExists()) << "nothing is written before the scene is left";
  EXPECT_EQ(Leave(), SceneTitle);
  EXPECT_EQ(prevScene, SceneOptions);
  // Leaving with the music at 0 releases the player once, creates none, and sets lastBgm to 0.
  EXPECT_EQ(releases, 1);
  EXPECT_EQ(creations, 0);
  EXPECT_EQ(lastBgm, 0);
  ASSERT_TRUE(OptionFileExists());
  UserOptions back;
  // Reading the file back through its backslashed name shows the zero volume was written.
  ASSERT_TRUE(back.Load("user_data\\Option.dat"));
  EXPECT_EQ(back.m_nBgmVolume, 0);

  // Raising it again re-creates the player when the scene is left.
  lastBgm = 9;
  Open();
  Edit(OptionScene::KindBgm);
  // One up raises the volume from 0. After leaving, the counters read 2 releases and 1 creation.
  Press(DirUp);
  Press(0, 1);
  EXPECT_EQ(Leave(), SceneTitle);
  EXPECT_EQ(releases, 2);
  EXPECT_EQ(creations, 1);
  EXPECT_EQ(lastBgm, 0);

  // Neither case: the player stays as it is.
  lastBgm = 9;
  // Opening and leaving without an edit changes neither counter and leaves lastBgm at 9.
  Open();
  EXPECT_EQ(Leave(), SceneTitle);
  EXPECT_EQ(releases, 2);
  EXPECT_EQ(creations, 1);
  EXPECT_EQ(lastBgm, 9);
}

TEST_F(OptionSceneTest, ValuesShowAsTheirTexts) {
  Open();
  Press(DirUp);  // wraps to the last of the ten items
  EXPECT_EQ(g_MenuCursor.Current().row, OptionScene::KindCount - 1);
  Press(DirDown);
  EXPECT_EQ(scene->ValueText(OptionScene::KindMessage), "OFF");
  options.m_nMessageProgress = 3;
  // The text is the value halved with one decimal: 3 shows as 1.5 and 20 as 10.0.
  EXPECT_EQ(scene->ValueText(OptionScene::KindMessage), "1.5");
  options.m_nMessageProgress = 20;
  EXPECT_EQ(scene->ValueText(OptionScene::KindMessage), "10.0");
  EXPECT_EQ(scene->ValueText(OptionScene::KindGamepad), "ON");
  EXPECT_EQ(scene->ValueText(OptionScene::KindAutoSave), sys.m_vecAutoSaveName.At(0));
  // The message item wraps from OFF (21) to 0.
  options.m_nMessageProgress = 21;
  Edit(OptionScene::KindMessage);
  Press(DirUp);
  EXPECT_EQ(options.m_nMessageProgress, 0);
}

TEST_F(OptionSceneTest, NameItemOpensTheDialogAndBackLeaves) {
  Open();
  // The name item opens the dialog straight away and returns to the items without a second level.
  PressTimes(DirDown, OptionScene::KindRankingName);
  Press(0, 1);
  EXPECT_EQ(options.m_strRankingName, "bob");
  EXPECT_EQ(g_MenuCursor.Depth(), 1) << "back on the items";
  // This moves from the name row down to Back, and confirming Back also writes Option.dat.
  PressTimes(DirDown, OptionScene::KindBack - OptionScene::KindRankingName);
  Press(0, 1);
  for (int i = 0; i < 40 && scenesSet.empty(); ++i) Frame();
  EXPECT_EQ(scenesSet, std::vector<int>{SceneTitle});
  EXPECT_TRUE(OptionFileExists());
}

TEST_F(OptionSceneTest, NoEnabledItemGivesTheColourItem) {
  // With every item disabled, the scene still offers one item.
  for (auto& c : sys.m_vecOptionMenu) c.m_bEnabled = 0;
  Open();
  Press(DirDown);
  EXPECT_EQ(g_MenuCursor.Current().row, 0) << "one item";
  const auto colour = options.m_nColour;
  Edit(0);
  Press(DirDown);
  EXPECT_NE(options.m_nColour, colour) << "the one item is the colour";
  // The factory reads the context set here; SceneOptions must build an OptionScene, and the
  // context is cleared afterwards.
  SetFrontendContext(&ctx);
  EXPECT_NE(dynamic_cast<OptionScene*>(CreateFrontendScene(SceneOptions).get()), nullptr);
  SetFrontendContext(nullptr);
}

}  // namespace

namespace {
// The options screen with a medium font of box glyphs in 16-pixel cells and
// picture letters (a strip of flat cells of colour 77).
class OptionSceneFontTest : public OptionSceneTest {
 protected:
  void SetUp() override {
    OptionSceneTest::SetUp();
    // The strip holds 26 cells of 16 by 16, all of colour 77, and is passed to the font as its
    // picture letters.
    Picture("bmp/Symbol.bmp", 16 * 26, 16, 77);
    ASSERT_TRUE(DDCreateSurface(&window, 640, 480, 1, 0, 0, 0, 0));
    ASSERT_EQ(DDCreateSurfaceFromFile(&symbols, "bmp\\Symbol.bmp", 1, nDDBpp, 0, 0, 0, 0, 0, 0, 0), 0);
    // Colour 250 is the font's ink, which the test reads back below.
    font.Create("Box", 0, 16, 16, 16, 250, 0, 0, &window, 1, 15, &symbols, 0);
    ctx.fonts[1] = &font;
  }
  void TearDown() override {
    // The scene goes before the font, and the font before the surfaces it draws into and reads
    // from.
    scene.reset();
    font.Release();
    DDReleaseSurface(&symbols);
    DDReleaseSurface(&window);
    OptionSceneTest::TearDown();
  }
  gfxtest::UseBoxGlyphs boxes;
  DDSURFACEDATA window, symbols;
  Font font;
};
}  // namespace

// With the project's picture numbers on, the ranking name is drawn as
// letters (the font's picture letters off for it, on again after); the
// other values keep them.
TEST_F(OptionSceneFontTest, RankingNameIsDrawnAsLetters) {
  sys.m_bNumberPicture = 1;
  for (auto& c : sys.m_vecOptionMenu) c.m_bEnabled = 1;
  options.m_strRankingName = "ab";
  Open();
  const int row = OptionScene::KindRankingName;  // every item enabled: row = kind
  // Once the screen is drawn, the font's picture-letter switch is on again.
  EXPECT_EQ(font.m_bSymbol, 1);
  // The name's first cell at (224, 80 + 16 row): the box glyph of "a" (its
  // top edge from x 227 in the font's colour), no picture-letter cell.
  const int y = 80 + 16 * row;
  // Pixel (1, 1) of the strip is the colour a picture-letter cell would leave on the screen.
  const std::uint32_t strip = gfxtest::Px(&symbols, 1, 1);
  const auto e = gfxtest::TestPaletteEntry(250);
  // Palette entry 250 is packed as red, green and blue bytes, then converted to the form the
  // 32-bit back buffer stores.
  const std::uint32_t ink = gfxtest::Stored(gfxtest::Mode::DD32, (std::uint32_t(e.r) << 16) | (e.g << 8) | e.b);
  EXPECT_EQ(gfxtest::Px(&BackBuffer, 227, y + 1), ink);
  // At x 236 the point lies inside the first 16-pixel cell, and the strip colour is absent there.
  EXPECT_NE(gfxtest::Px(&BackBuffer, 224 + 12, y + 8), strip);
}

// The map menu, headless: saving to a slot (and a save that fails),
// automatic saving with and without a slot, back to the map, to the title.
#include <gtest/gtest.h>

#include "frontend/map_menu_scene.h"
#include "progress/save_slots.h"
#include "tests/support/front_scene_rig.h"

namespace {

// Each test builds the map menu with Open, waits out its fade-in and then drives it one key at a
// time. It reads the results from the global cursor stack, the recorded sounds and the progress
// data.
class MapMenuTest : public frontscene::SceneRig {
 protected:
  void Open() {
    scene = std::make_unique<MapMenuScene>(ctx);
    for (int i = 0; i < 60; ++i) Frame();  // the fade-in runs its course
    // Depth 1 means only the menu's own state is on the cursor stack, so no submenu is open when a
    // test starts.
    ASSERT_EQ(g_MenuCursor.Depth(), 1);
    // Sounds from the fade-in are dropped, so each expectation counts only the test's own presses.
    sounds.clear();
  }
  // The menu entry of this kind (all four are enabled by default).
  void Choose(int kind) {
    // With every entry enabled the kind number is the row, so pressing down kind times from the
    // first row reaches the entry.
    for (int i = 0; i < kind; ++i) Press(DirDown);
    // Button bit 1 confirms; bit 2 cancels, as the back-to-menu checks show.
    Press(0, 1);
  }
};

TEST_F(MapMenuTest, SavingWritesTheChosenSlotAndKeepsTheListOpen) {
  // A map position is set before opening so the saved file can be shown to carry the live
  // progress.
  progress.m_nMapX = 7;
  Open();
  Choose(MapMenuScene::KindSave);
  // The list opens on the frame after the choice, so one idle frame passes before the next key.
  Frame();
  EXPECT_EQ(g_MenuCursor.Depth(), 2) << "the slot list opened";
  EXPECT_EQ(g_MenuCursor.Current().row, 0) << "without a slot the list opens on slot 1";
  Press(DirDown);
  Press(0, 1);  // slot 2: the confirmation, "やっぱりやめる" preselected
  EXPECT_EQ(g_MenuCursor.Depth(), 3) << "the confirmation opened";
  // Confirming the preselected entry closes the confirmation without writing, so the file for slot
  // index 1 (Story02.dat, index plus one) is still absent.
  Press(0, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "user_data/story/Story02.dat"));
  Press(0, 1);
  // Up moves off the preselected entry onto the one that saves.
  Press(DirUp);
  Press(0, 1);
  // Sound 5 follows a save that worked; the failing save below ends on sound 3 instead.
  EXPECT_EQ(sounds.back(), 5);
  EXPECT_EQ(progress.m_nSaveSlot, 1);
  ProgressData saved;
  ASSERT_TRUE(LoadProgressSlot(saved, 1));
  EXPECT_EQ(saved.m_nMapX, 7);
  EXPECT_EQ(saved.m_nSaveSlot, 1) << "the file names its own slot";
  EXPECT_EQ(g_MenuCursor.Depth(), 2);
  EXPECT_EQ(g_MenuCursor.Current().row, 1) << "the list stays on the saved slot";
  Press(0, 2);
  EXPECT_EQ(g_MenuCursor.Depth(), 1) << "back on the menu";
}

TEST_F(MapMenuTest, ASaveThatFailsBuzzesAndKeepsTheGamesSlot) {
  // With the game on slot 4 the list opens on that slot instead of slot 1.
  progress.m_nSaveSlot = 4;
  // The story folder is made read-only so the write fails, and the flag is cleared at the end of
  // the test.
  ASSERT_TRUE(platform::SetReadOnly(dir / "user_data/story", true));
  Open();
  Choose(MapMenuScene::KindSave);
  Frame();
  EXPECT_EQ(g_MenuCursor.Current().row, 4);
  EXPECT_EQ(g_MenuCursor.Current().y, MapMenuScene::SlotY) << "the game's slot is the first row shown";
  // These are the same four steps that saved in the first test: down to row 5, open its
  // confirmation, move up onto saving and confirm.
  Press(DirDown);
  Press(0, 1);
  Press(DirUp);
  Press(0, 1);
  EXPECT_EQ(sounds.back(), 3);
  EXPECT_EQ(progress.m_nSaveSlot, 4);
  // Slot 5 is still unused, and the game keeps slot 4 after the refusal.
  EXPECT_EQ(GetSaveSlotList().At(5).m_nUsed, 0);
  platform::SetReadOnly(dir / "user_data/story", false);
}

TEST_F(MapMenuTest, AutoSaveNeedsASlotAndSavesWhenSwitchedOn) {
  Open();
  Choose(MapMenuScene::KindAutoSave);
  Frame();
  sounds.clear();
  Press(DirUp);
  EXPECT_TRUE(sounds.empty()) << "no slot yet: only the message, no cursor to move";
  Press(0, 1);  // any button returns
  EXPECT_EQ(progress.m_nAutoSave, 0);
  EXPECT_EQ(g_MenuCursor.Depth(), 1) << "back on the menu";

  // With a slot given and auto-save off, the same entry now opens its on/off choice.
  progress.m_nSaveSlot = 2;
  progress.m_nAutoSave = 0;
  Press(0, 1);  // the cursor is still on "オートセーブ"
  Frame();
  EXPECT_EQ(g_MenuCursor.Current().row, 1) << "off is preselected";
  // Up moves from off (row 1) to on (row 0). Confirming turns auto-save on and saves at once into
  // slot 2's file, Story03.dat.
  Press(DirUp);
  Press(0, 1);
  EXPECT_EQ(progress.m_nAutoSave, 1);
  EXPECT_TRUE(std::filesystem::exists(dir / "user_data/story/Story03.dat"));
  EXPECT_EQ(g_MenuCursor.Depth(), 1) << "back on the menu";
  Press(0, 1);
  Frame();
  // The choice now opens on "on", so one down reaches "off".
  Press(DirDown);
  Press(0, 1);
  EXPECT_EQ(progress.m_nAutoSave, 0);
}

TEST_F(MapMenuTest, TheAutoSaveChoiceTakesNoKeyOnTheFrameItOpens) {
  progress.m_nSaveSlot = 2;
  progress.m_nAutoSave = 0;
  Open();
  Press(DirDown);
  // Frame holds the key for a single frame with no release, so the up key lands exactly on the
  // frame the choice opens.
  Frame(0, 1);  // "オートセーブ" chosen
  Frame(DirUp);  // the frame the choice opens on
  EXPECT_EQ(g_MenuCursor.Current().row, 1) << "off stays preselected";
  Frame();
  Frame(DirUp);
  EXPECT_EQ(g_MenuCursor.Current().row, 0) << "the next frames move the cursor";
}

TEST_F(MapMenuTest, CancelAndBackReturnToTheMapAndTheTitleIsConfirmed) {
  Open();
  // Cancel on the menu plays sound 2 and leads back to the world map.
  Press(0, 2);
  EXPECT_EQ(sounds, std::vector<int>{2});
  EXPECT_EQ(RunUntilSceneChange(), SceneWorldMap);
  EXPECT_EQ(prevScene, SceneMapMenu);

  // The recorded scene requests are cleared before each reopening, so only this round's change is
  // seen.
  scenesSet.clear();
  Open();
  Choose(MapMenuScene::KindBack);
  EXPECT_EQ(RunUntilSceneChange(), SceneWorldMap);

  scenesSet.clear();
  Open();
  Choose(MapMenuScene::KindTitle);
  Frame();
  Press(0, 1);  // "やっぱりやめる" is preselected
  EXPECT_EQ(g_MenuCursor.Depth(), 1) << "back on the menu";
  // After the cancelled title choice, five frames pass with no scene request; -1 means none was
  // made.
  EXPECT_EQ(RunUntilSceneChange(5), -1);
  Press(0, 1);
  Frame();
  Press(DirUp);
  Press(0, 1);
  EXPECT_EQ(RunUntilSceneChange(), SceneTitle);
}

}  // namespace

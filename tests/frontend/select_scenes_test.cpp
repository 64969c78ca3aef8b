// The list screens, headless: challenge select (count, wrap, start, a stage
// that does not load, the ranking panel), free stage select (the files, the
// remembered entry, the start) and replay select (filter, four sort orders,
// the file browser, refresh, playback).
#include <gtest/gtest.h>

#include <chrono>

#include "frontend/replay_select_scene.h"
#include "frontend/select_scenes.h"
#include "progress/replay_list.h"
#include "tests/support/front_scene_rig.h"

namespace {

namespace fs = std::filesystem;

// Runs challenge play with twelve challenges, three starting lives and limited lives. Open builds
// the select scene, lets the fade-in run and drops its sounds.
class ChallengeTest : public frontscene::SceneRig {
 protected:
  void SetUp() override {
    SceneRig::SetUp();
    playKind = kPlayChallenge;
    ResetProgress(progress, 12);
    sys.m_nChallengeCount = 12;
    sys.m_vecStartLives.At(kPlayChallenge) = 3;
    sys.m_vecUnlimitedLives.At(kPlayChallenge) = 0;
  }
  void Open() {
    scene = std::make_unique<ChallengeSelectScene>(ctx);
    for (int i = 0; i < 60; ++i) Frame();  // the fade-in runs its course
    sounds.clear();
  }
};

TEST_F(ChallengeTest, CountFollowsTheFixedCountSwitch) {
  // The stage file puts the challenge number in two digits and area 1 after a dash: 7 gives
  // c07-1.levx.
  EXPECT_EQ(ChallengeStageName(7), "data\\levx\\c07-1.levx");
  sys.m_bChallengeAll = 0;
  Open();
  ASSERT_FALSE(bgm.empty());
  // The select screen asks for the music of scene slot 2.
  EXPECT_EQ(bgm[0].slot, 2);
  Press(DirUp);
  EXPECT_EQ(g_MenuCursor.Current().row, 0) << "one challenge open";
  sys.m_bChallengeAll = 1;
  Open();
  // Opening selects the first stage at once, storing its base name without the area part.
  EXPECT_EQ(progress.m_strStageBase, "data\\levx\\c01.") << "the first stage is selected";
  Press(DirUp);
  EXPECT_EQ(g_MenuCursor.Current().row, 11) << "twelve open";
}

TEST_F(ChallengeTest, UpFromTheFirstWrapsToTheLastAndScrolls) {
  Open();
  Press(DirUp);
  EXPECT_EQ(g_MenuCursor.Current().row, 11);
  // Rows are 32 pixels from y 160 and ten are shown. For row 11 the first shown row is 2, so it
  // sits on the tenth line at 160 + 32 * 9.
  EXPECT_EQ(g_MenuCursor.Current().y, 160 + 32 * 9) << "ten rows shown, from the third";
  EXPECT_EQ(progress.m_strStageBase, "data\\levx\\c12.");
}

TEST_F(ChallengeTest, ChoosingStartsTheStageAndRemembersTheRow) {
  Open();
  // Row 1 is challenge 2, so c02-1.levx is loaded.
  Press(DirDown);
  Press(0, 1);
  EXPECT_EQ(loads, std::vector<std::string>{"data\\levx\\c02-1.levx"});
  EXPECT_EQ(sounds.back(), 1);
  EXPECT_EQ(RunUntilSceneChange(), SceneStage);
  EXPECT_EQ(progress.m_nStageNo, 2);
  EXPECT_EQ(progress.m_nArea, 1);
  EXPECT_EQ(progress.m_nFirstArea, 1);
  EXPECT_EQ(progress.m_nLivesAtEntry, 3);
  // Entering the stage takes a life: 3 at entry leaves 2.
  EXPECT_EQ(progress.m_nLives, 2);
  EXPECT_EQ(challengeRow, 1);
  EXPECT_EQ(prevScene, SceneChallengeSelect);

  // The next visit starts on the same row.
  scenesSet.clear();
  Open();
  EXPECT_EQ(g_MenuCursor.Current().row, 1);
}

TEST_F(ChallengeTest, AStageThatDoesNotLoadIsRefusedWithABox) {
  stageLoads = false;
  Open();
  Press(0, 1);
  // The failed load plays sound 3 and shows one error naming the file. closes stays 0 and the list
  // keeps taking keys.
  EXPECT_EQ(sounds, std::vector<int>{3});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("c01-1.levx"), std::string::npos);
  EXPECT_EQ(closes, 0);
  Press(DirDown);  // the list goes on
  EXPECT_EQ(g_MenuCursor.Current().row, 1);
  EXPECT_EQ(RunUntilSceneChange(), -1);
}

TEST_F(ChallengeTest, TheRankingPanelTogglesOnlyWithRankings) {
  sys.m_vecRankingSetting.At(kPlayChallenge).m_bRanking = 1;
  rankingOn = 1;
  Open();
  // While rankings are on for challenge play, button 4 toggles the panel with sound 6 and button 8
  // steps the list.
  Press(0, 4);
  EXPECT_EQ(progress.m_nRankingPanel, 1);
  EXPECT_EQ(sounds, std::vector<int>{6});
  Press(0, 8);  // the next enabled list
  EXPECT_EQ(progress.m_nRankingList, 1);
  // With rankings off for challenge play, the panel reads 0 after the same button.
  sys.m_vecRankingSetting.At(kPlayChallenge).m_bRanking = 0;
  Press(0, 4);
  EXPECT_EQ(progress.m_nRankingPanel, 0);
}

class FreeTest : public frontscene::SceneRig {
 protected:
  void Open() {
    scene = std::make_unique<FreeStageSelectScene>(ctx);
    for (int i = 0; i < 60; ++i) Frame();  // the fade-in runs its course
    sounds.clear();
  }
  void Stage(const char* name) { testkit::WriteFile(dir / "data/levx" / name, {1, 2, 3}); }
  FreeStageData remembered;
  std::vector<std::string> started;
  void SetUp() override {
    SceneRig::SetUp();
    ctx.freeStage = &remembered;
    // Records each started path and reports success.
    ctx.startStageFile = [this](const std::string& path) {
      started.push_back(path);
      return true;
    };
  }
};

TEST_F(FreeTest, AnEmptyListRefusesTheChoice) {
  Open();
  Press(DirDown);
  EXPECT_EQ(g_MenuCursor.Current().row, 0) << "no row to move to";
  Press(0, 1);
  EXPECT_EQ(sounds, std::vector<int>{3});
  EXPECT_TRUE(started.empty());
}

TEST_F(FreeTest, TheRememberedEntryComesBackOnlyUnderItsName) {
  Stage("a.levx_001");
  Stage("b.levx_002");
  // notes.txt lacks the stage extension and is not listed.
  Stage("notes.txt");
  remembered.m_nCursor = 1;
  remembered.m_strFileName = "b.levx_002";
  Open();
  EXPECT_EQ(g_MenuCursor.Current().row, 1);
  Press(DirDown);
  EXPECT_EQ(g_MenuCursor.Current().row, 0) << "two rows: the text file is not listed";
  Press(DirUp);
  Press(0, 1);
  EXPECT_EQ(started, std::vector<std::string>{"data\\levx\\b.levx_002"});
  EXPECT_EQ(RunUntilSceneChange(), SceneStage);
  EXPECT_EQ(remembered.m_nCursor, 1);

  // After the rename the remembered name no longer matches. Row 1 still exists, yet the cursor
  // falls back to row 0 and the name is cleared.
  fs::rename(dir / "data/levx/b.levx_002", dir / "data/levx/c.levx_002");
  scenesSet.clear();
  Open();
  EXPECT_EQ(g_MenuCursor.Current().row, 0);
  EXPECT_EQ(remembered.m_strFileName, "");
}

// The files in the order the original platform lists them: by the Unicode
// name with its case folded (full-width letters too), not by the Shift-JIS
// bytes, where the full-width letters come before the kana and a small
// letter after every capital.
TEST_F(FreeTest, TheListFollowsTheCaseFoldedUnicodeNames) {
  for (const char8_t* name : {u8"Ｂ.levx_001", u8"ａ.levx_001", u8"亜.levx_001", u8"あ.levx_001", u8"b.levx_001",
                              u8"A.levx_001", u8"_.levx_001"})
    testkit::WriteFile(dir / "data/levx" / fs::path(name), {1, 2, 3});
  // The order as the player sees it: the file each row starts.
  std::vector<std::string> names;
  // Each round reopens the list with nothing remembered, moves down row times and confirms, so the
  // started path gives the file at that row.
  for (int row = 0; row < 7; ++row) {
    remembered.m_nCursor = 0;
    remembered.m_strFileName.clear();
    scenesSet.clear();
    Open();
    for (int i = 0; i < row; ++i) Press(DirDown);
    Press(0, 1);
    ASSERT_EQ(started.size(), std::size_t(row + 1));
    names.push_back(started.back().substr(std::string("data\\levx\\").size()));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A.levx_001", "b.levx_001", "_.levx_001", "あ.levx_001", "亜.levx_001",
                                             "ａ.levx_001", "Ｂ.levx_001"}));
}

TEST_F(FreeTest, FortyFiveFilesShowTwenty) {
  for (int i = 0; i < 45; ++i) Stage(Format("s%02d.levx_001", i).c_str());
  Open();
  Press(DirUp);  // wraps to the end
  EXPECT_EQ(g_MenuCursor.Current().row, 44);
  // Rows are 16 pixels from y 160 and twenty are shown. Row 44 on the last line means rows 25 to
  // 44 are visible.
  EXPECT_EQ(g_MenuCursor.Current().y, 160 + 16 * 19) << "twenty rows shown, from the 26th";
}

class ReplayTest : public frontscene::SceneRig {
 protected:
  void SetUp() override {
    SceneRig::SetUp();
    ctx.replaySelect = &remembered;
    ctx.windowed = [this] { return windowed; };
    ctx.showInFileBrowser = [this](const std::string& path) { browsed.push_back(path); };
    ctx.loadReplay = [this](const std::string& path) {
      played.push_back(path);
      return true;
    };
    ctx.replayListChanged = [this] { ++listChanges; };
    // Written a minute apart, in an order that differs from the names'.
    Replay("2024_0101_120000_b_CLEAR_.rcdx_992", 3);
    Replay("2024_0101_120001_a.rcdx_992", 1);
    Replay("2024_0101_120002_c_CLEAR_.rcdx_992", 2);
  }
  void Replay(const char* name, int minutes) {
    const fs::path p = dir / "user_data/rcdx" / name;
    testkit::WriteFile(p, {9});
    // Each file is dated an hour back plus its minutes, so a is oldest, then c, then b.
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1) + std::chrono::minutes(minutes));
  }
  ReplaySelectScene& List() { return static_cast<ReplaySelectScene&>(*scene); }
  void Open() {
    scene = std::make_unique<ReplaySelectScene>(ctx);
    for (int i = 0; i < 60; ++i) Frame();  // the fade-in runs its course
    sounds.clear();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> n;
    // Position 17 is the first character after the 17-character time prefix, so each file reduces
    // to its letter.
    for (const ReplayFileEntry& e : GetReplayList()) n.push_back(e.name.substr(17, 1));
    return n;
  }
  ReplaySelectData remembered;
  bool windowed = true;
  std::vector<std::string> browsed, played;
  int listChanges = 0;
};

TEST_F(ReplayTest, FourSortOrdersInTurnAndTheCursorBackOnTop) {
  Open();
  // Opening builds the list once and reports it through the callback.
  EXPECT_EQ(listChanges, 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "c", "b"})) << "oldest first";
  // After moving to row 1, sorting sets order 1, newest first, and returns the cursor to row 0.
  Press(DirDown);
  Press(0, 4);
  EXPECT_EQ(remembered.m_nSortOrder, 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(g_MenuCursor.Current().row, 0);
  Press(0, 4);
  EXPECT_EQ(Names(), (std::vector<std::string>{"b", "a", "c"})) << "names: the time part is equal up to the second";
  Press(0, 4);
  // Order 3 is names descending, and a fourth press wraps back to order 0.
  EXPECT_EQ(Names(), (std::vector<std::string>{"c", "a", "b"}));
  Press(0, 4);
  EXPECT_EQ(remembered.m_nSortOrder, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(sounds, (std::vector<int>{1, 1, 1, 1}));
}

// With option 1 only the files marked _CLEAR_ stay, still oldest first.
TEST_F(ReplayTest, ThePlaybackOrderOptionKeepsOnlyClearedPlays) {
  options.m_nReplayOrder = 1;
  Open();
  EXPECT_EQ(Names(), (std::vector<std::string>{"c", "b"}));
}

TEST_F(ReplayTest, ChoosingPlaysTheReplayAndRemembersIt) {
  Open();
  Press(DirDown);
  // Row 1 in oldest-first order is c.
  Press(0, 1);
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0], "user_data\\rcdx\\2024_0101_120002_c_CLEAR_.rcdx_992");
  EXPECT_EQ(RunUntilSceneChange(), SceneStage);
  EXPECT_EQ(remembered.m_nCursor, 1);
  EXPECT_EQ(remembered.m_strFileName, "2024_0101_120002_c_CLEAR_.rcdx_992");
  scenesSet.clear();
  Open();
  EXPECT_EQ(g_MenuCursor.Current().row, 1);
}

TEST_F(ReplayTest, TheFileBrowserOnlyInAWindowAndRefreshFindsNewFiles) {
  Open();
  // Button 8 shows row 0's file, a, in the file browser.
  Press(0, 8);
  ASSERT_EQ(browsed.size(), 1u);
  EXPECT_EQ(browsed[0], "user_data\\rcdx\\2024_0101_120001_a.rcdx_992");
  // Outside a window button 8 does nothing, not even a refusal sound.
  windowed = false;
  sounds.clear();
  Press(0, 8);
  EXPECT_EQ(browsed.size(), 1u);
  EXPECT_TRUE(sounds.empty());
  // The new file is not listed until button 16 refreshes the list with sound 1.
  Replay("2024_0101_120003_d.rcdx_992", 4);
  EXPECT_EQ(GetReplayList().size(), 3u);
  Press(0, 16);
  EXPECT_EQ(GetReplayList().size(), 4u);
  EXPECT_EQ(sounds, std::vector<int>{1});
}

TEST_F(ReplayTest, AnEmptyFolderRefusesPlaySortAndBrowser) {
  for (auto& e : fs::directory_iterator(dir / "user_data/rcdx")) fs::remove(e.path());
  Open();
  EXPECT_TRUE(GetReplayList().empty());
  Press(0, 1);
  Press(0, 4);
  Press(0, 8);
  // Play, sort and browser are each refused with sound 3 on an empty list.
  EXPECT_EQ(sounds, (std::vector<int>{3, 3, 3}));
  EXPECT_TRUE(played.empty());
  EXPECT_TRUE(browsed.empty());
}

}  // namespace

// Menus, texts, thresholds, name tables, command menus and the replay keys.
#include "core/paths.h"
#include "project/option_tables.h"
#include "project/system_data.h"
#include "project/user_options.h"
#include "project_test_util.h"

// Checks the SystemData text and menu helpers, built-in name tables, command-list helpers,
// UserOptions defaults and out-of-range loading, replay key handling, and how SystemData saves and
// reloads its menus and boot keys. Most cases start from a default SystemData or UserOptions and
// change only the fields they test. Cases that write files create a testkit::ScratchDir first. The
// last test compares a file saved at the current version with one saved as version 980.
TEST(SystemText, MenuCentreAndBlock) {
  SystemData s;
  // Each character counts 16 pixels, and the result is x minus half the widest entry. With the
  // last flag set, the widest of the two texts from index 12 is 8 characters, so 320 - 64 = 256.
  // Without it, the widest is 7 characters, giving 264.
  EXPECT_EQ(MenuCentreX(s, 320, 12, 2, 1), 256);
  EXPECT_EQ(MenuCentreX(s, 320, 12, 2, 0), 320 - (7 * 16) / 2);
  EXPECT_EQ(MenuCentreX(s, 304, 16, 1, 0), 304 - (23 * 16) / 2);
  s.m_vecText.At(10) = "ab\ncd";  // a line feed counts 0
  // The line feed adds nothing, so "ab\ncd" counts 4 characters, not one line's 2.
  EXPECT_EQ(MenuCentreX(s, 320, 10, 1, 0), 320 - (4 * 16) / 2);
  int width = 0;
  // With the flag set, each entry gets a leading space and a trailing line feed, which is where
  // the width of 8 comes from.
  EXPECT_EQ(MenuTextBlock(s, 12, 2, 1, &width), " セーブする\n やっぱりやめる\n");
  EXPECT_EQ(width, 8);
  // A count of zero gives an empty block.
  EXPECT_EQ(MenuTextBlock(s, 12, 0, 0, &width), "");
  EXPECT_EQ(CountChars("ｺﾞｼｯｸ"), 5);  // half-width katakana are single bytes
  // A multibyte character counts once and the line feed counts nothing, giving 2.
  EXPECT_EQ(CountChars("や\na"), 2);
}

TEST(SystemText, CountMenuItems) {
  SystemData s;
  EXPECT_EQ(CountMenuItems(s, kPlayStory), 5);
  EXPECT_EQ(CountMenuItems(s, kPlayReplay), 0);
  // Three of the five genre values are non-zero, and the 2 counts once just like a 1.
  s.m_vecRankingSetting.At(1).m_vecGenre.assign({1, 0, 2, 0, 1});
  EXPECT_EQ(CountMenuItems(s, 1), 3);
  // Turning ranking off for this setting hides its genres completely, whatever they hold.
  s.m_vecRankingSetting.At(1).m_bRanking = 0;
  EXPECT_EQ(CountMenuItems(s, 1), 0);
}

TEST(SystemText, StatusThreshold) {
  SystemData s;
  s.m_vecStatusBar.At(2).m_nThreshold = 33;
  s.m_vecStatusBar.At(2).m_bThresholdPercent = 1;
  // In percent mode the threshold is a share of the maximum: 33 of 100 passes at 33 % and 34
  // fails.
  EXPECT_EQ(CheckStatusThreshold(s, 2, 33, 100), 1);
  EXPECT_EQ(CheckStatusThreshold(s, 2, 34, 100), 0);
  // A zero maximum always gives 0, even for a value of 0.
  EXPECT_EQ(CheckStatusThreshold(s, 2, 0, 0), 0);
  EXPECT_EQ(CheckStatusThreshold(s, 2, 5, 0), 0);
  s.m_vecStatusBar.At(2).m_bThresholdPercent = 0;
  // In absolute mode the value is compared with 33 directly, so the maximum of 1000 plays no part.
  EXPECT_EQ(CheckStatusThreshold(s, 2, 33, 1000), 1);
  EXPECT_EQ(CheckStatusThreshold(s, 2, 34, 1000), 0);
}

TEST(SystemText, NameTables) {
  // The first 15 raw bytes of entry 60 are compared as hex, which pins its exact byte content.
  EXPECT_EQ(testkit::Hex(std::vector<std::uint8_t>(g_FontFaceNames[60], g_FontFaceNames[60] + 15)),
            "826c827220826f835383568362834e");
  EXPECT_STREQ(FontFaceName(60), "ＭＳ Ｐゴシック");
  EXPECT_STREQ(FontFaceName(121), "Sydnie");
  // Index 121 is the last name. Past it, and below 0, the look-up returns an empty string.
  EXPECT_STREQ(FontFaceName(122), "");
  EXPECT_STREQ(FontFaceName(-1), "");
  EXPECT_STREQ(FontFaceName(500), "");
  EXPECT_STREQ(MessageProgressName(21), "OFF");
  EXPECT_STREQ(MessageProgressName(20), "10.0");
  // Index 21 is the OFF setting that UserOptions uses as its default. Index 23 is out of the
  // table.
  EXPECT_STREQ(MessageProgressName(23), "");
  EXPECT_STREQ(g_CharaEffectKindNames[15], "ぼかし");
  EXPECT_STREQ(g_CharaEffectKindNames[16], "");
  EXPECT_STREQ(g_ScrEffectKindNames[12], "モザイク");
  EXPECT_EQ(g_ScrEffectParams[13][2].initial, 60);
  EXPECT_EQ(g_CharaEffectParams[12][3].min, -16);
}

TEST(CommandMenu, GetCmdNumAndPopup) {
  CheckedArray<cCmd> cmds(7);
  for (int i = 0; i < 7; ++i) cmds.At(i).m_bEnabled = (i == 0 || i == 3 || i == 5) ? 1 : 0;
  EXPECT_EQ(cCmd::CountEnabled(cmds), 3);
  // GetCmdNum maps the n-th enabled command to its list index; with 0, 3 and 5 enabled, 1 gives 3.
  EXPECT_EQ(cCmd::GetCmdNum(0, cmds), 0);
  EXPECT_EQ(cCmd::GetCmdNum(1, cmds), 3);
  EXPECT_EQ(cCmd::GetCmdNum(2, cmds), 5);
  // Positions past the enabled count, or negative, fall back to index 0.
  EXPECT_EQ(cCmd::GetCmdNum(3, cmds), 0);
  EXPECT_EQ(cCmd::GetCmdNum(-1, cmds), 0);
  EXPECT_EQ(CommandPopupLeft(320, cmds), 320);  // only empty captions
  cmds.At(3).m_strCaption = "つづける";
  cmds.At(4).m_strCaption = "ながいながいなまえ";  // disabled: not counted
  EXPECT_EQ(CommandPopupChars(cmds), 4);
  // Only the enabled caption counts: four characters move the left edge 40 pixels left of 320.
  EXPECT_EQ(CommandPopupLeft(320, cmds), 320 - 40);
  cCmd fresh;
  EXPECT_EQ(fresh.m_bEnabled, 1);
  EXPECT_EQ(fresh.m_strCaption, "");
}

TEST(UserOptionRecords, DefaultsAndClamping) {
  UserOptions o;
  EXPECT_EQ(o.m_bGamepad, 1);
  EXPECT_EQ(o.m_nColour, 0);
  EXPECT_EQ(o.m_nBgmVolume, 7);
  EXPECT_EQ(o.m_nSeVolume, 7);
  EXPECT_EQ(o.m_nMessageProgress, 21);
  EXPECT_EQ(o.m_strRankingName, "aaa");
  ReplaySelectData r;
  EXPECT_EQ(r.m_nSortOrder, 0);
  FreeStageData f;
  EXPECT_EQ(f.m_nCursor, 0);

  testkit::ScratchDir dir;
  testkit::ByteBuilder b;
  // After the leading 992, every value is out of range for its field. The load still succeeds and
  // each field ends in range, some back at their defaults and the effect volume at 10.
  b.I32(992).I32(8).I32(5).I32(-3).I32(99).I32(11).I32(4).I32(-1).I32(3).I32(22).I32(1).Str("x");
  ptest::Put("user_data\\Option.dat", b.Get());
  UserOptions back;
  ASSERT_TRUE(back.Load(kOptionPath));
  EXPECT_EQ(back.m_bGamepad, 1);
  EXPECT_EQ(back.m_nColour, 0);
  EXPECT_EQ(back.m_nBgmVolume, 7);
  EXPECT_EQ(back.m_nSeVolume, 10);
  EXPECT_EQ(back.m_nRankingMode, 3);
  EXPECT_EQ(back.m_nReplayAutoSave, 0);
  EXPECT_EQ(back.m_nReplayOrder, 2);
  EXPECT_EQ(back.m_nMessageProgress, 21);

  ptest::Put("user_data\\Replay.dat", testkit::ByteBuilder().I32(992).I32(2).I32(1).I32(9).I32(1).Str("").Get());
  ReplaySelectData rs;
  ASSERT_TRUE(rs.Load(kReplaySelectPath));
  EXPECT_EQ(rs.m_nSortOrder, 3);
}

TEST(ReplayKeys, AppliedInTheirOrder) {
  testkit::ScratchDir dir;
  // Option.dat says automatic save 1; "Replay_AutomaticSave=2" wins because
  // it is applied after the file is loaded.
  UserOptions saved;
  saved.m_nReplayAutoSave = 1;
  std::filesystem::create_directories(dir / "user_data");
  ASSERT_TRUE(saved.Save(kOptionPath));
  struct Case {
    ReplayKeyValue autoSave;
    int expected;
    int optionEnabled;
  };
  // The first member of each key marks it present. Present with 2 sets 2 and re-enables option
  // entry 6. Absent keeps the 1 loaded from the file and leaves entry 6 disabled. A value of 7
  // also ends as 2.
  for (Case c : {Case{{1, 2}, 2, 1}, Case{{0, 0}, 1, 0}, Case{{1, 7}, 2, 1}}) {
    SystemData s;
    s.m_vecOptionMenu.At(6).m_bEnabled = 0;
    UserOptions o;
    ASSERT_TRUE(o.Load(kOptionPath));
    ApplyReplayOptionKeys(s, o, c.autoSave, {}, {});
    EXPECT_EQ(o.m_nReplayAutoSave, c.expected);
    EXPECT_EQ(s.m_vecOptionMenu.At(6).m_bEnabled, c.optionEnabled);
  }
  SystemData s;
  s.m_bUseFileDialogs = 1;
  // Turning replay off also clears key saving and disables title entry 4, and leaves file dialogs
  // alone.
  ApplyReplayOnKey(s, {1, 0});
  EXPECT_EQ(s.m_bReplayOn, 0);
  EXPECT_EQ(s.m_bReplayKeySave, 0);
  EXPECT_EQ(s.m_vecTitleMenu.At(4).m_bEnabled, 0);
  EXPECT_EQ(s.m_bUseFileDialogs, 1);
  // Turning replay on enables title entry 4 and forces file dialogs off.
  ApplyReplayOnKey(s, {1, 2});
  EXPECT_EQ(s.m_bReplayOn, 1);
  EXPECT_EQ(s.m_vecTitleMenu.At(4).m_bEnabled, 1);
  EXPECT_EQ(s.m_bUseFileDialogs, 0);
  EXPECT_FALSE(g_bQuit.load());
  // Menus shorter than the commands the keys reach: each key reports the bad
  // index (the program closes) and goes on with entry 0.
  SystemData shorter;
  shorter.m_vecTitleMenu.resize(2);
  shorter.m_vecTitleMenu.At(0).m_bEnabled = 0;
  shorter.m_vecOptionMenu.clear();
  UserOptions o;
  ApplyReplayOnKey(shorter, {1, 1});
  ApplyReplayOptionKeys(shorter, o, {1, 1}, {1, 1}, {1, 3});
  // The message-progress value is still applied even though its option entry is missing.
  EXPECT_EQ(o.m_nMessageProgress, 3);
  EXPECT_EQ(shorter.m_vecTitleMenu.At(0).m_bEnabled, 1);
  // The fallback to entry 0 never grows the empty option menu.
  EXPECT_TRUE(shorter.m_vecOptionMenu.empty());
  EXPECT_TRUE(g_bQuit.load());
  const auto lines = testkit::ReportLines();
  ASSERT_GE(lines.size(), 4u);
  // Each report names the bad index and the list's size, in the order the keys are applied: title
  // entry 4 of 2, then option entries 6, 7 and 8 of an empty list.
  const std::vector<std::string> prefixes = {"err V[4] ( 2 , ", "err V[6] ( 0 , ", "err V[7] ( 0 , ", "err V[8] ( 0 , "};
  for (std::size_t i = 0; i < prefixes.size(); ++i)
    EXPECT_EQ(lines[lines.size() - 4 + i].rfind(prefixes[i], 0), 0u) << lines[lines.size() - 4 + i];
}

// A current file's menus and boot keys stay as stored, empty or short; an
// older file's take the built-in entries.
TEST(SystemText, MenusAndBootKeysOfACurrentFileStayAsStored) {
  testkit::ScratchDir dir;
  SystemData s;
  for (auto* l : {&s.m_vecTitleMenu, &s.m_vecSaveMenu, &s.m_vecOptionMenu}) l->clear();
  s.m_vecBootKey.clear();
  s.m_vecText.clear();
  ASSERT_TRUE(s.Save("sys.dat"));
  SystemData back;
  ASSERT_TRUE(back.Load("sys.dat"));
  EXPECT_TRUE(back.m_vecText.empty());
  EXPECT_TRUE(back.m_vecBootKey.empty());
  EXPECT_TRUE(back.m_vecTitleMenu.empty());
  EXPECT_TRUE(back.m_vecOptionMenu.empty());
  EXPECT_TRUE(back.m_vecSaveMenu.empty());

  SystemData shorter;
  shorter.m_vecTitleMenu.resize(3);
  shorter.m_vecSaveMenu.resize(1);
  shorter.m_vecOptionMenu.resize(2);
  shorter.m_vecBootKey.resize(4);
  ASSERT_TRUE(shorter.Save("short.dat"));
  SystemData read;
  ASSERT_TRUE(read.Load("short.dat"));
  EXPECT_EQ(read.m_vecTitleMenu.size(), 3u);
  EXPECT_EQ(read.m_vecOptionMenu.size(), 2u);
  EXPECT_EQ(read.m_vecSaveMenu.size(), 1u);
  ASSERT_EQ(read.m_vecBootKey.size(), 4u);
  // The four stored boot keys keep the names of the first four defaults, starting with Direct3D.
  EXPECT_EQ(read.m_vecBootKey[0].m_strKey, "Direct3D");

  ASSERT_TRUE(testkit::SaveAsVersion(s, "old.dat", 980));
  SystemData older;
  ASSERT_TRUE(older.Load("old.dat"));
  // A version-980 file has its empty lists replaced by the full built-in ones: 7 title, 4 save, 10
  // option and 11 boot entries.
  EXPECT_EQ(older.m_vecTitleMenu.size(), 7u);
  EXPECT_EQ(older.m_vecSaveMenu.size(), 4u);
  EXPECT_EQ(older.m_vecOptionMenu.size(), 10u);
  EXPECT_EQ(older.m_vecBootKey.size(), 11u);
}

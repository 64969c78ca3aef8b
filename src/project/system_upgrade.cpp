// The version steps that bring a system data file of an older version to
// the current layout and keep the behaviour the project had when it was
// saved. They run once per read, in this order, after the extra body.
#include "project/system_data.h"

namespace {

// Resize: entries beyond n are dropped, missing ones are new default entries.
template <class T>
void ResizeList(CheckedArray<T>& list, int n) {
  // Shrinking drops entries from the end and growing appends default ones, so a list read short
  // from an old file reaches the length the steps below index into.
  list.resize(static_cast<std::size_t>(n));
}

// Insert x at position i of a list that keeps its length: the entries from
// i move up one place and the last one is lost.
template <class T>
void InsertKeep(CheckedArray<T>& list, int i, const T& x) {
  // Does nothing when i is outside 0..n-1, which is why every step resizes a list before
  // inserting. With n 4 and i 1, entries 1 and 2 move to 2 and 3, the old entry 3 is lost, and x
  // lands at 1.
  const int n = list.Count();
  if (i < 0 || i >= n) return;
  for (int k = n - 1; k > i; --k) list.At(k) = list.At(k - 1);
  list.At(i) = x;
}

// Builds a boot-key entry with its key and number set, ready for insertion into the boot-key list.
SystemSubRecordB NumberKey(const char* key, std::int32_t value) {
  SystemSubRecordB b;
  b.SetNumber(key, value);
  return b;
}

}  // namespace

// v is the version of the file just read. The steps are cumulative: a file of version 150 passes
// every step from 157 on, and each later step sees what the earlier ones wrote.
void SystemData::Upgrade(int v) {
  // A file of the current version is left exactly as read.
  if (v >= RecordVersion) return;
  if (v < 113) m_bKeepTestPlayFlows = 0;
  if (v < 157) m_bTitlePicture = 0;
  if (v < 167) {
    m_bInfoShowScore = 1;
    m_bMapShowTotal = 1;
    m_bSelShowHighScore = 1;
    m_bSelShowTotal = 1;
  }
  if (v < 168) {
    ResizeList(m_vecCarryOver, 25);
    // The entry at 16 moves to 17. Afterwards the list again holds 25 entries, so its last old
    // entry falls off.
    InsertKeep<std::uint8_t>(m_vecCarryOver, 16, 1);
  }
  if (v < 169) {  // 5
    ResizeList(m_vecSaveMenu, 4);
    InsertKeep(m_vecSaveMenu, 1, cCmd());
    m_vecSaveMenu.At(1).m_bEnabled = 1;
    m_vecSaveMenu.At(1).m_strCaption = "オートセーブ";
    ResizeList(m_vecText, kSystemTextCount);
    // The three inserts at 12 run in reverse order, so the texts end at 12, 13 and 14 in the
    // opposite order to the listing, and the old entries from 12 move to 15 on.
    InsertKeep<std::string>(m_vecText, 12, "保存先が不明です！一度は「セーブ」して下さい！");
    InsertKeep<std::string>(m_vecText, 12, "オートセーブＯＦＦ");
    InsertKeep<std::string>(m_vecText, 12, "オートセーブＯＮ");
  }
  if (v < 170) m_bFontFlagB = 0;
  if (v < 181) {  // 7
    for (int i = 0; i < 4; ++i) {
      auto& genre = m_vecRankingSetting.At(i).m_vecGenre;
      ResizeList(genre, 5);
      // Each of the first four ranking settings gets five genres, with genres 3 and 4 set to 0.
      genre.At(3) = 0;
      genre.At(4) = 0;
    }
    ResizeList(m_vecText, kSystemTextCount);
    // After both inserts the first text is at 8 and the second at 9. The old entries from 8 move
    // two places up.
    InsertKeep<std::string>(m_vecText, 8, "残りHP");
    InsertKeep<std::string>(m_vecText, 9, "残りSP");
  }
  if (v < 184) m_bReplayOn = 1;
  if (v < 185) m_bExtraLife = 1;
  if (v < 187) {
    m_bTransColour = 0;
    m_byTransR = 0;
    m_byTransG = 177;
    m_byTransB = 0;
  }
  if (v < 188) {
    m_bRestoreStory = 1;
    m_bRestoreChallenge = 1;
    m_bRestoreFree = 1;
  }
  if (v < 191) {  // 12
    // Replaces the whole list with four entries, of which only the last is set.
    m_vecUnlimitedLives.assign({0, 0, 0, 1});
    m_bMissChoiceStory = 0;
    m_bInfoShowLives = 0;
  }
  if (v < 192) m_bRestoreTest = 1;
  if (v < 193) {  // 14
    ResizeList(m_vecText, kSystemTextCount);
    InsertKeep<std::string>(m_vecText, 22, "リトライ");
    InsertKeep<std::string>(m_vecText, 23, "マップへ戻る");
  }
  if (v < 201) {
    ResizeList(m_vecCarryOver, 25);
    // Each carry-over step restores 25 entries first, so this insert at 14, like those at 16 and
    // 9, shifts only the entries above it.
    InsertKeep<std::uint8_t>(m_vecCarryOver, 14, 0);
  }
  if (v < 202) m_vecSceneBgmFlag.assign(kSceneSlotCount, 1);
  if (v < 205) m_nFontFace = 60;
  if (v < 210) {
    ResizeList(m_vecCarryOver, 25);
    InsertKeep<std::uint8_t>(m_vecCarryOver, 9, 0);
  }
  if (v < 214) m_bCompat214 = 1;
  if (v < 224) {
    m_bRetryStory = 0;
    m_bRetryChallenge = 0;
  }
  if (v < 261) m_bCompat261 = 1;
  if (v < 272) m_bCompat272 = 0;
  if (v < 286) {  // 23
    ResizeList(m_vecBootKey, kBootKeyCount);
    InsertKeep(m_vecBootKey, 0, NumberKey("Direct3D", 1));
    // After the insert at 0, the entry at 3 is the one that was at 2; its number is capped at 2.
    if (m_vecBootKey.At(3).m_nValue > 2) m_vecBootKey.At(3).m_nValue = 2;
  }
  if (v < 287) m_bCompat287 = 0;
  // Reads the transparency flag after the 187 step has run. Any file older than 187 therefore gets
  // 1 here, and a file of 187 to 288 gets 1 only when its flag is 0.
  if (v < 289) m_bColourAnim8 = (m_bTransColour == 0) ? 1 : 0;
  if (v < 501) m_vecCarryOverClear.assign(25, 0);
  if (v < 515) m_nColourAnim = 16;
  if (v < 525) m_bCompat525 = 1;
  if (v < 555) m_bCompat555 = 1;
  if (v < 567) {  // 30
    ResizeList(m_vecBootKey, kBootKeyCount);
    InsertKeep(m_vecBootKey, 4, NumberKey("DD_VideoStretch", 0));
  }
  if (v < 568) {  // 31
    ResizeList(m_vecBootKey, kBootKeyCount);
    InsertKeep(m_vecBootKey, 4, NumberKey("D3D_FontCache", 0));
    InsertKeep(m_vecBootKey, 5, NumberKey("DD_FontCache", 1));
  }
  if (v < 587) {  // 32
    ResizeList(m_vecStatusBar, 5);
    for (int i = 2; i <= 3; ++i) {
      m_vecStatusBar.At(i).m_nThreshold = 33;
      m_vecStatusBar.At(i).m_bThresholdPercent = 1;
    }
  }
  // Files up to 616 get 1; files from 617 to 636 get 0.
  if (v < 637) m_bCompat637 = (v <= 616) ? 1 : 0;
  if (v < 669) m_bCompat669 = 1;
  if (v < 670) {
    m_nAutoDepthD3D = 0;
    m_nAutoDepthDD = 2;
  }
  if (v < 672) {  // 36
    ResizeList(m_vecBootKey, kBootKeyCount);
    // Overwrites entry 9 whatever it held, rather than inserting.
    m_vecBootKey.At(9) = NumberKey("English", 0);
  }
  if (v < 677) m_bCompat677 = 1;
  if (v < 695) m_bCompat695 = 1;
  if (v < 696) m_bCompat696 = 1;
  if (v < 697) m_bCompat697 = 1;
  if (v < 721) m_bCompat721 = 1;
  if (v < 728) m_bCompat728 = 1;
  if (v < 733) m_bCompat733 = 1;
  if (v < 744) m_bCompat744 = 1;
  if (v < 749) m_bCompat749 = 1;
  if (v < 752) m_bCompat752 = 1;
  if (v < 756) {  // 47
    ResizeList(m_vecText, kSystemTextCount);
    InsertKeep<std::string>(m_vecText, 22, "マップへ戻る");
  }
  if (v < 757) m_bMapReturnStory = 0;
  if (v < 763) {
    m_bCompat763a = 1;
    m_bCompat763b = 1;
  }
  if (v < 768) m_bCompat768 = 1;
  if (v < 773) m_bCompat773 = 1;
  if (v < 781) m_bCompat781 = 1;
  if (v < 782) m_bCompat782 = 1;
  if (v < 783) m_bCompat783 = 1;
  if (v < 793) m_bCompat793 = 1;
  if (v < 805) m_bCompat805 = 1;
  if (v < 808) m_bCompat808 = 1;
  if (v < 818) {
    m_bCompat818a = 1;
    m_bCompat818b = 1;
  }
  if (v < 819) m_bCompat819 = 1;
  if (v < 821) m_bNewGameSlot = 0;
  if (v < 822) m_bCompat822 = 1;
  if (v < 827) m_bCompat827 = 1;
  if (v < 831) m_bCompat831 = 1;
  // A closed range: files before 817, or from 833 on, keep what they read.
  if (v >= 817 && v <= 832) m_bCompat833 = 1;
  if (v < 837) m_bCompat837 = 1;
  if (v < 838) m_bSpacePause = 1;
  if (v < 839) m_bCompat839 = 1;
  if (v < 841) m_bCompat841 = 1;
  if (v < 842) {  // 69
    ResizeList(m_vecBootKey, kBootKeyCount);
    m_vecBootKey.At(10) = NumberKey("Midi_DirectMusic", 1);
  }
  if (v < 845) {
    m_bCompat845a = 1;
    m_bCompat845b = 1;
    m_bCompat845c = 1;
    // Set to 1 only for files from 656 to 844.
    m_bCompat845d = (v >= 656) ? 1 : 0;
  }
  if (v < 855) m_bCompat855 = 1;
  if (v < 861) m_bCompat861 = 1;
  if (v < 875) m_bCompat875 = 1;
  if (v >= 822 && v <= 893) m_bCompat894 = 1;
  if (v < 895) m_bCompat895 = 1;
  if (v >= 890 && v <= 895) m_bCompat896 = 1;
  if (v < 897) m_bCompat897 = 1;
  if (v < 904) m_bCompat904 = 1;
  if (v < 912) m_bCompat912 = 1;
  if (v < 913) m_bCompat913 = 1;
  if (v < 932) {  // 81
    ResizeList(m_vecOptionMenu, kOptionMenuCount);
    InsertKeep(m_vecOptionMenu, 5, cCmd(0, "リプレイ自動保存"));
    InsertKeep(m_vecOptionMenu, 6, cCmd(0, "リプレイ再生順"));
    ResizeList(m_vecText, kSystemTextCount);
    InsertKeep<std::string>(m_vecText, 23, "次のリプレイへ");
    InsertKeep<std::string>(m_vecText, 24, "前のリプレイへ");
    m_bOptionHelp = 0;
    m_strOptionHelp = g_DefaultOptionHelp;
  }
  if (v < 934) {  // 82
    ResizeList(m_vecOptionMenu, kOptionMenuCount);
    InsertKeep(m_vecOptionMenu, 7, cCmd(0, "リプレイのメッセージ自動進行秒数"));
  }
  if (v < 942) {  // 83
    ResizeList(m_vecSceneBgm, kSceneSlotCount);
    // The new scene slots 4 and 5 take slot 3's music and loop flag, so a file with one setting
    // there keeps it for all three slots.
    m_vecSceneBgm.At(4) = m_vecSceneBgm.At(3);
    m_vecSceneBgm.At(5) = m_vecSceneBgm.At(3);
    ResizeList(m_vecSceneBgmFlag, kSceneSlotCount);
    m_vecSceneBgmFlag.At(4) = m_vecSceneBgmFlag.At(3);
    m_vecSceneBgmFlag.At(5) = m_vecSceneBgmFlag.At(3);
  }
  if (v < 943) {  // 84
    // Follows the replay flag, which the 184 step set to 1 for files older than that.
    m_bReplayKeySave = m_bReplayOn;
    m_bUseFileDialogs = 1;
    ResizeList(m_vecText, kSystemTextCount);
    InsertKeep<std::string>(m_vecText, 25, "リプレイの選択へ");
    // Entries 32 to 38 are set outright, after the insert at 25 has already shifted the list.
    m_vecText.At(32) = "Cキー：ソートの切り替え";
    m_vecText.At(33) = "Vキー：エクスプローラーで開く";
    m_vecText.At(34) = "Aキー：ファイル情報の更新";
    m_vecText.At(35) = "更新日時順↓（推奨）";
    m_vecText.At(36) = "更新日時順↑";
    m_vecText.At(37) = "ファイル名順↓";
    m_vecText.At(38) = "ファイル名順↑";
  }
  if (v < 952) {  // 85
    ResizeList(m_vecOptionMenu, kOptionMenuCount);
    InsertKeep(m_vecOptionMenu, 1, cCmd(1, "ゲームパッド"));
  }
  if (v < 966) m_nTextDecoration = 0;
  // Applies only to files of exactly 980.
  if (v == 980) m_bCompat981 = 1;
  if (v < 986) m_bCompat986 = 1;
  if (v < 990) {  // 89
    ResizeList(m_vecSystemSe, 18);
    std::string copy = m_vecSystemSe.At(7);
    // Entry 8 becomes a copy of entry 7, the old 8 and the entries above it move up one place, and
    // the 18th entry falls off.
    InsertKeep(m_vecSystemSe, 8, copy);
  }
}

/*
 * Holds the system data's version-dependent field layout, its factory defaults and its file
 * reading and writing. The constructor registers the fields of RecordVersion and calls
 * SetDefaults. Read takes the registered fields, then a fixed sequence of lists gated by
 * g_nFileVersion. Only when all of them succeed does it run Upgrade, CompleteFixedLists,
 * CheckSceneBgm and the challenge-count limit. Write emits the same list sequence gated by
 * g_nDataVersion, so the two orders must change together.
 */
#include "project/system_data.h"

#include "core/report.h"
#include "project/project_database.h"
#include "project/record_lists.h"

// Starts out holding the factory defaults, which its constructor sets through SetDefaults.
SystemData g_SystemData;

// ---------------------------------------------------------------------------
// Sub-records

StatusBarItem::StatusBarItem() {
  RegisterFields(RecordVersion);
  Clear();
}

void StatusBarItem::RegisterFields(int version) {
  ClearFieldTables();
  AddInt(&m_bShow);
  AddInt(&m_bIcon);
  AddInt(&m_nValueWidth);
  // Fields appear in the file in this order; a field is present only from the version named, so
  // older files are shorter.
  if (version >= 204) AddInt(&m_bShowValue);
  if (version >= 587) {
    AddInt(&m_nThreshold);
    AddInt(&m_bThresholdPercent);
  }
  AddString(&m_strLabel);
}

void StatusBarItem::Read(RecordFile& f) {
  DataRecord::Read(f);
  // Files before 204 have no show-value field; their gauges are set to show the value.
  if (g_nFileVersion < 204) m_bShowValue = 1;
}

SystemSubRecordA::SystemSubRecordA() {
  RegisterFields(RecordVersion);
  Clear();
  // Five genre flags, all off, set after Clear(); they stay when a file stores no genre list.
  m_vecGenre.assign(5, 0);
}

void SystemSubRecordA::RegisterFields(int version) {
  ClearFieldTables();
  AddInt(&m_bRanking);
}

void SystemSubRecordA::Read(RecordFile& f) {
  DataRecord::Read(f);
  if (!f.Ok()) return;
  std::int32_t n = 0;
  // The count is checked against the bytes left at one byte per genre, so a count larger than the
  // rest of the file fails here instead of resizing.
  if (!f.ReadCountOrNone(n, 1)) return;
  if (n < 1) return;  // the list stays as it was
  m_vecGenre.resize(static_cast<std::size_t>(n));
  // The list is resized to the stored count first, so a file may give more or fewer than five
  // genres.
  f.ReadRaw(m_vecGenre.data(), static_cast<std::size_t>(n));
}

void SystemSubRecordA::Write(RecordFile& f) {
  DataRecord::Write(f);
  // An empty genre list is written with count 0, which Read takes as none, so the defaults stay.
  project_io::WriteRawList(f, m_vecGenre);
}

SystemSubRecordB::SystemSubRecordB() {
  RegisterFields(RecordVersion);
  Clear();
}

void SystemSubRecordB::RegisterFields(int version) {
  ClearFieldTables();
  AddInt(&m_nValueKind);
  AddInt(&m_nValue);
  AddString(&m_strKey);
  AddString(&m_strValue);
}

// Only the key, the kind and the number change; m_strValue keeps what it held.
void SystemSubRecordB::SetNumber(const std::string& key, std::int32_t value) {
  m_nValueKind = 0;
  m_strKey = key;
  m_nValue = value;
}

// Only the key, the kind and the text change; m_nValue keeps what it held.
void SystemSubRecordB::SetText(const std::string& key, const std::string& text) {
  m_nValueKind = 1;
  m_strKey = key;
  m_strValue = text;
}

// ---------------------------------------------------------------------------
// Defaults

const char* const g_DefaultOptionHelp =
    "「手動登録」によるランキング登録はステージクリア時にF3キーを押しましょう。\r\n\r\n"
    "リプレイは自動保存の設定に関係なくF1・F2キーでも手動保存できます。\r\n"
    "F1キー:現在プレイ中のステージにおける今回のプレイを保存\r\n"
    "F2キー:現在プレイ中のステージにおける1つ前のプレイを保存\r\n\r\n"
    "「リプレイ再生順」の「ソート順＆ステージクリアのみ」では、ファイル名の最後が\r\n"
    "「_CLEAR_」となっているリプレイのみが再生対象となります。";

// Used by position: SetDefaults copies all 39 into m_vecText in this order, and the menus draw
// ranges of them by first index and count.
const char* const g_DefaultSystemTexts[kSystemTextCount] = {
    "ワールド", "ステージ", "スコア", "ハイスコア", "トータルスコア",
    "スコア", "残り時間", "クリア時間", "残りHP", "残りSP",
    "ステージに挑む", "やっぱりやめる", "セーブする", "やっぱりやめる", "オートセーブＯＮ",
    "オートセーブＯＦＦ", "保存先が不明です！一度は「セーブ」して下さい！", "タイトルへ戻る", "やっぱりやめる",
    "しゅうりょう", "つづける", "リトライ", "マップへ戻る", "次のリプレイへ",
    "前のリプレイへ", "リプレイの選択へ", "リトライ", "マップへ戻る", "Vキーでジャンルの切り替え",
    "スペースキーでタイトルへ戻る", "スペースキーで終了", "F3キーでランキングへ登録", "Cキー：ソートの切り替え",
    "Vキー：エクスプローラーで開く", "Aキー：ファイル情報の更新", "更新日時順↓（推奨）", "更新日時順↑",
    "ファイル名順↓", "ファイル名順↑"};

namespace {

// Builds the commands in the given order, each from 1 and its caption.
CheckedArray<cCmd> MakeMenu(std::initializer_list<const char*> captions) {
  CheckedArray<cCmd> menu;
  for (const char* c : captions) menu.emplace_back(1, c);
  return menu;
}

CheckedArray<std::string> MakeStrings(std::initializer_list<const char*> texts) {
  CheckedArray<std::string> list;
  for (const char* t : texts) list.emplace_back(t);
  return list;
}

}  // namespace

// Seven entries, kTitleMenuCount; position 4 is the one ApplyReplayOnKey enables or disables.
CheckedArray<cCmd> DefaultTitleMenu() {
  return MakeMenu({"はじめから", "つづきから", "チャレンジ", "フリー", "リプレイ", "オプション", "しゅうりょう"});
}

CheckedArray<cCmd> DefaultSaveMenu() { return MakeMenu({"セーブ", "オートセーブ", "もどる", "タイトルへ"}); }

// Ten entries; positions 6, 7 and 8 are those ApplyReplayOptionKeys enables when the matching
// replay key is given.
CheckedArray<cCmd> DefaultOptionMenu() {
  return MakeMenu({"カラー", "ゲームパッド", "BGM", "SE", "ランキング登録", "ランキング登録名", "リプレイ自動保存",
                   "リプレイ再生順", "リプレイのメッセージ自動進行秒数", "もどる"});
}

// Eleven keys in fixed positions; position 8 is the only text key, with an empty default, and all
// the others are numbers.
CheckedArray<SystemSubRecordB> DefaultBootKeys() {
  CheckedArray<SystemSubRecordB> keys(kBootKeyCount);
  keys.At(0).SetNumber("Direct3D", 2);
  keys.At(1).SetNumber("WindowMode", 0);
  keys.At(2).SetNumber("Bpp", 0);
  keys.At(3).SetNumber("VSync", 2);
  keys.At(4).SetNumber("D3D_FontCache", 0);
  keys.At(5).SetNumber("DD_FontCache", 1);
  keys.At(6).SetNumber("DD_VideoStretch", 0);
  keys.At(7).SetNumber("ShowFps", 1);
  keys.At(8).SetText("FreeStage", "");
  keys.At(9).SetNumber("English", 0);
  keys.At(10).SetNumber("Midi_DirectMusic", 1);
  return keys;
}

SystemData::SystemData() {
  RegisterFields(RecordVersion);
  SetDefaults();
}

// Registration order is file order, not version order. A field added later may sit before one
// added earlier; the 670 pair follows the 986 field. A new field must therefore go where the file
// has it.
void SystemData::RegisterFields(int v) {
  ClearFieldTables();
  AddString(&m_strTitle);
  if (v >= 932) AddString(&m_strOptionHelp);

  if (v >= 185) AddInt(&m_bExtraLife);
  AddInt(&m_nExtraLifeScore);
  if (v >= 838) AddInt(&m_bSpacePause);
  AddInt(&m_bPauseDrawMode);
  AddInt(&m_bNumberPicture);
  if (v >= 205) AddInt(&m_nFontFace);
  if (v >= 966) AddInt(&m_nTextDecoration);
  if (v >= 170) AddInt(&m_bFontFlagB);
  if (v >= 989) {
    AddInt(&m_nMinDamageAdd);
    AddInt(&m_nMinDamageRate);
  }
  if (v >= 991) {
    AddInt(&m_nMinImpactAdd);
    AddInt(&m_nMinImpactRate);
  }
  if (v >= 113) AddInt(&m_bKeepTestPlayFlows);
  if (v >= 855) AddInt(&m_bCompat855);
  if (v >= 184) AddInt(&m_bReplayOn);
  if (v >= 943) AddInt(&m_bReplayKeySave);
  if (v >= 933) AddInt(&m_nReplayNameStyle);
  if (v >= 943) AddInt(&m_bUseFileDialogs);
  if (v >= 157) AddInt(&m_bTitlePicture);
  if (v >= 821) AddInt(&m_bNewGameSlot);
  if (v >= 932) AddInt(&m_bOptionHelp);
  AddInt(&m_bContinueLives);
  if (v >= 191) {
    AddInt(&m_bMissChoiceStory);
    AddInt(&m_bInfoShowLives);
  }
  if (v >= 915) AddInt(&m_bClearHeroFlag);
  AddInt(&m_nChallengeCount);
  AddInt(&m_bChallengeAll);
  if (v >= 167) {
    AddInt(&m_bInfoShowScore);
    AddInt(&m_bMapShowTotal);
  }
  if (v >= 188) AddInt(&m_bRestoreStory);
  if (v >= 224) AddInt(&m_bRetryStory);
  if (v >= 167) {
    AddInt(&m_bSelShowHighScore);
    AddInt(&m_bSelShowTotal);
  }
  if (v >= 188) AddInt(&m_bRestoreChallenge);
  if (v >= 224) AddInt(&m_bRetryChallenge);
  if (v >= 188) AddInt(&m_bRestoreFree);
  if (v >= 192) AddInt(&m_bRestoreTest);
  if (v >= 187) {
    AddInt(&m_bTransColour);
    // The three colour parts are registered as bytes, not as 32-bit numbers.
    AddByte(&m_byTransR);
    AddByte(&m_byTransG);
    AddByte(&m_byTransB);
  }
  if (v >= 214) AddInt(&m_bCompat214);
  // Versions 221 to 259 stored one number, which is read into g_nDiscard and dropped; newer
  // layouts leave it out.
  if (v >= 221 && v <= 259) AddInt(&g_nDiscard);
  if (v >= 261) AddInt(&m_bCompat261);
  if (v >= 272) AddInt(&m_bCompat272);
  if (v >= 287) AddInt(&m_bCompat287);
  if (v >= 515) AddInt(&m_nColourAnim);
  if (v >= 289) AddInt(&m_bColourAnim8);
  if (v >= 757) AddInt(&m_bMapReturnStory);
  if (v >= 525) AddInt(&m_bCompat525);
  if (v >= 555) AddInt(&m_bCompat555);
  if (v >= 637) AddInt(&m_bCompat637);
  if (v >= 669) AddInt(&m_bCompat669);
  if (v >= 677) AddInt(&m_bCompat677);
  if (v >= 695) AddInt(&m_bCompat695);
  if (v >= 696) AddInt(&m_bCompat696);
  if (v >= 697) AddInt(&m_bCompat697);
  if (v >= 721) AddInt(&m_bCompat721);
  if (v >= 728) AddInt(&m_bCompat728);
  if (v >= 733) AddInt(&m_bCompat733);
  if (v >= 744) AddInt(&m_bCompat744);
  if (v >= 749) AddInt(&m_bCompat749);
  if (v >= 752) AddInt(&m_bCompat752);
  if (v >= 763) {
    AddInt(&m_bCompat763a);
    AddInt(&m_bCompat763b);
  }
  if (v >= 768) AddInt(&m_bCompat768);
  if (v >= 773) AddInt(&m_bCompat773);
  if (v >= 781) AddInt(&m_bCompat781);
  if (v >= 782) AddInt(&m_bCompat782);
  if (v >= 783) AddInt(&m_bCompat783);
  if (v >= 793) AddInt(&m_bCompat793);
  if (v >= 805) AddInt(&m_bCompat805);
  if (v >= 808) AddInt(&m_bCompat808);
  if (v >= 818) {
    AddInt(&m_bCompat818a);
    AddInt(&m_bCompat818b);
  }
  if (v >= 819) AddInt(&m_bCompat819);
  if (v >= 822) AddInt(&m_bCompat822);
  if (v >= 827) AddInt(&m_bCompat827);
  if (v >= 831) AddInt(&m_bCompat831);
  if (v >= 833) AddInt(&m_bCompat833);
  if (v >= 837) AddInt(&m_bCompat837);
  if (v >= 839) AddInt(&m_bCompat839);
  if (v >= 841) AddInt(&m_bCompat841);
  if (v >= 845) {
    AddInt(&m_bCompat845a);
    AddInt(&m_bCompat845b);
    AddInt(&m_bCompat845c);
    AddInt(&m_bCompat845d);
  }
  if (v >= 861) AddInt(&m_bCompat861);
  if (v >= 875) AddInt(&m_bCompat875);
  if (v >= 894) AddInt(&m_bCompat894);
  if (v >= 895) AddInt(&m_bCompat895);
  if (v >= 896) AddInt(&m_bCompat896);
  if (v >= 897) AddInt(&m_bCompat897);
  if (v >= 904) AddInt(&m_bCompat904);
  if (v >= 912) AddInt(&m_bCompat912);
  if (v >= 913) AddInt(&m_bCompat913);
  if (v >= 981) AddInt(&m_bCompat981);
  if (v >= 986) AddInt(&m_bCompat986);
  if (v >= 670) {
    AddInt(&m_nAutoDepthD3D);
    AddInt(&m_nAutoDepthDD);
  }
  if (v >= 880) AddInt(&m_bDirectLaunch);
}

void SystemData::SetDefaults() {
  // Clear() runs first, then the non-zero defaults, which repeat the header's member initialisers.
  Clear();
  m_strOptionHelp = g_DefaultOptionHelp;
  m_nExtraLifeScore = 100;
  m_bPauseDrawMode = 1;
  m_nFontFace = 60;
  m_nTextDecoration = 1;
  m_bReplayOn = 1;
  m_bTitlePicture = 1;
  m_bNewGameSlot = 1;
  m_bOptionHelp = 1;
  m_bContinueLives = 1;
  m_bMissChoiceStory = 1;
  m_bInfoShowLives = 1;
  m_nChallengeCount = 40;
  m_bChallengeAll = 1;
  m_bInfoShowScore = 1;
  m_bMapShowTotal = 1;
  m_bRestoreStory = 1;
  m_bRetryStory = 1;
  m_bSelShowHighScore = 1;
  m_bSelShowTotal = 1;
  m_bRestoreChallenge = 1;
  m_bRetryChallenge = 1;
  m_bRestoreFree = 1;
  m_nColourAnim = 16;
  m_bMapReturnStory = 1;
  m_nAutoDepthDD = 2;

  // Twenty-five carry-over flags, one per position.
  m_vecCarryOver.assign({1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 1, 1, 1, 0, 0, 0});
  // The after-clear flags cover the same 25 positions, with only 11 and 12 on.
  m_vecCarryOverClear.assign(25, 0);
  m_vecCarryOverClear.At(11) = 1;
  m_vecCarryOverClear.At(12) = 1;

  m_vecStatusBar.clear();
  // Five status items, all shown with icons; the two score items differ only by width, 4 and 3
  // cells.
  m_vecStatusBar.resize(5);
  const std::int32_t widths[5] = {4, 3, 0, 0, 2};
  const char* const labels[5] = {"スコア", "スコア", "HP", "SP", "人"};
  for (int i = 0; i < 5; ++i) {
    StatusBarItem& item = m_vecStatusBar.At(i);
    item.m_bShow = 1;
    item.m_bIcon = 1;
    item.m_nValueWidth = widths[i];
    item.m_strLabel = labels[i];
  }

  m_vecStartLives.assign({5, 5, 5, 99});
  m_vecUnlimitedLives.assign({1, 1, 1, 1});

  m_vecRankingSetting.clear();
  // One ranking setting per play kind, indexed by PlayKind as CountMenuItems does.
  m_vecRankingSetting.resize(4);
  // Story, challenge and free play rank with all five genres; the replay entry keeps rankings off
  // and its five zero genres.
  for (int i = 0; i < 3; ++i) {
    m_vecRankingSetting.At(i).m_bRanking = 1;
    m_vecRankingSetting.At(i).m_vecGenre.assign(5, 1);
  }

  m_vecText.clear();
  for (const char* t : g_DefaultSystemTexts) m_vecText.emplace_back(t);
  // Eighteen empty sound effect names.
  m_vecSystemSe.assign(18, std::string());
  // One music index per scene slot, 0 by default, with each flag set to 1.
  m_vecSceneBgm.assign(kSceneSlotCount, 0);
  m_vecSceneBgmFlag.assign(kSceneSlotCount, 1);

  m_vecTitleMenu = DefaultTitleMenu();
  m_vecSaveMenu = DefaultSaveMenu();
  m_vecOptionMenu = DefaultOptionMenu();
  m_vecRankingModeName = MakeStrings(
      {"手動登録（登録名入力）", "手動登録（登録名固定）", "自動登録（登録名入力）", "自動登録（登録名固定）"});
  m_vecAutoSaveName = MakeStrings({"自動保存しない", "ステージクリア時のみ", "全て保存"});
  m_vecPlayOrderName = MakeStrings({"ソート順", "ソート順＆ステージクリアのみ", "同じリプレイをリピート"});
  m_vecBootKey = DefaultBootKeys();
}

void SystemData::Read(RecordFile& f) {
  using namespace project_io;
  DataRecord::Read(f);
  if (!f.Ok()) return;
  const int v = g_nFileVersion;
  // Every list of the system data reads a count of 0 or below as none.
  constexpr NegativeCount kNone = NegativeCount::None;
  // The && chain reads the lists in file order and stops at the first failing one, leaving the
  // later lists as they were. A term v < N skips a list the file version does not have, and that
  // list also keeps its current contents.
  bool ok = ReadRawList(f, m_vecCarryOver) && (v < 501 || ReadRawList(f, m_vecCarryOverClear)) &&
            ReadRecordList(f, m_vecStatusBar, kNone) && ReadRawList(f, m_vecStartLives) &&
            (v < 191 || ReadRawList(f, m_vecUnlimitedLives)) &&
            (v < 186 || ReadRecordList(f, m_vecRankingSetting, kNone)) &&
            ReadStringList(f, m_vecText) && ReadStringList(f, m_vecSystemSe) && ReadRawList(f, m_vecSceneBgm) &&
            (v < 202 || ReadRawList(f, m_vecSceneBgmFlag)) && ReadRecordList(f, m_vecTitleMenu, kNone) &&
            ReadRecordList(f, m_vecSaveMenu, kNone) && ReadRecordList(f, m_vecOptionMenu, kNone) &&
            (v < 674 || ReadStringList(f, m_vecRankingModeName)) &&
            (v < 961 || (ReadStringList(f, m_vecAutoSaveName) && ReadStringList(f, m_vecPlayOrderName))) &&
            ReadRecordList(f, m_vecBootKey, kNone);
  // On damage the object keeps whatever was read so far, and no upgrade, completion or check runs.
  if (!ok || !f.Ok()) return;
  // The upgrade steps run before the completion, which then appends only the positions still
  // missing.
  if (v < RecordVersion) Upgrade(v);
  CompleteFixedLists(v);
  // Needs the project's Bgm records loaded first: with none loaded the count is 0 and every scene
  // index becomes 0.
  CheckSceneBgm();
  // Every new game, challenge and free play sizes the progress record's
  // challenge entries by the count.
  if (m_nChallengeCount > kMaxChallengeCount) {
    // The report names the file, the stored count and the limit; for example, a count of 250000 is
    // held at 100000.
    ReportPrintf("%s: challenge count %d held at %d", f.Name().c_str(), m_nChallengeCount, kMaxChallengeCount);
    m_nChallengeCount = kMaxChallengeCount;
  }
}

// An older file's menus and boot keys are completed with the built-in
// entries for the positions it lacks (the upgrade steps resize them). A
// current file's lists stay as stored, short or empty: start-up reaches the
// fixed commands of the title and option menus through the checked access,
// which reports a short list, and an empty boot-key list matches no key of
// "System.ini", whose settings then keep their built-in defaults.
void SystemData::CompleteFixedLists(int fileVersion) {
  if (fileVersion >= RecordVersion) return;
  auto complete = [](auto& list, auto defaults) {
    // Appends the defaults from the list's own length onwards, so a longer or full list is
    // unchanged; for example, an old title menu of 5 entries gains defaults 5 and 6.
    for (std::size_t i = list.size(); i < defaults.size(); ++i) list.push_back(defaults[i]);
  };
  complete(m_vecTitleMenu, DefaultTitleMenu());
  complete(m_vecOptionMenu, DefaultOptionMenu());
  complete(m_vecSaveMenu, DefaultSaveMenu());
  complete(m_vecBootKey, DefaultBootKeys());
}

void SystemData::Write(RecordFile& f) {
  using namespace project_io;
  // Runs before writing, so out-of-range scene music indexes are saved as 0 and also stay 0 in
  // memory.
  CheckSceneBgm();
  DataRecord::Write(f);
  // The lists of the version written (always this one but for tests'
  // older files), as the reader takes them.
  const int v = g_nDataVersion;
  WriteRawList(f, m_vecCarryOver);
  if (v >= 501) WriteRawList(f, m_vecCarryOverClear);
  WriteRecordList(f, m_vecStatusBar);
  WriteRawList(f, m_vecStartLives);
  if (v >= 191) WriteRawList(f, m_vecUnlimitedLives);
  if (v >= 186) WriteRecordList(f, m_vecRankingSetting);
  // WriteStringList cuts each member at its first NUL in place, so the texts in memory change too.
  WriteStringList(f, m_vecText);
  WriteStringList(f, m_vecSystemSe);
  WriteRawList(f, m_vecSceneBgm);
  if (v >= 202) WriteRawList(f, m_vecSceneBgmFlag);
  WriteRecordList(f, m_vecTitleMenu);
  WriteRecordList(f, m_vecSaveMenu);
  WriteRecordList(f, m_vecOptionMenu);
  if (v >= 674) WriteStringList(f, m_vecRankingModeName);
  if (v >= 961) {
    WriteStringList(f, m_vecAutoSaveName);
    WriteStringList(f, m_vecPlayOrderName);
  }
  WriteRecordList(f, m_vecBootKey);
}

void SystemData::CheckSceneBgm() {
  const auto count = static_cast<std::uint32_t>(g_ProjectDatabase.m_vecBgm.size());
  // Each index is compared as unsigned, so a negative one also counts as out of range: -1 becomes
  // 4294967295 and is set to 0.
  for (auto& n : m_vecSceneBgm) {
    if (static_cast<std::uint32_t>(n) >= count) n = 0;
  }
}

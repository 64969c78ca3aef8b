// The project's system data ("data\System.dat"): the texts and settings the
// author gives the game's own screens and rules, the command menus of the
// front end, the "System.ini" keys, and the legacy switches that keep the
// behaviour of projects saved by older versions.
#pragma once
#include <cstdint>
#include <string>

#include "core/record.h"
#include "project/command_menu.h"

// The most challenge stages a project may have: the challenge progress file
// holds at most this many entries, and the progress record is sized by the
// count (a larger one could not be held in memory, nor saved in a file
// that loads again).
inline constexpr std::int32_t kMaxChallengeCount = 100000;

// One item of the stage's status bar.
class StatusBarItem : public DataRecord {
 public:
  StatusBarItem();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;

  std::int32_t m_bShow = 0;
  std::int32_t m_bIcon = 0;
  std::int32_t m_nValueWidth = 0;       // in 16-pixel cells
  std::int32_t m_bShowValue = 0;        // gauges also write their value
  std::int32_t m_nThreshold = 0;        // low-value threshold of a gauge
  std::int32_t m_bThresholdPercent = 0; // the threshold is a percentage
  std::string m_strLabel;
};

// The ranking setting of one play kind.
class SystemSubRecordA : public DataRecord {
 public:
  SystemSubRecordA();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;

  std::int32_t m_bRanking = 0;
  CheckedArray<std::uint8_t> m_vecGenre;  // 1: genre in use (score, time left, clear time, HP, SP)
};

// One "System.ini" key with its default.
class SystemSubRecordB : public DataRecord {
 public:
  SystemSubRecordB();
  void RegisterFields(int version) override;

  void SetNumber(const std::string& key, std::int32_t value);
  void SetText(const std::string& key, const std::string& text);

  std::int32_t m_nValueKind = 0;  // 0 number, 1 text
  std::int32_t m_nValue = 0;
  std::string m_strKey;
  std::string m_strValue;
};

template <>
struct ReportedSize<StatusBarItem> {
  static constexpr int value = 76;
};
template <>
struct ReportedSize<SystemSubRecordA> {
  static constexpr int value = 56;
};

// Play kinds: indexes of the per-kind lists.
enum PlayKind { kPlayStory = 0, kPlayChallenge = 1, kPlayFree = 2, kPlayReplay = 3 };

// Sizes of the fixed-position lists of a current system data.
inline constexpr int kSystemTextCount = 39;
inline constexpr int kTitleMenuCount = 7;
inline constexpr int kSaveMenuCount = 4;
inline constexpr int kOptionMenuCount = 10;
inline constexpr int kBootKeyCount = 11;
inline constexpr int kSceneSlotCount = 6;

class SystemData : public DataRecord {
 public:
  SystemData();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;

  void SetDefaults();
  // Every scene music index not below the number of Bgm records becomes 0.
  void CheckSceneBgm();

  // The version steps for a file older than the current data (v < 992).
  void Upgrade(int v);

  std::string m_strTitle;
  std::string m_strOptionHelp;

  std::int32_t m_bExtraLife = 0;
  std::int32_t m_nExtraLifeScore = 100;
  std::int32_t m_bSpacePause = 0;
  std::int32_t m_bPauseDrawMode = 1;
  std::int32_t m_bNumberPicture = 0;
  std::int32_t m_nFontFace = 60;
  std::int32_t m_nTextDecoration = 1;
  std::int32_t m_bFontFlagB = 0;
  std::int32_t m_nMinDamageAdd = 0;
  std::int32_t m_nMinDamageRate = 0;
  std::int32_t m_nMinImpactAdd = 0;
  std::int32_t m_nMinImpactRate = 0;
  std::int32_t m_bKeepTestPlayFlows = 0;
  std::int32_t m_bCompat855 = 0;
  std::int32_t m_bReplayOn = 1;
  std::int32_t m_bReplayKeySave = 0;
  std::int32_t m_nReplayNameStyle = 0;
  std::int32_t m_bUseFileDialogs = 0;
  std::int32_t m_bTitlePicture = 1;
  std::int32_t m_bNewGameSlot = 1;
  std::int32_t m_bOptionHelp = 1;
  std::int32_t m_bContinueLives = 1;
  std::int32_t m_bMissChoiceStory = 1;
  std::int32_t m_bInfoShowLives = 1;
  std::int32_t m_bClearHeroFlag = 0;
  std::int32_t m_nChallengeCount = 40;
  std::int32_t m_bChallengeAll = 1;
  std::int32_t m_bInfoShowScore = 1;
  std::int32_t m_bMapShowTotal = 1;
  std::int32_t m_bRestoreStory = 1;
  std::int32_t m_bRetryStory = 1;
  std::int32_t m_bSelShowHighScore = 1;
  std::int32_t m_bSelShowTotal = 1;
  std::int32_t m_bRestoreChallenge = 1;
  std::int32_t m_bRetryChallenge = 1;
  std::int32_t m_bRestoreFree = 1;
  std::int32_t m_bRestoreTest = 0;
  std::int32_t m_bTransColour = 0;
  std::uint8_t m_byTransR = 0;
  std::uint8_t m_byTransG = 0;
  std::uint8_t m_byTransB = 0;
  std::int32_t m_bCompat214 = 0;
  std::int32_t m_bCompat261 = 0;
  std::int32_t m_bCompat272 = 0;
  std::int32_t m_bCompat287 = 0;
  std::int32_t m_nColourAnim = 16;
  std::int32_t m_bColourAnim8 = 0;
  std::int32_t m_bMapReturnStory = 1;
  std::int32_t m_bCompat525 = 0;
  std::int32_t m_bCompat555 = 0;
  std::int32_t m_bCompat637 = 0;
  std::int32_t m_bCompat669 = 0;
  std::int32_t m_bCompat677 = 0;
  std::int32_t m_bCompat695 = 0;
  std::int32_t m_bCompat696 = 0;
  std::int32_t m_bCompat697 = 0;
  std::int32_t m_bCompat721 = 0;
  std::int32_t m_bCompat728 = 0;
  std::int32_t m_bCompat733 = 0;
  std::int32_t m_bCompat744 = 0;
  std::int32_t m_bCompat749 = 0;
  std::int32_t m_bCompat752 = 0;
  std::int32_t m_bCompat763a = 0;
  std::int32_t m_bCompat763b = 0;
  std::int32_t m_bCompat768 = 0;
  std::int32_t m_bCompat773 = 0;
  std::int32_t m_bCompat781 = 0;
  std::int32_t m_bCompat782 = 0;
  std::int32_t m_bCompat783 = 0;
  std::int32_t m_bCompat793 = 0;
  std::int32_t m_bCompat805 = 0;
  std::int32_t m_bCompat808 = 0;
  std::int32_t m_bCompat818a = 0;
  std::int32_t m_bCompat818b = 0;
  std::int32_t m_bCompat819 = 0;
  std::int32_t m_bCompat822 = 0;
  std::int32_t m_bCompat827 = 0;
  std::int32_t m_bCompat831 = 0;
  std::int32_t m_bCompat833 = 0;
  std::int32_t m_bCompat837 = 0;
  std::int32_t m_bCompat839 = 0;
  std::int32_t m_bCompat841 = 0;
  std::int32_t m_bCompat845a = 0;
  std::int32_t m_bCompat845b = 0;
  std::int32_t m_bCompat845c = 0;
  std::int32_t m_bCompat845d = 0;
  std::int32_t m_bCompat861 = 0;
  std::int32_t m_bCompat875 = 0;
  std::int32_t m_bCompat894 = 0;
  std::int32_t m_bCompat895 = 0;
  std::int32_t m_bCompat896 = 0;
  std::int32_t m_bCompat897 = 0;
  std::int32_t m_bCompat904 = 0;
  std::int32_t m_bCompat912 = 0;
  std::int32_t m_bCompat913 = 0;
  std::int32_t m_bCompat981 = 0;
  std::int32_t m_bCompat986 = 0;
  std::int32_t m_nAutoDepthD3D = 0;
  std::int32_t m_nAutoDepthDD = 2;
  std::int32_t m_bDirectLaunch = 0;

  CheckedArray<std::uint8_t> m_vecCarryOver;
  CheckedArray<std::uint8_t> m_vecCarryOverClear;
  CheckedArray<StatusBarItem> m_vecStatusBar;
  CheckedArray<std::int32_t> m_vecStartLives;
  CheckedArray<std::int32_t> m_vecUnlimitedLives;
  CheckedArray<SystemSubRecordA> m_vecRankingSetting;
  CheckedArray<std::string> m_vecText;
  CheckedArray<std::string> m_vecSystemSe;
  CheckedArray<std::int32_t> m_vecSceneBgm;
  CheckedArray<std::uint8_t> m_vecSceneBgmFlag;
  CheckedArray<cCmd> m_vecTitleMenu;
  CheckedArray<cCmd> m_vecSaveMenu;
  CheckedArray<cCmd> m_vecOptionMenu;
  CheckedArray<std::string> m_vecRankingModeName;
  CheckedArray<std::string> m_vecAutoSaveName;
  CheckedArray<std::string> m_vecPlayOrderName;
  CheckedArray<SystemSubRecordB> m_vecBootKey;

 private:
  void CompleteFixedLists(int fileVersion);
};

// The one system data of the process.
extern SystemData g_SystemData;

inline constexpr const char* kSystemDataPath = "data\\System.dat";

// The factory defaults of the lists with fixed positions.
CheckedArray<cCmd> DefaultTitleMenu();
CheckedArray<cCmd> DefaultSaveMenu();
CheckedArray<cCmd> DefaultOptionMenu();
CheckedArray<SystemSubRecordB> DefaultBootKeys();
extern const char* const g_DefaultSystemTexts[kSystemTextCount];
extern const char* const g_DefaultOptionHelp;

// --- Menus, texts and checks of the system data ---------------------------

// Ranking genres in use for a play kind (0 when its rankings are off).
int CountMenuItems(const SystemData& data, int kind);
// Left edge of a text menu of `count` texts from `first`, centred on x (a
// text the list does not hold counts as empty).
int MenuCentreX(const SystemData& data, int x, int first, int count, int cursor);
// The block of lines DrawMenuTexts draws (each text followed by a line feed,
// preceded by a blank with a cursor column) and the box width in characters.
std::string MenuTextBlock(const SystemData& data, int first, int count, int cursor, int* widthChars);
// 1 when a gauge value counts as low for status item `item`.
int CheckStatusThreshold(const SystemData& data, int item, int value, int max);

// A replay key of "System.ini": given or not, and its value.
struct ReplayKeyValue {
  std::int32_t present = 0;
  std::int32_t value = 0;
};

class UserOptions;

// "Replay_On": applied once after "System.ini" is read.
void ApplyReplayOnKey(SystemData& data, ReplayKeyValue replayOn);
// The other three replay keys: applied after "user_data\Option.dat" is
// loaded, so that the file does not undo them. Values are held in the
// options' ranges.
void ApplyReplayOptionKeys(SystemData& data, UserOptions& options, ReplayKeyValue autoSave,
                           ReplayKeyValue playOrder, ReplayKeyValue messageProgress);

// The player's progress through a project's game: world-map position,
// cleared stages, score, lives and play totals, best scores per stage,
// challenge records, the flow language's common values, the characters
// carried between stages and the stage being played. One live record is the
// game in progress; story slots, the challenge file and every replay file
// hold a copy.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/checked.h"
#include "core/record.h"
#include "progress/carried_definition.h"
#include "progress/system_time.h"
#include "stagedata/game_values.h"

inline constexpr int kClearedFlagCount = 1000;
inline constexpr int kCommonValueCount = 1001;

// One character carried over between stages: five values (carry-over items
// 11 HP, 12 SP, 22 time left, 23 lives, 24 music) and the stored definition.
class ProgressCharaRecord : public DataRecord {
 public:
  ProgressCharaRecord();
  ProgressCharaRecord(const ProgressCharaRecord& src);
  ProgressCharaRecord& operator=(const ProgressCharaRecord& src);

  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;

  std::int32_t m_nHp = 0;
  std::int32_t m_nSp = 0;
  std::int32_t m_nTime = 0;
  std::int32_t m_nLives = 0;
  std::int32_t m_nMusic = 0;
  std::unique_ptr<CarriedDefinition> m_pDef;
};

// The best score of one stage (with its variation) under its score key.
class StageScoreRecord : public DataRecord {
 public:
  StageScoreRecord();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;

  std::int32_t m_nVarOn = 0;
  std::int32_t m_nVarVariable = 0;
  std::int32_t m_nVarValue = 0;
  std::int32_t m_nBestScore = 0;
  std::string m_strStageFile;
  std::string m_strKey;
};

// One challenge stage: cleared flag and best score.
class ProgressValueRecord : public DataRecord {
 public:
  ProgressValueRecord();
  void RegisterFields(int version) override;

  std::int32_t m_nCleared = 0;
  std::int32_t m_nBestScore = 0;
};

// Values CarryOverSave takes from the stage besides the hero's definition
// (item 4's three values travel with the copier, which writes them).
struct CarryOverValues {
  std::int32_t hp = 0;
  std::int32_t sp = 0;
  std::int32_t timeLeft = 0;
  std::int32_t lives = 0;
  std::int32_t music = 0;
};

// What CarryOverRestore hands back to the working stage record (items 22, 24).
struct CarryOverStageValues {
  std::int32_t hasTimeLimit = 0;
  std::int32_t timeLimit = 0;
  std::int32_t hasMusic = 0;
  std::int32_t music = 0;
};

class ProgressData : public DataRecord {
 public:
  ProgressData();

  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;

  // Map position inside the loaded world map, challenge list of the project's size.
  void Normalize();

  // Makes a stage current: base name, first-area flag and score key.
  void SetCurrentStage(const char* stageFile, int varOn, int varVariable, int varValue);

  void RecordStageScore(const std::string& baseName, const std::string& key, int varOn, int varVariable,
                        int varValue, std::int32_t score);
  std::int32_t BestStageScore(const std::string& key) const;
  void UpdateScoreTotal();

  void BackupCommonValues();
  // mode nonzero: common values, score and lives from the backups. Mode 0:
  // the project's retry setting for the play decides about the common
  // values; the score is restored, the lives are not. Returns the score.
  std::int32_t RestoreCommonValues(int mode, int playKind, int startStagePlay);

  // Stage end, once per hero: stores every item the project carries.
  void CarryOverSave(int chara, const CarryOverValues& values, const CarryOverCopier& copier);
  // Stage set-up: copies back every enabled and stored item.
  CarryOverStageValues CarryOverRestore(int chara, const CarryOverCopier& copier);
  void CarryOverRestoreExtra(int chara, std::int32_t& hp, std::int32_t& sp) const;
  void ClearCarryOverFlags();

  void OnStageClear();
  void ResetCounters();
  // Moves the ranking list shown over the lists the project enables for the play kind.
  void SelectNextEnabledEntry(int playKind, int steps);
  // Unlimited lives of the play kind, or the initial lives after a play that had them.
  void ApplyLivesRule(int playKind);

  // Members, in declaration order.
  std::int32_t m_nCarryStored = 0;
  CheckedArray<std::int32_t> m_vecCarryFlags;
  CheckedArray<ProgressCharaRecord> m_vecCharas;
  std::int32_t m_nMapX = 0;
  std::int32_t m_nMapY = 0;
  std::int32_t m_nOldPointKind = 0;
  std::int32_t m_nPointKind = 0;
  CheckedArray<std::int32_t> m_vecCleared;
  std::int32_t m_nClearCount = 0;
  CheckedArray<std::int32_t> m_vecCommon;
  std::int32_t m_nInStage = 0;
  std::string m_strStageBase;
  std::string m_strScoreKey;
  std::int32_t m_nVarOn = 0;
  std::int32_t m_nVarVariable = 0;
  std::int32_t m_nVarValue = 0;
  std::int32_t m_nStageNo = 0;
  std::int32_t m_nArea = 0;
  std::int32_t m_nLivesAtEntry = 0;
  std::int32_t m_nLives = 0;
  std::int32_t m_nStageScore = 0;
  std::int32_t m_nScore = 0;
  std::int32_t m_nBestTotal = 0;
  std::int32_t m_nTimeLeftTotal = 0;
  std::int32_t m_nPlayTimeTotal = 0;
  std::int32_t m_nHpTotal = 0;
  std::int32_t m_nSpTotal = 0;
  std::int32_t m_nFirstArea = 0;
  std::int32_t m_nNextArea = 0;
  std::string m_strNextStage;
  std::int32_t m_nStageMusic = 0;
  std::int32_t m_nStageMusicLoop = 0;
  std::int32_t m_nMapFacing = 0;
  std::int32_t m_nReturning = 0;
  std::int32_t m_nPrevMapX = 0;
  std::int32_t m_nPrevMapY = 0;
  CheckedArray<StageScoreRecord> m_vecStageScores;
  std::int32_t m_nChallengesOpen = 0;
  CheckedArray<ProgressValueRecord> m_vecChallenges;
  CheckedArray<std::int32_t> m_vecCommonBackup;
  std::int32_t m_nLivesBackup = 0;
  std::int32_t m_nScoreBackup = 0;
  std::int32_t m_nSaveSlot = -1;
  std::int32_t m_nAutoSave = 0;
  SystemTime m_SaveTime;
  std::string m_strRankingName;
  std::int32_t m_nRankingPanel = 0;
  std::int32_t m_nRankingList = 0;
  std::int32_t m_nNextEntryPending = 0;
  std::int32_t m_nNextEntryX = 0;
  std::int32_t m_nNextEntryY = 0;
  std::int32_t m_nNextEntryFacing = 0;
  std::int32_t m_nClearCommand = 0;
};

// The new-game state, with the project's number of challenge stages.
void ResetProgress(ProgressData& progress, int challengeCount);

// Appends the variation suffix "_cVVV_value" (keeping a trailing dot last).
void VariationStageName(std::string& name, int varOn, int varVariable, int varValue);

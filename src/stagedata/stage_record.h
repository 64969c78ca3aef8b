// The in-memory content of one stage file: settings, the three palettes,
// the placed objects, background layers, text entries, the result table and
// the five out-of-range rules.
#pragma once
#include <cstdint>
#include <string>

#include "core/record.h"
#include "stagedata/block_def.h"
#include "stagedata/chara_def.h"
#include "stagedata/item_def.h"

// An out-of-range rule: which sides are tested and the margins in blocks.
class StageSideRecord : public DataRecord {
 public:
  StageSideRecord();
  StageSideRecord(const StageSideRecord&) = default;
  StageSideRecord& operator=(const StageSideRecord&) = default;

  void RegisterFields(int version) override;
  void Set(std::int32_t leftOn, std::int32_t rightOn, std::int32_t topOn, std::int32_t bottomOn,
           std::int32_t leftMargin, std::int32_t rightMargin, std::int32_t topMargin, std::int32_t bottomMargin);

  std::int32_t m_nLeftOn = 0;
  std::int32_t m_nRightOn = 0;
  std::int32_t m_nTopOn = 0;
  std::int32_t m_nBottomOn = 0;
  std::int32_t m_nLeftMargin = 0;
  std::int32_t m_nRightMargin = 0;
  std::int32_t m_nTopMargin = 0;
  std::int32_t m_nBottomMargin = 0;
};

// One background picture or colour.
class BackgroundLayer : public DataRecord {
 public:
  BackgroundLayer();
  BackgroundLayer(const BackgroundLayer&) = default;
  BackgroundLayer& operator=(const BackgroundLayer&) = default;

  void SetDefaults();
  void RegisterFields(int version) override;

  std::int32_t m_nVisible = 1;
  std::int32_t m_nFillColor = 0;
  std::int32_t m_nColor = 16;
  std::int32_t m_nLayer = 0;
  double m_dRateX = 0.1;
  double m_dRateY = 0.1;
  std::int32_t m_nAutoX = 0;
  std::int32_t m_nAutoY = 0;
  double m_dAutoSpeedX = 0.0;
  double m_dAutoSpeedY = 0.0;
  double m_dOffsetX = 0.0;
  double m_dOffsetY = 0.0;
  std::string m_strPicture;

 private:
  // Values older files hold where there is no member any more: read and dropped.
  std::int32_t m_anOld[4] = {0, 0, 0, 0};
};

// One text entry of a stage; carried, never shown.
class StageStringEntry : public DataRecord {
 public:
  StageStringEntry();
  StageStringEntry(const StageStringEntry&) = default;
  StageStringEntry& operator=(const StageStringEntry&) = default;

  void RegisterFields(int version) override;

  std::string m_strText;
};

class StageRecord : public DataRecord {
 public:
  static constexpr std::int32_t kTrailer = 123456789;
  static constexpr int kSides = 5;

  StageRecord();
  StageRecord(const StageRecord&) = default;
  StageRecord& operator=(const StageRecord&) = default;

  void SetDefaults();
  void SetDefaultMetrics();
  void SetGameSpeed(int v);
  int FindHeroIndex() const;

  void RegisterFields(int version) override;
  // Sections 2 to 13 of a stage file (the version word was read by the opener).
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;
  // Normalizes this record, then writes rec's settings part (settings,
  // result table, rules, layers, texts) with this record's palettes and
  // placed lists: the stage part of a replay.
  void WriteForReplay(RecordFile& f, StageRecord& rec);
  void Normalize();
  // Copies the settings part of src (registered settings, layers, texts,
  // rules and result table) and empties the palettes and placed lists.
  void CopySettingsFrom(const StageRecord& src);

  std::string m_strName;
  CheckedArray<BlockDef> m_vecPlacedBlocks;
  CheckedArray<CharaDef> m_vecPlacedCharas;
  CheckedArray<ItemDef> m_vecPlacedItems;
  CheckedArray<BlockDef> m_vecBlockPalette;
  CheckedArray<CharaDef> m_vecCharaPalette;
  CheckedArray<ItemDef> m_vecItemPalette;
  CheckedArray<BackgroundLayer> m_vecLayers;
  CheckedArray<StageStringEntry> m_vecStrings;

  std::int32_t m_nWidth = 0;
  std::int32_t m_nReserved1 = 0;
  std::int32_t m_nReserved2 = 0;
  std::int32_t m_nHeight = 0;
  std::int32_t m_nScrollLimitOnLeft = 0;
  std::int32_t m_nScrollLimitOnRight = 0;
  std::int32_t m_nScrollLimitOnTop = 0;
  std::int32_t m_nScrollLimitOnBottom = 0;
  std::int32_t m_nScrollLimitLeft = 0;
  std::int32_t m_nScrollLimitRight = 0;
  std::int32_t m_nScrollLimitTop = 0;
  std::int32_t m_nScrollLimitBottom = 0;
  std::int32_t m_nFps = 60;
  std::int32_t m_nTimeLimitOn = 0;
  std::int32_t m_nTimeLimit = 200;
  std::int32_t m_nTimeWarning = 20;
  std::int32_t m_nAutoScrollX = 0;
  std::int32_t m_nAutoScrollY = 0;
  std::int32_t m_nAutoScrollSpeedX = 0;
  std::int32_t m_nAutoScrollSpeedY = 0;
  double m_dGravity = 0.4;
  std::int32_t m_nGameSpeed = 10;
  std::int32_t m_nShotChecksPerFrame = 0;
  std::int32_t m_nBgm = 0;
  std::int32_t m_nBgmOption = 0;
  std::int32_t m_nBgmKeep = 0;
  std::int32_t m_nDrawByPriority = 1;
  std::int32_t m_nKeepHero = 0;
  std::int32_t m_nEndOption = 0;
  std::int32_t m_nShowStatus = 1;
  std::int32_t m_nEndMode = 0;
  std::int32_t m_nReplayOn = 0;
  std::int32_t m_nStartCaption1 = 0;
  std::int32_t m_nStartCaption2 = 1;
  std::int32_t m_nClearCaption = 1;
  std::int32_t m_nConfirmCaption = 1;
  std::int32_t m_nHeroBox[4] = {16, 24, 16, 16};
  std::int32_t m_nHeroBoxSizes[8] = {16, 24, 16, 16, 12, 8, 16, 16};
  std::int32_t m_nHeroBoxBottom[2] = {1, 0};
  std::int32_t m_nHeroBoxABottom[2] = {1, 0};
  std::int32_t m_nBoxOverlayMode[4] = {0, 0, 0, 0};
  std::int32_t m_nBoxOverlayColor[4] = {0, 0, 0, 0};
  std::int32_t m_nCharaBox[4] = {16, 24, 16, 16};
  std::int32_t m_nCharaBoxSizes[6] = {12, 24, 12, 16, 30, 30};
  std::int32_t m_nCharaBoxBottom[2] = {1, 0};
  std::int32_t m_nCharaBoxABottom[2] = {1, 0};
  std::int32_t m_nItemBox[2] = {28, 28};
  std::int32_t m_nShotBoxPlayer[2] = {16, 16};
  std::int32_t m_nReserved4[2] = {16, 16};
  std::int32_t m_nShotBoxComputer[2] = {16, 16};
  std::int32_t m_nReserved5[2] = {16, 16};
  std::int32_t m_nReserved3 = 1;
  std::int32_t m_nExtraScrollX = 0;
  std::int32_t m_nExtraScrollY = 0;
  std::int32_t m_nSpeedFactor = 0;
  double m_dSpeedFactor = 0;
  double m_dSpeedFactorSq = 0;
  double m_dSpeedLimitPerFrame = 0;
  double m_dGravityPerStep = 0;
  double m_dSubStepRatio = 0;
  std::int32_t m_nGroundLossLimit = 0;
  std::int32_t m_nActiveAreaOnly = 1;
  std::int32_t m_nInvAttackerPlayer = 30;
  std::int32_t m_nInvGeneralPlayer = 0;
  std::int32_t m_nInvAttackerComputer = 30;
  std::int32_t m_nInvGeneralComputer = 0;

  CheckedArray<std::int32_t> m_vecResultItems;
  StageSideRecord m_aSide[kSides];

  // Load state, never stored.
  std::string m_strFilePath;
  std::int32_t m_nFindLatest = 0;
  std::int32_t m_nLoaded = 0;  // written by the loading thread, read after it was joined
  std::int32_t m_nSubStepsPerTenth = 0;

 private:
  bool ReadSections(RecordFile& f);
  void CheckLoadedValues(RecordFile& f);
  void WriteSettingsHead(RecordFile& f);
  void WriteSettingsTail(RecordFile& f);
  void WriteElementLists(RecordFile& f);
  // An array row as one entry (how the file is written), or as one entry
  // per element while a settings block counted that way is read.
  void AddRow(std::int32_t* first, int count);
  bool m_bEntryPerElement = false;
};

// Make a list hold exactly n elements (appending default elements or dropping the tail).
void ResizeBlockList(CheckedArray<BlockDef>& list, int n);
void ResizeCharaList(CheckedArray<CharaDef>& list, int n);
void ResizeItemList(CheckedArray<ItemDef>& list, int n);
void ResizeLayerList(CheckedArray<BackgroundLayer>& list, int n);

// int32 n and n bodies of layers / text entries.
bool ReadLayerList(CheckedArray<BackgroundLayer>& list, RecordFile& f);
bool ReadStringList(CheckedArray<StageStringEntry>& list, RecordFile& f);

// The stage sizes the stage engine can hold: at most 4096 cells each way, and
// a block map (a power-of-two row pitch of at least width + 20 cells, times
// height + 20 rows) of at most 4M cells. The stage reader and the stage
// set-up both refuse a larger stage, with one report line naming the size.
bool StageSizeFits(std::int32_t width, std::int32_t height);
// The fastest game speed setting the set-up plays; a faster one is held
// there with a report line.
inline constexpr std::int32_t kMaxPlayedGameSpeed = 100;

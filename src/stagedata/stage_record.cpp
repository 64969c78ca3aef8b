/*
 * Defines the stage settings record and its side-rule, background-layer and text sub-records. Each
 * registers its fields, gated by file version, into the field table of its record base and sets
 * its own defaults. StageRecord also derives its speed values from the game speed, tests a map
 * size against a cell budget, finds the hero and copies settings without element lists.
 */
#include "stagedata/stage_record.h"

#include "core/numeric.h"
#include "stagedata/stage_context.h"

// ---------------------------------------------------------------- side rules

StageSideRecord::StageSideRecord() {
  RegisterFields(RecordVersion);
  Clear();
}

void StageSideRecord::RegisterFields(int version) {
  ClearFieldTables();
  AddInt(&m_nLeftOn);
  // Files before 125 store only the left switch; the right, top and bottom switches are not part
  // of their read.
  if (version >= 125) {
    AddInt(&m_nRightOn);
    AddInt(&m_nTopOn);
    AddInt(&m_nBottomOn);
  }
  AddInt(&m_nLeftMargin);
  AddInt(&m_nRightMargin);
  AddInt(&m_nTopMargin);
  AddInt(&m_nBottomMargin);
}

void StageSideRecord::Set(std::int32_t leftOn, std::int32_t rightOn, std::int32_t topOn, std::int32_t bottomOn,
                          std::int32_t leftMargin, std::int32_t rightMargin, std::int32_t topMargin,
                          std::int32_t bottomMargin) {
  m_nLeftOn = leftOn;
  m_nRightOn = rightOn;
  m_nTopOn = topOn;
  m_nBottomOn = bottomOn;
  m_nLeftMargin = leftMargin;
  m_nRightMargin = rightMargin;
  m_nTopMargin = topMargin;
  m_nBottomMargin = bottomMargin;
}

// ---------------------------------------------------------------- layers

BackgroundLayer::BackgroundLayer() {
  RegisterFields(RecordVersion);
  SetDefaults();
}

void BackgroundLayer::SetDefaults() {
  Clear();
  m_nVisible = 1;
  m_nColor = 16;
  m_dRateX = 0.1;
  m_dRateY = 0.1;
}

void BackgroundLayer::RegisterFields(int version) {
  ClearFieldTables();
  // Files before 62 carry no visible flag or offsets; the constructor's default of 1 keeps such a
  // layer visible.
  if (version >= 62) AddInt(&m_nVisible);
  AddInt(&m_nFillColor);
  AddInt(&m_nColor);
  AddInt(&m_nLayer);
  if (version >= 61) {
    AddDouble(&m_dRateX);
    AddDouble(&m_dRateY);
    AddInt(&m_nAutoX);
    AddInt(&m_nAutoY);
  } else {
    // Two 4-byte values stood where the scroll factors are now.
    AddInt(&m_anOld[0]);
    AddInt(&m_anOld[1]);
  }
  // Version 61 alone carries two more 4-byte values after the auto-scroll flags; they land in
  // m_anOld as well.
  if (version == 61) {
    AddInt(&m_anOld[2]);
    AddInt(&m_anOld[3]);
  }
  // Files before 876 have no auto speeds: StageRecord::Read moves the rate of an auto-scrolling
  // axis into its auto speed and sets the rate to 1.
  if (version >= 876) {
    AddDouble(&m_dAutoSpeedX);
    AddDouble(&m_dAutoSpeedY);
  }
  if (version >= 62) {
    AddDouble(&m_dOffsetX);
    AddDouble(&m_dOffsetY);
  }
  AddString(&m_strPicture);
}

// ---------------------------------------------------------------- text entries

StageStringEntry::StageStringEntry() {
  RegisterFields(RecordVersion);
  Clear();
}

void StageStringEntry::RegisterFields(int) {
  ClearFieldTables();
  AddString(&m_strText);
}

// ---------------------------------------------------------------- stage record

StageRecord::StageRecord() {
  // ReadSections re-registers this table for the file's version while reading and for the data
  // version afterwards.
  RegisterFields(RecordVersion);
  SetDefaults();
}

// Each row of the settings table is one descriptor and an array row one
// descriptor with its element count. Where a version gate covers only some
// elements of an array row, the row is split at the gate into runs, each
// run one descriptor (m_nHeroBoxSizes and m_nCharaBoxSizes: 2 + 2 + rest;
// m_nBoxOverlayMode and m_nBoxOverlayColor: 1 + 3). A version-992 file as
// the player writes it therefore holds N = 72 numeric entries, 420 bytes.
// Stage files that count one entry per array element (N = 99 at version
// 992) hold the very same bytes: the reader takes both counts (see
// ReadSections), the writer keeps one entry per run.
void StageRecord::AddRow(std::int32_t* first, int count) {
  // ReadSections switches the per-element mode on to count entries and, when the file matches that
  // count, to read files that store one entry per array element.
  if (!m_bEntryPerElement) {
    AddInt(first, count);
    return;
  }
  for (int i = 0; i < count; ++i) AddInt(first + i);
}

// Each gated field has a matching default in StageRecord::Read for older files, e.g. m_nBgmOption
// = 1 below 166 and m_nReplayOn = 1 below 968.
void StageRecord::RegisterFields(int version) {
  ClearFieldTables();
  AddString(&m_strName);
  AddInt(&m_nWidth);
  AddInt(&m_nReserved1);
  AddInt(&m_nReserved2);
  AddInt(&m_nHeight);
  AddInt(&m_nScrollLimitOnLeft);
  AddInt(&m_nScrollLimitOnRight);
  AddInt(&m_nScrollLimitOnTop);
  AddInt(&m_nScrollLimitOnBottom);
  AddInt(&m_nScrollLimitLeft);
  AddInt(&m_nScrollLimitRight);
  AddInt(&m_nScrollLimitTop);
  AddInt(&m_nScrollLimitBottom);
  AddInt(&m_nFps);
  AddInt(&m_nTimeLimitOn);
  AddInt(&m_nTimeLimit);
  AddInt(&m_nTimeWarning);
  AddInt(&m_nAutoScrollX);
  AddInt(&m_nAutoScrollY);
  AddInt(&m_nAutoScrollSpeedX);
  AddInt(&m_nAutoScrollSpeedY);
  AddDouble(&m_dGravity);
  AddInt(&m_nGameSpeed);
  AddInt(&m_nShotChecksPerFrame);
  AddInt(&m_nBgm);
  if (version >= 166) AddInt(&m_nBgmOption);
  if (version >= 199) AddInt(&m_nBgmKeep);
  AddInt(&m_nDrawByPriority);
  AddInt(&m_nKeepHero);
  AddInt(&m_nEndOption);
  if (version >= 183) AddInt(&m_nShowStatus);
  if (version >= 184) AddInt(&m_nEndMode);
  if (version >= 968) AddInt(&m_nReplayOn);
  AddInt(&m_nStartCaption1);
  if (version >= 225) AddInt(&m_nStartCaption2);
  AddInt(&m_nClearCaption);
  AddInt(&m_nConfirmCaption);
  if (version >= 200) AddRow(m_nHeroBox, 4);
  // Runs of 2, 2 and 4 around the 155 gate; for older files Read copies elements 0 and 1 into 2
  // and 3.
  AddRow(&m_nHeroBoxSizes[0], 2);
  if (version >= 155) AddRow(&m_nHeroBoxSizes[2], 2);
  AddRow(&m_nHeroBoxSizes[4], 4);
  if (version >= 200) AddRow(m_nHeroBoxBottom, 2);
  if (version >= 155) AddRow(m_nHeroBoxABottom, 2);
  // Element 0 of each overlay row exists from 200 on; Read gives older files mode 0 and color 5.
  if (version >= 200) AddRow(&m_nBoxOverlayMode[0], 1);
  AddRow(&m_nBoxOverlayMode[1], 3);
  if (version >= 200) AddRow(&m_nBoxOverlayColor[0], 1);
  AddRow(&m_nBoxOverlayColor[1], 3);
  if (version >= 200) AddRow(m_nCharaBox, 4);
  AddRow(&m_nCharaBoxSizes[0], 2);
  if (version >= 155) AddRow(&m_nCharaBoxSizes[2], 2);
  AddRow(&m_nCharaBoxSizes[4], 2);
  if (version >= 200) AddRow(m_nCharaBoxBottom, 2);
  if (version >= 155) AddRow(m_nCharaBoxABottom, 2);
  AddRow(m_nItemBox, 2);
  AddRow(m_nShotBoxPlayer, 2);
  AddRow(m_nReserved4, 2);
  AddRow(m_nShotBoxComputer, 2);
  AddRow(m_nReserved5, 2);
  AddInt(&m_nReserved3);
  AddInt(&m_nExtraScrollX);
  AddInt(&m_nExtraScrollY);
  AddInt(&m_nSpeedFactor);
  AddDouble(&m_dSpeedFactor);
  AddDouble(&m_dSpeedFactorSq);
  AddDouble(&m_dSpeedLimitPerFrame);
  AddDouble(&m_dGravityPerStep);
  AddDouble(&m_dSubStepRatio);
  AddInt(&m_nGroundLossLimit);
  AddInt(&m_nActiveAreaOnly);
  AddInt(&m_nInvAttackerPlayer);
  AddInt(&m_nInvGeneralPlayer);
  AddInt(&m_nInvAttackerComputer);
  AddInt(&m_nInvGeneralComputer);
}

void StageRecord::SetDefaults() {
  Clear();
  m_vecPlacedBlocks.clear();
  m_vecPlacedCharas.clear();
  m_vecPlacedItems.clear();
  // Shrinking to 0 first drops any existing entry, so the one left is a newly constructed default
  // rather than the old entry 0.
  ResizeBlockList(m_vecBlockPalette, 0);
  ResizeBlockList(m_vecBlockPalette, 1);
  ResizeCharaList(m_vecCharaPalette, 0);
  ResizeCharaList(m_vecCharaPalette, 1);
  ResizeItemList(m_vecItemPalette, 0);
  ResizeItemList(m_vecItemPalette, 1);
  m_nFps = 60;
  m_nTimeLimit = 200;
  m_nTimeWarning = 20;
  m_dGravity = 0.4;
  m_nGameSpeed = 10;
  m_nDrawByPriority = 1;
  m_nShowStatus = 1;
  m_nStartCaption2 = 1;
  m_nClearCaption = 1;
  m_nConfirmCaption = 1;
  m_nReserved3 = 1;
  m_nActiveAreaOnly = 1;
  m_nInvAttackerPlayer = 30;
  m_nInvAttackerComputer = 30;
  m_vecLayers.clear();
  ResizeLayerList(m_vecLayers, 1);
  m_vecLayers[0].m_nFillColor = 1;
  m_vecStrings.clear();
  // Five result entries of 1; Read pads files before 181 to five, with entries 3 and 4 at 0.
  m_vecResultItems.assign(5, 1);
  for (auto& s : m_aSide) s.Clear();
  m_aSide[3].Set(1, 1, 1, 1, 0, 0, 0, 0);
  m_aSide[4].Set(1, 1, 1, 1, 10, 10, 10, 10);
  SetDefaultMetrics();
}

void StageRecord::SetDefaultMetrics() {
  static constexpr std::int32_t kBox[4] = {16, 24, 16, 16};
  static constexpr std::int32_t kHeroSizes[8] = {16, 24, 16, 16, 12, 8, 16, 16};
  static constexpr std::int32_t kCharaSizes[6] = {12, 24, 12, 16, 30, 30};
  std::copy(std::begin(kBox), std::end(kBox), m_nHeroBox);
  std::copy(std::begin(kHeroSizes), std::end(kHeroSizes), m_nHeroBoxSizes);
  m_nHeroBoxBottom[0] = 1;
  m_nHeroBoxBottom[1] = 0;
  m_nHeroBoxABottom[0] = 1;
  m_nHeroBoxABottom[1] = 0;
  std::copy(std::begin(kBox), std::end(kBox), m_nCharaBox);
  std::copy(std::begin(kCharaSizes), std::end(kCharaSizes), m_nCharaBoxSizes);
  m_nCharaBoxBottom[0] = 1;
  m_nCharaBoxBottom[1] = 0;
  m_nCharaBoxABottom[0] = 1;
  m_nCharaBoxABottom[1] = 0;
  for (auto* pair : {m_nItemBox}) {
    pair[0] = 28;
    pair[1] = 28;
  }
  for (auto* pair : {m_nShotBoxPlayer, m_nReserved4, m_nShotBoxComputer, m_nReserved5}) {
    pair[0] = 16;
    pair[1] = 16;
  }
}

void StageRecord::SetGameSpeed(int v) {
  // A setting below 1 would divide by zero below: it counts as 1.
  if (v < 1) v = 1;
  m_nGameSpeed = v;
  // Settings 11..19 map to factors 1..9 (15 gives 5); 10 and below and 20 and above are used as
  // they are, so 9 and 19 both give 9.
  const int f = (v <= 10 || v >= 20) ? v : v - 10;
  // The products are formed in 64 bits: a setting from data may be as large
  // as an int32 holds. The doubles take them whole, the int32 members as a
  // 32-bit register holds them.
  const std::int64_t f64 = f;
  m_nSpeedFactor = f;
  m_dSpeedFactor = f;
  m_nSubStepsPerTenth = MulWrap32(f, 6);
  m_dSpeedFactorSq = static_cast<double>(f64 * f64);
  // Examples: v 10 gives f 10, limit 60, ratio 6, gravity per step 0.4 / 100 = 0.004; v 15 gives f
  // 5, limit 60, ratio 12, 0.4 / 25 = 0.016; v 25 gives limit 150, ratio 6.
  m_dSpeedLimitPerFrame = (v >= 11 && v <= 19) ? 60.0 : static_cast<double>(f64 * 6);
  m_nGroundLossLimit = MulWrap32(f, 8);
  m_dSubStepRatio = m_dSpeedLimitPerFrame / f;
  // Reads the current m_dGravity, so after a gravity change SetGameSpeed must run again for this
  // value to follow.
  m_dGravityPerStep = m_dGravity / static_cast<double>(f64 * f64);
}

bool StageSizeFits(std::int32_t width, std::int32_t height) {
  constexpr std::int32_t kMaxCellsAcross = 4096;
  constexpr std::int64_t kMaxMapCells = std::int64_t{4} * 1024 * 1024;
  if (width < 1 || height < 1 || width > kMaxCellsAcross || height > kMaxCellsAcross) return false;
  int digits = 0;
  // digits is the bit length of width + 19: width 100 gives 119, 7 bits, a factor of 128, and with
  // height 100 the test is 128 x 120 = 15360 cells.
  for (auto u = static_cast<std::uint32_t>(width + 19); u; u >>= 1) ++digits;
  // At the widest map, 4096, the factor is 8192 (4115 has 13 bits), so height + 20 may be at most
  // 512, a height of at most 492.
  return (std::int64_t{1} << digits) * (std::int64_t{height} + 20) <= kMaxMapCells;
}

int StageRecord::FindHeroIndex() const {
  for (int i = 0; i < m_vecPlacedCharas.Count(); ++i) {
    const CharaDef& c = m_vecPlacedCharas[static_cast<std::size_t>(i)];
    // The first placed character with a non-zero graphic and controller 0 counts; LoadStageFile
    // refuses a stage where none does.
    if (c.m_sGraphic != 0 && c.m_byController == 0) return i;
  }
  return -1;
}

void StageRecord::CopySettingsFrom(const StageRecord& src) {
  // Without this guard a self-copy would empty its own element lists below.
  if (this == &src) return;
  CopyValues(src);
  m_vecLayers.Assign(src.m_vecLayers);
  m_vecStrings.Assign(src.m_vecStrings);
  for (int i = 0; i < kSides; ++i) m_aSide[i] = src.m_aSide[i];
  m_vecResultItems = src.m_vecResultItems;
  // The element lists end empty: the as-loaded copy keeps settings only, and WriteForReplay takes
  // the elements from the working record.
  m_vecBlockPalette.clear();
  m_vecCharaPalette.clear();
  m_vecItemPalette.clear();
  m_vecPlacedBlocks.clear();
  m_vecPlacedCharas.clear();
  m_vecPlacedItems.clear();
}

namespace {

template <class T>
void ResizeList(CheckedArray<T>& list, int n) {
  // A negative n empties the list; growth appends default-constructed elements, so a new layer
  // takes BackgroundLayer's defaults (visible, color 16, rates 0.1).
  if (n < 0) n = 0;
  if (list.Count() > n) {
    list.erase(list.begin() + n, list.end());
  } else {
    while (list.Count() < n) list.emplace_back();
  }
}

}  // namespace

void ResizeBlockList(CheckedArray<BlockDef>& list, int n) { ResizeList(list, n); }
void ResizeCharaList(CheckedArray<CharaDef>& list, int n) { ResizeList(list, n); }
void ResizeItemList(CheckedArray<ItemDef>& list, int n) { ResizeList(list, n); }
void ResizeLayerList(CheckedArray<BackgroundLayer>& list, int n) { ResizeList(list, n); }

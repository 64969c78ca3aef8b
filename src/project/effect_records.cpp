/*
 * Registers and reads effect records by file version, refills parameters that older files lack,
 * reverses effects by exchanging start and end parameters, and holds the kind names and parameter
 * descriptors. The Read overrides read the registered fields first and then patch values from the
 * descriptor tables, so a table's initial values also fill in old files.
 */
#include "project/effect_records.h"

#include <utility>

#include "project/record_lists.h"

FrameRecord::FrameRecord() {
  RegisterFields(RecordVersion);
  Clear();
  m_nTime = 1;
}

void FrameRecord::RegisterFields(int version) {
  ClearFieldTables();
  AddInt(&m_nCell);
  AddInt(&m_nTime);
}

Effect::Effect() {
  RegisterFields(RecordVersion);
  SetDefaults();
}

void Effect::RegisterFields(int version) {
  ClearFieldTables();
  // The category is stored from version 151 on; older files lack it.
  if (version >= 151) AddInt(&m_nCategory);
  AddInt(&m_nCellWidth);
  AddInt(&m_nCellHeight);
  AddInt(&m_bEnlargeForHits);
  AddString(&m_strName);
  AddString(&m_strFile);
}

void Effect::SetDefaults() {
  Clear();
  m_nCellWidth = 32;
  m_nCellHeight = 32;
  m_bEnlargeForHits = 0;
  m_vecFrames.clear();
  m_vecFrames.resize(1);
}

void Effect::Read(RecordFile& f) {
  DataRecord::Read(f);
  if (f.Ok()) project_io::ReadRecordList(f, m_vecFrames);
  // Files before 153 drop whatever category they held, including versions 151 and 152, which store
  // one.
  if (g_nFileVersion < 153) m_nCategory = 0;
}

void Effect::Write(RecordFile& f) {
  DataRecord::Write(f);
  project_io::WriteRecordList(f, m_vecFrames);
}

void EffectKindRecord::RegisterFields(int version) {
  ClearFieldTables();
  AddInt(&m_nKind);
  // The five parameters are registered from one pointer with a count of 5, after the kind and
  // before the name.
  AddInt(m_nParam.data(), 5);
  AddString(&m_strName);
}

CharaEffect::CharaEffect() {
  RegisterFields(RecordVersion);
  Clear();
  m_nKind = 1;
}

ScrEffect::ScrEffect() {
  RegisterFields(RecordVersion);
  Clear();
  m_nKind = 1;
}

void CharaEffect::Read(RecordFile& f) {
  DataRecord::Read(f);
  // Version 511 added the coarseness of waves and circles.
  if (g_nFileVersion <= 510) {
    // Kinds 4 and 5 take parameter 4, and kind 10 takes parameter 3, from the descriptor's initial
    // value (2 in each case), replacing whatever the old file held there.
    if (m_nKind == 4 || m_nKind == 5) m_nParam[4] = g_CharaEffectParams[m_nKind][4].initial;
    if (m_nKind == 10) m_nParam[3] = g_CharaEffectParams[10][3].initial;
  }
}

void ScrEffect::Read(RecordFile& f) {
  DataRecord::Read(f);
  if (g_nFileVersion <= 510) {
    // The same for screen kinds 6 and 7 (parameter 4, initials 8 and 10) and kind 10 (parameter 3,
    // initial 8).
    if (m_nKind == 6 || m_nKind == 7) m_nParam[4] = g_ScrEffectParams[m_nKind][4].initial;
    if (m_nKind == 10) m_nParam[3] = g_ScrEffectParams[10][3].initial;
  }
}

void SwapEffectEnds(CharaEffect& e) {
  if (e.m_nKind == 6 || e.m_nKind == 14) return;
  std::swap(e.m_nParam[1], e.m_nParam[2]);
}

void SwapEffectEnds(ScrEffect& e) {
  switch (e.m_nKind) {
    case 1:
      // With the descriptor initials 0, 0, 640, 0 in parameters 1 to 4, the result is 640, 0, 0,
      // 0.
      std::swap(e.m_nParam[1], e.m_nParam[3]);
      std::swap(e.m_nParam[2], e.m_nParam[4]);
      break;
    case 2:
    case 3:
    case 8:
      break;
    default:
      std::swap(e.m_nParam[1], e.m_nParam[2]);
      break;
  }
}

// Entry k - 1 names kind k and the last entry is empty, so the index is shifted by one against
// g_CharaEffectParams.
const char* const g_CharaEffectKindNames[kCharaEffectKinds] = {
    "破裂", "分割（横）", "分割（縦）", "波（横）", "波（縦）", "点滅", "回転A", "回転B", "回転（奥）",
    "円", "拡大", "レンズ", "色変化", "半透明", "モザイク", "ぼかし", ""};

const char* const g_ScrEffectKindNames[kScrEffectKinds] = {
    "移動", "振動（横）", "振動（縦）", "分割（横）", "分割（縦）", "波（横）", "波（縦）",
    "点滅", "回転", "円", "拡大", "レンズ", "モザイク", ""};

namespace {
// An unused parameter: empty name, range 0 to 0, initial 0.
constexpr EffectParamDesc kNone{"", 0, 0, 0};
// Parameter 0 of every kind but 0: range 1 to 9999, with the given initial run time.
constexpr EffectParamDesc RunTime(std::int32_t t) { return {"実行時間(1/10s)", 1, 9999, t}; }
}  // namespace

// Rows are indexed by kind and columns by parameter. The initial values fill new effects and, for
// the coarseness entries, effects from files up to 510.
const EffectParamDesc g_CharaEffectParams[kCharaEffectKinds][5] = {
    {kNone, kNone, kNone, kNone, kNone},
    {RunTime(5), {"開始位置(dot)", 0, 999, 0}, {"終了位置(dot)", 0, 999, 32}, kNone, kNone},
    {RunTime(5), {"開始位置(dot)", 0, 999, 0}, {"終了位置(dot)", 0, 999, 32}, {"分割数", 2, 16, 4}, kNone},
    {RunTime(5), {"開始位置(dot)", 0, 999, 0}, {"終了位置(dot)", 0, 999, 32}, {"分割数", 2, 16, 4}, kNone},
    {RunTime(5), {"開始幅(dot)", 0, 999, 0}, {"終了幅(dot)", 0, 999, 32}, {"波の数", 2, 16, 2}, {"波の粗さ(dot)", 1, 4, 2}},
    {RunTime(5), {"開始幅(dot)", 0, 999, 0}, {"終了幅(dot)", 0, 999, 32}, {"波の数", 2, 16, 2}, {"波の粗さ(dot)", 1, 4, 2}},
    {RunTime(10), {"点滅間隔(1/60s)", 1, 9999, 2}, kNone, kNone, kNone},
    {RunTime(10), {"開始角度", 0, 9999, 0}, {"終了角度", 0, 9999, 1440}, kNone, kNone},
    {RunTime(10), {"開始角度", 0, 9999, 0}, {"終了角度", 0, 9999, 1440}, kNone, kNone},
    {RunTime(10), {"開始位置(dot)", 0, 9999, 0}, {"終了位置(dot)", 0, 9999, 256}, kNone, kNone},
    {RunTime(5), {"開始半径(dot)", 0, 32, 32}, {"終了半径(dot)", 0, 32, 0}, {"円の粗さ(dot)", 1, 4, 2}, kNone},
    {RunTime(10), {"開始幅(dot)", 0, 320, 32}, {"終了幅(dot)", 0, 320, 64}, kNone, kNone},
    {RunTime(10), {"開始距離", 0, 100, 100}, {"終了距離", 0, 100, 5}, {"ズレX(dot)", -16, 16, 0}, {"ズレY(dot)", -16, 16, 0}},
    {RunTime(10), {"開始合成度", 1, 4, 1}, {"終了合成度", 1, 4, 1}, {"色", 16, 207, 16}, kNone},
    {RunTime(10), {"点滅間隔(1/60s)", 1, 9999, 9999}, kNone, kNone, kNone},
    {RunTime(10), {"開始強度", 1, 16, 1}, {"終了強度", 1, 16, 8}, kNone, kNone},
    {RunTime(10), {"開始強度", 1, 4, 1}, {"終了強度", 1, 4, 4}, kNone, kNone},
};

// The same layout for screen kinds. Kind 1's parameters 1 and 3 range from -640 to 640, and 2 and
// 4 from -480 to 480.
const EffectParamDesc g_ScrEffectParams[kScrEffectKinds][5] = {
    {kNone, kNone, kNone, kNone, kNone},
    {RunTime(10), {"開始座標X(dot)", -640, 640, 0}, {"開始座標Y(dot)", -480, 480, 0}, {"終了座標X(dot)", -640, 640, 640}, {"終了座標Y(dot)", -480, 480, 0}},
    {RunTime(10), {"振動幅(dot)", 1, 640, 4}, {"振動回数", 1, 9999, 4}, kNone, kNone},
    {RunTime(10), {"振動幅(dot)", 1, 480, 4}, {"振動回数", 1, 9999, 4}, kNone, kNone},
    {RunTime(10), {"開始位置(dot)", 0, 640, 0}, {"終了位置(dot)", 0, 640, 640}, {"分割数", 2, 240, 15}, kNone},
    {RunTime(10), {"開始位置(dot)", 0, 480, 0}, {"終了位置(dot)", 0, 480, 480}, {"分割数", 2, 320, 20}, kNone},
    {RunTime(10), {"開始幅(dot)", 0, 640, 0}, {"終了幅(dot)", 0, 640, 640}, {"波の数", 2, 240, 4}, {"波の粗さ(dot)", 1, 48, 8}},
    {RunTime(10), {"開始幅(dot)", 0, 480, 0}, {"終了幅(dot)", 0, 480, 480}, {"波の数", 2, 320, 4}, {"波の粗さ(dot)", 1, 64, 10}},
    {RunTime(10), {"点滅間隔(1/60s)", 1, 9999, 10}, kNone, kNone, kNone},
    {RunTime(10), {"開始角度", 0, 9999, 0}, {"終了角度", 0, 9999, 1440}, kNone, kNone},
    {RunTime(10), {"開始半径(dot)", 0, 640, 640}, {"終了半径(dot)", 0, 640, 0}, {"円の粗さ(dot)", 1, 48, 8}, kNone},
    {RunTime(10), {"開始幅(dot)", 0, 6400, 640}, {"終了幅(dot)", 0, 6400, 1280}, kNone, kNone},
    {RunTime(10), {"開始距離", 0, 1500, 1500}, {"終了距離", 0, 1500, 5}, {"ズレX(dot)", -320, 320, 0}, {"ズレY(dot)", -240, 240, 0}},
    {RunTime(10), {"開始強度", 1, 240, 1}, {"終了強度", 1, 240, 60}, kNone, kNone},
};

/*
 * Gives a stage's run-time objects one view of the stage record, the system data, the view axes
 * and the block map. StageView owns a default record and system data and points at them until
 * Attach supplies others. SizeMap must run before Cell, CellIndex or HitFor are used. HitFor calls
 * TestBlockCondition, which calls TestConditionList with the playing hero as subject.
 */
#include "stage/stage_view.h"

#include <algorithm>

#include "project/system_data.h"
#include "stage/hero.h"
#include "stagedata/condition.h"
#include "stagedata/stage_record.h"

StageView::StageView()
    : m_pStage(nullptr), m_pSys(nullptr), m_pHooks(&m_DefaultHooks), m_pAudio(&m_DefaultAudio),
      m_pOwnStage(new StageRecord), m_pOwnSys(new SystemData) {
  m_pOwnStage->SetGameSpeed(m_pOwnStage->m_nGameSpeed);
  m_pStage = m_pOwnStage;
  m_pSys = m_pOwnSys;
  m_AxisY.m_nVertical = 1;
  m_AxisY.m_nViewSize = 480;
}

// Only the owned defaults are deleted; records passed to Attach are never freed here.
StageView::~StageView() {
  delete m_pOwnStage;
  delete m_pOwnSys;
}

// A null argument restores the private default instead of storing null, so St() and Sys() can
// always dereference.
void StageView::Attach(StageRecord* stage, const SystemData* sys) {
  m_pStage = stage ? stage : m_pOwnStage;
  m_pSys = sys ? sys : m_pOwnSys;
}

// A speed factor of 0 or less counts as 1, so sub-step loops run at least once.
int StageView::N() const { return m_pStage->m_nSpeedFactor > 0 ? m_pStage->m_nSpeedFactor : 1; }
double StageView::D() const { return m_pStage->m_dSpeedFactor > 0 ? m_pStage->m_dSpeedFactor : 1.0; }

void StageView::SizeMap(int w, int h) {
  int digits = 0;
  // digits is the bit length of the largest column index w + 19; for w = 100, 119 needs 7 bits,
  // giving 128 allocated columns and a row shift of 7.
  for (unsigned v = static_cast<unsigned>(w + 19); v; v >>= 1) ++digits;
  ScrollAxis& ax = m_AxisX;
  ax.m_dPos = 0;
  ax.m_nVertical = 0;
  ax.m_nViewSize = 640;
  ax.m_nMargin = 10;
  ax.m_nCells = w + 20;
  ax.m_nShift = digits;
  ax.m_nAllocated = 1 << digits;
  ax.m_nDefaultLower = 320;
  // Negative products clamp to 0; for w = 100 the upper bound is 110 * 32 = 3520.
  ax.m_nDefaultUpper = (w + 10) * 32 < 0 ? 0 : (w + 10) * 32;
  ScrollAxis& ay = m_AxisY;
  ay.m_dPos = 0;
  ay.m_nVertical = 1;
  ay.m_nViewSize = 480;
  ay.m_nMargin = 10;
  // Rows are not rounded to a power of two, because only the column count sets the row stride.
  ay.m_nCells = ay.m_nAllocated = h + 20;
  ay.m_nShift = 0;
  ay.m_nDefaultLower = 320;
  ay.m_nDefaultUpper = (h + 10) * 32 < 0 ? 0 : (h + 10) * 32;
  // Pixel sizes include both 10-cell margins; w = 100 gives 120 * 32 = 3840.
  m_nMapW = ax.m_nCells * 32;
  m_nMapH = ay.m_nCells * 32;
  // The far bound of the object area: 640 plus the extra scroll, but never
  // short of the stage area itself (a stage saved with no extra scroll would
  // otherwise push every object right of the first screen back to it).
  ax.m_nExtent = std::max(640 + m_pStage->m_nExtraScrollX, m_nMapW);
  ay.m_nExtent = std::max(640 + m_pStage->m_nExtraScrollY, m_nMapH);
  ax.m_nLower = ax.m_nDefaultLower;
  ax.m_nUpper = ax.m_nDefaultUpper;
  ay.m_nLower = ay.m_nDefaultLower;
  ay.m_nUpper = ay.m_nDefaultUpper;
  // For w = 100 and h = 50 this is 128 * 70 = 8960 cells.
  m_BlockMap.assign(static_cast<std::size_t>(ax.m_nAllocated) * static_cast<std::size_t>(ay.m_nAllocated), BlockCell{});
  // BlockDef defaults m_byHit to 1, so empty cells are zeroed here to keep them from colliding.
  for (BlockCell& c : m_BlockMap) {
    c.m_sGraphic = 0;
    c.m_byHit = 0;
    c.m_byProtected = 0;
  }
}

int StageView::TestBlockCondition(BlockCell& cell) {
  if (cell.m_vecConditions.empty()) return 1;
  // With the once flag set, one success latches m_nMet and later calls skip the test.
  if (cell.m_byCondOnce && cell.m_nMet) return 1;
  if (TestConditionList(cell.m_vecConditions, cell.m_byCondMode, PlayingHero())) {
    cell.m_nMet = 1;
    return 1;
  }
  return 0;
}

int StageView::HitFor(BlockCell& cell, int kind) {
  if (!cell.m_vecConditions.empty() && !TestBlockCondition(cell)) return 0;
  // The kind is compared on its low byte, so kinds 255 and -1 both match the default exclusion of
  // 255.
  if (static_cast<std::uint8_t>(kind) == cell.m_byExcludeKind) return 0;
  return cell.m_byHit;
}

int StageView::TestConditionList(const CheckedArray<Condition>& list, int mode, Chara* subject) {
  // An empty list holds for "all" and fails for "one or more".
  mode = static_cast<std::int8_t>(mode);
  if (mode != 0 && mode != 1) return 0;
  for (const Condition& c : list) {
    int r;
    // Kind 7 is answered by the subject itself and fails when there is no subject; every other
    // kind goes to the hooks.
    if (c.m_byKind == 7) r = subject ? subject->TestRange(c) : 0;
    else r = m_pHooks->TestCondition(c, subject);
    if (mode == 0 && !r) return 0;
    if (mode == 1 && r) return 1;
  }
  // The loop ran out, so in mode 0 every condition held and in mode 1 none did.
  return mode == 0 ? 1 : 0;
}

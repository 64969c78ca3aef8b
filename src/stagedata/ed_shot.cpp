/*
 * Serializes the shot block, upgrades older files and clamps values through Normalize. Read
 * applies the upgrade steps only for files below RecordVersion, then always normalizes. Write
 * normalizes before writing, so a non-positive scale or an out-of-range hit effect is never
 * written. GetOffsetX and GetOffsetY give the emit offset of the n-th object from a base and a
 * step.
 */
#include "stagedata/ed_shot.h"

#include "stagedata/database_sizes.h"
#include "stagedata/record_util.h"

cEdShot::cEdShot() {
  RegisterFields(RecordVersion);
  Clear();
  // SetDefaults runs after Clear, so a new block starts with its values.
  SetDefaults();
}

void cEdShot::SetDefaults() {
  m_byMirrorAngle = 1;
  m_byMirrorOffsetX = 1;
  m_byKindFromShooter = 1;
  m_byScale = 1;
}

void cEdShot::RegisterFields(int version) {
  ClearFieldTables();
  AddByte(&m_byCount);
  AddByte(&m_byPattern);
  AddShort(m_asPatternParam, 3);
  if (version >= 671) AddByte(&m_byPatternTarget);
  AddByte(&m_byDirection);
  AddByte(&m_byAimed);
  if (version >= 767) AddByte(&m_byTargetSlot);
  AddShort(&m_sAngle);
  AddShort(&m_sAngleStep);
  if (version >= 158) AddByte(&m_byMirrorAngle);
  AddShort(&m_sSpread);
  AddByte(&m_byRotateEmit);
  AddByte(&m_byVolleys);
  AddShort(&m_sOffsetX);
  AddShort(&m_sOffsetXStep);
  AddShort(&m_sOffsetY);
  AddShort(&m_sOffsetYStep);
  AddByte(&m_byMirrorOffsetX);
  AddByte(&m_byMirrorOffsetY);
  AddShort(&m_sGraphic);
  AddByte(&m_byDrawPriority);
  AddByte(&m_byInvisible);
  AddByte(&m_byKindFromShooter);
  AddByte(&m_byObjectKind);
  AddByte(&m_byOption1);
  AddByte(&m_byScale);
  AddByte(&m_byOption2);
  AddByte(&m_byTrajectory);
  AddShort(m_asTrajectoryParam, 3);
  if (version >= 767) AddByte(&m_byTrajectoryTarget);
  if (version >= 211) AddByte(&m_byScrollSync);
  AddShort(&m_sSpeed);
  AddShort(&m_sSpeedStep);
  if (version >= 213) {
    AddByte(&m_byAccelerate);
    AddShort(&m_sAccel);
    AddShort(&m_sAccelStep);
  }
  // The file keeps the range before its switch.
  AddShort(&m_sRange);
  AddByte(&m_byLimitedRange);
  AddShort(&m_sRangeStep);
  AddByte(&m_byStopAtRangeEnd);
  AddByte(&m_byLimitedLife);
  AddShort(&m_sLifeTime);
  AddShort(&m_sLifeTimeStep);
  AddByte(&m_byPassBlocks);
  AddByte(&m_byPierceCharas);
  if (version >= 636) AddByte(&m_byPierceBlockCharas);
  AddByte(&m_byClash);
  AddByte(&m_byClashStrength);
  AddInt(&m_nPower);
  AddShort(&m_sOptionValue);
  AddByte(&m_byImpact);
  AddShort(&m_sHitEffect);
  AddByte(&m_byItemPalette);
  AddShort(&m_sItemIndex);
  AddByte(&m_byBlockSummonMode);
  // ... and the two avoid switches before the summon palette and index.
  AddByte(&m_byAvoidHero);
  if (version >= 197) AddByte(&m_byAvoidCharas);
  AddByte(&m_bySummonPalette);
  AddShort(&m_sSummonIndex);
  AddByte(&m_bySummonKind);
  AddByte(&m_byNoScore);
  AddByte(&m_bySummonReversed);
  if (version >= 762) {
    AddByte(&m_byReportHits);
    AddByte(&m_byReportGroup);
  }
}

void cEdShot::Normalize() {
  // The scale is signed, so a stored 200 reads as -56; it and 0 both become 1.
  if (m_byScale <= 0) m_byScale = 1;
  // The check uses the installed effect count; with no sizes installed the count is 0.
  if (!stagedata::IndexBelow(m_sHitEffect, GetDatabaseSizes().EffectCount())) m_sHitEffect = 0;
}

void cEdShot::Read(RecordFile& f) {
  DataRecord::Read(f);
  if (!f.Ok()) return;
  const int v = g_nFileVersion;
  if (v < RecordVersion) {
    if (v < 158) m_byMirrorAngle = 0;
    // Files before 197 have no separate byte, so the avoid-hero value is copied.
    if (v < 197) m_byAvoidCharas = m_byAvoidHero;
    // The byte is registered from 211, but files of 211 still have it replaced by the trajectory
    // test (4..7 on).
    if (v < 212) m_byScrollSync = (m_byTrajectory >= 4 && m_byTrajectory <= 7) ? 1 : 0;
    if (v < 213) {
      m_byAccelerate = 0;
      m_sAccel = 0;
      m_sAccelStep = 0;
    }
    // Files before 636 take the character pierce setting for block characters too.
    if (v < 636) m_byPierceBlockCharas = m_byPierceCharas;
    if (v <= 670) m_byPatternTarget = 0;
  }
  // This runs for every successful read, current version included.
  Normalize();
}

void cEdShot::Write(RecordFile& f) {
  Normalize();
  DataRecord::Write(f);
}

double cEdShot::GetOffsetX(int n, int facing) const {
  // Computed in int and then converted; e.g. base 8, step 4, n 2 gives 16, which becomes -16 when
  // facing is 1 and mirroring is on.
  double x = static_cast<double>(m_sOffsetX + n * m_sOffsetXStep);
  return (facing == 1 && m_byMirrorOffsetX) ? -x : x;
}

double cEdShot::GetOffsetY(int n, int facing) const {
  double y = static_cast<double>(m_sOffsetY + n * m_sOffsetYStep);
  return (facing == 1 && m_byMirrorOffsetY) ? -y : y;
}

/*
 * Serializes the movement block with a field order that depends on the version, then repairs
 * blocks read from older files. Read resets fields added in later versions to 0 and remaps one
 * animation value. It does nothing further for files at RecordVersion.
 */
#include "stagedata/ed_move.h"

cEdMove::cEdMove() {
  RegisterFields(RecordVersion);
  Clear();
  // SetDefaults runs after Clear, so its values are the ones a new block starts with.
  SetDefaults();
}

void cEdMove::SetDefaults() {
  m_byMirrorAngle = 1;
  m_byUseX = 1;
  m_byUseY = 1;
  m_byFlag1 = 1;
  m_byMirrorX = 1;
  m_byTurnWithChara = 1;
  m_sTime = 10;
  m_dFactor = 1.0;
}

void cEdMove::RegisterFields(int version) {
  ClearFieldTables();
  AddByte(&m_byMoveMode);
  AddByte(&m_byDirection);
  AddShort(&m_sAngle);
  AddShort(&m_sAngleStep);
  if (version >= 158) AddByte(&m_byMirrorAngle);
  AddByte(&m_byUseX);
  AddByte(&m_byUseY);
  AddShort(&m_sTargetX);
  AddShort(&m_sTargetY);
  AddShort(&m_sTargetDotX);
  AddShort(&m_sTargetDotY);
  AddByte(&m_byCoordSystem);
  if (version >= 891) AddByte(&m_byUnit);
  if (version >= 892) AddByte(&m_byRefPoint);
  AddByte(&m_byFlag1);
  AddByte(&m_byNoMoveX);
  AddByte(&m_byNoMoveY);
  AddByte(&m_byMirrorX);
  AddByte(&m_byMirrorY);
  AddByte(&m_byTurnWithChara);
  AddByte(&m_byArrivalEvent);
  if (version >= 162) AddByte(&m_byFlag2);
  AddByte(&m_byTimingMode);
  AddShort(&m_sTime);
  AddShort(&m_sTimeStep);
  AddShort(&m_sDistance);
  AddShort(&m_sDistanceStep);
  if (version >= 159) AddByte(&m_byDistanceUnit);
  AddShort(&m_sRadius);
  AddShort(&m_sRadiusStep);
  AddByte(&m_bySecondTimeUsed);
  AddShort(&m_sSecondTime);
  AddDouble(&m_dFactor);
  if (version >= 162) AddByte(&m_byAnimation);
  if (version >= 767) AddByte(&m_byTarget);
}

void cEdMove::Read(RecordFile& f) {
  DataRecord::Read(f);
  if (!f.Ok()) return;
  const int v = g_nFileVersion;
  if (v >= RecordVersion) return;
  // The default is 1, but files before 158 read as 0.
  if (v < 158) m_byMirrorAngle = 0;
  if (v < 159) m_byDistanceUnit = 0;
  if (v < 162) {
    m_byFlag2 = 0;
    m_byAnimation = 0;
  }
  // A stored 1 becomes 2; this runs after the reset above, so files before 162 end with 0.
  if (v < 830 && m_byAnimation == 1) m_byAnimation = 2;
}

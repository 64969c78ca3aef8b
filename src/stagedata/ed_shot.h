// The shot block of the shot, sword and summon commands.
#pragma once
#include <cstdint>

#include "core/record.h"

// The file layout follows RegisterFields, whose order differs from the declarations here, e.g. the
// range before its switch.
class cEdShot : public DataRecord {
 public:
  cEdShot();
  cEdShot(const cEdShot&) = default;
  cEdShot& operator=(const cEdShot&) = default;

  void SetDefaults();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;
  // Scale at least 1; a hit effect outside the project's effect list becomes 0.
  void Normalize();

  // n x step + base, negated only when facing is 1 and that axis's mirror flag is set.
  double GetOffsetX(int n, int facing) const;
  double GetOffsetY(int n, int facing) const;

  std::uint8_t m_byCount = 0;
  std::uint8_t m_byPattern = 0;
  std::int16_t m_asPatternParam[3] = {0, 0, 0};
  std::uint8_t m_byPatternTarget = 0;
  std::uint8_t m_byDirection = 0;
  std::uint8_t m_byAimed = 0;
  std::uint8_t m_byTargetSlot = 0;
  std::int16_t m_sAngle = 0;
  std::int16_t m_sAngleStep = 0;
  // 1 by default; files before 158 read 0.
  std::uint8_t m_byMirrorAngle = 1;
  std::int16_t m_sSpread = 0;
  std::uint8_t m_byRotateEmit = 0;
  std::uint8_t m_byVolleys = 0;
  std::int16_t m_sOffsetX = 0;
  std::int16_t m_sOffsetXStep = 0;
  std::int16_t m_sOffsetY = 0;
  std::int16_t m_sOffsetYStep = 0;
  // By default only the horizontal offset mirrors with facing.
  std::uint8_t m_byMirrorOffsetX = 1;
  std::uint8_t m_byMirrorOffsetY = 0;
  std::int16_t m_sGraphic = 0;
  std::uint8_t m_byDrawPriority = 0;
  std::uint8_t m_byInvisible = 0;
  std::uint8_t m_byKindFromShooter = 1;
  std::uint8_t m_byObjectKind = 0;
  std::uint8_t m_byOption1 = 0;
  // Signed so that Normalize's <= 0 test also catches stored bytes above 127.
  std::int8_t m_byScale = 1;
  std::uint8_t m_byOption2 = 0;
  std::uint8_t m_byTrajectory = 0;  // the sword type for the sword command
  std::int16_t m_asTrajectoryParam[3] = {0, 0, 0};
  std::uint8_t m_byTrajectoryTarget = 0;
  // Files before 212 set this from the trajectory.
  std::uint8_t m_byScrollSync = 0;
  std::int16_t m_sSpeed = 0;
  std::int16_t m_sSpeedStep = 0;
  std::uint8_t m_byAccelerate = 0;
  std::int16_t m_sAccel = 0;
  std::int16_t m_sAccelStep = 0;
  std::uint8_t m_byLimitedRange = 0;
  std::int16_t m_sRange = 0;
  std::int16_t m_sRangeStep = 0;
  std::uint8_t m_byStopAtRangeEnd = 0;
  std::uint8_t m_byLimitedLife = 0;
  std::int16_t m_sLifeTime = 0;
  std::int16_t m_sLifeTimeStep = 0;
  std::uint8_t m_byPassBlocks = 0;
  std::uint8_t m_byPierceCharas = 0;
  // Files before 636 copy m_byPierceCharas here.
  std::uint8_t m_byPierceBlockCharas = 0;
  std::uint8_t m_byClash = 0;
  std::int8_t m_byClashStrength = 0;
  std::int32_t m_nPower = 0;
  std::int16_t m_sOptionValue = 0;
  std::int8_t m_byImpact = 0;
  // Reset to 0 by Normalize when it falls outside the effect list.
  std::int16_t m_sHitEffect = 0;
  std::uint8_t m_byItemPalette = 0;   // 0 none, 1 common, 2 stage
  std::int16_t m_sItemIndex = 0;
  std::uint8_t m_byBlockSummonMode = 0;
  std::uint8_t m_bySummonPalette = 0;  // 0 common, 1 stage
  std::int16_t m_sSummonIndex = 0;
  std::uint8_t m_bySummonKind = 0;
  std::uint8_t m_byAvoidHero = 0;
  // Files before 197 copy m_byAvoidHero here.
  std::uint8_t m_byAvoidCharas = 0;
  std::uint8_t m_byNoScore = 0;
  std::uint8_t m_bySummonReversed = 0;
  std::uint8_t m_byReportHits = 0;
  std::uint8_t m_byReportGroup = 0;
};

// The movement block of the movement and warp commands.
#pragma once
#include <cstdint>

#include "core/record.h"

// The file layout follows RegisterFields, not this declaration order. A field added there under a
// version threshold needs a matching reset in Read for older files.
class cEdMove : public DataRecord {
 public:
  cEdMove();
  cEdMove(const cEdMove&) = default;
  cEdMove& operator=(const cEdMove&) = default;

  void SetDefaults();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;

  std::uint8_t m_byMoveMode = 0;
  std::uint8_t m_byDirection = 0;
  std::int16_t m_sAngle = 0;
  std::int16_t m_sAngleStep = 0;
  // 1 by default; files before 158 get 0.
  std::uint8_t m_byMirrorAngle = 1;
  std::uint8_t m_byUseX = 1;
  std::uint8_t m_byUseY = 1;
  std::int16_t m_sTargetX = 0;
  std::int16_t m_sTargetY = 0;
  std::int16_t m_sTargetDotX = 0;
  std::int16_t m_sTargetDotY = 0;
  std::uint8_t m_byCoordSystem = 0;   // 0 relative, 1 absolute, 2 screen
  std::uint8_t m_byUnit = 0;          // 0 blocks, 1 dots
  std::uint8_t m_byRefPoint = 0;      // 0 centre, 1 bottom centre, 2 by walking/flying
  std::uint8_t m_byFlag1 = 1;
  std::uint8_t m_byNoMoveX = 0;
  std::uint8_t m_byNoMoveY = 0;
  // On by default, unlike m_byMirrorY.
  std::uint8_t m_byMirrorX = 1;
  std::uint8_t m_byMirrorY = 0;
  std::uint8_t m_byTurnWithChara = 1;
  std::uint8_t m_byArrivalEvent = 0;
  std::uint8_t m_byFlag2 = 0;
  std::uint8_t m_byTimingMode = 0;
  // Also set to 10 by SetDefaults.
  std::int16_t m_sTime = 10;
  std::int16_t m_sTimeStep = 0;
  std::int16_t m_sDistance = 0;
  std::int16_t m_sDistanceStep = 0;
  // Registered from 159; files before that get 0.
  std::uint8_t m_byDistanceUnit = 0;  // 0 half blocks, 1 dots
  std::int16_t m_sRadius = 0;
  std::int16_t m_sRadiusStep = 0;
  std::uint8_t m_bySecondTimeUsed = 0;
  std::int16_t m_sSecondTime = 0;
  // Stored as a double; SetDefaults also sets 1.0.
  double m_dFactor = 1.0;
  std::uint8_t m_byAnimation = 0;     // 0 moving, 1 standing, 2 the command's own
  std::uint8_t m_byTarget = 0;        // target 1..4 as 0..3
};

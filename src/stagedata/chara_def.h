// A character: a palette entry (common or stage) or a character placed in a stage.
#pragma once
#include <cstdint>
#include <string>

#include "core/record.h"
#include "stagedata/condition.h"
#include "stagedata/flow.h"

class CharaDef : public DataRecord {
 public:
  static constexpr int kInheritGroups = 37;

  CharaDef();
  CharaDef(const CharaDef&) = default;
  CharaDef& operator=(const CharaDef&) = default;
  CharaDef(CharaDef&&) noexcept = default;
  CharaDef& operator=(CharaDef&&) noexcept = default;

  void SetDefaults();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;
  void Validate();
  void ValidateFlows();
  void ApplyInheritance();

  // Offset pattern of the n-th of several objects: n x step + base, negated
  // when dir is 1 and that axis mirrors.
  double GetOffsetX(int n, int dir) const;
  double GetOffsetY(int n, int dir) const;

  std::int16_t m_sX = 0;
  std::int16_t m_sY = 0;
  std::int32_t m_nHeldItem = 0;  // placed item carried, -1 none
  std::int8_t m_byTemplateKind = 0;
  std::int16_t m_sTemplateIndex = 0;
  CheckedArray<std::uint8_t> m_vecInherit;
  std::string m_strName;
  CheckedArray<Condition> m_vecConditions;
  CheckedArray<FlowDef> m_vecFlows;

  std::int8_t m_byCondMode = 0;
  std::int8_t m_byCondOnce = 0;
  std::int8_t m_byDir = 0;
  std::int8_t m_byExtraCopies = 0;
  std::int16_t m_sOffsetX = 0;
  std::int16_t m_sOffsetStepX = 0;
  std::int16_t m_sOffsetY = 0;
  std::int16_t m_sOffsetStepY = 0;
  std::int8_t m_byMirrorX = 0;
  std::int8_t m_byMirrorY = 0;
  std::int16_t m_sGraphic = 0;
  std::int8_t m_byGraphicKind = 1;
  std::int16_t m_sGraphicRow = 0;
  std::int16_t m_sAnimeSet = 0;
  std::int8_t m_byDrawPriority = 3;
  std::int8_t m_byTransparent = 0;
  std::int16_t m_sAppearEffect = 0;
  std::int8_t m_byAppearEffectOption = 0;
  std::int8_t m_byAppearEffectMode = 1;
  std::int16_t m_sDefeatEffect = 0;
  std::int8_t m_byDefeatEffectMode = 0;
  std::int8_t m_byIconShow = 0;
  std::int16_t m_sIcon = 0;
  std::int8_t m_byController = 1;  // 0 player, 1 computer
  std::int8_t m_byInput = 0;
  std::int8_t m_byKind = 1;
  std::int8_t m_bySearchGroup = 0;
  std::int8_t m_byMoveType = 0;
  std::int8_t m_byFacingMoves = 1;
  std::int8_t m_byInvincible = 0;
  std::int8_t m_byInvincibleColor = 0;
  std::int8_t m_byBlockChara = 0;
  std::int8_t m_byScale = 1;
  std::int8_t m_byScrollSync = 0;
  std::int8_t m_bySightShape = 0;
  std::int8_t m_bySightSize = 0;
  std::int32_t m_nMaxHp = 10;
  std::int32_t m_nMaxSp = 0;
  std::int16_t m_sSpeed = 10;
  std::int8_t m_byBoxAType = 0;
  std::int32_t m_nPower = 0;
  std::int8_t m_byImpact = 0;
  std::int16_t m_sHitEffect = 0;
  std::int32_t m_nDefence = 0;
  std::int8_t m_byImpactResist = 0;
  std::int32_t m_nScore = 0;
  std::int8_t m_byReservedA = 1;
  std::int8_t m_byActivationGroupOn = 0;
  std::int16_t m_sActivationGroup = 0;
  std::int8_t m_byActivationArea = 0;
  std::int8_t m_byActivationMode = 0;
};

// Minimum bytes of a character body in a file.
inline constexpr std::size_t kMinCharaDefBytes = 28;

// The status-change operations on byte and short fields: 0 set, 1 add,
// 2 subtract, 3 multiply, 4 divide, 5 remainder, 6 percent; computed in int
// and then held within low..high (saturating, never wrapping).
void ApplyByteOperation(std::int8_t* field, std::int8_t value, int op, std::int8_t low, std::int8_t high);
void ApplyShortOperation(std::int16_t* field, std::int16_t value, int op, std::int16_t low, std::int16_t high);

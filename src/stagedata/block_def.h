// A block: a palette entry (common or stage) or a block placed in a stage.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/record.h"
#include "stagedata/condition.h"

class BlockDef : public DataRecord {
 public:
  static constexpr int kInheritGroups = 11;

  BlockDef();
  BlockDef(const BlockDef&) = default;
  BlockDef& operator=(const BlockDef&) = default;
  BlockDef(BlockDef&&) noexcept = default;
  BlockDef& operator=(BlockDef&&) noexcept = default;

  void SetDefaults();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;
  void Validate();
  void ValidateItemLink();
  void ApplyInheritance();

  // The collision value seen by an object of objectKind. The block's
  // appearance test belongs to the running stage: conditionMet is asked
  // only when the block has conditions (a missing callback counts as met).
  std::int8_t HitFor(std::int8_t objectKind, const std::function<int(const BlockDef&)>& conditionMet = {}) const;

  std::int16_t m_sX = 0;
  std::int16_t m_sY = 0;
  std::int8_t m_byTemplateKind = 0;
  std::int16_t m_sTemplateIndex = 0;
  CheckedArray<std::uint8_t> m_vecInherit;
  std::string m_strName;
  CheckedArray<Condition> m_vecConditions;
  std::int8_t m_byCondMode = 0;
  std::int8_t m_byCondOnce = 0;
  std::int16_t m_sGraphic = 0;
  std::int8_t m_byGraphicKind = 0;
  std::int16_t m_sGraphicRow = 0;
  std::int8_t m_byDrawLayer = 0;
  std::int8_t m_byHidden = 0;
  std::int8_t m_byIconShow = 0;
  std::int16_t m_sIcon = 0;
  std::int8_t m_byHit = 1;
  std::uint8_t m_byExcludeKind = 255;
  std::int8_t m_byEffect = 0;
  std::int32_t m_nEffectValue = 0;
  std::int8_t m_byItemKind = 0;
  std::int16_t m_sItemIndex = 0;
  std::int8_t m_byProtected = 0;
};

// Minimum bytes of a block body in a file.
inline constexpr std::size_t kMinBlockDefBytes = 20;

// An item: a palette entry (common or stage) or an item placed in a stage.
#pragma once
#include <cstdint>
#include <string>

#include "core/record.h"
#include "stagedata/condition.h"
#include "stagedata/flow.h"

class ItemDef : public DataRecord {
 public:
  static constexpr int kInheritGroups = 13;

  ItemDef();
  ItemDef(const ItemDef&) = default;
  ItemDef& operator=(const ItemDef&) = default;
  ItemDef(ItemDef&&) noexcept = default;
  ItemDef& operator=(ItemDef&&) noexcept = default;

  void SetDefaults();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;
  void Validate();
  void ValidateCommands();
  void ApplyInheritance();

  std::int16_t m_sX = 0;
  std::int16_t m_sY = 0;
  std::int8_t m_byTemplateKind = 0;
  std::int16_t m_sTemplateIndex = 0;
  CheckedArray<std::uint8_t> m_vecInherit;
  std::string m_strName;
  CheckedArray<Condition> m_vecConditions;
  CheckedArray<FlowCommand> m_vecTakeCommands;

  std::int8_t m_byCondMode = 0;
  std::int8_t m_byCondOnce = 0;
  std::int16_t m_sReservedA = 0;
  std::int16_t m_sReservedB = 0;
  std::int16_t m_sGraphic = 0;
  std::int8_t m_byGraphicKind = 2;
  std::int16_t m_sGraphicRow = 0;
  std::int8_t m_byReservedB = 6;
  std::int8_t m_byHidden = 0;
  std::int8_t m_byIconShow = 0;
  std::int16_t m_sIcon = 0;
  std::int8_t m_byShowGet = 1;
  std::int8_t m_byTakeMode = 0;  // 0 once, 1 any number of times, 2 never
  std::int8_t m_byScale = 1;
  std::int16_t m_sSound = 0;
};

// Minimum bytes of an item body in a file.
inline constexpr std::size_t kMinItemDefBytes = 24;


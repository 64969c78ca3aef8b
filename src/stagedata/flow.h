// Flows (FlowDef) and their commands (FlowCommand): the stored event
// scripts of characters and the take commands of items.
#pragma once
#include <cstdint>
#include <string>

#include "core/record.h"
#include "stagedata/cond_list.h"
#include "stagedata/condition.h"
#include "stagedata/ed_move.h"
#include "stagedata/ed_object_holder.h"
#include "stagedata/ed_shot.h"

class FlowDef;

class FlowCommand : public DataRecord {
 public:
  FlowCommand();
  FlowCommand(const FlowCommand& src);
  FlowCommand& operator=(const FlowCommand& src);
  FlowCommand(FlowCommand&&) noexcept;
  FlowCommand& operator=(FlowCommand&&) noexcept;
  ~FlowCommand() override;

  void SetDefaults();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;
  // Fits the parameters to the kind and repairs references into the project database.
  void Normalize();
  // Repairs references into the common and the working stage palettes.
  void CheckPaletteRefs();

  bool IsItemCommand() const { return m_byItemFlag != 0; }

  std::uint8_t m_byItemFlag = 0;
  std::uint8_t m_byKind = 0;
  CheckedArray<std::int32_t> m_vecParams;
  std::string m_strCode;
  EdObjectHolder<cEdMove> m_Move;
  EdObjectHolder<cEdShot> m_Shot;
  std::int16_t m_sUseTime = 0;
  std::int16_t m_sUseTimeStep = 0;
  std::uint8_t m_byZeroUseTime = 0;
  std::int16_t m_sSound = 0;
  std::uint8_t m_byScreenOnly = 1;
  std::int16_t m_sAnime = 0;
  EdObjectHolder<cCondList> m_CondList;
  CheckedArray<FlowDef> m_vecFlows;

 private:
  void Upgrade(int version);
};

class FlowDef : public DataRecord {
 public:
  FlowDef();
  FlowDef(const FlowDef&) = default;
  FlowDef& operator=(const FlowDef&) = default;
  FlowDef(FlowDef&&) noexcept = default;
  FlowDef& operator=(FlowDef&&) noexcept = default;

  void SetDefaults();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;
  void Normalize();
  void CheckPaletteRefs();
  // Group, switch and trigger 0 and no lists: dropped by the validations.
  bool IsEmpty() const;

  std::string m_strName;
  std::uint8_t m_byGroup = 0;
  std::uint8_t m_bySwitch = 0;
  std::uint8_t m_byTestPlayOnly = 0;
  CheckedArray<Condition> m_vecConditions;
  std::uint8_t m_byCondMode = 0;
  std::uint8_t m_byCondLatch = 0;
  std::uint8_t m_byTrigger = 0;
  std::uint8_t m_byTargetFromSource = 0;
  std::uint8_t m_byTargetSlot = 0;
  std::uint8_t m_byKeyInterval = 3;
  std::uint8_t m_byKeyHold = 0;
  CheckedArray<KeyCondition> m_vecKeyConditions;
  CheckedArray<FlowCommand> m_vecCommands;
};

// Minimum bytes of a flow body and of a command body in a file.
inline constexpr std::size_t kMinFlowDefBytes = 20;
inline constexpr std::size_t kMinFlowCommandBytes = 20;

bool ReadFlowCommandVector(CheckedArray<FlowCommand>& list, RecordFile& f);
bool ReadFlowDefVector(CheckedArray<FlowDef>& list, RecordFile& f);
void WriteFlowCommandVector(CheckedArray<FlowCommand>& list, RecordFile& f);
void WriteFlowDefVector(CheckedArray<FlowDef>& list, RecordFile& f);
// Erases every flow marked for test play only, the others keeping their order.
void RemoveTestPlayOnlyFlows(CheckedArray<FlowDef>& list);
// Entries i .. n-2 move up by one place; the last is lost; entry i keeps its value.
void InsertIntSlot(CheckedArray<std::int32_t>& list, int i);

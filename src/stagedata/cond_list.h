// The condition-list block of the flow-operation command.
#pragma once
#include <cstdint>

#include "core/record.h"
#include "stagedata/condition.h"

class cCondList : public DataRecord {
 public:
  cCondList();
  cCondList(const cCondList&) = default;
  cCondList& operator=(const cCondList&) = default;

  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;

  std::uint8_t m_byUseConditions = 0;
  std::uint8_t m_byMode = 0;  // 0 all, 1 one or more
  CheckedArray<Condition> m_vecConditions;
};

/*
 * Reads conditions and key conditions as records whose field layout depends on the file version.
 * Condition::Read then upgrades files older than RecordVersion by applying steps in ascending
 * version order. A file that crosses several thresholds gets each later step on top of the earlier
 * ones, so a step sees the values earlier steps left. Key conditions add a byte list of key states
 * after their registered fields.
 */
#include "stagedata/condition.h"

#include "stagedata/record_util.h"

namespace {

// The upgrade steps compare members as signed bytes.
inline int S8(std::uint8_t v) { return static_cast<std::int8_t>(v); }

}  // namespace

Condition::Condition() {
  RegisterFields(RecordVersion);
  DataRecord::Clear();
}

void Condition::RegisterFields(int version) {
  ClearFieldTables();
  AddByte(&m_byKind);
  AddInt(&m_nValue);
  if (version >= 110) {
    AddInt(&m_nRandMin);
    AddInt(&m_nRandMax);
    AddByte(&m_byLeftWhose);
    AddByte(&m_byLeftItem);
  } else {
    AddShort(m_asOldPair, 2);
  }
  if (version >= 110) {
    AddByte(&m_byLeftSource);
    AddByte(&m_byLeftVarKind);
    AddShort(&m_sLeftVarIndex);
  }
  // The left flow-variable byte, present from 973, sits between the left variable index and the
  // right source; registration order is file order.
  if (version >= 973) AddByte(&m_byLeftFlowVar);
  if (version >= 110) {
    AddByte(&m_byRightSource);
    AddByte(&m_byRightWhose);
    AddByte(&m_byRightItem);
    AddByte(&m_byRightVarKind);
    AddShort(&m_sRightVarIndex);
  }
  if (version >= 970) AddByte(&m_byRightFlowVar);
  AddByte(&m_byCompare);
  if (version >= 43) AddByte(&m_byPercent);
  if (version >= 883) {
    AddByte(&m_byLeftCoord);
    AddByte(&m_byRightCoord);
  }
  if (version >= 893) {
    AddByte(&m_byLeftYRef);
    AddByte(&m_byRightYRef);
  }
  AddByte(&m_byDistShape);
}

void Condition::Read(RecordFile& f) {
  DataRecord::Read(f);
  if (!f.Ok()) return;
  const int v = g_nFileVersion;
  // Files already at the current version need no upgrade.
  if (v >= RecordVersion) return;
  auto bump = [](std::uint8_t& m, int by) { m = static_cast<std::uint8_t>(m + by); };
  // Kinds 5 and up shift by 2, e.g. a kind 5 from before 160 becomes 7; k is read after this, so
  // later steps use the new numbering.
  if (v < 160 && S8(m_byKind) >= 5) bump(m_byKind, 2);
  const int k = S8(m_byKind);
  // XOR 1 swaps compare values in pairs: 0 with 1, 2 with 3.
  if (v < 161 && k == 6 && S8(m_byLeftItem) == 2) m_byCompare ^= 1;
  // Shifts the status item on each side that reads a status (left source 0, right source 2) whose
  // owner is not systemWhose, when the item is at least from. E.g. a file before 168 with left
  // item 10 gets 11, then the step before 203 sees 11 >= 5 and makes it 12.
  auto statusItemStep = [&](int from, int by, int systemWhose) {
    if (S8(m_byLeftSource) == 0 && S8(m_byLeftWhose) != systemWhose && S8(m_byLeftItem) >= from) bump(m_byLeftItem, by);
    if (S8(m_byRightSource) == 2 && S8(m_byRightWhose) != systemWhose && S8(m_byRightItem) >= from) bump(m_byRightItem, by);
  };
  if (v < 168 && k == 4) statusItemStep(10, 1, 2);
  if (v < 203 && k == 4) statusItemStep(5, 1, 2);
  if (v < 210 && k == 5 && S8(m_byLeftWhose) != 2 && S8(m_byLeftItem) >= 6) bump(m_byLeftItem, 1);
  if (v < 657 && k == 7) m_byLeftWhose = 0;
  if (v < 745 && k == 7) m_byLeftSource = 0;
  if (v < 746 && k == 7) {
    m_byRightSource = 1;
    m_byRightWhose = 1;
  }
  // Owners 2 and up move by 3, e.g. 2 becomes 5; for this reason the step before 883 excludes
  // owner 5, while earlier steps exclude 2.
  if (v < 767 && (k == 4 || k == 5)) {
    if (S8(m_byLeftWhose) >= 2) bump(m_byLeftWhose, 3);
    if (S8(m_byRightWhose) >= 2) bump(m_byRightWhose, 3);
  }
  if (v < 883 && k == 4) {
    m_byLeftCoord = 0;
    m_byRightCoord = 0;
    statusItemStep(6, 2, 5);
  }
  if (v < 892 && k == 4) {
    m_byLeftYRef = 0;
    m_byRightYRef = 0;
  }
  // Shifts the flow variable by one where the side reads a flow variable; the next step then turns
  // any remaining 0 into 1.
  if (v < 984 && k == 4) {
    if (S8(m_byLeftSource) == 2) bump(m_byLeftFlowVar, 1);
    if (S8(m_byRightSource) == 4) bump(m_byRightFlowVar, 1);
  }
  if (v < 985 && k == 4) {
    if (m_byLeftFlowVar == 0) m_byLeftFlowVar = 1;
    if (m_byRightFlowVar == 0) m_byRightFlowVar = 1;
  }
}

KeyCondition::KeyCondition() {
  RegisterFields(RecordVersion);
  Clear();
}

void KeyCondition::RegisterFields(int) {
  ClearFieldTables();
  AddByte(&m_byFacingRelative);
  AddShort(&m_sMinHold);
  AddShort(&m_sMaxHold);
  AddByte(&m_byAnyHold);
  AddByte(&m_byCombination);
}

void KeyCondition::Clear() {
  DataRecord::Clear();
  m_vecKeys.resize(kKeySlots, 0);
}

void KeyCondition::Read(RecordFile& f) {
  DataRecord::Read(f);
  if (!f.Ok()) return;
  stagedata::ReadByteList(m_vecKeys, f, /*keepOnEmpty=*/true);
}

void KeyCondition::Write(RecordFile& f) {
  DataRecord::Write(f);
  stagedata::WriteByteList(m_vecKeys, f);
}

bool ReadConditionList(CheckedArray<Condition>& list, RecordFile& f) {
  return stagedata::ReadList(list, f, kMinConditionBytes);
}

bool ReadKeyConditionVector(CheckedArray<KeyCondition>& list, RecordFile& f) {
  return stagedata::ReadList(list, f, kMinKeyConditionBytes);
}

void WriteConditionList(CheckedArray<Condition>& list, RecordFile& f) { stagedata::WriteList(list, f); }

void WriteKeyConditionVector(CheckedArray<KeyCondition>& list, RecordFile& f) { stagedata::WriteList(list, f); }

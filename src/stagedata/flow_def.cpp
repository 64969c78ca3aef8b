/*
 * Reads, upgrades and writes one flow: flag bytes, a trigger number, its conditions, key
 * conditions and commands. Read renumbers old trigger values step by step, clears the name and
 * normalizes. Write also normalizes and clears the name, so names never reach the file. Normalize
 * and CheckPaletteRefs pass straight down to the commands.
 */
#include "stagedata/flow.h"
#include "stagedata/record_util.h"
#include "stagedata/stage_context.h"

FlowDef::FlowDef() {
  RegisterFields(RecordVersion);
  SetDefaults();
}

void FlowDef::SetDefaults() {
  Clear();
  m_byKeyInterval = 3;
}

// Fields that later versions added are registered only when version reaches them, so the table
// matches that version's layout.
void FlowDef::RegisterFields(int version) {
  ClearFieldTables();
  AddByte(&m_byGroup);
  AddByte(&m_bySwitch);
  AddByte(&m_byTestPlayOnly);
  AddByte(&m_byCondMode);
  AddByte(&m_byCondLatch);
  AddByte(&m_byTrigger);
  if (version >= 762) AddByte(&m_byTargetFromSource);
  if (version >= 767) AddByte(&m_byTargetSlot);
  AddByte(&m_byKeyInterval);
  AddByte(&m_byKeyHold);
  if (version >= 676) AddString(&m_strName);
}

void FlowDef::Read(RecordFile& f) {
  DataRecord::Read(f);
  if (!f.Ok()) return;
  if (!ReadConditionList(m_vecConditions, f)) return;
  if (!ReadKeyConditionVector(m_vecKeyConditions, f)) return;
  if (!ReadFlowCommandVector(m_vecCommands, f)) return;
  const int v = g_nFileVersion;
  if (v < RecordVersion) {
    auto bump = [&] { m_byTrigger = static_cast<std::uint8_t>(m_byTrigger + 1); };
    // Each step tests the value the earlier steps left, so they compound. Example: version 100,
    // trigger 11 becomes 12, then 14, then 15 and 16 in the 900 block, and the switch is cleared.
    if (v <= 131 && m_byTrigger >= 11) bump();
    if (v < 163 && m_byTrigger != 0) m_bySwitch = 0;
    if (v < 164 && m_byTrigger >= 5) m_byTrigger = static_cast<std::uint8_t>(m_byTrigger + 2);
    if (v < 762 && m_byTrigger >= 18) m_byTrigger = static_cast<std::uint8_t>(m_byTrigger + 3);
    if (v < 900) {
      if (m_byTrigger >= 2) bump();
      if (m_byTrigger >= 4) bump();
      if (m_byTrigger >= 21) bump();
      if (m_byTrigger >= 23) bump();
    }
  }
  // The name is always dropped after reading, even when the file had one.
  m_strName.clear();
  Normalize();
}

void FlowDef::Write(RecordFile& f) {
  Normalize();
  // The player keeps no flow names: a written flow always has an empty one.
  m_strName.clear();
  DataRecord::Write(f);
  WriteConditionList(m_vecConditions, f);
  WriteKeyConditionVector(m_vecKeyConditions, f);
  WriteFlowCommandVector(m_vecCommands, f);
}

void FlowDef::Normalize() {
  for (auto& c : m_vecCommands) c.Normalize();
}

void FlowDef::CheckPaletteRefs() {
  for (auto& c : m_vecCommands) c.CheckPaletteRefs();
}

// Only group, switch, trigger and the three lists count; the key settings, the name and flags such
// as test-play-only are ignored.
bool FlowDef::IsEmpty() const {
  return m_byGroup == 0 && m_bySwitch == 0 && m_byTrigger == 0 && m_vecConditions.empty() &&
         m_vecKeyConditions.empty() && m_vecCommands.empty();
}

bool ReadFlowDefVector(CheckedArray<FlowDef>& list, RecordFile& f) {
  return stagedata::ReadList(list, f, kMinFlowDefBytes);
}

void WriteFlowDefVector(CheckedArray<FlowDef>& list, RecordFile& f) { stagedata::WriteList(list, f); }

void RemoveTestPlayOnlyFlows(CheckedArray<FlowDef>& list) {
  // Removes each flow whose test-play-only flag is non-zero.
  std::erase_if(list, [](const FlowDef& d) { return d.m_byTestPlayOnly != 0; });
}

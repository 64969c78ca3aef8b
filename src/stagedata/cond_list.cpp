/*
 * Serializes the condition-list block as two registered bytes, then the condition list, which is
 * present only from version 766 on.
 */
#include "stagedata/cond_list.h"

cCondList::cCondList() {
  RegisterFields(RecordVersion);
  Clear();
}

void cCondList::RegisterFields(int) {
  ClearFieldTables();
  AddByte(&m_byUseConditions);
  AddByte(&m_byMode);
}

void cCondList::Read(RecordFile& f) {
  DataRecord::Read(f);
  if (!f.Ok()) return;
  // Files of 764 and 765 store the block without its list.
  if (g_nFileVersion >= 766) ReadConditionList(m_vecConditions, f);
}

void cCondList::Write(RecordFile& f) {
  DataRecord::Write(f);
  // The write tests g_nDataVersion while the read tests g_nFileVersion, so the list is written
  // only when the target version is 766 or later.
  if (g_nDataVersion >= 766) WriteConditionList(m_vecConditions, f);
}

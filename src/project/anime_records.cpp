/*
 * Animation frames, named animations and animation sets register their fields by file version.
 * Slots and sets read and write their nested list after their own fields, in the same order on
 * both sides. Each constructor registers for the current RecordVersion before setting its
 * defaults.
 */
#include "project/anime_records.h"

#include "project/record_lists.h"

AnimeSetItem::AnimeSetItem() {
  RegisterFields(RecordVersion);
  Clear();
  m_nTime = 1;
}

void AnimeSetItem::RegisterFields(int version) {
  ClearFieldTables();
  AddInt(&m_nCell);
  AddInt(&m_nTime);
  AddInt(&m_bLockStart);
}

AnimeSetSlot::AnimeSetSlot() {
  RegisterFields(RecordVersion);
  SetDefaults();
}

void AnimeSetSlot::RegisterFields(int version) {
  ClearFieldTables();
  // The three stored values exist only from version 55 on; older files hold just the name.
  if (version >= 55) {
    AddShort(&m_sValueA);
    AddByte(&m_byValueB);
    AddShort(&m_sValueC);
  }
  AddString(&m_strName);
}

void AnimeSetSlot::SetDefaults() {
  Clear();
  ResetFrames(1);
  m_byValueB = 1;
}

void AnimeSetSlot::ResetFrames(int n) {
  m_vecFrames.clear();
  // A negative n gives an empty list.
  m_vecFrames.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
}

void AnimeSetSlot::Read(RecordFile& f) {
  DataRecord::Read(f);
  if (!f.Ok()) return;
  project_io::ReadRecordList(f, m_vecFrames);
}

void AnimeSetSlot::Write(RecordFile& f) {
  DataRecord::Write(f);
  project_io::WriteRecordList(f, m_vecFrames);
}

namespace {

const char* const kSlotNames[4] = {"立ち", "立ち移動", "飛行", "飛行移動"};

// Makes the slot list exactly four long: cut after the fourth, or padded
// with default (unnamed) slots.
void MakeFourSlots(CheckedArray<AnimeSetSlot>& slots) {
  if (slots.size() > 4) slots.erase(slots.begin() + 4, slots.end());
  while (slots.size() < 4) slots.emplace_back();
}

}  // namespace

AnimeSet::AnimeSet() {
  RegisterFields(RecordVersion);
  SetDefaults();
}

void AnimeSet::RegisterFields(int version) {
  ClearFieldTables();
  AddInt(&m_nInvincibleOffset);
  AddInt(&m_nBlockCharaOffset);
  if (version >= 119) AddInt(&m_nFlyingOffset);
  AddString(&m_strName);
}

void AnimeSet::SetDefaults() {
  Clear();
  m_nInvincibleOffset = 4;
  m_nBlockCharaOffset = 8;
  m_nFlyingOffset = 0;
  MakeFourSlots(m_vecSlots);
  for (int i = 0; i < 4; ++i) m_vecSlots.At(i).m_strName = kSlotNames[i];
}

void AnimeSet::Read(RecordFile& f) {
  DataRecord::Read(f);
  if (!f.Ok()) return;
  if (!project_io::ReadRecordList(f, m_vecSlots)) return;
  const int v = g_nFileVersion;
  if (v < 119) MakeFourSlots(m_vecSlots);
  // Files before 128 are cut or padded to four slots, and slots 2 and 3 get their fixed names. A
  // set from 128 on keeps whatever slot count its file gives; a version 120 set with six slots,
  // for example, loses slots 4 and 5 here.
  if (v < 128) {
    MakeFourSlots(m_vecSlots);
    m_vecSlots.At(2).m_strName = kSlotNames[2];
    m_vecSlots.At(3).m_strName = kSlotNames[3];
  }
}

void AnimeSet::Write(RecordFile& f) {
  DataRecord::Write(f);
  project_io::WriteRecordList(f, m_vecSlots);
}

/*
 * Describes, per file version, the fields of per-character bitmaps, sword frames and sword types,
 * and adjusts values after reading. Each constructor registers the fields of RecordVersion and
 * then sets its defaults. RegisterFields lists fields in file order, adding each one only from the
 * version that has it. A sword type's frames follow its registered fields as a nested record list.
 */
#include "project/sword_records.h"

#include "project/record_lists.h"

// Indexed by SwordFrame::m_nPlacement; the fifth, empty entry ends the list.
const char* const g_SwordPlacementNames[5] = {"前", "後", "上", "下", ""};

Bmp_CharaExc::Bmp_CharaExc() {
  RegisterFields(RecordVersion);
  Clear();
  // Assigned after Clear(), so that 2, not what Clear() leaves, is the starting cell size.
  m_nCellSize = 2;
}

void Bmp_CharaExc::RegisterFields(int version) {
  ClearFieldTables();
  if (version >= 152) AddInt(&m_nCategory);
  if (version >= 172) {
    AddInt(&m_bCellSize);
    AddInt(&m_nCellSize);
  }
  AddString(&m_strName);
  AddString(&m_strFile);
}

void Bmp_CharaExc::Read(RecordFile& f) {
  DataRecord::Read(f);
  if (g_nFileVersion < 153) m_nCategory = 0;
  // The drawing divides by the cell size: a size below 1 counts as 1.
  if (m_nCellSize < 1) m_nCellSize = 1;
}

SwordFrame::SwordFrame() {
  RegisterFields(RecordVersion);
  Clear();
  m_bMirrorX = 1;
}

void SwordFrame::RegisterFields(int version) {
  ClearFieldTables();
  AddInt(&m_nOffsetX);
  AddInt(&m_nOffsetY);
  if (version >= 138) {
    AddInt(&m_bMirrorX);
    AddInt(&m_bMirrorY);
  }
  AddInt(&m_nPlacement);
  AddInt(&m_nSrcX);
  AddInt(&m_nSrcY);
  AddInt(&m_nWidth);
  AddInt(&m_nHeight);
  AddInt(&m_nTime);
}

SwordType::SwordType() {
  RegisterFields(RecordVersion);
  SetDefaults();
}

void SwordType::RegisterFields(int version) {
  ClearFieldTables();
  if (version >= 151) AddInt(&m_nCategory);
  AddString(&m_strName);
  AddString(&m_strFileLeft);
  AddString(&m_strFileRight);
}

void SwordType::SetDefaults() {
  Clear();
  m_vecFrames.clear();
  m_vecFrames.resize(1);
  // A new sword has a single frame with a time of 1.
  m_vecFrames.At(0).m_nTime = 1;
}

void SwordType::Read(RecordFile& f) {
  DataRecord::Read(f);
  // Frames are read only when the registered fields read cleanly; the list then takes the stored
  // count.
  if (f.Ok()) project_io::ReadRecordList(f, m_vecFrames);
  if (g_nFileVersion < 153) m_nCategory = 0;
}

void SwordType::Write(RecordFile& f) {
  DataRecord::Write(f);
  project_io::WriteRecordList(f, m_vecFrames);
}

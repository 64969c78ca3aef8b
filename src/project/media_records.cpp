/*
 * Pictures, sounds and music register their fields by file version: a category from 151 on and,
 * for music, a volume from 814 on.
 */
#include "project/media_records.h"

Picture::Picture() {
  RegisterFields(RecordVersion);
  Clear();
}

void Picture::RegisterFields(int version) {
  ClearFieldTables();
  if (version >= 151) AddInt(&m_nCategory);
  AddString(&m_strName);
  AddString(&m_strFile);
}

void Picture::Read(RecordFile& f) {
  DataRecord::Read(f);
  // Files before 153 lose the category they read, so files of versions 151 and 152 load with
  // category 0.
  if (g_nFileVersion < 153) m_nCategory = 0;
}

Sound::Sound() {
  RegisterFields(RecordVersion);
  Clear();
}

void Sound::RegisterFields(int version) {
  ClearFieldTables();
  if (version >= 151) AddInt(&m_nCategory);
  AddString(&m_strName);
  AddString(&m_strFile);
}

void Sound::Read(RecordFile& f) {
  DataRecord::Read(f);
  if (g_nFileVersion < 153) m_nCategory = 0;
}

Bgm::Bgm() {
  RegisterFields(RecordVersion);
  Clear();
  // Files before 814 store no volume, so the 100 set here stays.
  m_nVolume = 100;
}

void Bgm::RegisterFields(int version) {
  ClearFieldTables();
  if (version >= 151) AddInt(&m_nCategory);
  if (version >= 814) AddInt(&m_nVolume);
  AddString(&m_strName);
  AddString(&m_strFile);
}

void Bgm::Read(RecordFile& f) {
  DataRecord::Read(f);
  if (g_nFileVersion < 153) m_nCategory = 0;
}

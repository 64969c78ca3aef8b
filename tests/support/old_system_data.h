// A system data file as an older version of the editor stored it, for
// checks of the version steps: the lists laid out as that version had them,
// the record body of that version, then only the lists that version
// carries. Header-only, so every test program can use it.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "core/record.h"
#include "core/record_file.h"
#include "project/record_lists.h"
#include "project/system_data.h"

namespace testkit {

// The bytes of `s` stored as version v (its nested records too). The lists
// are written as they stand: a caller that wants the old layout of a list
// makes it first.
inline std::vector<std::uint8_t> OldSystemDataBytes(SystemData& s, int v) {
  using namespace project_io;
  auto f = RecordFile::ForWriting("old");
  const std::int32_t saved = g_nDataVersion;
  g_nDataVersion = v;
  f->WriteInt32(v);
  s.DataRecord::Write(*f);
  WriteRawList(*f, s.m_vecCarryOver);
  if (v >= 501) WriteRawList(*f, s.m_vecCarryOverClear);
  WriteRecordList(*f, s.m_vecStatusBar);
  WriteRawList(*f, s.m_vecStartLives);
  if (v >= 191) WriteRawList(*f, s.m_vecUnlimitedLives);
  if (v >= 186) WriteRecordList(*f, s.m_vecRankingSetting);
  WriteStringList(*f, s.m_vecText);
  WriteStringList(*f, s.m_vecSystemSe);
  WriteRawList(*f, s.m_vecSceneBgm);
  if (v >= 202) WriteRawList(*f, s.m_vecSceneBgmFlag);
  WriteRecordList(*f, s.m_vecTitleMenu);
  WriteRecordList(*f, s.m_vecSaveMenu);
  WriteRecordList(*f, s.m_vecOptionMenu);
  if (v >= 674) WriteStringList(*f, s.m_vecRankingModeName);
  if (v >= 961) {
    WriteStringList(*f, s.m_vecAutoSaveName);
    WriteStringList(*f, s.m_vecPlayOrderName);
  }
  WriteRecordList(*f, s.m_vecBootKey);
  g_nDataVersion = saved;
  return f->Bytes();
}

// Undoes "insert at i, keeping the length": the entry at i goes, an empty
// entry comes in at the end.
template <class T>
void UndoInsert(CheckedArray<T>& list, int i) {
  list.erase(list.begin() + i);
  list.emplace_back();
}

// The lists a file of version v carried, as the editor of that version laid
// them out: the current lists with the later inserts taken back, newest first.
inline void MakeOldSystemLists(SystemData& s, int v) {
  if (v < 943) UndoInsert(s.m_vecText, 25);
  if (v < 932) {
    UndoInsert(s.m_vecText, 24);
    UndoInsert(s.m_vecText, 23);
  }
  if (v < 756) UndoInsert(s.m_vecText, 22);
  if (v < 193) {
    UndoInsert(s.m_vecText, 23);
    UndoInsert(s.m_vecText, 22);
  }
  if (v < 181) {
    UndoInsert(s.m_vecText, 9);
    UndoInsert(s.m_vecText, 8);
  }
  if (v < 169) {
    for (int k = 0; k < 3; ++k) UndoInsert(s.m_vecText, 12);
    s.m_vecText.resize(21);  // the old list ended with the ranking caption
    s.m_vecSaveMenu.clear();
    for (const char* caption : {"セーブ", "もどる", "タイトルへ"}) s.m_vecSaveMenu.emplace_back(1, caption);
  }
  if (v < 952) UndoInsert(s.m_vecOptionMenu, 1);
  if (v < 934) UndoInsert(s.m_vecOptionMenu, 7);
  if (v < 932) {
    UndoInsert(s.m_vecOptionMenu, 6);
    UndoInsert(s.m_vecOptionMenu, 5);
    s.m_vecOptionMenu.resize(6);
  }
  if (v < 568) {
    UndoInsert(s.m_vecBootKey, 5);
    UndoInsert(s.m_vecBootKey, 4);
  }
  if (v < 567) UndoInsert(s.m_vecBootKey, 4);
  if (v < 286) {
    s.m_vecBootKey.clear();
    for (auto [key, value] : {std::pair<const char*, int>{"WindowMode", 1}, {"Bpp", 16}, {"VSync", 5}, {"ShowFps", 0},
                              {"FreeStage", 0}}) {
      s.m_vecBootKey.emplace_back();
      s.m_vecBootKey.back().SetNumber(key, value);
    }
  }
}

}  // namespace testkit

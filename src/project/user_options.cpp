/*
 * Keeps the player's option, replay-list and free-stage records as globals, each registering the
 * fields a given file version stores so that older files read with fewer fields. LoadUserRecords
 * reads all three at start-up. For the free-stage and replay files, a RefusedUserFile notes
 * whether the file was refused and what the record held then. SaveUserRecordsAtShutdown checks
 * that note, so a refused file is not overwritten with unchanged defaults.
 */
#include "project/user_options.h"

#include <algorithm>

#include "core/report.h"

UserOptions g_UserOptions;
ReplaySelectData g_ReplaySelectData;
FreeStageData g_FreeStageData;

namespace {
RefusedUserFile g_freeStageFile;
RefusedUserFile g_replaySelectFile;
}  // namespace

UserOptions::UserOptions() {
  // Fields are registered for the current layout before Clear, and the values set after it are
  // those a new record starts with.
  RegisterFields(RecordVersion);
  Clear();
  m_bGamepad = 1;
  m_nBgmVolume = 7;
  m_nSeVolume = 7;
  m_nMessageProgress = 21;
  m_strRankingName = "aaa";
}

void UserOptions::RegisterFields(int version) {
  ClearFieldTables();
  // The field order is the file's layout: a file older than 952 starts with the colour, and the
  // replay and message fields exist only from 932 and 934.
  if (version >= 952) AddInt(&m_bGamepad);
  AddInt(&m_nColour);
  AddInt(&m_nBgmVolume);
  AddInt(&m_nSeVolume);
  AddInt(&m_nRankingMode);
  if (version >= 932) {
    AddInt(&m_nReplayAutoSave);
    AddInt(&m_nReplayOrder);
  }
  if (version >= 934) AddInt(&m_nMessageProgress);
  AddString(&m_strRankingName);
}

void UserOptions::Read(RecordFile& f) {
  DataRecord::Read(f);
  const int v = g_nFileVersion;
  if (v < RecordVersion) {
    if (v < 932) {
      m_nReplayAutoSave = 0;
      m_nReplayOrder = 2;
    }
    if (v < 934) m_nMessageProgress = 21;
    if (v < 986) {
      // A file older than 986 keeps the BGM volume either off or at 7. SE volumes of 4 and up move
      // up one step, so 9 becomes 10 and 10 stays 10.
      m_nBgmVolume = (m_nBgmVolume != 0) ? 7 : 0;
      if (m_nSeVolume >= 4) m_nSeVolume = std::min(m_nSeVolume + 1, 10);
    }
  }
  // Runs for every version, after the upgrade steps.
  ClampToRanges();
}

void UserOptions::ClampToRanges() {
  m_bGamepad = std::clamp(m_bGamepad, 0, 1);
  m_nColour = std::clamp(m_nColour, 0, 23);
  m_nBgmVolume = std::clamp(m_nBgmVolume, 0, 7);
  m_nSeVolume = std::clamp(m_nSeVolume, 0, 10);
  m_nRankingMode = std::clamp(m_nRankingMode, 0, 3);
  m_nReplayAutoSave = std::clamp(m_nReplayAutoSave, 0, 2);
  m_nReplayOrder = std::clamp(m_nReplayOrder, 0, 2);
  m_nMessageProgress = std::clamp(m_nMessageProgress, 0, 21);
}

ReplaySelectData::ReplaySelectData() {
  RegisterFields(RecordVersion);
  Clear();
}

void ReplaySelectData::RegisterFields(int version) {
  ClearFieldTables();
  AddInt(&m_nCursor);
  AddInt(&m_nSortOrder);
  AddString(&m_strFileName);
}

void ReplaySelectData::Read(RecordFile& f) {
  DataRecord::Read(f);
  m_nSortOrder = std::clamp(m_nSortOrder, 0, 3);
}

FreeStageData::FreeStageData() {
  RegisterFields(RecordVersion);
  Clear();
}

void FreeStageData::RegisterFields(int version) {
  ClearFieldTables();
  AddInt(&m_nCursor);
  AddInt(&m_nUnused);
  AddString(&m_strFileName);
}

void LoadUserRecords() {
  bool refused = false;
  LoadWholeUserRecord(g_FreeStageData, kFreeStagePath, &refused);
  g_freeStageFile.Note(refused, g_FreeStageData);
  LoadWholeUserRecord(g_ReplaySelectData, kReplaySelectPath, &refused);
  g_replaySelectFile.Note(refused, g_ReplaySelectData);
  LoadWholeUserRecord(g_UserOptions, kOptionPath);
}

void SaveUserRecordsAtShutdown() {
  g_replaySelectFile.Save(g_ReplaySelectData, kReplaySelectPath);
  g_freeStageFile.Save(g_FreeStageData, kFreeStagePath);
}

void RefusedUserFile::Note(bool refused, DataRecord& record) {
  m_bRefused = refused;
  m_standIn = refused ? BytesOf(record) : std::vector<std::uint8_t>{};
}

bool RefusedUserFile::Save(DataRecord& record, const char* path) {
  // Equal bytes mean nothing was chosen since the refusal, so nothing is written and false is
  // returned.
  if (m_bRefused && BytesOf(record) == m_standIn) return false;
  if (!record.Save(path)) return false;
  // Once saved, the file holds the record, so the refusal is forgotten.
  Note(false, record);
  return true;
}

std::vector<std::uint8_t> RefusedUserFile::BytesOf(DataRecord& record) {
  RecordFilePtr f = RecordFile::ForWriting("");
  record.Write(*f);
  return f->Bytes();
}

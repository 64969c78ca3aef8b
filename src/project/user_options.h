// What the player chose between runs, in "user_data": the options screen's
// settings, the place in the replay list and the place in the free-stage list;
// and how every record file of the player's is read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/record.h"
#include "core/record_file.h"

class UserOptions : public DataRecord {
 public:
  UserOptions();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;

  // Holds every option inside the range the options screen steps through:
  // the file is the user's, and the values index fixed tables.
  void ClampToRanges();

  std::int32_t m_bGamepad = 1;          // 0..1
  std::int32_t m_nColour = 0;           // 0..23
  std::int32_t m_nBgmVolume = 7;        // 0..7
  std::int32_t m_nSeVolume = 7;         // 0..10
  std::int32_t m_nRankingMode = 0;      // 0..3
  std::int32_t m_nReplayAutoSave = 0;   // 0..2
  std::int32_t m_nReplayOrder = 0;      // 0..2
  std::int32_t m_nMessageProgress = 21; // 0..21 (21: off)
  std::string m_strRankingName;
};

class ReplaySelectData : public DataRecord {
 public:
  ReplaySelectData();
  void RegisterFields(int version) override;
  // The sort order picks one of four texts: it is held in 0..3.
  void Read(RecordFile& f) override;

  std::int32_t m_nCursor = 0;
  std::int32_t m_nSortOrder = 0;  // 0..3
  std::string m_strFileName;
};

class FreeStageData : public DataRecord {
 public:
  FreeStageData();
  void RegisterFields(int version) override;

  std::int32_t m_nCursor = 0;
  std::int32_t m_nUnused = 0;  // stored only
  std::string m_strFileName;
};

extern UserOptions g_UserOptions;
extern ReplaySelectData g_ReplaySelectData;
extern FreeStageData g_FreeStageData;

inline constexpr const char* kOptionPath = "user_data\\Option.dat";
inline constexpr const char* kReplaySelectPath = "user_data\\Replay.dat";
inline constexpr const char* kFreeStagePath = "user_data\\Free.dat";

// Start-up: loads "Free.dat", "Replay.dat" and "Option.dat" in that order;
// a file that is missing or cannot be read leaves its defaults.
void LoadUserRecords();
// Shutdown: saves "Replay.dat" and "Free.dat" (see RefusedUserFile).
void SaveUserRecordsAtShutdown();

// Reading the player's files: OpenUserFile, LoadUserRecord,
// LoadWholeUserRecord and ReportTrailingBytes (core/record.h).

// A file of the player's that was there but was refused stays as it is
// until the player chooses something new: the record standing in for it is
// not saved over it by itself (at shutdown, on closing the window) while it
// holds what it held when the file was refused.
class RefusedUserFile {
 public:
  // What the record holds in place of the file; refused false (the file was
  // read, or missing) lets every later save go ahead.
  void Note(bool refused, DataRecord& record);
  // Saves the record, unless the file was refused and the record still
  // holds what stood in for it. True when the record was saved.
  bool Save(DataRecord& record, const char* path);

 private:
  static std::vector<std::uint8_t> BytesOf(DataRecord& record);

  bool m_bRefused = false;
  std::vector<std::uint8_t> m_standIn;
};

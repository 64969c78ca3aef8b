// The 99 story save slots: "user_data\story\Story01.dat" to "Story99.dat",
// the slot list shown by the title and the map menu, and the challenge file.
// Every save is atomic and reports failure; a failed save leaves the old
// file and the slot's header as they were.
#pragma once
#include <cstdint>
#include <string>

#include "core/checked.h"
#include "core/record.h"
#include "progress/system_time.h"
#include "project/user_options.h"

class MenuCanvas;
class ProgressData;

inline constexpr int kSaveSlotCount = 99;

class SaveSlotHeader : public DataRecord {
 public:
  SaveSlotHeader();
  void RegisterFields(int version) override;

  // used := 1, save time := the record's.
  void SetFrom(const ProgressData& progress);
  // The save time as "yyyy/mm/dd hh:mm" when used.
  void DrawDate(MenuCanvas& canvas, int x, int y) const;
  // A slot that holds a file of the player's: readable (used) or not.
  bool IsTaken() const { return m_nUsed == 1 || m_nUnusable == 1; }

  std::int32_t m_nUsed = 0;      // 1: a readable slot file exists
  SystemTime m_SaveTime;
  // 1: a file exists but cannot be read (damaged or of a newer version). It
  // is shown and kept as taken, so a new game never overwrites it.
  std::int32_t m_nUnusable = 0;
};

using SaveSlotList = CheckedArray<SaveSlotHeader>;

// The program's slot list: exactly 99 headers.
SaveSlotList& GetSaveSlotList();

// "user_data\story\StoryNN.dat" for slot 0..98 (NN = slot + 1, two digits).
void SaveSlotFileName(std::string& out, int slot);
std::string SaveSlotFileName(int slot);

// Saves the record to a slot: best-score total and save time are updated,
// then the file is written atomically. On success the slot's header takes
// the record and true is returned; on failure (including a read-only
// folder) nothing changes and false is returned, so the caller can tell the
// player (sound 3 instead of the "saved" sound).
bool SaveProgressSlot(ProgressData& progress, int slot, SaveSlotList& list);
// Loads a slot into the record and applies the lives rule of story play.
// False when the file is missing, damaged or newer: the record is unchanged.
bool LoadProgressSlot(ProgressData& progress, int slot);
// "user_data\challenge\Challenge.dat".
bool SaveChallengeProgress(ProgressData& progress);
bool LoadChallengeProgress(ProgressData& progress);

// Refreshes every header from its file.
void ScanSaveSlots(SaveSlotList& list);
// The slot list: window, one 16-pixel row per slot with its number and save time.
void DrawSaveSlots(MenuCanvas& canvas, int x, int y, const SaveSlotList& list, int first, int rows);

// Saves a record of the player's data: atomically, and refused (false, with
// a report line) when the folder it goes to is marked read-only.
bool SaveUserRecord(DataRecord& record, const std::string& path);

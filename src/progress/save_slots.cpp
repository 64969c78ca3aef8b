/*
 * Saves and loads progress records to the numbered story slot files and the challenge file, and
 * keeps the slot headers the menus draw in step with those files. Saves go through SaveUserRecord;
 * loads read into a scratch record first and only then apply the lives rule of their play kind.
 * ScanSaveSlots refreshes each header from its file, and DrawSaveSlots draws the headers as rows.
 */
#include "progress/save_slots.h"

#include "core/record_file.h"
#include "core/report.h"
#include "platform/fs.h"
#include "platform/fs_ops.h"
#include "progress/menu_canvas.h"
#include "progress/number_format.h"
#include "progress/progress_data.h"
#include "progress/user_paths.h"

namespace {

constexpr int kPlayKindStory = 0;
constexpr int kPlayKindChallenge = 1;
constexpr int kSlotFont = 1;  // the second global font
constexpr int kLineColor = 240;

// Loads a progress file into a scratch record and hands it over only when
// the whole file was read, so a refused file leaves the record as it was.
bool LoadProgressFile(ProgressData& progress, const std::string& path) {
  // Reading into a scratch record means a partial or refused read never touches the caller's
  // record; the assignment runs only after LoadUserRecord succeeds.
  ProgressData loaded;
  if (!LoadUserRecord(loaded, path)) return false;
  progress = loaded;
  return true;
}

}  // namespace

SaveSlotHeader::SaveSlotHeader() {
  RegisterFields(RecordVersion);
  Clear();
}

void SaveSlotHeader::RegisterFields(int) {
  ClearFieldTables();
  // Only m_nUsed is a registered field; the save time and the unusable flag are set by SetFrom or
  // ScanSaveSlots.
  AddInt(&m_nUsed);
}

void SaveSlotHeader::SetFrom(const ProgressData& progress) {
  m_nUsed = 1;
  m_nUnusable = 0;
  m_SaveTime = progress.m_SaveTime;
}

void SaveSlotHeader::DrawDate(MenuCanvas& canvas, int x, int y) const {
  // An unreadable slot has m_nUsed 0 after a scan, so it draws no date either.
  if (m_nUsed != 1) return;
  canvas.DrawText(kSlotFont, x, y,
                  Format("%04d/%02d/%02d %02d:%02d\n", m_SaveTime.wYear, m_SaveTime.wMonth, m_SaveTime.wDay,
                         m_SaveTime.wHour, m_SaveTime.wMinute));
}

SaveSlotList& GetSaveSlotList() {
  static SaveSlotList list(kSaveSlotCount);
  return list;
}

void SaveSlotFileName(std::string& out, int slot) {
  // The number is slot + 1, so slot 0 names file 01 and slot 98 names file 99.
  out = Format("%s%s.dat", UserDataPath(UserPath::StorySlotStem), FormatNumber(slot + 1, 2, 1).c_str());
}

std::string SaveSlotFileName(int slot) {
  std::string s;
  SaveSlotFileName(s, slot);
  return s;
}

bool SaveUserRecord(DataRecord& record, const std::string& path) {
  // One walk to the file: a read-only folder refuses the write there.
  return record.Save(path);
}

bool SaveProgressSlot(ProgressData& progress, int slot, SaveSlotList& list) {
  // An out-of-range slot is refused before the score total or save time are touched.
  if (slot < 0 || slot >= list.Count()) return false;
  progress.UpdateScoreTotal();
  // The old save time is kept so that a failed write puts it back and the record still matches the
  // file on disk.
  const SystemTime previous = progress.m_SaveTime;
  progress.m_SaveTime = GetLocalSystemTime();
  if (!SaveUserRecord(progress, SaveSlotFileName(slot))) {
    progress.m_SaveTime = previous;
    return false;
  }
  // The header changes only after the write succeeded.
  list.At(slot).SetFrom(progress);
  return true;
}

bool LoadProgressSlot(ProgressData& progress, int slot) {
  // The bound is kSaveSlotCount because no slot list is passed here.
  if (slot < 0 || slot >= kSaveSlotCount) return false;
  if (!LoadProgressFile(progress, SaveSlotFileName(slot))) return false;
  progress.ApplyLivesRule(kPlayKindStory);
  return true;
}

bool SaveChallengeProgress(ProgressData& progress) {
  return SaveUserRecord(progress, UserDataPath(UserPath::ChallengeFile));
}

bool LoadChallengeProgress(ProgressData& progress) {
  if (!LoadProgressFile(progress, UserDataPath(UserPath::ChallengeFile))) return false;
  progress.ApplyLivesRule(kPlayKindChallenge);
  return true;
}

void ScanSaveSlots(SaveSlotList& list) {
  ProgressData scratch;
  for (int i = 0; i < list.Count(); ++i) {
    SaveSlotHeader& h = list.At(i);
    bool present = false;
    // present reports a file that exists even when it cannot be opened.
    RecordFilePtr f = OpenUserFile(SaveSlotFileName(i), &present);
    if (f) {
      scratch.Read(*f);
      ReportTrailingBytes(*f);
      // The close result decides readability, so a damaged or newer file marks the slot unusable
      // and it stays taken; its save time is copied only when the read was good.
      const bool ok = DataRecord::CloseFile(f);
      h.m_nUsed = ok ? 1 : 0;
      h.m_nUnusable = ok ? 0 : 1;
      if (ok) h.m_SaveTime = scratch.m_SaveTime;
      continue;
    }
    h.m_nUsed = 0;
    // With nothing opened, the slot is empty unless a file was present, which makes it unusable.
    h.m_nUnusable = present ? 1 : 0;
  }
}

void DrawSaveSlots(MenuCanvas& canvas, int x, int y, const SaveSlotList& list, int first, int rows) {
  canvas.DrawWindow(kSlotFont, x, y, 320, 16 * rows);
  for (int r = 0; r < rows; ++r) {
    const int slot = first + r;
    const int rowY = y + 16 * r;
    // Rows past either end of the list draw no number or date but still get their separator line.
    if (slot >= 0 && slot < list.Count()) {
      canvas.DrawText(kSlotFont, x + 16, rowY, Format("%d", slot + 1));
      list.At(slot).DrawDate(canvas, x + 64, rowY);
    }
    // A one-pixel line at the bottom of each row but the last: with 3 rows, lines at y + 15 and y
    // + 31.
    if (r + 1 < rows) canvas.FillRect(x, rowY + 15, 320, 1, kLineColor);
  }
}

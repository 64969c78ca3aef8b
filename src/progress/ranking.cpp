/*
 * Keeps per-stage ranking files of five lists, each held at 20 rows in the order its flag sets,
 * and draws them. RankingFile reads and writes its lists through the record field tables and then
 * pads or cuts them to five lists of 20 rows. RankingList finds the row a value earns and pushes
 * the lowest entry out. LoadRankingFile and SaveRankingFile turn a play kind and stage name into
 * the file path. DrawList and DrawResultTotals lay text out on a 16-pixel grid in the ranking font
 * and mark places with the sign cell.
 */
#include "progress/ranking.h"

#include <algorithm>

#include "core/paths.h"
#include "core/record_file.h"
#include "core/report.h"
#include "progress/menu_canvas.h"
#include "progress/number_format.h"
#include "progress/progress_data.h"
#include "progress/save_slots.h"
#include "progress/text_util.h"
#include "progress/user_paths.h"

namespace {

constexpr std::int32_t kMaxLists = 1000;
constexpr std::int32_t kMaxEntries = 100000;
constexpr int kRankingFont = 1;  // the second global font
constexpr int kSignPicture = 50;
// Order flag per list for new lists: list 2, play time, ranks the smaller value first, and the
// others rank the larger first.
constexpr std::array<std::int32_t, 5> kDefaultOrder = {1, 1, 0, 1, 1};

// Any index outside 0 to 4 gets order 1, larger first.
std::int32_t DefaultOrder(int list) {
  return list >= 0 && list < 5 ? kDefaultOrder[static_cast<std::size_t>(list)] : 1;
}

// Blits the 16 by 16 cell at (16, 48) of picture kSignPicture and returns whatever BltCell
// returns.
int DrawSign(MenuCanvas& canvas, int x, int y) { return canvas.BltCell(kSignPicture, 16, 48, 16, 16, x, y); }

}  // namespace

// --- RankingEntry

RankingEntry::RankingEntry() {
  RegisterFields(RecordVersion);
  Clear();
}

void RankingEntry::RegisterFields(int) {
  ClearFieldTables();
  AddInt(&m_nUsed);
  AddString(&m_strName);
  AddInt(&m_nScore);
}

// --- RankingList

RankingList::RankingList(std::int32_t orderFlag) {
  RegisterFields(RecordVersion);
  Clear();
  // The order is assigned after Clear, so the list keeps the flag passed in.
  m_nOrder = orderFlag;
  // A new list has 20 unused rows, so its first value always goes to row 0.
  m_vecEntries.resize(kRankingRows);
}

void RankingList::RegisterFields(int) {
  ClearFieldTables();
  AddInt(&m_nOrder);
}

void RankingList::Read(RecordFile& f) {
  DataRecord::Read(f);
  std::int32_t n = 0;
  // If the count cannot be read, the rows already held stay; only a readable count replaces them.
  if (!f.Ok() || !f.ReadCount(n, 8, kMaxEntries)) return;
  m_vecEntries.clear();
  for (std::int32_t i = 0; i < n; ++i) {
    m_vecEntries.emplace_back();
    m_vecEntries.back().Read(f);
    if (!f.Ok()) return;
  }
}

void RankingList::Write(RecordFile& f) {
  DataRecord::Write(f);
  f.WriteInt32(m_vecEntries.Count());
  for (auto& e : m_vecEntries) e.Write(f);
}

void RankingList::Normalize() { m_vecEntries.resize(kRankingRows); }

int RankingList::FindInsertPosition(std::int32_t value) const {
  for (int i = 0; i < m_vecEntries.Count(); ++i) {
    const RankingEntry& e = m_vecEntries.At(i);
    // Used rows fill the top of the list, so the first unused row takes a value that beat none of
    // the used rows.
    if (!e.m_nUsed) return i;
    // The comparison is strict, so a value goes below the rows it ties. Example: with order 1 and
    // rows 500, 300, 300, a new 300 gets row 3. With order 0 and rows 90, 120, a new 100 gets row
    // 1.
    if (m_nOrder == 1 ? e.m_nScore < value : value < e.m_nScore) return i;
  }
  // Every row is used and none is beaten, so the value does not place.
  return -1;
}

void RankingList::Insert(const std::string& name, std::int32_t value) {
  const int row = FindInsertPosition(value);
  // A value that places nowhere would be appended and dropped again.
  if (row < 0) return;
  RankingEntry e;
  e.m_nUsed = 1;
  e.m_strName = name;
  e.m_nScore = value;
  // Inserting and then dropping the last row keeps the count at 20 and pushes the lowest entry
  // out.
  m_vecEntries.insert(m_vecEntries.begin() + row, e);
  m_vecEntries.pop_back();
}

int RankingList::Draw(MenuCanvas& canvas, int x, int y, int listIndex, int highlight, const RankingDrawSettings& s) {
  canvas.DrawWindow(kRankingFont, x + 1, y + 1, 270, 351);
  const std::string& label =
      listIndex >= 0 && listIndex < 5 ? s.labels[static_cast<std::size_t>(listIndex)] : std::string();
  // With plainText on, picture numbers are switched off for the title and for each name, and
  // switched back on after each.
  if (s.plainText) canvas.SetPictureNumbers(kRankingFont, false);
  canvas.DrawText(kRankingFont, x, y,
                  s.english ? Format("Ranking  %s", label.c_str()) : Format("ランキング    %s", label.c_str()));
  if (s.plainText) canvas.SetPictureNumbers(kRankingFont, true);

  // Column width in digits: play time always uses the 8 characters of FormatTime, and other lists
  // use the digit count of row 0, the top entry.
  const int width = listIndex == 2 ? 8 : (m_vecEntries.empty() ? 1 : CountDigits(m_vecEntries.At(0).m_nScore));
  for (int i = 0; i < m_vecEntries.Count(); ++i) {
    const RankingEntry& e = m_vecEntries.At(i);
    if (!e.m_nUsed) continue;
    const int rowY = y + 16 * (i + 1);
    canvas.DrawText(kRankingFont, x + 16, rowY, Format("%d", i + 1));
    if (s.plainText) canvas.SetPictureNumbers(kRankingFont, false);
    canvas.DrawText(kRankingFont, x + 64, rowY, e.m_strName);
    if (s.plainText) canvas.SetPictureNumbers(kRankingFont, true);
    if (listIndex == 2) {
      canvas.DrawText(kRankingFont, x + 144, rowY, FormatTime(e.m_nScore));
    } else {
      // Numbers are right-aligned to column width+9. With width 5, the score 42 starts at x+192
      // and 12345 at x+144, and both end at x+224.
      canvas.DrawText(kRankingFont, x + 16 * (width + 9 - CountDigits(e.m_nScore)), rowY, Format("%d", e.m_nScore));
    }
  }
  if (s.enabledListCount >= 2) {
    // The hint is drawn only when two or more lists are enabled. It is centred on x+136 at 8
    // pixels per character, one row below the last row.
    canvas.DrawText(kRankingFont, x + 136 - 8 * CountChars(s.hint.c_str()), y + 16 + 16 * m_vecEntries.Count(), s.hint);
  }
  // The sign goes on the highlighted row, level with its entry, and BltCell's result is returned;
  // without a highlight the result is -1.
  if (highlight != -1) return DrawSign(canvas, x, y + 16 * highlight + 16);
  return -1;
}

// --- RankingFile

RankingFile::RankingFile() {
  RegisterFields(RecordVersion);
  // Starts with five empty lists in their default orders.
  Reset();
}

void RankingFile::RegisterFields(int) { ClearFieldTables(); }

void RankingFile::Reset() {
  m_vecLists.clear();
  for (int i = 0; i < 5; ++i) m_vecLists.emplace_back(DefaultOrder(i));
}

void RankingFile::Read(RecordFile& f) {
  DataRecord::Read(f);
  std::int32_t n = 0;
  // An unreadable count leaves the lists as they were.
  if (!f.Ok() || !f.ReadCount(n, 12, kMaxLists)) return;
  m_vecLists.clear();
  for (std::int32_t i = 0; i < n; ++i) {
    m_vecLists.emplace_back();
    m_vecLists.back().Read(f);
    // A list that fails part-way stops the read here, before the padding below runs.
    if (!f.Ok()) return;
  }
  // Files up to 180 kept three lists; lists 3 and 4 rank larger values first.
  if (g_nFileVersion <= 180) {
    while (m_vecLists.Count() > 5) m_vecLists.pop_back();
    while (m_vecLists.Count() < 5) m_vecLists.emplace_back();
    m_vecLists.At(3).m_nOrder = 1;
    m_vecLists.At(4).m_nOrder = 1;
  }
  // Every file ends with five lists of 20 rows, whatever it stored, so
  // drawing and registering never meet a missing list or row.
  while (m_vecLists.Count() > 5) m_vecLists.pop_back();
  while (m_vecLists.Count() < 5) m_vecLists.emplace_back(DefaultOrder(m_vecLists.Count()));
  for (auto& l : m_vecLists) l.Normalize();
}

void RankingFile::Write(RecordFile& f) {
  DataRecord::Write(f);
  f.WriteInt32(m_vecLists.Count());
  for (auto& l : m_vecLists) l.Write(f);
}

int RankingFile::DrawList(MenuCanvas& canvas, int x, int y, int listIndex, int highlight,
                          const RankingDrawSettings& s) {
  // listIndex is expected in 0 to 4, since Reset and Read both leave exactly five lists.
  return m_vecLists.At(listIndex).Draw(canvas, x, y, listIndex, highlight, s);
}

bool BuildRankingPath(std::string& out, int playKind, const std::string& stageName, int varOn, int varVariable,
                      int varValue) {
  const char* folder = nullptr;
  switch (playKind) {
    case 0: folder = UserDataPath(UserPath::StoryFolder); break;
    case 1: folder = UserDataPath(UserPath::ChallengeFolder); break;
    case 2: folder = UserDataPath(UserPath::FreeFolder); break;
    default: return false;
  }
  std::string name = stageName;
  // Only story play adds the variation suffix, so in challenge and free play all variations of a
  // stage name share one file.
  if (playKind == 0) VariationStageName(name, varOn, varVariable, varValue);
  out = Format("%s%s%s", folder, SjisFileNamePart(name).c_str(), RankingKindTag());
  return true;
}

bool LoadRankingFile(RankingFile& file, int playKind, const std::string& stageName, int varOn, int varVariable,
                     int varValue) {
  std::string path;
  // The file is read into a temporary, so a failed load never leaves a partly read record; the
  // caller's file gets the defaults instead.
  RankingFile loaded;
  if (!BuildRankingPath(path, playKind, stageName, varOn, varVariable, varValue) || !LoadUserRecord(loaded, path)) {
    file.Reset();
    return false;
  }
  file = loaded;
  return true;
}

bool SaveRankingFile(RankingFile& file, int playKind, const std::string& stageName, int varOn, int varVariable,
                     int varValue) {
  std::string path;
  if (!BuildRankingPath(path, playKind, stageName, varOn, varVariable, varValue)) return false;
  return SaveUserRecord(file, path);
}

void DrawResultTotals(MenuCanvas& canvas, int x, int y, const ResultPanel& panel, const std::vector<int>& positions) {
  int shownCount = 0;
  int labelWidth = 1;
  for (std::size_t i = 0; i < 5; ++i) {
    if (!panel.shown[i]) continue;
    ++shownCount;
    // labelWidth is the widest shown label in characters, at least 1.
    labelWidth = std::max(labelWidth, CountChars(panel.labels[i].c_str()));
  }
  if (shownCount == 0) return;

  int numberWidth = 1;
  if (panel.shown[0]) numberWidth = std::max(numberWidth, CountDigits(panel.values[0]));
  if (panel.shown[1]) numberWidth = std::max(numberWidth, CountDigits(panel.values[1]));
  // Play time is drawn by FormatTime at 8 characters, the same width RankingList::Draw uses.
  if (panel.shown[2]) numberWidth = std::max(numberWidth, 8);
  if (panel.shown[3]) numberWidth = std::max(numberWidth, CountDigits(panel.values[3]));
  if (panel.shown[4]) numberWidth = std::max(numberWidth, CountDigits(panel.values[4]));

  // Window width in 16-pixel cells is labels plus numbers plus two cells; for example, labels of 4
  // and numbers of 6 give 192 pixels.
  canvas.DrawWindow(kRankingFont, x, y, (numberWidth + labelWidth + 2) * 16, 16 * shownCount);
  int row = 0;
  for (std::size_t i = 0; i < 5; ++i) {
    if (!panel.shown[i]) continue;
    const int rowY = y + 16 * row;
    canvas.DrawText(kRankingFont, x + 16, rowY, panel.labels[i]);
    // Values start two cells past the widest label.
    canvas.DrawText(kRankingFont, x + 16 * labelWidth + 32, rowY,
                    i == 2 ? FormatTime(panel.values[i]) : Format("%d", panel.values[i]));
    ++row;
  }
  // One new-record sign per value that placed, stacked from the top row down.
  int signs = 0;
  // positions is indexed by list, and a vector shorter than five marks only the lists it covers.
  for (std::size_t i = 0; i < 5 && i < positions.size(); ++i)
    if (positions[i] != -1) DrawSign(canvas, x, y + 16 * signs++);
}

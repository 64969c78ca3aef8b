/*
 * Reads, checks and writes the world map: the map's own fields, its chip list, a raw grid of cell
 * values, and two lists of points that each carry stage entries. Cells sit in rows of a
 * power-of-two pitch and are found by x + (y << shift). Read refuses a file whose grid does not
 * fit its cells and falls back to the factory world. Write runs Validate first, so start position,
 * cells and points are within the grid. SetSize rebuilds the grid and keeps the overlapping cells,
 * and the entry lookup compares stage files by base name.
 */
#include "project/world_map.h"

#include "core/paths.h"
#include "core/report.h"
#include "project/record_lists.h"

WorldMapData g_WorldMapData;

WorldMapChip::WorldMapChip() {
  RegisterFields(RecordVersion);
  Clear();
}

void WorldMapChip::RegisterFields(int version) {
  ClearFieldTables();
  AddInt(&m_nValue);
  AddInt(&m_bImpassable);
  AddInt(&m_nCell);
  AddString(&m_strName);
  AddString(&m_strText);
}

WorldMapStageEntry::WorldMapStageEntry() {
  RegisterFields(RecordVersion);
  SetDefaults();
}

void WorldMapStageEntry::RegisterFields(int version) {
  ClearFieldTables();
  AddInt(&m_nKind);
  AddInt(&m_nIcon);
  AddInt(&m_nClearedFlag);
  AddInt(&m_bButtonOnly);
  AddInt(&m_bReplayable);
  AddInt(&m_nStageValue);
  AddInt(&m_nCondFlag);
  AddInt(&m_nCondVariable);
  AddInt(&m_nCondValue);
  AddInt(&m_nComparison);
  if (version >= 209) AddInt(&m_nRequiredTotal);
  if (version >= 758) {
    AddInt(&m_bVariation);
    AddInt(&m_nVariationVariable);
    AddInt(&m_nVariationValue);
  }
  AddString(&m_strCaption);
  AddString(&m_strStageFile);
}

void WorldMapStageEntry::SetDefaults() {
  Clear();
  m_nVariationVariable = 1;
}

void WorldMapStageEntry::Read(RecordFile& f) {
  DataRecord::Read(f);
  // The required total is registered only from 209, so older files start it at 0.
  if (g_nFileVersion <= 208) m_nRequiredTotal = 0;
}

WorldMapPoint::WorldMapPoint() {
  RegisterFields(RecordVersion);
  SetDefaults();
}

void WorldMapPoint::RegisterFields(int version) {
  ClearFieldTables();
  AddInt(&m_nX);
  AddInt(&m_nY);
  AddString(&m_strName);
}

void WorldMapPoint::SetDefaults() {
  Clear();
  m_vecEntries.clear();
  // A point starts with one default stage entry.
  m_vecEntries.resize(1);
}

void WorldMapPoint::Read(RecordFile& f) {
  DataRecord::Read(f);
  if (f.Ok()) project_io::ReadRecordList(f, m_vecEntries);
}

void WorldMapPoint::Write(RecordFile& f) {
  DataRecord::Write(f);
  project_io::WriteRecordList(f, m_vecEntries);
}

WorldMapData::WorldMapData() {
  RegisterFields(RecordVersion);
  SetDefaults();
}

void WorldMapData::RegisterFields(int version) {
  ClearFieldTables();
  AddInt(&m_nWidth);
  AddInt(&m_nHeight);
  AddInt(&m_nPitch);
  AddInt(&m_nPitchShift);
  AddInt(&m_nStartX);
  AddInt(&m_nStartY);
  AddInt(&m_nBackColour);
  AddInt(&m_bBackPicture);
  AddString(&m_strName);
  AddString(&m_strBackFile);
}

void WorldMapData::SetDefaults() {
  Clear();
  m_strName = "ワールド";
  m_nStartX = 9;
  m_nStartY = 7;
  m_nBackColour = 16;
  m_bBackPicture = 0;
  // Width 20 gives shift 5 and pitch 32, so the grid holds 480 cells. The old cells are copied
  // over only when the cell array is not empty.
  SetSize(20, 15);
  m_vecPoints.clear();
  m_vecPoints2.clear();
  m_vecPoints2.resize(1);
  m_vecPoints2.At(0).m_strName = "デフォルト";
}

// The grid the file describes must fit together before anything walks it:
// width and height at least 1, a shift of 0..30, and a cell array that
// holds the cell of the last column of the last row, the furthest any
// reader goes. The cells are found by the shift alone: the stored pitch is
// kept as it is, whatever it says, and a shift whose rows are narrower than
// the map (rows sharing cells) is read as it is.
bool WorldMapData::GridFits() const {
  if (m_nWidth < 1 || m_nHeight < 1) return false;
  if (m_nPitchShift < 0 || m_nPitchShift > 30) return false;
  // Computed in 64 bits because a shift of up to 30 would overflow int. For 20 by 15 with shift 5,
  // last is 19 + 14 × 32 = 467, which fits in 480 cells.
  const std::int64_t last = (m_nWidth - 1) + (static_cast<std::int64_t>(m_nHeight - 1) << m_nPitchShift);
  return last < static_cast<std::int64_t>(m_vecCells.size());
}

void WorldMapData::Read(RecordFile& f) {
  using namespace project_io;
  DataRecord::Read(f);
  bool ok = f.Ok() && ReadRecordList(f, m_vecChips);
  if (ok) {
    std::int32_t n = 0;
    ok = f.ReadCountOrNone(n, 4);
    if (ok && n > 0) {
      m_vecCells.resize(static_cast<std::size_t>(n));
      // n cells of 4 bytes each are read straight into the grid.
      ok = f.ReadRaw(m_vecCells.data(), static_cast<std::size_t>(n) * 4);
    }
  }
  ok = ok && ReadRecordList(f, m_vecPoints) && ReadRecordList(f, m_vecPoints2);
  if (ok && !GridFits()) {
    f.Fail("world map size does not fit its cells");
    ok = false;
  }
  if (!ok) {
    // Nothing of a refused file stays: the factory world with no chips.
    m_vecChips.clear();
    // Clearing the cells first makes SetDefaults' SetSize build a fresh all-zero grid instead of
    // copying the refused cells.
    m_vecCells.clear();
    SetDefaults();
    return;
  }
  // Files before 812 get ten fixed chips: chips 0 to 4 are impassable and 5 to 9 passable, and
  // chip i shows cell i.
  if (g_nFileVersion < 812) {
    m_vecChips.resize(10);
    for (int i = 0; i < 10; ++i) {
      WorldMapChip& c = m_vecChips.At(i);
      c.m_nCell = i;
      c.m_bImpassable = i < 5 ? 1 : 0;
      c.m_strName = i < 5 ? "移動不可" : "移動可";
      c.m_strText.clear();
    }
  }
  Validate();
}

void WorldMapData::Validate() {
  // The start is pulled back to the last column or row when it lies beyond the grid.
  if (m_nStartX >= m_nWidth) m_nStartX = m_nWidth - 1;
  if (m_nStartY >= m_nHeight) m_nStartY = m_nHeight - 1;
  const auto chips = static_cast<std::uint32_t>(m_vecChips.size());
  for (int y = 0; y < m_nHeight; ++y) {
    for (int x = 0; x < m_nWidth; ++x) {
      std::int32_t& cell = m_vecCells.At(CellIndex(x, y));
      // The unsigned compare also catches negative values, since -1 becomes huge; any cell naming
      // no chip becomes chip 0.
      if (static_cast<std::uint32_t>(cell) >= chips) cell = 0;
    }
  }
  // Points at or beyond the width or height are removed.
  std::erase_if(m_vecPoints, [&](const WorldMapPoint& p) { return p.m_nX >= m_nWidth || p.m_nY >= m_nHeight; });
}

void WorldMapData::Write(RecordFile& f) {
  using namespace project_io;
  Validate();
  DataRecord::Write(f);
  WriteRecordList(f, m_vecChips);
  WriteRawList(f, m_vecCells);
  WriteRecordList(f, m_vecPoints);
  WriteRecordList(f, m_vecPoints2);
}

int WorldMapData::SetSize(int w, int h) {
  if (w == 0 || h == 0) {
    DebugErrorBox("SetSize()で 0 を指定しました！");
    return 0;
  }
  // A negative size, or one whose cell array could not be addressed, is
  // refused in the same way.
  if (w < 0 || h < 0) return 0;
  int shift = 0;
  // shift is the number of bits in w - 1: width 1 gives 0, 20 and 32 give 5, and 33 gives 6.
  for (int r = w - 1; r > 0; r /= 2) ++shift;
  // The grid may hold at most 2^24 cells.
  if (shift > 30 || (std::int64_t{1} << shift) * h > (std::int64_t{1} << 24)) return 0;

  const bool keep = !m_vecCells.empty();
  const int oldWidth = m_nWidth, oldHeight = m_nHeight, oldShift = m_nPitchShift;
  CheckedArray<std::int32_t> oldCells;
  if (keep) {
    oldCells = m_vecCells;
    DebugErrorBox("nBeforeWidth = %d,nBeforePitch = %d,nBeforePitch_Shift = %d", oldWidth, m_nPitch, oldShift);
  }
  m_nWidth = w;
  m_nHeight = h;
  m_nPitchShift = shift;
  m_nPitch = 1 << shift;
  m_vecCells.assign(static_cast<std::size_t>(m_nPitch) * static_cast<std::size_t>(h), 0);
  if (keep) {
    for (int y = 0; y < oldHeight && y < h; ++y) {
      for (int x = 0; x < oldWidth && x < w; ++x) {
        // Old cells are read with the old shift and written with the new one, so the top-left
        // overlap keeps its place.
        m_vecCells.At(CellIndex(x, y)) = oldCells.At(x + (y << oldShift));
      }
    }
  }
  return 1;
}

WorldMapPoint* WorldMapData::FindPointAt(WorldMapCell cell) {
  for (auto& p : m_vecPoints) {
    if (p.m_nX == cell.x && p.m_nY == cell.y) return &p;
  }
  return nullptr;
}

std::string StageEntryBaseName(const std::string& stageFile) {
  // Only the text before the first NUL counts.
  std::string s = stageFile.substr(0, stageFile.find('\0'));
  std::size_t dot = s.rfind('.');
  if (dot != std::string::npos) s.resize(dot);
  // "Stage01-1.dat" becomes "Stage01-1" and then "Stage01."; "Stage02.dat" becomes "Stage02.".
  std::size_t dash = s.rfind("-1");
  if (dash != std::string::npos) {
    s[dash] = '.';
    s.resize(dash + 1);
  } else {
    s += '.';
  }
  return s;
}

namespace {

std::string FileNameOf(std::string path) {
  GetFileNamePart(path);
  return path;
}

}  // namespace

int WorldMapData::FindStageEntryByFileName(const std::string& stageName, int useVariation, int variable,
                                           int value) const {
  return FindEntry(FileNameOf(stageName), useVariation, variable, value, true);
}

int WorldMapData::FindEntry(const std::string& stageName, int useVariation, int variable, int value,
                            bool byFileName) const {
  for (const auto& p : m_vecPoints) {
    for (const auto& e : p.m_vecEntries) {
      // Only kind 0 entries, which are stages, take part.
      if (e.m_nKind != 0) continue;
      const std::string base = StageEntryBaseName(byFileName ? FileNameOf(e.m_strStageFile) : e.m_strStageFile);
      if (base != stageName) continue;
      // Without a variation, only entries with no variation match. With one, the entry's variable
      // and value must both be equal to those given.
      if (useVariation == 0) {
        if (e.m_bVariation == 0) return 1;
      } else if (e.m_bVariation != 0 && e.m_nVariationVariable == variable && e.m_nVariationValue == value) {
        return 1;
      }
    }
  }
  return 0;
}

bool LoadWorldMapData(const char* path) {
  if (g_WorldMapData.Load(path)) return true;
  ReportErrorBox("%s のロードに失敗！", path);
  return false;
}

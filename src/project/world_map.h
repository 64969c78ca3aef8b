// The world map ("data\WorldMap.dat"): a grid of tile kinds over which the
// cursor moves, and points on it that lead to stages.
#pragma once
#include <cstdint>
#include <string>

#include "core/record.h"

class WorldMapChip : public DataRecord {
 public:
  WorldMapChip();
  void RegisterFields(int version) override;

  std::int32_t m_nValue = 0;       // stored and copied only
  std::int32_t m_bImpassable = 0;
  std::int32_t m_nCell = 0;        // x = (cell mod 5) x 32, y = (cell div 5) x 32
  std::string m_strName;
  std::string m_strText;           // stored and copied only
};

class WorldMapStageEntry : public DataRecord {
 public:
  WorldMapStageEntry();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;
  void SetDefaults();

  std::int32_t m_nKind = 0;             // 0 stage, 2 wall, others passable
  std::int32_t m_nIcon = 0;
  std::int32_t m_nClearedFlag = 0;
  std::int32_t m_bButtonOnly = 0;
  std::int32_t m_bReplayable = 0;
  std::int32_t m_nStageValue = 0;
  std::int32_t m_nCondFlag = 0;
  std::int32_t m_nCondVariable = 0;
  std::int32_t m_nCondValue = 0;
  std::int32_t m_nComparison = 0;       // 0..7
  std::int32_t m_nRequiredTotal = 0;
  std::int32_t m_bVariation = 0;
  std::int32_t m_nVariationVariable = 1;
  std::int32_t m_nVariationValue = 0;
  std::string m_strCaption;
  std::string m_strStageFile;
};

class WorldMapPoint : public DataRecord {
 public:
  WorldMapPoint();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;
  void SetDefaults();

  std::int32_t m_nX = 0;
  std::int32_t m_nY = 0;
  std::string m_strName;
  CheckedArray<WorldMapStageEntry> m_vecEntries;
};

struct WorldMapCell {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

class WorldMapData : public DataRecord {
 public:
  WorldMapData();
  void RegisterFields(int version) override;
  // Refuses (fails the file) a grid whose size, row pitch or cell array do
  // not fit together; the map then keeps its factory world.
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;

  void SetDefaults();
  // Start position, cells and points brought inside the grid.
  void Validate();
  // 1 on success; 0 (nothing changes) for a size below 1 or too large.
  int SetSize(int width, int height);

  // The first point at the cell, or null.
  WorldMapPoint* FindPointAt(WorldMapCell cell);
  // 1 when a stage entry of some point names the stage (see the source),
  // compared by file name alone: the progress record keeps a stage's name
  // with the folder it was loaded from ("data\levx\Stage01."), while an
  // entry names its stage file with or without that folder.
  int FindStageEntryByFileName(const std::string& stageName, int useVariation, int variable, int value) const;

  // The cell array index of column x, row y.
  int CellIndex(int x, int y) const { return x + (y << m_nPitchShift); }

  std::int32_t m_nWidth = 20;
  std::int32_t m_nHeight = 15;
  std::int32_t m_nPitch = 32;
  std::int32_t m_nPitchShift = 5;
  std::int32_t m_nStartX = 9;
  std::int32_t m_nStartY = 7;
  std::int32_t m_nBackColour = 16;
  std::int32_t m_bBackPicture = 0;
  std::string m_strName;
  std::string m_strBackFile;

  CheckedArray<WorldMapChip> m_vecChips;
  CheckedArray<std::int32_t> m_vecCells;
  CheckedArray<WorldMapPoint> m_vecPoints;
  CheckedArray<WorldMapPoint> m_vecPoints2;  // kept and written, not consulted

 private:
  bool GridFits() const;
  int FindEntry(const std::string& stageName, int useVariation, int variable, int value, bool byFileName) const;
};

extern WorldMapData g_WorldMapData;

inline constexpr const char* kWorldMapPath = "data\\WorldMap.dat";

// Loads the world map into the global; on failure reports
// "%s のロードに失敗！" with the path and returns false.
bool LoadWorldMapData(const char* path = kWorldMapPath);

// The stage name an entry's stage file stands for: the extension removed,
// then cut at the last "-1" (its "-" becoming "."), or "." appended.
std::string StageEntryBaseName(const std::string& stageFile);

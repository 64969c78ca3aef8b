// Ranking lists: per stage and play kind one file with five lists (0 score,
// 1 time left, 2 play time, 3 HP, 4 SP) of 20 rows. List 2 ranks the
// smaller value first, the others the larger; an equal value never beats.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/checked.h"
#include "core/record.h"

class MenuCanvas;

inline constexpr int kRankingRows = 20;

class RankingEntry : public DataRecord {
 public:
  RankingEntry();
  void RegisterFields(int version) override;

  std::int32_t m_nUsed = 0;
  std::string m_strName;
  std::int32_t m_nScore = 0;
};

// Texts and switches the ranking drawing takes from the project and the settings.
struct RankingDrawSettings {
  int english = 0;                    // "English" of System.ini
  int plainText = 0;                  // the project's plain ranking text switch
  std::array<std::string, 5> labels;  // texts 5 to 9 of the system data's text list
  std::string hint;                   // text 28
  int enabledListCount = 0;           // lists the current play kind enables
};

class RankingList : public DataRecord {
 public:
  explicit RankingList(std::int32_t orderFlag = 1);
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;

  // Pads with empty rows or cuts to exactly 20.
  void Normalize();
  // The row the value would take, or -1.
  int FindInsertPosition(std::int32_t value) const;
  void Insert(const std::string& name, std::int32_t value);
  int Draw(MenuCanvas& canvas, int x, int y, int listIndex, int highlight, const RankingDrawSettings& s);

  std::int32_t m_nOrder = 1;  // 1: larger is better, 0: smaller is better
  CheckedArray<RankingEntry> m_vecEntries;
};

class RankingFile : public DataRecord {
 public:
  RankingFile();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;

  void Reset();
  int DrawList(MenuCanvas& canvas, int x, int y, int listIndex, int highlight, const RankingDrawSettings& s);

  CheckedArray<RankingList> m_vecLists;
};

// "<kind folder><file name of the stage name>rkg"; false for a play kind
// other than 0 story, 1 challenge, 2 free play. In story play the stage name
// takes its variation suffix first.
bool BuildRankingPath(std::string& out, int playKind, const std::string& stageName, int varOn, int varVariable,
                      int varValue);
// Loads the stage's lists; on any failure the file holds the defaults and false is returned.
bool LoadRankingFile(RankingFile& file, int playKind, const std::string& stageName, int varOn, int varVariable,
                     int varValue);
// Saves atomically; false when no path exists or the save failed.
bool SaveRankingFile(RankingFile& file, int playKind, const std::string& stageName, int varOn, int varVariable,
                     int varValue);

// The result panel: the five values of a play with their labels and the
// new-record signs of the lists they placed in (positions -1: not placed).
struct ResultPanel {
  std::array<std::int32_t, 5> values{};      // score, time left, play time, HP, SP
  std::array<int, 5> shown{};                 // value i shown (stage flag and list enabled)
  std::array<std::string, 5> labels;          // texts 5 to 9
};
void DrawResultTotals(MenuCanvas& canvas, int x, int y, const ResultPanel& panel, const std::vector<int>& positions);

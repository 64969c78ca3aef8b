// The list of saved replay files the replay selection shows: every file of
// "user_data\rcdx\" whose extension begins with "rcdx", optionally only the
// cleared plays, sorted four ways. The stage's playback moves on through the
// same list.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ReplayFileEntry {
  std::string path;       // folder and file name (Shift-JIS)
  std::string name;       // the file name, as listed
  std::int32_t date = 0;  // last write, local time: yyyymmdd (0 when unknown)
  std::int32_t time = 0;  // hhmmss
};

// Sort orders: 0 date and time ascending, 1 descending, 2 name ascending, 3 descending.
inline constexpr int kReplaySortOrders = 4;

// The program's replay list.
std::vector<ReplayFileEntry>& GetReplayList();
// Rebuilds it. clearedOnly keeps the names ending "_CLEAR_" before the extension.
void BuildReplayList(bool clearedOnly, int sortOrder);
// Names are compared byte by byte (a fixed order of the Shift-JIS codes, the
// same on every machine), not by the locale.
void SortReplayList(std::vector<ReplayFileEntry>& list, int sortOrder);

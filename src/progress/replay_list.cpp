#include "progress/replay_list.h"

#include <algorithm>
#include <ctime>

#include "core/paths.h"
#include "core/report.h"
#include "progress/text_util.h"
#include "progress/user_paths.h"

namespace {

// A FILETIME (100 ns since 1601) as local date and time.
void LocalDateTime(FILETIME ft, std::int32_t& date, std::int32_t& time) {
  constexpr std::int64_t kEpochDifference = 11644473600LL;
  const std::int64_t seconds = static_cast<std::int64_t>(ft / 10000000ULL) - kEpochDifference;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return;
  date = (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
  time = tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec;
}

bool EndsWithClear(const std::string& name) {
  const std::string stem = SjisRemoveExtension(name);
  static const std::string kClear = "_CLEAR_";
  return stem.size() >= kClear.size() && stem.compare(stem.size() - kClear.size(), kClear.size(), kClear) == 0;
}

}  // namespace

std::vector<ReplayFileEntry>& GetReplayList() {
  static std::vector<ReplayFileEntry> list;
  return list;
}

void SortReplayList(std::vector<ReplayFileEntry>& list, int sortOrder) {
  auto byTime = [](const ReplayFileEntry& a, const ReplayFileEntry& b) {
    return a.date != b.date ? a.date < b.date : a.time < b.time;
  };
  // std::string compares its bytes as unsigned char: a fixed code order.
  auto byName = [](const ReplayFileEntry& a, const ReplayFileEntry& b) { return a.name.compare(b.name) < 0; };
  switch (sortOrder) {
    case 1: std::stable_sort(list.begin(), list.end(), [&](auto& a, auto& b) { return byTime(b, a); }); break;
    case 2: std::stable_sort(list.begin(), list.end(), byName); break;
    case 3: std::stable_sort(list.begin(), list.end(), [&](auto& a, auto& b) { return byName(b, a); }); break;
    default: std::stable_sort(list.begin(), list.end(), byTime); break;
  }
}

void BuildReplayList(bool clearedOnly, int sortOrder) {
  std::vector<ReplayFileEntry>& list = GetReplayList();
  list.clear();
  std::vector<std::string> paths;
  const std::string pattern = std::string(ReplayKindTag()) + "*";
  bool unlisted = false;
  ListFiles(paths, UserDataPath(UserPath::ReplayFolder), pattern.c_str(), &unlisted);
  // A folder that cannot be read is told, not shown as one without replays.
  if (unlisted)
    ReportPrintf("%s の読み込みに失敗しました！ (the folder cannot be listed)", UserDataPath(UserPath::ReplayFolder));
  for (const std::string& path : paths) {
    ReplayFileEntry e;
    e.path = path;
    e.name = SjisFileNamePart(path);
    if (clearedOnly && !EndsWithClear(e.name)) continue;
    // A name the Shift-JIS text cannot hold does not lead back to its file:
    // it is left out.
    FILETIME written = 0;
    if (!FileExists(path)) continue;
    if (GetFileTimes(path, nullptr, nullptr, &written)) LocalDateTime(written, e.date, e.time);
    list.push_back(std::move(e));
  }
  SortReplayList(list, sortOrder);
}

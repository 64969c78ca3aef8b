#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/report.h"
#include "platform/fs.h"
#include "stagedata/record_util.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_file.h"
#include "stagedata/stage_record.h"

namespace {

std::mutex g_pumpMutex;
StageLoadPump g_pump;

StageLoadPump CurrentPump() {
  std::lock_guard lock(g_pumpMutex);
  return g_pump;
}

// The extension of stage files (the stage kind of the file-kind table).
constexpr const char* kStageExtension = "levx";

std::string WithStageExtension(const std::string& path) {
  std::size_t slash = path.find_last_of("\\/");
  std::size_t dot = path.find_last_of('.');
  std::string base = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? path.substr(0, dot) : path;
  return base + "." + kStageExtension;
}

bool FileExists(const std::string& sjisPath) {
  auto real = platform::ResolvePath(sjisPath, platform::PathOrigin::User);
  std::error_code ec;
  return real && std::filesystem::is_regular_file(*real, ec);
}

// A path given absolute is stored relative to the working folder when it
// lies inside it; anything else is kept as given.
std::string MakeRelativeToWorkRoot(const std::string& path) {
  if (path.empty() || (path[0] != '/' && path[0] != '\\')) return path;
  std::error_code ec;
  std::filesystem::path p(path);
  auto rel = std::filesystem::relative(p, platform::WorkRoot(), ec);
  if (ec || rel.empty() || *rel.begin() == "..") return path;
  std::string s = rel.generic_string();
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  return s;
}

}  // namespace

void SetStageLoadPump(StageLoadPump pump) {
  std::lock_guard lock(g_pumpMutex);
  g_pump = std::move(pump);
}

std::string FindLatestStageFile(const std::string& path) {
  const std::string base = WithStageExtension(path);
  for (int n = 999; n >= 0; --n) {
    std::string candidate = base + "_" + std::to_string(n / 100) + std::to_string(n / 10 % 10) + std::to_string(n % 10);
    if (FileExists(candidate)) return candidate;
  }
  return {};
}

int LoadStageFile(const char* path, int findLatest, StageRecord* settingsOut, CharaDef* heroOut) {
  StageRecord& working = WorkingStage();
  const std::string given = path ? path : "";
  working.m_nFindLatest = findLatest;
  if (findLatest) {
    std::string found = FindLatestStageFile(given);
    if (found.empty()) return 0;
    working.m_strFilePath = found;
  } else {
    working.m_strFilePath = given;
  }
  working.m_strFilePath = MakeRelativeToWorkRoot(working.m_strFilePath);
  g_strStageFile = working.m_strFilePath;
  const std::string file = working.m_strFilePath;

  if (!CheckStageTrailer(file.c_str())) return 0;

  working.m_nLoaded = 0;
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
  std::thread loader([&working, &stop, &done, file] {
    stagedata::StopScope scope(&stop);
    if (working.Load(file)) working.m_nLoaded = 1;
    done.store(true);
  });
  const StageLoadPump pump = CurrentPump();
  bool quit = false;
  while (!done.load()) {
    if (pump && pump() == 0) {
      quit = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (quit) stop.store(true);
  loader.join();
  if (quit) return 0;

  if (working.m_nLoaded == 0) {
    if (g_bNewerFile) {
      ReportErrorBox(
          "ステージファイル %s の読み込みに失敗しました！\n実行ファイル(.exe)より上位のバージョンのファイルは使用できません。",
          file.c_str());
    } else {
      ReportErrorBox("ステージファイル %s の読み込みに失敗しました！", file.c_str());
    }
    return 0;
  }
  const int hero = working.FindHeroIndex();
  if (hero < 0) {
    ReportErrorBox("主人公が配置されていないのでプレイできません！");
    RequestFatalClose();
    return 0;
  }
  if (settingsOut) settingsOut->CopySettingsFrom(working);
  if (heroOut) *heroOut = working.m_vecPlacedCharas.At(hero);
  return 1;
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/paths.h"
#include "core/report.h"
#include "core/thread.h"
#include "stagedata/record_util.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_file.h"
#include "stagedata/stage_record.h"

namespace {

std::mutex g_pumpMutex;
StageLoadPump g_pump;
// Set by a load of this thread that its pump stopped.
thread_local bool t_loadStopped = false;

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

// A path given absolute is stored relative to the working folder when it
// lies inside it; anything else is kept as given.
std::string MakeRelativeToWorkRoot(const std::string& path) {
  std::string rel = path;
  if (!MakeRelativePath(rel, true) || rel == ".." || rel.starts_with("..\\")) return path;
  return rel;
}

}  // namespace

void SetStageLoadPump(StageLoadPump pump) {
  std::lock_guard lock(g_pumpMutex);
  g_pump = std::move(pump);
}

std::string FindLatestStageFile(const std::string& path) {
  // A path given on the command line may use '/'; the core's helpers split
  // at '\' only (a '/' is never the second byte of a double-byte character).
  std::string base = WithStageExtension(path);
  std::replace(base.begin(), base.end(), '/', '\\');
  std::string found;
  bool unlisted = false;
  if (!FindLatestNumberedFile(found, base, kStageExtension, &unlisted)) {
    // The stage is not there, or its folder could not be read: the line
    // tells the second apart.
    if (unlisted) ReportPrintf("%s の読み込みに失敗しました！ (its folder cannot be listed)", base.c_str());
    return {};
  }
  return found;
}

bool StageLoadStopped() { return t_loadStopped; }

int LoadStageFile(const char* path, int findLatest, StageRecord* settingsOut, CharaDef* heroOut) {
  t_loadStopped = false;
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
  if (quit) {
    stop.store(true);
    // The loading thread ends at its next look at the stop. Meanwhile this
    // thread keeps looking at its own stop request: the close that stopped
    // the load waits for a thread that does (blocked in a join, it would
    // look stuck).
    while (!done.load()) {
      (void)ThreadStopRequested();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  loader.join();
  // The quit ends the load silently: the program is closing, the file is
  // not at fault.
  if (quit) {
    t_loadStopped = true;
    return 0;
  }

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

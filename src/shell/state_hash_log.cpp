#include "shell/state_hash_log.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "shell/scene_manager.h"
#include "shell/stage_host.h"

namespace {
// Written by the thread that runs frames, opened and closed by the UI thread
// while no frames run.
std::unique_ptr<std::ofstream> g_log;
}  // namespace

bool OpenStateHashLog(const std::string& path) {
  auto log = std::make_unique<std::ofstream>(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  if (!*log) return false;
  g_log = std::move(log);
  return true;
}

void LogFrameState(std::int64_t frame) {
  if (!g_log) return;
  char line[64];
  auto* stage = dynamic_cast<StageSceneObject*>(g_SceneManager.Scene(SceneStage));
  if (stage) {
    std::snprintf(line, sizeof line, "%" PRId64 " %016" PRIx64 "\n", frame, stage->Scene().StateHash());
  } else {
    std::snprintf(line, sizeof line, "%" PRId64 " -\n", frame);
  }
  *g_log << line;
}

void CloseStateHashLog() { g_log.reset(); }

#include "flow/cmd_env.h"

#include <map>
#include <mutex>

#include "core/thread.h"
#include "stage/stage_scene.h"

namespace {

std::mutex& RegistryLock() {
  static std::mutex m;
  return m;
}
std::map<const StageView*, CommandEnv*>& Registry() {
  static std::map<const StageView*, CommandEnv*> r;
  return r;
}

}  // namespace

CommandEnv::CommandEnv(StageView& view) : m_view(view) {
  std::lock_guard<std::mutex> lock(RegistryLock());
  Registry()[&view] = this;
}

CommandEnv::~CommandEnv() {
  // The scene's messages draw on surfaces of this env's list: they go
  // first (a text window still open when the program ends would otherwise
  // hand its surface back to a list that is gone).
  if (auto* scene = dynamic_cast<StageScene*>(&m_view)) scene->m_Messages.clear();
  std::lock_guard<std::mutex> lock(RegistryLock());
  auto it = Registry().find(&m_view);
  if (it != Registry().end() && it->second == this) Registry().erase(it);
}

CommandEnv* CommandEnv::Of(const StageView& view) {
  std::lock_guard<std::mutex> lock(RegistryLock());
  auto it = Registry().find(&view);
  return it == Registry().end() ? nullptr : it->second;
}

int CommandEnv::RunBlockingWait() {
  if (auto* scene = dynamic_cast<StageScene*>(&m_view); scene && scene->m_bQuit) return 0;
  if (ThreadStopRequested()) return 0;
  ++m_nWaits;
  return m_Wait ? m_Wait(m_view) : 0;
}

MessageEnv MakeMessageEnv(StageView& view, CommandEnv& env, const MessageVars& vars) {
  MessageEnv e;
  e.view = &view;
  if (auto* scene = dynamic_cast<StageScene*>(&view)) {
    e.frameCounter = &scene->m_nFrameCount;
    e.request = &scene->m_Display;
  }
  e.font = env.m_pFont;
  e.accessory = env.m_pAccessory;
  e.surfaces = &env.m_MessageSurfaces;
  e.vars = vars;
  e.dd8 = env.m_bDD8;
  return e;
}

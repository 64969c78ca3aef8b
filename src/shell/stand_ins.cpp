#include "shell/stand_ins.h"

#include <atomic>

#include "core/record.h"
#include "platform/video/presenter.h"
#include "stagedata/stage_file.h"

namespace standin {
namespace {
std::atomic<bool> g_init{false};
std::atomic<bool> g_d3d{false};
platform::video::Frame g_back;
}  // namespace

bool DDInit(bool direct3D, int colorBits, bool windowed) {
  g_back.width = 640;
  g_back.height = 480;
  g_back.argb.assign(640u * 480u, 0xFF000000u);
  g_d3d = direct3D;
  g_init = true;
  return true;
}

void DDRelease() {
  g_init = false;
  g_d3d = false;
}

bool Direct3DActive() { return g_init && g_d3d; }
bool Initialised() { return g_init; }

platform::video::Frame& BackBuffer() { return g_back; }

void FillBackBuffer(std::uint32_t argb) {
  if (g_back.argb.empty()) return;
  for (auto& p : g_back.argb) p = argb;
}

void PresentBackBuffer(bool vsync) {
  if (!g_init) return;
  platform::video::CurrentPresenter().Show(g_back, vsync);
}

DeviceCaps Caps() { return DeviceCaps{}; }

bool StartStageFile(const std::string& path, int mode) {
  return LoadStageFile(path.c_str(), 0, nullptr, nullptr) == 1;
}

}  // namespace standin

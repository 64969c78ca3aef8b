#include "shell/scene_manager.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <new>
#include <sstream>

#include "core/report.h"
#include "core/thread.h"
#include "core/timing.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/key_state.h"
#include "platform/video/display_clock.h"
#include "platform/window_queue.h"
#include "project/user_options.h"
#include "shell/frame_hold_env.h"
#include "shell/main_window.h"
#include "shell/graphics.h"
#include "shell/shell_state.h"
#include "shell/stage_host.h"
#include "shell/startup.h"
#include "shell/state_hash_log.h"
#include "shell/system_ini.h"
#include "shell/ui_loop.h"

SceneManager g_SceneManager;

namespace {

std::mutex g_scriptMutex;
std::unique_ptr<KeyScript> g_keyScript;
// The marks of the window's turns after scripted keys: the last one asked
// for (game thread) and the last one the window served.
std::int64_t g_keysMark = 0;
std::atomic<std::int64_t> g_keysServed{0};

// Waits until the window has served everything a scripted key made it do:
// the key itself was sent (served before this returns), and whatever it
// posted in turn comes before the mark posted here. A close it led to
// stops this thread, which ends the wait; the frame then runs to its end
// as any frame the close meets.
void AwaitWindowTurn() {
  // The window's own thread has served the keys already and serves what
  // they posted in its loop.
  if (IsUiThread()) return;
  const std::int64_t mark = ++g_keysMark;
  if (!PostMainWindowMessage(UM_KEYS_SERVED, static_cast<std::intptr_t>(mark), 0)) return;
  while (g_keysServed.load(std::memory_order_acquire) < mark) {
    if (ThreadStopRequested()) return;
    platform::SleepMs(1);
  }
}

// A testing aid (MORVANE_TEST_SLOW_FRAME="FRAME:MS"): the frame step of
// that frame (the frame= of the trace) takes MS ms longer, as a frame that
// has much to draw does; the game thread goes on answering after it.
void SlowFrameWork(std::int64_t frame) {
  static const FrameHold slow = FrameHoldFromEnvironment("MORVANE_TEST_SLOW_FRAME", 10000);
  if (frame == slow.frame) platform::SleepMs(slow.ms);
}

// STAND-IN scene for ids the installed scenes do not handle: fades in at
// once, fills the screen with a palette colour of its own, names itself in
// the medium font and never leaves.
class StandInScene : public SceneBase {
 public:
  explicit StandInScene(int id) : m_id(id) {}
  void Step() override {
    if (g_bQuit.load()) return;
    InputDevice& d = g_InputDevices.At(0);
    d.RepeatStep();
    d.FilterHeld(3);
    if (m_state == -1) {
      Init();
      m_state = 0;
    }
    if (g_bQuit.load()) return;
    if (m_state == 0) {
      FadeIn();
    } else {
      DDFill(&BackBuffer, kColours[m_id & 7]);
      char text[32];
      std::snprintf(text, sizeof text, "SCENE %d", m_id);
      g_Fonts[1].Draw(&BackBuffer, 16, 16, text, 0);
    }
  }
  void Init() override {}
  void FadeIn() override { m_state = 1; }

 private:
  // Palette numbers.
  static constexpr std::uint32_t kColours[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  int m_id;
  int m_state = -1;
};

// A testing aid (MORVANE_TEST_OUT_OF_MEMORY=FRAME): making a scene at or
// after that frame fails as an allocation that finds no memory does, so that
// a run can check how the program ends then.
bool OutOfMemoryAtSceneCreation(std::int64_t frame) {
  static const std::int64_t at = [] {
    const char* v = std::getenv("MORVANE_TEST_OUT_OF_MEMORY");
    long long n = -1;
    if (!v || std::sscanf(v, "%lld", &n) != 1 || n < 0) return std::int64_t{-1};
    return static_cast<std::int64_t>(n);
  }();
  return at >= 0 && frame >= at;
}

}  // namespace

void FrameTimeRing::Add(std::uint32_t workMs) {
  m_times[m_pos] = workMs;
  if (++m_pos == 16) {
    m_pos = 0;
    std::uint64_t sum = 0;
    for (auto t : m_times) sum += t;
    m_average = static_cast<std::uint32_t>(sum / 16);
  }
}

SceneManager::SceneManager() = default;
SceneManager::~SceneManager() { DeleteScenes(); }

int SceneManager::SlotOf(int id) {
  switch (id) {
    case SceneStage: return 7;
    case SceneOptions: return 6;
    default: return id;
  }
}

SceneBase* SceneManager::Scene(int id) const {
  if (id < 0 || id >= SceneCount) return nullptr;
  return m_pScenes[SlotOf(id)].get();
}

void SceneManager::SetFactory(SceneFactory factory) { m_factory = std::move(factory); }

void SceneManager::SetScene(int id) {
  const int keep = (id >= 0 && id < SceneCount) ? SlotOf(id) : -1;
  for (int slot = 0; slot < SceneCount; ++slot) {
    if (slot != keep) m_pScenes[slot].reset();
  }
  if (keep < 0 || m_pScenes[keep]) return;
  // A program that is closing on a fatal error makes no scene: it would not
  // run, and a failure to make it would be reported again every frame.
  if (g_bQuit.load()) return;
  // Nor does a game thread the window's close asked to stop while the old
  // scene was released (a large stage takes a while): it ends with this
  // frame, and the new scene would only be set up to be thrown away.
  if (ThreadStopRequested()) return;
  std::unique_ptr<SceneBase> scene;
  try {
    if (OutOfMemoryAtSceneCreation(m_nFramesRun.load())) throw std::bad_alloc();
    if (m_factory) scene = m_factory(id);
    if (!scene) scene = std::make_unique<StandInScene>(id);
  } catch (const std::bad_alloc&) {
    // The scene cannot be made: the program ends in order; the frame goes
    // on without a scene.
    OutOfMemoryExit();
    return;
  }
  m_pScenes[keep] = std::move(scene);
}

void SceneManager::DeleteScenes() {
  for (auto& s : m_pScenes) s.reset();
}

void SceneManager::WaitFrame() {
  // On frame time (headless) every back-end waits here, on one schedule at
  // the rate the game runs at, and no present waits: the game's clock then
  // reads the same on every frame whatever the drawing mode.
  if (platform::FrameTime()) {
    const unsigned rate = FramePacingRate(m_nFps);
    while (!FrameTimeDue(rate)) {
      if (ThreadStopRequested()) return;
      platform::PaceMs(1);
    }
    return;
  }
  // The Direct3D back-end paces in its presentation.
  if (GraphicsDirect3D()) return;
  // A frame timer no longer than the display's refresh never holds a frame
  // the display paces on a real display: counted from the release right
  // after the last vertical blank, its deadline falls before the next one.
  // Here a refresh is seen a poll after it comes, a few ms after on a busy
  // machine, so the timer would hold the frame after one seen late and make
  // it miss its own refresh.
  constexpr int kRefreshMs = 1000 / static_cast<int>(platform::video::kDisplayRefreshHz);
  if (WaitsForDisplay() && m_nFps > 0 && 1000 / m_nFps <= kRefreshMs) return;
  while (!IsFrameTime(static_cast<unsigned>(m_nFps))) {
    if (ThreadStopRequested()) return;
    platform::PaceMs(1);
  }
}

int SceneManager::RestoreSurfaces() { return RestoreLostSurfaces(); }

void SceneManager::UpdateInput(CheckedArray<InputDevice>& devices) {
  bool keysSent = false;
  {
    std::lock_guard lock(g_scriptMutex);
    if (g_keyScript) keysSent = g_keyScript->Apply(m_nFramesRun.load());
  }
  if (keysSent) AwaitWindowTurn();
  // The stage in its play state skips the gamepad scan: a scan there would
  // cost the play its frame time.
  if ((g_UserOptions.m_bGamepad == 1 || !m_bJoystickScanned) && !StageInPlay()) {
    m_bJoystickScanned = true;
    EnumerateJoysticks(m_nFps, devices, m_JoystickScan);
  }
  if (ApplyKeyConfig(devices, g_KeyConfig, 60)) return;
  for (int i = 0; i < devices.Count(); ++i) devices.At(i).Poll(i, i == 0 ? 3 : 1, 60);
}

bool SceneManager::StageInPlay() const {
  if (m_nScene.load() != SceneStage) return false;
  const auto* stage = dynamic_cast<const StageSceneObject*>(Scene(SceneStage));
  return stage && stage->State() == kStagePlayState;
}

bool SceneManager::FastStage() const { return Scene(SceneStage) != nullptr && m_nFps > 60; }

bool SceneManager::WaitsForDisplay() const {
  if (g_bWindowed.load() != 0) return !FastStage();
  return g_bFullScreenCopy.load() == 0 && !FastStage();
}

void SceneManager::Present() {
  // DirectDraw in a window copies after the display's next refresh; full
  // screen it flips, which waits for the refresh too, unless start-up chose
  // copying. A stage faster than 60 frames is not held to the display.
  PresentFrame(m_nFps, !WaitsForDisplay() || g_bWindowed.load() != 0, WaitsForDisplay());
}

int SceneManager::Step() {
  platform::PauseGate();
  WaitFrame();
  TimerStart();
  if (!RestoreSurfaces()) return 0;
  UpdateInput(g_InputDevices);
  try {
    SetScene(m_nScene.load());
  } catch (const char* text) {
    EcLogFatal(g_hMainWnd.load(), "%s", text);
  }
  if (SceneBase* scene = Scene(m_nScene.load())) scene->Step();
  SlowFrameWork(m_nFramesRun.load());
  m_nMeasuredFps = FpsCounter(true);
  std::uint32_t work = GetFrameTime(true);
  if (g_SystemSettings.showFps != 0) {
    m_ring.Add(work);
    DrawFpsText(g_SystemSettings.showFps, m_nMeasuredFps, static_cast<int>(m_ring.Average()));
  }
  // A scripted run that reached its frame limit inside a wait (a message,
  // the ranking view) ended there: the wait's last frame stays on screen,
  // and the rest of the step, run once the close had ended the wait, is
  // neither shown nor counted as a frame.
  if (FrameLimitReached()) return 1;
  Present();
  CountFrame();
  return 1;
}

void SceneManager::CountFrame() {
  LogFrameState(++m_nFramesRun);
  NoteFrameEnd(m_nFramesRun.load(), g_bQuit.load() != 0);
}

void SceneManager::RequestBgm(int number, int loop, int slot, int force) {
  if (!force && number != 0 && loop && number == m_nLastBgm && m_bLastBgmLoop) return;
  m_nLastBgm = number;
  m_bLastBgmLoop = loop;
  SendMainWindowMessage(UM_PLAY_BGM, slot, 0);
}

void ShowLoadingPicture() {
  DDSURFACEDATA* loading = &g_BuiltinSurfaces[PicLoading];
  if (!loading->lpDT && !loading->lpDD) return;
  DrawLoadingPicture();
  g_SceneManager.Present();
}

// ---- scripted keys

bool KeyScript::Parse(const std::string& text, std::string* why) {
  auto refuse = [why](int lineNo, const std::string& what) {
    if (why) *why = "line " + std::to_string(lineNo) + ": " + what;
    return false;
  };
  m_steps.clear();
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    auto hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    char* end = nullptr;
    long long frame = std::strtoll(word.c_str(), &end, 10);
    if (*end != '\0' || frame < 0) return refuse(lineNo, "bad frame number");
    StepAt step{frame, {}};
    while (words >> word) {
      int vk = platform::VirtualKeyFromName(word.c_str());
      if (vk < 0) return refuse(lineNo, "unknown key " + word);
      step.down[static_cast<std::size_t>(vk)] = true;
    }
    if (!m_steps.empty() && frame < m_steps.back().frame) return refuse(lineNo, "frames must not go back");
    m_steps.push_back(step);
  }
  m_next = 0;
  m_current = {};
  return true;
}

bool KeyScript::Load(const std::filesystem::path& path, std::string* why) {
  bool tooLarge = false;
  const auto bytes = platform::ReadWholeFile(path, 1u << 20, &tooLarge);
  if (!bytes) {
    if (why) *why = tooLarge ? "larger than 1 MB" : "cannot be read";
    return false;
  }
  return Parse(std::string(bytes->begin(), bytes->end()), why);
}

bool KeyScript::Apply(std::int64_t frame) {
  bool changed = false;
  bool sent = false;
  while (m_next < m_steps.size() && m_steps[m_next].frame <= frame) {
    const auto& next = m_steps[m_next].down;
    for (int vk = 0; vk < 256; ++vk) {
      if (!next[vk] || m_current[vk]) continue;
      // Mouse buttons arrive as their button messages, keys as WM_KEYDOWN;
      // sent, not posted, so that the window has taken them before the
      // frame goes on (a send ends unserved only when this thread is
      // stopped or the window is gone).
      if (vk == platform::VK_RBUTTON) {
        SendMainWindowMessage(platform::WM_RBUTTONDOWN, 0, 0);
      } else if (vk == platform::VK_LBUTTON) {
        SendMainWindowMessage(platform::WM_LBUTTONDOWN, 0, 0);
      } else {
        SendMainWindowMessage(platform::WM_KEYDOWN, vk, 0);
      }
      sent = true;
    }
    m_current = next;
    ++m_next;
    changed = true;
  }
  if (!changed) return false;
  for (int vk = 0; vk < 256; ++vk) platform::SetKeyDown(vk, m_current[vk]);
  return sent;
}

void SetKeyScript(std::unique_ptr<KeyScript> script) {
  std::lock_guard lock(g_scriptMutex);
  g_keyScript = std::move(script);
}

void KeyScriptServed(std::intptr_t mark) { g_keysServed.store(mark, std::memory_order_release); }

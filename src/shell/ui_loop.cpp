#include "shell/ui_loop.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/report.h"
#include "core/thread.h"
#include "gfx/surface.h"
#include "platform/clock.h"
#include "shell/frame_hold_env.h"
#include "shell/main_window.h"
#include "shell/scene_manager.h"
#include "shell/shell_state.h"
#include "stagedata/stage_file.h"

using namespace platform;

namespace {

std::atomic<std::int64_t> g_frameLimit{0};

}  // namespace

void SetFrameLimit(std::int64_t frames) { g_frameLimit = frames; }

bool FrameLimitReached() {
  const std::int64_t limit = g_frameLimit.load();
  return limit > 0 && g_SceneManager.m_nFramesRun.load() >= limit;
}

namespace {

// A testing aid (MORVANE_TEST_DEVICE_LOSS=FRAME): at that frame the drawing
// device is lost, as when the display changes under a running game: every
// video-memory surface under DirectDraw, the whole device (ready for a reset)
// under Direct3D. The game notices and restores it as it would any loss;
// Direct3D in full screen waits for the window to be activated again, which
// a player who switched away and back does once that frame is over. The
// frames of a wait (a message, a picture, a menu) count as any other, so
// the loss may come in the middle of one. Game thread only.
struct DeviceLossHook {
  std::int64_t lossAt = -1;
  std::int64_t reactivateAt = -1;
  bool read = false;
};
DeviceLossHook g_deviceLoss;

std::int64_t DeviceLossFromEnvironment() {
  const char* v = std::getenv("MORVANE_TEST_DEVICE_LOSS");
  long long frame = -1;
  if (!v || std::sscanf(v, "%lld", &frame) != 1 || frame < 0) return -1;
  return frame;
}

// Returns true when the game must be activated again to get its device
// back: Direct3D in full screen restores a lost device only when the
// window becomes active again.
bool LoseDrawingDevice() {
  if (lpDDCon && lpDDCon->lpDD) lpDDCon->lpDD->SimulateLoss();
  if (!lpDTCon || !lpDTCon->lpDevice) return false;
  lpDTCon->lpDevice->SimulateLost(true);
  return !g_bWindowed.load();
}

// As a player who switches away from the full-screen game and back: the
// window loses and regains the activation, which asks for the reset. Sent,
// so that the next frame finds the request whatever the machine's load.
void SwitchAwayAndBack() {
  SendMainWindowMessage(WM_ACTIVATEAPP, 0, 0);
  SendMainWindowMessage(WM_ACTIVATEAPP, 1, 0);
}

// A testing aid (MORVANE_TEST_SLOW_END=MS): the game thread's end takes MS
// ms more of wall time, as the end of a large stage's set-up does on a busy
// machine; it looks at its stop request all the while, as such work does.
unsigned EndGameLoop() {
  static const long long ms = [] {
    const char* v = std::getenv("MORVANE_TEST_SLOW_END");
    long long n = 0;
    if (!v || std::sscanf(v, "%lld", &n) != 1 || n < 0 || n > 600000) return 0LL;
    return n;
  }();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    (void)ThreadStopRequested();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 1;
}

}  // namespace

void RunDeviceLossHook() {
  DeviceLossHook& h = g_deviceLoss;
  if (!h.read) {
    h.read = true;
    h.lossAt = DeviceLossFromEnvironment();
  }
  const std::int64_t frames = g_SceneManager.m_nFramesRun.load();
  if (h.lossAt >= 0 && frames >= h.lossAt) {
    h.lossAt = -1;
    // The frame of the loss is drawn on the lost device; the player comes
    // back before the next one.
    if (LoseDrawingDevice()) h.reactivateAt = frames + 1;
  }
  if (h.reactivateAt >= 0 && frames >= h.reactivateAt) {
    h.reactivateAt = -1;
    SwitchAwayAndBack();
  }
}

// The game thread: one frame per turn while the application is active.
unsigned GameLoop(void*) {
  // A testing aid (MORVANE_TEST_STALL="FRAME:MS"): at that frame the game
  // thread stops answering for that long, as a frame that hangs would, so that
  // a run can check what shutdown does with a worker that does not stop.
  FrameHold stall = FrameHoldFromEnvironment("MORVANE_TEST_STALL", 600000);
  for (;;) {
    if (stall.frame >= 0 && g_SceneManager.m_nFramesRun.load() >= stall.frame) {
      stall.frame = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(stall.ms));
    }
    RunDeviceLossHook();
    Message m;
    if (PeekThreadMsg(m)) {
      if (m.message == WM_QUIT) {
        EcLogPuts("GameLoop WM_QUIT!");
        return EndGameLoop();
      }
      continue;
    }
    if (ThreadStopRequested()) return EndGameLoop();
    if (!g_bAppActive.load()) {
      SleepMs(1);
      continue;
    }
    if (!g_SceneManager.Step()) {
      PostMainWindowMessage(WM_CLOSE);
      return EndGameLoop();
    }
    if (FrameLimitReached()) {
      // The end of a scripted run closes like the user would, without the question.
      g_MainWindow.m_bCloseWithoutAsking = 1;
      PostMainWindowMessage(WM_CLOSE);
      return EndGameLoop();
    }
  }
}

// The UI loop: sent messages, then posted ones, then the idle poll of the
// game side's requests; every turn waits up to 1 ms for the next message.
std::intptr_t RunUiLoop(WindowHost& host, const std::function<void()>& eachTurn) {
  auto proc = [](const Message& m) { return g_MainWindow.WndProc(m); };
  for (;;) {
    if (eachTurn) eachTurn();
    host.PumpEvents();
    if (host.Queue().ServeSent(proc) == 0) {
      Message m;
      if (host.Queue().TakePosted(m)) {
        if (m.message == WM_QUIT) return m.wParam;
        g_MainWindow.WndProc(m);
      } else if (!g_bAppActive.load()) {
        host.WaitEvents(10);
      } else {
        g_MainWindow.PollRequests();
      }
    }
    // The turn's wait ends at once when a message comes: a sound asked
    // for by each hit of a crowded stage is a send, and a whole turn's
    // sleep per send would hold the game thread a millisecond each time.
    // The frames keep their pace on the game thread.
    host.Queue().WaitFor(1);
  }
}

int StageLoadPumpTurn() {
  if (IsUiThread()) {
    // The UI thread keeps serving sends and window events; posted messages
    // (a WM_CLOSE among them) wait for the UI loop.
    if (WindowHost* host = g_MainWindow.Host()) {
      host->PumpEvents();
      host->Queue().ServeSent([](const Message& m) { return g_MainWindow.WndProc(m); });
    }
    return 1;
  }
  Message m;
  while (PeekThreadMsg(m)) {
    if (m.message == WM_QUIT) return 0;
  }
  return ThreadStopRequested() ? 0 : 1;
}

void InstallStageLoadPump() { SetStageLoadPump(StageLoadPumpTurn); }

void ScriptHeadlessAnswers(HeadlessHost& boxes, const char* list) {
  if (!list) return;
  std::string s(list);
  std::size_t pos = 0;
  while (pos <= s.size()) {
    std::size_t comma = s.find(',', pos);
    std::string word = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    if (word == "yes") boxes.ScriptAnswer(IDYES);
    else if (word == "no") boxes.ScriptAnswer(IDNO);
    else if (word == "ok") boxes.ScriptAnswer(IDOK);
    else if (word == "cancel") boxes.ScriptAnswer(IDCANCEL);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
}

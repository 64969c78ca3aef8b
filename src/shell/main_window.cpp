#include "shell/main_window.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/report.h"
#include "platform/editor_link.h"
#include "platform/key_state.h"
#include "platform/window_queue.h"
#include "shell/audio_glue.h"
#include "shell/scene_manager.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "shell/graphics.h"
#include "shell/system_ini.h"
#include "shell/trace_log.h"

using namespace platform;

MainWindow g_MainWindow;

namespace {

std::atomic<std::thread::id> g_uiThread{};

// Clamps a rectangle of the given outer size so that it lies inside the work area.
void ClampInto(const Rect& work, int& left, int& top, int width, int height) {
  if (left + width >= work.right) left = work.right - width;
  if (top + height >= work.bottom) top = work.bottom - height;
  if (left < work.left) left = work.left;
  if (top < work.top) top = work.top;
}

}  // namespace

void MarkUiThread() { g_uiThread.store(std::this_thread::get_id()); }
bool IsUiThread() { return g_uiThread.load() == std::this_thread::get_id(); }

std::intptr_t SendMainWindowMessage(std::uint32_t msg, std::intptr_t wParam, std::intptr_t lParam) {
  WindowHost* host = g_MainWindow.Host();
  if (!host) return 0;
  Message m{WindowHost::MainWindowHandle, msg, wParam, lParam};
  if (IsUiThread()) return g_MainWindow.WndProc(m);
  return host->Queue().Send(m, [] { return ThreadStopRequested(); });
}

bool PostMainWindowMessage(std::uint32_t msg, std::intptr_t wParam, std::intptr_t lParam) {
  WindowHost* host = g_MainWindow.Host();
  if (!host) return false;
  return host->PostWindowMessage({WindowHost::MainWindowHandle, msg, wParam, lParam});
}

bool ConfirmQuit(int english) {
  const char* text = english ? "Would you like to quit?\n" : "終了しますか？\n";
  const char* caption = english ? "End confirmation" : "終了確認";
  return CurrentHost().MessageBox(g_hMainWnd.load(), text, caption, MB_YESNO) == IDYES;
}

void DialogPointer(bool dialogOn) {
  if (g_bWindowed.load()) return;
  if (WindowHost* host = g_MainWindow.Host()) host->ShowPointer(dialogOn);
  if (TraceOn()) TraceLine(dialogOn ? "pointer shown" : "pointer hidden");
}

namespace {

// Sends one notice; when an editor link is named, the trace tells how long
// the player waited on it (by the wall clock), so that a test sees the wait
// itself.
void SendNotice(std::uint32_t kind, int value) {
  WindowHost* host = g_MainWindow.Host();
  const long long t0 = TraceWallMs();
  const bool sent = SendEditorNotice(kind, value, host ? host->NativeId() : 0);
  const char* link = std::getenv(EditorLinkVariable);
  if (TraceOn() && link && *link)
    TraceLine("editor-notice " + std::to_string(kind) + (sent ? " sent " : " not-sent ") +
              std::to_string(TraceWallMs() - t0) + " ms");
}

}  // namespace

void NotifyEditorStart() { SendNotice(1, 1); }

void NotifyEditorEnd(int value) { SendNotice(0, value); }

void MainWindow::Attach(WindowHost* host) {
  m_host = host;
  m_bFirstMessage = false;
  m_bInClose = false;
  m_bDestroyed = false;
  m_bEnabled = true;
  m_bShown = true;
  if (host) {
    m_clientOnScreen = host->ClientRect();
    ui::ProgramWindows().Add(this);
  }
}

void MainWindow::Detach() {
  m_host = nullptr;
  ui::ProgramWindows().Remove(this);
  // The request handlers hold the run's services: they go with the window.
  m_handlers.clear();
}

void MainWindow::SetHandler(std::uint32_t message, Handler handler) { m_handlers[message] = std::move(handler); }

int MainWindow::MaxZoom() {
  if (!m_host) return 1;
  Rect work = m_host->WorkArea();
  Rect outer = m_host->WindowRect();
  Rect client = m_host->ClientRect();
  // The zoom that fits the work area's width and height with the frame.
  int frameW = outer.Width() - client.Width();
  int frameH = outer.Height() - client.Height();
  int n = std::min((work.Width() - frameW) / 640, (work.Height() - frameH) / 480);
  return n < 1 ? 1 : n;
}

int MainWindow::CurrentZoom() {
  if (!m_host) return 1;
  Rect client = m_host->ClientRect();
  return std::min(client.Width() / 640, client.Height() / 480);
}

void MainWindow::SetZoom(int n) {
  if (!m_host || n < 1) return;
  Rect client = m_host->ClientRect();
  Rect outer = m_host->WindowRect();
  const int w = n * 640, h = n * 480;
  const int frameW = outer.Width() - client.Width();
  const int frameH = outer.Height() - client.Height();
  int left = outer.left + (client.Width() / 2 - w / 2);
  int top = outer.top;
  ClampInto(m_host->WorkArea(), left, top, w + frameW, h + frameH);
  m_host->SetWindowGeometry(left, top, w, h);
  m_clientOnScreen = m_host->ClientRect();
}

void MainWindow::CentreOnDesktop() {
  if (!m_host) return;
  Rect work = m_host->WorkArea();
  Rect outer = m_host->WindowRect();
  Rect client = m_host->ClientRect();
  int left = work.left + (work.Width() - outer.Width()) / 2;
  int top = work.top + (work.Height() - outer.Height()) / 2;
  ClampInto(work, left, top, outer.Width(), outer.Height());
  m_host->SetWindowGeometry(left, top, client.Width(), client.Height());
  m_clientOnScreen = m_host->ClientRect();
}

void MainWindow::ZoomMaxAndCentre() {
  WndProc({WindowHost::MainWindowHandle, WM_SYSCOMMAND, MaxZoom(), 0});
  CentreOnDesktop();
}

int MainWindow::PollRequests() {
  if (g_bReqOpenStage.exchange(0, std::memory_order_acq_rel)) {
    SendMainWindowMessage(UM_OPEN_STAGE, 0, 0);
  } else if (g_bReqOpenReplay.exchange(0, std::memory_order_acq_rel)) {
    SendMainWindowMessage(UM_OPEN_REPLAY, 0, 0);
  } else if (g_bReqSaveReplay.exchange(0, std::memory_order_acq_rel)) {
    SendMainWindowMessage(UM_SAVE_REPLAY, g_nReqSaveReplayKind.load(), 0);
  }
  return 1;
}

std::intptr_t MainWindow::FinishDialogRequest(const Message& msg) {
  auto it = m_handlers.find(msg.message);
  std::intptr_t result = 0;
  if (it != m_handlers.end()) {
    DialogPointer(true);
    SuspendAllThreads();
    result = it->second(msg);
    DialogPointer(false);
    ResumeAllThreads();
  }
  switch (msg.message) {
    case UM_RANKING_NAME:
      g_bRankingNameDone.store(1, std::memory_order_release);
      break;
    case UM_REPLAY_SAVE_DIALOG:
      g_bReplayDialogDone.store(1, std::memory_order_release);
      break;
    default:
      g_bReqResult.store(result ? 1 : 0, std::memory_order_relaxed);
      g_bReqDone.store(1, std::memory_order_release);
      break;
  }
  return result;
}

void MainWindow::OnClose() {
  // The fatal paths and the game loop's end may each ask for the close: the
  // first one ends the program, the window is gone for the others.
  if (m_bDestroyed) return;
  // A close that arrives while the confirmation is open waits for its answer.
  if (m_bInClose) return;
  m_bInClose = true;
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{m_bInClose};

  // 1. Confirmation. Once the program is quitting it is not asked again: the
  // stage re-posts WM_CLOSE after its wait, and asking then would ask twice.
  // Nor once a quit signal has come: the program ends whatever is answered.
  const bool ask = !g_bStartStage.load() && !g_bTestPlay.load() && g_bWindowed.load() &&
                   g_SceneManager.m_nScene.load() != SceneTitle && !g_bQuit.load() && !g_bQuitting.load() &&
                   !m_bCloseWithoutAsking.load() && !WindowHost::QuitSignalled();
  if (ask) {
    ++m_nCloseQuestions;
    if (TraceOn()) TraceLine("quit-question");
    SuspendAllThreads();
    bool yes = ConfirmQuit(g_SystemSettings.english);
    ResumeAllThreads();
    if (TraceOn()) TraceLine(yes ? "quit-answer yes" : "quit-answer no");
    if (!yes) return;
  }
  // 2. Window placement, in the window modes, unless minimised.
  if (m_host && g_SystemSettings.windowMode != 0 && g_bGameRunning.load() && !g_bQuit.load() &&
      !g_bQuitting.load() && !m_host->IsMinimised()) {
    SaveWindowPlacement(*m_host);
  }
  // 3.
  g_bQuitting.store(1);
  // 4. The stage's waits run on the game thread: ending it ends a wait too.
  EcLogPuts("WM_CLOSE 成功！");
  g_Bgm.StopAll();
  // A worker still working on a busy machine may take seconds to stop: the
  // window goes meanwhile, the user has closed it.
  auto hide = [this] {
    if (m_host) m_host->Hide();
  };
  EndWorker(thLoad, "thLoad", hide);
  EndWorker(thGame, "thGame", hide);
  EcLogPuts("thGame.Exit()");
  OnDestroy();
}

void MainWindow::OnDestroy() {
  if (m_bDestroyed) return;
  m_bDestroyed = true;
  EcLogPuts("WM_DESTROY");
  if (g_bTestPlay.load()) NotifyEditorEnd(1);
  g_hMainWnd.store(0);
  if (m_host) {
    m_host->Queue().Post({0, WM_QUIT, 0, 0});
    m_host->DestroyMainWindow();
    m_host->Queue().Close();
  }
}

std::intptr_t MainWindow::WndProc(const Message& msg) {
  m_bFirstMessage = true;
  // Disabled while a modal dialog runs: the keyboard and the mouse reach the dialog only.
  if (!m_bEnabled.load()) {
    switch (msg.message) {
      case WM_KEYDOWN:
      case WM_KEYUP:
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MOUSEMOVE:
      case WM_SYSCOMMAND:
        return 0;
      default:
        break;
    }
  }
  switch (msg.message) {
    case WM_CREATE:
      m_bCreated = true;
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_MOVE:
      if (m_host) m_clientOnScreen = m_host->ClientRect();
      return 0;
    case WM_SIZE:
    case WM_PAINT:
      return 0;
    case WM_CLOSE:
      // A signal's close (a second start's "Yes", a terminal's interrupt)
      // asks no question: nobody could answer it in time, and the program
      // ends in order with its shutdown saves as a window close does.
      if (msg.lParam == kCloseBySignal || msg.lParam == kCloseByLostDisplay) m_bCloseWithoutAsking = 1;
      // A display gone while the quit question was open: that question is
      // never answered, and this close goes on in its place.
      if (msg.lParam == kCloseByLostDisplay) m_bInClose = false;
      OnClose();
      return 0;
    case WM_ACTIVATEAPP: {
      const bool wasInactive = g_bAppActive.load() == 0;
      if (wasInactive && msg.wParam && GraphicsDirect3D() && !g_bWindowed.load()) {
        SendMainWindowMessage(UM_RESET_DEVICE, 0, 0);
      }
      g_bAppActive.store(msg.wParam ? 1 : 0);
      return 0;
    }
    case WM_KEYDOWN:
      if (msg.wParam == VK_ESCAPE) PostMainWindowMessage(WM_CLOSE);
      return 0;
    case WM_SYSCOMMAND: {
      const auto cmd = static_cast<std::uint32_t>(msg.wParam);
      if ((cmd & 0xFFF0) == SC_SCREENSAVE || (cmd & 0xFFF0) == SC_MONITORPOWER) return 0;
      const std::uint32_t low = cmd & 0xFFFF;
      if (low >= 1 && low <= 20) {
        if (m_host && m_host->IsMaximised()) m_host->Restore();
        SetZoom(static_cast<int>(low));
      }
      return 0;
    }
    case WM_RBUTTONDOWN:
      if (g_bWindowed.load() && m_host) {
        if (m_host->IsMaximised()) m_host->Restore();
        int n = CurrentZoom() + 1;
        if (n > MaxZoom()) n = 1;
        SetZoom(n);
      }
      return 0;
    case UM_RANKING_NAME:
      // The sender of a name entry learns whether the name was confirmed.
      return FinishDialogRequest(msg);
    case UM_OPEN_STAGE:
    case UM_OPEN_REPLAY:
    case UM_SAVE_REPLAY:
    case UM_REPLAY_SAVE_DIALOG:
      FinishDialogRequest(msg);
      return 0;
    case UM_MUSIC_PLAYER:
      if (msg.wParam == 2) return g_Bgm.IsInitialised() ? 1 : 0;
      ServeMusicPlayerRequest(msg.wParam != 0 ? 1 : 0);
      return 0;
    case UM_SE_VOLUME:
      ApplySeVolume(static_cast<int>(msg.wParam));
      return 0;
    case UM_KEYS_SERVED:
      KeyScriptServed(msg.wParam);
      return 0;
    case UM_PLAY_SE:
    case UM_PLAY_BGM:
    case UM_RESET_DEVICE: {
      auto it = m_handlers.find(msg.message);
      if (it != m_handlers.end()) return it->second(msg);
      if (msg.message == UM_PLAY_SE) cSoundEffect::PlayByNumber(static_cast<int>(msg.wParam));
      if (msg.message == UM_PLAY_BGM) ServeBgmRequest(static_cast<int>(msg.wParam), static_cast<int>(msg.lParam));
      // The reset itself runs on the drawing thread at the start of its next frame.
      if (msg.message == UM_RESET_DEVICE) DDRequestRestoreSurface();
      return 0;
    }
    default:
      return 0;
  }
}

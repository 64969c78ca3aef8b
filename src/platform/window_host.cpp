#include "platform/window_host.h"

#include <signal.h>

#include <atomic>

namespace platform {
namespace {
std::atomic<WindowHost*> g_windowHost{nullptr};

// Set by the signal handler, read by the hosts and the modal loops (lock-free: safe in a handler).
std::atomic<int> g_quitSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void NoteQuitSignal(int sig) { g_quitSignal.store(sig); }
}  // namespace

WindowHost* CurrentWindowHost() { return g_windowHost.load(std::memory_order_acquire); }
void SetWindowHost(WindowHost* host) { g_windowHost.store(host, std::memory_order_release); }

bool WindowHost::PostWindowMessage(const Message& msg) {
  if (msg.window == 0) return false;
  return m_queue.Post(msg);
}

bool WindowHost::QuitSignalled() { return g_quitSignal.load() != 0; }

void WindowHost::PostSignalClose() {
  if (QuitSignalled() && !m_signalClosePosted.exchange(true))
    m_queue.Post({MainWindowHandle, WM_CLOSE, 0, kCloseBySignal});
}

void WindowHost::ReopenQueue() {
  m_queue.Reopen();
  m_signalClosePosted = false;
}

void WindowHost::CloseOnQuitSignals() {
  struct sigaction sa {};
  sa.sa_handler = NoteQuitSignal;
  sigemptyset(&sa.sa_mask);
  // The first signal asks; should the program not end, the same signal again
  // ends it as it does by default.
  sa.sa_flags = SA_RESETHAND | SA_RESTART;
  for (int sig : {SIGTERM, SIGINT}) {
    // A signal the starter chose to ignore (a shell's background job and
    // SIGINT) stays ignored.
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) sigaction(sig, &sa, nullptr);
  }
}

HeadlessWindowHost::HeadlessWindowHost(int screenWidth, int screenHeight, int depth)
    : m_screen{0, 0, screenWidth, screenHeight}, m_work{0, 0, screenWidth, screenHeight}, m_depth(depth) {}

int HeadlessWindowHost::MessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                                   std::uint32_t type) {
  return m_boxes.MessageBox(owner, text, caption, type);
}

bool HeadlessWindowHost::CreateMainWindow(int clientWidth, int clientHeight) {
  std::lock_guard lock(m_mutex);
  m_created = true;
  m_x = 100;
  m_y = 100;
  m_clientW = clientWidth;
  m_clientH = clientHeight;
  ReopenQueue();
  return true;
}

void HeadlessWindowHost::DestroyMainWindow() {
  std::lock_guard lock(m_mutex);
  m_created = false;
}

bool HeadlessWindowHost::HasWindow() const {
  std::lock_guard lock(m_mutex);
  return m_created;
}

// Without a window there is no title bar to show the title in.
void HeadlessWindowHost::SetTitle(const std::string&) {}

void HeadlessWindowHost::Show(ShowMode mode) {
  {
    std::lock_guard lock(m_mutex);
    if (mode == ShowMode::Maximised) m_maximised = true;
  }
  // Without a window manager there is no focus to gain: the window counts
  // as active once it is shown.
  m_queue.Post({MainWindowHandle, WM_ACTIVATEAPP, 1, 0});
}

void HeadlessWindowHost::PumpEvents() { PostSignalClose(); }

Rect HeadlessWindowHost::ScreenRect() {
  std::lock_guard lock(m_mutex);
  return m_screen;
}

Rect HeadlessWindowHost::WorkArea() {
  std::lock_guard lock(m_mutex);
  return m_work;
}

int HeadlessWindowHost::DesktopDepth() {
  std::lock_guard lock(m_mutex);
  return m_depth;
}

Rect HeadlessWindowHost::WindowRect() {
  std::lock_guard lock(m_mutex);
  // Without decorations the window is its client area.
  return {m_x, m_y, m_x + m_clientW, m_y + m_clientH};
}

Rect HeadlessWindowHost::ClientRect() {
  std::lock_guard lock(m_mutex);
  return {m_x, m_y, m_x + m_clientW, m_y + m_clientH};
}

void HeadlessWindowHost::SetWindowGeometry(int x, int y, int clientWidth, int clientHeight) {
  std::lock_guard lock(m_mutex);
  m_x = x;
  m_y = y;
  m_clientW = clientWidth;
  m_clientH = clientHeight;
}

bool HeadlessWindowHost::IsMaximised() {
  std::lock_guard lock(m_mutex);
  return m_maximised;
}

// Nothing can minimise a window nobody sees.
bool HeadlessWindowHost::IsMinimised() { return false; }

void HeadlessWindowHost::Restore() {
  std::lock_guard lock(m_mutex);
  m_maximised = false;
}

}  // namespace platform

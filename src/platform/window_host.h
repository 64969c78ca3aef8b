// The desktop side of the main window: creating, placing, showing and
// destroying it, the screen and work area, events turned into window
// messages, and presenting finished frames. Two implementations: SDL (the
// process main thread makes every SDL call) and headless (a virtual screen,
// the last frame kept, boxes answered from a script).
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/window_queue.h"

namespace platform {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

enum class ShowMode { Normal, Maximised, FullScreen };

class WindowHost : public Host {
 public:
  // The handle the system knows the main window by (never 0 once created).
  static constexpr WindowHandle MainWindowHandle = 1;

  WindowQueue& Queue() { return m_queue; }
  bool PostWindowMessage(const Message& msg) override;

  // Creates the main window hidden, with a client area of the given size.
  virtual bool CreateMainWindow(int clientWidth, int clientHeight) = 0;
  virtual void DestroyMainWindow() = 0;
  virtual bool HasWindow() const = 0;
  // The window system's id of the window (the X11 window), 0 headless.
  virtual std::uint64_t NativeId() const { return 0; }
  virtual void SetTitle(const std::string& sjis) = 0;
  virtual void Show(ShowMode mode) = 0;
  // Takes the window off the screen (it still exists): the close has been
  // decided and the program is ending. Window's thread only.
  virtual void Hide() {}

  virtual Rect ScreenRect() = 0;
  // The usable bounds of the display (without panels and docks).
  virtual Rect WorkArea() = 0;
  // Bits per pixel of the desktop; 24-bit X displays count as 32.
  virtual int DesktopDepth() = 0;
  // Outer rectangle and client rectangle, in screen coordinates.
  virtual Rect WindowRect() = 0;
  virtual Rect ClientRect() = 0;
  // Places the outer corner at (x, y) with the given client size.
  virtual void SetWindowGeometry(int x, int y, int clientWidth, int clientHeight) = 0;
  virtual bool IsMaximised() = 0;
  virtual bool IsMinimised() = 0;
  virtual void Restore() = 0;
  virtual void AddSizingBorder() {}
  // Shows or hides the mouse pointer over the window (full-screen play hides
  // it; dialogs over it show it). Any thread; applied by the window's thread.
  virtual void ShowPointer(bool show) {}

  // Turns waiting window-system events into window messages and key states.
  virtual void PumpEvents() = 0;
  // Waits for a window-system event (headless: a queued message), at most ms.
  virtual void WaitEvents(int ms) = 0;

  // SIGTERM and SIGINT ask the program to end: the first one is noted (the
  // program's own handler, with or without a window), and from then on every
  // modal dialog and box ends as cancelled and the main window closes
  // without the quit question (a WM_CLOSE with kCloseBySignal at the next
  // PumpEvents), in order, with the saves of its end. The same signal a
  // second time ends the process at once. A signal the starter chose to
  // ignore stays ignored. For the player's own host only: the handlers are
  // the process's.
  static void CloseOnQuitSignals();
  // Whether a quit signal has come (it stays noted to the end).
  static bool QuitSignalled();

 protected:
  // Posts the signal's WM_CLOSE once per window, when a signal has come.
  void PostSignalClose();
  // A new window: its queue starts empty, a noted signal closes it too.
  void ReopenQueue();

  WindowQueue m_queue;

 private:
  std::atomic<bool> m_signalClosePosted{false};
};

// The window host of the process: set by the shell at start.
WindowHost* CurrentWindowHost();
void SetWindowHost(WindowHost* host);

// Headless: a virtual screen, a window that is only a rectangle, boxes
// recorded and answered from a script.
class HeadlessWindowHost : public WindowHost {
 public:
  HeadlessWindowHost(int screenWidth = 1920, int screenHeight = 1080, int depth = 32);

  int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                 std::uint32_t type) override;

  bool CreateMainWindow(int clientWidth, int clientHeight) override;
  void DestroyMainWindow() override;
  bool HasWindow() const override;
  void SetTitle(const std::string& sjis) override;
  void Show(ShowMode mode) override;
  Rect ScreenRect() override;
  Rect WorkArea() override;
  int DesktopDepth() override;
  Rect WindowRect() override;
  Rect ClientRect() override;
  void SetWindowGeometry(int x, int y, int clientWidth, int clientHeight) override;
  bool IsMaximised() override;
  bool IsMinimised() override;
  void Restore() override;
  // A close asked for by a signal (CloseOnQuitSignals) becomes WM_CLOSE.
  void PumpEvents() override;
  void WaitEvents(int ms) override { m_queue.WaitFor(ms); }

  // Answers the boxes (a run's scripted answers go here).
  HeadlessHost& Boxes() { return m_boxes; }

 private:
  mutable std::mutex m_mutex;
  HeadlessHost m_boxes;
  Rect m_screen, m_work;
  int m_depth;
  bool m_created = false, m_maximised = false;
  int m_x = 0, m_y = 0, m_clientW = 0, m_clientH = 0;
};

}  // namespace platform

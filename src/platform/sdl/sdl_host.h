// The SDL window host. The process main thread (the UI thread) makes every
// SDL call: it creates the window, turns SDL events into window messages and
// key states, snapshots the joysticks, shows message boxes and draws the
// frames other threads hand over. Other threads only queue work for it.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/video/presenter.h"
#include "platform/window_host.h"

namespace platform {

class SdlWindowHost : public WindowHost, public video::Presenter {
 public:
  // assumeActive: count the window as active once shown (a display without
  // a window manager sends no focus events).
  explicit SdlWindowHost(bool assumeActive);
  ~SdlWindowHost() override;

  // Starts SDL's video, events and joysticks; false (with SDL's reason in
  // *error) when there is no display.
  bool Init(std::string* error);

  int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                 std::uint32_t type) override;

  bool CreateMainWindow(int clientWidth, int clientHeight) override;
  void DestroyMainWindow() override;
  bool HasWindow() const override;
  std::uint64_t NativeId() const override;
  void SetTitle(const std::string& sjis) override;
  void Show(ShowMode mode) override;
  void Hide() override;
  Rect ScreenRect() override;
  Rect WorkArea() override;
  int DesktopDepth() override;
  // The display's refresh rate in Hz (60 when SDL does not know it).
  int RefreshRate();
  Rect WindowRect() override;
  Rect ClientRect() override;
  void SetWindowGeometry(int x, int y, int clientWidth, int clientHeight) override;
  bool IsMaximised() override;
  bool IsMinimised() override;
  void Restore() override;
  void AddSizingBorder() override;
  void ShowPointer(bool show) override;
  void PumpEvents() override;
  void WaitEvents(int ms) override;

  // Presenter: any thread hands a finished frame; the UI thread draws it.
  void Show(video::Frame& frame, bool vsync) override;

  // Keeps a copy of what the window shows, read back from the renderer at
  // each drawing (the --dump-frame option of a windowed run).
  void EnableCapture(bool on);
  video::Frame CapturedFrame() const;

  // The frame handed over last (what dialogs are drawn over).
  video::Frame LastFrame() const;
  // UI thread: while a dialog is on the screen (holds nest), frames other
  // threads hand over are not shown over it.
  void HoldHandedFrames(bool hold);

  // Text input of dialogs: while on, committed text and the input method's
  // composition (empty when it ends) are kept as UTF-8, and each posts a
  // TextInputMessage (wParam: its number) in the window's queue among the
  // keys and clicks, so that a dialog takes the text where the user typed it.
  struct TextEvent {
    bool composing = false;
    std::string utf8;
    std::intptr_t number = 0;
  };
  static constexpr std::uint32_t TextInputMessage = WM_APP + 0x100;
  void SetTextInput(bool on);
  // The text of a TextInputMessage; false when it is gone (text input was
  // turned off or on again since).
  bool TakeTextEvent(std::intptr_t number, TextEvent& out);
  // Moves the pointer to a point of the 640x480 logical screen.
  void WarpPointer(int x, int y);

  // Once set, boxes go to this handler (the program's own dialog boxes) on
  // the UI thread while the window exists; texts are Shift-JIS.
  using BoxHandler = std::function<int(const std::string& text, const std::string& caption, std::uint32_t type)>;
  void SetBoxHandler(BoxHandler handler);

  // What ends the run when the display goes away under the window (the X
  // server's connection breaks). From then on the host leaves the window
  // system alone: the window is gone for good, boxes answer as cancelled,
  // frames are dropped and the window's place is the last one known. The
  // handler runs once, on the UI thread, and must end the process (the
  // window system's library is below it on the stack and may not get
  // control back); should it return, or without one, the process ends at
  // once with status 1.
  void SetDisplayLostHandler(std::function<void()> handler);
  bool DisplayLost() const;

 private:
  // The X connection's break, met by any thread.
  static void ConnectionLost();
  // UI thread: runs the handler (never returns), unless it runs already.
  void EndOnLostDisplay();

  struct Impl;
  std::unique_ptr<Impl> m;
};

}  // namespace platform

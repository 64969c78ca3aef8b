// The main window: its procedure on the UI thread serves the window
// messages (closing, activation, zoom), the game side's requests (dialogs,
// sound, music, replay files, device reset) and the editor notices. WM_CLOSE
// is the program's orderly shutdown.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>

#include "audio/sound_effect.h"  // UM_PLAY_SE, UM_PLAY_BGM
#include "platform/messages.h"
#include "platform/window_host.h"
#include "ui/dialog.h"

// The program's own window messages (the two sound requests come with the audio).
enum : std::uint32_t {
  UM_RANKING_NAME = platform::WM_USER + 1,
  UM_OPEN_STAGE = platform::WM_USER + 2,
  UM_OPEN_REPLAY = platform::WM_USER + 3,
  UM_SAVE_REPLAY = platform::WM_USER + 4,
  // The options' music player (wParam 0 release, 1 make, 2 ask whether it
  // is made) and sound-effect volume (wParam the option): the sound and the
  // music belong to the window thread.
  UM_MUSIC_PLAYER = platform::WM_USER + 7,
  UM_SE_VOLUME = platform::WM_USER + 8,
  UM_REPLAY_SAVE_DIALOG = platform::WM_USER + 9,
  UM_RESET_DEVICE = platform::WM_USER + 100,
};

class MainWindow : public ui::FrameworkWindow {
 public:
  using Handler = std::function<std::intptr_t(const platform::Message&)>;

  // Binds the object to the window host (the window exists).
  void Attach(platform::WindowHost* host);
  void Detach();
  platform::WindowHost* Host() const { return m_host; }

  std::intptr_t WndProc(const platform::Message& msg);
  // Serves at most one raised request flag (open stage, open replay, save
  // replay, in this order); always 1.
  int PollRequests();

  int MaxZoom();
  int CurrentZoom();
  void SetZoom(int n);
  void ZoomMaxAndCentre();
  void CentreOnDesktop();

  // The handlers of the dialog requests and the device reset; the front
  // end, the dialogs and the graphics layer install theirs. Without one a
  // dialog request ends as cancelled. A handler given for a sound request
  // replaces the audio's (tests).
  void SetHandler(std::uint32_t message, Handler handler);

  // A modal dialog disables the window while it runs: keys and clicks then
  // reach the dialog alone. Our dialogs are drawn inside the main window, so
  // it is never hidden for them.
  void ShowFrameworkWindow(bool show) override { m_bShown = show; }
  void EnableFrameworkWindow(bool enable) override { m_bEnabled = enable; }

  // Closes without asking (the --frames end of a scripted run).
  std::atomic<std::int32_t> m_bCloseWithoutAsking{0};
  // Counts the questions asked on close (tests).
  std::atomic<std::int32_t> m_nCloseQuestions{0};

 private:
  void OnClose();
  void OnDestroy();
  std::intptr_t FinishDialogRequest(const platform::Message& msg);

  platform::WindowHost* m_host = nullptr;
  bool m_bFirstMessage = false;
  bool m_bCreated = false;
  bool m_bInClose = false;
  // The window is destroyed once: a close that comes later does nothing.
  bool m_bDestroyed = false;
  std::atomic<bool> m_bEnabled{true};
  std::atomic<bool> m_bShown{true};
  platform::Rect m_clientOnScreen;
  std::map<std::uint32_t, Handler> m_handlers;
};

extern MainWindow g_MainWindow;

// The UI thread is the one that called MarkUiThread (the process main thread).
void MarkUiThread();
bool IsUiThread();
// Sends a message to the main window: a direct call on the UI thread; from
// a worker it waits until the UI thread has served it, the worker is asked
// to stop, or the window is gone (result 0).
std::intptr_t SendMainWindowMessage(std::uint32_t msg, std::intptr_t wParam = 0, std::intptr_t lParam = 0);
bool PostMainWindowMessage(std::uint32_t msg, std::intptr_t wParam = 0, std::intptr_t lParam = 0);

// Quit confirmation of the close path; true on Yes.
bool ConfirmQuit(int english);
// Full-screen play hides the mouse pointer and a dialog over it shows it
// (dialog mode on, then off again); a window keeps its pointer.
void DialogPointer(bool dialogOn);

// Editor notices of a test play.
void NotifyEditorStart();
void NotifyEditorEnd(int value);

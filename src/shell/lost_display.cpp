#include "shell/lost_display.h"

#include <cstdio>
#include <cstdlib>

#include "core/report.h"
#include "platform/sdl/sdl_host.h"
#include "shell/entry.h"
#include "shell/main_window.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "shell/state_hash_log.h"
#include "shell/trace_log.h"

using namespace platform;

namespace {

// Runs on the UI thread, with the window system's library below it on the
// stack: it never returns.
[[noreturn]] void EndOnLostDisplay() {
  ReportPuts("Display : the display went away (its connection broke); the game ends as closed");
  if (TraceOn()) TraceLine("display-lost");
  // Once the end has begun its saves are made or being made below this.
  if (!ExitGameStarted()) {
    if (g_bGameRunning.load()) {
      // The close of a window closed from outside: no question, the
      // window's last known place saved, the game thread stopped (a frame
      // it was drawing is let go), the window destroyed once.
      g_MainWindow.WndProc({WindowHost::MainWindowHandle, WM_CLOSE, 0, kCloseByLostDisplay});
      ExitGame();
    } else {
      // Still starting: the start ends as a refused one does.
      ExitGame();
      if (g_bTestPlay.load()) NotifyEditorEnd(0);
    }
  }
  const char* how = !g_bGameRunning.load()        ? "the game did not start"
                    : g_bWorkerLeftRunning.load() ? "a worker did not stop, and the game ended without its saves"
                                                  : "the game ended with its saves";
  std::fprintf(stderr, "morvane-player: the display went away; %s (see Report_Game.txt)\n", how);
  CloseStateHashLog();
  CloseTrace();
  std::fflush(nullptr);
  std::_Exit(ExitFailed);
}

}  // namespace

void EndRunOnLostDisplay(SdlWindowHost& host) { host.SetDisplayLostHandler([] { EndOnLostDisplay(); }); }

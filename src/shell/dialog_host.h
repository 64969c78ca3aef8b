// The shell's side of the dialog toolkit: the modal host over the window
// host (window-system events and the game's sent messages served inside
// modal loops, frames shown over the last game frame), the program's own
// message boxes once the window exists, and the UI script of a run.
#pragma once
#include <string>

namespace platform {
class WindowHost;
class SdlWindowHost;
}  // namespace platform

// Installs the modal host for a window host (sdl: the same host when it is
// an SDL window, for text input, boxes and pointer moves); null uninstalls.
void InstallDialogHost(platform::WindowHost* host, platform::SdlWindowHost* sdl);
// Loads the UI script of a run (UTF-8 path); false with the reason.
bool LoadUiScriptFile(const std::string& utf8Path, std::string* error);
// At the end of a run: a line for every script step nobody took; true when none.
bool ReportUnusedUiScript();
// Moves the pointer over a point of the logical screen (dialogs rest it on their default button).
void WarpDialogPointer(int x, int y);

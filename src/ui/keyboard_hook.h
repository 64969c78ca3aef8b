// The keyboard hook of the game's dialogs, one per program: the first game
// dialog that runs installs it and removes it when it ends. It forwards
// some keys to the dialog as a message of its own besides the focused
// control, keeps whether Control is held, and swallows Escape on the way to
// a window of the system (a file dialog, a message box) while installed.
#pragma once

namespace ui {

class KeyboardHook {
 public:
  static bool Installed();
  // Installs the hook unless it is there: true when this call installed it.
  static bool Install();
  // Removes the hook; Control counts as let go.
  static void Uninstall();
  static bool ControlHeld();
  static void SetControlHeld(bool held);
  // The keys forwarded to the dialog as well (space, arrows, delete, F1 to F8).
  static bool IsForwardKey(int vk);
};

}  // namespace ui

// The program's windows besides its dialogs (the main window), which a
// modal dialog hides or disables while it runs.
#pragma once
#include <vector>

namespace ui {

class FrameworkWindow {
 public:
  virtual ~FrameworkWindow() = default;
  virtual void ShowFrameworkWindow(bool show) = 0;
  virtual void EnableFrameworkWindow(bool enable) = 0;
};

// The program's framework windows (not owned). Hiding and disabling nest:
// a window is shown (enabled) again when every dialog that hid (disabled)
// it has ended.
class WindowSet {
 public:
  void Add(FrameworkWindow* w);
  void Remove(FrameworkWindow* w);
  void ShowAll(bool show);
  void EnableAll(bool enable);

 private:
  std::vector<FrameworkWindow*> m_windows;
  int m_hidden = 0;
  int m_disabled = 0;
};
WindowSet& ProgramWindows();

}  // namespace ui

/*
 * Keeps non-owned framework windows and counts nested hide and disable requests, pushing the
 * resulting state to every listed window on each request.
 */
#include "ui/window_set.h"

#include <algorithm>

namespace ui {

void WindowSet::Add(FrameworkWindow* w) {
  if (w && std::find(m_windows.begin(), m_windows.end(), w) == m_windows.end()) m_windows.push_back(w);
}

void WindowSet::Remove(FrameworkWindow* w) { std::erase(m_windows, w); }

void WindowSet::ShowAll(bool show) {
  // The count is clamped at zero, so a surplus show never makes a later hide need two shows.
  m_hidden = std::max(0, m_hidden + (show ? -1 : 1));
  const bool shown = m_hidden == 0;
  for (FrameworkWindow* w : m_windows) w->ShowFrameworkWindow(shown);
}

void WindowSet::EnableAll(bool enable) {
  m_disabled = std::max(0, m_disabled + (enable ? -1 : 1));
  const bool enabled = m_disabled == 0;
  for (FrameworkWindow* w : m_windows) w->EnableFrameworkWindow(enabled);
}

WindowSet& ProgramWindows() {
  static WindowSet set;
  return set;
}

}  // namespace ui

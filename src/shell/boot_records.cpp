/*
 * Defines the shell's two user records. Each constructor registers its fields in storage order,
 * then clears them. WindowPlacement::Read clamps the stored corner into limits kept in atomics,
 * which SetScreenLimits must fill before loading.
 */
#include "shell/boot_records.h"

#include <atomic>

BootSettings g_BootSettings;
WindowPlacement g_WindowPlacement;

namespace {
// Until SetScreenLimits runs, a read clamps into 640 x 480.
std::atomic<int> g_fullWidth{640};
std::atomic<int> g_fullHeight{480};
}  // namespace

BootSettings::BootSettings() {
  RegisterFields(RecordVersion);
  Clear();
  // Clear resets the fields, so the defaults are set again after it: Direct3D, and ask at
  // start-up.
  m_nDrawMode = 1;
  m_bDoNotAsk = 0;
}

void BootSettings::RegisterFields(int version) {
  ClearFieldTables();
  AddInt(&m_nDrawMode);
  AddInt(&m_bDoNotAsk);
}

WindowPlacement::WindowPlacement() {
  RegisterFields(RecordVersion);
  Clear();
}

void WindowPlacement::RegisterFields(int version) {
  ClearFieldTables();
  AddInt(&m_nX);
  AddInt(&m_nY);
  AddInt(&m_nWidth);
  AddInt(&m_nHeight);
  AddInt(&m_bMaximised);
}

void WindowPlacement::Read(RecordFile& f) {
  DataRecord::Read(f);
  const int w = g_fullWidth.load(), h = g_fullHeight.load();
  if (m_nX < 0) m_nX = 0;
  if (m_nX > w) m_nX = w;
  if (m_nY < 0) m_nY = 0;
  if (m_nY > h) m_nY = h;
}

void WindowPlacement::SetScreenLimits(int fullScreenWidth, int fullScreenHeight) {
  g_fullWidth = fullScreenWidth;
  g_fullHeight = fullScreenHeight;
}

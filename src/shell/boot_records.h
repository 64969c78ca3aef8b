// The two user records of the shell: the drawing-mode choice
// ("user_data\Boot.dat") and the window placement ("user_data\Window.dat").
#pragma once
#include <cstdint>

#include "core/record.h"

class BootSettings : public DataRecord {
 public:
  BootSettings();
  void RegisterFields(int version) override;

  std::int32_t m_nDrawMode = 1;  // 1 Direct3D, 0 DirectDraw
  std::int32_t m_bDoNotAsk = 0;  // 1: start-up does not ask
};

class WindowPlacement : public DataRecord {
 public:
  WindowPlacement();
  void RegisterFields(int version) override;
  // Reads the record, then pulls x and y back into 0 .. the screen's
  // full-screen client size (set by the shell before loading).
  void Read(RecordFile& f) override;

  std::int32_t m_nX = 0;
  std::int32_t m_nY = 0;
  std::int32_t m_nWidth = 0;
  std::int32_t m_nHeight = 0;
  std::int32_t m_bMaximised = 0;

  // The limits Read clamps x and y into.
  static void SetScreenLimits(int fullScreenWidth, int fullScreenHeight);
};

extern BootSettings g_BootSettings;
extern WindowPlacement g_WindowPlacement;

inline constexpr const char* BootSettingsPath = "user_data\\Boot.dat";
inline constexpr const char* WindowPlacementPath = "user_data\\Window.dat";
inline constexpr const char* KeyConfigPath = "user_data\\KeyConfig.dat";

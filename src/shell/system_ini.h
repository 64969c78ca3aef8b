// "System.ini": the machine-level settings of the player. The eleven main
// keys and their defaults come from the project's system data (its list of
// boot keys); the four "Replay_" keys are fixed here. Nothing writes the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One boot key of the system data: the key as written in the file and its
// default (a number, or a text for the start stage).
struct SystemIniKey {
  std::int32_t valueKind = 0;  // 0 number, 1 text
  std::int32_t value = 0;
  std::string key;
  std::string text;
};

// A "Replay_" key: given or not, and its value.
struct ReplayIniKey {
  std::int32_t present = 0;
  std::int32_t value = 0;
};

struct SystemSettings {
  std::int32_t direct3D = 0;       // "Direct3D"
  std::int32_t windowMode = 0;     // "WindowMode"
  std::int32_t colorBits = 0;      // "Bpp"
  std::int32_t vsync = 0;          // "VSync"
  std::int32_t d3dFontCache = 0;   // "D3D_FontCache"
  std::int32_t ddFontCache = 0;    // "DD_FontCache"
  std::int32_t videoStretch = 0;   // "DD_VideoStretch"
  std::int32_t showFps = 0;        // "ShowFps"
  std::int32_t english = 0;        // "English"
  std::int32_t midiDevice = 0;     // "Midi_DirectMusic"
  std::string startStage;          // "FreeStage", fewer than 260 bytes
  ReplayIniKey replayOn;                  // "Replay_On"
  ReplayIniKey replayAutoSave;            // "Replay_AutomaticSave"
  ReplayIniKey replayOrder;               // "Replay_PlaybackOrder"
  ReplayIniKey replayMessageProgress;     // "Replay_AutomaticMessageProgress"
};

// The longest start-stage path the settings hold (the member is 260 bytes).
inline constexpr int StartStageCapacity = 260;

// Fills the settings from the boot keys: positions 0-7 the first eight
// members, 9 English, 10 the MIDI device, 8 the start stage; replay keys absent.
void SetSystemIniDefaults(SystemSettings& settings, const std::vector<SystemIniKey>& keys);

// Reads "System.ini" over the settings. 1 when the file was read up to its
// "Exit" line, a NUL byte in a key or the line limit (a NUL in a value ends
// that value only); 0 when it cannot be opened or ends early (the caller
// then applies the defaults again).
int ReadSystemIni(const char* path, SystemSettings& settings, const std::vector<SystemIniKey>& keys);
// The same on bytes in memory (the file's content).
int ParseSystemIni(const std::string& bytes, SystemSettings& settings, const std::vector<SystemIniKey>& keys);

// The settings of the process.
extern SystemSettings g_SystemSettings;

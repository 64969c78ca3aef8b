// Input devices: each frame the keyboard and the first gamepad become a
// direction word, a button word and a numeric direction code, with the run
// histories the flows' key conditions read and the menu filters the scenes
// apply. An optional key configuration remaps directions and buttons.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/checked.h"

// Direction bits and the numeric direction codes (keypad layout, 5 = none).
enum : std::int16_t { DirLeft = 1, DirRight = 2, DirUp = 4, DirDown = 8 };

struct KeyHistoryEntry {
  std::int32_t state = 0;  // 0 released, 1 pressed
  std::int32_t count = 0;  // frames the state has lasted
};
using KeyHistory = std::array<KeyHistoryEntry, 32>;  // newest first

class InputDevice {
 public:
  static constexpr int DirectionHistories = 10;
  static constexpr int ButtonHistories = 9;

  InputDevice() { Init(); }

  std::int16_t m_wDirection = 0;  // bits 1 left, 2 right, 4 up, 8 down
  std::int16_t m_wButton = 0;     // bits 0x01..0x80 = buttons 1..8
  std::int16_t m_wRepeat = 0;     // this frame's and the previous frame's direction nibbles
  std::array<KeyHistory, DirectionHistories> m_DirHistory{};
  std::array<KeyHistory, ButtonHistories> m_ButtonHistory{};
  std::int32_t m_nDirCode = 5;
  std::int32_t m_nRepeatH = 0, m_nRepeatV = 0;
  std::int32_t m_nRepeatDelay = 0, m_nRepeatInterval = 0;
  std::int32_t m_bLatch = 0;
  std::array<std::int16_t, 8> m_JoyButtonMask{};
  std::array<std::int16_t, 8> m_JoyFurtherMask{};
  std::int32_t m_bJoyPresent = 0;
  std::int32_t m_nJoyId = 0;
  std::int32_t m_bJoyHasPov = 0;
  std::int32_t m_nXLow = 0, m_nXHigh = 0, m_nYLow = 0, m_nYHigh = 0;

  // Reads the device: sources bit 1 the gamepad, bit 2 the keyboard.
  int Poll(int index, int sources, int repeat);
  // The device's state for a configured code: 256/512/1024/2048 the four
  // direction bits, any other code a mask of the button word.
  int TestCode(int code) const;

  void SetDefaultButtonMasks();
  void UpdateKeyHistories();
  static void UpdateKeyHistory(KeyHistory& history, int word, int code, bool byMask);
  void ClearKeyHistories();
  void Init();
  void Reset();

  void SetRepeat(int delay, int interval);
  void RepeatStep();
  void FilterHeld(int mask);

  void SaveState(InputDevice& other) const;
  void RestoreState(const InputDevice& other);
};

// "user_data\KeyConfig.dat": 12 entries {int32 source, int16 code, int16
// reserved} (left, right, up, down, buttons 1-8), the entry count, the number
// of players and the in-use flag, 108 bytes little-endian.
struct KeyConfigEntry {
  std::int32_t source = 0;  // 8 keyboard, else an input device index
  std::int16_t code = 0;
  std::int16_t reserved = 0;
};

struct KeyConfig {
  static constexpr int Bytes = 108;
  static constexpr int MaxEntries = 12;
  static constexpr int KeyboardSource = 8;
  std::array<KeyConfigEntry, MaxEntries> entries{};
  std::int32_t count = 0;
  std::int32_t players = 0;
  std::int32_t inUse = 0;

  // Decodes the leading bytes of a file over the current content (a short
  // file changes only what it holds), then clamps the count to 12 and the
  // players to 0..1.
  void Decode(const std::uint8_t* bytes, std::size_t size);
  std::vector<std::uint8_t> Encode() const;
};

extern KeyConfig g_KeyConfig;
extern CheckedArray<InputDevice> g_InputDevices;

// Reads the file into the configuration; 0 when it cannot be opened.
int ReadInputConfigRecord(const char* path, KeyConfig& config);
void SetDefaultKeyAssignment(KeyConfig& config);
int IsConfiguredKeyDown(const CheckedArray<InputDevice>& devices, const KeyConfig& config, int entry);
int ApplyKeyConfig(CheckedArray<InputDevice>& devices, const KeyConfig& config, int repeat);

// Gamepad assignment: rescans when a gamepad went away, and without one
// after 4 seconds without any input. The scan state lasts from frame to frame.
struct JoystickScan {
  int previousCount = 0;
  int countdown = 0;
};
void EnumerateJoysticks(int fps, CheckedArray<InputDevice>& devices, JoystickScan& scan);

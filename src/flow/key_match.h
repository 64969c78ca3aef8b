// Key conditions: a flow's sequence of key conditions is matched against
// the recent input of an input device, newest condition first, over the
// per-pattern run histories, with a tolerance in frames, an optional mirror
// for characters facing left and an edge or repeat mode.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/checked.h"

class FlowDef;
class KeyCondition;

inline constexpr int kKeyPatterns = 19;     // 0..9 direction patterns, 10..18 button patterns
inline constexpr int kKeyHistoryRuns = 32;  // runs per pattern, newest first

// One run of a pattern's history: active while the pattern was held, and
// how many frames the run lasted.
struct KeyRun {
  std::int32_t active = 0;
  std::int32_t frames = 0;
};

// The run histories of one input device. The input library's device
// implements this through a small adapter.
class KeyHistories {
 public:
  virtual ~KeyHistories() = default;
  // pattern 0..18, index 0..31 (0 the newest run).
  virtual KeyRun Run(int pattern, int index) const = 0;
};

// The histories of an input device that keeps them as two arrays of
// 32-run histories, ten direction patterns (m_DirHistory) and nine button
// patterns (m_ButtonHistory), each run {state, count}, newest first.
template <class Device>
class DeviceKeyHistories : public KeyHistories {
 public:
  explicit DeviceKeyHistories(const Device& device) : m_device(device) {}
  KeyRun Run(int pattern, int index) const override {
    if (index < 0 || index >= kKeyHistoryRuns || pattern < 0 || pattern >= kKeyPatterns) return KeyRun{};
    const auto& run = pattern < 10 ? m_device.m_DirHistory[static_cast<std::size_t>(pattern)][static_cast<std::size_t>(index)]
                                   : m_device.m_ButtonHistory[static_cast<std::size_t>(pattern - 10)][static_cast<std::size_t>(index)];
    return KeyRun{run.state, run.count};
  }

 private:
  const Device& m_device;
};

// A flow's key state: held (repeat mode: the last test matched) and edge
// (the key conditions matched at the previous test).
struct FlowKeyState {
  std::int32_t keyHeld = 0;
  std::int32_t keyEdge = 0;
};

// One key condition against the current key states only (the newest run of
// each pattern; no durations, no mirror).
int TestKeyCondition(const KeyHistories& input, const KeyCondition& condition);

// Matches the key conditions of def against the histories. facesLeft: the
// executing character faces left (mirrors conditions with the mirror flag).
// compat669: the later-condition look of a forward match is skipped.
int MatchInputCommand(const KeyHistories& input, FlowDef& def, const FlowKeyState& state, bool facesLeft,
                      bool compat669);

// The key test of firing. holdSwitch is set when the executor must mark
// the flow's switch held and released this frame (edge mode, trigger 0
// with a switch, keys still held after a match).
int TestFlowKeys(const KeyHistories& input, FlowDef& def, FlowKeyState& state, bool facesLeft, bool compat669,
                 bool& holdSwitch);

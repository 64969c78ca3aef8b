// Gamepads as the system reads them: numbered joysticks with two axes
// (0..65535), up to 32 buttons as bits, and a point-of-view hat in
// hundredths of a degree (0xFFFF centred). The UI thread snapshots the real
// devices; the game thread reads the snapshots. Tests fill them by hand.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

inline constexpr std::uint32_t JoyPovCentred = 0xFFFF;

struct JoystickPos {
  std::uint32_t x = 32767;
  std::uint32_t y = 32767;
  std::uint32_t buttons = 0;
  std::uint32_t pov = JoyPovCentred;
};

struct JoystickCaps {
  std::uint32_t xMin = 0, xMax = 65535;
  std::uint32_t yMin = 0, yMax = 65535;
  bool hasPov = false;
};

// The joystick snapshots of the process: ids 0..NumDevs()-1; an id whose
// device is gone answers no position.
class JoystickTable {
 public:
  int NumDevs() const;
  bool GetPos(int id, JoystickPos& out) const;
  bool GetCaps(int id, JoystickCaps& out) const;

  // Writers: the UI thread (or a test).
  void SetCount(int n);
  void Set(int id, const JoystickPos& pos, const JoystickCaps& caps);
  void Remove(int id);  // the device answers no more

 private:
  struct Slot {
    bool present = false;
    JoystickPos pos;
    JoystickCaps caps;
  };
  mutable std::mutex m_mutex;
  std::vector<Slot> m_slots;
};

JoystickTable& Joysticks();

// SDL's axis value (-32768..32767) as a position 0..65535.
inline std::uint32_t AxisToPos(int value) {
  int v = value + 32768;
  if (v < 0) v = 0;
  if (v > 65535) v = 65535;
  return static_cast<std::uint32_t>(v);
}

}  // namespace platform

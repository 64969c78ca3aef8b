// The display's refresh as a clock: the window shows no vertical blank of its
// own, so the presenters wait for the refreshes of a 60 Hz display kept on
// the platform clock. Refresh k falls at a start + k * 1000 / 60 ms, whatever
// the frames do. A frame that waits for the display is shown at the next
// refresh that comes once it is ready, as on a real display: a frame that
// comes late has missed the refreshes before it and takes none of them
// afterwards, so a late frame never makes the next ones follow it at once.
// A busy machine then loses refreshes and the game runs slower, as it would
// on a display.
#pragma once
#include <cstdint>
#include <mutex>

namespace platform::video {

inline constexpr unsigned kDisplayRefreshHz = 60;

class DisplayClock {
 public:
  explicit DisplayClock(unsigned hz = kDisplayRefreshHz) : m_hz(hz == 0 ? 1 : hz) {}
  // Asked in a loop by a frame that waits for the display. The first call of
  // a wait picks the refresh the frame is shown at: the first one not taken
  // yet that falls in this millisecond or later. True when that refresh has
  // come (it is taken then); false while it lies ahead. The very first call
  // starts the schedule and is due at once.
  bool RefreshDue();
  // The number of the refresh last taken (0 for the start of the schedule).
  std::uint64_t LastRefresh();
  // The frame last shown at a refresh: the refresh, and the platform clock's
  // readings when the frame was ready (its wait's first call) and when its
  // refresh was taken, the two moments the refresh was picked on.
  struct Shown {
    std::uint64_t refresh = 0;
    std::uint32_t readyMs = 0, shownMs = 0;
  };
  Shown LastShown();

 private:
  const unsigned m_hz;
  std::mutex m_mutex;  // the game thread and a wait thread's frame loop share the display
  bool m_started = false;
  bool m_waiting = false;     // a frame has picked its refresh (m_next) and waits for it
  std::uint32_t m_start = 0;  // platform clock reading of refresh 0 of the current second
  std::uint64_t m_seconds = 0;  // whole seconds the start has moved on
  std::uint32_t m_next = 0;   // the first refresh, within that second, not taken yet
  std::uint64_t m_last = 0;
  std::uint32_t m_readyMs = 0;  // when the waiting frame became ready
  Shown m_shown;
};

// The display the game's frames are shown on.
DisplayClock& TheDisplay();

}  // namespace platform::video

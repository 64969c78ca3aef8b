// The display's refresh as a clock: the window shows no vertical blank of its
// own, so the presenters wait for the refreshes of a 60 Hz display kept on
// the platform clock. Refresh k falls at a start + k * 1000 / 60 ms; a frame
// that waits for the display takes the next refresh it has not taken yet.
// A frame that comes late takes the refresh it missed at once, so that the
// next frames catch the schedule up again and a busy moment costs the game
// no speed; after a stall of more than a few refreshes (a stage loading)
// the missed refreshes are dropped and the schedule starts again, so the
// game never races to make up for it.
#pragma once
#include <cstdint>
#include <mutex>

namespace platform::video {

inline constexpr unsigned kDisplayRefreshHz = 60;

class DisplayClock {
 public:
  explicit DisplayClock(unsigned hz = kDisplayRefreshHz) : m_hz(hz == 0 ? 1 : hz) {}
  // True when the next refresh has come (it is taken then); false while it
  // lies ahead. The first call starts the schedule and is due at once.
  bool RefreshDue();

  // How many refreshes (a quarter of a second) a late frame may still take
  // at once.
  static constexpr std::uint32_t kMaxBacklog = 15;

 private:
  const unsigned m_hz;
  std::mutex m_mutex;  // the game thread and a wait thread's frame loop share the display
  bool m_started = false;
  std::uint32_t m_start = 0;  // platform clock reading of refresh 0 of the current second
  std::uint32_t m_next = 0;   // the refresh the next frame waits for, within that second
};

// The display the game's frames are shown on.
DisplayClock& TheDisplay();

}  // namespace platform::video

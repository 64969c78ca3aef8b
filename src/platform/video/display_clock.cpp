#include "platform/video/display_clock.h"

#include "platform/clock.h"

namespace platform::video {

bool DisplayClock::RefreshDue() {
  std::lock_guard lock(m_mutex);
  const std::uint32_t now = platform::NowMs();
  if (!m_started) {
    m_started = true;
    m_start = now;
    m_next = 1;
    return true;
  }
  // Whole milliseconds against refresh times in thousandths of a refresh
  // period: refresh k is due once elapsed * hz >= k * 1000, without rounding.
  const std::uint64_t elapsed = static_cast<std::uint32_t>(now - m_start);
  const std::uint64_t scaled = elapsed * m_hz;
  if (scaled < std::uint64_t(m_next) * 1000u) return false;
  if (scaled >= std::uint64_t(m_next + kMaxBacklog) * 1000u) {
    // A stall: its refreshes are gone; the schedule starts again from now.
    m_start = now;
    m_next = 1;
    return true;
  }
  // The start moves on a whole second at a time, so the count stays small
  // and the schedule keeps its phase.
  if (++m_next > m_hz) {
    m_start += 1000u;
    m_next -= m_hz;
  }
  return true;
}

DisplayClock& TheDisplay() {
  static DisplayClock display;
  return display;
}

}  // namespace platform::video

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
    m_shown = {0, now, now};
    return true;
  }
  // Whole milliseconds against refresh times in thousandths of a refresh
  // period: refresh k is seen from the millisecond in which it falls on, that
  // is once elapsed * hz >= k * 1000, without rounding.
  const std::uint64_t scaled = std::uint64_t(static_cast<std::uint32_t>(now - m_start)) * m_hz;
  if (!m_waiting) {
    // The frame is ready: refreshes that fell before this millisecond are
    // gone. The first one left is the first k with k * 1000 > scaled - hz.
    m_waiting = true;
    m_readyMs = now;
    if (scaled >= m_hz) {
      const std::uint64_t first = (scaled - m_hz) / 1000u + 1u;
      if (first > m_next) m_next = static_cast<std::uint32_t>(first);
    }
  }
  if (scaled < std::uint64_t(m_next) * 1000u) return false;
  m_waiting = false;
  m_last = m_seconds * m_hz + m_next;
  m_shown = {m_last, m_readyMs, now};
  // The start moves on a whole second at a time, so the count stays small
  // and the schedule keeps its phase.
  ++m_next;
  while (m_next > m_hz) {
    m_start += 1000u;
    m_next -= m_hz;
    ++m_seconds;
  }
  return true;
}

std::uint64_t DisplayClock::LastRefresh() {
  std::lock_guard lock(m_mutex);
  return m_last;
}

DisplayClock::Shown DisplayClock::LastShown() {
  std::lock_guard lock(m_mutex);
  return m_shown;
}

DisplayClock& TheDisplay() {
  static DisplayClock display;
  return display;
}

}  // namespace platform::video

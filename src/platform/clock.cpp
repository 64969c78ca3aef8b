/*
 * Routes the free clock functions to the installed clock, or to a function-local SystemClock when
 * none is set. The pointer is stored with release and loaded with acquire, so a clock installed on
 * one thread is seen fully built by the others. FrameClock moves its virtual time on by each pacer
 * wait and, when paced, sleeps until a wall-clock deadline that advances by the same amount.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace platform {
namespace {

SystemClock& BuiltinClock() {
  static SystemClock clock;
  return clock;
}

std::atomic<Clock*> g_clock{nullptr};

Clock& Current() {
  Clock* c = g_clock.load(std::memory_order_acquire);
  return c ? *c : BuiltinClock();
}

}  // namespace

std::uint32_t NowMs() { return Current().NowMs(); }
void SleepMs(std::uint32_t ms) { Current().SleepMs(ms); }
void PaceMs(std::uint32_t ms) { Current().PaceMs(ms); }
bool Unpaced() { return Current().Unpaced(); }
bool FrameTime() { return Current().FrameTime(); }

void SetClock(Clock* clock) { g_clock.store(clock, std::memory_order_release); }

std::uint32_t SystemClock::NowMs() {
  auto t = std::chrono::steady_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t).count();
  // Only the low 32 bits are kept, so the count wraps modulo 2^32.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

void SystemClock::SleepMs(std::uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {
std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
// How far the wall clock may run ahead of the frame time before the paced
// frame clock stops making it up: about a frame, as the system's own pacer,
// which never makes up a late frame.
constexpr std::int64_t kMaxLagMs = 20;
}  // namespace

FrameClock::FrameClock(bool paced, std::uint32_t start) : m_paced(paced), m_now(start) {}

void FrameClock::SleepMs(std::uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void FrameClock::PaceMs(std::uint32_t ms) {
  // Frame time moves on first, paced or not.
  m_now.fetch_add(ms);
  if (!m_paced) return;
  std::int64_t due;
  {
    std::lock_guard lock(m_mutex);
    const std::int64_t wall = SteadyMs();
    // After a 100 ms stall the deadline restarts from now, so the next frames are not run back to
    // back to make up the lag.
    if (!m_wallStarted || wall - m_wallDue > kMaxLagMs) {
      m_wallStarted = true;
      m_wallDue = wall;
    }
    m_wallDue += ms;
    due = m_wallDue;
  }
  // The sleep happens outside the mutex.
  const std::int64_t wait = due - SteadyMs();
  if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
}

}  // namespace platform

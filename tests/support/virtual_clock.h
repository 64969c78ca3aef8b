// Clocks for tests: virtual time that moves only when a test (or a sleep)
// moves it, and a scope that installs a clock for the whole process.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/clock.h"

namespace testkit {

// Virtual time: SleepMs advances the time at once (and yields, so that other
// threads still make progress); tests set and advance it at will.
class VirtualClock : public platform::Clock {
 public:
  explicit VirtualClock(std::uint32_t start = 0) : m_now(start) {}
  std::uint32_t NowMs() override { return m_now.load(); }
  void SleepMs(std::uint32_t ms) override {
    m_sleeps.fetch_add(1);
    m_now.fetch_add(ms);
    std::this_thread::yield();
  }

  void Set(std::uint32_t now) { m_now.store(now); }
  void Advance(std::uint32_t ms) { m_now.fetch_add(ms); }
  // Number of SleepMs calls so far.
  std::uint32_t Sleeps() const { return m_sleeps.load(); }

 private:
  std::atomic<std::uint32_t> m_now;
  std::atomic<std::uint32_t> m_sleeps{0};
};

// Installs a clock for the lifetime of this object, then the system clock
// again (tests install one clock at a time).
class ScopedClock {
 public:
  explicit ScopedClock(platform::Clock* clock) { platform::SetClock(clock); }
  ~ScopedClock() { platform::SetClock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace testkit

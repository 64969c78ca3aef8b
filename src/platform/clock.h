// The millisecond clock of the system: a 32-bit count that wraps after about
// 49.7 days, and sleep. Both go through one installable clock, so tests run
// frame pacing and time-outs on virtual time without waiting.
#pragma once
#include <atomic>
#include <cstdint>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint32_t NowMs() = 0;
  virtual void SleepMs(std::uint32_t ms) = 0;
};

// Milliseconds since an arbitrary start; wraps modulo 2^32.
std::uint32_t NowMs();
// Sleeps at least ms milliseconds; 0 gives up the rest of the time slice.
void SleepMs(std::uint32_t ms);

// Installs a clock for the whole process (not owned, thread-safe); nullptr
// restores the system clock. The installed clock must outlive every use.
void SetClock(Clock* clock);

// The real clock: a monotonic count in milliseconds.
class SystemClock : public Clock {
 public:
  std::uint32_t NowMs() override;
  void SleepMs(std::uint32_t ms) override;
};

// Virtual time: SleepMs advances the time at once (and yields, so that other
// threads still make progress); tests set and advance it at will.
class VirtualClock : public Clock {
 public:
  explicit VirtualClock(std::uint32_t start = 0) : m_now(start) {}
  std::uint32_t NowMs() override { return m_now.load(); }
  void SleepMs(std::uint32_t ms) override;

  void Set(std::uint32_t now) { m_now.store(now); }
  void Advance(std::uint32_t ms) { m_now.fetch_add(ms); }
  // Number of SleepMs calls so far.
  std::uint32_t Sleeps() const { return m_sleeps.load(); }

 private:
  std::atomic<std::uint32_t> m_now;
  std::atomic<std::uint32_t> m_sleeps{0};
};

// Installs a clock for the lifetime of this object and restores the previous
// one afterwards.
class ScopedClock {
 public:
  explicit ScopedClock(Clock* clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* m_previous;
};

}  // namespace platform

// The millisecond clock of the system: a 32-bit count that wraps after about
// 49.7 days, and sleep. Both go through one installable clock, so tests run
// frame pacing and time-outs on virtual time without waiting.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint32_t NowMs() = 0;
  virtual void SleepMs(std::uint32_t ms) = 0;
  // The wait of a frame pacer until its next frame is due; a plain sleep
  // unless the clock counts frame time of its own.
  virtual void PaceMs(std::uint32_t ms) { SleepMs(ms); }
  // True when nothing waits for the wall clock (a run as fast as it can go).
  virtual bool Unpaced() const { return false; }
  // True when the game's time is frame time (a headless run): it moves on
  // only while a frame pacer waits.
  virtual bool FrameTime() const { return false; }
};

// Milliseconds since an arbitrary start; wraps modulo 2^32.
std::uint32_t NowMs();
// Sleeps at least ms milliseconds; 0 gives up the rest of the time slice.
void SleepMs(std::uint32_t ms);
// The frame pacers' wait (they poll the clock in 1 ms steps until a frame
// is due): the only wait that moves a frame clock on.
void PaceMs(std::uint32_t ms);
// Whether the installed clock runs frames without waiting for the wall clock.
bool Unpaced();
// Whether the installed clock counts frame time (a headless run).
bool FrameTime();

// Installs a clock for the whole process (not owned, thread-safe); nullptr
// restores the system clock. The installed clock must outlive every use.
void SetClock(Clock* clock);

// The real clock: a monotonic count in milliseconds.
class SystemClock : public Clock {
 public:
  std::uint32_t NowMs() override;
  void SleepMs(std::uint32_t ms) override;
};

// The clock of a headless run: the game sees frame time, which moves on only
// while a frame pacer waits, so every reading the game takes (frame pacing,
// the frame-rate meter, the seed of a stage, the frame work time) follows
// from the frames run and not from how fast the machine ran them. Paced, each
// pacer wait also waits for the wall clock to catch up with the frame time
// (no catch-up of more than a frame after a stall); unpaced, nothing waits.
// Every other sleep is a real one and leaves the frame time as it is: a
// thread waiting for another does not make game time pass.
class FrameClock : public Clock {
 public:
  explicit FrameClock(bool paced, std::uint32_t start = 0);
  std::uint32_t NowMs() override { return m_now.load(); }
  void SleepMs(std::uint32_t ms) override;
  void PaceMs(std::uint32_t ms) override;
  bool Unpaced() const override { return !m_paced; }
  bool FrameTime() const override { return true; }

 private:
  const bool m_paced;
  std::atomic<std::uint32_t> m_now;
  // Paced: the wall-clock moment (steady milliseconds) the frame time has
  // reached; the pacers run on one thread at a time.
  std::mutex m_mutex;
  std::int64_t m_wallDue = 0;
  bool m_wallStarted = false;
};

}  // namespace platform

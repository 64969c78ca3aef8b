#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/virtual_clock.h"
#include "platform/clock.h"

TEST(Clock, VirtualTimeAdvancesBySleepAndWraps) {
  testkit::VirtualClock clock(0xFFFFFFF0u);
  {
    testkit::ScopedClock use(&clock);
    EXPECT_EQ(platform::NowMs(), 0xFFFFFFF0u);
    platform::SleepMs(0x20);
    EXPECT_EQ(platform::NowMs(), 0x10u);
    EXPECT_EQ(platform::NowMs() - 0xFFFFFFF0u, 0x20u);  // differences survive the wrap
    clock.Advance(5);
    EXPECT_EQ(platform::NowMs(), 0x15u);
    EXPECT_EQ(clock.Sleeps(), 1u);
  }
  // The system clock again: a real sleep of 5 ms takes at least 5 ms.
  std::uint32_t t0 = platform::NowMs();
  platform::SleepMs(5);
  EXPECT_GE(platform::NowMs() - t0, 5u);
}

// The clock of a headless run: only the pacers' waits move frame time on; a
// paced one also waits for the wall clock, an unpaced one does not.
TEST(Clock, FrameClockMovesOnlyWithThePacers) {
  using std::chrono::steady_clock;
  for (bool paced : {false, true}) {
    SCOPED_TRACE(paced ? "paced" : "unpaced");
    platform::FrameClock clock(paced, 100);
    testkit::ScopedClock use(&clock);
    EXPECT_EQ(platform::Unpaced(), !paced);
    platform::SleepMs(2);  // a thread waiting for another: no game time passes
    EXPECT_EQ(platform::NowMs(), 100u);
    const auto t0 = steady_clock::now();
    for (int i = 0; i < 64; ++i) platform::PaceMs(1);
    const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - t0).count();
    EXPECT_EQ(platform::NowMs(), 164u);
    if (paced) {
      EXPECT_GE(wall, 60);
    }
  }
  EXPECT_FALSE(platform::Unpaced());
}

#include <gtest/gtest.h>

#include "platform/clock.h"

TEST(Clock, VirtualTimeAdvancesBySleepAndWraps) {
  platform::VirtualClock clock(0xFFFFFFF0u);
  {
    platform::ScopedClock use(&clock);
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

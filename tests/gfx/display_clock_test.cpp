// The display's 60 Hz as the presenters wait for it, on virtual time: the
// refreshes keep their schedule to the millisecond over any length of run,
// a late frame takes the refreshes it missed at once, and a long stall
// drops them instead of racing the game to make them up.
#include <gtest/gtest.h>

#include "platform/video/display_clock.h"
#include "tests/support/virtual_clock.h"

namespace {

using platform::video::DisplayClock;

// Frames presented up to `until` ms (inclusive) by a loop that waits for
// each refresh in 1 ms steps.
int FramesUntil(testkit::VirtualClock& clock, DisplayClock& display, std::uint32_t until) {
  int frames = 0;
  while (clock.NowMs() <= until) {
    if (display.RefreshDue())
      ++frames;
    else
      clock.Advance(1);
  }
  return frames;
}

TEST(DisplayClock, RefreshesKeepTheirScheduleAndCatchUpBriefly) {
  testkit::VirtualClock clock(1000);
  testkit::ScopedClock scoped(&clock);

  // Refresh k at k * 1000 / 60 ms: the first at once, then 60 a second
  // (single refreshes 16 or 17 ms apart) over ten minutes.
  {
    DisplayClock display;
    EXPECT_EQ(FramesUntil(clock, display, 1000 + 600000), 36001);
  }

  // Refreshes 0 to 3 are taken on time; the next frame comes at `at` ms
  // after refresh 0, when refresh 4 (due at 66.7 ms) and maybe more are past.
  struct Case {
    const char* what;
    std::uint32_t at;
    int atOnce;  // refreshes then due without a wait
  };
  const Case cases[] = {
      {"a frame a little late takes its refresh at once", 75, 1},
      {"a frame 50 ms late takes the refreshes it missed", 117, 4},
      {"a quarter of a second late is still made up", 307, 15},
      {"a longer stall drops its refreshes and starts again", 1067, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clock.Set(5000);
    DisplayClock display;
    ASSERT_TRUE(display.RefreshDue());
    clock.Set(5000 + 50);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(display.RefreshDue());
    ASSERT_FALSE(display.RefreshDue());
    clock.Set(5000 + c.at);
    int atOnce = 0;
    while (display.RefreshDue()) ++atOnce;
    EXPECT_EQ(atOnce, c.atOnce);
    // Then the schedule holds again: one refresh each 1000 / 60 ms.
    const std::uint32_t from = clock.NowMs();
    EXPECT_EQ(FramesUntil(clock, display, from + 1000), 60);
  }
}

}  // namespace

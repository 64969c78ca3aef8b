// The display's 60 Hz as the presenters wait for it, on virtual time: the
// refreshes keep their schedule to the millisecond over any length of run,
// and a frame is shown at the first refresh that comes once it is ready: a
// late frame has missed the refreshes before it, and the frames after it do
// not make them up.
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

// A frame ready now waits for the display in 1 ms steps; the time it is shown.
std::uint32_t Show(testkit::VirtualClock& clock, DisplayClock& display) {
  while (!display.RefreshDue()) clock.Advance(1);
  return clock.NowMs();
}

TEST(DisplayClock, AFrameTakesTheFirstRefreshAfterItIsReady) {
  testkit::VirtualClock clock(1000);
  testkit::ScopedClock scoped(&clock);

  // Refresh k at k * 1000 / 60 ms: the first at once, then 60 a second
  // (single refreshes 16 or 17 ms apart) over ten minutes.
  {
    DisplayClock display;
    EXPECT_EQ(FramesUntil(clock, display, 1000 + 600000), 36001);
  }

  // Refreshes 0 (at 0 ms) and 1 (16.7 ms, seen at 17) are taken on time;
  // the next frame is ready at `at` ms, and the one after it at once.
  struct Case {
    const char* what;
    std::uint32_t at;
    std::uint32_t shown;     // when that frame is shown
    std::uint64_t refresh;   // at which refresh
    std::uint32_t nextShown;  // when the frame after it is shown
  };
  const Case cases[] = {
      {"a frame on time waits for the next refresh", 20, 34, 2, 50},
      {"a frame of 33 ms, ready as refresh 3 comes, is shown at once; the next waits", 17 + 33, 50, 3, 67},
      {"a frame a millisecond later waits for the refresh after", 51, 67, 4, 84},
      {"a frame of 68 ms has missed refreshes 2 to 5 and takes none of them", 17 + 68, 100, 6, 117},
      {"after a stall of 100 ms the frames keep a refresh apart", 17 + 100, 117, 7, 134},
      {"a second late: no refresh is made up", 1010, 1017, 61, 1034},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clock.Set(5000);
    DisplayClock display;
    ASSERT_TRUE(display.RefreshDue());
    clock.Set(5000 + 17);
    ASSERT_TRUE(display.RefreshDue());
    EXPECT_EQ(display.LastRefresh(), 1u);
    clock.Set(5000 + c.at);
    EXPECT_EQ(Show(clock, display) - 5000, c.shown);
    EXPECT_EQ(display.LastRefresh(), c.refresh);
    // What the refresh was picked on: when the frame was ready, and when
    // the refresh was taken.
    EXPECT_EQ(display.LastShown().refresh, c.refresh);
    EXPECT_EQ(display.LastShown().readyMs - 5000, c.at);
    EXPECT_EQ(display.LastShown().shownMs - 5000, c.shown);
    EXPECT_EQ(Show(clock, display) - 5000, c.nextShown);
    EXPECT_EQ(display.LastRefresh(), c.refresh + 1);
    // Then the schedule holds: one refresh each 1000 / 60 ms.
    const std::uint32_t from = clock.NowMs();
    EXPECT_EQ(FramesUntil(clock, display, from + 1000), 60);
  }
}

}  // namespace

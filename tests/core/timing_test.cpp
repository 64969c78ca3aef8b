#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "tests/support/virtual_clock.h"
#include "core/timing.h"
#include "platform/clock.h"

namespace {

// Virtual time and fresh pacers for one test.
struct VirtualTime {
  testkit::VirtualClock clock;
  testkit::ScopedClock use{&clock};
  explicit VirtualTime(std::uint32_t start) : clock(start) {
    ResetFrameTiming();
    SetFramePacerHooks({});
  }
  ~VirtualTime() {
    SetFramePacerHooks({});
    ResetFrameTiming();
  }
};

// Times (relative to start) at which a pacer lets frames through when polled
// every 1 ms, as the frame wait does.
template <class Pacer>
std::vector<std::uint32_t> FrameTimes(testkit::VirtualClock& clock, int frames, Pacer pacer) {
  std::uint32_t start = clock.NowMs();
  std::vector<std::uint32_t> times;
  while (static_cast<int>(times.size()) < frames) {
    while (!pacer()) platform::SleepMs(1);
    times.push_back(clock.NowMs() - start);
  }
  return times;
}

}  // namespace

TEST(Timing, StopwatchAcrossTheWrap) {
  VirtualTime vt(0xFFFFFFFEu);
  EXPECT_EQ(TimerStart(), 0xFFFFFFFEu);
  vt.clock.Advance(7);
  EXPECT_EQ(TimerElapsed(false), 7u);
  EXPECT_EQ(GetFrameTime(false), 1u);  // nothing measured yet
  EXPECT_EQ(GetFrameTime(true), 7u);
  EXPECT_EQ(TimerElapsed(true), 7u);
  EXPECT_EQ(TimerElapsed(false), 0u);
  EXPECT_EQ(TimerReset(), 5u);
}

TEST(Timing, IsFrameTimeSteps16MsAndDoesNotCatchUp) {
  VirtualTime vt(1000);
  EXPECT_TRUE(IsFrameTime(0));
  EXPECT_TRUE(IsFrameTime(60));
  vt.clock.Advance(15);
  EXPECT_FALSE(IsFrameTime(60));
  vt.clock.Advance(1);
  EXPECT_TRUE(IsFrameTime(60));
  vt.clock.Advance(16 + 50);  // a frame 50 ms late
  EXPECT_TRUE(IsFrameTime(60));
  vt.clock.Advance(15);
  EXPECT_FALSE(IsFrameTime(60));
  vt.clock.Advance(1);
  EXPECT_TRUE(IsFrameTime(60));
  EXPECT_TRUE(IsFrameTime(0));
}

TEST(Timing, IsFrameTimeNeverFreezesAtTheWrap) {
  VirtualTime vt(0xFFFFFFEAu);
  EXPECT_TRUE(IsFrameTime(60));  // next due at 0xFFFFFFFA
  vt.clock.Set(0xFFFFFFF9u);
  EXPECT_FALSE(IsFrameTime(60));
  vt.clock.Set(5);  // late, and the clock wrapped meanwhile
  EXPECT_TRUE(IsFrameTime(60));
  // A steady run through the wrap keeps its 16 ms rhythm.
  vt.clock.Set(0xFFFFFF00u);
  ResetFrameTiming();
  EXPECT_TRUE(IsFrameTime(60));
  vt.clock.Advance(16);
  auto times = FrameTimes(vt.clock, 40, [] { return IsFrameTime(60); });
  for (std::size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], 16 * i) << i;
}

TEST(Timing, FramePacerScheduleAndCycle) {
  VirtualTime vt(0xFFFFFC00u);  // the second cycle crosses the wrap
  EXPECT_TRUE(FramePacer(60));  // not in Direct3D mode: at once
  bool d3d = true;
  std::vector<std::string> drawn;
  SetFramePacerHooks({[&] { return d3d; }, [&](const void*, int x, int y, const std::string& t) {
                        EXPECT_EQ(x, 0);
                        EXPECT_EQ(y, 16);
                        drawn.push_back(t);
                      }});
  EXPECT_TRUE(FramePacer(0));
  int sheet = 0;
  auto times = FrameTimes(vt.clock, 121, [&] { return FramePacer(60, true, &sheet); });
  EXPECT_EQ(times[1], 17u);  // 16.67 ms
  EXPECT_EQ(times[3], 50u);  // 3 * 1000 / 60 is exactly 50
  EXPECT_EQ(times[59], 984u);
  EXPECT_EQ(times[60], 984u);  // the next second starts with its first frame at once
  EXPECT_EQ(times[120], 2 * 984u);
  ASSERT_EQ(drawn.size(), 121u);
  EXPECT_EQ(drawn[0], "FPS-Ave 0(60)\ndwTime_OneSec 0\nnFrameCt_OneSec 1");
  EXPECT_EQ(drawn[60], "FPS-Ave 60(60)\ndwTime_OneSec 984\nnFrameCt_OneSec 1");
  d3d = false;
  EXPECT_TRUE(FramePacer(60));
}

// The pacer of a headless run: whole seconds of exactly fps frames, each
// frame one interval after the one before (no frame twice at a second's
// start); a change of rate starts a new second from the change.
TEST(Timing, FrameTimeDueKeepsWholeSecondsAcrossTheWrap) {
  VirtualTime vt(0xFFFFFC00u);
  EXPECT_TRUE(FrameTimeDue(0));
  auto times = FrameTimes(vt.clock, 120, [] { return FrameTimeDue(60); });
  EXPECT_EQ(times[0], 17u);
  EXPECT_EQ(times[2], 50u);
  EXPECT_EQ(times[59], 1000u);
  EXPECT_EQ(times[60], 1017u);
  EXPECT_EQ(times[119], 2000u);
  const std::uint32_t changed = vt.clock.NowMs();
  auto slow = FrameTimes(vt.clock, 30, [] { return FrameTimeDue(30); });
  EXPECT_EQ(slow[0], 34u);
  EXPECT_EQ(slow[29], 1000u);
  EXPECT_EQ(vt.clock.NowMs() - changed, 1000u);
}

TEST(Timing, FpsCounterCountsCompletedWindows) {
  VirtualTime vt(0xFFFFFE00u);
  int last = -1;
  for (int t = 0; t < 1000; t += 10) {
    last = FpsCounter(true);
    EXPECT_EQ(last, 0) << t;
    vt.clock.Advance(10);
  }
  EXPECT_EQ(FpsCounter(true), 100);  // closes the window, not counted itself
  EXPECT_EQ(FpsCounter(false), 100);
  for (int i = 0; i < 30; ++i) {
    FpsCounter(true);
    vt.clock.Advance(40);
  }
  EXPECT_EQ(FpsCounter(true), 25);
}

TEST(Timing, FrameCounterTicks) {
  VirtualTime vt(0);
  EXPECT_FALSE(FrameCounter(0, 60));
  EXPECT_TRUE(FrameCounter(2, 60));  // before the first count
  std::vector<int> ticks;
  for (int call = 1; call <= 180; ++call) {
    if (FrameCounter(1, 60)) {
      ticks.push_back(call);
      EXPECT_TRUE(FrameCounter(2, 60));
    } else {
      EXPECT_FALSE(FrameCounter(2, 60));
    }
  }
  EXPECT_EQ(ticks, (std::vector<int>{60, 120, 180}));
  for (int i = 0; i < 10; ++i) FrameCounter(1, 60);
  FrameCounter(0, 5);
  for (int i = 1; i < 5; ++i) EXPECT_FALSE(FrameCounter(1, 5));
  EXPECT_TRUE(FrameCounter(1, 5));
}

TEST(Timing, SquareRootConstants) {
  EXPECT_EQ(SqrtTwo, std::sqrt(2.0));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(HalfSqrtTwo), 0x3FE6A09E667F3BCDull);
  EXPECT_EQ(HalfSqrtTwo, std::sqrt(0.5));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(1.0 / SqrtTwo), 0x3FE6A09E667F3BCCull);
}

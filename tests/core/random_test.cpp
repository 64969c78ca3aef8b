/*
 * Tests the per-thread random generator and TruncToInt. Known seeds give fixed sequences, and
 * every new thread starts at state one, whether started by std::thread or cThread. Seeding one
 * thread leaves another's sequence alone. RandRange takes bounds in either order and spans the
 * full int range, and its state can be saved and restored.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <thread>

#include "core/numeric.h"
#include "core/random.h"
#include "core/thread.h"

TEST(Random, KnownSequences) {
  struct Case {
    std::uint32_t seed;
    std::int32_t values[3];
  } cases[] = {{1, {41, 18467, 6334}}, {12345, {7584, 19164, 25795}}};
  for (const auto& c : cases) {
    SeedRand(c.seed);
    for (std::int32_t v : c.values) EXPECT_EQ(NextRand(), v) << c.seed;
  }
}

TEST(Random, EveryNewThreadStartsAtStateOne) {
  SeedRand(999);
  std::int32_t first = -1;
  // SeedRand(999) seeds only this thread; the new thread still yields 41, the first value after
  // seed 1.
  std::thread([&] { first = RandRange(0, 99999); }).join();
  EXPECT_EQ(first, 41);
  // The same for a worker of the program.
  static std::atomic<std::int32_t> workerFirst{-1};
  cThread th;
  ASSERT_TRUE(th.Start([](void*) -> unsigned { workerFirst = RandRange(0, 99999); return 0; }, nullptr));
  th.Exit();
  EXPECT_EQ(workerFirst, 41);
}

TEST(Random, SeedingOneThreadLeavesAnotherAlone) {
  std::atomic<int> step{0};
  std::int32_t a1 = 0, a2 = 0, b1 = 0;
  // a draws, b seeds and draws, then a draws again; a2 being 18467, the second value after seed 1,
  // shows b left a's state alone.
  std::thread a([&] {
    a1 = NextRand();
    step = 1;
    while (step.load() != 2) std::this_thread::yield();
    a2 = NextRand();
  });
  std::thread b([&] {
    while (step.load() != 1) std::this_thread::yield();
    SeedRand(12345);
    b1 = NextRand();
    step = 2;
  });
  a.join();
  b.join();
  EXPECT_EQ(a1, 41);
  EXPECT_EQ(a2, 18467);
  EXPECT_EQ(b1, 7584);
}

TEST(Random, RangeBoundsAndWideSpans) {
  SeedRand(1);
  // Span 11: 41 % 11 is 8, so -5 + 8 gives 3.
  EXPECT_EQ(RandRange(-5, 5), -5 + 41 % 11);  // the original formula where it is defined
  EXPECT_EQ(RandRange(5, -5), -5 + 18467 % 11);  // either order
  EXPECT_EQ(RandRange(3, 3), 3);
  for (int i = 0; i < 1000; ++i) {
    int v = RandRange(5, -5);
    EXPECT_TRUE(v >= -5 && v <= 5);
    // NextRand tops out at 32767, so a span of 100000 never yields more than that.
    EXPECT_LE(RandRange(0, 99999), 32767);
  }
  // The full int range: a span of 2^32 computed in 64 bits (no division by zero).
  SeedRand(1);
  // With a span of 2^32, 41 % 2^32 is 41, giving INT_MIN + 41; in 32 bits the span would wrap to
  // zero.
  EXPECT_EQ(RandRange(INT_MIN, INT_MAX), INT_MIN + 41);
  EXPECT_EQ(RandRange(INT_MAX, INT_MIN), INT_MIN + 18467);
  EXPECT_EQ(RandRange(INT_MIN, INT_MIN), INT_MIN);
  // The same seed gives the same numbers; the state can be saved and restored.
  SeedRand(777);
  std::uint32_t saved = GetRandState();
  int x = RandRange(0, 1000);
  SetRandState(saved);
  EXPECT_EQ(RandRange(0, 1000), x);
}

TEST(Numeric, TruncToIntAsX86) {
  struct Case {
    double d;
    std::int32_t want;
  } cases[] = {
      {1.9, 1},
      {-1.9, -1},
      {2147483647.0, INT_MAX},
      {2147483647.9, INT_MAX},
      {2147483648.0, INT_MIN},
      {-2147483648.9, INT_MIN},
      {-2147483649.0, INT_MIN},
      {1e300, INT_MIN},
      {-INFINITY, INT_MIN},
      {NAN, INT_MIN},
  };
  // In-range values truncate toward zero, so 2147483647.9 gives INT_MAX; anything out of range,
  // infinite or NaN gives INT_MIN, as x86 truncation does.
  for (const auto& c : cases) EXPECT_EQ(TruncToInt(c.d), c.want) << c.d;
  static_assert(TruncToInt(-0.5) == 0);
}

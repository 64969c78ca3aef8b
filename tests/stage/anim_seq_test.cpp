/*
 * Checks cAnimSeq stepping through a table of frame sequences. Each sequence is an AnimEntry array
 * of frame, duration and lock flag, ended by a loop, hold or jump entry whose second field is the
 * jump target, and the table ends with a null pointer. Load takes the table, SetSequence switches
 * with a force flag and returns 0 when a locked entry refuses, and Step advances one tick and
 * returns the frame shown.
 */
#include <gtest/gtest.h>

#include "core/report.h"
#include "stage/anim_seq.h"
#include "tests/support/testkit.h"

namespace {
const AnimEntry kLoop[] = {{0, 15, 0}, {1, 15, 0}, {kAnimLoop, 0, 0}};
const AnimEntry kHold[] = {{3, 2, 0}, {4, 2, 1}, {kAnimHold, 0, 0}};
const AnimEntry kJumpSelf[] = {{5, 1, 0}, {6, 1, 0}, {kAnimJump, 2, 0}};
const AnimEntry kEmpty[] = {{kAnimLoop, 0, 0}};
const AnimEntry* const kTable[] = {kLoop, kHold, kJumpSelf, kEmpty, nullptr};
}  // namespace

TEST(AnimSeq, LoopShowsEachFrameForItsDuration) {
  cAnimSeq a;
  a.Load(kTable);
  std::vector<int> frames;
  for (int t = 1; t <= 31; ++t) frames.push_back(a.Step());
  // The first Step already uses one of frame 0's 15 ticks, so frame 1 appears at step 15, lasts
  // through step 29, and the loop returns frame 0 at step 30.
  for (int t = 1; t <= 14; ++t) EXPECT_EQ(frames[t - 1], 0) << t;
  for (int t = 15; t <= 29; ++t) EXPECT_EQ(frames[t - 1], 1) << t;
  EXPECT_EQ(frames[29], 0);
  EXPECT_EQ(frames[30], 0);
}

TEST(AnimSeq, HoldKeepsLastFrameAndItsLock) {
  cAnimSeq a;
  a.Load(kTable);
  ASSERT_EQ(a.SetSequence(1, 1), 1);
  for (int i = 0; i < 10; ++i) a.Step();
  EXPECT_EQ(a.CurrentFrame(), 4);
  EXPECT_EQ(a.SetSequence(0, 0), 0);  // locked entry refuses a non-forced change
  EXPECT_EQ(a.CurrentFrame(), 4);
  EXPECT_EQ(a.SetSequence(0, 1), 1);
  a.Step();
  EXPECT_EQ(a.SetSequenceIfNew(0, 1), 1);  // the same sequence: not restarted
  // Step 1 was the Step above, so frame 0 still runs through step 14 and frame 1 comes on the
  // 15th.
  for (int t = 2; t <= 14; ++t) EXPECT_EQ(a.Step(), 0) << t;
  EXPECT_EQ(a.Step(), 1);
}

TEST(AnimSeq, JumpToItselfRestarts) {
  cAnimSeq a;
  a.Load(kTable);
  a.SetSequence(2, 1);
  EXPECT_EQ(a.Step(), 6);
  EXPECT_EQ(a.Step(), 5);
  EXPECT_EQ(a.Step(), 6);  // on from its first entry again
}

TEST(AnimSeq, EmptyAnimationAndMissingSequenceHoldFrameZero) {
  testkit::ScratchDir dir;
  cAnimSeq a;
  a.Load(kTable);
  a.SetSequence(3, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a.Step(), 0);
  a.SetSequence(9, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a.Step(), 0);
  EXPECT_EQ(g_bQuit.load(), 0);
  cAnimSeq none;
  EXPECT_EQ(none.Step(), 0);
}

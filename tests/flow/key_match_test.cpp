// Key conditions over run histories made from per-frame input.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "flow/key_match.h"
#include "stagedata/condition.h"
#include "stagedata/flow.h"

namespace {

// Direction bits. A diagonal is the OR of two of them, as in kDirCodes.
enum : int { L = 1, R = 2, U = 4, D = 8 };

// Histories as the input device keeps them: per pattern, runs newest first;
// a new run begins when the pattern's state changes.
class ScriptedHistories : public KeyHistories {
 public:
  // Pattern 0 is no direction, 1 to 8 are exact direction codes, 9 is any direction, 10 is no
  // button and 11 upward is button bit p-11. When the state changes, the runs shift one place
  // older, the oldest is dropped and a one-frame run starts. Five frames of D then two idle frames
  // leave pattern 4 with runs {0,2}, {1,5}, {0,0}.
  void Frame(int dir, int buttons = 0) {
    static constexpr int kDirCodes[9] = {0, L, R, U, D, U | L, D | L, U | R, D | R};
    for (int p = 0; p < kKeyPatterns; ++p) {
      int state;
      if (p < 9)
        state = dir == kDirCodes[p];
      else if (p == 9)
        state = dir != 0;
      else if (p == 10)
        state = buttons == 0;
      else
        state = (buttons & (1 << (p - 11))) != 0;
      auto& h = m_runs[static_cast<std::size_t>(p)];
      if (state != h[0].active) {
        for (int i = kKeyHistoryRuns - 1; i > 0; --i) h[static_cast<std::size_t>(i)] = h[static_cast<std::size_t>(i - 1)];
        h[0] = {state, 1};
      } else {
        ++h[0].frames;
      }
    }
  }
  // With n of 0 nothing changes, which gives the zero-frame gap in ToleranceBridgesGaps.
  void Frames(int n, int dir, int buttons = 0) {
    for (int i = 0; i < n; ++i) Frame(dir, buttons);
  }
  // Pattern and index must lie within kKeyPatterns and kKeyHistoryRuns, since no check is made
  // here.
  KeyRun Run(int pattern, int index) const override {
    return m_runs[static_cast<std::size_t>(pattern)][static_cast<std::size_t>(index)];
  }

 private:
  std::array<std::array<KeyRun, kKeyHistoryRuns>, kKeyPatterns> m_runs{};
};

// Each pair sets slot to state; the tests use 1 for pressed and 2 for released. A maxHold of 0
// sets the any-hold flag.
KeyCondition Key(std::initializer_list<std::pair<int, int>> states, int minHold = 0, int maxHold = 0) {
  KeyCondition k;
  for (auto [slot, state] : states) k.m_vecKeys.At(slot) = static_cast<std::uint8_t>(state);
  k.m_sMinHold = static_cast<std::int16_t>(minHold);
  k.m_sMaxHold = static_cast<std::int16_t>(maxHold);
  k.m_byAnyHold = maxHold == 0 ? 1 : 0;
  return k;
}

// The tolerance is stored as the flow's key interval.
FlowDef Def(std::initializer_list<KeyCondition> keys, int tolerance) {
  FlowDef d;
  for (const auto& k : keys) d.m_vecKeyConditions.push_back(k);
  d.m_byKeyInterval = static_cast<std::uint8_t>(tolerance);
  return d;
}

// Pattern 4 is down and pattern 2 is right. The input is five frames of down, two idle frames,
// then three frames of right, which falls within the hold limits of 1 to 10.
TEST(KeyMatch, DownReleaseRightWithMirror) {
  // Down released, then right pressed for 1 to 10 frames.
  KeyCondition downReleased = Key({{4, 2}});
  // The right condition needs its run to last 1 to 10 frames.
  KeyCondition right = Key({{2, 1}}, 1, 10);
  // Facing-relative: when the fourth argument says the character faces left, this right condition
  // is read as left.
  right.m_byFacingRelative = 1;
  FlowDef def = Def({downReleased, right}, 0);
  FlowKeyState st;

  ScriptedHistories in;
  in.Frames(5, D);
  in.Frames(2, 0);
  in.Frames(3, R);
  EXPECT_EQ(MatchInputCommand(in, def, st, false, false), 1);
  // Facing left the condition means left: the same input no longer matches.
  EXPECT_EQ(MatchInputCommand(in, def, st, true, false), 0);

  ScriptedHistories mirrored;
  mirrored.Frames(5, D);
  mirrored.Frames(2, 0);
  mirrored.Frames(3, L);
  EXPECT_EQ(MatchInputCommand(mirrored, def, st, true, false), 1);
  EXPECT_EQ(MatchInputCommand(mirrored, def, st, false, false), 0);

  // Held too long for the limits.
  ScriptedHistories slow;
  slow.Frames(5, D);
  slow.Frames(2, 0);
  // An 11-frame run is one frame over the maximum hold of 10.
  slow.Frames(11, R);
  EXPECT_EQ(MatchInputCommand(slow, def, st, false, false), 0);
}

// With a tolerance of 2, gaps of 0, 1 or 2 idle frames between down and right still match, while
// gaps of 3 and 4 do not.
TEST(KeyMatch, ToleranceBridgesGaps) {
  FlowDef def = Def({Key({{4, 1}}), Key({{2, 1}})}, 2);
  FlowKeyState st;
  for (int gap = 0; gap <= 4; ++gap) {
    ScriptedHistories in;
    in.Frames(4, D);
    in.Frames(gap, 0);
    in.Frames(2, R);
    EXPECT_EQ(MatchInputCommand(in, def, st, false, false), gap <= 2 ? 1 : 0) << "gap " << gap;
  }
  // With no tolerance, even a single idle frame breaks the sequence.
  def.m_byKeyInterval = 0;
  ScriptedHistories in;
  in.Frames(4, D);
  in.Frames(1, 0);
  in.Frames(2, R);
  EXPECT_EQ(MatchInputCommand(in, def, st, false, false), 0);
}

// Pattern 11 is button bit 0. This test drives it with a button value of 1.
TEST(KeyMatch, EdgeAndRepeatModes) {
  FlowDef def = Def({Key({{11, 1}})}, 3);
  def.m_byTrigger = 0;
  def.m_bySwitch = 4;
  FlowKeyState st;
  bool hold = false;
  ScriptedHistories in;
  in.Frames(1, 0, 1);
  EXPECT_EQ(TestFlowKeys(in, def, st, false, false, hold), 1);
  EXPECT_FALSE(hold);
  in.Frames(1, 0, 1);
  // The start fires on the press only, and the hold output reports that the button is still down.
  EXPECT_EQ(TestFlowKeys(in, def, st, false, false, hold), 0);  // still held: no second start
  EXPECT_TRUE(hold);                                           // the switch stays taken
  in.Frames(1, 0, 0);
  EXPECT_EQ(TestFlowKeys(in, def, st, false, false, hold), 0);
  EXPECT_EQ(st.keyEdge, 0);
  in.Frames(1, 0, 1);
  EXPECT_EQ(TestFlowKeys(in, def, st, false, false, hold), 1);

  // Repeat mode fires on every test while the keys match.
  def.m_byKeyHold = 1;
  // Repeat mode gets a fresh key state, so the edge bookkeeping in st does not carry over.
  FlowKeyState rep;
  for (int i = 0; i < 3; ++i) {
    in.Frames(1, 0, 1);
    EXPECT_EQ(TestFlowKeys(in, def, rep, false, false, hold), 1);
    EXPECT_EQ(rep.keyHeld, 1);
  }
  in.Frames(1, 0, 0);
  EXPECT_EQ(TestFlowKeys(in, def, rep, false, false, hold), 0);
  EXPECT_EQ(rep.keyHeld, 0);

  // No key conditions: always passes.
  FlowDef none;
  // A flow with no key conditions passes at once.
  EXPECT_EQ(TestFlowKeys(in, none, st, false, false, hold), 1);
}

TEST(KeyMatch, CurrentStatesOnly) {
  ScriptedHistories in;
  // A button value of 2 is bit 1, which is pattern 12; right is pattern 2.
  in.Frames(3, R, 2);
  KeyCondition all = Key({{2, 1}, {12, 1}});
  EXPECT_EQ(TestKeyCondition(in, all), 1);
  KeyCondition some = Key({{1, 1}, {12, 1}});
  EXPECT_EQ(TestKeyCondition(in, some), 0);
  some.m_byCombination = 1;
  EXPECT_EQ(TestKeyCondition(in, some), 1);
  // Slot 11 is released because bit 0 is up. Together with slots 2 and 12 that gives three hits,
  // so exactly-one mode fails.
  KeyCondition one = Key({{2, 1}, {12, 1}, {11, 2}});
  one.m_byCombination = 2;
  EXPECT_EQ(TestKeyCondition(in, one), 0);  // three hits
  KeyCondition exactlyOne = Key({{2, 1}, {1, 1}});
  exactlyOne.m_byCombination = 2;
  EXPECT_EQ(TestKeyCondition(in, exactlyOne), 1);
}

TEST(KeyMatch, LongHistoriesStayInBounds) {
  // More runs than the history holds, and long backward walks.
  ScriptedHistories in;
  // Forty pairs of down then release make 80 runs per pattern.
  for (int i = 0; i < 40; ++i) {
    in.Frames(1, D);
    in.Frames(1, 0);
  }
  in.Frames(1, R);
  std::vector<KeyCondition> keys(10, Key({{4, 1}}));
  FlowDef def;
  for (auto& k : keys) def.m_vecKeyConditions.push_back(k);
  def.m_vecKeyConditions.push_back(Key({{2, 1}}));
  // An interval of 255 lets each down condition skip its release run.
  def.m_byKeyInterval = 255;
  FlowKeyState st;
  EXPECT_EQ(MatchInputCommand(in, def, st, false, false), 1);
  // With 40 down conditions the backward walk needs more runs than the history keeps, so it fails
  // without reading past the array.
  for (int i = 0; i < 30; ++i) def.m_vecKeyConditions.insert(def.m_vecKeyConditions.begin(), Key({{4, 1}}));
  EXPECT_EQ(MatchInputCommand(in, def, st, false, false), 0);
}

// A device that keeps its histories as the input device does.
struct FakeDevice {
  struct Entry {
    std::int32_t state = 0;
    std::int32_t count = 0;
  };
  // The history has ten direction patterns and nine buttons, each with 32 entries.
  std::array<std::array<Entry, 32>, 10> m_DirHistory{};
  std::array<std::array<Entry, 32>, 9> m_ButtonHistory{};
};

// Patterns below 10 read the direction history at the same index, and pattern 10+i reads button i,
// so pattern 12 reads button 2. Pattern 19 lies past the nine buttons and reads as an empty run.
TEST(KeyMatch, DeviceAdapterReadsBothHistories) {
  FakeDevice device;
  device.m_DirHistory[4][1] = {1, 7};
  device.m_ButtonHistory[2][0] = {1, 3};
  DeviceKeyHistories<FakeDevice> in(device);
  EXPECT_EQ(in.Run(4, 1).frames, 7);
  EXPECT_EQ(in.Run(12, 0).active, 1);
  EXPECT_EQ(in.Run(12, 0).frames, 3);
  EXPECT_EQ(in.Run(19, 0).frames, 0);
  EXPECT_EQ(TestKeyCondition(in, Key({{12, 1}})), 1);
}

}  // namespace

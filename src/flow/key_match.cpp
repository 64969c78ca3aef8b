/*
 * Matches a flow's key conditions against per-pattern run histories, from the newest condition to
 * the oldest. A Cursor marks one point in time in all 19 histories. MatchAt tests a condition
 * there and reports the frames it used, and MatchInputCommand moves the cursor back by that many
 * frames before testing the next older condition. TestFlowKeys adds repeat or edge firing through
 * a FlowKeyState that the caller keeps between tests.
 */
#include "flow/key_match.h"

#include <array>

#include "stagedata/condition.h"
#include "stagedata/flow.h"

namespace {

// The matching point in every pattern's history: the run index and the
// frames of that run lying before the point.
struct Cursor {
  std::array<std::int32_t, kKeyPatterns> index{};
  std::array<std::int32_t, kKeyPatterns> remainder{};

  void Reset(const KeyHistories& in) {
    for (int p = 0; p < kKeyPatterns; ++p) {
      index[static_cast<std::size_t>(p)] = 0;
      remainder[static_cast<std::size_t>(p)] = in.Run(p, 0).frames;
    }
  }

  // a <= 0 moves back in time, a > 0 forward.
  void Move(const KeyHistories& in, std::int32_t a) {
    for (int p = 0; p < kKeyPatterns; ++p) {
      std::int32_t& i = index[static_cast<std::size_t>(p)];
      std::int32_t& r = remainder[static_cast<std::size_t>(p)];
      if (a <= 0) {
        r += a;
        // Moving back past a run's start steps into older runs. At the oldest run the loop stops,
        // and r may stay negative.
        while (r < 0) {
          if (++i >= kKeyHistoryRuns) {
            i = kKeyHistoryRuns - 1;
            break;
          }
          r += in.Run(p, i).frames;
        }
        // A point exactly at a run's start counts as the end of the older run, so the remainder
        // stays positive everywhere but the oldest run.
        if (r == 0) {
          if (i + 1 < kKeyHistoryRuns) {
            ++i;
            r = in.Run(p, i).frames;
          } else {
            r = 0;
          }
        }
      } else {
        r += a;
        // As stored replays expect: each step forward subtracts the newer run's frames.
        while (r > in.Run(p, i).frames) {
          if (--i < 0) {
            i = 0;
            break;
          }
          r -= in.Run(p, i).frames;
        }
      }
    }
  }
};

// Swaps the direction patterns 1/2, 5/7 and 6/8 for a mirrored character. Every other pattern maps
// to itself.
int Mirrored(int p) {
  switch (p) {
    case 1: return 2;
    case 2: return 1;
    case 5: return 7;
    case 7: return 5;
    case 6: return 8;
    case 8: return 6;
    default: return p;
  }
}

// One key condition at the cursor; consumed gets the frames it used.
bool MatchAt(const KeyHistories& in, const KeyCondition& kc, const Cursor& cur, bool mirror, std::int32_t& consumed) {
  int hits = 0;
  int misses = 0;
  consumed = 0;
  const int mode = kc.m_byCombination;
  const int slots = kc.m_vecKeys.Count() < kKeyPatterns ? kc.m_vecKeys.Count() : kKeyPatterns;
  for (int k = 0; k < slots; ++k) {
    const int state = kc.m_vecKeys.At(k);
    if (state == 0) continue;
    const int p = (mirror && kc.m_byFacingRelative && k < 10) ? Mirrored(k) : k;
    const KeyRun run = in.Run(p, cur.index[static_cast<std::size_t>(p)]);
    const std::int32_t d = cur.remainder[static_cast<std::size_t>(p)];
    bool hit = false;
    // State 1 wants the pattern held, for any positive duration or for m_sMinHold..m_sMaxHold
    // frames. State 2 wants it released for at least a frame. State 0 ignores the key.
    if (state == 1)
      hit = run.active != 0 && (kc.m_byAnyHold ? d > 0 : (kc.m_sMinHold <= d && d <= kc.m_sMaxHold));
    else if (state == 2)
      hit = run.active == 0 && d > 0;
    if (!hit) {
      ++misses;
      continue;
    }
    ++hits;
    // Mode 0 consumes the shortest hit duration, mode 1 the longest and mode 2 the last hit's. For
    // example, mode 0 hits of 3 and 5 frames consume 3.
    if (mode == 0) {
      if (consumed == 0 || d < consumed) consumed = d;
    } else if (mode == 1) {
      if (d > consumed) consumed = d;
    } else if (mode == 2) {
      consumed = d;
    }
  }
  // Mode 0 needs every used key to hit, mode 1 at least one and mode 2 exactly one. Any other mode
  // never matches.
  if (mode == 0) return misses == 0;
  if (mode == 1) return hits >= 1;
  if (mode == 2) return hits == 1;
  return false;
}

}  // namespace

int TestKeyCondition(const KeyHistories& in, const KeyCondition& kc) {
  int hits = 0;
  int misses = 0;
  const int mode = kc.m_byCombination;
  const int slots = kc.m_vecKeys.Count() < kKeyPatterns ? kc.m_vecKeys.Count() : kKeyPatterns;
  for (int k = 0; k < slots; ++k) {
    const int state = kc.m_vecKeys.At(k);
    if (state == 0) continue;
    const bool active = in.Run(k, 0).active != 0;
    const bool hit = (state == 1 && active) || (state == 2 && !active);
    if (hit) {
      ++hits;
      if (mode == 1) break;
    } else {
      ++misses;
    }
  }
  if (mode == 0) return misses == 0;
  if (mode == 1) return hits >= 1;
  if (mode == 2) return hits == 1;
  return 0;
}

int MatchInputCommand(const KeyHistories& in, FlowDef& def, const FlowKeyState& state, bool facesLeft,
                      bool compat669) {
  auto& conds = def.m_vecKeyConditions;
  const int count = conds.Count();
  if (count == 0) return 1;
  const int tolerance = def.m_byKeyInterval;
  Cursor cur;
  cur.Reset(in);
  std::int32_t consumed = 0;
  for (int n = count - 1; n >= 0; --n) {
    const KeyCondition& kc = conds.At(n);
    // The newest condition must match at the present. In repeat mode, a match that is still held
    // fires without rechecking the older conditions.
    if (n == count - 1) {
      if (!MatchAt(in, kc, cur, facesLeft, consumed)) return 0;
      if (def.m_byKeyHold && state.keyHeld) return 1;
    } else if (!MatchAt(in, kc, cur, facesLeft, consumed)) {
      // A missed older condition is searched for up to tolerance frames further back, one frame at
      // a time. With tolerance 2, the points 1 and 2 frames back are tried.
      if (tolerance == 0) return 0;
      bool matched = false;
      for (int i = 1; i <= tolerance; ++i) {
        cur.Move(in, -1);
        if (MatchAt(in, kc, cur, facesLeft, consumed)) {
          matched = true;
          break;
        }
      }
      if (!matched) {
        // One look forward: the condition may overlap the later one by a frame.
        cur.Move(in, tolerance);
        cur.Move(in, 1);
        if (!MatchAt(in, kc, cur, facesLeft, consumed)) return 0;
        if (!compat669) {
          std::int32_t laterConsumed = 0;
          if (MatchAt(in, conds.At(n + 1), cur, facesLeft, laterConsumed)) return 0;
        }
      }
    }
    if (n == 0) return 1;
    cur.Move(in, -consumed);
  }
  return 1;
}

int TestFlowKeys(const KeyHistories& in, FlowDef& def, FlowKeyState& state, bool facesLeft, bool compat669,
                 bool& holdSwitch) {
  holdSwitch = false;
  if (def.m_vecKeyConditions.empty()) return 1;
  // Repeat mode fires on every test while the keys match, and keyHeld records the result.
  if (def.m_byKeyHold) {
    const int r = MatchInputCommand(in, def, state, facesLeft, compat669);
    state.keyHeld = r != 0;
    return r != 0;
  }
  state.keyHeld = 0;
  const int r = MatchInputCommand(in, def, state, facesLeft, compat669);
  if (r == 0) {
    state.keyEdge = 0;
    return 0;
  }
  // Edge mode fires only on the first matching test. A lasting match returns 0 until a miss resets
  // keyEdge.
  if (state.keyEdge == 1) {
    holdSwitch = def.m_byTrigger == 0 && def.m_bySwitch != 0;
    return 0;
  }
  state.keyEdge = 1;
  return 1;
}

#include "flow/effect_runners.h"

#include <algorithm>
#include <cmath>

#include "core/numeric.h"
#include "core/report.h"
#include "project/project_database.h"
#include "stage/chara.h"

namespace {

// Kinds whose value moves from parameter 1 to parameter 2; the others
// (blink, translucent) count frames up to their run time.
bool CharaKindInterpolates(int kind) {
  return (kind >= 1 && kind <= 5) || (kind >= 7 && kind <= 13) || kind == 15 || kind == 16;
}

bool ScreenKindInterpolates(int kind) { return (kind >= 4 && kind <= 7) || (kind >= 9 && kind <= 13); }

// |end - start| spread over the run time (6 drawn frames per tenth); a run
// time below 1 gives no step (the runner then finishes at once).
double StepOver(int start, int end, int duration) {
  if (duration < 1) return 0;
  return std::fabs(static_cast<double>(end) - start) / (static_cast<double>(duration) * 6);
}

// Copies the prepared entry into a runner, keeping how it is played (the
// caller sets that afresh, or keeps it over a restart). An id outside the
// list is a data error: the checked access reports it, closes the program
// and hands back entry 0, the idle entry.
template <class Runner>
void CopyPrepared(Runner& r, const CheckedArray<Runner>& table, int id) {
  const Runner& prepared = table.At(id);
  const int mode = r.m_nMode, loop = r.m_bLoop, backwards = r.m_bBackwards, spare = r.m_nSpare;
  r = prepared;
  r.m_nMode = mode;
  r.m_bLoop = loop;
  r.m_bBackwards = backwards;
  r.m_nSpare = spare;
}

}  // namespace

CheckedArray<CharaEffectRunner> g_CharaEffectStates;
CheckedArray<CharaEffectRunner> g_CharaEffectStatesReverse;
CheckedArray<ScreenEffectRunner> g_ScrEffectStates;
CheckedArray<ScreenEffectRunner> g_ScrEffectStatesReverse;

namespace {

// Prepares a runner from entry i of an effect list: variant 0 from the
// project's list, the other from the reverse list with its ends swapped.
template <class Runner, class Effect>
auto PrepareFromLists(const CheckedArray<Effect>& forward, CheckedArray<Effect>& reverse) {
  return [&forward, &reverse](Runner& r, int i, int variant) {
    if (variant == 0) {
      r.Prepare(forward.At(i), i);
      return;
    }
    Effect& e = reverse.At(i);
    SwapEffectEnds(e);
    r.Prepare(e, i);
  };
}

}  // namespace

void PrepareEffectStates() {
  InitCharaEffectStates(g_CharaEffectStates, g_CharaEffectStatesReverse,
                        PrepareFromLists<CharaEffectRunner>(g_ProjectDatabase.m_vecCharaEffect,
                                                            g_CharaEffectReverseList));
  InitScrEffectStates(g_ScrEffectStates, g_ScrEffectStatesReverse,
                      PrepareFromLists<ScreenEffectRunner>(g_ProjectDatabase.m_vecScrEffect, g_ScrEffectReverseList));
}

// --- CharaEffectRunner -----------------------------------------------------------

void CharaEffectRunner::Precompute(int id, int reversed) {
  CopyPrepared(*this, reversed ? g_CharaEffectStatesReverse : g_CharaEffectStates, id);
}

void CharaEffectRunner::Prepare(const CharaEffect& e, int id) {
  m_sId = static_cast<std::int16_t>(id);
  m_nKind = e.m_nKind;
  m_nDuration = e.m_nParam[0];
  for (int i = 1; i < 5; ++i) m_nParam[static_cast<std::size_t>(i)] = e.m_nParam[static_cast<std::size_t>(i)];
  m_bCounterMode = 0;
  m_dCounter = 0;
  if (CharaKindInterpolates(m_nKind)) {
    m_nStart = e.m_nParam[1];
    m_nEnd = e.m_nParam[2];
    m_dCurrent = m_nStart;
    m_dStep = StepOver(m_nStart, m_nEnd, m_nDuration);
  } else {
    m_nStart = 0;
    m_nEnd = m_nDuration;
    m_dCurrent = 0;
    m_dStep = 1.0 / 6;
  }
  if (m_nKind != 0 && m_nStart == m_nEnd) {
    m_bCounterMode = 1;
    m_dStep = 1.0 / 6;
    m_dCounter = 0;
  }
}

void CharaEffectRunner::Start(int id, int mode, int loop) {
  const std::int16_t sid = static_cast<std::int16_t>(id);
  Precompute(sid, mode == 1);
  if (m_nKind < 1 || m_nKind > 16) {
    // Idle: a kind the draw modes do not know would never be stepped, and a
    // defeated character would wait for it for ever.
    *this = CharaEffectRunner{};
    return;
  }
  Begin(mode, loop);
}

int CharaEffectRunner::Step() {
  if (Idle()) return 1;
  // A run time below 1 would divide by zero: the effect finishes at once.
  if (m_nDuration < 1) return 1;
  return Advance(m_nDuration, m_nEnd < m_nStart, m_nEnd, [](double v, double end) { return v < end; });
}

void CharaEffectRunner::Publish(CharaEffectState& out) const {
  if (Idle()) {
    out.id = 0;
    out.kind = 0;
    return;
  }
  out.id = m_sId;
  out.kind = m_nKind;
  out.mode = m_nMode;
  out.loop = m_bLoop;
  // The draw modes turn the value into offsets, radii and block sizes; a
  // record far outside the editor's ranges must not make them loop for ever
  // (angles keep a wider range so that turns of many rounds stay exact).
  const double far = (m_nKind >= 7 && m_nKind <= 9) ? 1e6 : 4096;
  out.value = std::clamp(m_dCurrent, -far, far);
  out.param1 = m_nParam[1];
  out.param3 = m_nParam[3];
  out.param4 = m_nParam[4];
  out.phase = m_nPhase;
  out.toggle = m_nToggle;
}

void CharaEffectRunner::TakeBack(const CharaEffectState& in) {
  m_nPhase = in.phase;
  m_nToggle = in.toggle;
}

// --- ScreenEffectRunner ------------------------------------------------------------

void ScreenEffectRunner::Precompute(int id, int reversed) {
  CopyPrepared(*this, reversed ? g_ScrEffectStatesReverse : g_ScrEffectStates, id);
}

void ScreenEffectRunner::Prepare(const ScrEffect& e, int id) {
  m_sId = static_cast<std::int16_t>(id);
  m_nKind = e.m_nKind;
  m_nParam = e.m_nParam;
  m_nLimit = e.m_nParam[0];
  m_bCounterMode = 0;
  m_dCounter = 0;
  m_dOffset = 0;
  m_nA = m_nB = 0;
  const int p1 = e.m_nParam[1], p2 = e.m_nParam[2];
  if (ScreenKindInterpolates(m_nKind)) {
    m_dCurrent = p1;
    m_dStep = StepOver(p1, p2, m_nLimit);
    if (p1 == p2) {
      m_bCounterMode = 1;
      m_dStep = 1.0 / 6;
    }
  } else {
    m_dCurrent = 0;
    m_dStep = 1.0 / 6;
    if (m_nKind == 1) {
      m_nA = p1;
      m_nB = p2;
    }
  }
}

void ScreenEffectRunner::Start(int id, int mode, int loop) {
  const std::int16_t sid = static_cast<std::int16_t>(id);
  if (sid == 0) {
    *this = ScreenEffectRunner{};
    return;
  }
  Precompute(sid, mode == 1);
  Begin(mode, loop);
}

int ScreenEffectRunner::Step(int a, int b) {
  if (Idle()) return 1;
  if (m_nLimit < 1) return 1;
  // Going down, the handlers' value is compared as the whole number they draw with.
  return Advance(m_nLimit, b < a, b, [](double v, double end) { return TruncToInt(v) < TruncToInt(end); });
}

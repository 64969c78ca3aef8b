// The interpolating runners of character effects and screen effects: one
// value moves from a start to an end over the effect's run time, forward,
// in reverse, back and forth, once or in a loop. A character effect runner
// belongs to one character (the stage's draw modes read its value and step
// it); the stage's one screen effect runner is stepped by the screen
// effect handlers (screen_effects.h).
//
// Every entry is prepared once at start-up, forwards from the project's
// effect list and backwards from its reverse list (whose start and end
// values are exchanged then); a runner that starts copies the prepared entry
// of its direction.
#pragma once
#include <array>
#include <cstdint>

#include "core/checked.h"

class CharaEffect;
class ScrEffect;
struct CharaEffectState;

// What both runners share: how a run is played (forward, reverse, back and
// forth, looping) and the value's walk towards its end. Derived supplies
// Precompute (id, reversed), which takes the entry of the direction again.
template <class Derived>
class EffectPlayback {
 public:
  // Mode 2 turns the direction; the entry of the direction is taken again.
  void Restart() {
    if (m_nMode == 2) m_bBackwards = !m_bBackwards;
    const int mode = m_nMode, loop = m_bLoop, backwards = m_bBackwards;
    static_cast<Derived*>(this)->Precompute(m_sId, backwards);
    m_nMode = mode;
    m_bLoop = loop;
    m_bBackwards = backwards;
  }

  std::int16_t m_sId = 0;
  std::int32_t m_nKind = 0;
  std::int32_t m_nMode = 0;
  std::int32_t m_bLoop = 0;
  std::int32_t m_bBackwards = 0;
  std::int32_t m_nSpare = 0;
  double m_dCurrent = 0;
  double m_dStep = 0;
  double m_dCounter = 0;
  std::int32_t m_bCounterMode = 0;

 protected:
  // The run settings after Precompute.
  void Begin(int mode, int loop) {
    m_bBackwards = mode == 1 ? 1 : 0;
    m_nMode = mode;
    m_bLoop = loop;
    m_nSpare = 0;
  }
  // One step of the value: the counter up to limit, or the value towards
  // end (downwards when descending; `below` tells when it went past).
  // 1 when the run has finished; a loop or the way back restarts it.
  template <class Below>
  int Advance(double limit, bool descending, double end, Below below) {
    bool going;
    if (m_bCounterMode) {
      m_dCounter += m_dStep;
      going = m_dCounter <= limit;
    } else if (descending) {
      m_dCurrent -= m_dStep;
      going = !below(m_dCurrent, end);
    } else {
      m_dCurrent += m_dStep;
      going = m_dCurrent <= end;
    }
    if (going) return 0;
    if (m_bLoop || (m_nMode == 2 && !m_bBackwards)) {
      Restart();
      return 0;
    }
    return 1;
  }
};

class CharaEffectRunner : public EffectPlayback<CharaEffectRunner> {
 public:
  // Copies the prepared entry of effect id (the reversed one when reversed);
  // an id outside the prepared table takes the checked path (entry 0).
  void Precompute(int id, int reversed);
  // Works out the entry of effect id from its record (already exchanged for
  // the reverse state).
  void Prepare(const CharaEffect& e, int id);
  // Starts effect id: mode 0 forward, 1 reverse, 2 back and forth; loop
  // repeats it. A record of a kind outside 1..16 (entry 0 among them) leaves
  // the runner idle.
  void Start(int id, int mode, int loop);
  // One drawn frame: 1 when the effect has finished (also when idle).
  int Step();
  bool Idle() const { return m_nKind <= 0; }
  // Copies what the draw modes read into the character's effect state.
  void Publish(CharaEffectState& out) const;
  // Takes back what the draw modes advance (the phase and the toggle).
  void TakeBack(const CharaEffectState& in);

  std::int32_t m_nStart = 0;
  std::int32_t m_nEnd = 0;
  std::int32_t m_nDuration = 0;
  // The draw modes' phase and toggle (waves, blink, translucent): 0 in the
  // prepared entry, so every start and every pass of a loop begins afresh.
  std::int32_t m_nPhase = 0;
  std::int32_t m_nToggle = 0;
  // Parameters 1..4 of the entry's record (index 0 unused).
  std::array<std::int32_t, 5> m_nParam{};
};

class ScreenEffectRunner : public EffectPlayback<ScreenEffectRunner> {
 public:
  // As for the character runner.
  void Precompute(int id, int reversed);
  void Prepare(const ScrEffect& e, int id);
  // Starts screen effect id (0 stops any); an id outside the list takes entry 0.
  void Start(int id, int mode, int loop);
  // One pass step between the bounds a and b the handler gives; 1 when finished.
  int Step(int a, int b);
  bool Idle() const { return m_sId == 0; }
  // The record kind of the running effect.
  int Kind() const { return m_nKind; }

  double m_dOffset = 0;  // vibration offset
  // Kind-specific: move x and y; vibration direction; wave phase; blink frame counter and visible flag.
  std::int32_t m_nA = 0, m_nB = 0;
  std::int32_t m_nLimit = 0;  // the run time in tenths
  // Run time and parameters 1..4 of the entry's record (reversed when backwards).
  std::array<std::int32_t, 5> m_nParam{};
};

// The prepared entries, indexed by effect number, forwards and backwards.
extern CheckedArray<CharaEffectRunner> g_CharaEffectStates;
extern CheckedArray<CharaEffectRunner> g_CharaEffectStatesReverse;
extern CheckedArray<ScreenEffectRunner> g_ScrEffectStates;
extern CheckedArray<ScreenEffectRunner> g_ScrEffectStatesReverse;

// Start-up, after the project's tables: prepares every character effect and
// every screen effect of the project's lists, the reverse states from the
// reverse lists (exchanging their start and end values in place).
void PrepareEffectStates();

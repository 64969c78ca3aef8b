// The interpolating runners of character effects and screen effects: one
// value moves from a start to an end over the effect's run time, forward,
// in reverse, back and forth, once or in a loop. A character effect runner
// belongs to one character (the stage's draw modes read its value and step
// it); the stage's one screen effect runner is stepped by the screen
// effect handlers (screen_effects.h).
//
// The entries are worked out from the project's effect records when a
// runner starts (the reversed entry exchanges the start and end values, as
// SwapEffectEnds does), which is what precomputing them once would give.
#pragma once
#include <array>
#include <cstdint>

class CharaEffect;
class ScrEffect;
struct CharaEffectState;

class CharaEffectRunner {
 public:
  // The entry of effect id (the reversed one when reversed); false when the
  // id is outside the project's list (a report line says so).
  bool Precompute(int id, int reversed);
  // Starts effect id: mode 0 forward, 1 reverse, 2 back and forth; loop
  // repeats it. An id outside the list or a record of a kind outside 1..16
  // leaves the runner idle.
  void Start(int id, int mode, int loop);
  // Mode 2 turns the direction; the entry of the direction is taken again.
  void Restart();
  // One drawn frame: 1 when the effect has finished (also when idle).
  int Step();
  bool Idle() const { return m_nKind <= 0; }
  // Copies what the draw modes read into the character's effect state.
  void Publish(CharaEffectState& out, int fresh) const;

  std::int16_t m_sId = 0;
  std::int32_t m_nKind = 0;
  std::int32_t m_nMode = 0;
  std::int32_t m_bLoop = 0;
  std::int32_t m_bBackwards = 0;
  std::int32_t m_nSpare = 0;
  std::int32_t m_nStart = 0;
  std::int32_t m_nEnd = 0;
  double m_dCurrent = 0;
  double m_dStep = 0;
  double m_dCounter = 0;
  std::int32_t m_nDuration = 0;
  std::int32_t m_bCounterMode = 0;
  // Parameters 1..4 of the entry's record (index 0 unused).
  std::array<std::int32_t, 5> m_nParam{};
};

class ScreenEffectRunner {
 public:
  // As for the character runner; false when the id is outside the list.
  bool Precompute(int id, int reversed);
  // Starts screen effect id (0 stops any); an id outside the list leaves it idle.
  void Start(int id, int mode, int loop);
  void Restart();
  // One pass step between the bounds a and b the handler gives; 1 when finished.
  int Step(int a, int b);
  bool Idle() const { return m_sId == 0; }
  // The record kind of the running effect.
  int Kind() const { return m_nKind; }

  std::int16_t m_sId = 0;
  std::int32_t m_nKind = 0;
  std::int32_t m_nMode = 0;
  std::int32_t m_bLoop = 0;
  std::int32_t m_bBackwards = 0;
  std::int32_t m_nSpare = 0;
  double m_dCurrent = 0;
  double m_dOffset = 0;  // vibration offset
  double m_dStep = 0;
  // Kind-specific: move x and y; vibration direction; wave phase; blink frame counter and visible flag.
  std::int32_t m_nA = 0, m_nB = 0;
  std::int32_t m_bCounterMode = 0;
  double m_dCounter = 0;
  std::int32_t m_nLimit = 0;  // the run time in tenths
  // Run time and parameters 1..4 of the entry's record (reversed when backwards).
  std::array<std::int32_t, 5> m_nParam{};
};

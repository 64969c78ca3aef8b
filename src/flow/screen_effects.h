// The screen effect of a playing stage: the stage's one ScreenEffectRunner
// and the 13 handlers (plus the empty kind 0) that transform the finished
// stage picture once per drawn frame. Each handler copies the back buffer
// into a 640 x 480 work surface, clears with palette colour 16 where its
// result leaves gaps, draws the transformed picture back and, unless the
// stage is paused, advances its state and steps the runner.
//
// While an effect runs, the fixed-function back-end draws the stage into its
// virtual back buffer (so the effect can read it like a texture); the buffer
// is switched off again when the effect ends or is replaced by none.
#pragma once
#include <array>
#include <cstdint>

#include "flow/effect_runners.h"
#include "gfx/surface.h"

class StageView;

inline constexpr int kScreenEffectKinds = 14;  // kind 0 and kinds 1..13

class ScreenEffectPlayer {
 public:
  explicit ScreenEffectPlayer(StageView& view);
  ~ScreenEffectPlayer();
  ScreenEffectPlayer(const ScreenEffectPlayer&) = delete;
  ScreenEffectPlayer& operator=(const ScreenEffectPlayer&) = delete;

  // The screen effect command: starts effect id (0 or a bad id: none runs).
  void Start(int id, int mode, int loop);
  // Once per drawn frame (the stage's RunScreenEffect). paused: draw only.
  void Run(int paused);
  // Ends the running effect at once (a stage restart).
  void Stop() { Finish(); }
  bool Running() const { return !m_Runner.Idle(); }

  // Where the stage picture is (the back buffer once the drawing layer is
  // up; null: nothing is drawn, the effect still advances).
  DDSURFACEDATA* m_pTarget = nullptr;

 private:
  friend struct ScreenEffectHandlers;
  DDSURFACEDATA* Target() const;
  // Work surface i (0 first, 1 second, 2 screen capture), made on first use.
  DDSURFACEDATA* Work(int i);
  void VirtualBuffer(int on);
  void Finish();

  StageView& m_view;
  ScreenEffectRunner m_Runner;
  std::array<DDSURFACEDATA, 3> m_Work;
};

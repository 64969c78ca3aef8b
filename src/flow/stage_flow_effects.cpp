// The flow engine's drawing seams: the character effects the stage's draw
// modes step, the effect and picture lists drawn per key, hit effects, and
// the screen effect run once per drawn frame.
#include "flow/effect_runtime.h"
#include "flow/screen_effects.h"
#include "flow/stage_flow_hooks.h"
#include "stage/chara.h"
#include "stage/stage_scene.h"

void StageFlowEngine::StartCharaEffect(Chara& c, int effect, int mode, int loop) {
  CharaEffectRunner& r = RawState(c).m_EffectRunner;
  r.Start(static_cast<std::int16_t>(effect), mode, loop);
  r.Publish(c.m_Effect);
}

int StageFlowEngine::StepCharaEffect(Chara& c) {
  CharaEffectRunner& r = RawState(c).m_EffectRunner;
  if (r.Idle() || c.m_Effect.id == 0) return 1;
  // The phase and toggle the draw mode advanced this frame; a new pass
  // (loop, or the way back) starts them again from the prepared entry.
  r.TakeBack(c.m_Effect);
  const int done = r.Step();
  if (done) {
    r = CharaEffectRunner{};
    return 1;
  }
  r.Publish(c.m_Effect);
  return 0;
}

void StageFlowEngine::DrawOverlays(int what, int key, int frozen) {
  if (what == 2) {
    m_pScreen->Run(frozen);
    return;
  }
  if (StageScene* scene = Scene()) m_pOverlays->m_bVideoStretch = scene->Env().videoStretch;
  m_pOverlays->DrawOverlays(what, key, frozen);
}

void StageFlowEngine::ResetStageOverlays() {
  m_pOverlays->ClearEffects();
  m_pOverlays->ClearPictures();
  m_pScreen->Stop();
}

int StageFlowEngine::ScreenEffectRunning() { return m_pScreen && m_pScreen->Running() ? 1 : 0; }

void StageFlowEngine::AddHitEffect(int effect, const RectD& a, const RectD& b, int scale) {
  m_pOverlays->AddHitEffect(effect, a, b, scale);
}

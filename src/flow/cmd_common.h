// Small helpers shared by the command bodies: the per-tenth counter, the
// command's sound, the stage scene behind the engine, target slots.
#pragma once
#include <cstdint>

#include "flow/flow_runtime.h"
#include "flow/stage_flow_hooks.h"
#include "stage/chara.h"
#include "stage/stage_scene.h"
#include "stagedata/flow.h"

namespace cmd {

// Sub-steps per tenth of a second (T = 6 x S).
inline int TenthSteps(StageView& v) { return 6 * v.N(); }

// The per-command counter word of an instance (cleared by every reset).
inline std::int32_t& Counter(CommandInstance& inst) { return inst.m_State[5]; }

// Advances a counter that acts at 0 and wraps at T.
inline void AdvanceWrapped(StageView& v, std::int32_t& counter) {
  if (++counter >= TenthSteps(v)) counter = 0;
}

// The command's sound (0 plays nothing); with checkView the sound-only-in-view
// flag keeps it quiet while the character is out of view.
inline void PlayCommandSe(StageView& v, const FlowCommand& cmd, const Chara& c, bool checkView) {
  if (cmd.m_sSound == 0) return;
  if (checkView && cmd.m_byScreenOnly && !c.m_bOnScreen) return;
  v.Audio().PlayUserSe(cmd.m_sSound);
}

// Target slot 1..4 of a character (null when empty or out of range).
inline Chara* TargetSlot(Chara& c, int slot) {
  if (slot < 1 || slot > static_cast<int>(c.m_vecTarget.size())) return nullptr;
  return c.m_vecTarget[static_cast<std::size_t>(slot - 1)];
}

// Owner selector: 0 the running character, 1..4 its target slots.
inline Chara* Owner(Chara& c, int selector) { return selector == 0 ? &c : TargetSlot(c, selector); }

// Characters of all layers that are not being removed and alive. The
// commands count them before and after they act: a character summoned now
// counts already, though its presence is only decided in the next sub-step.
inline int CountLivingCharas(StageScene& s) {
  int n = 0;
  for (auto& list : s.m_CharaByKind)
    for (Chara* c : list)
      if (c && !c->m_bRemoved && !c->m_bRemoveRequest && !c->m_bDefeated && c->m_nHp > 0) ++n;
  return n;
}

}  // namespace cmd

// Registration of the command bodies, one function per group.
void RegisterMotionCommands();       // 2..12
void RegisterFlowControlCommands();  // 16..18
void RegisterMessageCommands();      // 19
void RegisterObjectCommands();       // 13..15, 21, 25
void RegisterStatusCommands();       // 20, 23, 24
void RegisterPresentationCommands(); // 26..28, 33..36, 39
void RegisterEffectCommands();       // 29..32
// Every group above; the executor (or start-up) calls it once.
void RegisterAllCharaCommands();

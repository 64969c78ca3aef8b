// Small helpers for the stage engine tests that move characters by hand.
#pragma once
#include "tests/support/stage_engine_builder.h"

namespace testkit {

// Adds vx to a character's horizontal speed every sub-step (its flow pass).
inline void Drive(EngineRig& rig, int id, double vx) {
  rig.hooks.scripts[id] = [vx](Chara& c, int) {
    c.m_dSpeedX += vx;
    return 0;
  };
}

// The first placed character (not removed) that is, or is not, a block character.
inline PlacedChara* FindPlaced(EngineRig& rig, bool blockChara) {
  for (auto& c : rig.scene->m_Charas)
    if (!c.m_bRemoved && (c.IsBlockChara() != 0) == blockChara) return &c;
  return nullptr;
}

// Defeated (erased from the list at the next full draw) or removed already.
inline bool Gone(EngineRig& rig, int id) {
  PlacedChara* c = rig.CharaById(id);
  return c == nullptr || c->m_bDefeated;
}

// Puts a character's left edge at x, with its bounds and cells updated.
inline void PlaceX(Chara& c, double x) {
  c.m_dX = x;
  c.KeepInBoundsX();
}

}  // namespace testkit

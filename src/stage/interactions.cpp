// Attacks between shots and characters, contact between characters, shots
// against shots, defeats, and the hero's contact with items and with the
// blocks under its feet.
#include <algorithm>

#include "project/system_data.h"
#include "stage/stage_scene.h"
#include "stagedata/common_palette.h"
#include "stagedata/stage_context.h"

namespace {
// Builds a rectangle from an object's position and far edges; TouchItems uses it as the item's
// body when testing it against the hero's box C.
RectD Body(const StageObject& o) { return {o.m_dX, o.m_dY, o.m_dRight, o.m_dBottom}; }

// Source 1 reads the common palette and source 2 the stage's own item palette. Any other source,
// or an index outside the list, gives null, so callers give nothing.
ItemDef* ItemFromPalette(const StageRecord& st, int source, int index) {
  if (source == 1) {
    auto& l = CommonPalette().m_vecItems;
    return (index >= 0 && index < l.Count()) ? &l[static_cast<std::size_t>(index)] : nullptr;
  }
  if (source == 2) {
    // The pointer must be mutable because InitFromDef may write the definition's scale back (0
    // becomes 1).
    auto& l = const_cast<StageRecord&>(st).m_vecItemPalette;
    return (index >= 0 && index < l.Count()) ? &l[static_cast<std::size_t>(index)] : nullptr;
  }
  return nullptr;
}
}  // namespace



// Returns 2 for the player, whose defeat the caller handles, and 0 when the character is already
// defeated. Otherwise it returns Die()'s result, where 1 makes OnCharaDefeated end the play.
int StageScene::HandleDefeat(Chara& c) {
  if (c.IsPlayer()) return 2;
  if (!c.m_bDefeated) return c.Die();
  return 0;
}

// On 2 the hero's side is handled here: system sound 9 plays, and the playing hero dies if it is
// not down yet. A Die result of 1 ends the play, as in the r == 1 branch.
int StageScene::OnCharaDefeated(Chara& c) {
  const int r = HandleDefeat(c);
  if (r == 1) {
    EndOfPlay();
  } else if (r == 2) {
    Audio().PlaySystemSe(9);
    if (Hero* h = PlayingHero(); h && !h->m_bDefeated && h->Die() == 1) EndOfPlay();
  }
  return r;
}

// The hero comes first. With HP at or below zero it dies, ending the play if Die gives 1, and 1 is
// returned without looking at the other characters. After that, each live character is either
// removed on request or, with HP at or below zero, goes through the defeat path.
int StageScene::CheckDefeats() {
  Hero& hero = TheHero();
  if (hero.m_nHp <= 0) {
    Audio().PlaySystemSe(9);
    if (!hero.m_bDefeated && hero.Die() == 1) EndOfPlay();
    return 1;
  }
  for (auto& c : m_Charas) {
    if (c.m_bRemoved) continue;
    if (c.m_bRemoveRequest) {
      RemoveChara(c);
    } else if (c.m_nHp <= 0) {
      const int r = OnCharaDefeated(c);
      // With m_bCompat272 set, the character is removed only when the defeat result is 1, which
      // also stops the check; otherwise sound 10 plays and it stays in the list. Without it the
      // character is always removed, and any nonzero result stops the check.
      if (Sys().m_bCompat272) {
        if (r == 1) {
          RemoveChara(c);
          return 1;
        }
        Audio().PlaySystemSe(10);
      } else {
        RemoveChara(c);
        if (r != 0) return 1;
      }
    }
  }
  return 0;
}

// The three passes run in order: shots against characters, contacts between characters, then shots
// against shots. A nonzero result from either of the first two skips the rest.
// m_bInteractionRunning stays raised for the whole run.
int StageScene::ResolveInteractions() {
  m_bInteractionRunning = 1;
  int r = 0;
  // The sub-step is 1-based, hence the minus one. Pass A is skipped only when the table entry for
  // this sub-step holds 0; a sub-step outside the table runs it (for example sub-step 0 gives -1).
  const int sub = m_nSubStep - 1;
  const bool partA = sub < 0 || sub >= static_cast<int>(m_vecShotCheckSubStep.size()) ||
                     m_vecShotCheckSubStep[static_cast<std::size_t>(sub)] != 0;
  if (partA) r = ShotPassA();
  if (r == 0) r = ShotPassB();
  if (r == 0) ShotPassC();
  m_bInteractionRunning = 0;
  return r;
}

// Every ordered pair of different kinds is tested: live shots of kind i against attackable
// characters of kind j. Because j runs over all kinds, both directions are covered.
int StageScene::ShotPassA() {
  const StageRecord& st = St();
  const int activeOnly = st.m_nActiveAreaOnly;
  const int c763b = Sys().m_bCompat763b;
  // A pair whose characters' list is empty does nothing: a shot's remove
  // flag is only raised inside the loop over characters and acted on right
  // after it, so skipping the pair skips no work.
  for (int i = 0; i < kKinds; ++i) {
    if (m_ShotByKind[static_cast<std::size_t>(i)].empty()) continue;
    for (int j = 0; j < kKinds; ++j) {
      if (i == j || m_CharaByKind[static_cast<std::size_t>(j)].empty()) continue;
      auto& shots = m_ShotByKind[static_cast<std::size_t>(i)];
      for (std::size_t si = 0; si < shots.size(); ++si) {
        ShotObject* s = shots[si];
        if (s->m_bRemoved || s->m_bFinished || (activeOnly && !s->m_bOnScreen)) continue;
        auto& charas = m_CharaByKind[static_cast<std::size_t>(j)];
        for (std::size_t ci = 0; ci < charas.size(); ++ci) {
          Chara* c = charas[ci];
          if (c->m_bRemoved || !c->m_bPresent || c->m_bDefeated || c->m_Def.m_byInvincible == 2) continue;
          if (activeOnly && !c->m_bOnScreen) continue;
          if (!c->m_BoxB.rc.Overlaps(s->m_rcShot)) continue;
          if (s->HasHit(c->m_nId)) continue;
          // A shot "carries" something when it has power, impact or an item. With m_bCompat763b
          // set, a shot that carries nothing fires the hit events but gets no damage, sound or
          // hit-list entry; without it, every hit resolves. An invincible character ignores
          // carrying shots entirely.
          const bool carries = s->m_Def.m_nPower != 0 || s->m_Def.m_byImpact != 0 || s->m_Def.m_byItemPalette != 0;
          const bool counts = carries || !c763b;
          if (carries && c->IsInvincible()) continue;
          c->FireEvent(kTrigHitByShot, s->m_pOwner);
          if (s->m_pOwner && s->m_nReport) s->m_pOwner->FireEvent(kTrigAttackHit, c, s->m_cReportGroup);
          if (!counts) continue;
          int damage = 0, impact = 0;
          const int defeated = c->ResolveShotAttack(*s, damage, impact);
          c->FireShotTriggers(*s, damage, impact);
          // A non-player defeat plays sound 10. Results 1 and 2 return at once, before the sweep
          // of finished shots below.
          if (defeated) {
            if (!c->IsPlayer()) Audio().PlaySystemSe(10);
            const int r = HandleDefeat(*c);
            if (r == 1 || r == 2) return r;
          } else {
            // Sound 7 plays when the hit did harm or gave an item, and 8 otherwise. Only carrying
            // shots start the character's invincibility.
            Audio().PlaySystemSe((damage > 0 || impact != 0 || s->m_Def.m_byItemPalette != 0) ? 7 : 8);
            if (carries) c->StartInvincibility();
          }
          // A non-projectile shot records the character so it hits it only once. A projectile
          // records it only if it pierces that sort of character; block characters have their own
          // pierce setting. Otherwise the projectile is flagged and removed after the character
          // loop.
          if (!s->m_bProjectile) {
            s->m_lstHit.push_back(c->m_nId);
          } else {
            const int pierce = c->IsBlockChara() ? s->m_Def.m_byPierceBlockCharas : s->m_Def.m_byPierceCharas;
            if (pierce == 1) s->m_lstHit.push_back(c->m_nId);
            else s->m_bRemoveFlag = 1;
          }
          // A shot with an item palette gives a temporary held copy of the item to the playing
          // hero. A nonzero take result stops the pass.
          if (s->m_Def.m_byItemPalette != 0) {
            if (ItemDef* def = ItemFromPalette(st, s->m_Def.m_byItemPalette, s->m_Def.m_sItemIndex)) {
              ItemObject temp(this);
              temp.InitFromDef(0, *def, 1);
              const int r = GiveItemToHero(*this, &temp, PlayingHero());
              if (r != 0) return r;
            }
          }
        }
        // Removal waits until the shot has been tested against every character of kind j.
        if (s->m_bRemoveFlag && !s->m_bFinished) RemoveShot(*s);
      }
    }
  }
  // Finished shots are swept in one go over the whole list, after all pairs.
  for (auto& s : m_Shots)
    if (s.m_bFinished) RemoveShot(s);
  return 0;
}

// Each unordered pair of kinds (j above i) is tested once. Characters of the same kind never
// touch, and block characters and defeated ones take no part.
int StageScene::ShotPassB() {
  const int activeOnly = St().m_nActiveAreaOnly;
  const int c763a = Sys().m_bCompat763a;
  auto takesPart = [&](Chara* c) {
    return !c->m_bRemoved && c->m_bPresent && !c->m_bDefeated && !c->IsBlockChara() && (!activeOnly || c->m_bOnScreen);
  };
  // When x touches y and x credits its parent, y is told the parent hit it, and the parent gets
  // the attack-hit event with x's credit group.
  auto touch = [&](Chara& x, Chara& y) {
    if (x.m_pParent && x.m_nCreditParent) {
      y.FireEvent(kTrigHitChara, x.m_pParent);
      x.m_pParent->FireEvent(kTrigAttackHit, &y, x.m_cCreditGroup);
    } else {
      y.FireEvent(kTrigHitChara, &x);
    }
  };
  for (int i = 0; i < kKinds; ++i) {
    if (m_CharaByKind[static_cast<std::size_t>(i)].empty()) continue;
    for (int j = i + 1; j < kKinds; ++j) {
      if (m_CharaByKind[static_cast<std::size_t>(j)].empty()) continue;
      auto& li = m_CharaByKind[static_cast<std::size_t>(i)];
      for (std::size_t ei = 0; ei < li.size(); ++ei) {
        Chara* e = li[ei];
        if (!takesPart(e)) continue;
        auto& lj = m_CharaByKind[static_cast<std::size_t>(j)];
        for (std::size_t gi = 0; gi < lj.size(); ++gi) {
          Chara* g = lj[gi];
          // e is checked again on every round because a contact earlier in this loop may already
          // have defeated it.
          if (!takesPart(e)) break;
          if (!takesPart(g) || !e->m_BoxA.rc.Overlaps(g->m_BoxA.rc)) continue;
          // Each side is hit only if it is not invincible against the other, and an attack needs
          // the other side to have power or impact. Both attacks resolve before any defeat is
          // handled.
          const int eInv = e->IsInvincibleAgainst(g->m_nId);
          const int gInv = g->IsInvincibleAgainst(e->m_nId);
          if (!eInv) touch(*g, *e);
          if (!gInv) touch(*e, *g);
          bool eAtt = false, gAtt = false;
          int eDef = 0, gDef = 0, eDmg = 0, eImp = 0, gDmg = 0, gImp = 0;
          if (!eInv && (g->m_Def.m_nPower != 0 || g->m_Def.m_byImpact != 0)) {
            eAtt = true;
            eDef = e->ResolveAttack(*g, eDmg, eImp);
            // With m_bCompat763a set, each side's triggers fire right after its own attack
            // resolves. Without it, both attacks resolve first and the triggers fire afterwards, e
            // first.
            if (c763a) e->FireAttackTriggers(*g, eDmg, eImp);
          }
          if (!gInv && (e->m_Def.m_nPower != 0 || e->m_Def.m_byImpact != 0)) {
            gAtt = true;
            gDef = g->ResolveAttack(*e, gDmg, gImp);
            if (c763a) g->FireAttackTriggers(*e, gDmg, gImp);
          }
          if (!c763a) {
            if (eAtt) e->FireAttackTriggers(*g, eDmg, eImp);
            if (gAtt) g->FireAttackTriggers(*e, gDmg, gImp);
          }
          // Each pair plays one sound: 7 if either side took damage or impact, otherwise 8 if any
          // attack happened.
          if ((eAtt && (eDmg > 0 || eImp != 0)) || (gAtt && (gDmg > 0 || gImp != 0))) Audio().PlaySystemSe(7);
          else if (eAtt || gAtt) Audio().PlaySystemSe(8);
          if (eAtt) {
            if (eDef) {
              if (!e->IsPlayer()) Audio().PlaySystemSe(10);
              const int r = HandleDefeat(*e);
              if (r == 1 || r == 2) return r;
            } else {
              // A side that survives records the attacker's id through AddAttackerInvincibility.
              e->AddAttackerInvincibility(g->m_nId);
            }
          }
          if (gAtt) {
            if (gDef) {
              if (!g->IsPlayer()) Audio().PlaySystemSe(10);
              const int r = HandleDefeat(*g);
              if (r == 1 || r == 2) return r;
            } else {
              g->AddAttackerInvincibility(e->m_nId);
            }
          }
        }
      }
    }
  }
  return 0;
}

// Only shots of different kinds meet, and at least one of the pair must clash. When both clash,
// the stronger survives and equal strength removes both. When only one clashes, that shot is
// removed and the other survives.
void StageScene::ShotPassC() {
  for (int i = 0; i < kKinds; ++i) {
    if (m_ShotByKind[static_cast<std::size_t>(i)].empty()) continue;
    for (int j = i + 1; j < kKinds; ++j) {
      if (m_ShotByKind[static_cast<std::size_t>(j)].empty()) continue;
      auto& li = m_ShotByKind[static_cast<std::size_t>(i)];
      for (std::size_t a = 0; a < li.size(); ++a) {
        ShotObject* I = li[a];
        if (I->m_bRemoved) continue;
        bool flagI = false;
        auto& lj = m_ShotByKind[static_cast<std::size_t>(j)];
        for (std::size_t b = 0; b < lj.size(); ++b) {
          ShotObject* J = lj[b];
          if (J->m_bRemoved || !I->m_rcShot.Overlaps(J->m_rcShot)) continue;
          const bool ci = I->m_Def.m_byClash != 0, cj = J->m_Def.m_byClash != 0;
          if (!ci && !cj) continue;
          if (ci && cj) {
            if (J->m_Def.m_byClashStrength >= I->m_Def.m_byClashStrength) flagI = true;
            if (J->m_Def.m_byClashStrength > I->m_Def.m_byClashStrength) continue;
            RemoveShot(*J);
          } else if (ci) {
            flagI = true;
          } else {
            RemoveShot(*J);
          }
        }
        if (flagI) RemoveShot(*I);
      }
    }
  }
}

// Items that are not present, are held, or have take mode 2 are never touched. Mode 0 gives the
// item and removes it. Mode 1 gives it once per contact: the id stays in m_Touched until box C
// stops overlapping the item. Any other mode gives the item on every frame of contact.
int StageScene::TouchItems(Hero& hero) {
  for (auto& item : m_Items) {
    if (item.m_bRemoved || !item.m_bPresent || item.m_bHeld || item.m_Def.m_byTakeMode == 2) continue;
    if (hero.m_BoxC.rc.Overlaps(Body(item))) {
      hero.FireEvent(kTrigTouchItem);
      if (item.m_Def.m_byTakeMode == 1) {
        if (!hero.IsNotTouching(item.m_nId)) continue;
        hero.m_Touched.push_back(item.m_nId);
      }
      const int r = GiveItemToHero(*this, &item, &hero);
      // A mode 0 item is removed before a nonzero take result is returned.
      if (item.m_Def.m_byTakeMode == 0) RemoveItem(item);
      if (r != 0) return r;
    } else if (item.m_Def.m_byTakeMode == 1) {
      hero.ForgetTouch(item.m_nId);
    }
  }
  return 0;
}

// A flying hero skips all floor effects. A new effect is read only when no earlier one is still
// counting down and the ground cell hits the hero's kind.
int StageScene::ApplyGroundEffect(Hero& hero) {
  if (hero.m_bFlying) return 0;
  int result = 0;
  if (hero.m_pGroundCell && hero.m_nFloorSteps == 0 && HitFor(*hero.m_pGroundCell, hero.m_nKind) != 0) {
    BlockCell& cell = *hero.m_pGroundCell;
    const int N = this->N();
    switch (cell.m_byEffect) {
      case 1: {
        // A height the stage's gravity cannot reach is no jump: the pad
        // neither sounds nor throws (the hero would leave the stage's space).
        const double v =
            JumpVelocityFromHalfCells(*this, static_cast<std::int8_t>(cell.m_nEffectValue), hero.IsPlayer());
        if (IsJumpSpeed(v)) {
          Audio().PlaySystemSe(11);
          hero.m_dSpeedY = v;
          hero.m_bJumping = hero.m_bJumpEnded = 1;
          hero.m_nJumpHold = 0;
        }
        // A pad cell can also hand over its item.
        if (cell.m_byItemKind != 0) result = TakeBlockItem(hero);
        break;
      }
      case 2: hero.m_bNoJump = 1; break;
      // Effect 3 multiplies X speed by value/100 on each of N steps, so 50 halves it every step.
      // Effects 4 and 5 push left and right by value/10 divided by the speed factor, and drop any
      // carry going the other way.
      case 3:
        hero.m_nFloorKind = 3;
        hero.m_dFloorValue = cell.m_nEffectValue * 0.01;
        hero.m_nFloorSteps = N;
        break;
      case 4:
      case 5:
        hero.m_nFloorKind = cell.m_byEffect;
        hero.m_dFloorValue = cell.m_nEffectValue * 0.1 / St().m_dSpeedFactor;
        hero.m_nFloorSteps = N;
        break;
      default: break;
    }
    // Reading any effect other than 2 clears a no-jump set earlier.
    if (cell.m_byEffect != 2) hero.m_bNoJump = 0;
  }
  if (hero.m_nFloorSteps != 0) {
    switch (hero.m_nFloorKind) {
      case 3: hero.m_dSpeedX *= hero.m_dFloorValue; break;
      case 4:
        hero.m_dSpeedX -= hero.m_dFloorValue;
        if (hero.m_dCarryX > 0) hero.m_dCarryX = 0;
        break;
      case 5:
        hero.m_dSpeedX += hero.m_dFloorValue;
        if (hero.m_dCarryX < 0) hero.m_dCarryX = 0;
        break;
      default: break;
    }
    // When the countdown ends, the hero is stuck to the ground again.
    if (--hero.m_nFloorSteps == 0) StickToGround(hero);
  }
  return result;
}

// The ground cell's item is given once, then a wait of N*60 steps blocks a repeat. The wait is
// dropped when the hero falls, or when it stands on a cell other than the previous one and nothing
// was just taken, so stepping off and back gives the item again.
int StageScene::TakeBlockItem(Hero& hero) {
  bool taken = false;
  if (!hero.m_bFlying && hero.m_nBlockItemWait == 0 && hero.m_pGroundCell &&
      HitFor(*hero.m_pGroundCell, hero.m_nKind) != 0 && hero.m_pGroundCell->m_byItemKind != 0) {
    if (ItemDef* def = ItemFromPalette(St(), hero.m_pGroundCell->m_byItemKind, hero.m_pGroundCell->m_sItemIndex)) {
      ItemObject temp(this);
      temp.InitFromDef(0, *def, 1);
      const int r = GiveItemToHero(*this, &temp, &hero);
      // A nonzero take result returns before the wait is set.
      if (r != 0) return r;
      hero.m_nBlockItemWait = N() * 60;
      taken = true;
    }
  }
  if (hero.m_nBlockItemWait != 0) {
    if (hero.m_bFalling) {
      hero.m_nBlockItemWait = 0;
    } else if (hero.m_nBlockItemWait > 0) {
      --hero.m_nBlockItemWait;
    }
    if (hero.m_pGroundCell && hero.m_pGroundCell != hero.m_pPrevGroundCell && !taken) {
      hero.m_nBlockItemWait = 0;
      StickToGround(hero);
    }
  }
  return 0;
}

// One frame of play in its sub-steps, and the presence of the objects.
#include <climits>

#include "core/timing.h"
#include "project/system_data.h"
#include "stage/stage_scene.h"

// Returns 1 when the character has no conditions, when once-only conditions were met earlier, or
// when TestConditionList passes with the character as subject. A pass sets m_byFlag, so a
// once-only character is never tested again.
int StageScene::TestCharaCondition(Chara& c) {
  const CharaDef& d = c.m_Def;
  if (d.m_vecConditions.empty()) return 1;
  if (d.m_byCondOnce && c.m_byFlag) return 1;
  if (TestConditionList(d.m_vecConditions, d.m_byCondMode, &c)) {
    c.m_byFlag = 1;
    return 1;
  }
  return 0;
}

// Works like TestCharaCondition, but the conditions are tested with the playing hero as subject
// and the met flag is kept on the item.
int StageScene::TestItemCondition(ItemObject& item) {
  const ItemDef& d = item.m_Def;
  if (d.m_vecConditions.empty()) return 1;
  if (d.m_byCondOnce && item.m_byFlag) return 1;
  if (TestConditionList(d.m_vecConditions, d.m_byCondMode, PlayingHero())) {
    item.m_byFlag = 1;
    return 1;
  }
  return 0;
}

// Switches are rebuilt from zero on every sub-step. Every present character writes into them
// through ActivationTest, and only after that whole loop does IsActive read them. This lets a
// character be activated by a switch that a later character in the list sets. Removed objects keep
// their old flags, and absent characters are never active.
void StageScene::UpdatePresence() {
  if (Hero* h = PlayingHero()) {
    h->m_bPresent = 1;
    h->m_bOnScreen = 1;
  }
  std::fill(m_vecSwitch.begin(), m_vecSwitch.end(), 0);
  for (auto& c : m_Charas) {
    if (c.m_bRemoved) continue;
    if (TestCharaCondition(c)) {
      c.m_bPresent = 1;
      c.m_bOnScreen = c.IsOnScreen();
      c.ActivationTest(m_vecSwitch);
    } else {
      c.m_bPresent = 0;
      c.m_bOnScreen = 0;
    }
  }
  for (auto& c : m_Charas) {
    if (c.m_bRemoved) continue;
    c.m_bActive = (c.m_bPresent && c.IsActive(m_vecSwitch)) ? 1 : 0;
  }
  for (auto& i : m_Items) {
    if (i.m_bRemoved) continue;
    if (TestItemCondition(i)) {
      i.m_bPresent = 1;
      i.m_bOnScreen = i.IsOnScreen();
    } else {
      i.m_bPresent = 0;
      i.m_bOnScreen = 0;
    }
  }
  for (auto& s : m_Shots) {
    if (s.m_bRemoved) continue;
    s.m_bPresent = 1;
    s.m_bOnScreen = s.IsOnScreen();
  }
}

// The clock is frames x 100 / 60, formed in 64 bits; 90 frames give 150. Once the clock reaches
// 599999, neither count advances.
void StageScene::TickPlayClock() {
  if (m_nPlayClock >= 599999) return;
  ++m_nPlayFrames;
  m_nPlayClock = static_cast<int>(static_cast<long long>(m_nPlayFrames) * 100 / 60);
  if (m_nPlayClock > 599999) m_nPlayClock = 599999;
}

// Adds delta only when FrameCounter(1, 60) is non-zero, capping the limit at 999. It returns 1 on
// every counted call that leaves the limit at or below 0, not just the first one.
int StageScene::TickTimeLimit(int delta) {
  if (m_bNoTimeLimit) return 0;
  if (!FrameCounter(1, 60)) return 0;
  m_nTimeLimit += delta;
  if (m_nTimeLimit > 999) m_nTimeLimit = 999;
  if (m_nTimeLimit <= 0) {
    m_nTimeLimit = 0;
    return 1;
  }
  return 0;
}

// Play ends only when the hero was not yet defeated and Die returns 1. Every other case, including
// a call after the defeat, reports kFrameHeroDefeat.
int StageScene::HeroDefeatOutcome() {
  Audio().PlaySystemSe(9);
  Hero& h = TheHero();
  if (!h.m_bDefeated && h.Die() == 1) {
    EndOfPlay();
    return kFrameEndOfPlay;
  }
  return kFrameHeroDefeat;
}

namespace {
// A frame stopped early: what it became.
int Stopped(StageScene& s) {
  if (s.m_nState == 4) return kFrameEndOfPlay;
  if (s.HeroDefeated()) return kFrameHeroDefeat;
  return kFrameNotDrawn;
}
}  // namespace

// Result of a character whose flows report it finished, or whose moves
// flagged it defeated or to be removed. Non-zero: the frame stops.
int StageScene::HandleCharaResult(PlacedChara& c, int defeatedFlag, int removeFlag) {
  // A defeat outranks a removal. OnCharaDefeated result 1 removes the character and stops the
  // frame; any other non-zero result stops the frame and leaves the character; 0 lets the pass go
  // on. A plain removal never stops the frame, and impacts decay only when neither flag is set.
  if (defeatedFlag) {
    Audio().PlaySystemSe(10);
    const int r = OnCharaDefeated(c);
    if (r == 1) {
      RemoveChara(c);
      return 1;
    }
    return r != 0;
  }
  if (removeFlag) {
    RemoveChara(c);
    return 0;
  }
  c.DecayImpactX();
  c.DecayImpactY();
  return 0;
}

// Block characters move before the hero on each sub-step, so the hero's pass collides with them at
// their new positions. Returns 1 as soon as a step stops the frame.
int StageScene::RunBlockCharaPass() {
  for (auto& c : m_Charas) {
    if (c.m_bRemoved || !c.IsBlockChara() || c.m_bDefeated || !c.m_bPresent || !c.m_bActive) continue;
    c.FireEvent(kTrigAlways);
    // A non-zero ActionStep counts as a defeat. Under m_bCompat272 the character is removed only
    // on result 1, and the sound plays for every other result; otherwise it is always removed.
    if (c.ActionStep(0)) {
      const int r = OnCharaDefeated(c);
      if (Sys().m_bCompat272) {
        if (r == 1) {
          RemoveChara(c);
          return 1;
        }
        Audio().PlaySystemSe(10);
        if (r != 0) return 1;
      } else {
        RemoveChara(c);
        if (r != 0) return 1;
      }
      continue;
    }
    if (m_bDeathCheck && CheckDefeats()) return 1;
    // The death check may have taken this character out: it is gone then.
    if (c.m_bRemoved) continue;
    int defeatedFlag = 0, removeFlag = 0;
    // All move results are gathered before HandleCharaResult sees them, so a later move cannot
    // cancel an earlier flag. MoveX 4 and MoveY 8 mark removal. MoveY 7 and a result of 2 from
    // either collision test mark a defeat.
    if (c.MoveX() == 4) removeFlag = 1;
    if (TestWalls(c) == 2) defeatedFlag = 1;
    c.ApplyWalkGravity();
    const int my = c.MoveY();
    if (my == 7) defeatedFlag = 1;
    else if (my == 8) removeFlag = 1;
    if (TestFloorAndCeiling(c) == 2) defeatedFlag = 1;
    if (HandleCharaResult(c, defeatedFlag, removeFlag)) return 1;
  }
  return 0;
}

// Returns 1 with outcome set when the frame must stop. Otherwise it returns 0 and leaves outcome
// as the caller set it. Each test returns at the first failure.
int StageScene::RunHeroPass(int& outcome) {
  Hero& h = TheHero();
  const SystemData& sys = Sys();
  auto defeat = [&]() {
    outcome = HeroDefeatOutcome();
    return 1;
  };
  auto end = [&]() {
    EndOfPlay();
    outcome = kFrameEndOfPlay;
    return 1;
  };
  h.FireEvent(kTrigAlways);
  if (h.ActionStep(0)) return defeat();
  // End requests are read after ActionStep, so a request made by the hero's own flows in this
  // sub-step takes effect at once.
  if (m_nEndRequest == 1) return end();
  if (m_nEndRequest == 2) return defeat();
  if (m_bDeathCheck && CheckDefeats()) {
    outcome = Stopped(*this);
    return 1;
  }
  int r = ApplyGroundEffect(h);
  if (r == 1) return end();
  if (r == 2) return defeat();
  if (h.m_bRiding) FollowRiddenBlockChara(h);
  h.MoveX();
  KeepInViewX(h);
  if (TestWalls(h) == 2) return defeat();
  KeepInViewX(h);
  h.ApplyWalkGravity();
  if (h.MoveY() == 7) return defeat();
  if (KeepInViewY(h) == 2) return defeat();
  if (TestFloorAndCeiling(h) == 2) return defeat();
  if (KeepInViewY(h) == 2) return defeat();
  // Contact on both sides of one axis means the hero is caught. It goes back to the position saved
  // for this sub-step; if that fails, its body is restored and it is defeated.
  if ((h.m_bTouchLeft && h.m_bTouchRight) || (h.m_bTouchTop && h.m_bTouchBottom)) {
    if (!h.RestorePosition()) {
      h.RestoreBody();
      return defeat();
    }
  }
  if (CollideBlockCharas(h) == 2 && !h.m_bDefeated && !h.RestorePosition()) return defeat();
  if (h.m_bTouchLeft || h.m_bTouchRight) {
    // If the second wall test still reports 2 but the position can be restored, the frame stops
    // undrawn instead of defeating the hero.
    if (RetestWalls(h) == 2 && !h.m_bDefeated) {
      if (!h.RestorePosition()) return defeat();
      outcome = kFrameNotDrawn;
      return 1;
    }
  }
  if (h.m_bTouchTop || h.m_bTouchBottom) {
    if (RetestFloorAndCeiling(h) == 2 && !h.m_bDefeated && !h.RestorePosition()) return defeat();
  }
  // Under m_bCompat912 the squeeze test repeats the opposite-contact rule on the retested
  // contacts; otherwise it uses IsSqueezedX and IsSqueezedY.
  const bool squeezed = sys.m_bCompat912 ? ((h.m_bTouchLeft && h.m_bTouchRight) || (h.m_bTouchTop && h.m_bTouchBottom))
                                         : (h.IsSqueezedX() || h.IsSqueezedY());
  if (squeezed && !h.RestorePosition()) {
    h.RestoreBody();
    return defeat();
  }
  h.DecayImpactX();
  h.DecayImpactY();
  return 0;
}

int StageScene::RunCharaPass() {
  const SystemData& sys = Sys();
  for (auto& c : m_Charas) {
    if (c.m_bRemoved || c.IsBlockChara() || c.m_bDefeated || !c.m_bPresent || !c.m_bActive) continue;
    c.FireEvent(kTrigAlways);
    if (c.ActionStep(0)) {
      // A character that asked to be removed during its own step goes without being counted as
      // defeated.
      if (c.m_bRemoveRequest) {
        RemoveChara(c);
        continue;
      }
      const int r = OnCharaDefeated(c);
      if (sys.m_bCompat272) {
        if (r == 1) {
          RemoveChara(c);
          return 1;
        }
        Audio().PlaySystemSe(10);
        if (r != 0) return 1;
      } else {
        RemoveChara(c);
        if (r != 0) return 1;
      }
      continue;
    }
    if (m_bDeathCheck && CheckDefeats()) return 1;
    if (c.m_bRemoved) continue;
    if (c.m_bRiding) FollowRiddenBlockChara(c);
    int defeatedFlag = 0, removeFlag = 0;
    if (c.MoveX() == 4) removeFlag = 1;
    if (TestWalls(c) == 2) defeatedFlag = 1;
    c.ApplyWalkGravity();
    const int my = c.MoveY();
    if (my == 7) defeatedFlag = 1;
    else if (my == 8) removeFlag = 1;
    if (TestFloorAndCeiling(c) == 2) defeatedFlag = 1;
    if (CollideBlockCharas(c) == 2) defeatedFlag = 1;
    // The retest results are ignored; the retests only refresh the contact flags that the squeeze
    // test reads.
    RetestWalls(c);
    RetestFloorAndCeiling(c);
    const bool squeezed = sys.m_bCompat912
                              ? ((c.m_bTouchLeft && c.m_bTouchRight) || (c.m_bTouchTop && c.m_bTouchBottom))
                              : (c.IsSqueezedX() || c.IsSqueezedY());
    if (squeezed) defeatedFlag = 1;
    if (HandleCharaResult(c, defeatedFlag, removeFlag)) return 1;
  }
  return 0;
}

// A non-zero Step removes the shot before it moves. The out-of-area test runs only on a frame's
// first sub-step, using side 3 for m_nAttrA 0 and side 4 otherwise.
void StageScene::RunShots(int firstSubStep) {
  const StageRecord& st = St();
  for (auto& s : m_Shots) {
    if (s.m_bRemoved) continue;
    if (s.Step()) {
      RemoveShot(s);
      continue;
    }
    s.ApplyGravity();
    s.MoveY();
    s.MoveX();
    if (firstSubStep && s.IsOutOfArea(st.m_aSide[s.m_nAttrA == 0 ? 3 : 4])) {
      RemoveShot(s);
      continue;
    }
    if (s.HitsBlock()) RemoveShot(s);
  }
}

// Rule slot 0 is for ordinary characters, 1 for block characters and 2 for items. Defeated or
// absent characters are kept, while items are tested without a presence check.
void StageScene::RemoveOutOfArea() {
  const StageRecord& st = St();
  for (auto& c : m_Charas) {
    if (c.m_bRemoved || c.m_bDefeated || !c.m_bPresent) continue;
    const int rule = c.IsBlockChara() ? 1 : 0;
    if (m_bRemoveOutOfArea[static_cast<std::size_t>(rule)] && c.IsOutOfArea(st.m_aSide[rule])) RemoveChara(c);
  }
  if (m_bRemoveOutOfArea[2]) {
    for (auto& i : m_Items)
      if (!i.m_bRemoved && i.IsOutOfArea(st.m_aSide[2])) RemoveItem(i);
  }
}

int StageScene::StatePlay(const PlayInput& input) {
  if (m_bQuit) return kFrameQuit;
  if (m_nState != 2) return m_nState == 4 ? kFrameEndOfPlay : kFrameNotDrawn;
  ++m_nFrameCount;
  Hero& hero = TheHero();
  PlayInput in = input;
  // Recorded playback input is used as it stands. With live input, buttons stay masked while
  // m_bKeyHold is set, and only a frame with no buttons pressed releases the hold.
  if (!m_bPlaybackInput) {
    if (hero.m_bClearDirKeys) in.dirWord = 0;
    if (hero.m_bClearButtons) in.buttonWord = 0;
    if (in.buttonWord == 0) m_bKeyHold = 0;
    else if (m_bKeyHold) in.buttonWord = 0;
  }
  m_Input = in;
  Host().CommitInput(in.dirWord, in.buttonWord);
  TickPlayClock();
  // A time-up defeats a hero who is still undefeated and ends the frame there.
  if (TickTimeLimit(-1)) {
    m_bTimeUp = 1;
    if (!hero.m_bDefeated) return HeroDefeatOutcome();
  }
  // These flags are cleared once per frame, not once per sub-step.
  for (auto& c : m_Charas) c.m_bOverrideX = c.m_bOverrideY = 0;
  hero.m_bOverrideX = hero.m_bOverrideY = 0;
  Hooks().ClearFrameTriggerFlags(hero);
  for (auto& c : m_Charas)
    if (!c.m_bRemoved && !c.m_bDefeated) Hooks().ClearFrameTriggerFlags(c);

  const int N = this->N();
  const int c913 = Sys().m_bCompat913;
  for (int n = 1; n <= N; ++n) {
    m_nSubStep = n;
    ++m_nSubStepCount;
    UpdatePresence();
    if (!hero.m_bDefeated) {
      for (auto& c : m_Charas) {
        // INT_MAX means no limit. Life counts down only while the hero is undefeated, so life 1
        // survives one sub-step and is removed on the second.
        if (c.m_bRemoved || c.m_bDefeated || c.m_nLife == INT_MAX) continue;
        if (--c.m_nLife < 0) RemoveChara(c);
      }
      for (auto& i : m_Items) {
        if (i.m_bRemoved || i.m_nLife == INT_MAX) continue;
        if (--i.m_nLife < 0) RemoveItem(i);
      }
    }
    // Bodies are saved before any move of the sub-step; the hero pass's restores return to this
    // state.
    for (auto& c : m_Charas) {
      if (c.m_bRemoved) continue;
      c.TickInvincibility();
      c.ClearContacts();
      c.SaveBody();
      if (!c913) c.UpdateHitRect();
    }
    hero.TickInvincibility();
    hero.ClearContacts();
    hero.SaveBody();
    if (!c913) hero.UpdateHitRect();
    hero.KeepPreviousFacing();
    hero.KeepPreviousBlock();
    m_AxisX.Step();
    m_AxisY.Step();
    // Passes only mark objects as removed; PurgeRemoved erases them between passes, so no loop
    // meets an object erased under it.
    PurgeRemoved();

    if (!hero.m_bDefeated && RunBlockCharaPass()) {
      PurgeRemoved();
      return Stopped(*this);
    }
    PurgeRemoved();
    if (!hero.m_bDefeated) {
      int outcome = kFrameDrawn;
      if (RunHeroPass(outcome)) {
        PurgeRemoved();
        return outcome;
      }
    }
    if (!hero.m_bDefeated && RunCharaPass()) {
      PurgeRemoved();
      return Stopped(*this);
    }
    PurgeRemoved();
    RunShots(n == 1);
    if (n == 1 && !hero.m_bDefeated) RemoveOutOfArea();
    PurgeRemoved();
    if (!hero.m_bDefeated) {
      // The general interactions run only when TakeBlockItem returns 0. Result 1 ends play and
      // result 2 defeats the hero.
      int r = TakeBlockItem(hero);
      if (r == 0) r = ResolveInteractions();
      PurgeRemoved();
      if (r == 1) {
        EndOfPlay();
        return kFrameEndOfPlay;
      }
      if (r == 2) return HeroDefeatOutcome();
    }
    if (!hero.m_bDefeated) {
      const int r = TouchItems(hero);
      PurgeRemoved();
      if (r == 1) {
        EndOfPlay();
        return kFrameEndOfPlay;
      }
      if (r == 2) return HeroDefeatOutcome();
    }
  }
  return kFrameDrawn;
}

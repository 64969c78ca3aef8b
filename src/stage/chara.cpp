/*
 * Keeps the per-character state that the block tests, attacks and event conditions read and
 * change. ResetForStage copies a definition in and rebuilds links, switches, contacts, HP/SP and
 * animation. InitLinks and DetachLinks keep the target, parent and shot pointers matched by
 * back-reference lists on the other side. Block-collision callers use TouchX, Land and HitCeiling
 * to record contacts and snap positions to the 32-pixel grid. Attacks go through
 * ComputeDamage/ComputeImpact, then ChangeHp and ApplyImpact, and then the Fire*Triggers events.
 * Invincibility timers and the Passes filter decide who can be hit or found.
 */
#include "stage/chara.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/numeric.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "stage/hero.h"
#include "stage/item_object.h"
#include "stage/shot_object.h"
#include "stagedata/condition.h"
#include "stagedata/stage_record.h"

namespace {
inline int Trunc(double d) { return TruncToInt(d); }

// Narrows a 64-bit value after clamping. Callers compute products such as setting × N in 64 bits
// so they do not overflow int.
int ClampWide(long long v, long long lo, long long hi) { return static_cast<int>(std::clamp(v, lo, hi)); }

constexpr int kSwitchCount = 27;
}  // namespace

// Reads n as a signed byte, so 6 gives 96 and 255 gives -16.
int HalfCellsToPixels(int n) { return static_cast<std::int8_t>(n) * 16; }

double SpeedFromHundredths(StageView& view, int v) {
  // The signed 16-bit hundredths are divided by the squared speed factor. For example, 150 with
  // factor 1 gives 1.5.
  return static_cast<std::int16_t>(v) * 0.01 / view.St().m_dSpeedFactorSq;
}

double JumpVelocityFromHeight(StageView& view, double h, int playerControlled) {
  const double g = view.St().m_dGravityPerStep;
  // Takes the negative root of v² + g·v − 2·g·h = 0, so a negative result means upward. For
  // example, g 1 and h 32 give sqrt(257) ≈ 16.03 and v ≈ −8.52.
  double v = (-g - std::sqrt(g * (8 * h + g))) * 0.5;
  if (view.Sys().m_bCompat845c && playerControlled) v *= 0.99 - 0.025 * view.St().m_dGravity;
  return v;
}

double JumpVelocityFromHalfCells(StageView& view, int n, int playerControlled) {
  return JumpVelocityFromHeight(view, static_cast<std::int8_t>(n) * 16, playerControlled);
}

int JumpTimeFromHeight(StageView& view, int n, int playerControlled) {
  const double v = JumpVelocityFromHalfCells(view, n, playerControlled);
  if (!IsJumpSpeed(v)) return 1;
  const double g = view.St().m_dGravityPerStep;
  // A gravity of 0 makes the time infinite: the conversion helper gives INT_MIN then.
  const int t = TruncToInt(view.D() - v / g);
  // For example, D 0, v −8.52 and g 1 give t 8. With N 1 this returns 8/6 + 1 = 2.
  return t / view.N() / 6 + 1;
}

Chara::Chara(StageView* view) : StageObject(view) {}

Chara::~Chara() {
  // Only non-temporary characters clear their links when destroyed.
  if (!m_bTemporary) DetachLinks();
}

// m_Def is copied before anything reads it. HP and SP start at its maxima, and scroll sync, sight,
// carry decay, the appearance effect and the animation set all come from it. A null def keeps the
// previous definition but leaves HP and SP at 0.
void Chara::ResetForStage(const CharaDef* def, double x, double y, int copyIndex) {
  m_sCopyIndex = static_cast<std::int16_t>(copyIndex);
  m_vecLinkedBy.clear();
  m_vecShotLinks.clear();
  // The four slots match link roles 0-3 in DetachLinks.
  m_vecTarget.assign(4, nullptr);
  m_pParent = nullptr;
  m_nNextFlowKey = 0;
  m_vecSwitchHeld.assign(kSwitchCount, 0);
  m_vecSwitchReleased.assign(kSwitchCount, 0);
  m_vecSwitchStop.assign(kSwitchCount, 0);
  m_bSwitchesReleased = m_bFlowsToDelete = 0;
  m_dHomeX = x;
  m_dHomeY = y;
  m_dImpactX = m_dImpactY = 0;
  m_bImpacted = 0;
  m_dImpactYApplied = 0;
  m_bGravityOff = 0;
  m_nLastWallSide = -1;
  // A new character starts falling, and Land clears that on its first floor hit.
  m_bFalling = 1;
  m_bJumping = m_bJumpEnded = 0;
  m_bJumpBlocked = 0;
  m_nGroundLoss = 0;
  m_pGroundCell = m_pLastGroundCell = m_pPrevGroundCell = nullptr;
  m_nMoveTypeTimer = 0;
  m_bOverrideX = m_bOverrideY = 0;
  m_nOverrideX = m_nOverrideY = 0;
  m_bDefeated = 0;
  m_nDefeatFrames = 0;
  ClearContacts();
  m_bBlockPushed = m_bRiding = m_nRideId = 0;
  m_nHp = m_nSp = 0;
  m_HpGauge = StatusGauge{};
  m_SpGauge = StatusGauge{};
  m_vecVar.assign(9, 0);
  if (def) {
    m_Def = *def;
    m_nHp = m_Def.m_nMaxHp;
    m_nSp = m_Def.m_nMaxSp;
  }
  m_bWithScroll = m_Def.m_byScrollSync;
  m_bRemoveRequest = 0;
  m_bRemoved = 0;
  m_nSight = HalfCellsToPixels(m_Def.m_bySightSize);
  m_dCarryDecay = SpeedFromHundredths(*m_pView, m_Def.m_sSpeed);
  if (m_Def.m_sAppearEffect != 0)
    m_pView->Hooks().StartCharaEffect(*this, m_Def.m_sAppearEffect, m_Def.m_byAppearEffectOption,
                                      m_Def.m_byAppearEffectMode);
  m_nInvincible = 0;
  m_lstAttackers.clear();
  m_lstAnimRuns.clear();
  m_nShownFrame = 0;
  SetAnimeSet(m_Def.m_sAnimeSet);
  m_nCreditParent = 0;
  m_cCreditGroup = 0;
}

// Builds one sequence per slot of the database set, each frame's time multiplied by 6 (5 becomes
// 30) and ending in a loop entry. An out-of-range set loads no sequences. The same set without
// force returns at once.
void Chara::SetAnimeSet(int set, int force) {
  if (!force && set == m_Def.m_sAnimeSet) return;
  // The set's offsets (flying, block character, invincible) are read from it too.
  m_Def.m_sAnimeSet = static_cast<std::int16_t>(set);
  // The sequences of an animation set: slot j is sequence j, each frame
  // shown for its time (tenths of a second, six frames each), then looping.
  std::vector<std::vector<AnimEntry>> seqs;
  auto& sets = g_ProjectDatabase.m_vecAnimeSet;
  if (set >= 0 && set < sets.Count()) {
    const AnimeSet& s = sets[static_cast<std::size_t>(set)];
    for (const auto& slot : s.m_vecSlots) {
      std::vector<AnimEntry> seq;
      for (const auto& f : slot.m_vecFrames) seq.push_back({f.m_nCell, MulWrap32(f.m_nTime, 6), f.m_bLockStart});
      seq.push_back({kAnimLoop, 0, 0});
      seqs.push_back(std::move(seq));
    }
  }
  m_Anim.LoadSequences(std::move(seqs));
}

// Slot 0 is the playing hero. This character is added to the hero's back list with role 0 and to
// the parent's with role 4, each only if not already there, so that DetachLinks can find and clear
// these pointers later.
void Chara::InitLinks(Chara* parent) {
  m_vecTarget.resize(4, nullptr);
  Chara* hero = m_pView->PlayingHero();
  m_vecTarget[0] = hero;
  if (hero) {
    LinkEntry e{this, 0};
    if (std::find(hero->m_vecLinkedBy.begin(), hero->m_vecLinkedBy.end(), e) == hero->m_vecLinkedBy.end())
      hero->m_vecLinkedBy.push_back(e);
  }
  m_pParent = parent;
  if (parent) {
    LinkEntry e{this, 4};
    if (std::find(parent->m_vecLinkedBy.begin(), parent->m_vecLinkedBy.end(), e) == parent->m_vecLinkedBy.end())
      parent->m_vecLinkedBy.push_back(e);
  }
}

// Works in both directions. First it clears every pointer others hold to this character: target
// slots for roles 0-3 and the parent for role 4. Then it removes this character's entries from the
// back lists of the characters it points to. Shot links clear the shot's target (role 0) or owner
// (role 4).
void Chara::DetachLinks() {
  for (const LinkEntry& e : m_vecLinkedBy) {
    if (!e.chara) continue;
    if (e.role >= 0 && e.role <= 3) {
      if (static_cast<std::size_t>(e.role) < e.chara->m_vecTarget.size()) e.chara->m_vecTarget[static_cast<std::size_t>(e.role)] = nullptr;
    } else if (e.role == 4) {
      e.chara->m_pParent = nullptr;
    }
  }
  m_vecLinkedBy.clear();
  for (std::size_t j = 0; j < m_vecTarget.size(); ++j) {
    Chara* t = m_vecTarget[j];
    if (!t) continue;
    const LinkEntry e{this, static_cast<std::int32_t>(j)};
    auto& v = t->m_vecLinkedBy;
    v.erase(std::remove(v.begin(), v.end(), e), v.end());
    m_vecTarget[j] = nullptr;
  }
  if (m_pParent) {
    const LinkEntry e{this, 4};
    auto& v = m_pParent->m_vecLinkedBy;
    v.erase(std::remove(v.begin(), v.end(), e), v.end());
    m_pParent = nullptr;
  }
  for (const ShotLink& s : m_vecShotLinks) {
    if (!s.shot) continue;
    if (s.role == 0) s.shot->m_pTarget = nullptr;
    else if (s.role == 4) s.shot->m_pOwner = nullptr;
  }
  m_vecShotLinks.clear();
}

void Chara::SetBoxA(int bottom, int w, int h) {
  // Centres the box on 16 − offset. For example, w 20 and h 10 with zero offsets give ox 6, and
  // bottom alignment gives oy 22.
  const int ox = 16 - m_nOfsX - (w >> 1);
  const int oy = bottom ? 32 - m_nOfsY - h : 16 - m_nOfsY - (h >> 1);
  m_BoxA.ofsX = m_BoxA.baseOfsX = ox;
  m_BoxA.ofsY = m_BoxA.baseOfsY = oy;
  m_BoxA.width = m_BoxA.baseWidth = w;
  m_BoxA.height = m_BoxA.baseHeight = h;
}

void Chara::FireEvent(int trigger, Chara* source, int group) {
  m_pView->Hooks().FireEvent(*this, trigger, source, group);
}

int Chara::SetCentreX(int x) {
  // Uses the screen rectangle, so it must be current. For example, left 100 and draw width 32 give
  // a centre of 116, and x 120 adds 4 to X.
  const int c = m_rcScreen[0] + m_nDrawW / 2;
  m_dX += x - c;
  return KeepInBoundsX();
}

int Chara::SetCentreY(int y) {
  const int c = m_rcScreen[1] + m_nDrawH / 2;
  m_dY += y - c;
  return KeepInBoundsY();
}

int Chara::SetCentre(int x, int y) {
  SetCentreX(x);
  return SetCentreY(y);
}

void Chara::OnArrive(int x, int y, MotionInstance& m) {
  SetCentre(x, y);
  // Arriving stops the motion on both axes, even for the single-axis versions.
  m.vx = m.vy = 0;
}

void Chara::OnArriveX(int x, MotionInstance& m) {
  SetCentreX(x);
  m.vx = m.vy = 0;
}

void Chara::OnArriveY(int y, MotionInstance& m) {
  SetCentreY(y);
  m.vx = m.vy = 0;
}

// --- contacts -------------------------------------------------------------

void Chara::ClearContacts() {
  m_bTouchLeft = m_bTouchRight = m_bTouchTop = m_bTouchBottom = 0;
  m_dPushLeft = m_dPushRight = m_dPushTop = m_dPushBottom = 0;
}

void Chara::TouchLeft(const StageObject* t) {
  m_bTouchLeft = 1;
  // With a null toucher the push is 0. Under m_bCompat912 the push keeps its old value.
  if (!m_pView->Sys().m_bCompat912) m_dPushLeft = t ? t->m_dSpeedX : 0;
}
void Chara::TouchRight(const StageObject* t) {
  m_bTouchRight = 1;
  if (!m_pView->Sys().m_bCompat912) m_dPushRight = t ? t->m_dSpeedX : 0;
}
void Chara::TouchTop(const StageObject* t) {
  m_bTouchTop = 1;
  if (!m_pView->Sys().m_bCompat912) m_dPushTop = t ? t->m_dSpeedY : 0;
}
void Chara::TouchBottom(const StageObject* t) {
  m_bTouchBottom = 1;
  if (!m_pView->Sys().m_bCompat912) m_dPushBottom = t ? t->m_dSpeedY : 0;
}

int Chara::IsSqueezedX() const {
  // True when both sides are touched and the pushers close in. For example, left 2 and right 0 are
  // squeezed, and so are left −1 and right −2.
  return m_bTouchLeft && m_bTouchRight && (m_dPushLeft > 1e-8 || m_dPushRight < -1e-8) && m_dPushLeft >= m_dPushRight;
}
int Chara::IsSqueezedY() const {
  return m_bTouchTop && m_bTouchBottom && (m_dPushTop > 1e-8 || m_dPushBottom < -1e-8) && m_dPushTop >= m_dPushBottom;
}

void Chara::Land() {
  m_dSpeedY = 0;
  m_dCarryY = 0;
  m_bTouchBottom = 1;
  m_dPushBottom = 0;
  m_nGroundLoss = 0;
  m_bFalling = m_bJumpEnded = m_bJumping = 0;
  m_bImpacted = 0;
  // Only computer characters regain jumping here.
  if (!IsPlayer()) m_bJumpBlocked = 0;
  // Puts the bottom on the last pixel above its 32-pixel cell. For example, a bottom of 100 gives
  // (4 + 1), so Y rises by 5.
  m_dY -= (Trunc(m_dBottom) & 31) + 1;
  KeepInBoundsY();
  FireEvent(kTrigHitBlock);
  FireEvent(kTrigBlockVertical);
  FireEvent(kTrigBlockBelow);
}

void Chara::HitCeiling() {
  m_bJumpEnded = 1;
  // Both jump flags are set, with m_bJumpBlocked, after a ceiling hit.
  m_bJumping = 1;
  m_bTouchTop = 1;
  m_bJumpBlocked = 1;
  m_dSpeedY = 0;
  m_dCarryY = 0;
  if (!m_pView->Sys().m_bCompat781) StopImpactY();
  // Moves Y down to the next multiple of 32. For example, 70 becomes 96.
  m_dY += 32 - (Trunc(m_dY) & 31);
  KeepInBoundsY();
  FireEvent(kTrigHitBlock);
  FireEvent(kTrigBlockVertical);
  FireEvent(kTrigBlockAbove);
}

int Chara::IsGrounded() {
  // A ground cell counts only if its hit value for this kind is nonzero. Riding also counts as
  // grounded.
  if (m_pGroundCell && m_pView->HitFor(*m_pGroundCell, m_nKind) != 0) return 1;
  return m_bRiding ? 1 : 0;
}

void Chara::ApplyWalkGravity() {
  // Gravity is skipped while flying, riding, with gravity off, or while an upward impact (negative
  // Y) acts.
  if (!m_bFlying && !m_bRiding && !m_bGravityOff && !(m_dImpactY < 0)) m_dSpeedY += m_pView->St().m_dGravityPerStep;
}

void Chara::EndRiding(int setPushed) {
  m_bRiding = 0;
  // The vertical speed is kept while a vertical impact is in progress.
  if (m_dImpactY == 0) m_dSpeedY = 0;
  if (setPushed) m_bBlockPushed = 1;
}

// --- status and forces ------------------------------------------------------

void Chara::SetCellX(int col) {
  // For example, column 3 with margin 2 and base offset 4 gives X 164.5. Scale is then applied as
  // a change from 1.
  m_dX = (col + m_pView->m_AxisX.m_nMargin) * 32 + m_nBaseOfsX + 0.5;
  ShiftXForScale(m_Def.m_byScale, 1);
  KeepInBoundsX();
}

void Chara::SetCellY(int row, int flag) {
  m_dY = (row + m_pView->m_AxisY.m_nMargin) * 32 + m_nBaseOfsY;
  AdjustForScale(m_Def.m_byScale, 1, flag);
  KeepInBoundsY();
}

void Chara::SetCell(int col, int row, int flag) {
  SetCellX(col);
  SetCellY(row, flag);
}

void Chara::AdjustForScale(int newScale, int oldScale, int flag) {
  if (newScale == oldScale) return;
  const int d = newScale - oldScale;
  const int c831 = m_pView->Sys().m_bCompat831, c261 = m_pView->Sys().m_bCompat261;
  // Raises Y by the scale change times either (base draw height − base offset) or the base height,
  // depending on flag and the two compat switches. For example, d 1, draw height 32 and offset 4
  // take 28 off Y.
  if ((!c831 && flag) || (c831 && !c261)) m_dY = m_dY - d * m_nBaseDrawH + d * m_nBaseOfsY;
  else m_dY = m_dY - d * m_nBaseHeight;
  KeepInBoundsY();
}

void Chara::SaveBody() { m_SavedBody = {m_dX, m_dY, m_dRight, m_dBottom}; }

void Chara::RestoreBody() {
  m_dX = m_SavedBody.left;
  m_dY = m_SavedBody.top;
  m_dRight = m_SavedBody.right;
  m_dBottom = m_SavedBody.bottom;
  // The cells and hit rectangles are recomputed because they depend on the restored edges.
  UpdateCellsX();
  UpdateCellsY();
  UpdateHitX();
  UpdateHitY();
}

int Chara::ChangeHp(int delta, int forced, int gauge) {
  // An invincible definition ignores non-forced changes of zero or less, but healing still
  // applies.
  if (!forced && delta <= 0 && m_Def.m_byInvincible != 0) return 0;
  long long d = delta;
  const long long maxHp = m_Def.m_nMaxHp;
  // Gains are capped to the missing HP. For example, HP 30 of 50 with +40 becomes d 20, and the
  // gauge shows +20.
  if (d > 0 && d > maxHp - m_nHp) d = maxHp - m_nHp;
  long long hp = m_nHp + d;
  if (hp > maxHp) hp = maxHp;
  if (hp < 0) hp = 0;
  m_nHp = static_cast<int>(hp);
  // Returns 1 when HP ends at 0, and no gauge change starts then.
  if (m_nHp <= 0) {
    m_nHp = 0;
    return 1;
  }
  if (gauge) StartHpGaugeChange(static_cast<int>(d));
  return 0;
}

int Chara::ChangeSp(int delta, int gauge) {
  long long d = delta;
  const long long maxSp = m_Def.m_nMaxSp;
  if (d > 0 && d > maxSp - m_nSp) d = maxSp - m_nSp;
  long long sp = m_nSp + d;
  if (sp > maxSp) sp = maxSp;
  if (sp < 0) sp = 0;
  m_nSp = static_cast<int>(sp);
  // Returns 1 when the maximum SP is 0 or less, after storing the clamped value. SP reaching 0
  // does not return 1.
  if (maxSp <= 0) return 1;
  if (gauge) StartSpGaugeChange(static_cast<int>(d));
  return 0;
}

namespace {
// Bar length and change are in fiftieths of the maximum, spread over 60 steps and shown for 120
// frames. For example, 25 of 50 gives length 25, and −10 gives change −10 with step −1/6.
void StartGauge(StatusGauge& g, int value, int maximum, int delta) {
  if (delta == 0) return;
  g.timer = 120;
  g.length = maximum != 0 ? static_cast<int>(static_cast<long long>(value) * 50 / maximum) : 0;
  g.change = maximum != 0 ? static_cast<double>(delta) * 50 / maximum : 0;
  g.step = g.change / 60;
}
}  // namespace

void Chara::StartHpGaugeChange(int delta) { StartGauge(m_HpGauge, m_nHp, m_Def.m_nMaxHp, delta); }
void Chara::StartSpGaugeChange(int delta) { StartGauge(m_SpGauge, m_nSp, m_Def.m_nMaxSp, delta); }

int Chara::ComputeDamage(int p) const {
  // Power of zero or less passes unchanged, so a negative power heals through Negate and ChangeHp.
  if (p <= 0) return p;
  const long long defence = m_Def.m_nDefence;
  const int r = ClampWide(static_cast<long long>(p) - defence, 0, 999999);
  if (defence <= 0) return r;
  const SystemData& s = m_pView->Sys();
  long long m = static_cast<long long>(TruncToInt(p * static_cast<double>(s.m_nMinDamageRate) * 0.01)) + s.m_nMinDamageAdd;
  m = std::clamp(m, 0LL, 999999LL);
  // With positive defence, damage never falls below the minimum m and never exceeds the power. For
  // example, p 100, defence 95, rate 10 and add 0 give r 5 and m 10, so 10.
  if (r >= m) return r;
  return static_cast<int>(std::min<long long>(m, p));
}

int Chara::ComputeImpact(int i) const {
  i = static_cast<std::int8_t>(i);
  const int s = static_cast<std::int8_t>(m_Def.m_byImpactResist);
  // Impact and resistance are signed bytes, and resistance pulls the value toward 0 within ±20.
  // For example, i 10, s 8 and rate 50 give e 2 and m 5, so min(5, 10) = 5. For i −10 the result
  // is −5.
  int e = i < 0 ? std::clamp(i + s, -20, 0) : std::clamp(i - s, 0, 20);
  if (s <= 0) return e;
  const SystemData& sys = m_pView->Sys();
  int m = TruncToInt(i * static_cast<double>(sys.m_nMinImpactRate) * 0.01);
  if (i < 0) {
    m = ClampWide(static_cast<long long>(m) - sys.m_nMinImpactAdd, -20, 0);
    if (e > m) return std::max(m, i);
    return e;
  }
  m = ClampWide(static_cast<long long>(m) + sys.m_nMinImpactAdd, 0, 20);
  if (e < m) return std::min(m, i);
  return e;
}

void Chara::ApplyImpact(int i, double dx, double dy, int& out) {
  // A zero impact leaves out unchanged.
  if (static_cast<std::int8_t>(i) == 0) return;
  i = ComputeImpact(i);
  out = i;
  ImpactToSpeed(*m_pView, m_dImpactX, m_dImpactY, i, dx, dy, &m_dImpactYApplied);
  const double eps = 1e-8;
  // Carry and vertical speed opposing the new impact are cancelled, with ±1e-8 treated as zero.
  auto against = [eps](double a, double b) { return (a > eps && b < -eps) || (a < -eps && b > eps); };
  if (m_dCarryX != 0 && against(m_dCarryX, m_dImpactX)) m_dCarryX = 0;
  if (m_dCarryY != 0 && against(m_dCarryY, m_dImpactY)) m_dCarryY = 0;
  if (against(m_dSpeedY, m_dImpactY)) m_dSpeedY = 0;
  m_bImpacted = 1;
}

void Chara::ImpactFromChara(const Chara& a, int& out) {
  const double dx = a.m_dSpeedX;
  double dy = a.m_dSpeedY;
  // A walking attacker passes on its vertical speed only when falling at least groundLossLimit ×
  // gravity per step. Otherwise it pushes only horizontally.
  if (!a.m_bFlying && !(a.m_dSpeedY >= m_pView->St().m_nGroundLossLimit * m_pView->St().m_dGravityPerStep)) dy = 0;
  ApplyImpact(a.m_Def.m_byImpact, dx, dy, out);
}

void Chara::ImpactFromShot(const ShotObject& s, int& out) {
  if (s.m_bProjectile) ApplyImpact(s.m_Def.m_byImpact, s.m_dSpeedX, s.m_dSpeedY, out);
  else ApplyImpact(s.m_Def.m_byImpact, s.FacingSign(), 0, out);
}

// m_dImpactYApplied is the part of the impact already in m_dSpeedY, so each frame replaces the
// previous part instead of adding to it. Flying adds directly, and a grounded character under a
// downward impact stops it.
void Chara::ApplyImpactY() {
  if (m_dImpactY != 0) {
    const SystemData& s = m_pView->Sys();
    if (m_bFlying) {
      m_dSpeedY += m_dImpactY;
    } else if (IsGrounded() && m_dImpactY > 0) {
      StopImpactY();
    } else if (!(s.m_bCompat897 && !s.m_bCompat841 && m_dImpactYApplied - m_dSpeedY > 1 / m_pView->D())) {
      m_dSpeedY = m_dSpeedY - m_dImpactYApplied + m_dImpactY;
    }
    m_dImpactYApplied = m_dImpactY;
  }
}

void Chara::DecayImpactX() {
  // Steps toward 0 by 1/D without crossing it. For example, D 4 takes 1.0 to 0.75.
  const double s = 1 / m_pView->D();
  if (m_dImpactX > 0) {
    m_dImpactX -= s;
    if (m_dImpactX < 0) m_dImpactX = 0;
  } else if (m_dImpactX < 0) {
    m_dImpactX += s;
    if (m_dImpactX > 0) m_dImpactX = 0;
  }
}

void Chara::DecayImpactY() {
  const double s = 1 / m_pView->D();
  if (m_dImpactY > 0) {
    m_dImpactY -= s;
    // Reaching zero also clears the applied part through StopImpactY.
    if (m_dImpactY <= 0) StopImpactY();
  } else if (m_dImpactY < 0) {
    m_dImpactY += s;
    if (m_dImpactY >= 0) StopImpactY();
  }
}

void Chara::StopImpactY() {
  m_dImpactY = 0;
  m_dImpactYApplied = 0;
}

void Chara::ClearMotionQueue() {
  m_dImpactX = 0;
  StopImpactY();
}

// --- invincibility, attacks, defeat ------------------------------------------

void Chara::StartInvincibility() {
  const StageRecord& st = m_pView->St();
  // The setting is in units multiplied by N. The product is computed in 64 bits and kept
  // non-negative.
  m_nInvincible = ClampWide(static_cast<long long>(IsPlayer() ? st.m_nInvGeneralPlayer : st.m_nInvGeneralComputer) *
                                m_pView->N(), 0, INT_MAX);
}

void Chara::AddAttackerInvincibility(int id) {
  StartInvincibility();
  const StageRecord& st = m_pView->St();
  m_lstAttackers.push_back({id, ClampWide(static_cast<long long>(IsPlayer() ? st.m_nInvAttackerPlayer
                                                                           : st.m_nInvAttackerComputer) *
                                              m_pView->N(),
                                          INT_MIN, INT_MAX)});
}

// An attacker entry with 1 left goes on the next tick, and an entry with 0 or less goes at once.
void Chara::TickInvincibility() {
  if (--m_nInvincible < 0) m_nInvincible = 0;
  for (auto it = m_lstAttackers.begin(); it != m_lstAttackers.end();) {
    if (--it->left <= 0) it = m_lstAttackers.erase(it);
    else ++it;
  }
}

int Chara::IsInvincibleAgainst(int id) const {
  if (m_nInvincible > 0) return 1;
  for (const auto& e : m_lstAttackers)
    if (e.id == id) return 1;
  return 0;
}

namespace {
// INT_MIN has no negation in int, so it maps to INT_MAX.
int Negate(int d) { return d == INT_MIN ? INT_MAX : -d; }
}  // namespace

int Chara::ResolveAttack(Chara& a, int& damage, int& impact) {
  const int d = ComputeDamage(a.m_Def.m_nPower);
  // An invincible definition reports 0 damage, and ChangeHp also ignores the loss.
  damage = m_Def.m_byInvincible != 0 ? 0 : d;
  const int defeated = ChangeHp(Negate(d), 0, 1);
  if (a.m_Def.m_sHitEffect != 0) m_pView->Hooks().AddHitEffect(a.m_Def.m_sHitEffect, m_BoxA.rc, a.m_BoxA.rc, a.Scale());
  // Reset first, so an impact that ApplyImpact skips reports 0.
  impact = 0;
  ImpactFromChara(a, impact);
  return defeated;
}

// Uses box B and the shot's rectangle, and the scale comes from the shot's definition.
int Chara::ResolveShotAttack(ShotObject& s, int& damage, int& impact) {
  const int d = ComputeDamage(s.m_Def.m_nPower);
  damage = m_Def.m_byInvincible != 0 ? 0 : d;
  const int defeated = ChangeHp(Negate(d), 0, 1);
  if (s.m_Def.m_sHitEffect != 0) m_pView->Hooks().AddHitEffect(s.m_Def.m_sHitEffect, m_BoxB.rc, s.m_rcShot, s.m_Def.m_byScale);
  impact = 0;
  ImpactFromShot(s, impact);
  return defeated;
}

void Chara::FireAttackTriggers(Chara& a, int damage, int impact) {
  // When the attacker has a parent and m_nCreditParent set, this character's events name the
  // parent as source, and the parent gets the dealt events with m_cCreditGroup. Value events fire
  // only for damage above 0 or a nonzero impact.
  const bool credit = a.m_pParent && a.m_nCreditParent;
  auto fire = [&](int tSelf, int tSelfValue, int tParent, int tParentValue, int value) {
    if (credit) {
      Chara* p = a.m_pParent;
      FireEvent(tSelf, p);
      if (value != 0 && (tSelf != kTrigDamaged || damage > 0)) FireEvent(tSelfValue, p);
      p->FireEvent(tParent, this, a.m_cCreditGroup);
      if (value != 0 && (tSelf != kTrigDamaged || damage > 0)) p->FireEvent(tParentValue, this, a.m_cCreditGroup);
    } else {
      FireEvent(tSelf, &a);
      if (value != 0 && (tSelf != kTrigDamaged || damage > 0)) FireEvent(tSelfValue, &a);
    }
  };
  if (a.m_Def.m_nPower != 0) fire(kTrigDamaged, kTrigDamagedHp, kTrigAttackDealt, kTrigAttackDealtHp, damage > 0);
  if (a.m_Def.m_byImpact != 0) fire(kTrigImpacted, kTrigImpactedValue, kTrigImpactDealt, kTrigImpactDealtValue, impact);
}

void Chara::FireShotTriggers(ShotObject& s, int damage, int impact) {
  Chara* owner = s.m_pOwner;
  if (s.m_Def.m_nPower != 0) {
    FireEvent(kTrigDamaged, owner);
    if (damage > 0) FireEvent(kTrigDamagedHp, owner);
    // The owner hears about dealt attacks only when the shot has m_nReport set.
    if (owner && s.m_nReport) {
      owner->FireEvent(kTrigAttackDealt, this, s.m_cReportGroup);
      if (damage > 0) owner->FireEvent(kTrigAttackDealtHp, this, s.m_cReportGroup);
    }
  }
  if (s.m_Def.m_byImpact != 0) {
    FireEvent(kTrigImpacted, owner);
    if (impact != 0) FireEvent(kTrigImpactedValue, owner);
    if (owner && s.m_nReport) {
      owner->FireEvent(kTrigImpactDealt, this, s.m_cReportGroup);
      if (impact != 0) owner->FireEvent(kTrigImpactDealtValue, this, s.m_cReportGroup);
    }
  }
}

int Chara::Die() {
  FireEvent(kTrigDied);
  ActionStep(1);
  m_pView->m_nScore = ClampWide(static_cast<long long>(m_pView->m_nScore) + m_Def.m_nScore, 0, 999999);
  int itemResult = 0;
  if (ItemObject* item = CarriedItem()) itemResult = GiveItemToHero(*m_pView, item, m_pView->PlayingHero());
  // An end flag of 1, or a result of 1 from handing over the item, returns 1 before the character
  // is detached or marked defeated.
  if (m_pView->m_nEndFlag == 1 || itemResult == 1) return 1;
  DetachLinks();
  m_bDefeated = 1;
  // Always started, also effect 0 (the idle entry): it replaces an effect
  // still running, which a defeated character would otherwise wait for.
  m_pView->Hooks().StartCharaEffect(*this, m_Def.m_sDefeatEffect, m_Def.m_byDefeatEffectMode, 0);
  return 0;
}

int Chara::TestRange(const Condition& c) {
  Chara* t = nullptr;
  // Whose 0 is the hero and 1-4 are the target slots. Anything else, or an empty slot, gives 0.
  if (c.m_byLeftWhose == 0) t = m_pView->PlayingHero();
  else if (c.m_byLeftWhose <= 4) t = m_vecTarget.At(c.m_byLeftWhose - 1);
  if (!t) return 0;
  UpdateHitRect();
  // The target's rectangle is left as it was for projects before version
  // 782, and while a replay recorded by one of them plays back, so that the
  // play goes as it was recorded.
  const int replayVersion = m_pView->ReplayDataVersion();
  const bool oldReplay = replayVersion >= 0 && replayVersion <= 781;
  if (!m_pView->Sys().m_bCompat782 && !oldReplay) t->UpdateHitRect();
  const long long rl = static_cast<long long>(c.m_nValue) * 16 + c.m_sRightVarIndex;
  // The distance is value × 16 plus m_sRightVarIndex in pixels, clamped to half the int range.
  const int r = ClampWide(rl, INT_MIN / 2, INT_MAX / 2);
  const bool right = m_nDir == 1;
  int within = 0;
  const int shape = c.m_byDistShape;
  if (shape <= 5) {
    RangeAxisTest a;
    const bool y = shape >= 3;
    a.start = y ? m_rcScreen[1] : m_rcScreen[0];
    a.size = y ? m_nDrawH : m_nDrawW;
    a.targetLow = y ? t->m_rcScreen[1] : t->m_rcScreen[0];
    a.targetHigh = y ? t->m_rcScreen[3] : t->m_rcScreen[2];
    a.inset = y ? t->m_nOfsY : t->m_nOfsX;
    a.axisY = y;
    a.object = t;
    // Shapes 0-2 use X and 3-5 use Y. Remainder 0 tests both directions over the whole body, 1
    // tests only the facing side, and 2 tests only the back.
    switch (shape % 3) {
      case 0: a.back = r; a.forward = r; a.wholeBody = 1; break;
      case 1: a.back = right ? 0 : r; a.forward = right ? r : 0; break;
      case 2: a.back = right ? r : 0; a.forward = right ? 0 : r; break;
    }
    within = TestRangeAxis(a, m_pView->Sys().m_bCompat733);
  } else if (shape == 6) {
    const double dx = (m_dX + m_nWidth / 2) - (t->m_dX + t->m_nWidth / 2);
    const double dy = (m_dY + m_nHeight / 2) - (t->m_dY + t->m_nHeight / 2);
    // Shape 6 uses the distance between body centres. For example, dx 30 and dy 40 give 50.
    within = std::sqrt(dx * dx + dy * dy) <= r;
  }
  // Compare 0 wants within, 1 wants outside, and any other value is false.
  return (within && c.m_byCompare == 0) || (!within && c.m_byCompare == 1);
}

// --- target searches -------------------------------------------------------

namespace {
bool Passes(Chara& c, const TargetFilter& f) {
  if (c.m_bDefeated || c.m_bRemoved) return false;
  if (f.excludeSelf && c.m_nId == f.ownId) return false;
  if (f.excludeSide1 && c.m_Def.m_byInvincible == 1) return false;
  if (f.excludeSide2 && c.m_Def.m_byInvincible == 2) return false;
  if (f.excludeFlagged && c.m_Def.m_byBlockChara != 0) return false;
  if (f.groupOn && c.m_Def.m_bySearchGroup != f.group) return false;
  if (f.valueOn && !CompareTargetValue(c.m_vecVar.At(f.valueIndex), f.value, f.comparison)) return false;
  return true;
}
}  // namespace

Chara* FindTargetChara(std::vector<Chara*>& list, const TargetFilter& f) {
  // Returns the first passing character in list order.
  for (Chara* c : list)
    if (c && Passes(*c, f)) return c;
  return nullptr;
}

Chara* FindTargetCharaInMap(std::vector<KeyedChara>& pairs, int key, int kindFilterOff, int kind, const TargetFilter& f) {
  // Searches from the back, so the last matching pair wins.
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
    if (it->key != key || !it->chara) continue;
    if (!kindFilterOff && it->chara->m_nKind != kind) continue;
    if (Passes(*it->chara, f)) return it->chara;
  }
  return nullptr;
}

Chara* FindNearestChara(double x, double y, std::vector<Chara*>& list, int scope, const TargetFilter& f) {
  auto nearest = [&](bool wantOnScreen, bool requireOnScreenState, bool onScreenValue) -> Chara* {
    Chara* best = nullptr;
    double bestD = 0;
    for (Chara* c : list) {
      if (!c || !c->m_bPresent || !Passes(*c, f)) continue;
      if (requireOnScreenState && (c->m_bOnScreen != 0) != onScreenValue) continue;
      (void)wantOnScreen;
      // Uses the Manhattan distance from screen centres to (x, y), and the first character wins
      // ties.
      const double d = std::fabs(c->ScreenCentreY() - y) + std::fabs(c->ScreenCentreX() - x);
      if (!best || d < bestD) {
        best = c;
        bestD = d;
      }
    }
    return best;
  };
  // Scope 0 tries on-screen characters, then off-screen ones. Scope 1 takes any, and scope 2 takes
  // on-screen only.
  switch (scope) {
    case 0: {
      Chara* c = nearest(true, true, true);
      return c ? c : nearest(false, true, false);
    }
    case 1: return nearest(false, false, false);
    case 2: return nearest(true, true, true);
    default: return nullptr;
  }
}

Chara* FindNearest(StageView& view, double x, double y, std::vector<Chara*>& list) {
  TargetFilter f;
  f.excludeSide2 = 1;
  // Skips definitions whose m_byInvincible is 2, and takes on-screen characters only when
  // m_nActiveAreaOnly is set.
  return FindNearestChara(x, y, list, view.St().m_nActiveAreaOnly ? 2 : 0, f);
}

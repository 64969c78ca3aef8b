/*
 * Sets up and steps every stage character except the hero. Setup must come first: it sizes the
 * body and hit boxes from the stage's settings, copies or empties the carried item and asks the
 * hooks to build the flows. ActivationTest marks the character as in its area and raises its group
 * switch, and IsActive then decides whether it acts. ActionStep runs the flows, and MoveX and
 * MoveY apply impact and carry before each step.
 */
#include "stage/placed_chara.h"

#include "core/numeric.h"
#include "project/system_data.h"
#include "stagedata/stage_record.h"

PlacedChara::PlacedChara(StageView* view) : Chara(view), m_Item(view) {}

void PlacedChara::OnScaleChanged(int scale) {
  // A block character's boxes always match its drawn size, whatever the scale. Other characters
  // multiply their base boxes, so base width 20 at scale 2 gives 40; the clamps follow because a
  // larger box may cross the bounds.
  if (IsBlockChara()) {
    for (HitBox* b : {&m_BoxA, &m_BoxB}) {
      b->ofsX = b->ofsY = 0;
      b->width = m_nWidth;
      b->height = m_nHeight;
    }
  } else {
    for (HitBox* b : {&m_BoxA, &m_BoxB}) {
      b->ofsX = b->baseOfsX * scale;
      b->ofsY = b->baseOfsY * scale;
      b->width = b->baseWidth * scale;
      b->height = b->baseHeight * scale;
    }
  }
  KeepInBoundsX();
  KeepInBoundsY();
}

void PlacedChara::UpdateHitX() {
  for (HitBox* b : {&m_BoxA, &m_BoxB}) {
    b->rc.left = TruncToInt(m_dX) + b->ofsX;
    // Edges are inclusive: left 100 with width 20 gives right 119.
    b->rc.right = b->rc.left + b->width - 1;
  }
}

void PlacedChara::UpdateHitY() {
  for (HitBox* b : {&m_BoxA, &m_BoxB}) {
    b->rc.top = TruncToInt(m_dY) + b->ofsY;
    b->rc.bottom = b->rc.top + b->height - 1;
  }
}

void PlacedChara::Setup(int id, CharaDef& def, const ItemObject* item, double x, double y, int copyIndex) {
  if (def.m_byScale == 0) def.m_byScale = 1;
  ResetForStage(&def, x, y, copyIndex);
  const StageRecord& s = m_pView->St();
  int w, h, ox, oy;
  // Move type 0 walks and uses the first entry of each stage size pair; any other type uses the
  // flying entries.
  const bool walking = m_Def.m_byMoveType == 0;
  if (IsBlockChara()) {
    w = h = 32;
    ox = oy = 0;
  } else {
    const int bottom = walking ? s.m_nCharaBoxBottom[0] : s.m_nCharaBoxBottom[1];
    w = walking ? s.m_nCharaBox[0] : s.m_nCharaBox[2];
    h = walking ? s.m_nCharaBox[1] : s.m_nCharaBox[3];
    ox = (32 - w) / 2;
    // With the bottom setting the body sits on the cell's foot, so height 24 gives offset 8;
    // otherwise it is centred, giving 4.
    oy = bottom ? 32 - h : (32 - h) / 2;
  }
  Init(id, m_Def.m_byController, m_Def.m_byInput, m_Def.m_byKind, m_Def.m_sGraphic, nullptr, 0, ox, oy, w, h, 32, 32,
       m_Def.m_byDir, m_Def.m_byMoveType, copyIndex);
  // A move type the table does not know (the definition is not bounded)
  // walks: Init already started from walking.
  m_dX = x;
  m_dY = y;
  if (IsBlockChara()) {
    // A block character has an empty box A and a full 32-pixel box B.
    m_BoxA = HitBox{};
    m_BoxB = HitBox{};
    m_BoxB.width = m_BoxB.baseWidth = 32;
    m_BoxB.height = m_BoxB.baseHeight = 32;
  } else {
    switch (m_Def.m_byBoxAType) {
      case 0:
        if (walking) SetBoxA(s.m_nCharaBoxABottom[0], s.m_nCharaBoxSizes[0], s.m_nCharaBoxSizes[1]);
        else SetBoxA(s.m_nCharaBoxABottom[1], s.m_nCharaBoxSizes[2], s.m_nCharaBoxSizes[3]);
        break;
      case 1: SetBoxA(0, s.m_nCharaBoxSizes[4], s.m_nCharaBoxSizes[5]); break;
      case 2: SetBoxA(0, s.m_nShotBoxComputer[0], s.m_nShotBoxComputer[1]); break;
      default: SetBoxA(0, m_nDrawW, m_nDrawH); break;
    }
    HitBox& b = m_BoxB;
    b.width = b.baseWidth = s.m_nCharaBoxSizes[4];
    b.height = b.baseHeight = s.m_nCharaBoxSizes[5];
    // Box B is centred on the cell's middle, relative to the body offset: body offset 6 and width
    // 16 give 16 - 8 - 6 = 2.
    b.ofsX = b.baseOfsX = 16 - b.width / 2 - ox;
    b.ofsY = b.baseOfsY = 16 - b.height / 2 - oy;
  }
  SetScale(m_Def.m_byScale, 1, 1);
  m_bActive = 0;
  m_nItemBadgeTimer = 0;
  if (item) {
    m_Item = *item;
  } else {
    m_Item = ItemObject(m_pView);
    m_Item.m_Def.m_sGraphic = 0;
  }
  switch (m_Def.m_byActivationArea) {
    case 1: m_bActSkipX = 0; m_bActSkipY = 1; break;
    case 2: m_bActSkipX = 1; m_bActSkipY = 0; break;
    case 3: m_bActSkipX = 1; m_bActSkipY = 1; break;
    default: m_bActSkipX = 0; m_bActSkipY = 0; break;
  }
  m_bActivatedOnce = 0;
  m_Anim.SetSequence(walking ? 1 : 0, 1);
  m_pView->Hooks().BuildFlows(*this);
}

void PlacedChara::SetCell(int col, int row) {
  m_dX = (col + m_pView->m_AxisX.m_nMargin) * 32 + m_nBaseOfsX + 0.5;
  m_dY = (row + m_pView->m_AxisY.m_nMargin) * 32 + m_nBaseOfsY;
  ShiftForScale(m_Def.m_byScale, 1, 1);
  KeepInBoundsX();
  KeepInBoundsY();
}

// The switch of the character's activation group; null when it has none
// (a group outside the list is no group).
static std::uint8_t* GroupSwitch(const CharaDef& d, CheckedArray<std::uint8_t>& switches) {
  const int g = d.m_sActivationGroup;
  // The group counts only if the definition turns it on and its index is inside the switch list.
  if (!d.m_byActivationGroupOn || g < 0 || g >= switches.Count()) return nullptr;
  return &switches[static_cast<std::size_t>(g)];
}

int PlacedChara::ActivationTest(CheckedArray<std::uint8_t>& switches) {
  m_bInArea = IsOnScreenAxes(m_bActSkipX, m_bActSkipY);
  // Being in the area switches the group on, which makes IsActive true for every member of the
  // group.
  if (std::uint8_t* on = GroupSwitch(m_Def, switches); m_bInArea && on) *on = 1;
  return m_bInArea;
}

int PlacedChara::IsActive(CheckedArray<std::uint8_t>& switches) {
  const bool walking = !m_bFlying;
  const std::uint8_t* group = GroupSwitch(m_Def, switches);
  // A walking character that is jumping stays active, and so does one that was active once and is
  // now falling.
  const bool active = m_bInArea || (group && *group) ||
                      (walking && m_bJumping) || (walking && m_bActivatedOnce && m_bFalling);
  if (!active) return 0;
  m_bActivatedOnce = 1;
  // Activation mode 1 sets both skip flags for later ActivationTest calls.
  if (m_Def.m_byActivationMode == 1) m_bActSkipX = m_bActSkipY = 1;
  UpdateHitRect();
  return 1;
}

int PlacedChara::MoveX() {
  // Impact replaces the X speed, and carry is not added on that step.
  if (m_dImpactX != 0) {
    m_dSpeedX = m_dImpactX;
  } else if (m_dCarryX != 0) {
    DecayCarry(m_dCarryX, m_bDecayX);
    m_dSpeedX += m_dCarryX;
  }
  const int r = MoveStepX(2);
  KeepInBoundsX();
  return r == 3 ? 4 : r;
}

int PlacedChara::MoveY() {
  ApplyImpactY();
  // Carry on Y is applied only while flying and with no Y impact.
  if (m_dImpactY == 0 && m_bFlying && m_dCarryY != 0) {
    DecayCarry(m_dCarryY, m_bDecayY);
    m_dSpeedY += m_dCarryY;
  }
  const int r = MoveStepY(2);
  KeepInBoundsY();
  if (m_bFlying && (r == 3 || r == 6)) return 8;
  if (!m_bFlying && (r == 5 || r == 6)) return 7;
  return r;
}

int PlacedChara::ActionStep(int dying) {
  const ScrollAxis& ax = m_pView->m_AxisX;
  const ScrollAxis& ay = m_pView->m_AxisY;
  // Unless m_bCompat214 is set, a character that moves with the scroll starts each frame at the
  // scroll's carry speed; Y speed follows only when flying.
  if (!m_pView->Sys().m_bCompat214 && m_bWithScroll) {
    m_dSpeedX = ax.CarrySpeed();
    if (m_bFlying) m_dSpeedY = ay.CarrySpeed();
  } else {
    m_dSpeedX = 0;
    if (m_bFlying) m_dSpeedY = 0;
  }
  m_bGravityOff = m_bMoved = m_nMoveAnime = m_nMoveAnimeLevel = 0;
  m_bDecayX = m_bDecayY = 1;
  if (m_nMoveTypeTimer > 0) --m_nMoveTypeTimer;
  // The defeat check follows only what this character's own flows did.
  m_pView->m_bDeathCheck = 0;
  // When RunFlows gives nonzero, the step returns 1 and the switch release below is skipped.
  if (m_pView->Hooks().RunFlows(*this, dying)) return 1;
  // Flows marked for deletion are removed by the flow engine inside RunFlows.
  if (m_bSwitchesReleased) {
    // Switches released during the flows are cleared from the held list only after the flows have
    // run.
    for (std::size_t j = 0; j < m_vecSwitchReleased.size(); ++j) {
      if (m_vecSwitchReleased[j]) {
        m_vecSwitchHeld.At(static_cast<int>(j)) = 0;
        m_vecSwitchReleased[j] = 0;
      }
    }
    m_bSwitchesReleased = 0;
  }
  // A step without movement returns to the idle sequence only when there is no carry.
  if (m_bMoved) m_Anim.SetSequenceIfNew(m_nMoveAnime, 1);
  else if (m_dCarryX == 0 && m_dCarryY == 0) m_Anim.SetSequenceIfNew(m_bFlying ? 2 : 0, 1);
  return m_nHp <= 0 ? 1 : 0;
}

void PlacedChara::StartJump(JumpInstance& j) {
  if (!IsJumpSpeed(j.speed)) {
    // A height the gravity cannot reach: no jump, the command ends.
    j.framesLeft = 0;
    return;
  }
  const SystemData& sys = m_pView->Sys();
  auto start = [&]() {
    m_dSpeedY = j.speed;
    m_bJumping = m_bJumpEnded = 1;
    m_bRiding = 0;
  };
  // With m_bCompat749 set, the jump starts at once unless the character is falling, blocked,
  // impacted or losing ground; in those cases the command stays unstarted.
  if (sys.m_bCompat749) {
    if (m_bFalling || m_bJumpBlocked || m_bImpacted || m_nGroundLoss) return;
    j.started = 1;
    m_pView->Audio().PlayUserSe(j.sound);
    start();
    return;
  }
  // m_bCompat845b chooses whether losing ground or already jumping also holds the jump back.
  const int W = sys.m_bCompat845b ? m_nGroundLoss : m_bJumping;
  // Once started, the command ends when the character lands, and the blocked and impacted flags
  // are cleared.
  if (j.started) {
    if (IsGrounded()) {
      m_bJumpBlocked = m_bImpacted = 0;
      j.framesLeft = 0;
    }
    return;
  }
  if (m_bFalling || m_bJumpBlocked || m_bImpacted || W) {
    // A held-back jump gives up after 4*N frames: with N = 2 it ends once 8 frames have run.
    if (j.framesRun >= 4 * m_pView->N()) {
      j.started = 1;
      m_bJumpBlocked = m_bImpacted = 0;
      j.framesLeft = 0;
    }
    return;
  }
  j.started = 1;
  // The sound is skipped only for a screen-only jump by a character that is off screen.
  if (!(j.screenOnly && !m_bOnScreen)) m_pView->Audio().PlayUserSe(j.sound);
  start();
}

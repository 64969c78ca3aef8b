/*
 * The hero's side of a character. It sizes the body and three hit boxes from the stage record by
 * movement type and scale, and keeps the scroll axes following the hero. It moves the hero with
 * impact and carry speeds and runs its frame step through the flow hooks. It also carries out jump
 * commands and runs an item's take commands. Setup must come first: it resets the hero for the
 * stage, builds the boxes through SetMoveType, and builds the flows last. Every method reads
 * shared state (stage record, scroll axes, hooks, audio) through m_pView.
 */
#include "stage/hero.h"

#include <algorithm>

#include "core/numeric.h"
#include "core/report.h"
#include "project/system_data.h"
#include "stage/item_object.h"
#include "stagedata/stage_record.h"

namespace {
inline int Trunc(double d) { return TruncToInt(d); }

// Current values are always rebuilt from the base values, so scaling twice never compounds. For
// example, a base width of 10 at scale 2 gives 20, and a later scale of 3 gives 30.
void ScaleBox(HitBox& b, int s) {
  b.ofsX = b.baseOfsX * s;
  b.ofsY = b.baseOfsY * s;
  b.width = b.baseWidth * s;
  b.height = b.baseHeight * s;
}

// Sets the base values as well, so a later ScaleBox starts from these unscaled numbers.
void SetBox(HitBox& b, int ox, int oy, int w, int h) {
  b.ofsX = b.baseOfsX = ox;
  b.ofsY = b.baseOfsY = oy;
  b.width = b.baseWidth = w;
  b.height = b.baseHeight = h;
}
}  // namespace

Hero::Hero(StageView* view) : Chara(view) {}

// The boxes are rescaled from their base values. Both bound checks then run again, which also
// re-centres any scroll axis that is not moving.
void Hero::OnScaleChanged(int scale) {
  ScaleBox(m_BoxA, scale);
  ScaleBox(m_BoxB, scale);
  ScaleBox(m_BoxC, scale);
  KeepInBoundsX();
  KeepInBoundsY();
}

// Rectangles are inclusive. For example, x 100.7, offset 4 and width 8 give left 104 and right
// 111.
void Hero::UpdateHitX() {
  for (HitBox* b : {&m_BoxA, &m_BoxB, &m_BoxC}) {
    b->rc.left = Trunc(m_dX) + b->ofsX;
    b->rc.right = b->rc.left + b->width - 1;
  }
}

void Hero::UpdateHitY() {
  for (HitBox* b : {&m_BoxA, &m_BoxB, &m_BoxC}) {
    b->rc.top = Trunc(m_dY) + b->ofsY;
    b->rc.bottom = b->rc.top + b->height - 1;
  }
}

// The body is centred across the 32-pixel cell. Vertically it sits on the cell's bottom when the
// stage's bottom flag is set, and is centred otherwise. For example, height 24 gives oy 8 at the
// bottom and 4 when centred. Flying uses the second pair of sizes and the second bottom flag.
void Hero::GetBodyBox(int& ox, int& oy, int& w, int& h) const {
  const StageRecord& s = m_pView->St();
  const bool flying = m_bFlying != 0;
  w = flying ? s.m_nHeroBox[2] : s.m_nHeroBox[0];
  h = flying ? s.m_nHeroBox[3] : s.m_nHeroBox[1];
  const int bottom = flying ? s.m_nHeroBoxBottom[1] : s.m_nHeroBoxBottom[0];
  ox = (32 - w) / 2;
  oy = bottom ? 32 - h : (32 - h) / 2;
}

void Hero::Setup(int id, CharaDef& def, double x, double y) {
  // Scale 0 is stored back as 1 in the definition, so later multiplications never shrink the boxes
  // to nothing.
  if (def.m_byScale == 0) def.m_byScale = 1;
  ResetForStage(&def, x, y, 0);
  int ox, oy, w, h;
  GetBodyBox(ox, oy, w, h);
  Init(id, m_Def.m_byController, m_Def.m_byInput, m_Def.m_byKind, m_Def.m_sGraphic, nullptr, 0, ox, oy, w, h, 32, 32, 1,
       0, 0);
  SetMoveType(m_Def.m_byMoveType, 0, 0, 0);
  SetScale(m_Def.m_byScale, 1, 1);
  m_dFloorStep = 4.0 / m_pView->D();
  m_nDir = m_nPrevDir = m_Def.m_byDir;
  m_bPosSaved = m_bRestorePos = m_bJumpBlocked = 0;
  m_dFloorValue = 0;
  m_bNoJump = m_nJumpHold = 0;
  m_bClearDirKeys = m_bClearButtons = 0;
  m_nFloorKind = m_nFloorSteps = m_nBlockItemWait = m_nFrames = 0;
  m_bJumpReady = 1;
  RebuildBoxOverlay();
  // The flows are built only after every field above has been reset.
  m_Touched.clear();
  m_pView->Hooks().BuildFlows(*this);
}

// A type outside 0..3 becomes 0.
void Hero::SetMoveType(int type, int scaleBoxes, int savePosition, int requestRestore) {
  // A movement type outside the four walks.
  if (type < 0 || type > 3) type = 0;
  const int wasFlying = m_bFlying;
  const int oldType = m_nMoveKind;
  m_Def.m_byMoveType = static_cast<std::int8_t>(type);
  SetMoveKind(type);
  if (savePosition) {
    m_bPosSaved = 1;
    m_SavedPos = {m_dX, m_dY, m_dRight, m_dBottom};
  }
  // A type change starts a two-frame window. ActionStep counts it down and drops a pending restore
  // when it ends; RestorePosition acts only inside it.
  if (type != oldType) {
    m_nMoveTypeTimer = 2;
    if (requestRestore) m_bRestorePos = 1;
  }
  // Leaving flight drops every speed and carry, so walking does not inherit air motion.
  if (wasFlying && !m_bFlying) m_dSpeedX = m_dSpeedY = m_dCarryX = m_dCarryY = 0;
  // This runs whenever the hero flies, not just on entering flight.
  if (m_bFlying && !m_pView->Sys().m_bCompat818b) {
    m_bFalling = 1;
    m_nGroundLoss = m_pView->St().m_nGroundLossLimit;
  }
  int ox, oy, w, h;
  GetBodyBox(ox, oy, w, h);
  m_nBaseWidth = m_nWidth = w;
  m_nBaseHeight = m_nHeight = h;
  m_nBaseOfsX = m_nOfsX = ox;
  m_nBaseOfsY = m_nOfsY = oy;
  m_nBaseDrawW = m_nDrawW = 32;
  m_nBaseDrawH = m_nDrawH = 32;
  const StageRecord& s = m_pView->St();
  // Box A type 0 follows the walking or flying sizes. Type 1 shares box B's sizes, type 2 takes
  // the player's shot box, and any other type covers the whole 32x32 cell.
  switch (m_Def.m_byBoxAType) {
    case 0:
      if (!m_bFlying) SetBoxA(s.m_nHeroBoxABottom[0], s.m_nHeroBoxSizes[0], s.m_nHeroBoxSizes[1]);
      else SetBoxA(s.m_nHeroBoxABottom[1], s.m_nHeroBoxSizes[2], s.m_nHeroBoxSizes[3]);
      break;
    case 1: SetBoxA(0, s.m_nHeroBoxSizes[4], s.m_nHeroBoxSizes[5]); break;
    case 2: SetBoxA(0, s.m_nShotBoxPlayer[0], s.m_nShotBoxPlayer[1]); break;
    default: SetBoxA(0, 32, 32); break;
  }
  const int bw = s.m_nHeroBoxSizes[4], bh = s.m_nHeroBoxSizes[5];
  // Boxes B and C are centred on the cell's centre (16,16), with offsets relative to the body. For
  // example, width 10 with ox 4 gives 16-5-4 = 7.
  SetBox(m_BoxB, 16 - bw / 2 - ox, 16 - bh / 2 - oy, bw, bh);
  const int cw = s.m_nHeroBoxSizes[6], ch = s.m_nHeroBoxSizes[7];
  SetBox(m_BoxC, 16 - cw / 2 - ox, 16 - ch / 2 - oy, cw, ch);
  // Only the current values are multiplied; the base values stay unscaled for ScaleBox.
  if (scaleBoxes) {
    const int sc = m_Def.m_byScale;
    m_nWidth *= sc;
    m_nHeight *= sc;
    m_nOfsX *= sc;
    m_nOfsY *= sc;
    m_nDrawW *= sc;
    m_nDrawH *= sc;
    ScaleBox(m_BoxA, sc);
    ScaleBox(m_BoxB, sc);
    ScaleBox(m_BoxC, sc);
  }
  RebuildBoxOverlay();
}

void Hero::RebuildBoxOverlay() {
  static constexpr std::int32_t kColours[8] = {208, 212, 216, 220, 224, 228, 232, 236};
  const StageRecord& s = m_pView->St();
  // A colour index outside the table's eight entries is held inside it.
  auto colour = [&](int i) { return kColours[std::clamp(s.m_nBoxOverlayColor[i], 0, 7)]; };
  m_BoxOverlay.clear();
  // Positions are relative to the body: the body at 0, the boxes at their offsets.
  m_BoxOverlay.push_back({0, s.m_nBoxOverlayMode[0], colour(0), 0, 0, m_nWidth, m_nHeight, 0});
  m_BoxOverlay.push_back({2, s.m_nBoxOverlayMode[3], colour(3), m_BoxC.ofsX, m_BoxC.ofsY, m_BoxC.width, m_BoxC.height, 0});
  m_BoxOverlay.push_back({1, s.m_nBoxOverlayMode[1], colour(1), m_BoxA.ofsX, m_BoxA.ofsY, m_BoxA.width, m_BoxA.height, 0});
  m_BoxOverlay.push_back({3, s.m_nBoxOverlayMode[2], colour(2), m_BoxB.ofsX, m_BoxB.ofsY, m_BoxB.width, m_BoxB.height, 0});
  // The entries end up largest area first, and equal areas keep the order body, C, A, B. Areas are
  // compared as long long so large boxes cannot overflow.
  std::stable_sort(m_BoxOverlay.begin(), m_BoxOverlay.end(), [](const BoxOverlayEntry& a, const BoxOverlayEntry& b) {
    return static_cast<long long>(a.width) * a.height > static_cast<long long>(b.width) * b.height;
  });
}

// While an axis scrolls, position and scroll are truncated separately before subtracting;
// otherwise their difference is truncated. For example, x 100.2 and scroll 50.7 give 50 while
// moving but 49 when still.
void Hero::UpdateScreenRect() {
  const ScrollAxis& ax = m_pView->m_AxisX;
  const ScrollAxis& ay = m_pView->m_AxisY;
  const double sx = ax.m_dPos, sy = ay.m_dPos;
  const int left = ax.m_nMoving ? Trunc(m_dX) - Trunc(sx) - m_nOfsX : Trunc(m_dX - sx - m_nOfsX);
  const int top = ay.m_nMoving ? Trunc(m_dY) - Trunc(sy) - m_nOfsY : Trunc(m_dY - sy - m_nOfsY);
  m_rcScreen[0] = left;
  m_rcScreen[1] = top;
  m_rcScreen[2] = left + m_nDrawW - 1;
  m_rcScreen[3] = top + m_nDrawH - 1;
}

// While the axis is still, the scroll centres the hero in the 640-wide view: x 500 and width 32
// give 196. It is then held at the lower limit, and the upper limit is checked last, so it wins
// when the range is narrower than 640. ClampX's result is returned, and the right edge is
// recomputed after the clamp.
int Hero::KeepInBoundsX() {
  ScrollAxis& ax = m_pView->m_AxisX;
  if (!ax.m_nMoving) {
    ax.m_dPos = m_dX - (320 - m_nWidth / 2);
    if (ax.m_dPos < ax.m_nLower) ax.m_dPos = ax.m_nLower;
    if (ax.m_nUpper <= ax.m_dPos + 640) ax.m_dPos = ax.m_nUpper - 640;
  }
  const int r = ClampX(m_bFlying ? 0 : 1);
  m_dRight = m_dX + m_nWidth - 1;
  return r;
}

int Hero::KeepInBoundsY() {
  ScrollAxis& ay = m_pView->m_AxisY;
  if (!ay.m_nMoving) {
    ay.m_dPos = m_dY - (240 - m_nHeight / 2);
    if (ay.m_dPos < ay.m_nLower) ay.m_dPos = ay.m_nLower;
    if (ay.m_nUpper <= ay.m_dPos + 480) ay.m_dPos = ay.m_nUpper - 480;
  }
  const int r = ClampY(m_bFlying ? 0 : 1);
  m_dBottom = m_dY + m_nHeight - 1;
  return r;
}

// An impact replaces the speed outright. Otherwise the carry decays and is added. On floor kind 3
// with steps, the carry is pushed by the floor value, but it never crosses zero in either
// direction. The speed is then held within ±m_dSubStepRatio, and the result is always 0.
int Hero::MoveX() {
  if (m_dImpactX != 0) {
    m_dSpeedX = m_dImpactX;
    EcLogPrintf("MoveX() m_dSpeedX = %lf, m_dImpactX = %lf", m_dSpeedX, m_dSpeedX);
  } else if (m_dCarryX != 0) {
    DecayCarry(m_dCarryX, m_bDecayX);
    if (m_nFloorSteps != 0 && m_nFloorKind == 3) {
      const double a = DegreesPerFrame(m_pView->D(), m_dFloorStep) * (m_dFloorValue - 1);
      if (m_dCarryX > 0) {
        m_dCarryX += a;
        if (m_dCarryX < 0) m_dCarryX = 0;
      } else if (m_dCarryX < 0) {
        m_dCarryX -= a;
        if (m_dCarryX > 0) m_dCarryX = 0;
      }
    }
    m_dSpeedX += m_dCarryX;
  }
  const double lim = m_pView->St().m_dSubStepRatio;
  if (m_dSpeedX > lim) m_dSpeedX = lim;
  else if (m_dSpeedX < -lim) m_dSpeedX = -lim;
  m_dX += m_dSpeedX;
  KeepInBoundsX();
  return 0;
}

// The impact is applied first, and a carry counts only while flying. When walking, step results 5
// and 6 are both reported as 7.
int Hero::MoveY() {
  ApplyImpactY();
  if (m_dImpactY != 0) {
    EcLogPrintf("MoveY() m_dSpeedY = %lf, m_dImpactY = %lf", m_dSpeedY, m_dImpactY);
  } else if (m_bFlying && m_dCarryY != 0) {
    DecayCarry(m_dCarryY, m_bDecayY);
    m_dSpeedY += m_dCarryY;
  }
  const int r = MoveStepY(m_bFlying ? 0 : 2);
  KeepInBoundsY();
  if (!m_bFlying && (r == 5 || r == 6)) return 7;
  return r;
}

int Hero::ActionStep(int dying) {
  const ScrollAxis& ax = m_pView->m_AxisX;
  const ScrollAxis& ay = m_pView->m_AxisY;
  // Under this compatibility flag, a walking hero's vertical speed is left as it was. Only flying
  // takes both axes from the scroll.
  if (m_pView->Sys().m_bCompat214) {
    if (m_bFlying) {
      m_dSpeedX = ax.CarrySpeed();
      m_dSpeedY = ay.CarrySpeed();
    } else {
      m_dSpeedX = 0;
    }
  } else if (m_bWithScroll) {
    m_dSpeedX = ax.CarrySpeed();
    if (m_bFlying) m_dSpeedY = ay.CarrySpeed();
  } else {
    m_dSpeedX = 0;
    if (m_bFlying) m_dSpeedY = 0;
  }
  // Per-frame flags are cleared before the flows run, so whatever the flows set this frame is what
  // the rest of the step sees.
  m_bGravityOff = m_bMoved = m_nMoveAnime = m_nMoveAnimeLevel = 0;
  m_bDecayX = m_bDecayY = 1;
  m_bClearDirKeys = m_bClearButtons = m_bJumpDone = 0;
  if (m_nMoveTypeTimer > 0) {
    if (--m_nMoveTypeTimer == 0) m_bRestorePos = 0;
  }
  // The defeat check follows only what this character's own flows did.
  m_pView->m_bDeathCheck = 0;
  // A flow pass that goes to its end runs the queued item commands, removes
  // the flows marked for deletion and lets go of the released switches.
  if (m_pView->Hooks().RunFlows(*this, dying)) return 1;
  ++m_nFrames;
  // m_bJumpDone is set only by StartJump. A frame with no jump command therefore releases the
  // hold, so the next jump starts fresh.
  if (!m_bJumpDone) {
    m_nJumpHold = 0;
    m_bJumpReady = 1;
    m_bJumpBlocked = 0;
  }
  // When the hero has not moved and no carry remains, it goes back to the idle sequence: 2 when
  // flying, 0 otherwise.
  if (m_bMoved) m_Anim.SetSequenceIfNew(m_nMoveAnime, 1);
  else if (m_dCarryX == 0 && m_dCarryY == 0) m_Anim.SetSequenceIfNew(m_bFlying ? 2 : 0, 1);
  return m_nHp <= 0 ? 1 : 0;
}

// This runs at most once per frame and never while flying. Mode 0 always counts as the key being
// held. Other modes need key conditions whose key is held.
void Hero::StartJump(JumpInstance& j) {
  if (m_bFlying || m_bJumpDone) return;
  const int N = m_pView->N();
  const double D = m_pView->D();
  const int mode = j.params[0];
  const bool keyHeld = mode == 0 ? true : (j.hasKeyConditions && j.keyHeld);
  // Mode 2 sets the height from horizontal carry. At or above v it takes params[2]; at or below w
  // it takes params[4]; in between the height is scaled. For example, with D() 1 and params 20, 8,
  // 10, 4: v 2, w 1, carry 1.5 gives h = trunc(4*1.5/2+4) = 7, a launch height of 112.
  if (mode == 2) {
    const double t = m_dCarryX < 0 ? -m_dCarryX : m_dCarryX;
    const double v = j.params[1] / (D * 10), w = j.params[3] / (D * 10);
    int h;
    if (t >= v) h = j.params[2];
    else if (t > w) h = TruncToInt((j.params[2] - j.params[4]) * t / v + j.params[4]);
    else h = j.params[4];
    j.speed = JumpVelocityFromHeight(*m_pView, h * 16.0, IsPlayer());
  }
  if (!IsJumpSpeed(j.speed)) {
    // A height the gravity cannot reach: no jump, the command ends (the
    // frame ends as one without a jump step).
    j.framesLeft = 0;
    return;
  }
  if (!keyHeld || m_bNoJump) {
    // Releasing the key during a rising jump held for fewer than frameCount frames cuts it short:
    // the upward speed drops to 0.3 of its value.
    if (m_nJumpHold > 0 && m_nJumpHold < j.frameCount && !m_bJumpEnded && !m_bJumpBlocked && !m_bNoJump && !m_bImpacted) {
      m_bRiding = 0;
      if (m_dSpeedY < 0) m_dSpeedY *= 0.3;
      m_bJumpEnded = 1;
    }
    m_nJumpHold = 0;
    m_bJumpReady = 1;
    m_bJumpBlocked = 0;
  } else {
    ++m_nJumpHold;
    // A hold that reaches frameCount ends the jump. Otherwise a launch can happen only within the
    // first N frames of the hold, once per command instance (j.started).
    if (m_nJumpHold >= j.frameCount && m_bJumpReady && !m_bJumpBlocked && (!m_bJumpEnded || m_bRiding) &&
        (m_dSpeedY < 0 || m_bRiding)) {
      m_bJumpEnded = 1;
      m_bJumpReady = 0;
    } else if (!m_bFalling && m_nJumpHold <= N && (!m_bJumpEnded || m_bRiding) && m_bJumpReady && !m_bJumpBlocked &&
               !m_bImpacted && !j.started) {
      const bool lastSubStep = m_pView->CurrentSubStep() == N;
      auto launch = [&](double speed) {
        m_dSpeedY = speed;
        j.started = 1;
        m_pView->Audio().PlayUserSe(j.sound);
      };
      // Normally a riding hero launches only on the last sub-step. Under the compatibility flag,
      // that riding launch is 1.02 times as fast and m_bJumping is set even when nothing launches.
      if (!m_pView->Sys().m_bCompat845a) {
        if (!m_bJumping && (!m_bRiding || lastSubStep)) {
          m_bRiding = 0;
          m_bJumping = 1;
          launch(j.speed);
        }
      } else {
        m_bJumping = 1;
        if (!m_bRiding) {
          launch(j.speed);
        } else if (lastSubStep) {
          launch(j.speed * 1.0199999809265137);
          m_bRiding = 0;
        }
      }
    }
  }
  if (IsGrounded()) {
    // With key conditions, the command ends once the hero is grounded, not rising and off the key.
    // Without them, it only clears j.started, so the same command can launch again.
    if (j.hasKeyConditions) {
      if (m_dSpeedY >= 0 && !keyHeld) {
        m_nJumpHold = 0;
        m_bJumpReady = 1;
        m_bJumpBlocked = m_bImpacted = 0;
        j.framesLeft = 0;
      }
    } else if (m_dSpeedY >= 0) {
      m_nJumpHold = 0;
      m_bJumpReady = 1;
      m_bJumpBlocked = m_bImpacted = 0;
      j.started = 0;
    }
  }
  m_bJumpDone = 1;
}

// Returns 1 for as long as the move-type window runs. Within it, a requested restore puts back the
// saved position once, then refreshes the cells and hit boxes.
int Hero::RestorePosition() {
  if (m_nMoveTypeTimer <= 0) return 0;
  if (m_bRestorePos && m_bPosSaved) {
    m_bRestorePos = 0;
    m_dX = m_SavedPos[0];
    m_dY = m_SavedPos[1];
    m_dRight = m_SavedPos[2];
    m_dBottom = m_SavedPos[3];
    UpdateCellsX();
    UpdateCellsY();
    UpdateHitX();
    UpdateHitY();
  }
  return 1;
}

int Hero::IsNotTouching(int id) const { return std::find(m_Touched.begin(), m_Touched.end(), id) == m_Touched.end(); }

void Hero::ForgetTouch(int id) { m_Touched.remove(id); }

// Returns 0 when Begin refuses the list, 2 when HP is gone, and otherwise the first nonzero
// command result. End always follows a successful Begin, and HP is checked again after it.
int Hero::RunItemCommands(ItemObject& item) {
  FlowHooks& hooks = m_pView->Hooks();
  if (!hooks.BeginItemCommands(*this, item)) return 0;
  int result = 0;
  auto& cmds = item.m_Def.m_vecTakeCommands;
  for (std::size_t i = 0; i < cmds.size(); ++i) {
    // The item's own command: the arrangements waiting for it change it
    // there (the flow engine runs it as a copy) and are used up before it
    // runs; those it leaves (an item it gets may end with arrangements)
    // wait for the next command.
    const int r = hooks.RunItemCommand(*this, item, cmds[i]);
    if (m_nHp <= 0) {
      result = 2;
      break;
    }
    if (r != 0) {
      result = r;
      break;
    }
  }
  hooks.EndItemCommands(*this, item);
  if (result == 0 && m_nHp <= 0) result = 2;
  return result;
}

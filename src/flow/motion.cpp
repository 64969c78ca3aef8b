/*
 * Computes the velocity of one movement sub-step for each movement command and hands it to
 * ApplyMotion, which turns the character and either adds the velocity to its speeds or accelerates
 * its carried speeds. Most handlers do their costly work only on the first sub-step, while
 * MotionState::initialised is 0, and later sub-steps reuse or adjust the stored vx, vy and
 * request. The velocity helpers read the character's facing, flying flag, screen position and the
 * view's scroll axes, and write only into MotionState. The exceptions are GroundTurnBackVelocity
 * and the approach calls, which also read or clear state on the character.
 */
#include "flow/motion.h"

#include <cmath>
#include <cstdlib>

#include "core/numeric.h"
#include "project/system_data.h"
#include "stage/chara.h"
#include "stage/stage_object.h"
#include "stage/stage_view.h"
#include "stagedata/ed_move.h"
#include "stagedata/flow_vocabulary.h"

namespace motion {
namespace {

// Pi / 180, turning the whole-degree angles into radians for cos and sin.
constexpr double kDegToRad = 0.017453292519943295;

// A direction of 1 means facing right; ApplyMotion writes 0 for a left request and 1 for a right
// one.
bool FacesRight(const Chara& c) { return c.m_nDir == 1; }

void ClearHolds(Chara& c) { c.m_bOverrideX = c.m_bOverrideY = 0; }

// The character in target slot 0..3, or null (an out-of-range slot is empty).
Chara* TargetInSlot(Chara& c, int slot) {
  if (slot < 0 || slot >= static_cast<int>(c.m_vecTarget.size())) return nullptr;
  return c.m_vecTarget[static_cast<std::size_t>(slot)];
}

// A target that is removed or not present stops ChargeStep and HomingStep before they apply any
// motion.
bool OutOfPlay(const Chara& t) { return t.m_bRemoved || !t.m_bPresent; }

// Packs the state for the character's approach and emit-point calls: the target offset becomes the
// origin and the request becomes dir. TakeVelocity copies vx, vy and dir back.
MotionInstance Instance(const MotionState& m, const cEdMove& mv) {
  MotionInstance mi;
  mi.ox = m.targetX;
  mi.oy = m.targetY;
  mi.speed = m.speed;
  mi.move = &mv;
  mi.vx = m.vx;
  mi.vy = m.vy;
  mi.dir = m.request;
  return mi;
}

void TakeVelocity(MotionState& m, const MotionInstance& mi) {
  m.vx = mi.vx;
  m.vy = mi.vy;
  m.request = mi.dir;
}

// Approach on x only (a walking character): towards target centre x +
// offset, with the scroll speed added when the target carries with the
// scroll and the character does not.
void ApproachXStep(Chara& c, MotionState& m, const cEdMove& mv, StageObject& target, double tx) {
  // ApproachStepX writes the direction through a local int, which is then stored back as the
  // request.
  int dir = m.request;
  ApproachStepX(*c.m_pView, m.vx, m.vy, dir, &target, c.ScreenCentreX(), tx, m.speed, c.m_bWithScroll,
                mv.m_byArrivalEvent);
  m.request = dir;
}

// One axis of the accelerated motion.
void Accelerate(double& inertial, std::int32_t& braking, double v, double D, double factor, double maxSpeed) {
  // When the carried speed opposes v (a reversal), the step is multiplied by factor; otherwise
  // braking is cleared and the plain step is used. Example: v 2 and D 1 give 2/60 ≈ 0.033 per
  // call; opposing with factor 3 gives 0.1. The result is then clamped to ±maxSpeed.
  double step;
  if ((inertial < 0 && v > 0) || (inertial > 0 && v < 0)) {
    step = v / (D * 60) * factor;
  } else {
    braking = 0;
    step = v / (D * 60);
  }
  inertial += step;
  if (inertial > maxSpeed) inertial = maxSpeed;
  if (inertial < -maxSpeed) inertial = -maxSpeed;
}

}  // namespace

double DiagonalFactor() {
  static const double k = 1.0 / std::sqrt(2.0);
  return k;
}

bool ManualFacing(const Chara& c) { return c.m_Def.m_byFacingMoves != 0; }
bool PlacedFacingRight(const Chara& c) { return c.m_Def.m_byDir == 1; }

// Kinds 0/1 and 4/5 depend on facing: facing right, kind 0 gives right (3) and kind 4 gives down
// (7). Kinds 2 and 3 are fixed, and 6..11 are already codes.
int ResolveDirection(const Chara& c, int kind, int input, bool airborne) {
  const bool right = FacesRight(c);
  switch (kind) {
    case 0: return right ? 3 : 2;
    case 1: return right ? 2 : 3;
    case 2: return 2;
    case 3: return 3;
    case 4: return right ? 7 : 6;
    case 5: return right ? 6 : 7;
    case 6: case 7: case 8: case 9: case 10: case 11: return kind;
    case 12: {
      // The movement commands keep "no direction of its own" (input 9) as
      // code 0, which moves nowhere; replays of some older versions read it
      // as the facing side.
      int code = DirectionFromInput(input, 1, right ? 1 : 0, c.m_pView ? c.m_pView->ReplayDataVersion() : kNotReplaying);
      // On the ground, diagonals fold into their horizontal part: 8 and 9 become left (2), and 10
      // and 11 become right (3).
      if (!airborne) {
        if (code == 8 || code == 9) code = 2;
        if (code == 10 || code == 11) code = 3;
      }
      return code;
    }
    default: return 0;
  }
}

void ComputeMoveAngle(const Chara& c, MotionState& m, const cEdMove& mv) {
  // Each copy fans out by the angle step: a step of 30, copy index 2 and angle 10 give 70,
  // mirrored to 290. Only values of 360 and above are wrapped, so a mirrored 0 becomes 360 and
  // then 0.
  int a = mv.m_sAngleStep * c.m_sCopyIndex + mv.m_sAngle;
  if (mv.m_byMirrorAngle && PlacedFacingRight(c)) a = 360 - a;
  while (a >= 360) a -= 360;
  m.angle = a;
}

void ComputeMoveTarget(const Chara& c, MotionState& m, const cEdMove& mv) {
  // Unit 0 counts 32-pixel blocks plus dots (3 blocks and 5 dots give 101). Unit 1 adds pixels.
  // Any other unit leaves the previous target unchanged.
  if (mv.m_byUnit == 0) {
    m.targetX = mv.m_sTargetX * 32 + mv.m_sTargetDotX;
    m.targetY = mv.m_sTargetY * 32 + mv.m_sTargetDotY;
  } else if (mv.m_byUnit == 1) {
    m.targetX = mv.m_sTargetX + mv.m_sTargetDotX;
    m.targetY = mv.m_sTargetY + mv.m_sTargetDotY;
  }
  // The mirror flags act only for a character placed facing right.
  if (PlacedFacingRight(c)) {
    if (mv.m_byMirrorX) m.targetX = -m.targetX;
    if (mv.m_byMirrorY) m.targetY = -m.targetY;
  }
}

// A diagonal scales each axis by 1/sqrt(2), so the total speed stays s. For example, s 4 with code
// 10 gives about (2.83, -2.83). Vertical speed is kept only when flying. A request is written only
// without manual facing, and up or down alone requests 0.
void DirectionVelocity(const Chara& c, MotionState& m, double s, int kind) {
  const bool air = c.m_bFlying != 0;
  const double k = DiagonalFactor();
  double vx = 0, vy = 0;
  int req = 0;
  switch (ResolveDirection(c, kind, m.inputDir, air)) {
    case 2: vx = -s; req = 1; break;
    case 3: vx = s; req = 2; break;
    case 6: vy = -s; break;
    case 7: vy = s; break;
    case 8: vx = -k * s; vy = -k * s; req = 1; break;
    case 9: vx = -k * s; vy = k * s; req = 1; break;
    case 10: vx = k * s; vy = -k * s; req = 2; break;
    case 11: vx = k * s; vy = k * s; req = 2; break;
    default: break;
  }
  m.vx = vx;
  m.vy = air ? vy : 0;
  if (!ManualFacing(c)) m.request = req;
}

// The base angle follows the 0-left, 90-up convention. Example: code 3 (base 180) with angle 30
// gives 210°, so vx = 0.866·s to the right and vy = 0.5·s downward. The added angle is first cut
// to 16 bits.
void AngledDirectionVelocity(const Chara& c, MotionState& m, double s, int kind, int angle) {
  const bool air = c.m_bFlying != 0;
  int base = 0, req = 0;
  switch (ResolveDirection(c, kind, m.inputDir, air)) {
    case 2: base = 0; req = 1; break;
    case 3: base = 180; req = 2; break;
    case 6: base = 90; break;
    case 7: base = 270; break;
    case 8: base = 45; req = 1; break;
    case 9: base = 315; req = 1; break;
    case 10: base = 135; req = 2; break;
    case 11: base = 225; req = 2; break;
    default: base = 0; req = 0; break;
  }
  const double theta = (base + static_cast<std::int16_t>(angle)) * kDegToRad;
  m.vx = -s * std::cos(theta);
  m.vy = air ? -s * std::sin(theta) : 0;
  if (!ManualFacing(c)) m.request = req;
}

void TargetPointVelocity(const Chara& c, MotionState& m, const cEdMove& mv) {
  const StageView& v = *c.m_pView;
  const int cx = c.ScreenCentreX(), cy = c.ScreenCentreY();
  const double sx = v.m_AxisX.m_dPos, sy = v.m_AxisY.m_dPos;
  // The 16-pixel addition applies only to targets not in pixel units, putting them at the middle
  // of a 32-pixel block.
  const int h = mv.m_byUnit == 1 ? 0 : 16;
  double dx = 0, dy = 0;
  // System 0 measures from the home position in map coordinates (screen centre plus scroll).
  // System 1 uses the target itself as the direction. System 2 measures from the scroll margins in
  // blocks, and system 3 uses plain screen coordinates.
  switch (mv.m_byCoordSystem) {
    case 0:
      dx = m.targetX + c.m_dHomeX - (cx + sx);
      dy = m.targetY + c.m_dHomeY - (cy + sy);
      break;
    case 1:
      dx = m.targetX;
      dy = m.targetY;
      break;
    case 2:
      dx = v.m_AxisX.m_nMargin * 32 + h + m.targetX - (cx + sx);
      dy = v.m_AxisY.m_nMargin * 32 + h + m.targetY - (cy + sy);
      break;
    case 3:
      dx = h + m.targetX - cx;
      dy = h + m.targetY - cy;
      break;
    default: break;
  }
  if (!mv.m_byUseX) dx = 0;
  if (!mv.m_byUseY) dy = 0;
  const double dist = std::sqrt(dx * dx + dy * dy);
  const double s = m.speed;
  // A zero distance stops the character rather than dividing by zero.
  if (dist == 0) {
    m.vx = m.vy = 0;
  } else {
    m.vx = mv.m_byNoMoveX ? 0 : dx / dist * s;
    m.vy = mv.m_byNoMoveY ? 0 : dy / dist * s;
  }
  if (!ManualFacing(c)) m.request = m.vx < -1e-8 ? 1 : m.vx > 1e-8 ? 2 : 0;
  // The frame count is the distance over the speed, cut to a whole number: 100 pixels at speed 3
  // gives 33. With an arrival event and under one frame left, the moving axes are zeroed instead.
  if (mv.m_byFlag1 && s != 0) {
    m.framesLeft = TruncToInt(dist / std::fabs(s));
    if (mv.m_byArrivalEvent && m.framesLeft < 1) {
      if (mv.m_byUseX && !mv.m_byNoMoveX) {
        m.vx = 0;
        m.request = 0;
      }
      if (mv.m_byUseY && !mv.m_byNoMoveY) m.vy = 0;
    }
  }
}

// Walks along the facing side. A pending turn reverses this and requests the opposite facing, then
// adds the partner's shift since the turn reference. For example, facing right at speed 2 with the
// partner moved -3 gives 2·(-3) - 2 = -8. The pending flag is cleared on both paths.
void GroundTurnBackVelocity(Chara& c, MotionState& m) {
  StageView& v = *c.m_pView;
  m.vy = 0;
  m.request = 0;
  m.vx = (FacesRight(c) ? 1 : -1) * m.speed;
  if (c.m_bPendingTurn) {
    m.request = FacesRight(c) ? 1 : 2;
    m.vx = -m.vx;
    Chara* partner = v.FindStageObjectById(c.m_nTurnPartnerId);
    if (!partner) {
      c.m_bPendingTurn = 0;
      return;
    }
    const double d = partner->m_dX - c.m_dTurnRefX;
    if ((FacesRight(c) && d < 0) || (!FacesRight(c) && d > 0))
      m.vx = 2 * d + m.vx;
    else
      m.vx = m.vx + d;
    c.m_bPendingTurn = 0;
    return;
  }
  // The cells just below the bottom edge, under the left and right edges, are checked. With ground
  // under only one side, the facing request points to that side. When compatibility flag 805 is 0
  // and the speed is negative, the request is swapped. An empty map skips the check.
  const int cols = v.MapWidth() / 32, rows = v.MapHeight() / 32;
  if (cols <= 0 || rows <= 0) return;
  auto clamp = [](int x, int lo, int hi) { return x < lo ? lo : x > hi ? hi : x; };
  // Every sample is kept inside the map, as the block collision does.
  const int row = clamp(TruncToInt(c.m_dBottom + 1.1) / 32, 0, rows - 1);
  const int colL = clamp(TruncToInt(c.m_dX) / 32, 0, cols - 1);
  const int colR = clamp(TruncToInt(c.m_dRight) / 32, 0, cols - 1);
  const bool groundL = v.HitFor(v.Cell(v.CellIndex(colL, row)), c.m_nKind) != 0;
  const bool groundR = v.HitFor(v.Cell(v.CellIndex(colR, row)), c.m_nKind) != 0;
  const bool old805 = v.Sys().m_bCompat805 == 0;
  if (groundL && !groundR)
    m.request = (old805 && m.speed < 0) ? 2 : 1;
  else if (groundR && !groundL)
    m.request = (old805 && m.speed < 0) ? 1 : 2;
}

void AvoidOffscreenVelocity(const Chara& c, MotionState& m, const cEdMove& mv) {
  const StageView& v = *c.m_pView;
  const int kind = mv.m_byDirection;
  // Kinds 0, 1, 4 and 5 depend on facing; every other kind is used as a direction code directly.
  const int code = (kind == 0 || kind == 1 || kind == 4 || kind == 5) ? ResolveDirection(c, kind, 0, true) : kind;
  const bool left = code == 2 || code == 8 || code == 9;
  const bool right = code == 3 || code == 10 || code == 11;
  const bool up = code == 6 || code == 8 || code == 10;
  const bool down = code == 7 || code == 9 || code == 11;
  const double s = m.speed;
  const int L = c.m_rcScreen[0], T = c.m_rcScreen[1], R = c.m_rcScreen[2], B = c.m_rcScreen[3];
  m.vx = m.vy = 0;
  // The horizontal scroll alone picks the rule for all four sides: a stage
  // that only scrolls vertically keeps the plain screen edges on both axes.
  const ScrollAxis& ax = v.m_AxisX;
  // A fixed or edge-stopped horizontal scroll uses the plain screen edges. For example, a
  // character heading left moves only while its left edge is past 608, and one heading right moves
  // only while its right edge is under 32.
  if (ax.m_dSpeed == 0 || ax.m_nAtEdge) {
    if (left && L > 608) m.vx = -s;
    else if (right && R < 32) m.vx = s;
    if (up && T > 448) m.vy = -s;
    else if (down && B < 32) m.vy = s;
  } else {
    // Each axis with its own scroll speed and position.
    const ScrollAxis& ay = v.m_AxisY;
    const double px = ax.m_dSpeed, qx = ax.m_dPos, limX = ax.m_nUpper - 640;
    // While scrolling, the edge bands widen by |speed + 1| and the scroll speed is added. This
    // happens only while the scroll position stays within 0..upper − 640 (or 480 for y).
    if (left && L > 608 - std::fabs(px + 1) && qx > 0 && px + qx <= limX) m.vx = px - s;
    else if (right && R < std::fabs(px + 1) + 32 && px + qx > 0 && qx < limX) m.vx = px + s;
    const double py = ay.m_dSpeed, qy = ay.m_dPos, limY = ay.m_nUpper - 480;
    if (up && T > 448 - std::fabs(py + 1) && qy > 0 && py + qy <= limY) m.vy = py - s;
    else if (down && B < std::fabs(py + 1) + 32 && py + qy > 0 && qy < limY) m.vy = py + s;
  }
  // A walking character never gets vertical speed from this rule.
  if (!c.m_bFlying) m.vy = 0;
}

// Picks the approach over the free axes. With both axes fixed, the character stops with no facing
// request.
void ApproachByAxes(Chara& c, MotionState& m, const cEdMove& mv, StageObject& target, double x, double y) {
  MotionInstance mi = Instance(m, mv);
  const int exact = mv.m_byArrivalEvent;
  const int withScroll = c.m_bWithScroll;
  if (!mv.m_byNoMoveX && !mv.m_byNoMoveY)
    c.Approach(mi, &target, x, y, withScroll, exact);
  else if (!mv.m_byNoMoveX)
    c.ApproachX(mi, &target, x, withScroll, exact);
  else if (!mv.m_byNoMoveY)
    c.ApproachY(mi, &target, y, withScroll, exact);
  else
    mi.vx = mi.vy = 0, mi.dir = 0;
  TakeVelocity(m, mi);
}

// Facing follows the request unless manual facing applies (forced overrides it) or flag 2 is set.
// Forced is 1 only from GroundTurnBackStep.
void ApplyMotion(Chara& c, double vx, double vy, int request, MotionState& m, const cEdMove& mv, int forced) {
  if ((!ManualFacing(c) || forced) && !mv.m_byFlag2) {
    if (request == 1) c.m_nDir = 0;
    else if (request == 2) c.m_nDir = 1;
  }
  // Without the second-time flag, the velocity is added directly to the speeds. With it, the
  // carried speeds are accelerated towards the velocity.
  if (!mv.m_bySecondTimeUsed) {
    c.m_dSpeedX += vx;
    c.m_dSpeedY += vy;
  } else {
    const double D = c.m_pView->D();
    Accelerate(c.m_dCarryX, c.m_bDecayX, vx, D, mv.m_dFactor, m.maxSpeed);
    Accelerate(c.m_dCarryY, c.m_bDecayY, vy, D, mv.m_dFactor, m.maxSpeed);
  }
  const bool air = c.m_bFlying != 0;
  // Animation mode 0 takes level 2 unless the level is already 3 or more; mode 1 takes level 1
  // only below 2. So in one frame mode 0 beats mode 1, and other modes leave the animation as it
  // is.
  if (mv.m_byAnimation == 0) {
    c.m_bMoved = 1;
    if (c.m_nMoveAnimeLevel < 3) {
      c.m_nMoveAnimeLevel = 2;
      c.m_nMoveAnime = air ? 3 : 1;
    }
  } else if (mv.m_byAnimation == 1) {
    c.m_bMoved = 1;
    if (c.m_nMoveAnimeLevel < 2) {
      c.m_nMoveAnimeLevel = 1;
      c.m_nMoveAnime = air ? 2 : 0;
    }
  }
}

// The velocity is worked out only on the first sub-step and then kept. A character with manual
// facing that turned since the previous sub-step reverses it, in mode 0 or with compatibility flag
// 783.
void StraightMoveStep(Chara& c, MotionState& m, const cEdMove& mv) {
  const SystemData& sys = c.m_pView->Sys();
  ClearHolds(c);
  if (!m.initialised) {
    m.initialised = 1;
    ComputeMoveAngle(c, m, mv);
    if (mv.m_byMoveMode == 1) {
      ComputeMoveTarget(c, m, mv);
      TargetPointVelocity(c, m, mv);
    } else if (m.angle == 0) {
      DirectionVelocity(c, m, m.speed, m.dirKind);
    } else {
      AngledDirectionVelocity(c, m, m.speed, m.dirKind, m.angle);
    }
    if (!c.m_bFlying) m.vy = 0;
  } else {
    if (!c.m_bFlying) m.vy = 0;
    if (mv.m_byTurnWithChara && ManualFacing(c) && (sys.m_bCompat783 || mv.m_byMoveMode == 0) &&
        c.m_nDir != m.prevFacing) {
      m.vx = -m.vx;
      m.vy = -m.vy;
    }
  }
  // Without compatibility flag 773, the fixed axes are zeroed on every sub-step, not just at the
  // start.
  if (!sys.m_bCompat773) {
    if (mv.m_byNoMoveX) m.vx = 0;
    if (mv.m_byNoMoveY) m.vy = 0;
  }
  ApplyMotion(c, m.vx, m.vy, m.request, m, mv, 0);
  m.prevFacing = c.m_nDir;
}

// Flying characters are skipped. After an impact, the character walks straight on without the
// ledge check or a pending turn.
void GroundTurnBackStep(Chara& c, MotionState& m, const cEdMove& mv) {
  if (c.m_bFlying) return;
  ClearHolds(c);
  if (c.m_dImpactX != 0 || c.m_dImpactY != 0) {
    m.vy = 0;
    m.request = 0;
    m.vx = (FacesRight(c) ? 1 : -1) * m.speed;
  } else {
    GroundTurnBackVelocity(c, m);
  }
  ApplyMotion(c, m.vx, m.vy, m.request, m, mv, 1);
}

// A radius of 0 does nothing. Direction kinds 2 and 3 are read against the facing to choose the y
// phase (270 or 90). The request 0 leaves the facing unchanged.
void CircleMoveStep(Chara& c, MotionState& m, const cEdMove& mv) {
  if (m.radius == 0) return;
  ClearHolds(c);
  if (!m.initialised) {
    m.initialised = 1;
    m.angleX = m.angleY = m.startAngle;
  }
  const bool right = FacesRight(c);
  int r = m.dirKind;
  if (r == 2) r = right ? 1 : 0;
  else if (r == 3) r = right ? 0 : 1;
  const double D = c.m_pView->D();
  const double w = m.speed;
  const double step = D * w;
  if (!mv.m_byNoMoveX) m.vx = -WaveOffset(D, m.radius, 1.0, m.angleX, step, 0) * w;
  if (!mv.m_byNoMoveY && c.m_bFlying) m.vy = -WaveOffset(D, m.radius, 1.0, m.angleY, step, r == 0 ? 270 : 90) * w;
  ApplyMotion(c, m.vx, m.vy, 0, m, mv, 0);
}

// The approach velocity is computed once. Later sub-steps reuse it, and on the ground vy is
// cleared. With no target, or one out of play, the step returns without applying motion.
void ChargeStep(Chara& c, MotionState& m, const cEdMove& mv) {
  ClearHolds(c);
  if (!m.initialised) {
    m.initialised = 1;
    ComputeMoveAngle(c, m, mv);
    ComputeMoveTarget(c, m, mv);
    Chara* t = TargetInSlot(c, mv.m_byTarget);
    if (!t) {
      m.vx = m.vy = 0;
      return;
    }
    if (OutOfPlay(*t)) return;
    if (!c.m_bFlying) {
      if (mv.m_byNoMoveX) m.vx = 0;
      else ApproachXStep(c, m, mv, *t, t->ScreenCentreX() + m.targetX);
    } else {
      double x = 0, y = 0;
      t->EmitPoint(x, y, Instance(m, mv));
      ApproachByAxes(c, m, mv, *t, x, y);
    }
    if (m.angle != 0) {
      const double s = m.speed;
      const bool air = c.m_bFlying != 0;
      int theta;
      double vx;
      if (!c.m_pView->Sys().m_bCompat728) {
        // The approach direction is converted to the 0-left convention, so vx = -1, vy = 0 gives
        // 360, and cos of that gives vx = -s. Then the velocity is rotated by the move angle.
        theta = static_cast<std::int16_t>(TruncToInt(std::atan2(m.vy, m.vx) * 180 / 3.141592653589793 + 180)) + m.angle;
        vx = -s * std::cos(theta * kDegToRad);
      } else {
        theta = static_cast<std::int16_t>(TruncToInt(std::atan2(m.vx, m.vy) * 180 / 3.141592653589793 + 90)) + m.angle;
        vx = s * std::cos(theta * kDegToRad);
      }
      m.vx = vx;
      if (air) m.vy = -s * std::sin(theta * kDegToRad);
    }
  } else if (!c.m_bFlying) {
    m.vy = 0;
  }
  ApplyMotion(c, m.vx, m.vy, m.request, m, mv, 0);
}

// A missing or out-of-play target, or a ground character with x fixed, returns before any motion
// and before the counter advances.
void HomingStep(Chara& c, MotionState& m, const cEdMove& mv) {
  Chara* t = TargetInSlot(c, mv.m_byTarget);
  if (!t || OutOfPlay(*t)) return;
  ClearHolds(c);
  if (!m.initialised) {
    m.initialised = 1;
    ComputeMoveTarget(c, m, mv);
  }
  const bool air = c.m_bFlying != 0;
  if (!air && mv.m_byNoMoveX) return;
  double px = 0, py = 0;
  if (air) {
    t->EmitPoint(px, py, Instance(m, mv));
  } else {
    m.vy = 0;
    px = t->ScreenCentreX() + m.targetX;
  }
  auto approach = [&](double x, double y) {
    if (air) ApproachByAxes(c, m, mv, *t, x, y);
    else ApproachXStep(c, m, mv, *t, x);
  };
  // With a delay n of 1 or more, the character aims every n-th sub-step at the sample taken n
  // sub-steps earlier. The trail holds one point, and the velocity in between is kept. For
  // example, with n 5, counter 5 aims at the point from counter 0.
  const int n = m.radius;
  if (n <= 0) {
    approach(px, py);
  } else if (m.counter == 0) {
    m.trail.clear();
    m.trail.emplace_back(px, py);
    approach(px, py);
  } else if (m.counter % n == 0) {
    if (m.trail.empty()) m.trail.emplace_back(px, py);
    const auto oldest = m.trail.front();
    approach(oldest.first, oldest.second);
    m.trail.emplace_back(px, py);
    m.trail.pop_front();
  }
  ApplyMotion(c, m.vx, m.vy, m.request, m, mv, 0);
  ++m.counter;
}

void AvoidOffscreenStep(Chara& c, MotionState& m, const cEdMove& mv) {
  ClearHolds(c);
  AvoidOffscreenVelocity(c, m, mv);
  ApplyMotion(c, m.vx, m.vy, m.request, m, mv, 0);
  ++m.counter;
}

// Zeroes both the direct and carried speeds, sets the gravity-off flag and clears the queued
// motions.
void CancelMove(Chara& c) {
  c.m_dCarryX = c.m_dCarryY = 0;
  c.m_dSpeedX = c.m_dSpeedY = 0;
  ClearHolds(c);
  c.m_bGravityOff = 1;
  c.ClearMotionQueue();
}

}  // namespace motion

/*
 * Shared geometry and motion for stage objects, with positions and sizes in stage pixels. Each
 * clamp recomputes the right or bottom edge, calls the subclass hit hook and refreshes the
 * 32-pixel block cells, so those derived fields stay in step with m_dX and m_dY. A scale change
 * recomputes sizes from the base values, shifts and clamps the position, then notifies subclasses
 * through virtual hooks. The approach helpers turn a speed and an aim point into per-axis
 * velocities corrected for the view's scroll, and report arrival so the member wrappers can fire
 * the arrival hooks.
 */
#include "stage/stage_object.h"

#include <cmath>

#include "core/numeric.h"
#include "project/system_data.h"
#include "stagedata/ed_move.h"
#include "stagedata/stage_record.h"

namespace {
// 1/sqrt(2) as the motion helpers compute it (one unit below the rounded constant).
const double kInvSqrt2 = 1.0 / std::sqrt(2.0);
// Whole-pixel value of a coordinate: truncation towards zero, safe for any double.
inline int Trunc(double d) { return TruncToInt(d); }
}  // namespace

// The view pointer is used by every clamp, step and screen test, so it must be set before any of
// them run.
StageObject::StageObject(StageView* view) : m_pView(view) {}
StageObject::~StageObject() = default;

// Init sets sizes, offsets and both their current and base copies, but leaves m_dX, m_dY and the
// derived edges untouched, so the caller positions the object afterwards.
void StageObject::Init(int id, int attrA, int attrB, int kind, int graphic, const AnimEntry* const* anim, int firstSeq,
                       int ofsX, int ofsY, int width, int height, int drawW, int drawH, int dir, int moveKind,
                       int copyIndex) {
  m_nId = id;
  m_nAttrA = attrA;
  m_nAttrB = attrB;
  m_nKind = kind;
  m_nGraphic = graphic;
  m_nOfsX = m_nBaseOfsX = ofsX;
  m_nOfsY = m_nBaseOfsY = ofsY;
  m_nWidth = m_nBaseWidth = width;
  m_nHeight = m_nBaseHeight = height;
  m_nDrawW = m_nBaseDrawW = drawW;
  m_nDrawH = m_nBaseDrawH = drawH;
  m_nScale = 1;
  m_nDir = dir;
  m_sCopyIndex = static_cast<std::int16_t>(copyIndex);
  // INT_MAX stands for a life that never runs out on its own.
  m_nLife = INT_MAX;
  m_dSpeedX = m_dSpeedY = 0;
  m_dCarryX = m_dCarryY = 0;
  m_bPresent = 0;
  m_bOnScreen = 0;
  m_byFlag = 0;
  // A kind outside 0..3 leaves the move kind as it was: start from walking so
  // that the flags are never left undefined.
  m_bFlying = 0;
  m_byBlockMode = 1;
  // Zeroed before SetMoveKind so that a rejected kind leaves move kind 0, matching the walking
  // flags set just above.
  m_nMoveKind = 0;
  SetMoveKind(moveKind);
  if (anim) {
    m_Anim.Load(anim);
    m_Anim.SetSequence(firstSeq, 1);
  }
}

// Maps the kind to the flying flag and block mode: 0 gives (0,1), 1 gives (1,0), 2 gives (1,1), 3
// gives (1,2); any other value changes nothing.
void StageObject::SetMoveKind(int kind) {
  switch (kind) {
    case 0: m_bFlying = 0; m_byBlockMode = 1; break;
    case 1: m_bFlying = 1; m_byBlockMode = 0; break;
    case 2: m_bFlying = 1; m_byBlockMode = 1; break;
    case 3: m_bFlying = 1; m_byBlockMode = 2; break;
    default: return;
  }
  m_nMoveKind = kind;
}

// Sizes are always rebuilt from the base values, so repeated scalings never compound; the shift
// that follows needs the new m_nWidth in place before the clamp runs.
void StageObject::SetScale(int newScale, int oldScale, int flags) {
  if (newScale == oldScale) return;
  // A size from data (a sword's frame) may be as large as an int32 holds.
  m_nWidth = MulWrap32(m_nBaseWidth, newScale);
  m_nHeight = MulWrap32(m_nBaseHeight, newScale);
  m_nOfsX = MulWrap32(m_nBaseOfsX, newScale);
  m_nOfsY = MulWrap32(m_nBaseOfsY, newScale);
  m_nDrawW = MulWrap32(m_nBaseDrawW, newScale);
  m_nDrawH = MulWrap32(m_nBaseDrawH, newScale);
  m_nScale = newScale;
  ShiftForScale(newScale, oldScale, flags);
  OnScaleChanged(newScale);
}

void StageObject::ShiftForScale(int newScale, int oldScale, int flags) {
  if (newScale == oldScale) return;
  ShiftXForScale(newScale, oldScale);
  AdjustForScale(newScale, oldScale, flags);
}

void StageObject::ShiftXForScale(int newScale, int oldScale) {
  // Moves left by half the base width per scale step to keep the centre in place; with base width
  // 32 and scale 1 to 2, x drops by 16 as the width grows from 32 to 64.
  m_dX -= (newScale - oldScale) * static_cast<double>(m_nBaseWidth / 2);
  ClampX(2);
}

void StageObject::UpdateCellsX() {
  // A shift by 5 divides by 32 for non-negative values, so x = 100 lies in cell 3.
  m_nCellL = Trunc(m_dX) >> 5;
  m_nCellR = Trunc(m_dRight) >> 5;
}

void StageObject::UpdateCellsY() {
  m_nCellT = Trunc(m_dY) >> 5;
  m_nCellB = Trunc(m_dBottom) >> 5;
}

int StageObject::ClampX(int mode) { return ClampAxis(mode, false); }
int StageObject::ClampY(int mode) { return ClampAxis(mode, true); }

// Mode 0 hard-clamps to the current bounds and returns 0. Mode 1 clamps to the default bounds and
// returns 1 (or 4 at the vertical bottom) when only the current bounds are crossed. Mode 2 clamps
// to the stage extent and returns codes for which bound is crossed. Any other mode returns 0
// without refreshing edges.
int StageObject::ClampAxis(int mode, bool vertical) {
  const ScrollAxis& a = vertical ? m_pView->m_AxisY : m_pView->m_AxisX;
  double& p = vertical ? m_dY : m_dX;
  const int size = vertical ? m_nHeight : m_nWidth;
  const int low = a.m_nLower, high = a.m_nUpper;
  const int clow = a.m_nDefaultLower, chigh = a.m_nDefaultUpper;
  const int far = a.m_nExtent;
  int r = 0;
  if (mode == 0) {
    // A body of size 32 with upper bound 640 at p = 609 ends at 640, so it is pulled back to 608.
    if (low > p) p = low;
    else if (p + size - 1 >= high) p = high - size;
  } else if (mode == 1) {
    if (clow > p) p = clow;
    else if (p + size - 1 >= chigh) p = chigh - size;
    else if (low > p) r = 1;
    else if (p + size - 1 >= high) r = vertical ? 4 : 1;
  } else if (mode == 2) {
    if (!vertical) {
      if (p < 0) { p = 0; r = 3; }
      else if (p + size - 1 >= far) { p = far - size; r = 3; }
      else if (p < clow || p + size - 1 >= chigh) r = 2;
      else if (low > p) r = 1;
      else if (p + size - 1 >= high) r = 1;
    } else {
      // The margin is counted in 32-pixel cells; a body at least that tall may leave the top or
      // bottom of the stage without being clamped, returning 0.
      const int margin = a.m_nMargin * 32;
      if (p < 0) {
        if (size < margin) { p = 0; r = 3; }
      } else if (p + size - 1 >= far) {
        if (size < margin) { p = far - size; r = 6; }
      } else if (clow > p) r = 2;
      else if (p + size - 1 >= chigh) r = 5;
      else if (low > p) r = 1;
      else if (p + size - 1 >= high) r = 4;
    }
  } else {
    return 0;
  }
  // These recomputations run for every handled mode, even when p did not change, so the right or
  // bottom edge, the hit area and the cells always match the position.
  if (vertical) {
    m_dBottom = m_dY + m_nHeight - 1;
    UpdateHitY();
    UpdateCellsY();
  } else {
    m_dRight = m_dX + m_nWidth - 1;
    UpdateHitX();
    UpdateCellsX();
  }
  return r;
}

int StageObject::MoveStepX(int mode) {
  // The clamped speed is written back, so the speed stays within the sub-step limit after the
  // call, not just for this step.
  const double lim = m_pView->St().m_dSubStepRatio;
  if (m_dSpeedX > lim) m_dSpeedX = lim;
  else if (m_dSpeedX < -lim) m_dSpeedX = -lim;
  m_dX += m_dSpeedX;
  return ClampX(mode);
}

int StageObject::MoveStepY(int mode) {
  const double lim = m_pView->St().m_dSubStepRatio;
  if (m_dSpeedY > lim) m_dSpeedY = lim;
  else if (m_dSpeedY < -lim) m_dSpeedY = -lim;
  m_dY += m_dSpeedY;
  return ClampY(mode);
}

// Converts the stage position to the screen rectangle. Walking objects truncate the scroll
// position before subtracting it. Flying objects carried with a scrolling view subtract it whole;
// with x = 100.2, scroll 10.6 and offset 4 that gives 85 instead of 86.
void StageObject::UpdateHitRect() {
  const ScrollAxis& ax = m_pView->m_AxisX;
  const ScrollAxis& ay = m_pView->m_AxisY;
  const double sx = ax.m_dPos, sy = ay.m_dPos;
  int left, top;
  if (!m_bFlying) {
    left = Trunc((m_dX - m_nOfsX) - Trunc(sx));
    top = Trunc((m_dY - m_nOfsY) - Trunc(sy));
  } else {
    if (ax.Scrolling()) {
      left = m_bWithScroll ? Trunc(m_dX - sx) - m_nOfsX : Trunc((m_dX - m_nOfsX) - Trunc(sx));
    } else {
      left = Trunc(m_dX) - Trunc(sx) - m_nOfsX;
    }
    // The vertical scrolling case adds one pixel on top of the subtracted scroll.
    if (ay.Scrolling()) top = Trunc(m_dY - sy) - m_nOfsY + 1;
    else top = Trunc(m_dY) - Trunc(sy) - m_nOfsY;
  }
  m_rcScreen[0] = left;
  m_rcScreen[1] = top;
  m_rcScreen[2] = left + m_nDrawW - 1;
  m_rcScreen[3] = top + m_nDrawH - 1;
}

int StageObject::IsOnScreen() const { return IsOnScreenAxes(0, 0); }

// Tests overlap of the body span with a 640 by 480 window starting at the scroll position; a
// nonzero skip flag ignores that axis.
int StageObject::IsOnScreenAxes(int skipX, int skipY) const {
  const double sx = m_pView->m_AxisX.m_dPos, sy = m_pView->m_AxisY.m_dPos;
  if (!skipX && !(m_dRight >= sx && sx + 640 > m_dX)) return 0;
  if (!skipY && !(m_dBottom >= sy && sy + 480 > m_dY)) return 0;
  return 1;
}

int StageObject::IsInsideBounds(int mode) const {
  const ScrollAxis& ax = m_pView->m_AxisX;
  const ScrollAxis& ay = m_pView->m_AxisY;
  if (mode == 0)
    return ax.m_nDefaultLower <= m_dX && m_dRight < ax.m_nDefaultUpper && ay.m_nDefaultLower <= m_dY &&
           m_dBottom < ay.m_nDefaultUpper;
  // Any nonzero mode tests against the whole stage, [0, extent) on each axis.
  return m_dX >= 0 && m_dRight < ax.m_nExtent && m_dY >= 0 && m_dBottom < ay.m_nExtent;
}

// An object marked on screen is never out. Each enabled side extends the window by its margin in
// 32-pixel units; with scroll x 300 and left margin 2, a right edge at or left of 236 is out.
int StageObject::IsOutOfArea(const StageSideRecord& r) const {
  if (m_bOnScreen) return 0;
  const double sx = m_pView->m_AxisX.m_dPos, sy = m_pView->m_AxisY.m_dPos;
  if (r.m_nLeftOn && Trunc(sx - 32.0 * r.m_nLeftMargin) >= m_dRight) return 1;
  if (r.m_nRightOn && Trunc(sx + 32.0 * r.m_nRightMargin + 640) <= m_dX) return 1;
  if (r.m_nBottomOn && Trunc(32.0 * r.m_nBottomMargin + sy + 480) <= m_dY) return 1;
  if (r.m_nTopOn && Trunc(sy - 32.0 * r.m_nTopMargin) >= m_dBottom) return 1;
  const int farX = m_pView->m_AxisX.m_nExtent, farY = m_pView->m_AxisY.m_nExtent;
  // Touching the stage's outer edge counts as out even when every side rule is off.
  if (m_dX <= 0 || m_dRight >= farX - 1 || m_dY <= 0 || m_dBottom >= farY - 1) return 1;
  return 0;
}

void StageObject::ApplyGravity() {
  // Only walking objects fall; flying ones keep their vertical speed.
  if (!m_bFlying) m_dSpeedY += m_pView->St().m_dGravityPerStep;
}

// Moves v toward zero by m_dCarryDecay without crossing it: 0.3 with decay 0.5 becomes 0, not
// -0.2.
void StageObject::DecayCarry(double& v, int enable) const {
  if (!enable) return;
  if (v > 0) {
    v -= m_dCarryDecay;
    if (v < 0) v = 0;
  } else if (v < 0) {
    v += m_dCarryDecay;
    if (v > 0) v = 0;
  }
}

// Relies on the cell fields being current, so UpdateCellsX and UpdateCellsY must have run after
// the last move. Any corner whose cell hits for this kind returns 1.
int StageObject::CornerBlocksHit() {
  StageView& v = *m_pView;
  const int cells[4][2] = {{m_nCellL, m_nCellT}, {m_nCellL, m_nCellB}, {m_nCellR, m_nCellT}, {m_nCellR, m_nCellB}};
  for (const auto& c : cells) {
    if (v.HitFor(v.Cell(v.CellIndex(c[0], c[1])), m_nKind) != 0) return 1;
  }
  return 0;
}

// With neither no-move flag set, both outputs become centre plus offset. With only the X flag, x
// keeps its incoming value; with only the Y flag, y keeps it.
void StageObject::EmitPoint(double& x, double& y, const MotionInstance& m) const {
  const int cx = ScreenCentreX(), cy = ScreenCentreY();
  const int h = m.move ? m.move->m_byNoMoveX : 0;
  const int v = m.move ? m.move->m_byNoMoveY : 0;
  if (!h && !v) {
    x = cx + m.ox;
    y = cy + m.oy;
  } else if (h && !v) {
    y = cy + m.oy;
  } else {
    x = cx + m.ox;
  }
}

// The velocity of this object towards a point (screen coordinates) of
// target: the scroll speed counts by whether target and this object
// (withScroll, its own flag) carry with the scroll. On arrival with the
// arrival event, the hit rectangles of both are refreshed.
void StageObject::Approach(MotionInstance& m, StageObject* target, double tx, double ty, int withScroll,
                           int testArrival) {
  // Arrival is acted on only when the move block asks for an arrival event. Unless the second-time
  // flag is set, both hit rectangles are refreshed first so the hook sees current screen
  // positions.
  if (ComputeApproachSpeed(*m_pView, m.vx, m.vy, m.dir, target, ScreenCentreX(), ScreenCentreY(), tx, ty, m.speed,
                           withScroll, 0, testArrival) &&
      m.move && m.move->m_byArrivalEvent) {
    if (!m.move->m_bySecondTimeUsed) {
      UpdateHitRect();
      if (target) target->UpdateHitRect();
    }
    OnArrive(Trunc(tx), Trunc(ty), m);
  }
}

void StageObject::ApproachX(MotionInstance& m, StageObject* target, double tx, int withScroll, int testArrival) {
  // Same pattern as Approach, restricted to the horizontal axis, with the target coordinate
  // truncated before OnArriveX.
  if (ApproachStepX(*m_pView, m.vx, m.vy, m.dir, target, ScreenCentreX(), tx, m.speed, withScroll, testArrival) &&
      m.move && m.move->m_byArrivalEvent) {
    if (!m.move->m_bySecondTimeUsed) {
      UpdateHitRect();
      if (target) target->UpdateHitRect();
    }
    OnArriveX(Trunc(tx), m);
  }
}

void StageObject::ApproachY(MotionInstance& m, StageObject* target, double ty, int withScroll, int testArrival) {
  if (ApproachStepY(*m_pView, m.vx, m.vy, m.dir, target, ScreenCentreY(), ty, m.speed, withScroll, testArrival) &&
      m.move && m.move->m_byArrivalEvent) {
    if (!m.move->m_bySecondTimeUsed) {
      UpdateHitRect();
      if (target) target->UpdateHitRect();
    }
    OnArriveY(Trunc(ty), m);
  }
}

Chara* StageObject::FindNearestTarget(std::vector<Chara*>& list) {
  return FindNearest(*m_pView, ScreenCentreX(), ScreenCentreY(), list);
}

// Power is read as a signed 8-bit value, so 200 acts as -56. It is split over the axes by |dx| +
// |dy|. Each share s becomes (sqrt(128 D s + 1) - 1) / (2 D); with D = 1 and s = 1 that is about
// 5.18.
void ImpactToSpeed(StageView& view, double& sx, double& sy, int power, double dx, double dy, double* third) {
  if (static_cast<std::int8_t>(power) == 0) return;
  power = static_cast<std::int8_t>(power);
  // The third output is cleared only when the 897 compatibility flag is off.
  if (third && !view.Sys().m_bCompat897) *third = 0;
  const double D = view.D();
  const double f = std::fabs(dx) + std::fabs(dy);
  // A zero direction cannot be divided, so both speeds stop.
  if (f == 0) {
    sx = sy = 0;
    return;
  }
  const double shares[2] = {dx * power / f, dy * power / f};
  double* outs[2] = {&sx, &sy};
  for (int i = 0; i < 2; ++i) {
    const double s = shares[i];
    if (s > 0) *outs[i] = (std::sqrt(128 * D * s + 1) - 1) / (2 * D);
    else if (s < 0) *outs[i] = -(std::sqrt(1 - 128 * D * s) - 1) / (2 * D);
    else *outs[i] = 0;
  }
}

int ComputeApproachSpeed(StageView& view, double& vx, double& vy, int& dir, StageObject* target, double fx, double fy,
                         double tx, double ty, double speed, int withScroll, int noFlee, int testArrival) {
  vx = vy = 0;
  double t = speed;
  const ScrollAxis& ax = view.m_AxisX;
  const ScrollAxis& ay = view.m_AxisY;
  const bool cx = ax.Scrolling(), cy = ay.Scrolling();
  const int compat214 = view.Sys().m_bCompat214;
  // A negative speed flees diagonally at |speed|/sqrt(2) per axis, away from the target on each
  // axis, and never reports arrival.
  if (!noFlee && t < 0) {
    t = t * kInvSqrt2;
    vx = (tx <= fx) ? -t : t;
    vy = (ty <= fy) ? -t : t;
    dir = vx > 0 ? 2 : (vx < 0 ? 1 : 0);
    if (compat214) {
      if (cx) vx += ax.m_dSpeed;
      if (cy) vy += ay.m_dSpeed;
    } else if (target && ((withScroll != 0) != (target->m_bWithScroll != 0))) {
      if (cx) vx -= ax.m_dSpeed;
      if (cy) vy -= ay.m_dSpeed;
    }
    return 0;
  }
  const double dx = tx - fx, dy = ty - fy;
  double d = std::sqrt(dx * dx + dy * dy);
  // At zero distance the divisor becomes 1, so the velocity is zero instead of NaN.
  if (d == 0) d = 1;
  // dx = 3, dy = 4 and speed 2 give vx = 1.2 and vy = 1.6.
  vx = t * dx / d;
  vy = t * dy / d;
  if (compat214) {
    if (cx) vx += ax.m_dSpeed;
    if (cy) vy += ay.m_dSpeed;
  } else if (target) {
    if (!target->m_bWithScroll) {
      if (cx) vx -= ax.m_dSpeed;
      if (cy) vy -= ay.m_dSpeed;
    } else if (!withScroll && (cx || cy)) {
      // Intercept: the target moves with the view; find the speed that meets it.
      const double O = ay.m_nAtEdge == 0 ? ay.m_dSpeed : 0;
      // O and Q are the view's scroll speeds, taken as zero on an axis that sits at its edge.
      const double Q = ax.m_nAtEdge == 0 ? ax.m_dSpeed : 0;
      const double F = dx * dx, G = dy * dy;
      const double U = std::sqrt(vx * vx + vy * vy);
      const double R = F * O * O + G * Q * Q - 2 * dx * dy * O * Q;
      if (std::fabs(dy) >= std::fabs(dx)) {
        // Solves a quadratic in the dominant axis for a velocity of the same magnitude U that
        // meets a target carried with the scroll. Any degenerate step breaks out and keeps the
        // plain aimed velocity.
        do {
          if (G == 0) break;
          const double W = F / G + 1;
          if (W == 0) break;
          const double Y = (2 * O * F - 2 * dx * dy * Q) / G;
          const double disc = Y * Y - 4 * W * (R / G - U * U);
          if (disc < 0) break;
          const double r = (-Y - std::sqrt(disc)) / (2 * W);
          vy = dy < 0 ? r : -r;
          if (O - vy == 0) break;
          const double n = (fy - ty) / (O - vy);
          if (n == 0) break;
          vx = (dx + n * Q) / n;
        } while (false);
      } else {
        do {
          if (F == 0) break;
          const double W = G / F + 1;
          if (W == 0) break;
          const double Y = (2 * G * Q - 2 * dx * dy * O) / F;
          const double disc = Y * Y - 4 * W * (R / F - U * U);
          if (disc < 0) break;
          const double r = (-Y - std::sqrt(disc)) / (2 * W);
          vx = dx < 0 ? r : -r;
          if (Q - vx == 0) break;
          const double n = (fx - tx) / (Q - vx);
          if (n == 0) break;
          vy = (dy + O * n) / n;
        } while (false);
      }
    }
  }
  dir = vx > 0 ? 2 : (vx < 0 ? 1 : 0);
  // Arrival requires both distances within |speed|; distance 3 at speed 3 arrives here.
  if (testArrival && std::fabs(dx) <= std::fabs(t) && std::fabs(dy) <= std::fabs(t)) return 1;
  return 0;
}

// Unlike the 2D helper, scroll speed is added only in 214 compatibility mode, and arrival needs
// speed strictly greater than the distance, so distance 3 at speed 3 does not arrive.
int ApproachStepX(StageView& view, double& vx, double& vy, int& dir, StageObject* target, double from, double to,
                  double speed, int withScroll, int testArrival) {
  double v;
  if (from >= to) {
    dir = 1;
    v = -speed;
  } else {
    dir = 2;
    v = speed;
  }
  vx = v;
  if (!withScroll && target && target->m_bWithScroll && view.Sys().m_bCompat214 && view.m_AxisX.Scrolling())
    vx += view.m_AxisX.m_dSpeed;
  vy = 0;
  return (testArrival && std::fabs(speed) > std::fabs(from - to)) ? 1 : 0;
}

int ApproachStepY(StageView& view, double& vx, double& vy, int& dir, StageObject* target, double from, double to,
                  double speed, int withScroll, int testArrival) {
  // Vertical steps never set a facing, so dir is always 0.
  dir = 0;
  vy = from >= to ? -speed : speed;
  if (!withScroll && target && target->m_bWithScroll && view.Sys().m_bCompat214 && view.m_AxisY.Scrolling())
    vy += view.m_AxisY.m_dSpeed;
  vx = 0;
  return (testArrival && std::fabs(speed) > std::fabs(from - to)) ? 1 : 0;
}

namespace {
// Subtracts one period at most, so a step larger than 360 D leaves the phase above the range.
void AdvancePhase(double D, double& phase, double step) {
  phase += step;
  if (phase >= 360 * D) phase -= 360 * D;
}
}  // namespace

double WaveOffset(double D, double amplitude, double frequency, double& phase, double step, double offset) {
  // k converts the frequency from degrees to radians with the factor pi/180.
  const double k = frequency * 0.017453292519943295;
  // Has the form of the derivative of amplitude times sin(k theta), taken at the phase before it
  // advances.
  const double r = k * amplitude * std::cos(k * (phase / D + offset)) / D;
  AdvancePhase(D, phase, step);
  return r;
}

double WaveOffsetY(double D, double amplitude, double frequency, double& phase, double step, double offset) {
  const double k = frequency * 0.017453292519943295;
  // Has the form of the second derivative of the same wave, divided by D twice.
  const double r = -(amplitude * k * k * std::sin(k * (phase / D + offset)) / D) / D;
  AdvancePhase(D, phase, step);
  return r;
}

// D = 1 and value 120 give 2.
double DegreesPerFrame(double D, double value) { return value / D / 60; }

// With no reach and the whole body, start 100 and size 32 give [100, 132]. Otherwise each side
// falls back to the centre unless given; back 0 and forward 50 give [116, 182].
void RangeInterval(int& low, int& high, int start, int size, int back, int forward, int wholeBody) {
  const int half = size / 2;
  const int m = start + half;
  if (back == 0 && forward == 0 && wholeBody) {
    low = start;
    high = m + half;
    return;
  }
  low = back != 0 ? start - back : m;
  high = forward != 0 ? m + half + forward : m;
}

// Tests overlap of the range with the target span narrowed by inset on both ends.
int TestRangeAxis(const RangeAxisTest& t, int compat733) {
  int low = 0, high = 0;
  RangeInterval(low, high, t.start, t.size, t.back, t.forward, t.wholeBody);
  bool first = low <= t.targetHigh - t.inset;
  // Without the 733 compatibility flag, a vertical test on an object whose height plus inset
  // nearly fills its drawn height drops the inset from the top end.
  if (!compat733 && t.axisY && t.object && t.object->m_nHeight + t.inset + 1 >= t.object->m_nDrawH)
    first = low <= t.targetHigh;
  return (first && t.targetLow + t.inset <= high) ? 1 : 0;
}

int CompareTargetValue(int v, int c, int comparison) {
  switch (comparison) {
    case 0: return v == c;
    case 1: return v != c;
    case 2: return v >= c;
    case 3: return v <= c;
    case 4: return v > c;
    case 5: return v < c;
    // Divisibility is tested on |v| in 64 bits, so negating INT_MIN cannot overflow; v = -12 and c
    // = 5 give 0 here and 1 in case 7.
    case 6: {
      // Divisor zero counts as divisible here and as not non-divisible in case 7.
      if (c == 0) return 1;
      const long long a = v < 0 ? -static_cast<long long>(v) : v;
      return a % c == 0;
    }
    case 7: {
      if (c == 0) return 0;
      const long long a = v < 0 ? -static_cast<long long>(v) : v;
      return a % c != 0;
    }
    default: return 0;
  }
}

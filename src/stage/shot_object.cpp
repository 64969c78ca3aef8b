/*
 * Simulates one shot. InitFromDef builds it from a shot definition and a fire request; after that,
 * RunShots calls Step, ApplyGravity, MoveY, MoveX and HitsBlock on each sub-step. A projectile's
 * horizontal speed is rebuilt every tick from the view's carry speed and its own velocity, and its
 * life and range count down. A sword is placed again every tick beside its owner, looked up by id,
 * and runs through its frames. The hit box is scaled from base values kept at init, and ShotClampX
 * refreshes the horizontal extents after every change of X.
 */
#include "stage/shot_object.h"

#include <algorithm>
#include <cmath>

#include "core/numeric.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "stage/chara.h"
#include "stagedata/stage_record.h"

namespace {
inline int Trunc(double d) { return TruncToInt(d); }
const AnimEntry kShotSword[] = {{0, 1, 0}, {kAnimHold, 0, 0}};
const AnimEntry kShotProjectile[] = {{0, 4, 0}, {1, 4, 0}, {kAnimLoop, 0, 0}};
// Sequence 0 is the sword table and 1 is the projectile table; InitFromDef picks between them.
const AnimEntry* const kShotAnim[] = {kShotSword, kShotProjectile, nullptr};

const SwordFrame* FindSwordFrame(int type, int frame) {
  auto& types = g_ProjectDatabase.m_vecSwordType;
  if (type < 0 || type >= types.Count()) return nullptr;
  auto& frames = types[static_cast<std::size_t>(type)].m_vecFrames;
  if (frame < 0 || frame >= frames.Count()) return nullptr;
  return &frames[static_cast<std::size_t>(frame)];
}

int SwordFrameCount(int type) {
  auto& types = g_ProjectDatabase.m_vecSwordType;
  if (type < 0 || type >= types.Count()) return 0;
  return types[static_cast<std::size_t>(type)].m_vecFrames.Count();
}

// v == v is false only for NaN, which becomes 0; other values saturate at the int limits before
// the cast.
int ClampToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}
}  // namespace

ShotObject::ShotObject(StageView* view) : StageObject(view) {}

// Dropping the links here keeps the characters' link lists from holding this shot once it goes.
ShotObject::~ShotObject() { ReleaseLinks(); }

// Links carry tag 0 on the target and tag 4 on the owner, the same pairs SpawnShot and SpawnSword
// add. Both pointers are then cleared, so a second call does nothing.
void ShotObject::ReleaseLinks() {
  if (m_pTarget) {
    auto& v = m_pTarget->m_vecShotLinks;
    v.erase(std::remove(v.begin(), v.end(), ShotLink{this, 0}), v.end());
  }
  if (m_pOwner) {
    auto& v = m_pOwner->m_vecShotLinks;
    v.erase(std::remove(v.begin(), v.end(), ShotLink{this, 4}), v.end());
  }
  m_pTarget = nullptr;
  m_pOwner = nullptr;
}

bool ShotObject::HasHit(int id) const { return std::find(m_lstHit.begin(), m_lstHit.end(), id) != m_lstHit.end(); }

// Scales from the base hit box stored at init, so repeated scale changes do not compound: a base
// offset of 4 at scale 3 gives 12.
void ShotObject::OnScaleChanged(int scale) {
  m_nHitOfsX = MulWrap32(m_nBaseHitOfsX, scale);
  m_nHitOfsY = MulWrap32(m_nBaseHitOfsY, scale);
  m_nHitW = MulWrap32(m_nBaseHitW, scale);
  m_nHitH = MulWrap32(m_nBaseHitH, scale);
  ShotClampX();
  ClampY(2);
}

void ShotObject::AdjustForScale(int newScale, int oldScale, int flags) {
  if (newScale == oldScale) return;
  // Shifts the shot up by half the base height for each scale step: base height 16 going from
  // scale 1 to 2 moves it up 8.
  m_dY -= (newScale - oldScale) * static_cast<double>(m_nBaseHeight / 2);
  ClampY(2);
}

void ShotObject::UpdateHitX() {
  // Hit rectangles are inclusive: a width of 8 from left 100 ends at 107.
  m_rcShot.left = Trunc(m_dX) + m_nHitOfsX;
  m_rcShot.right = m_rcShot.left + m_nHitW - 1;
}

void ShotObject::UpdateHitY() {
  m_rcShot.top = Trunc(m_dY) + m_nHitOfsY;
  m_rcShot.bottom = m_rcShot.top + m_nHitH - 1;
}

// Splits the acceleration along the direction of (vx, vy). For vx 3 and vy 4 the length is 5, so
// the parts are 0.6 and 0.8 of it, each passed through DegreesPerFrame. An axis-aligned velocity
// keeps its sign on that axis, and a zero velocity gets no acceleration.
void ShotObject::SetAccelComponents(double& ox, double& oy, double vx, double vy) const {
  const double a = m_dAccel;
  const double D = m_pView->D();
  if (vx != 0 && vy != 0) {
    const double d = std::sqrt(vx * vx + vy * vy);
    ox = DegreesPerFrame(D, vx / d * a);
    oy = DegreesPerFrame(D, vy / d * a);
  } else if (vx != 0) {
    ox = vx > 0 ? DegreesPerFrame(D, a) : -DegreesPerFrame(D, a);
    oy = 0;
  } else if (vy != 0) {
    ox = 0;
    oy = vy > 0 ? DegreesPerFrame(D, a) : -DegreesPerFrame(D, a);
  } else {
    ox = oy = 0;
  }
}

// Facing and size are worked out before Init, which takes them. The base hit box is copied before
// SetScale scales it, and the position is clamped only after scaling has set the width. Velocities
// from the request are divided by D. Facing follows the sign of vx and falls back to the owner's
// facing when vx is 0.
void ShotObject::InitFromDef(int id, Chara* owner, int cmdKind, const cEdShot& def, const FireRequest& r) {
  m_Def = def;
  if (m_Def.m_byScale == 0) m_Def.m_byScale = 1;
  const int ownerDir = owner ? owner->m_nDir : 0;
  const int facing = r.vx > 0 ? 1 : (r.vx < 0 ? 0 : ownerDir);
  int bw = 16, bh = 16, seq = 1;
  if (cmdKind == kCmdSword) {
    m_bProjectile = 0;
    seq = 0;
    if (const SwordFrame* f = FindSwordFrame(m_Def.m_byTrajectory, 0)) {
      bw = f->m_nWidth;
      bh = f->m_nHeight;
    }
  } else {
    m_bProjectile = 1;
  }
  m_nOwnerId = owner ? owner->m_nId : 0;
  Init(id, owner ? owner->m_nAttrA : 0, owner ? owner->m_nAttrB : 0, m_Def.m_byObjectKind, m_Def.m_sGraphic, kShotAnim,
       seq, 0, 0, bw, bh, 16, 16, facing, 1, r.index);
  // Taking the shooter's kind overrides the kind Init was given, both in the stored definition and
  // in m_nKind.
  if (m_Def.m_byKindFromShooter && owner) {
    m_Def.m_byObjectKind = static_cast<std::uint8_t>(owner->m_Def.m_byKind);
    m_nKind = owner->m_Def.m_byKind;
  }
  if (!m_bProjectile) {
    m_nHitOfsX = m_nHitOfsY = 0;
    m_nHitW = bw;
    m_nHitH = bh;
  } else {
    const StageRecord& st = m_pView->St();
    // A projectile's box comes from the stage record, picked by the owner's m_nAttrA. It is
    // centred on the 16-pixel base, so a box 8 wide gets offset 4.
    const std::int32_t* box = (owner && owner->m_nAttrA != 0) ? st.m_nShotBoxComputer : st.m_nShotBoxPlayer;
    m_nHitW = box[0];
    m_nHitH = box[1];
    m_nHitOfsX = 8 - m_nHitW / 2;
    m_nHitOfsY = 8 - m_nHitH / 2;
  }
  m_nBaseHitOfsX = m_nHitOfsX;
  m_nBaseHitOfsY = m_nHitOfsY;
  m_nBaseHitW = m_nHitW;
  m_nBaseHitH = m_nHitH;
  SetScale(m_Def.m_byScale, 1, 1);
  m_dX = r.x;
  ShotClampX();
  m_dY = r.y;
  ClampY(2);
  const double D = m_pView->D();
  m_dVX = r.vx / D;
  m_dVY = r.vy / D;
  if (m_Def.m_byAccelerate) {
    m_bAccel = 1;
    m_dAccel = (m_Def.m_sAccel + m_Def.m_sAccelStep * r.index) * 0.1 / D;
    SetAccelComponents(m_dCarryX, m_dCarryY, m_dVX, m_dVY);
  } else {
    m_dAccel = m_dCarryX = m_dCarryY = 0;
    m_bAccel = 0;
  }
  m_dSpeedX = m_dSpeedY = 0;
  m_bWithScroll = m_Def.m_byScrollSync;
  const int N = m_pView->N();
  // Life is counted in ticks as value2 x N x 6: value2 10 with N 2 gives 120.
  if (m_Def.m_byLimitedLife) m_nLifeLeft = ClampToInt(static_cast<double>(r.value2) * N * 6);
  if (m_Def.m_byLimitedRange) {
    // The range in pixels is value1 x 16 less the shot's width, divided by the per-tick speed. For
    // value1 10, width 16, speed 4 and D 2 this is 144 / 2 = 72 ticks. With no distance or no
    // speed, the range is D ticks, or width / speed when the shot is wider than the distance it
    // covers in D ticks.
    const long long w64 = static_cast<long long>(r.value1) * 32 / 2 - m_nWidth;
    const double w = static_cast<double>(std::max(0LL, w64));
    const double c = std::fabs(r.speed / D);
    if (w > 0 && c > 0) {
      m_nRangeLeft = ClampToInt(w / c);
    } else {
      m_nRangeLeft = Trunc(D);
      if (c > 0 && m_nWidth < Trunc(c * D)) m_nRangeLeft = ClampToInt(m_nWidth / c);
    }
    // A range shorter than D ticks is stretched to D ticks. The velocity is then rescaled to w / D
    // in total, shared between the axes in proportion to |vx| and |vy|.
    if (m_nRangeLeft < D) {
      const double sum = std::fabs(r.vy) + std::fabs(r.vx);
      if (sum != 0) {
        m_dVX = (w / D) * r.vx / (std::fabs(r.vy) + std::fabs(r.vx));
        m_dVY = (w / D) * r.vy / (std::fabs(r.vx) + std::fabs(r.vy));
      }
      m_nRangeLeft = Trunc(D);
    }
  }
  m_nPatternTick = m_nSwordFrame = 0;
  m_dPatternSpeed = 0;
  m_nPatternStart = m_nPatternEnd = 0;
  m_bPatternDone = 0;
  m_dWavePhase = m_dWaveSin = m_dWaveCos = 0;
  // The trajectory's target slot; a slot outside the owner's four is no target.
  const int slot = m_Def.m_byTrajectoryTarget;
  m_pTarget = owner && slot >= 0 && slot < owner->m_vecTarget.Count() ? owner->m_vecTarget[static_cast<std::size_t>(slot)]
                                                                       : nullptr;
  m_pOwner = owner;
  m_bFinished = 0;
  m_nReport = m_Def.m_byReportHits;
  m_cReportGroup = static_cast<std::int8_t>(m_Def.m_byReportGroup);
}

int ShotObject::ShotClampX() {
  const int w = m_nWidth;
  const int extent = m_pView->m_AxisX.m_nExtent;
  int r = 0;
  // Only shots narrower than 320 are held inside 0 .. extent - width, and the result is 3 when the
  // shot was moved. Wider shots may stick out.
  if (m_dX >= 0 && m_dX + w - 1 >= extent && w < 320) {
    m_dX = extent - w;
    r = 3;
  } else if (m_dX < 0 && w < 320) {
    m_dX = 0;
    r = 3;
  }
  m_dRight = m_dX + w - 1;
  UpdateHitX();
  UpdateCellsX();
  return r;
}

// Returns 1 when the shot is finished: its life is used up, or its range is used up without the
// stop-at-end option. A non-flying shot keeps its vertical speed from tick to tick and takes its
// acceleration into it instead of into its velocity.
int ShotObject::Step() {
  if (!m_bProjectile) return SwordStep();
  const ScrollAxis& ax = m_pView->m_AxisX;
  const ScrollAxis& ay = m_pView->m_AxisY;
  // Under m_bCompat214 no shot follows the scroll.
  const bool follow = !m_pView->Sys().m_bCompat214 && m_bWithScroll;
  m_dSpeedX = follow ? ax.CarrySpeed() : 0;
  if (m_bFlying) m_dSpeedY = follow ? ay.CarrySpeed() : 0;
  RunShotMovePattern(*this);
  if (m_bAccel) {
    m_dVX += m_dCarryX;
    if (m_bFlying) m_dVY += m_dCarryY;
    else m_dSpeedY += m_dCarryY;
  }
  m_dSpeedX += m_dVX;
  if (m_bFlying) m_dSpeedY += m_dVY;
  if (m_Def.m_byLimitedLife) {
    if (m_nLifeLeft <= 0) return 1;
    --m_nLifeLeft;
  }
  if (m_dSpeedX > 0) m_nDir = 1;
  else if (m_dSpeedX < 0) m_nDir = 0;
  if (m_Def.m_byLimitedRange) {
    if (m_nRangeLeft > 0) {
      --m_nRangeLeft;
    } else {
      // Stopping at the range end also switches off the movement pattern. A scroll-synchronised
      // shot then drifts with every axis that is not held at a bound.
      if (!m_Def.m_byStopAtRangeEnd) return 1;
      m_dVX = m_dVY = 0;
      m_Def.m_byTrajectory = 0;
      if (m_bWithScroll) {
        if (!ax.m_nAtEdge) m_dSpeedX = ax.m_dSpeed;
        if (m_bFlying && !ay.m_nAtEdge) m_dSpeedY = ay.m_dSpeed;
      } else {
        m_dSpeedX = m_dSpeedY = 0;
      }
    }
  }
  return 0;
}

int ShotObject::MoveX() {
  if (m_dCarryX != 0) m_dSpeedX += m_dCarryX;
  if (m_dSpeedX == 0) return 0;
  const double lim = m_pView->St().m_dSubStepRatio;
  // The speed is capped in both directions by the stage's sub-step ratio before it moves the shot.
  if (m_dSpeedX > lim) m_dSpeedX = lim;
  else if (m_dSpeedX < -lim) m_dSpeedX = -lim;
  m_dX += m_dSpeedX;
  ShotClampX();
  return 0;
}

int ShotObject::MoveY() {
  if (m_dCarryY != 0) m_dSpeedY += m_dCarryY;
  if (m_dSpeedY != 0) {
    MoveStepY(2);
    ClampY(2);
  }
  return 0;
}

int ShotObject::HitsBlock() {
  if (m_Def.m_byPassBlocks == 1) return 0;
  StageView& v = *m_pView;
  // A shot wider than 32 pixels is tested on a grid every 32 pixels, plus its last column and row.
  // Width 80 and height 16 test columns 0, 32, 64 and 79 on rows 0 and 15. Smaller shots go to
  // CornerBlocksHit.
  if (m_nWidth > 32) {
    const int x0 = Trunc(m_dX), y0 = Trunc(m_dY);
    auto test = [&](int x, int y) {
      return v.HitFor(v.Cell(v.CellIndexOfPixel(x, y)), m_nKind) != 0;
    };
    for (int dy = 0;; dy += 32) {
      const bool lastRow = dy >= m_nHeight - 1;
      const int y = y0 + (lastRow ? m_nHeight - 1 : dy);
      for (int dx = 0;; dx += 32) {
        const bool lastCol = dx >= m_nWidth - 1;
        if (test(x0 + (lastCol ? m_nWidth - 1 : dx), y)) return 1;
        if (lastCol) break;
      }
      if (lastRow) break;
    }
    return 0;
  }
  return CornerBlocksHit();
}

// Returns 1 when the owner is gone or the last frame has run. Placement 1 puts the sword behind
// the owner and turns it, 2 puts it above, 3 below, and any other value in front, centred on the
// other axis. Offsets are mirrored for an owner with m_nDir 1 when the frame asks for it.
int ShotObject::SwordStep() {
  Chara* owner = m_pView->FindStageObjectById(m_nOwnerId);
  if (!owner) return 1;
  owner->UpdateHitRect();
  m_nDir = owner->m_nDir;
  const int type = m_Def.m_byTrajectory;
  const SwordFrame* f = FindSwordFrame(type, m_nSwordFrame);
  if (!f) return 1;
  const int scale = m_Def.m_byScale;
  // The frame's size, scaled, is applied on its first tick.
  if (m_nPatternTick == 0) {
    m_nBaseDrawW = m_nBaseWidth = f->m_nWidth;
    m_nBaseDrawH = m_nBaseHeight = f->m_nHeight;
    m_nDrawW = m_nWidth = m_nHitW = MulWrap32(f->m_nWidth, scale);
    m_nDrawH = m_nHeight = m_nHitH = MulWrap32(f->m_nHeight, scale);
  }
  // The placement is worked out in 64 bits: a frame's size and offsets from
  // data may be as large as an int32 holds.
  const std::int64_t L = owner->m_rcScreen[0], T = owner->m_rcScreen[1], R = owner->m_rcScreen[2],
                     B = owner->m_rcScreen[3];
  const std::int64_t W = owner->m_nDrawW, H = owner->m_nDrawH;
  const std::int64_t w = m_nWidth, h = m_nHeight;
  std::int64_t x = 0, y = 0;
  const bool right = owner->m_nDir == 1;
  switch (f->m_nPlacement) {
    case 1:
      x = right ? L - w : R + 1;
      y = T + H / 2 - h / 2;
      m_nDir = right ? 0 : 1;
      break;
    case 2:
      x = L + W / 2 - w / 2;
      y = T - h;
      break;
    case 3:
      x = L + W / 2 - w / 2;
      y = B + 1;
      break;
    default:
      x = right ? R + 1 : L - w;
      y = T + H / 2 - h / 2;
      break;
  }
  const std::int64_t ox = MulWrap32(f->m_nOffsetX, scale), oy = MulWrap32(f->m_nOffsetY, scale);
  x += (right && f->m_bMirrorX) ? -ox : ox;
  y += (right && f->m_bMirrorY) ? -oy : oy;
  // The placement is on the screen; the stage position adds the view's
  // scroll with its fraction (a truncated scroll puts a scroll-synchronised
  // sword a pixel off, and makes a sword jitter on a vertical scroll).
  m_dX = static_cast<double>(x) + m_pView->m_AxisX.m_dPos;
  m_dY = static_cast<double>(y) + m_pView->m_AxisY.m_dPos;
  ShotClampX();
  ClampY(2);
  ++m_nPatternTick;
  // A frame lasts while m_nTime x 6 x N is at least the tick count. Time 2 with N 1 holds a frame
  // for 13 calls; the next frame then starts again at tick 0.
  if (static_cast<long long>(f->m_nTime) * 6 * m_pView->N() >= m_nPatternTick) return 0;
  m_nPatternTick = 0;
  ++m_nSwordFrame;
  return m_nSwordFrame >= SwordFrameCount(type) ? 1 : 0;
}

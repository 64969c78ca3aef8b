// Collision of characters against the block map.
#include <cstdlib>

#include "core/numeric.h"
#include "project/system_data.h"
#include "stage/stage_scene.h"

namespace {
inline int Trunc(double d) { return TruncToInt(d); }
inline int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
}  // namespace

// Samples n = Scale()+1 pixels along a vertical segment (x1 == x2) or a horizontal one (y1 == y2).
// It returns the index of the cell with the highest hit value. A segment that is neither vertical
// nor horizontal, or a negative scale, gives cell 0. The coordinates are clamped into the map
// first, so every sampled pixel lies inside it.
int StageScene::FindHitCell(Chara& c, int x1, int y1, int x2, int y2) {
  const int n = c.Scale() + 1;
  const int W = MapWidth(), H = MapHeight();
  x1 = Clamp(x1, 0, W - 1);
  x2 = Clamp(x2, 0, W - 1);
  y1 = Clamp(y1, 0, H - 1);
  y2 = Clamp(y2, 0, H - 1);
  if (n <= 0) return 0;
  int best = -1, bestCell = 0;
  if (x1 == x2) {
    int y = y1;
    for (int i = 0; i < n; ++i) {
      const int cell = CellIndexOfPixel(x1, y);
      // The value is read as a signed byte and best starts at -1. If every sample reads negative,
      // no sample is taken and bestCell stays 0.
      const int v = static_cast<std::int8_t>(CellHit(cell, c));
      // A strict comparison keeps the first sample on ties, which is the topmost one.
      if (v > best) {
        best = v;
        bestCell = cell;
      }
      // Each step is the base height minus one pixel, so neighbouring samples share a row. For
      // example, y 100 with base height 32 gives 131 next. Near the bottom the row is clamped, so
      // later samples may repeat H-1.
      y = std::min(y + c.m_nBaseHeight - 1, H - 1);
    }
    return bestCell;
  }
  if (y1 == y2) {
    const int mid = (x1 + x2) >> 1;
    int x = x1, bestDist = 0;
    for (int i = 0; i < n; ++i) {
      const int cell = CellIndexOfPixel(x, y1);
      const int v = static_cast<std::int8_t>(CellHit(cell, c));
      const int dist = std::abs(x - mid);
      // Ties go to the sample nearest the midpoint. For example, with x1 10 and x2 50 the midpoint
      // is 30.
      if (v > best || (v == best && dist < bestDist)) {
        best = v;
        bestCell = cell;
        bestDist = dist;
      }
      x = std::min(x + c.m_nBaseWidth - 1, W - 1);
    }
    return bestCell;
  }
  return 0;
}

// Samples the bottom row across the body at n points and returns the strongest cell, with ties
// going to the one nearest the body's centre. An odd scale gives s+2 points and an even one s+1,
// so n is odd for any s >= 0: s 0 gives 1, s 1 or 2 gives 3, and s 3 gives 5.
int StageScene::FindFootCell(Chara& c) {
  const int s = c.Scale();
  const int n = (s & 1) ? s + 2 : s + 1;
  // With width 32 and n 3 the step is 16, so the samples fall at the left edge, left+16 and the
  // right edge. With a single sample the step is 0 and only the left edge is tested.
  const int step = n > 1 ? c.m_nWidth / (n - 1) : 0;
  const int W = MapWidth(), H = MapHeight();
  const int row = Clamp(Trunc(c.m_dBottom), 0, H - 1);
  const int centre = (Trunc(c.m_dX) + Trunc(c.m_dRight)) >> 1;
  int x = Clamp(Trunc(c.m_dX), 0, W - 1);
  int best = -1, bestCell = 0, bestDist = 0;
  for (int i = 0; i < n; ++i) {
    const int cell = CellIndexOfPixel(x, row);
    const int v = static_cast<std::int8_t>(CellHit(cell, c));
    const int dist = std::abs(x - centre);
    if (v > best || (v == best && dist < bestDist)) {
      best = v;
      bestCell = cell;
      bestDist = dist;
    }
    // Just before the last sample, x jumps to the right edge instead of adding step. This way the
    // truncation in width/(n-1) never leaves the right edge unsampled.
    x = (i == n - 2) ? Trunc(c.m_dRight) : x + step;
    x = std::min(x, W - 1);
  }
  return bestCell;
}

// Tests the four corners in the order top-left, top-right, bottom-left, bottom-right, using HitFor
// for the given kind. The earlier corner wins ties. If every corner reads negative the result is
// cell 0.
int StageScene::FindCornerCell(int cx1, int cy1, int cx2, int cy2, int kind) {
  const int corners[4][2] = {{cx1, cy1}, {cx2, cy1}, {cx1, cy2}, {cx2, cy2}};
  int best = -1, bestCell = 0;
  for (const auto& p : corners) {
    const int cell = CellIndex(p[0], p[1]);
    const int v = static_cast<std::int8_t>(HitFor(Cell(cell), kind));
    if (v > best) {
      best = v;
      bestCell = cell;
    }
  }
  return bestCell;
}

int StageScene::TestLeftWall(Chara& c) {
  // Move kind 1 skips every block test in this file.
  if (c.m_nMoveKind == 1) return 0;
  const int type3 = c.m_nMoveKind == 3;
  // Takes the strongest cell on the left edge, searched from the top to the bottom of the body.
  const int cell = FindHitCell(c, Trunc(c.m_dX), Trunc(c.m_dY), Trunc(c.m_dX), Trunc(c.m_dBottom));
  const int v = static_cast<std::int8_t>(CellHit(cell, c));
  if (v == 1) {
    // Kind 3 is not moved. A return of 2 makes TestWalls skip the other side.
    if (type3) return 2;
    c.m_bTouchLeft = 1;
    c.m_dPushLeft = 0;
    // Moves X to the next multiple of 32. For example, 70 has low bits 6, so X gains 26 and
    // becomes 96.
    c.m_dX += 32 - (Trunc(c.m_dX) & 31);
    if (!Sys().m_bCompat912) {
      c.KeepInBoundsX();
      // Up to 15 nudges of 0.1, so at most 1.5 pixels more, while the corners still hit.
      for (int i = 0; i < 15 && c.CornerBlocksHit(); ++i) {
        c.m_dX += 0.1;
        c.KeepInBoundsX();
      }
    }
    c.m_dCarryX = 0;
    c.KeepInBoundsX();
  } else if (v == 2) {
    // Hit value 2 stops only computer characters. Players and kind 3 return 2 without being moved.
    if (c.IsPlayer() || type3) return 2;
    c.m_bTouchLeft = 1;
    c.m_dPushLeft = 0;
    c.m_dX += 32 - (Trunc(c.m_dX) & 31);
    c.m_dCarryX = 0;
    c.KeepInBoundsX();
  } else {
    return 0;
  }
  // m_nLastWallSide is 0 for left and 1 for right; ResetForStage sets it to -1.
  c.m_nLastWallSide = 0;
  c.FireEvent(kTrigHitBlock);
  c.FireEvent(kTrigBlockSide);
  c.FireEvent(kTrigBlockLeft);
  return 0;
}

int StageScene::TestRightWall(Chara& c) {
  if (c.m_nMoveKind == 1) return 0;
  const int type3 = c.m_nMoveKind == 3;
  const int cell = FindHitCell(c, Trunc(c.m_dRight), Trunc(c.m_dY), Trunc(c.m_dRight), Trunc(c.m_dBottom));
  const int v = static_cast<std::int8_t>(CellHit(cell, c));
  if (v == 1) {
    if (type3) return 2;
    c.m_bTouchRight = 1;
    c.m_dPushRight = 0;
    if (!Sys().m_bCompat912) {
      // X moves back by the low five bits of the right edge. For example, a right edge of 100
      // takes 4 off X. The compat branch and hit value 2 take one pixel more, which is 5 here.
      c.m_dX -= Trunc(c.m_dRight) & 31;
      c.KeepInBoundsX();
      for (int i = 0; i < 15 && c.CornerBlocksHit(); ++i) {
        c.m_dX -= 0.1;
        c.KeepInBoundsX();
      }
    } else {
      c.m_dX -= (Trunc(c.m_dRight) & 31) + 1;
    }
    c.m_dCarryX = 0;
    c.KeepInBoundsX();
  } else if (v == 2) {
    if (c.IsPlayer() || type3) return 2;
    c.m_bTouchRight = 1;
    c.m_dPushRight = 0;
    c.m_dX -= (Trunc(c.m_dRight) & 31) + 1;
    c.m_dCarryX = 0;
    c.KeepInBoundsX();
  } else {
    return 0;
  }
  c.m_nLastWallSide = 1;
  c.FireEvent(kTrigHitBlock);
  c.FireEvent(kTrigBlockSide);
  c.FireEvent(kTrigBlockRight);
  return 0;
}

int StageScene::TestWalls(Chara& c) {
  if (c.m_nMoveKind == 1) return 0;
  // Kind 2, or moving right, tests the right wall first. The second side is skipped when the first
  // returns 2.
  const bool rightFirst = c.m_nMoveKind == 2 || c.m_dSpeedX > 0;
  const int r = rightFirst ? TestRightWall(c) : TestLeftWall(c);
  if (r == 2) return 2;
  return rightFirst ? TestLeftWall(c) : TestRightWall(c);
}

int StageScene::RetestWalls(Chara& c) {
  if (c.m_nMoveKind == 1) return 0;
  if (TestRightWall(c) == 2) return 2;
  return TestLeftWall(c);
}

int StageScene::TestFloor(Chara& c) {
  if (c.m_nMoveKind == 1) return 0;
  const int type3 = c.m_nMoveKind == 3;
  // Stores the sampled bottom cell as the ground before its value is known. A value other than 0,
  // 1 or 2 leaves that pointer in place and returns 0.
  const int cell = FindHitCell(c, Trunc(c.m_dX), Trunc(c.m_dBottom), Trunc(c.m_dRight), Trunc(c.m_dBottom));
  c.m_pGroundCell = &Cell(cell);
  const int v = static_cast<std::int8_t>(CellHit(cell, c));
  // A walking character that is rising (speed below 0) is not landed, unless m_bCompat677 is set.
  const bool upward = !Sys().m_bCompat677 && !c.m_bFlying && c.m_dSpeedY < 0;
  if (v == 0) {
    c.m_pGroundCell = nullptr;
    // The pre-increment counts the current miss. With a limit of 3, falling starts on the third
    // miss in a row, and Land resets the count.
    if (++c.m_nGroundLoss >= St().m_nGroundLossLimit) {
      if (c.IsPlayer()) {
        if (!c.m_bRiding) {
          // A riding player is never set falling here.
          if (Hero* h = PlayingHero()) h->m_bJumpReady = 1;
          c.m_bFalling = 1;
        }
      } else {
        c.m_bFalling = 1;
      }
    }
    return 0;
  }
  if (v == 1) {
    if (type3) return 2;
    if (upward) return 0;
    // For players the ground becomes the cell nearest the foot centre rather than the strongest
    // along the whole bottom.
    if (c.IsPlayer()) c.m_pGroundCell = &Cell(FindFootCell(c));
    c.m_pLastGroundCell = c.m_pGroundCell;
    c.Land();
    return 0;
  }
  if (v == 2) {
    // The last ground is recorded even when a player or kind 3 then passes through with 2.
    c.m_pLastGroundCell = c.m_pGroundCell;
    if (c.IsPlayer() || type3) return 2;
    if (upward) return 0;
    c.Land();
    return 0;
  }
  return 0;
}

int StageScene::TestCeiling(Chara& c) {
  if (c.m_nMoveKind == 1) return 0;
  const int cell = FindHitCell(c, Trunc(c.m_dX), Trunc(c.m_dY), Trunc(c.m_dRight), Trunc(c.m_dY));
  const int v = static_cast<std::int8_t>(CellHit(cell, c));
  // Hit value 1 stops everyone, and hit value 2 stops only computer characters. A player meeting 2
  // gets 2 back.
  if (v == 1 || (v == 2 && !c.IsPlayer())) {
    if (c.m_nMoveKind == 3) return 2;
    c.HitCeiling();
    return 0;
  }
  if (v == 2) return 2;
  return 0;
}

int StageScene::TestFloorAndCeiling(Chara& c) {
  if (c.m_nMoveKind == 1) return 0;
  // Cleared first, so a ground pointer from an earlier frame does not survive when the ceiling
  // test returns 2 before TestFloor runs.
  c.m_pGroundCell = nullptr;
  const bool floorFirst = c.m_nMoveKind == 2 || c.m_dSpeedY > 0;
  if (floorFirst) {
    if (TestFloor(c) == 2) return 2;
    return TestCeiling(c);
  }
  if (TestCeiling(c) == 2) return 2;
  return TestFloor(c);
}

// Unlike TestFloor, an empty bottom here does not count ground loss; it goes on to the ceiling
// test. Negative or other values return at once.
int StageScene::RetestFloorAndCeiling(Chara& c) {
  if (c.m_nMoveKind == 1) return 0;
  const int type3 = c.m_nMoveKind == 3;
  const int cell = FindHitCell(c, Trunc(c.m_dX), Trunc(c.m_dBottom), Trunc(c.m_dRight), Trunc(c.m_dBottom));
  const int v = static_cast<std::int8_t>(CellHit(cell, c));
  const bool upward = !Sys().m_bCompat677 && !c.m_bFlying && c.m_dSpeedY < 0;
  if (v == 1 || v == 2) {
    c.m_pGroundCell = &Cell(cell);
    if (c.IsPlayer()) c.m_pGroundCell = &Cell(FindFootCell(c));
    c.m_pLastGroundCell = c.m_pGroundCell;
    // Players on value 2 and kind 3 keep the recorded ground but are not landed.
    if (v == 2 && c.IsPlayer()) return 2;
    if (type3) return 2;
    if (upward) return 0;
    c.Land();
  } else if (v != 0) {
    return 0;
  }
  return TestCeiling(c);
}

// The hero's on-screen rectangle follows the hero's own rule (whole pixels
// of its place and of the view while the view scrolls by itself); any other
// character's the object rule.
namespace {
void RefreshScreenRect(Chara& c) {
  if (c.IsHero()) static_cast<Hero&>(c).UpdateScreenRect();
  else c.UpdateHitRect();
}
}  // namespace

void StageScene::KeepInViewX(Chara& c) {
  // Acts only while the view scrolls on X or the character flies.
  if (!m_AxisX.m_nMoving && !c.m_bFlying) return;
  RefreshScreenRect(c);
  const int ofs = c.m_nOfsX;
  if (c.m_rcScreen[0] + ofs < 0) {
    c.TouchLeft(nullptr);
    c.m_dPushLeft = 0;
    c.m_dX = m_AxisX.m_dPos;
    c.KeepInBoundsX();
  } else if (c.m_rcScreen[2] - ofs + 1 >= 640) {
    c.TouchRight(nullptr);
    c.m_dPushRight = 0;
    // Places the body so its right side stays inside the 640-pixel view. For example, a view at
    // 1000 with width 32 gives X = 1607.
    c.m_dX = m_AxisX.m_dPos + 640 - c.m_nWidth - 1;
    c.KeepInBoundsX();
  }
}

int StageScene::KeepInViewY(Chara& c) {
  if (!m_AxisY.m_nMoving && !c.m_bFlying) return 0;
  RefreshScreenRect(c);
  const int ofs = c.m_nOfsY;
  if (c.m_rcScreen[1] + ofs < 0) {
    c.TouchTop(nullptr);
    c.m_dPushTop = 0;
    c.m_dY = m_AxisY.m_dPos;
    c.KeepInBoundsY();
  } else if (c.m_rcScreen[3] - ofs + 1 >= 480) {
    c.TouchBottom(nullptr);
    c.m_dPushBottom = 0;
    c.m_dY = m_AxisY.m_dPos + 480 - c.m_nHeight - 1;
    c.KeepInBoundsY();
    // Only a walking character pushed at the bottom edge gets 2.
    return c.m_bFlying ? 0 : 2;
  }
  return 0;
}

void StageScene::StickToGround(Chara& c) {
  const int n = N();
  if (!Sys().m_bCompat793) {
    // Acts only when the vertical speed is between 0 and 1/n and the character is neither riding
    // nor falling. It probes 4 pixels below the bottom at the next frame's X. For example, with n
    // 2 the threshold is 0.5 and a hit sets the speed to 3.5.
    if (!(c.m_dSpeedY >= 0 && c.m_dSpeedY <= 1.0 / n) || c.m_bRiding || c.m_bFalling) return;
    const int b = Trunc(c.m_dBottom) + 4;
    const int cell = FindHitCell(c, Trunc(c.m_dX + c.m_dSpeedX), b, Trunc(c.m_dRight + c.m_dSpeedX), b);
    if (CellHit(cell, c) != 0) c.m_dSpeedY = 7.0 / n;
  } else if (c.m_dSpeedY >= 0) {
    c.m_dSpeedY += 1;
  }
}

int StageScene::IsPlaceBlocked(Chara& c) {
  if (c.m_nMoveKind == 1) return 0;
  const int cell = FindCornerCell(c.m_nCellL, c.m_nCellT, c.m_nCellR, c.m_nCellB, c.m_nKind);
  // Any nonzero corner value blocks, negative ones included.
  if (CellHit(cell, c) != 0) return 1;
  for (auto& b : m_Charas) {
    // Only present, undefeated, non-removed block characters other than this one count.
    if (b.m_bRemoved || !b.IsBlockChara() || b.m_bDefeated || !b.m_bPresent || b.m_nId == c.m_nId) continue;
    if (b.OverlapsRect(c.m_dX, c.m_dY, c.m_dRight, c.m_dBottom)) return 1;
  }
  return 0;
}

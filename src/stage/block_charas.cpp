// Block characters: characters that are solid for every other character,
// which stand on them, ride them, are pushed and bumped by them and are
// crushed between them.
#include <algorithm>

#include "core/numeric.h"
#include "project/system_data.h"
#include "stage/stage_scene.h"

namespace {
inline int Trunc(double d) { return TruncToInt(d); }

// Running extreme among the snap targets found on one side, together with the block character that
// gave it; on a tie the first one is kept.
struct Snap {
  bool set = false;
  double value = 0;
  PlacedChara* from = nullptr;
  void Larger(double v, PlacedChara* b) {
    if (!set || v > value) {
      set = true;
      value = v;
      from = b;
    }
  }
  // Returns true only when v becomes the new minimum; the walking case uses this to choose the
  // block to ride.
  bool Smaller(double v, PlacedChara* b) {
    if (!set || v < value) {
      set = true;
      value = v;
      from = b;
      return true;
    }
    return false;
  }
};

// A block character takes part only while it is not removed, not defeated and present, and never
// against c itself.
bool Counts(const PlacedChara& b, const Chara& c) {
  return !b.m_bRemoved && b.IsBlockChara() && !b.m_bDefeated && b.m_bPresent && b.m_nId != c.m_nId;
}

bool Overlaps(const PlacedChara& b, const Chara& c) { return b.OverlapsRect(c.m_dX, c.m_dY, c.m_dRight, c.m_dBottom); }

// A one-point rectangle, used to test single corners.
bool CoversPoint(const PlacedChara& b, double x, double y) { return b.OverlapsRect(x, y, x, y); }
}  // namespace

int StageScene::OverlapsOtherBlockChara(Chara& c, int excludedId) {
  // Move kind 1 ignores block characters: the crush test and the collision open with the same
  // test.
  if (c.m_nMoveKind == 1) return 0;
  for (auto& b : m_Charas)
    if (Counts(b, c) && b.m_nId != excludedId && Overlaps(b, c)) return 1;
  return 0;
}

int StageScene::IsOnRiddenBlockChara(Chara& c) {
  for (auto& b : m_Charas)
    if (b.m_nId == c.m_nRideId && Counts(b, c)) return b.OverlapsRect(c.m_dX, c.m_dBottom, c.m_dRight, c.m_dBottom + 5);
  return 0;
}

PlacedChara* StageScene::FindBlockCharaBelow(Chara& c) {
  for (auto& b : m_Charas)
    if (Counts(b, c) && b.OverlapsRect(c.m_dX, c.m_dBottom, c.m_dRight, c.m_dBottom + 5)) return &b;
  return nullptr;
}

int StageScene::IsCrushedByBlockCharas(Chara& c, const RectD& s) {
  if (c.m_nMoveKind == 1) return 0;
  // With compat 912 the right corners are taken at m_dRight itself; otherwise they are one pixel
  // inside.
  const double d = Sys().m_bCompat912 ? 0 : 1;
  const double cx[4] = {c.m_dX, c.m_dRight - d, c.m_dX, c.m_dRight - d};
  const double cy[4] = {c.m_dY, c.m_dY, c.m_dBottom - 1, c.m_dBottom - 1};
  const double sx[4] = {s.left, s.right - d, s.left, s.right - d};
  const double sy[4] = {s.top, s.top, s.bottom - 1, s.bottom - 1};
  // Crushed only when all four corners are covered, each at its current place or at its place in
  // s; a single free corner returns 0.
  for (int k = 0; k < 4; ++k) {
    bool covered = false;
    for (auto& b : m_Charas) {
      if (!Counts(b, c)) continue;
      if (CoversPoint(b, cx[k], cy[k]) || CoversPoint(b, sx[k], sy[k])) {
        covered = true;
        break;
      }
    }
    if (!covered) return 0;
  }
  return 1;
}

// Resolves c along one axis only: vertical 0 snaps X and anything else snaps Y. The edge strips
// skip one pixel at each end, so a block met at a corner counts for one side only.
void StageScene::PushOutOfBlockCharas(Chara& c, int vertical) {
  Snap lo, hi;
  for (auto& b : m_Charas) {
    if (!Counts(b, c) || !Overlaps(b, c)) continue;
    if (!vertical) {
      if (b.OverlapsRect(c.m_dX, c.m_dY + 1, c.m_dX, c.m_dBottom - 1)) {
        c.TouchLeft(&b);
        // Pushing right, the largest right edge plus 1 wins: blocks ending at 99 and 120 put c at
        // 121.
        lo.Larger(b.m_dRight + 1, &b);
      }
      if (b.OverlapsRect(c.m_dRight, c.m_dY + 1, c.m_dRight, c.m_dBottom - 1)) {
        c.TouchRight(&b);
        // Pushing left, c's right side goes just before the nearest block: a block at x 200 and a
        // width of 32 give x 168.
        hi.Smaller(b.m_dX - c.m_nWidth, &b);
      }
    } else {
      if (b.OverlapsRect(c.m_dX + 1, c.m_dY, c.m_dRight - 1, c.m_dY)) {
        c.TouchTop(&b);
        lo.Larger(b.m_dBottom + 1, &b);
      }
      if (b.OverlapsRect(c.m_dX + 1, c.m_dBottom, c.m_dRight - 1, c.m_dBottom)) {
        c.TouchBottom(&b);
        hi.Smaller(b.m_dY - c.m_nHeight, &b);
      }
    }
  }
  // The low snap is applied first and the high one second, so the high side decides when both
  // sides are blocked.
  for (Snap* s : {&lo, &hi}) {
    if (!s->set) continue;
    if (!vertical) {
      c.m_dX = s->value;
      c.KeepInBoundsX();
      // A push by the ridden block does not mark c as pushed.
      if (!(c.m_bRiding && s->from->m_nId == c.m_nRideId)) c.m_bBlockPushed = 1;
    } else {
      c.m_dY = s->value;
      c.KeepInBoundsY();
    }
  }
}

int StageScene::CollideBlockCharas(Chara& c) {
  const int type = c.m_nMoveKind;
  if (type == 1) return 0;
  const double w = c.m_nWidth, h = c.m_nHeight;
  Snap left, right, top, bottom;
  bool any = false;

  // Kinds 2 and 3 resolve each overlap along its thinner axis: an overlap 10 wide and 3 tall
  // counts as a top or bottom contact.
  if (type == 2 || type == 3) {
    for (auto& b : m_Charas) {
      if (!Counts(b, c) || !Overlaps(b, c)) continue;
      any = true;
      const double ow = std::min(c.m_dRight, b.m_dRight) - std::max(c.m_dX, b.m_dX);
      const double oh = std::min(c.m_dBottom, b.m_dBottom) - std::max(c.m_dY, b.m_dY);
      if (ow > oh) {
        if (b.OverlapsRect(c.m_dX + 1, c.m_dY, c.m_dRight - 1, c.m_dY)) {
          c.TouchTop(&b);
          top.Larger(b.m_dBottom + 1, &b);
        }
        if (b.OverlapsRect(c.m_dX + 1, c.m_dBottom, c.m_dRight - 1, c.m_dBottom)) {
          c.TouchBottom(&b);
          bottom.Smaller(b.m_dY - h, &b);
        }
      } else {
        if (b.OverlapsRect(c.m_dX, c.m_dY + 1, c.m_dX, c.m_dBottom - 1)) {
          c.TouchLeft(&b);
          left.Larger(b.m_dRight + 1, &b);
        }
        if (b.OverlapsRect(c.m_dRight, c.m_dY + 1, c.m_dRight, c.m_dBottom - 1)) {
          c.TouchRight(&b);
          right.Smaller(b.m_dX - w, &b);
        }
      }
    }
    if (any) c.FireEvent(kTrigHitBlockChara);
    // Kind 3 only reports a contact, as 2, and is never moved.
    if (type == 3) return (left.set || right.set || top.set || bottom.set) ? 2 : 0;
    if (left.set) {
      // A left contact snaps c unless the block moves left, away from c, while c does not; then
      // the touch is dropped and c is pushed out vertically instead. Right, top and bottom follow
      // the same rule in their own directions.
      if (left.from->m_dSpeedX >= 0 || c.m_dSpeedX < 0) {
        c.m_dX = left.value;
        c.m_dCarryX = 0;
        c.m_bBlockPushed = 1;
        c.KeepInBoundsX();
      } else {
        c.m_bTouchLeft = 0;
        PushOutOfBlockCharas(c, 1);
      }
    }
    if (right.set) {
      if (right.from->m_dSpeedX <= 0 || c.m_dSpeedX > 0) {
        c.m_dX = right.value;
        c.m_dCarryX = 0;
        c.m_bBlockPushed = 1;
        c.KeepInBoundsX();
      } else {
        c.m_bTouchRight = 0;
        PushOutOfBlockCharas(c, 1);
      }
    }
    if (top.set) {
      if (top.from->m_dSpeedY >= 0 || c.m_dSpeedY < 0) {
        c.m_dY = top.value;
        c.m_dCarryY = 0;
        c.KeepInBoundsY();
      } else {
        c.m_bTouchTop = 0;
        PushOutOfBlockCharas(c, 0);
      }
    }
    if (bottom.set) {
      if (bottom.from->m_dSpeedY <= 0 || c.m_dSpeedY > 0) {
        c.m_dY = bottom.value;
        c.m_dCarryY = 0;
        c.KeepInBoundsY();
      } else {
        c.m_bTouchBottom = 0;
        PushOutOfBlockCharas(c, 0);
        return 0;
      }
    }
    return 0;
  }

  // Walking characters.
  const double D = this->D();
  const int c839 = Sys().m_bCompat839;
  const double startX = c.m_dX;
  const RectD startBody{c.m_dX, c.m_dY, c.m_dRight, c.m_dBottom};
  // Saved bodies hold the positions before this move, so an overlap between them marks a contact
  // that was already present rather than one made by this move.
  const RectD& cs = c.m_SavedBody;
  PlacedChara* rideCandidate = nullptr;
  for (auto& b : m_Charas) {
    if (!Counts(b, c) || !Overlaps(b, c)) continue;
    any = true;
    const RectD& bs = b.m_SavedBody;
    const bool startOverlap = RectD{cs}.Overlaps(bs);
    const bool startOverlapX = !(cs.left > bs.right) && cs.right >= bs.left;
    const double hpen = std::min(c.m_dRight, b.m_dRight) - std::max(c.m_dX, b.m_dX);
    const double vpen = std::min(c.m_dBottom, b.m_dBottom) - std::max(c.m_dY, b.m_dY);
    auto standOrBump = [&]() -> bool {
      // Landing needs c to fall faster than 2/D, to have overlapped b horizontally before the
      // move, and to have had its top above b's top; without compat 839 its bottom must also have
      // been above b's bottom.
      if (c.m_dSpeedY > 2 / D && startOverlapX && cs.top < bs.top && (c839 || cs.bottom < bs.bottom)) {
        if (b.m_dSpeedY < 0) c.TouchBottom(&b);
        // The smallest snapped Y, from the topmost block, becomes the ride candidate, and that
        // block's rectangle is recorded for following it later.
        if (bottom.Smaller(b.m_dY - h, &b)) {
          rideCandidate = &b;
          c.m_nRideId = b.m_nId;
          c.m_dRideX = b.m_dX;
          c.m_dRideY = b.m_dY;
          c.m_dRideRight = b.m_dRight;
          c.m_dRideBottom = b.m_dBottom;
        }
        return true;
      }
      // A head bump needs more than 0.4/D of vertical overlap with b's bottom above c's bottom;
      // without compat 839, b's top must also be above c's top.
      if (vpen > 0.4 / D && b.m_dBottom < c.m_dBottom && (c839 || b.m_dY < c.m_dY)) {
        if (b.m_dSpeedY > 0) c.TouchTop(&b);
        top.Larger(b.m_dBottom + 1, &b);
        if (c.m_bRiding && c.m_dSpeedY < 0) c.TouchBottom(&b);
        return true;
      }
      return false;
    };
    // rightFirst: the strip of C's right edge is tested first (always so when
    // the two did not overlap at the start of the sub-step).
    auto side = [&](bool rightFirst) {
      const bool rightStrip = b.OverlapsRect(c.m_dRight, c.m_dY + 1, c.m_dRight, c.m_dBottom - 1);
      const bool leftStrip = b.OverlapsRect(c.m_dX, c.m_dY + 1, c.m_dX, c.m_dBottom - 1);
      auto doRight = [&]() {
        c.TouchRight(&b);
        // Side snaps here keep half a pixel more distance than kinds 2 and 3 do.
        right.Smaller(b.m_dX - w - 0.5, &b);
      };
      auto doLeft = [&]() {
        c.TouchLeft(&b);
        left.Larger(b.m_dRight + 1.5, &b);
      };
      if (rightFirst) {
        if (rightStrip) doRight();
        else if (leftStrip) doLeft();
      } else {
        if (leftStrip) doLeft();
        else if (rightStrip) doRight();
      }
    };
    // Take a pair that did not overlap before the move, with a horizontal overlap of 2 and a
    // vertical one of 10: this is a side contact. With an overlap before the move, standing or
    // bumping is tried first, and the side tested first follows the horizontal speed.
    if (startOverlap) {
      if (!standOrBump()) side(c.m_dSpeedX >= 0);
    } else if (hpen < vpen) {
      side(true);
    } else {
      standOrBump();
    }
  }

  bool landed = false;
  if (bottom.set && !top.set) {
    PlacedChara* r = rideCandidate;
    bool blocked = false;
    // A landing on a descending block is cancelled when the snapped body would lie in a solid map
    // cell for c's kind.
    if (r && r->m_dSpeedY > 0) {
      // A copy of the character at the snapped height, tested against the block map.
      const int t = Trunc(bottom.value) >> 5, bt = Trunc(bottom.value + h - 1) >> 5;
      const int cells[4][2] = {{c.m_nCellL, t}, {c.m_nCellL, bt}, {c.m_nCellR, t}, {c.m_nCellR, bt}};
      for (const auto& p : cells)
        if (HitFor(Cell(CellIndex(p[0], p[1])), c.m_nKind) != 0) blocked = true;
    }
    if (blocked) {
      bottom.set = false;
    } else {
      c.m_dCarryY = 0;
      // The ridden events fire only on the step that starts the ride, the hero event before the
      // general one.
      if (!c.m_bRiding) {
        c.m_bRiding = 1;
        if (r) {
          if (c.IsPlayer()) r->FireEvent(kTrigRiddenByHero, &c);
          r->FireEvent(kTrigRiddenByChara, &c);
        }
      }
      c.m_dY = bottom.value;
      c.KeepInBoundsY();
      c.m_dSpeedY = 0;
      c.m_nGroundLoss = 0;
      c.m_bJumping = c.m_bJumpEnded = c.m_bFalling = c.m_bImpacted = 0;
      if (!c.IsPlayer()) c.m_bJumpBlocked = 0;
      else if (Hero* hero = PlayingHero()) hero->m_bNoJump = 0;
      landed = true;
    }
  }
  // Moves c under a block it bumped into and gives it that block's vertical speed. When the block
  // is rising, the new spot is first tested against the other block characters and the map, and a
  // blocked c stays where it was.
  auto bump = [&](PlacedChara* b, double y) {
    if (b->m_dSpeedY < 0) {
      const double oldY = c.m_dY, oldB = c.m_dBottom;
      c.m_dY = y;
      c.m_dBottom = y + h - 1;
      const int t = Trunc(y) >> 5, bt = Trunc(y + h - 1) >> 5;
      bool blocked = OverlapsOtherBlockChara(c, b->m_nId) != 0;
      const int cells[4][2] = {{c.m_nCellL, t}, {c.m_nCellL, bt}, {c.m_nCellR, t}, {c.m_nCellR, bt}};
      for (const auto& p : cells)
        if (HitFor(Cell(CellIndex(p[0], p[1])), c.m_nKind) != 0) blocked = true;
      c.m_dY = oldY;
      c.m_dBottom = oldB;
      if (blocked) return;
    }
    // Marked as a jump that has ended and is blocked, so c cannot keep rising; with compat 808 the
    // impact speed is kept.
    c.m_bJumping = c.m_bJumpEnded = c.m_bJumpBlocked = 1;
    c.m_dCarryY = 0;
    if (!Sys().m_bCompat808) c.StopImpactY();
    c.m_dSpeedY = b->m_dSpeedY;
    c.m_dY = y;
    c.KeepInBoundsY();
    RetestFloorAndCeiling(c);
  };
  // A bump applies only when there is no landing in the same step.
  if (top.set && !bottom.set) bump(top.from, top.value);
  // Right is applied after left, so it decides when both are set; the step below may undo both.
  for (Snap* s : {&left, &right}) {
    if (!s->set) continue;
    c.m_dX = s->value;
    c.m_dCarryX = 0;
    c.KeepInBoundsX();
    if (!(c.m_bRiding && s->from->m_nId == c.m_nRideId)) c.m_bBlockPushed = 1;
  }
  // When squeezed from both sides without standing, c goes back to its X from before the step and
  // is bumped by the first block just above its top. It also loses both side contacts.
  if (left.set && right.set && !bottom.set) {
    c.m_dX = startX;
    c.KeepInBoundsX();
    for (auto& b : m_Charas) {
      if (!Counts(b, c)) continue;
      if (b.m_dY < c.m_dY && b.OverlapsRect(c.m_dX, c.m_dY + 1, c.m_dRight, c.m_dY + 1)) {
        bump(&b, b.m_dBottom + 1);
        break;
      }
    }
    c.m_bTouchLeft = c.m_bTouchRight = 0;
    left.set = right.set = false;
  }
  // Riding fires the hit event even with no overlap in this step, and lets the hero jump again.
  if (any || c.m_bRiding) {
    c.FireEvent(kTrigHitBlockChara);
    if (c.m_bRiding) {
      if (c.IsPlayer())
        if (Hero* hero = PlayingHero()) hero->m_bNoJump = 0;
      c.FireEvent(kTrigRidingBlockChara);
    }
  }
  // Crushed (2) when pushed from the right while riding, when touched both above and below, or
  // when all four corners are covered against the body at the start. The result is taken before
  // the nudges below.
  const int crushed = ((c.m_bRiding && right.set) || (c.m_bTouchTop && c.m_bTouchBottom) ||
                       IsCrushedByBlockCharas(c, startBody))
                          ? 2
                          : 0;
  // Makes up to 15 nudges of 0.1 pixel, 1.5 pixels at most, while a corner still hits the map.
  // Without compat 818a the snap sides steer the nudges, and a step with no snap ends after one
  // pass. With compat 818a the touch flags steer them, and the loop runs until the hits stop or 15
  // passes are done.
  for (int i = 0; i < 15 && c.CornerBlocksHit(); ++i) {
    if (Sys().m_bCompat818a) {
      if (c.m_bTouchLeft) { c.m_dX -= 0.1; c.KeepInBoundsX(); }
      if (c.m_bTouchRight) { c.m_dX += 0.1; c.KeepInBoundsX(); }
      if (c.m_bTouchTop) { c.m_dY -= 0.1; c.KeepInBoundsY(); }
      if (c.m_bTouchBottom) { c.m_dY += 0.1; c.KeepInBoundsY(); }
    } else {
      if (left.set) { c.m_dX -= 0.1; c.KeepInBoundsX(); }
      if (right.set) { c.m_dX += 0.1; c.KeepInBoundsX(); }
      if (top.set) { c.m_dY -= 0.1; c.KeepInBoundsY(); }
      if (bottom.set) { c.m_dY += 0.1; c.KeepInBoundsY(); }
    }
    if (!left.set && !right.set && !top.set && !bottom.set && !Sys().m_bCompat818a) break;
  }
  // A rider that did not land this step keeps riding only with an impact Y of 0 or more. On the
  // same block its ride rectangle is refreshed, over another counting block it switches to that
  // block, and otherwise the ride ends.
  if (c.m_bRiding && !landed) {
    if (c.m_dImpactY >= 0) {
      if (IsOnRiddenBlockChara(c)) {
        for (auto& b : m_Charas) {
          if (b.m_nId != c.m_nRideId) continue;
          c.m_dRideX = b.m_dX;
          c.m_dRideY = b.m_dY;
          c.m_dRideRight = b.m_dRight;
          c.m_dRideBottom = b.m_dBottom;
          break;
        }
      } else if (PlacedChara* nb = FindBlockCharaBelow(c)) {
        c.m_nGroundLoss = 0;
        c.m_bImpacted = 0;
        c.m_nRideId = nb->m_nId;
        c.m_dRideX = nb->m_dX;
        c.m_dRideY = nb->m_dY;
        c.m_dRideRight = nb->m_dRight;
        c.m_dRideBottom = nb->m_dBottom;
      } else {
        c.EndRiding(1);
      }
    } else {
      c.EndRiding(1);
    }
  }
  return crushed;
}

// Adds the ridden block's horizontal movement since its rectangle was last recorded to c's speed:
// recorded at 100 and now at 103 adds 3. Only the first block with the ride id is used, and flying
// characters are left alone.
void StageScene::FollowRiddenBlockChara(Chara& c) {
  if (c.m_bFlying) return;
  for (auto& r : m_Charas) {
    if (r.m_bRemoved || r.m_nId != c.m_nRideId) continue;
    c.m_dSpeedX += r.m_dX - c.m_dRideX;
    // The vertical speed copies the block's Y movement unless compat 845d applies and the block
    // neither flies nor falls.
    if (r.m_bFlying || !Sys().m_bCompat845d || r.m_bFalling) c.m_dSpeedY = r.m_dY - c.m_dRideY;
    // These events fire on every call, unlike the ones fired when a ride begins.
    if (c.IsPlayer()) r.FireEvent(kTrigRiddenByHero, &c);
    r.FireEvent(kTrigRiddenByChara, &c);
    return;
  }
}

// Chara commands 20 (warp), 23 (status operation 2) and 24 (disappear):
// moving a character to another place, the six state values and the
// stage's automatic scroll, and taking characters, shots and whole
// families of summoned characters out of play.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "core/numeric.h"
#include "flow/cmd_common.h"
#include "flow/motion.h"
#include "project/system_data.h"
#include "stage/hero.h"
#include "stage/placed_chara.h"
#include "stagedata/stage_record.h"

namespace {

// The size factor lives in a signed byte of the character's definition.
constexpr int kMaxSizeFactor = 127;

// --- Warp ----------------------------------------------------------------------

// The offset of a distance d along a direction code (diagonals shortened
// by 1/sqrt(2) on both axes); false for codes that do not move.
bool DirectionOffset(int code, double d, double& dx, double& dy) {
  const double k = motion::DiagonalFactor() * d;
  switch (code) {
    case 2: dx = -d; dy = 0; return true;
    case 3: dx = d; dy = 0; return true;
    case 6: dx = 0; dy = -d; return true;
    case 7: dx = 0; dy = d; return true;
    case 8: dx = -k; dy = -k; return true;
    case 9: dx = -k; dy = k; return true;
    case 10: dx = k; dy = -k; return true;
    case 11: dx = k; dy = k; return true;
    default: return false;
  }
}

// Puts the character's body at (x, y) (the hit box's top-left corner) and
// brings its cells, hit boxes and screen rectangle up to date.
void PlaceBody(Chara& c, double x, double y) {
  c.m_dX = x;
  c.m_dY = y;
  c.m_dRight = x + c.m_nWidth - 1;
  c.m_dBottom = y + c.m_nHeight - 1;
  c.UpdateCellsX();
  c.UpdateCellsY();
  c.UpdateHitX();
  c.UpdateHitY();
  c.UpdateHitRect();
}

// A warp's y reference names the feet (1, or 2 for a walking character).
bool FeetReference(int yRef, bool airborne) { return yRef == 1 || (yRef == 2 && !airborne); }

// The picture's left and top in stage pixels from the body position.
double PictureLeft(const Chara& c) { return c.m_dX - c.m_nOfsX; }
double PictureTop(const Chara& c) { return c.m_dY - c.m_nOfsY; }

// 1 when the character moved.
int CmdWarp(CommandContext& ctx) {
  Chara& c = ctx.chara;
  StageView& v = *c.m_pView;
  // Whatever follows, the warp first lets go of a screen position an
  // earlier one held for this frame (a warp without its movement block too).
  c.m_bOverrideX = c.m_bOverrideY = 0;
  const cEdMove* mv = ctx.cmd.m_Move.Get();
  if (!mv) return 0;
  const SystemData& sys = v.Sys();
  const double oldX = c.m_dX, oldY = c.m_dY;
  double x = oldX, y = oldY;
  c.SaveBody();
  // The distance in half blocks, from the move block's distance fields: they
  // are what the warp's arrangeable "距離(hbl)" rows and the editor's warp
  // page name (the circle reuses the same two fields for its end angle).
  const double dist =
      (static_cast<double>(mv->m_sDistanceStep) * c.m_sCopyIndex + static_cast<double>(mv->m_sDistance)) * 16;
  const int mode = mv->m_byMoveMode;
  bool hold = false;
  // The input direction (kind 12) is the one held at the warp itself, not
  // the one the flow began with; an item's warp reads it the same way.
  const int input = ctx.engine.InputDirection(c);
  if (mode == 0) {
    const bool airborne = sys.m_bCompat721 ? c.m_bFlying != 0 : true;
    const int code = motion::ResolveDirection(c, mv->m_byDirection, input, airborne);
    double dx = 0, dy = 0;
    if (DirectionOffset(code, dist, dx, dy)) {
      x += dx;
      y += dy;
    }
  } else if (mode >= 1 && mode <= 4) {
    Chara* t = cmd::TargetSlot(c, mode);
    if (!t) return 0;
    // Centre on the target's centre, pictures and sizes of both counted.
    x = PictureLeft(*t) + t->m_nDrawW / 2 - c.m_nDrawW / 2 + c.m_nOfsX;
    y = PictureTop(*t) + t->m_nDrawH / 2 - c.m_nDrawH / 2 + c.m_nOfsY;
    const int code = motion::ResolveDirection(c, mv->m_byDirection, input, t->m_bFlying != 0);
    double dx = 0, dy = 0;
    if (DirectionOffset(code, dist, dx, dy)) {
      x += dx;
      y += dy;
    }
  } else if (mode == 5) {
    const int unit = mv->m_byUnit;
    const int h = unit == 1 ? 0 : 16;
    const double px = unit == 0 ? mv->m_sTargetX * 32.0 + mv->m_sTargetDotX : mv->m_sTargetX + mv->m_sTargetDotX;
    const double py = unit == 0 ? mv->m_sTargetY * 32.0 + mv->m_sTargetDotY : mv->m_sTargetY + mv->m_sTargetDotY;
    const int mx = v.m_AxisX.m_nMargin, my = v.m_AxisY.m_nMargin;
    const bool feet = FeetReference(mv->m_byRefPoint, c.m_bFlying != 0);
    switch (mv->m_byCoordSystem) {
      case 0: {
        // From the current position; offsets mirrored while facing right.
        const bool right = c.m_nDir == 1;
        if (mv->m_byUseX) x += (right && mv->m_byMirrorX) ? -px : px;
        if (mv->m_byUseY) y += (right && mv->m_byMirrorY) ? -py : py;
        break;
      }
      case 2: {
        // On the screen (switch 822: measured from the stage's margin).
        const double sx = sys.m_bCompat822 ? mx * 32.0 : v.m_AxisX.m_dPos;
        const double sy = sys.m_bCompat822 ? my * 32.0 : v.m_AxisY.m_dPos;
        if (mv->m_byUseX) x = px + sx - c.m_nDrawW / 2 + h + 0.5 + c.m_nOfsX;
        if (mv->m_byUseY) {
          if (!feet) y = py + sy - c.m_nDrawH / 2 + h + 0.5;
          else if (sys.m_bCompat894) y = py + sy - (c.m_nDrawH - 32) + h + 0.5;
          else y = py + sy - c.m_nDrawH + 16 + h + 0.5;
          y += c.m_nOfsY;
        }
        hold = true;
        break;
      }
      default:
        if (unit == 0) {
          // The block column and row of the stage, placed as on that block
          // (a scaled body kept centred and on its feet, inside the
          // bounds), plus the dot offsets.
          if (mv->m_byUseX) {
            c.SetCellX(mv->m_sTargetX);
            x = c.m_dX + mv->m_sTargetDotX;
          }
          if (mv->m_byUseY) {
            c.SetCellY(mv->m_sTargetY, 1);
            y = c.m_dY + mv->m_sTargetDotY;
          }
          c.RestoreBody();
        } else {
          // Dots: the stage point (as the absolute position reads it) is the
          // centre, or for a feet reference the feet less 15 (the picture's
          // top + height - 16), as on the screen.
          if (mv->m_byUseX) x = mx * 32.0 + px - c.m_nDrawW / 2 + c.m_nOfsX + 0.5;
          if (mv->m_byUseY)
            y = (feet ? my * 32.0 + py + 16 - c.m_nDrawH : my * 32.0 + py - c.m_nDrawH / 2) + c.m_nOfsY + 0.5;
        }
        break;
    }
  } else {
    return 0;
  }
  // Positions far outside any stage are refused before they reach the cells.
  constexpr double kFar = 1 << 22;
  if (!(std::fabs(x) < kFar && std::fabs(y) < kFar)) return 0;
  PlaceBody(c, x, y);
  auto* scene = dynamic_cast<StageScene*>(&v);
  if (!c.IsInsideBounds(0) || (scene && scene->IsPlaceBlocked(c))) {
    c.RestoreBody();
    c.UpdateHitRect();
    return 0;
  }
  if (!c.m_bFlying) c.m_dSpeedY = 0;
  if (hold) {
    c.m_bOverrideX = c.m_bOverrideY = 1;
    c.m_nOverrideX = c.m_rcScreen[0];
    c.m_nOverrideY = c.m_rcScreen[1];
  }
  return 1;
}

int CmdWarpStep(CommandContext& ctx) {
  const int r = CmdWarp(ctx);
  if (ctx.Param(0)) ctx.StoreResult(r ? 1 : 2);
  return r;
}

// --- Dying and removal --------------------------------------------------------------

// The subject dies: a placed character is asked to go, the hero loses its
// HP; for another character than the running one the stage checks deaths.
void Kill(Chara& who, const Chara& running) {
  if (who.IsHero()) who.m_nHp = 0;
  else who.m_bRemoveRequest = 1;
  if (&who != &running) who.m_pView->m_bDeathCheck = 1;
}

// Active this sub-step: a placed character only while it moves and runs its
// flows (inside its activation area or switched on by its group), so a
// character far ahead whose flows have not begun is spared; the hero always
// takes part. One being removed or defeated is gone already.
bool Active(const Chara& c) {
  if (c.m_bRemoved || c.m_bDefeated) return false;
  if (c.IsHero()) return true;
  const auto* placed = dynamic_cast<const PlacedChara*>(&c);
  return placed && placed->m_bActive;
}

int CountActiveShots(StageScene& s) {
  int n = 0;
  for (const ShotObject& shot : s.m_Shots)
    if (!shot.m_bRemoved) ++n;
  return n;
}

// The character's attached shots (its swords, say) leave the stage.
void RemoveChildren(StageScene& s, Chara& c) {
  const std::vector<ShotLink> links = c.m_vecShotLinks;
  for (const ShotLink& l : links)
    if (l.role == 4 && l.shot && !l.shot->m_bRemoved) s.RemoveShot(*l.shot);
}

// Every active child (link tag 4) dies, down the generations. Each
// character is visited once, so a family whose links loop cannot multiply
// the work; the depth stops at 1000 as well.
void KillDescendants(StageScene& s, Chara& c, const Chara& running, bool removeShots,
                     std::unordered_set<const Chara*>& seen, int depth) {
  if (depth >= 1000 || !seen.insert(&c).second) return;
  const std::vector<LinkEntry> links = c.m_vecLinkedBy;
  for (const LinkEntry& l : links) {
    if (l.role != 4 || !l.chara || !Active(*l.chara)) continue;
    Chara& child = *l.chara;
    if (removeShots) RemoveChildren(s, child);
    KillDescendants(s, child, running, removeShots, seen, depth + 1);
    Kill(child, running);
  }
}

int CmdDisappear(CommandContext& ctx) {
  StageScene* scene = ctx.engine.Scene();
  if (!scene) return 0;
  Chara& c = ctx.chara;
  const int what = ctx.Param(0), layer = ctx.Param(1), any = ctx.Param(2), count = ctx.Param(3);
  const int charasBefore = count ? cmd::CountLivingCharas(*scene) : 0;
  const int shotsBefore = count ? CountActiveShots(*scene) : 0;
  const bool layerOk = layer >= 0 && layer < kKinds;
  std::unordered_set<const Chara*> seen;
  switch (what) {
    case 0:
      if (layerOk)
        if (auto* list = scene->CharaKindList(layer))
          for (Chara* o : std::vector<Chara*>(*list))
            if (o && Active(*o) && (any || o->m_bOnScreen)) Kill(*o, c);
      break;
    case 1:
      if (layerOk)
        for (ShotObject* s : std::vector<ShotObject*>(scene->m_ShotByKind[static_cast<std::size_t>(layer)]))
          if (s && !s->m_bRemoved && (any || s->IsOnScreen())) scene->RemoveShot(*s);
      break;
    case 2: KillDescendants(*scene, c, c, false, seen, 0); break;
    case 3: RemoveChildren(*scene, c); break;
    case 4:
      RemoveChildren(*scene, c);
      KillDescendants(*scene, c, c, true, seen, 0);
      break;
    case 5: KillDescendants(*scene, c, c, true, seen, 0); break;
    default: break;
  }
  if (count && ctx.slot) {
    ctx.slot[0] = charasBefore - cmd::CountLivingCharas(*scene);
    ctx.slot[1] = shotsBefore - CountActiveShots(*scene);
  }
  return 0;
}

// --- Status operation 2 -----------------------------------------------------------

int CmdStatusOperation2(CommandContext& ctx) {
  Chara& c = ctx.chara;
  StageView& v = *c.m_pView;
  const int subject = ctx.Param(0), what = ctx.Param(1), value = ctx.Param(2);
  const bool store = ctx.Param(5) != 0;
  auto result = [&](int r) {
    if (store) ctx.StoreResult(r);
    return r == 1 ? 1 : 0;
  };
  // A "what" no row names changes nothing and is no failure: like every
  // operation that ran, it stores 1.
  if (subject == 5) {
    StageRecord& st = v.MutableSt();
    if (what == 0) {
      st.m_nAutoScrollX = value;
      v.m_AxisX.SetSpeed(value != 0, st.m_nAutoScrollSpeedX, v.D());
    } else if (what == 1) {
      st.m_nAutoScrollY = value;
      v.m_AxisY.SetSpeed(value != 0, st.m_nAutoScrollSpeedY, v.D());
    }
    return result(1);
  }
  Chara* who = cmd::Owner(c, subject);
  if (!who) return result(2);
  const auto byte = static_cast<std::uint8_t>(value);
  switch (what) {
    case 0: Kill(*who, c); break;
    case 1: who->m_Def.m_byTransparent = byte; break;
    case 2: who->m_Def.m_byFacingMoves = byte; break;
    case 3:
      if (!who->IsHero()) return result(2);
      static_cast<Hero*>(who)->SetMoveType(value, 1, ctx.Param(3), ctx.Param(4));
      break;
    // The invincibility state the damage code, the target searches and the
    // invincible look read (1 and 2; 2 lets shots pass through).
    case 4: who->m_Def.m_byInvincible = static_cast<std::int8_t>(byte); break;
    case 5: {
      // A factor below 1 would break the geometry (the foot samples divide
      // by it), one the signed byte cannot hold would leave the stored
      // factor unlike the sizes: ignored.
      if (value < 1 || value > kMaxSizeFactor) return result(2);
      const int old = who->m_Def.m_byScale;
      who->m_Def.m_byScale = byte;
      who->SetScale(value, old, 0);
      if (!v.Sys().m_bCompat831 && value != old) who->m_nInsideBlock = 2;
      if (who->IsHero()) static_cast<Hero*>(who)->RebuildBoxOverlay();
      break;
    }
    case 6:
      who->m_Def.m_byScrollSync = byte;
      who->m_bWithScroll = byte;
      break;
    default: break;
  }
  return result(1);
}

int CmdStatusOperation2Step(CommandContext& ctx) {
  CmdStatusOperation2(ctx);
  return 0;
}

int CmdDisappearStep(CommandContext& ctx) { return CmdDisappear(ctx); }

}  // namespace

void RegisterStatusCommands() {
  RegisterCharaCommand(kFlowCmdWarp, &CmdWarpStep);
  RegisterCommandBody(kFlowCmdWarp, &CmdWarp);
  RegisterCharaCommand(kFlowCmdStatusOperation2, &CmdStatusOperation2Step);
  RegisterCommandBody(kFlowCmdStatusOperation2, &CmdStatusOperation2);
  RegisterCharaCommand(kFlowCmdDisappear, &CmdDisappearStep);
  RegisterCommandBody(kFlowCmdDisappear, &CmdDisappear);
}

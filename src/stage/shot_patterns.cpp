// Firing: salvos of shots and summons in their six firing patterns, the
// aiming, and the ten movement patterns of flying shots.
#include <algorithm>
#include <cmath>

#include "core/numeric.h"
#include "core/random.h"
#include "project/system_data.h"
#include "stage/stage_scene.h"
#include "stagedata/common_palette.h"
#include "stagedata/flow_vocabulary.h"
#include "stagedata/stage_context.h"

namespace {
// Each axis of a 45-degree step is scaled by this factor.
const double kK = 1.0 / std::sqrt(2.0);
constexpr double kDegToRad = 0.017453292519943278;
constexpr double kRadToDegAim = 57.29577951308232;
constexpr double kRadToDegWave = 57.29577951308239;
// The edge volleys (pattern 3) make count x shots-per-volley shots a volley,
// which a damaged block could set to millions (255 x 32767 in each of 256
// volleys); a salvo of them makes no more than this. The other patterns
// make at most 255 shots a volley, as stored.
constexpr int kMaxEdgeShotsPerSalvo = 4096;

inline int Trunc(double d) { return TruncToInt(d); }

// Returns the angle that Velocity reads. Code 2 fires toward -x, 3 toward +x, 6 toward -y and 7
// toward +y, and 8 to 11 are the diagonals. Any other code gives 0, which fires toward -x.
int DirectionAngle(int code) {
  switch (code) {
    case 2: return 0;
    case 3: return 180;
    case 6: return 90;
    case 7: return 270;
    case 8: return 45;
    case 9: return 315;
    case 10: return 135;
    case 11: return 225;
    default: return 0;
  }
}

Chara* TargetSlot(Chara& o, int slot) {
  if (slot < 0 || slot >= o.m_vecTarget.Count()) return nullptr;
  return o.m_vecTarget[static_cast<std::size_t>(slot)];
}

// Angles run from the negative x axis: 0 degrees gives (-s, 0) and 90 gives (0, -s).
void Velocity(FireRequest& r, double angleDeg, double s) {
  r.vx = -std::cos(angleDeg * kDegToRad) * s;
  r.vy = -std::sin(angleDeg * kDegToRad) * s;
}

// A position worked out in 64 bits, held to what an int holds (a row count
// or gap far beyond the editor's ranges places its shots far off the stage).
int Saturate(long long v) { return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); }
}  // namespace

ShotObject& StageScene::AppendShot() {
  m_Shots.emplace_back(this);
  return m_Shots.back();
}

// The empty fire request gives the sword no velocity, life or range. The owner's tag-4 link is
// added only if it is not already there.
ShotObject* StageScene::SpawnSword(Chara& owner, const cEdShot& s) {
  FireRequest r;
  ShotObject& shot = AppendShot();
  shot.InitFromDef(m_nShotCounter++, &owner, kCmdSword, s, r);
  if (shot.m_nKind >= 0 && shot.m_nKind < kKinds) m_ShotByKind[static_cast<std::size_t>(shot.m_nKind)].push_back(&shot);
  shot.m_pTarget = nullptr;
  const ShotLink link{&shot, 4};
  if (std::find(owner.m_vecShotLinks.begin(), owner.m_vecShotLinks.end(), link) == owner.m_vecShotLinks.end())
    owner.m_vecShotLinks.push_back(link);
  return &shot;
}

// Only trajectories 3 and 6, which steer at the stored target, keep that target and register a
// tag-0 link on it; every other shot drops it. Summons use the stage palette or the common palette
// according to the flag. Always returns 0.
int StageScene::SpawnShot(const FireRequest& r, Chara& o, int cmdKind, const cEdShot& s) {
  const StageRecord& st = St();
  switch (cmdKind) {
    case kCmdShot: {
      ShotObject& shot = AppendShot();
      shot.InitFromDef(m_nShotCounter, &o, kCmdShot, s, r);
      // A kind outside the eight lists joins none: such a shot hits nobody.
      if (shot.m_nKind >= 0 && shot.m_nKind < kKinds)
        m_ShotByKind[static_cast<std::size_t>(shot.m_nKind)].push_back(&shot);
      ++m_nShotCounter;
      const int traj = shot.m_Def.m_byTrajectory;
      if ((traj == 3 || traj == 6) && shot.m_pTarget) {
        const ShotLink l{&shot, 0};
        auto& v = shot.m_pTarget->m_vecShotLinks;
        if (std::find(v.begin(), v.end(), l) == v.end()) v.push_back(l);
      } else {
        shot.m_pTarget = nullptr;
      }
      if (shot.m_pOwner) {
        const ShotLink l{&shot, 4};
        auto& v = shot.m_pOwner->m_vecShotLinks;
        if (std::find(v.begin(), v.end(), l) == v.end()) v.push_back(l);
      }
      break;
    }
    case kCmdSummonBlock: {
      auto* pal = s.m_bySummonPalette ? &const_cast<StageRecord&>(st).m_vecBlockPalette : &CommonPalette().m_vecBlocks;
      SummonBlock(r.x, r.y, o.m_nDir, s, pal->At(s.m_sSummonIndex));
      break;
    }
    case kCmdSummonChara: {
      auto* pal = s.m_bySummonPalette ? &const_cast<StageRecord&>(st).m_vecCharaPalette : &CommonPalette().m_vecCharas;
      CharaDef& e = pal->At(s.m_sSummonIndex);
      // Summon kind 1 takes the summoner's kind, 2 takes the shot's object kind, and any other
      // value takes the palette entry's kind.
      const int facing = s.m_bySummonReversed ? (o.m_nDir == 1 ? 0 : 1) : o.m_nDir;
      int kind = e.m_byKind;
      if (s.m_bySummonKind == 1) kind = o.m_Def.m_byKind;
      else if (s.m_bySummonKind == 2) kind = s.m_byObjectKind;
      SummonChara(r.x, r.y, kind, facing, s, e, &o);
      break;
    }
    case kCmdSummonItem: {
      auto* pal = s.m_bySummonPalette ? &const_cast<StageRecord&>(st).m_vecItemPalette : &CommonPalette().m_vecItems;
      SummonItem(r.x, r.y, s, pal->At(s.m_sSummonIndex));
      break;
    }
    default: break;
  }
  return 0;
}

namespace {
// With m_nDir 1, code 0 becomes 3 (+x) and code 1 becomes 2 (-x); with m_nDir 0 they swap. Codes 4
// and 5 swap 6 and 7 the same way.
int MapDirection(StageView& view, Chara& o, int d) {
  const int f = o.m_nDir == 1;
  switch (d) {
    case 0: return f ? 3 : 2;
    case 1: return f ? 2 : 3;
    case 4: return f ? 7 : 6;
    case 5: return f ? 6 : 7;
    case 12:
      // The input captured when the flow started. The rule of old replays
      // reads directions held together as code 0, which is then fired as
      // it is (angle 0), not turned into the facing side.
      return DirectionFromInput(view.Hooks().CapturedInputDirection(o), 0, o.m_nDir, view.ReplayDataVersion());
    default: return d;
  }
}
}  // namespace

// Fires m_byVolleys + 1 volleys, each adding the speed, angle, range and life steps. With
// mirroring, angle 30 and step 10 give 330 and then 320. Every volley shares one edge budget.
void StageScene::FireShots(Chara& o, int cmdKind, const cEdShot& src) {
  cEdShot s = src;
  if (s.m_byScale < 1) s.m_byScale = 1;
  FireRequest r;
  r.width = r.height = s.m_byScale * 16;
  r.direction = MapDirection(*this, o, s.m_byDirection);
  // The placements read m_rcScreen, so these rectangles are refreshed first; a player's rectangle
  // is left as it is.
  if (!o.IsPlayer()) o.UpdateHitRect();
  Chara* t1 = TargetSlot(o, s.m_byTargetSlot);
  Chara* t2 = TargetSlot(o, s.m_byTrajectoryTarget);
  if (t1 && !t1->IsPlayer()) t1->UpdateHitRect();
  if (t2 && t2 != t1 && !t2->IsPlayer()) t2->UpdateHitRect();
  const bool mirror = s.m_byMirrorAngle && o.m_nDir == 1;
  int angle = mirror ? 360 - s.m_sAngle : s.m_sAngle;
  double speed = s.m_sSpeed * 0.1;
  if (s.m_sSpread != 0) angle += RandRange(-s.m_sSpread, s.m_sSpread);
  r.value1 = s.m_sRange;
  r.value2 = s.m_sLifeTime;
  int edgeBudget = kMaxEdgeShotsPerSalvo;
  for (int i = 0; i <= s.m_byVolleys; ++i) {
    r.index = i;
    r.speed = speed;
    r.angle = angle;
    r.offsetX = Trunc(s.GetOffsetX(i, o.m_nDir));
    r.offsetY = Trunc(s.GetOffsetY(i, o.m_nDir));
    FireWithPattern(o, cmdKind, s, r, false, edgeBudget);
    speed += s.m_sSpeedStep * 0.1;
    angle = mirror ? 360 - s.m_sAngle - s.m_sAngleStep * (i + 1) : s.m_sAngle + s.m_sAngleStep * (i + 1);
    if (s.m_sSpread != 0) angle += RandRange(-s.m_sSpread, s.m_sSpread);
    r.value1 += s.m_sRangeStep;
    r.value2 += s.m_sLifeTimeStep;
  }
}

// Fires one volley at speed 1. An index outside the palette, a character entry whose
// m_byController is not 1, or another command kind fires nothing. The size is 32 x the entry's
// scale, at least 32.
void StageScene::Summon(Chara& o, int cmdKind, const cEdShot& s) {
  const StageRecord& st = St();
  FireRequest r;
  const bool stage = s.m_bySummonPalette != 0;
  const int idx = s.m_sSummonIndex;
  int size = 32;
  if (cmdKind == kCmdSummonChara) {
    auto& pal = stage ? const_cast<StageRecord&>(st).m_vecCharaPalette : CommonPalette().m_vecCharas;
    if (idx < 0 || idx >= pal.Count()) return;
    const CharaDef& e = pal[static_cast<std::size_t>(idx)];
    if (e.m_byController != 1) return;
    size = std::max<int>(1, e.m_byScale) * 32;
  } else if (cmdKind == kCmdSummonItem) {
    auto& pal = stage ? const_cast<StageRecord&>(st).m_vecItemPalette : CommonPalette().m_vecItems;
    if (idx < 0 || idx >= pal.Count()) return;
    size = std::max<int>(1, pal[static_cast<std::size_t>(idx)].m_byScale) * 32;
  } else if (cmdKind == kCmdSummonBlock) {
    auto& pal = stage ? const_cast<StageRecord&>(st).m_vecBlockPalette : CommonPalette().m_vecBlocks;
    if (idx < 0 || idx >= pal.Count()) return;
  } else {
    return;
  }
  r.width = r.height = size;
  r.direction = MapDirection(*this, o, s.m_byDirection);
  r.speed = 1.0;
  o.UpdateHitRect();
  // Every toggle summon starts with an empty toggled-cells list.
  if (cmdKind == kCmdSummonBlock && s.m_byBlockSummonMode == 2) m_vecToggledCells.clear();
  r.offsetX = Trunc(s.GetOffsetX(0, o.m_nDir));
  r.offsetY = Trunc(s.GetOffsetY(0, o.m_nDir));
  int edgeBudget = kMaxEdgeShotsPerSalvo;
  FireWithPattern(o, cmdKind, s, r, true, edgeBudget);
}

// With no target the shot goes along the owner's facing. When scrolling carries the target but not
// the shot, r.speed becomes the speed ComputeApproachSpeed finds, times D. Otherwise the angle
// points at the target's centre, rounded: a target straight along +x gives 180.5, truncated to
// 180.
int StageScene::AimAngle(int x, int y, Chara& o, const cEdShot& s, FireRequest& r) {
  Chara* t = TargetSlot(o, s.m_byTargetSlot);
  if (!t) return o.m_nDir == 1 ? 180 : 0;
  const double sx = m_AxisX.m_dPos, sy = m_AxisY.m_dPos;
  const bool scrolling = m_AxisX.Scrolling() || m_AxisY.Scrolling();
  if (scrolling && !s.m_byScrollSync && t->m_bWithScroll) {
    const double e = (s.m_sSpeed + s.m_sSpeedStep * r.index) * 0.1 / D();
    double vx = 0, vy = 0;
    int dir = 0;
    ComputeApproachSpeed(*this, vx, vy, dir, t, x - Trunc(sx), y - Trunc(sy), t->ScreenCentreX(), t->ScreenCentreY(), e, 0,
                         1, 0);
    r.speed = std::sqrt(vx * vx + vy * vy) * D();
    return Trunc(std::atan2(vy, vx) * kRadToDegAim + 180);
  }
  const double dx = Trunc(sx) + t->m_rcScreen[0] + t->m_nDrawW / 2 - x;
  const double dy = Trunc(sy) + t->m_rcScreen[1] + t->m_nDrawH / 2 - y;
  return Trunc(std::atan2(dy, dx) * kRadToDegAim + 180 + 0.5);
}

// Pattern 0 lays a row across the direction and 1 stacks shots up from the owner's bottom. 2 fans
// them, 3 sends lines in from the screen edge, 4 rings out from the owner and 5 rings around a
// target. Parameter 0 is the gap in half-blocks: g is the gap in pixels and q is half of it.
void StageScene::FireWithPattern(Chara& o, int cmdKind, const cEdShot& s, FireRequest& r, bool summon,
                                 int& edgeBudget) {
  const int pattern = s.m_byPattern;
  if (pattern >= 6) return;  // a pattern outside the table fires nothing
  const int n = s.m_byCount;
  // Every velocity reads the request's speed when it is worked out: an aim
  // at a target carried by a scrolling view sets the speed that meets it.
  const int L = o.m_rcScreen[0], T = o.m_rcScreen[1], R = o.m_rcScreen[2], B = o.m_rcScreen[3];
  const int W = o.m_nDrawW, H = o.m_nDrawH;
  const double sx = m_AxisX.m_dPos, sy = m_AxisY.m_dPos;
  const int tsx = Trunc(sx), tsy = Trunc(sy);
  const int w = r.width, h = r.height;
  const int p0 = s.m_asPatternParam[0];
  const int g = p0 * 16, q = p0 * 8;
  const int code = r.direction;
  const double k = kK;
  auto spawn = [&](int x, int y) {
    r.x = x;
    r.y = y;
    SpawnShot(r, o, cmdKind, s);
  };
  // Diagonal corners: X1 and Y1 lie toward -x and -y, X2 and Y2 toward +x and +y, each pushed out
  // by k from the owner's centre.
  const int X1 = Trunc(W / 2 + tsx + L + (1 - W / 2 - w / 2) * k - w / 2);
  const int X2 = Trunc(W / 2 + tsx + L + k * (R + w / 2 - W / 2 - L + 1) - w / 2);
  const int Y1 = Trunc(tsy + T + H / 2 - (h / 2 + H / 2) * k - h / 2);
  const int Y2 = Trunc(tsy + T + H / 2 + k * (B + h / 2 - T - H / 2 + 1) - h / 2);
  auto addOffsets = [&]() {
    r.baseX += r.offsetX;
    r.baseY += r.offsetY;
  };
  auto placeCentre = [&]() {
    r.baseX = Trunc(L + W / 2 + sx - w / 2);
    r.baseY = Trunc(T + H / 2 + sy - h / 2);
    r.stepX = r.stepY = 0;
    addOffsets();
  };
  auto placeC = [&]() {
    switch (code) {
      case 2: r.baseX = tsx + L - w + 1; r.baseY = tsy + H / 2 + T - h / 2; break;
      case 3: r.baseX = tsx + R + 1; r.baseY = tsy + H / 2 + T - h / 2; break;
      case 6: r.baseX = tsx + W / 2 + L - w / 2; r.baseY = tsy + T - h; break;
      case 7: r.baseX = tsx + W / 2 + L - w / 2; r.baseY = tsy + B + 1; break;
      case 8: r.baseX = X1; r.baseY = Y1; break;
      case 9: r.baseX = X1; r.baseY = Y2; break;
      case 10: r.baseX = X2; r.baseY = Y1; break;
      case 11: r.baseX = X2; r.baseY = Y2; break;
      default: placeCentre(); return;
    }
    addOffsets();
  };
  auto placeA = [&]() {
    const double sk = r.speed * k;
    switch (code) {
      case 2:
      case 3:
        r.baseX = code == 2 ? Trunc(L + sx + 1 - w) : Trunc(sx + R + 1);
        // The row is centred. Count 3, height 16 and parameter 1 put the first top 40 above the
        // centre with a step of 32, so the centres lie at -32, 0 and +32.
        r.baseY = tsy + H / 2 + T - (n - 1) * q - n * (h / 2);
        r.stepX = 0;
        r.stepY = g + h;
        r.vx = code == 2 ? -r.speed : r.speed;
        r.vy = 0;
        break;
      case 6:
      case 7:
        r.baseX = tsx + W / 2 + L - (n - 1) * q - n * (w / 2);
        r.baseY = code == 6 ? tsy + T - h : tsy + B + 1;
        r.stepX = g + w;
        r.stepY = 0;
        r.vx = 0;
        r.vy = code == 6 ? -r.speed : r.speed;
        break;
      case 8:
        r.baseX = Trunc(X1 - k * (n - 1) * (q + w / 2));
        r.baseY = Trunc((n - 1) * (h / 2 + q) * k + Y1);
        r.stepX = g + w; r.stepY = -g - h; r.vx = -sk; r.vy = -sk;
        break;
      case 9:
        r.baseX = Trunc(X1 - k * (n - 1) * (q + w / 2));
        r.baseY = Trunc(Y2 - (n - 1) * (h / 2 + q) * k);
        r.stepX = g + w; r.stepY = g + h; r.vx = -sk; r.vy = sk;
        break;
      case 10:
        r.baseX = Trunc(X2 - k * (n - 1) * (q + w / 2));
        r.baseY = Trunc(Y1 - (n - 1) * (h / 2 + q) * k);
        r.stepX = g + w; r.stepY = g + h; r.vx = sk; r.vy = -sk;
        break;
      case 11:
        r.baseX = Trunc(X2 - k * (n - 1) * (q + w / 2));
        r.baseY = Trunc((n - 1) * (h / 2 + q) * k + Y2);
        r.stepX = g + w; r.stepY = -h - g; r.vx = sk; r.vy = sk;
        break;
      default: placeCentre(); r.vx = r.vy = 0; return;
    }
    addOffsets();
  };
  auto placeB = [&]() {
    const double sk = r.speed * k;
    r.baseY = tsy + B - h + 1;
    r.stepX = 0;
    r.stepY = -g - h;
    const int leftX = Trunc(L + sx + 1 - w), rightX = Trunc(sx + R + 1);
    switch (code) {
      case 2: r.baseX = leftX; r.vx = -r.speed; r.vy = 0; break;
      case 3: r.baseX = rightX; r.vx = r.speed; r.vy = 0; break;
      case 6: r.baseX = o.m_nDir == 1 ? rightX : leftX; r.vx = 0; r.vy = -r.speed; break;
      case 7: r.baseX = o.m_nDir == 1 ? rightX : leftX; r.vx = 0; r.vy = r.speed; break;
      case 8: r.baseX = leftX; r.vx = -sk; r.vy = -sk; break;
      case 9: r.baseX = leftX; r.vx = -sk; r.vy = sk; break;
      case 10: r.baseX = rightX; r.vx = sk; r.vy = -sk; break;
      case 11: r.baseX = rightX; r.vx = sk; r.vy = sk; break;
      default: r.baseX = leftX; r.vx = r.vy = 0; break;
    }
    addOffsets();
  };
  // Starts on the screen edge (640 by 480) that lies behind the firing direction, lined up with
  // the target p. Parameter 1 gives the number of lines and parameter 2 their spacing; f centres
  // them. Two lines with spacing 1 sit at -8 and +8. m_bCompat555 leaves the gap out of the step.
  auto placeD = [&](Chara& p) {
    const int pL = p.m_rcScreen[0], pT = p.m_rcScreen[1], pW = p.m_nDrawW, pH = p.m_nDrawH;
    const int a = s.m_asPatternParam[1], b = s.m_asPatternParam[2];
    const int c = b * 16;
    const long long e = static_cast<long long>((a - 1) / 2) * c;
    const int sw = Sys().m_bCompat555;
    const long long f = e + ((a % 2 == 0) ? b * 8 : 0);
    const double sk = r.speed * k;
    r.volleyStepX = r.volleyStepY = 0;
    switch (code) {
      case 2:
      case 3:
        r.baseX = code == 2 ? Trunc(sx + 640 - w) : Trunc(sx);
        r.baseY = tsy + pH / 2 + pT - h / 2;
        r.stepX = code == 2 ? (sw ? -w : -w - g) : (sw ? w : g + w);
        r.stepY = 0;
        r.vx = code == 2 ? -r.speed : r.speed;
        r.vy = 0;
        if (a >= 2) {
          r.volleyStepX = 0;
          r.volleyStepY = c;
          r.baseY = Saturate(r.baseY - f);
        }
        break;
      case 6:
      case 7:
        r.baseX = tsx + pW / 2 + pL - w / 2;
        r.baseY = code == 6 ? Trunc(sy + 480 - h) : tsy;
        r.stepX = 0;
        r.stepY = code == 6 ? (sw ? -h : -g - h) : (sw ? h : g + h);
        r.vx = 0;
        r.vy = code == 6 ? -r.speed : r.speed;
        if (a >= 2) {
          r.volleyStepX = c;
          r.volleyStepY = 0;
          r.baseX = Saturate(r.baseX - f);
        }
        break;
      case 8:
      case 9:
      case 10:
      case 11: {
        const int dR = 640 - pL - pW / 2, dL = pL + pW / 2, dB = 480 - pH / 2 - pT, dT = pH / 2 + pT;
        double stx = 0, sty = 0;
        // The start lies on whichever of the two rear edges is nearer to the target.
        if (code == 8) {
          if (dR < dB) { r.baseX = Trunc(sx + 640 - w); r.baseY = Trunc(sy + pT + pH / 2 + dR - h); }
          else { r.baseX = Trunc(sx + pL + pW / 2 + dB - w); r.baseY = Trunc(sy + 480 - h); }
          stx = sw ? -w : -w - g; sty = sw ? -h : -g - h; r.vx = -sk; r.vy = -sk;
        } else if (code == 9) {
          if (dR < dT) { r.baseX = Trunc(sx + 640 - w); r.baseY = Trunc(sy + pT + pH / 2 - dR); }
          else { r.baseX = Trunc(sx + pL + pW / 2 + dT - w); r.baseY = Trunc(sy); }
          stx = sw ? -w : -g - w; sty = sw ? h : g + h; r.vx = -sk; r.vy = sk;
        } else if (code == 10) {
          if (dL < dB) { r.baseX = Trunc(sx); r.baseY = Trunc(sy + pT + pH / 2 + dL - h); }
          else { r.baseX = Trunc(sx + dL - dB); r.baseY = Trunc(sy + 480 - h); }
          stx = sw ? w : g + w; sty = sw ? -h : -g - h; r.vx = sk; r.vy = -sk;
        } else {
          if (dL < dT) { r.baseX = Trunc(sx); r.baseY = Trunc(sy + pT + pH / 2 - dL); }
          else { r.baseX = Trunc(sx + dL - dT); r.baseY = Trunc(sy); }
          stx = sw ? w : g + w; sty = sw ? h : g + h; r.vx = sk; r.vy = sk;
        }
        r.stepX = Trunc(stx * k);
        r.stepY = Trunc(sty * k);
        if (a >= 2) {
          const int ck = Trunc(c * k);
          const long long fk = static_cast<long long>(k * static_cast<double>(f));
          if (code == 9 || code == 10) {
            r.volleyStepX = ck;
            r.volleyStepY = ck;
            r.baseX = Saturate(r.baseX - fk);
            r.baseY = Saturate(r.baseY - fk);
          } else {
            r.volleyStepX = ck;
            r.volleyStepY = -ck;
            r.baseX = Saturate(r.baseX - fk);
            r.baseY = Saturate(r.baseY + fk);
          }
        }
        break;
      }
      default: placeCentre(); r.vx = r.vy = 0; return;
    }
    addOffsets();
  };
  auto rotateBase = [&](double a) {
    const double rr = (B + h / 2 - T - H / 2 + 1) * k;
    const double t = (w / 2 + R - L - W / 2 + 1) * k;
    const double phi = (a + 225) * kDegToRad;
    r.baseX = Trunc(L + W / 2 + sx + (rr * std::sin(phi) + t * std::cos(phi)) - w / 2);
    r.baseY = Trunc(T + H / 2 + sy + (t * std::sin(phi) - rr * std::cos(phi)) - h / 2);
  };
  const int ownerCX = Trunc(sx) + L + W / 2, ownerCY = Trunc(sy) + T + H / 2;
  // Without rotated emission, only the velocity turns. With it, the base is rotated, the aim is
  // taken again from there, and the row is laid centred across the new direction.
  auto placeRotatedA = [&]() {
    if (!s.m_byRotateEmit) {
      placeA();
      const double c = s.m_byAimed ? AimAngle(r.baseX + w / 2, r.baseY + h / 2, o, s, r) : DirectionAngle(code);
      Velocity(r, c + r.angle, r.speed);
      return;
    }
    double c = (s.m_byAimed ? AimAngle(ownerCX + r.offsetX, ownerCY + r.offsetY, o, s, r) : DirectionAngle(code)) + r.angle;
    rotateBase(c);
    if (s.m_byAimed) c = AimAngle(r.baseX + w / 2 + r.offsetX, r.baseY + h / 2 + r.offsetY, o, s, r) + r.angle;
    const double d = std::sin(c * kDegToRad), e = std::cos(c * kDegToRad);
    if ((d >= 0 && e >= 0) || (d < 0 && e < 0)) {
      r.baseX = Trunc(r.baseX - d * (q + w / 2) * (n - 1));
      r.stepX = Trunc(d * (g + w));
      r.baseY = Trunc(e * (q + h / 2) * (n - 1) + r.baseY);
      r.stepY = Trunc(e * (-g - h));
    } else {
      r.baseX = Trunc(d * (q + w / 2) * (n - 1) + r.baseX);
      r.stepX = Trunc(d * (-g - w));
      r.baseY = Trunc(r.baseY - e * (q + h / 2) * (n - 1));
      r.stepY = Trunc(e * (g + h));
    }
    addOffsets();
    r.vx = -e * r.speed;
    r.vy = -d * r.speed;
  };
  auto placeRotatedB = [&]() {
    placeB();
    const double c = s.m_byAimed ? AimAngle(r.baseX + w / 2, r.baseY + h / 2, o, s, r) : DirectionAngle(code);
    Velocity(r, c + r.angle, r.speed);
  };
  auto placeRotatedC = [&]() {
    if (!s.m_byRotateEmit) {
      placeC();
      return;
    }
    rotateBase((s.m_byAimed ? AimAngle(ownerCX + r.offsetX, ownerCY + r.offsetY, o, s, r) : DirectionAngle(code)) + r.angle);
    addOffsets();
  };
  auto patternTarget = [&]() -> Chara* {
    switch (s.m_byPatternTarget) {
      case 0: return TargetSlot(o, s.m_byTargetSlot);
      case 1: return PlayingHero();
      case 2: return &o;
      default: return nullptr;  // no target: the pattern fires nothing
    }
  };
  switch (pattern) {
    case 0:
    case 1: {
      if (pattern == 0) {
        if (r.angle != 0 || s.m_byAimed) placeRotatedA();
        else placeA();
      } else {
        if (r.angle != 0 || s.m_byAimed) placeRotatedB();
        else placeB();
      }
      int x = r.baseX, y = r.baseY;
      for (int i = 0; i < n; ++i) {
        spawn(x, y);
        x += r.stepX;
        y += r.stepY;
      }
      break;
    }
    case 2: {
      if (r.angle != 0 || s.m_byAimed) placeRotatedC();
      else placeC();
      const double c = s.m_byAimed ? AimAngle(r.baseX + w / 2, r.baseY + h / 2, o, s, r) : DirectionAngle(code);
      // The fan is centred on the aim: 3 shots 15 degrees apart start 15 before it, and 2 shots
      // start 7.5 before.
      double hA = c + r.angle - p0 * ((n % 2) ? static_cast<double>(n / 2) : n / 2 - 0.5);
      for (int i = 0; i < n; ++i) {
        Velocity(r, hA, r.speed);
        spawn(r.baseX, r.baseY);
        hA += p0;
      }
      break;
    }
    case 3: {
      Chara* t = patternTarget();
      if (!t) break;
      placeD(*t);
      if (r.angle != 0) Velocity(r, DirectionAngle(code) + r.angle, r.speed);
      const int a = s.m_asPatternParam[1];
      // Every shot draws on the salvo's shared budget, and the remaining lines stop once it
      // reaches 0. Positions are summed in 64 bits and saturated.
      for (int i = 0; i < n && edgeBudget > 0; ++i) {
        long long x = r.baseX + static_cast<long long>(i) * r.stepX, y = r.baseY + static_cast<long long>(i) * r.stepY;
        for (int j = 0; j < a && edgeBudget > 0; ++j, --edgeBudget) {
          spawn(Saturate(x), Saturate(y));
          x += r.volleyStepX;
          y += r.volleyStepY;
        }
      }
      break;
    }
    case 4: {
      placeCentre();
      double e = DirectionAngle(code) + r.angle;
      for (int i = 0; i < n; ++i) {
        Velocity(r, e, r.speed);
        spawn(r.baseX, r.baseY);
        e += 360.0 / n;
      }
      break;
    }
    case 5: {
      Chara* t = patternTarget();
      if (!t) break;
      placeCentre();
      const int cx = Trunc(t->m_rcScreen[0] + t->m_nDrawW / 2 + sx - w / 2 + r.offsetX);
      const int cy = Trunc(t->m_rcScreen[1] + t->m_nDrawH / 2 + sy - h / 2 + r.offsetY);
      // The radius is parameter 0 x 16 pixels, rounded to the nearest pixel; parameter 2 gives 32.
      const double v = p0 * 16;
      double u = DirectionAngle(code) + r.angle;
      for (int i = 0; i < n; ++i) {
        Velocity(r, u, r.speed);
        spawn(Trunc(v * std::cos(u * kDegToRad) + 0.5) + cx, Trunc(v * std::sin(u * kDegToRad) + 0.5) + cy);
        u += 360.0 / n;
      }
      break;
    }
    default: break;
  }
  (void)summon;
}

// --- movement patterns ------------------------------------------------------

namespace {
// Four half-blocks at 2 pixels a tick give 32 ticks. A zero speed gives 0.
int TicksOf(const ShotObject& s, int halfBlocks) {
  if (s.m_dPatternSpeed == 0) return 0;
  return TruncToInt(halfBlocks * 16 / s.m_dPatternSpeed);
}

void Approach(ShotObject& s, Chara& x, double& vx, double& vy) {
  int dir = 0;
  s.UpdateHitRect();
  ComputeApproachSpeed(*s.m_pView, vx, vy, dir, &x, s.ScreenCentreX(), s.ScreenCentreY(), x.ScreenCentreX(),
                       x.ScreenCentreY(), s.m_dPatternSpeed, s.m_bWithScroll, 1, 0);
}

void AimAt(ShotObject& s, Chara* x) {
  if (!x) return;
  Approach(s, *x, s.m_dVX, s.m_dVY);
  if (s.m_bAccel) s.SetAccelComponents(s.m_dCarryX, s.m_dCarryY, s.m_dVX, s.m_dVY);
}

// An accelerating shot takes the new course only at the start tick. After that only its
// acceleration turns, so it curves.
void SteerAt(ShotObject& s, Chara* x) {
  if (!x) return;
  double vx = 0, vy = 0;
  Approach(s, *x, vx, vy);
  if (!s.m_bAccel || s.m_nPatternTick == s.m_nPatternStart) {
    s.m_dVX = vx;
    s.m_dVY = vy;
  }
  if (s.m_bAccel) s.SetAccelComponents(s.m_dCarryX, s.m_dCarryY, vx, vy);
}

Chara* Nearest(ShotObject& s, int kind) {
  auto* list = s.m_pView->CharaKindList(kind);
  if (!list) return nullptr;
  s.UpdateHitRect();
  return s.FindNearestTarget(*list);
}

Chara* LiveTarget(ShotObject& s) { return (s.m_pTarget && !s.m_pTarget->m_bDefeated) ? s.m_pTarget : nullptr; }

// On its first tick the wave scales parameter 0 by 16 in the shot's own definition, sets the phase
// (180 degrees more for m_nDir 0) and saves the perpendicular to the velocity. Later ticks add
// WaveOffsetY along that perpendicular and zero any velocity component that would flip sign.
void Wave(ShotObject& s) {
  StageView& v = *s.m_pView;
  const double D = v.D();
  auto& p = s.m_Def.m_asTrajectoryParam;
  if (s.m_nPatternTick == 0) {
    s.m_nPatternTick = 1;
    // A wave speed of 0 makes no wave (the phase would divide by it).
    if (p[1] == 0) {
      s.m_bPatternDone = 1;
      return;
    }
    p[0] = static_cast<std::int16_t>(p[0] * 16);
    s.m_dWavePhase = D * (p[2] / p[1]);
    if (s.m_nDir == 0) s.m_dWavePhase += 180;
    const double g = WaveOffset(D, p[0], p[1], s.m_dWavePhase, 1, 0);
    double th = std::atan2(s.m_dVY, s.m_dVX);
    if (th < 0) th += 6.283185307179586;
    th = (th * kRadToDegWave - 90) * kDegToRad;
    s.m_dWaveCos = std::cos(th);
    s.m_dWaveSin = std::sin(th);
    s.m_dVX += g * std::cos(th);
    s.m_dVY += g * std::sin(th);
  } else {
    const double g = WaveOffsetY(D, p[0], p[1], s.m_dWavePhase, 1, 0);
    const double ox = s.m_dVX, oy = s.m_dVY;
    s.m_dVX += g * s.m_dWaveCos;
    s.m_dVY += g * s.m_dWaveSin;
    if ((ox > 0 && s.m_dVX < 0) || (ox < 0 && s.m_dVX > 0)) s.m_dVX = 0;
    if ((oy > 0 && s.m_dVY < 0) || (oy < 0 && s.m_dVY > 0)) s.m_dVY = 0;
  }
  if (s.m_bAccel) s.SetAccelComponents(s.m_dCarryX, s.m_dCarryY, s.m_dVX, s.m_dVY);
}
}  // namespace

// Trajectory 0, trajectories 10 and above, and a finished pattern do nothing. The pattern speed is
// set on tick 0, except for the wave, which returns before the tick advances.
void RunShotMovePattern(ShotObject& s) {
  const int traj = s.m_Def.m_byTrajectory;
  if (traj == 0 || traj >= 10 || s.m_bPatternDone) return;
  StageView& v = *s.m_pView;
  const auto& p = s.m_Def.m_asTrajectoryParam;
  if (s.m_nPatternTick == 0 && traj != 8)
    s.m_dPatternSpeed = (s.m_Def.m_sSpeed + s.m_Def.m_sSpeedStep * s.m_sCopyIndex) * 0.1 / v.D();
  switch (traj) {
    case 1:
    case 2:
    case 3: {
      // The aim is taken on the one tick that equals the start: a shot
      // flying backwards (a negative speed gives a negative start) never
      // takes it and keeps the course it was fired on.
      const int start = p[0] == 0 ? 0 : TicksOf(s, p[0]);
      if (s.m_nPatternTick == start) {
        if (traj == 1) AimAt(s, v.PlayingHero());
        else if (traj == 2) AimAt(s, Nearest(s, p[1]));
        else AimAt(s, LiveTarget(s));
        s.m_bPatternDone = 1;
      }
      break;
    }
    case 4:
    case 5:
    case 6:
    case 7: {
      if (s.m_nPatternTick == 0) {
        // If the end parameter is 0, the pattern ends on tick 0 and never steers.
        s.m_nPatternStart = TicksOf(s, p[0]);
        s.m_nPatternEnd = p[1] == 0 ? 0 : TicksOf(s, p[1]);
      }
      if (s.m_nPatternTick >= s.m_nPatternEnd) {
        s.m_bPatternDone = 1;
        break;
      }
      if (s.m_nPatternTick >= s.m_nPatternStart) {
        // Trajectories 5 and 7 both steer at the nearest character of the kind given in parameter
        // 2.
        if (traj == 4) SteerAt(s, v.PlayingHero());
        else if (traj == 6) SteerAt(s, LiveTarget(s));
        else SteerAt(s, Nearest(s, p[2]));
      }
      break;
    }
    case 8:
      Wave(s);
      return;
    case 9: {
      const int start = TicksOf(s, p[0]);
      // The vertical velocity becomes the shot's vertical speed, which Step then accelerates on
      // every tick.
      if (s.m_nPatternTick >= start) {
        s.m_dSpeedY = s.m_dVY;
        s.m_bFlying = 0;
        s.m_bPatternDone = 1;
      }
      break;
    }
    default: break;
  }
  ++s.m_nPatternTick;
}

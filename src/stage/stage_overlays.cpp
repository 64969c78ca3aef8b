// Marks drawn over the stage for the project's author and player: the
// visible ranges of the characters' distance conditions and the hero's
// boxes in colour.
#include <algorithm>

#include "gfx/effects.h"
#include "gfx/gfx.h"
#include "project/system_data.h"
#include "stage/stage_scene.h"

namespace {
constexpr int kDistanceCondition = 7;
constexpr int kFirstOverlayColour = 208;  // eight colours of four palette entries each

// The palette number of colour index i (0..7; a larger index from the data
// is held to the last colour).
int OverlayColour(int index) { return kFirstOverlayColour + 4 * std::clamp(index, 0, 7); }
}  // namespace

bool StageScene::PaletteBlinks() {
  // In 8-bit DirectDraw the cycling palette makes the colours blink.
  return lpDDCon && nDDBpp == 8 && Sys().m_bColourAnim8;
}

void StageScene::DrawRangeOverlay(DDSURFACEDATA* dst) {
  if (!PaletteBlinks() && ++m_nRangeCycle > 31) m_nRangeCycle = 0;
  auto eachChara = [&](auto&& f) {
    for (auto& list : m_CharaByKind)
      for (Chara* c : list) {
        if (!c || c->m_bDefeated || !c->m_bOnScreen) continue;
        f(*c);
      }
  };
  // The characters' appearance conditions, then their flows' conditions,
  // each in one fill batch.
  DDBeginRectBatch();
  eachChara([&](Chara& c) {
    if (c.m_Def.m_byCondOnce && c.m_byFlag) return;
    for (const Condition& cond : c.m_Def.m_vecConditions)
      if (cond.m_byKind == kDistanceCondition) DrawRangeShape(dst, c, cond);
  });
  DDEndRectBatch();
  DDBeginRectBatch();
  eachChara([&](Chara& c) {
    for (const FlowDef& flow : c.m_Def.m_vecFlows) {
      if (flow.m_byCondLatch && c.m_byFlag) continue;
      for (const Condition& cond : flow.m_vecConditions)
        if (cond.m_byKind == kDistanceCondition) DrawRangeShape(dst, c, cond);
    }
  });
  DDEndRectBatch();
}

int StageScene::DrawRangeShape(DDSURFACEDATA* dst, Chara& c, const Condition& cond) {
  // Display setting (left source): 0 not shown, 1 shown, 2 only when the editor started the program.
  if (cond.m_byLeftSource == 0 || (cond.m_byLeftSource == 2 && !SceneVals().editorTest)) return 0;
  if (!c.m_bPresent) {
    if (!cond.m_byRightSource) return 0;  // shown even while not present
    c.UpdateHitRect();
  }
  if (c.m_Def.m_byTransparent && !cond.m_byRightWhose) return 0;  // shown even while hidden
  int colour = OverlayColour(cond.m_byLeftItem);
  if (!PaletteBlinks()) colour += m_nRangeCycle / 8;
  const long long wide = static_cast<long long>(cond.m_nValue) * 16 + cond.m_sRightVarIndex;
  const int r = static_cast<int>(std::clamp<long long>(wide, -(1LL << 20), 1LL << 20));
  const bool right = c.m_nDir == 1;
  const int shape = cond.m_byDistShape;
  if (shape <= 5) {
    int back = r, forward = r, whole = 1;
    if (shape % 3 == 1) back = right ? 0 : r, forward = right ? r : 0, whole = 0;
    if (shape % 3 == 2) back = right ? r : 0, forward = right ? 0 : r, whole = 0;
    int low = 0, high = 0;
    if (shape < 3) {
      RangeInterval(low, high, c.m_rcScreen[0], c.m_nDrawW, back, forward, whole);
      DDFillRect(dst, low, 0, 1, 480, static_cast<DWORD>(colour));
      DDFillRect(dst, high, 0, 1, 480, static_cast<DWORD>(colour));
    } else {
      RangeInterval(low, high, c.m_rcScreen[1], c.m_nDrawH, back, forward, whole);
      DDFillRect(dst, 0, low, 640, 1, static_cast<DWORD>(colour));
      DDFillRect(dst, 0, high, 640, 1, static_cast<DWORD>(colour));
    }
    return 1;
  }
  if (shape != 6) return 0;
  const int cx = c.m_rcScreen[0] + c.m_nDrawW / 2, cy = c.m_rcScreen[1] + c.m_nDrawH / 2;
  if (lpDDCon && r >= 65) {
    // DirectDraw: a circle of radius 64 stretched onto the 2r square.
    if (!HasPicture(&m_RangeWork) && !DDCreateSurface(&m_RangeWork, 129, 129, 1, 0, 0, 0, 0)) return 0;
    DDFillColor(&m_RangeWork, dwTransmitPixel);  // cleared to the transparent colour
    DDCircle(&m_RangeWork, 64, 64, 64, static_cast<DWORD>(colour));
    DDBlt3D(dst, cx - r, cy - r, 2 * r, 2 * r, &m_RangeWork, 0, 0, 129, 129, 1);
  } else {
    DDCircle(dst, cx, cy, r, static_cast<DWORD>(colour));
  }
  return 1;
}

void StageScene::DrawHeroBoxes(DDSURFACEDATA* dst, Hero& h) {
  const bool blinks = PaletteBlinks();
  for (BoxOverlayEntry& e : h.m_BoxOverlay) {
    if (e.mode == 0) continue;
    const int x = h.m_rcScreen[0] + h.m_nOfsX + e.x, y = h.m_rcScreen[1] + h.m_nOfsY + e.y;
    const int colour = blinks ? e.colour : e.colour + e.blink / 8;
    if (++e.blink >= 32) e.blink = 0;
    if (e.mode == 1) DDFillRect(dst, x, y, e.width, e.height, static_cast<DWORD>(colour));
    else if (e.mode == 2) DDFrameRect(dst, x, y, e.width, e.height, 1, static_cast<DWORD>(colour));
  }
}

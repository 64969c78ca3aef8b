#include "flow/screen_effects.h"

#include <algorithm>
#include <cmath>

#include "core/numeric.h"
#include "gfx/effects.h"
#include "gfx/gfx.h"
#include "stage/hero.h"
#include "stage/stage_scene.h"

namespace {

constexpr int kW = 640, kH = 480;
constexpr DWORD kGap = 16;  // palette colour of what an effect uncovers

bool HasPixels(const DDSURFACEDATA& sd) {
  return ((sd.lpDD && sd.lpDD->lpSurface) || (sd.lpDT && (sd.lpDT->lpSurface || sd.lpDT->lpTexture))) &&
         sd.nWidth > 0 && sd.nHeight > 0;
}

// A count from the record used as a divisor or size: below 1 counts as 1.
int AtLeast1(int v) { return v < 1 ? 1 : v; }

// Offsets, sizes and radii from effect values are kept to a range far past
// the screen, so that nothing downstream overflows or loops for ever.
constexpr int kFar = 4096;
double BoundedDouble(double v) { return std::clamp<double>(std::isnan(v) ? 0 : v, -kFar, kFar); }
int Bounded(double v) { return static_cast<int>(BoundedDouble(v)); }
int Bounded(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, -kFar, kFar)); }

// ceil(a / n) for a > 0, n >= 1.
int CeilDiv(int a, int n) { return (a + n - 1) / n; }

}  // namespace

// The handlers, indexed by the record's kind. Each draws with the state it
// has and, unless paused, advances it; 1 when the effect has finished.
struct ScreenEffectHandlers {
  ScreenEffectPlayer& p;
  ScreenEffectRunner& r;
  DDSURFACEDATA* bb;  // may be null: nothing drawn
  int paused;

  int P(int i) const { return r.m_nParam[static_cast<std::size_t>(i)]; }
  int D() const { return r.m_nLimit; }

  // The stage picture into work surface i; null when there is nothing to draw on.
  DDSURFACEDATA* Capture(int i) {
    if (!bb) return nullptr;
    DDSURFACEDATA* w = p.Work(i);
    if (!w) return nullptr;
    DDBltFast(w, 0, 0, kW, kH, bb, 0, 0, 0);
    return w;
  }
  void Clear() { DDFillRect(bb, 0, 0, kW, kH, kGap); }
  struct AlphaScope {
    AlphaScope() { DDSetAlphaOp(1); }
    ~AlphaScope() { DDResetAlphaOp(); }
  };

  // The hero's centre on the screen (the screen centre without a hero).
  void HeroCentre(int& cx, int& cy) const {
    cx = kW / 2;
    cy = kH / 2;
    if (Hero* h = p.m_view.PlayingHero()) {
      cx = Bounded(std::int64_t{h->ScreenCentreX()});
      cy = Bounded(std::int64_t{h->ScreenCentreY()});
    }
  }

  int StepBetween(int a, int b) { return paused ? 0 : r.Step(a, b); }

  int Move() {
    if (DDSURFACEDATA* w = Capture(0)) {
      AlphaScope a;
      Clear();
      DDBltFast(bb, Bounded(std::int64_t{r.m_nA}), Bounded(std::int64_t{r.m_nB}), kW, kH, w, 0, 0, 0);
    }
    if (paused) return 0;
    if (D() < 1) return 1;
    const double d = D();
    r.m_nA = TruncToInt((static_cast<double>(P(3)) - P(1)) / d * r.m_dCurrent + P(1));
    r.m_nB = TruncToInt(r.m_dCurrent * (static_cast<double>(P(4)) - P(2)) / d + P(2));
    return r.Step(0, D());
  }

  int Vibrate(bool vertical) {
    const int o = Bounded(r.m_dOffset);
    if (DDSURFACEDATA* w = Capture(0)) {
      AlphaScope a;
      if (vertical) {
        Clear();
        DDBltFast(bb, 0, o, kW, kH, w, 0, 0, 0);
      } else {
        if (o > 0) DDFillRect(bb, 0, 0, o, kH, kGap);
        else if (o < 0) DDFillRect(bb, kW + o, 0, -o, kH, kGap);
        DDBltFast(bb, o, 0, kW, kH, w, 0, 0, 0);
      }
    }
    if (paused) return 0;
    if (D() < 1) return 1;
    const double amp = P(1);
    const double speed = static_cast<double>(P(2)) * P(1) * 4 / (static_cast<double>(D()) * 6);
    if (r.m_nA == 0) {
      r.m_dOffset += speed;
      if (r.m_dOffset >= amp) {
        r.m_dOffset = amp;
        r.m_nA = 1;
      }
    } else {
      r.m_dOffset -= speed;
      if (r.m_dOffset <= -amp) {
        r.m_dOffset = -amp;
        r.m_nA = 0;
      }
    }
    return r.Step(0, D());
  }

  int Split(bool columns) {
    const int n = AtLeast1(P(3));
    const int band = CeilDiv(columns ? kW : kH, n);
    if (DDSURFACEDATA* w = Capture(0)) {
      AlphaScope a;
      Clear();
      DDBltSplit(bb, 0, 0, kW, kH, band, Bounded(r.m_dCurrent), w, 0, 0, 0, columns ? 1 : 0);
    }
    return StepBetween(P(1), P(2));
  }

  int Wave(bool columns) {
    if (DDSURFACEDATA* w = Capture(0)) {
      AlphaScope a;
      Clear();
      // The amplitude keeps its fraction: each row's shift is rounded from it.
      // A roughness below 1 draws no band: the screen shows the gap colour.
      DDBltWave(bb, 0, 0, kW, kH, std::clamp(P(3), -kFar, kFar), BoundedDouble(r.m_dCurrent), r.m_nA,
                std::min(P(4), kFar), w, 0, 0, 0, columns ? 1 : 0);
    }
    if (paused) return 0;
    if (++r.m_nA >= 360) r.m_nA = 0;
    return r.Step(P(1), P(2));
  }

  int Blink() {
    if (bb && !r.m_nB) {
      if (auto* scene = dynamic_cast<StageScene*>(&p.m_view)) {
        scene->DrawBackground(bb, 0);
        scene->DrawBackground(bb, 1);
      }
    }
    if (paused) return 0;
    if (++r.m_nA >= P(1)) {
      r.m_nA = 0;
      r.m_nB = !r.m_nB;
    }
    return r.Step(0, D());
  }

  int Rotate() {
    if (DDSURFACEDATA* w = Capture(1)) {
      AlphaScope a;
      Clear();
      DDBltRotate(bb, kW / 2, kH / 2, kW, kH, kW / 2, kH / 2, TruncToInt(std::clamp(r.m_dCurrent, -1e9, 1e9)), w, 0, 0, 0);
    }
    return StepBetween(P(1), P(2));
  }

  int Circle() {
    if (DDSURFACEDATA* w = Capture(0)) {
      int cx, cy;
      HeroCentre(cx, cy);
      AlphaScope a;
      Clear();
      // The span loop runs over the radius: past the screen's diagonal nothing
      // changes. A roughness below 1 draws no span: the screen shows the gap colour.
      DDBltCircle(bb, cx, cy, std::max(cx, kW - cx), std::max(cy, kH - cy), std::max(0, Bounded(r.m_dCurrent)),
                  std::min(P(3), kFar), w, cx, cy, 0);
    }
    return StepBetween(P(1), P(2));
  }

  int Zoom() {
    if (DDSURFACEDATA* w = Capture(2)) {
      const double s = r.m_dCurrent / kW;
      AlphaScope a;
      if (s >= 1) {
        // The area 640/s x 480/s around the hero (kept on the screen) fills the screen.
        const int aw = std::max(1, TruncToInt(kW / s)), ah = std::max(1, TruncToInt(kH / s));
        int cx, cy;
        HeroCentre(cx, cy);
        const int left = std::clamp(cx - aw / 2, 0, kW - aw), top = std::clamp(cy - ah / 2, 0, kH - ah);
        DDBlt3D(bb, 0, 0, kW, kH, w, left, top, aw, ah, 0);
      } else {
        Clear();
        const int dw = Bounded(kW * s), dh = Bounded(kH * s);
        if (dw > 0 && dh > 0) DDBlt3D(bb, (kW - dw) / 2, (kH - dh) / 2, dw, dh, w, 0, 0, kW, kH, 0);
      }
    }
    return StepBetween(P(1), P(2));
  }

  int Lens() {
    if (bb) {
      if (DDSURFACEDATA* w = p.Work(1)) {
        int cx, cy;
        HeroCentre(cx, cy);
        cx = Bounded(std::int64_t{cx} + P(3));
        cy = Bounded(std::int64_t{cy} + P(4));
        // Radius: the diagonal of the larger distance to the farther screen edges.
        const int ex = std::max(std::abs(cx), std::abs(kW - cx)), ey = std::max(std::abs(cy), std::abs(kH - cy));
        const int R = TruncToInt(std::sqrt(2.0) * std::max(ex, ey));
        DDFill(w, kGap);
        DDBltFast(w, 0, 0, kW, kH, bb, 0, 0, 0);
        AlphaScope a;
        DDBltLens(bb, cx, cy, R, std::max(0, Bounded(r.m_dCurrent)), w, cx, cy, 0, 0, nullptr);
      }
    }
    return StepBetween(P(1), P(2));
  }

  int Mosaic() {
    if (DDSURFACEDATA* w = Capture(1)) {
      AlphaScope a;
      DDBltMosaic(bb, 0, 0, kW, kH, std::clamp(Bounded(r.m_dCurrent), 1, kW), w, 0, 0, 0, nullptr);
    }
    return StepBetween(P(1), P(2));
  }

  int Run(int kind) {
    switch (kind) {
      case 0:
        // No effect: the virtual back buffer goes off; it never finishes on its own.
        p.VirtualBuffer(0);
        return 0;
      case 1: return Move();
      case 2: return Vibrate(false);
      case 3: return Vibrate(true);
      case 4: return Split(false);
      case 5: return Split(true);
      case 6: return Wave(false);
      case 7: return Wave(true);
      case 8: return Blink();
      case 9: return Rotate();
      case 10: return Circle();
      case 11: return Zoom();
      case 12: return Lens();
      case 13: return Mosaic();
      default:
        // A kind outside the table has no handler: it ends at once.
        return 1;
    }
  }
};

ScreenEffectPlayer::ScreenEffectPlayer(StageView& view) : m_view(view) {}

ScreenEffectPlayer::~ScreenEffectPlayer() {
  if (!bDDInit) return;
  // A stage that ends during an effect leaves the drawing as it found it.
  if (!m_Runner.Idle()) VirtualBuffer(0);
  for (auto& w : m_Work)
    if (HasPixels(w)) DDReleaseSurface(&w);
}

DDSURFACEDATA* ScreenEffectPlayer::Target() const {
  if (m_pTarget) return m_pTarget;
  return bDDInit ? &BackBuffer : nullptr;
}

DDSURFACEDATA* ScreenEffectPlayer::Work(int i) {
  if (!bDDInit || i < 0 || i >= static_cast<int>(m_Work.size())) return nullptr;
  DDSURFACEDATA& w = m_Work[static_cast<std::size_t>(i)];
  if (!HasPixels(w)) {
    DDReleaseSurface(&w);
    if (!DDCreateSurface(&w, kW, kH, 0, 0, 0, 0, 0)) return nullptr;
    w.szName = "ScreenEffectWork";
  }
  return &w;
}

void ScreenEffectPlayer::VirtualBuffer(int on) {
  if (!lpDTCon) return;
  if (on) {
    if (!lpDTCon->bVirtual) DDSetVirBackBuffer(TRUE);
  } else if (lpDTCon->bVirtual) {
    DDSetVirBackBuffer(FALSE);
  }
}

void ScreenEffectPlayer::Start(int id, int mode, int loop) {
  m_Runner.Start(id, mode, loop);
  VirtualBuffer(m_Runner.Idle() ? 0 : 1);
}

void ScreenEffectPlayer::Finish() {
  m_Runner = ScreenEffectRunner{};
  VirtualBuffer(0);
}

void ScreenEffectPlayer::Run(int paused) {
  if (m_Runner.Idle()) return;
  ScreenEffectHandlers h{*this, m_Runner, Target(), paused};
  if (h.Run(m_Runner.Kind()) == 1) Finish();
}

// Palette operations of 8-bit mode and the timed screen fades.
#include <cmath>

#include "core/numeric.h"
#include "core/report.h"
#include "gfx/pixel_route.h"

using namespace gfx_detail;

namespace {

// The four fade angles in degrees, kept between calls.
struct FadeAngles {
  double outD3D = 90, outDD = 90, inD3D = 0, inDD = 0;
};
FadeAngles g_fade;

// One frame of a fixed-function fade: black with the given alpha over the
// whole back buffer. False when the scene or the render target cannot be set.
bool DrawFadeQuad(int alpha) {
  DDSURFACEDATA* bb = &BackBuffer;
  DDRedirectBackBuffer(&bb);
  if (!HasDT(bb)) return false;
  if (!DDBeginScene()) return false;
  if (!DDSetRenderTarget(bb)) return false;
  video::Vertex v[4];
  BuildQuad(v, 0, 0, bb->nWidth, bb->nHeight, 0, 0, bb->nWidth, bb->nHeight, bb->nTexWidth, bb->nTexHeight,
            std::uint32_t(alpha & 0xFF) << 24);
  video::StageState st;
  st.colorOp = st.alphaOp = D3DTOP_SELECTARG1;
  st.colorArg1 = st.alphaArg1 = video::StageArg::Diffuse;
  st.alphaBlend = true;
  D3D()->DrawQuads(nullptr, v, 1, st);
  RestoreDefaultTarget();
  return true;
}

// Draws the fade at angle a (degrees; 90 = the picture, 0 = the colour).
bool DrawFade(double a, Palette256& out, int first, int last, BYTE r, BYTE g, BYTE b, const Palette256& src) {
  const double rad = a * kPi / 180;
  if (lpDTCon) return DrawFadeQuad(255 - TruncToInt(255 * std::sin(rad)));
  if (!lpDDCon) return false;
  const int level = TruncToInt(256 * std::sin(rad));
  if (nDDBpp == 8) {
    DDBlendPalette(out, first, last, level, r, g, b, src);
    int f = std::clamp(first, 0, 255), l = std::clamp(last, 0, 255);
    if (f <= l) {
      if (auto* dd = DDraw()) dd->SetPalette(f, l - f + 1, &out[std::size_t(f)]);
    }
  } else {
    DDFade_UnPal(&BackBuffer, level, r, g, b, &DDWorkSD);
  }
  return true;
}

void SaveScreen() {
  if (lpDDCon && nDDBpp != 8) DDBltFast(&DDWorkSD, 0, 0, BackBuffer.nWidth, BackBuffer.nHeight, &BackBuffer, 0, 0, 0);
}

// A step that is not positive would never end the fade: it ends at once.
bool StepEndsAtOnce(double step) { return !(step > 0); }

}  // namespace

void DDBlendPalette(Palette256& out, int first, int last, int level, BYTE bRed, BYTE bGreen, BYTE bBlue,
                    const Palette256& src) {
  first = std::max(first, 0);
  last = std::min(last, 255);
  for (int i = first; i <= last; ++i) {
    const auto& s = src[std::size_t(i)];
    auto& o = out[std::size_t(i)];
    o.r = BYTE((s.r * level + bRed * (256 - level)) >> 8);
    o.g = BYTE((s.g * level + bGreen * (256 - level)) >> 8);
    o.b = BYTE((s.b * level + bBlue * (256 - level)) >> 8);
    o.flags = 1;
  }
}

void DDRotatePalette(Palette256& out, int first, int last, int shift, int direction, const Palette256& src) {
  if (nDDBpp != 8 && nDDBpp != 16 && nDDBpp != 32) return;
  Palette256 copy = src;  // out and src may be the same palette
  out = copy;
  if (first < 0 || last > 255 || first > last) return;
  const int n = last - first + 1;
  int k = shift % n;
  if (k < 0) k += n;
  if (direction == 1) k = (n - k) % n;
  else if (direction != 0) return;
  for (int i = 0; i < n; ++i) out[std::size_t(first + (i + k) % n)] = copy[std::size_t(first + i)];
}

BOOL DDFadeOut(Palette256& out, int first, int last, BYTE bRed, BYTE bGreen, BYTE bBlue, double step,
               const Palette256& src, int bImmediate) {
  double& a = lpDTCon ? g_fade.outD3D : g_fade.outDD;
  if (!lpDTCon && a == 90) SaveScreen();
  if (bImmediate || StepEndsAtOnce(step)) a = 0;
  if (!DrawFade(a, out, first, last, bRed, bGreen, bBlue, src) && lpDTCon) return FALSE;
  if (a > 0) {
    a -= step;
    if (a < 0) a = 0;
    return FALSE;
  }
  a = 90;
  return TRUE;
}

BOOL DDFadeIn(Palette256& out, int first, int last, BYTE bRed, BYTE bGreen, BYTE bBlue, double step,
              const Palette256& src, int bImmediate) {
  double& a = lpDTCon ? g_fade.inD3D : g_fade.inDD;
  if (!lpDTCon && a == 0) SaveScreen();
  if (bImmediate || StepEndsAtOnce(step)) a = 90;
  if (!DrawFade(a, out, first, last, bRed, bGreen, bBlue, src) && lpDTCon) return FALSE;
  if (a < 90) {
    a += step;
    if (a > 90) a = 90;
    return FALSE;
  }
  a = 0;
  return TRUE;
}

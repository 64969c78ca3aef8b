// Turning a picture about a pivot: one turned textured quad, or a mapping of
// pixels in 10-bit fixed point.
#include <cmath>

#include "core/numeric.h"
#include "gfx/pixel_route.h"

using namespace gfx_detail;

namespace {

// Fills the source's vertex buffer with the w by h rectangle turned by nAngle degrees about (px,
// py), then draws it at once as a strip. The pivot lands at x + px - w / 2, e.g. w = 64 and px =
// 32 put it at x, less the half pixel.
BOOL RotateQuad(DDSURFACEDATA* dst, int x, int y, int w, int h, int px, int py, int nAngle, DDSURFACEDATA* src, int sx,
                int sy, int sw, int sh) {
  const float a = float(nAngle * kPi / 180);
  const float s = std::sin(a), c = std::cos(a);
  // A size of 0 or below divides by 1, leaving texture coordinates in texels.
  const float tw = float(src->nTexWidth > 0 ? src->nTexWidth : 1), th = float(src->nTexHeight > 0 ? src->nTexHeight : 1);
  const float ox = float(x + (px - (w >> 1))) - 0.5f, oy = float(y + (py - (h >> 1))) - 0.5f;
  // The corners run top-left, bottom-left, top-right, bottom-right, the order the strip needs for
  // two triangles. The far edges sit at w and h, covering whole pixels.
  const int corners[4][2] = {{-px, -py}, {-px, h - py}, {w - px, -py}, {w - px, h - py}};
  const int tex[4][2] = {{sx, sy}, {sx, sy + sh}, {sx + sw, sy}, {sx + sw, sy + sh}};
  auto& vb = src->lpDT->vb;
  for (int k = 0; k < 4; ++k) {
    const float dx = float(corners[k][0]), dy = float(corners[k][1]);
    // With y pointing down, a positive angle turns the picture clockwise on screen.
    const float X = dx * c - dy * s, Y = dx * s + dy * c;
    // Coordinates are scaled by the texture's size, which may exceed the picture: sx = 0, sw = 32
    // and tw = 64 give u from 0 to 0.5.
    vb[std::size_t(k)] = {ox + X, oy + Y, 0.0f, 1.0f, lpDTCon->dwDiffuse, float(tex[k][0]) / tw, float(tex[k][1]) / th};
  }
  video::StageState st = QuadStage(lpDTCon->nColorOp, lpDTCon->nAlphaOp);
  DrawSourceQuad(dst, src, st, true);
  return TRUE;
}

}  // namespace

BOOL DDBltRotate(DDSURFACEDATA* lpDst, int x, int y, int nWidth, int nHeight, int px, int py, int nAngle,
                 DDSURFACEDATA* lpSrc, int sx, int sy, DWORD flags) {
  const int w = nWidth, h = nHeight;
  int msx = sx, msy = sy, msw = w, msh = h;
  if (lpDTCon) {
    if (!lpDst || !lpSrc) return TRUE;
    // The mirroring happens before the route is chosen, so both routes read the same rectangle.
    // Without lpDTCon the lengths stay positive and MirroredAt reads forward.
    DDMirrorRect(lpSrc, &msx, &msy, &msw, &msh);
    lpDst = Resolved(lpDst);
    lpSrc = Resolved(lpSrc);
    if (!HasDT(lpDst) || !HasDT(lpSrc)) return TRUE;
    if (QuadRoute(lpDst, lpSrc)) return RotateQuad(lpDst, x, y, w, h, px, py, nAngle, lpSrc, msx, msy, msw, msh);
  }
  LockedArea d, s;
  // A failed lock is the only case that returns FALSE.
  if (!LockPair(d, lpDst, s, lpSrc)) return FALSE;
  const int bpp = d.lock.m_nBytesPerPixel;
  // Mismatched or unsupported depths draw nothing. 8-bit surfaces are taken only without lpDTCon.
  if (!RouteDepth(bpp, true) || s.lock.m_nBytesPerPixel != bpp) return TRUE;
  if (w <= 0 || h <= 0) return TRUE;
  const bool fsBack = lpDTCon && bpp == 2 && DDIsFullscreenBackBuffer(Resolved(lpDst));
  const double a = nAngle * kPi / 180;
  // sin and cos in 10-bit fixed point; at 90 degrees S is 1024 and C truncates to 0.
  const std::int64_t S = TruncToInt(std::sin(a) * 1024), C = TruncToInt(std::cos(a) * 1024);
  std::int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
  // The corners are the first and last pixels relative to the pivot. Turned forward, they bound
  // where the picture lands, in a frame where the pivot sits at (px, py).
  const std::int64_t corners[4][2] = {{-px, -py}, {std::int64_t(w) - px - 1, -py}, {-px, std::int64_t(h) - py - 1},
                                      {std::int64_t(w) - px - 1, std::int64_t(h) - py - 1}};
  for (const auto& k : corners) {
    std::int64_t X = px + ((k[0] * C - k[1] * S) >> 10), Y = py + ((k[0] * S + k[1] * C) >> 10);
    minX = std::min(minX, X);
    maxX = std::max(maxX, X);
    minY = std::min(minY, Y);
    maxY = std::max(maxY, Y);
  }
  // The inverse turn maps each target pixel back to one source pixel, so the turned picture has no
  // holes.
  const std::int64_t S2 = TruncToInt(std::sin(-a) * 1024), C2 = TruncToInt(std::cos(-a) * 1024);
  // Only rows and columns that land on the target are walked.
  const std::int64_t r0 = std::max<std::int64_t>(minY - 2, std::int64_t(py) - y);
  const std::int64_t r1 = std::min<std::int64_t>(maxY + 2, std::int64_t(py) - y + d.h);
  const std::int64_t q0 = std::max<std::int64_t>(minX - 2, std::int64_t(px) - x);
  const std::int64_t q1 = std::min<std::int64_t>(maxX + 2, std::int64_t(px) - x + d.w);
  for (std::int64_t r = r0; r < r1; ++r) {
    const std::int64_t dy = r - py;
    const std::int64_t ty = y + dy;
    if (ty < 0 || ty >= d.h) continue;
    for (std::int64_t q = q0; q < q1; ++q) {
      const std::int64_t dx = q - px;
      const std::int64_t tx = x + dx;
      if (tx < 0 || tx >= d.w) continue;
      const std::int64_t u = px + ((dx * C2 - dy * S2) >> 10), v = py + ((dx * S2 + dy * C2) >> 10);
      if (u < 0 || u >= w || v < 0 || v >= h) continue;
      // u and v are offsets in the rectangle; MirroredAt turns them into source coordinates.
      const int cx = MirroredAt(msx, msw, int(u)), cy = MirroredAt(msy, msh, int(v));
      if (!s.Inside(cx, cy)) continue;
      std::uint32_t p = GetPx(s.lock, cx, cy);
      // Keyed texels are transparent black in fixed-function textures, so the
      // route's own transparency test is used rather than the transmit pixel.
      if (flags == 1 && SourceTransparent(p, bpp)) continue;
      // The full-screen back buffer takes the doubled green, as PackOut writes it.
      if (fsBack) p = BackColorBits.Pack(ColorBits.R(p), ColorBits.G(p) * 2, ColorBits.B(p), 0);
      SetPx(d.lock, int(tx), int(ty), p);
    }
  }
  return TRUE;
}

// Showing a source through a circle: a stack of span blits, or a lens that
// magnifies toward its centre (locked pixels).
#include <cmath>
#include <limits>

#include "gfx/pixel_route.h"

using namespace gfx_detail;

static_assert(std::numeric_limits<long double>::digits >= 64,
              "the lens is computed in x87 extended precision (64-bit mantissa)");

namespace {

// Half width of the span at row offset t: floor(sqrt(r^2 - t^2)), below r.
int HalfWidth(std::int64_t r, std::int64_t t) {
  std::int64_t v = r * r - t * t;
  if (v < 0) v = 0;  // a row past the circle has no width
  std::int64_t hw = std::int64_t(std::floor(std::sqrt(double(v))));
  if (hw >= r) hw = r - 1;
  return int(hw);
}

}  // namespace

void DDBltCircle(DDSURFACEDATA* lpDst, int cx, int cy, int halfW, int halfH, int r, int band, DDSURFACEDATA* lpSrc,
                 int scx, int scy, DWORD flags) {
  if (r <= 0 || band <= 0 || !lpDst || !lpSrc) return;
  DDResolveAlias(&lpDst);
  DDResolveAlias(&lpSrc);
  const std::int64_t left = std::max<std::int64_t>(std::int64_t(scx) - halfW, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t(scx) + halfW, lpSrc->nWidth);
  auto span = [&](std::int64_t t, int k, int hw) {
    std::int64_t sl = std::int64_t(scx) - hw, dl = std::int64_t(cx) - hw, n = 2 * std::int64_t(hw);
    if (sl < left) {
      n -= left - sl;
      dl += left - sl;
      sl = left;
    }
    if (sl + n >= right) n = right - sl;
    if (n <= 0) return;
    if (lpDTCon)
      DDBlt3D(lpDst, int(dl), int(cy + t), int(n), k, lpSrc, int(sl), int(scy + t), int(n), k, flags);
    else
      DDBltFast(lpDst, int(dl), int(cy + t), int(n), k, lpSrc, int(sl), int(scy + t), flags);
  };
  SpriteBatch::Begin(FALSE);
  if (band == 1) {
    for (std::int64_t t = std::int64_t(r) - 1; t >= -std::int64_t(r); --t) {
      if (t >= halfH) continue;
      if (t < -std::int64_t(halfH)) break;
      span(t, 1, HalfWidth(r, t));
    }
  } else {
    std::int64_t t = std::int64_t(r) - band;
    while (t >= -std::int64_t(r)) {
      if (t >= halfH) {
        t -= band;
        continue;
      }
      if (t + band <= -std::int64_t(halfH)) break;
      if (t + band > halfH)
        t = std::int64_t(halfH) - band;
      else if (t < -std::int64_t(halfH))
        t = -std::int64_t(halfH);
      span(t, band, HalfWidth(r, t + (band >> 1)));
      t -= band;
    }
  }
  SpriteBatch::End();
}

BOOL DDBltLens(DDSURFACEDATA* lpDst, int cx, int cy, int R, int m, DDSURFACEDATA* lpSrc, int scx, int scy,
               DWORD flags, int bClear, const int* lpTint) {
  if (m < 0 || R < 0) return FALSE;
  // In 64 bits (and the square root in double): m^2 + R^2 overflows an int.
  const std::int64_t K = std::int64_t(std::sqrt(double(m) * m + double(R) * R));
  if (m >= K) return FALSE;
  if (!lpDst || !lpSrc) return FALSE;
  DDSURFACEDATA* dst = Resolved(lpDst);
  LockedArea d, s;
  if (!LockPair(d, lpDst, s, lpSrc)) return FALSE;
  const int bpp = d.lock.m_nBytesPerPixel;
  if (!RouteDepth(bpp, true) || s.lock.m_nBytesPerPixel != bpp) return TRUE;
  const bool fsBack = lpDTCon && bpp == 2 && DDIsFullscreenBackBuffer(dst);
  const bool tint = TintApplies(lpTint);
  const bool clear = lpDTCon && bpp == 4 && bClear;
  const std::int64_t RR = std::int64_t(R) * R;
  const long double KK = (long double)K * (long double)K;
  // Only the rows and columns of the square that lie on the target.
  const std::int64_t i0 = std::max<std::int64_t>(-std::int64_t(R), -std::int64_t(cy));
  const std::int64_t i1 = std::min<std::int64_t>(R, std::int64_t(d.h) - 1 - cy);
  const std::int64_t j0 = std::max<std::int64_t>(-std::int64_t(R), -std::int64_t(cx));
  const std::int64_t j1 = std::min<std::int64_t>(R, std::int64_t(d.w) - 1 - cx);
  for (std::int64_t i = i0; i <= i1; ++i) {
    const int ty = int(cy + i);
    for (std::int64_t j = j0; j <= j1; ++j) {
      const int tx = int(cx + j);
      if (i * i + j * j > RR) {
        if (clear) SetPx(d.lock, tx, ty, 0);
        continue;
      }
      const long double dd = sqrtl(KK - (long double)(i * i) - (long double)(j * j));
      std::int64_t ro = i, co = j;
      if (dd != 0) {
        const long double rv = (long double)i * m / dd + 0.5L, cv = (long double)j * m / dd + 0.5L;
        // Far beyond any surface: the source point is outside whatever it is.
        if (fabsl(rv) > 1e9L || fabsl(cv) > 1e9L) {
          if (clear) SetPx(d.lock, tx, ty, 0);
          continue;
        }
        ro = std::int64_t(rv);  // truncation toward zero
        co = std::int64_t(cv);
      }
      const std::int64_t sxp = scx + co, syp = scy + ro;
      if (sxp < 0 || syp < 0 || sxp >= s.w || syp >= s.h) {
        if (clear) SetPx(d.lock, tx, ty, 0);
        continue;
      }
      std::uint32_t p = GetPx(s.lock, int(sxp), int(syp));
      if (!lpDTCon) {
        if (IsTransmitDD(p, bpp)) continue;
        SetPx(d.lock, tx, ty, p);
      } else if (bpp == 2) {
        if (flags == 1 && SourceTransparent(p, bpp)) continue;
        if (tint) {
          Channels c = AddTint(Unpack(p, bpp), lpTint, bpp);
          p = ColorBits.Pack(c.r, c.g, c.b, 1);
        }
        if (fsBack) p = BackColorBits.Pack(ColorBits.R(p), ColorBits.G(p) * 2, ColorBits.B(p), 0);
        SetPx(d.lock, tx, ty, p);
      } else {
        if ((p >> 24) == 0) {
          if (clear) SetPx(d.lock, tx, ty, 0);
          continue;
        }
        if (tint) {
          Channels c = AddTint(Unpack(p, bpp), lpTint, bpp);
          std::uint32_t old = GetPx(d.lock, tx, ty);
          p = (old & 0xFF000000u) | (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | std::uint32_t(c.b);
        }
        SetPx(d.lock, tx, ty, p);
      }
    }
  }
  return TRUE;
}

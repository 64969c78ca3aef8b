// Showing a source through a circle: a stack of span blits, or a lens that
// magnifies toward its centre (locked pixels).
#include <cmath>
#include <limits>

#include "gfx/pixel_route.h"
#include "gfx/route_rows.h"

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

namespace gfx_detail {

namespace {

// The depth depends on j * j only and (-j) * m / dd is -(j * m / dd)
// exactly (rounding is symmetric), so -j takes the same quotients with the
// sign of the column's turned; each point then adds 0.5 and truncates
// toward zero.
__attribute__((always_inline)) inline void LensRowBody(std::int64_t i, std::int64_t j0, std::int64_t j1,
                                                       std::int64_t RR, int m, long double KK,
                                                       std::vector<LensPoint>& out) {
  const std::int64_t bmax = std::max(j0 < 0 ? -j0 : j0, j1 < 0 ? -j1 : j1);
  const std::int64_t bmin = (j0 <= 0 && j1 >= 0) ? 0 : std::min(j0 < 0 ? -j0 : j0, j1 < 0 ? -j1 : j1);
  for (std::int64_t b = bmin; b <= bmax; ++b) {
    if (i * i + b * b > RR) break;
    const bool plus = b >= j0 && b <= j1, minus = b != 0 && -b >= j0 && -b <= j1;
    if (!plus && !minus) continue;
    const long double dd = sqrtl(KK - (long double)(i * i) - (long double)(b * b));
    if (dd == 0) {
      if (plus) out[std::size_t(b - j0)] = LensPoint{i, b, false};
      if (minus) out[std::size_t(-b - j0)] = LensPoint{i, -b, false};
      continue;
    }
    const long double qi = (long double)i * m / dd, qb = (long double)b * m / dd;
    const long double rv = qi + 0.5L;
    const bool rowFar = fabsl(rv) > 1e9L;
    const std::int64_t ro = rowFar ? 0 : std::int64_t(rv);
    auto put = [&](std::int64_t j, long double q) {
      LensPoint& p = out[std::size_t(j - j0)];
      const long double cv = q + 0.5L;
      if (rowFar || fabsl(cv) > 1e9L) {
        p = LensPoint{i, j, true};
        return;
      }
      p = LensPoint{ro, std::int64_t(cv), false};
    };
    if (plus) put(b, qb);
    if (minus) put(-b, -qb);
  }
}

// The same with the SSE3 truncating store: without it each truncation
// switches the x87 rounding mode there and back, which costs more than the
// square root and divisions together.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("sse3"))) void LensRowSse3(std::int64_t i, std::int64_t j0, std::int64_t j1,
                                                 std::int64_t RR, int m, long double KK,
                                                 std::vector<LensPoint>& out) {
  LensRowBody(i, j0, j1, RR, m, KK, out);
}
#endif

}  // namespace

void LensRow(std::int64_t i, std::int64_t j0, std::int64_t j1, std::int64_t RR, int m, long double KK,
             std::vector<LensPoint>& out) {
  if (j1 < j0) return;
#if defined(__x86_64__) || defined(__i386__)
  static const bool sse3 = __builtin_cpu_supports("sse3");
  if (sse3) {
    LensRowSse3(i, j0, j1, RR, m, KK, out);
    return;
  }
#endif
  LensRowBody(i, j0, j1, RR, m, KK, out);
}

}  // namespace gfx_detail

void DDBltCircle(DDSURFACEDATA* lpDst, int cx, int cy, int halfW, int halfH, int r, int band, DDSURFACEDATA* lpSrc,
                 int scx, int scy, DWORD flags) {
  if (r <= 0 || band <= 0 || !lpDst || !lpSrc) return;
  // The spans are read from the source as given: a mirrored copy that shares
  // its partner's texture (an alias) mirrors each span within its cell in
  // the blit, so the circle shows the same cell as the copy drawn whole.
  DDSURFACEDATA* const from = lpSrc;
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
      DDBlt3D(lpDst, int(dl), int(cy + t), int(n), k, from, int(sl), int(scy + t), int(n), k, flags);
    else
      DDBltFast(lpDst, int(dl), int(cy + t), int(n), k, from, int(sl), int(scy + t), flags);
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
  std::vector<LensPoint> row(j1 >= j0 ? std::size_t(j1 - j0 + 1) : 0);
  for (std::int64_t i = i0; i <= i1; ++i) {
    const int ty = int(cy + i);
    LensRow(i, j0, j1, RR, m, KK, row);
    for (std::int64_t j = j0; j <= j1; ++j) {
      const int tx = int(cx + j);
      if (i * i + j * j > RR) {
        if (clear) SetPx(d.lock, tx, ty, 0);
        continue;
      }
      const LensPoint& pt = row[std::size_t(j - j0)];
      if (pt.far) {
        if (clear) SetPx(d.lock, tx, ty, 0);
        continue;
      }
      const std::int64_t ro = pt.ro, co = pt.co;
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
        // Nothing to show: a transparent pixel, or the opaque transmit
        // colour a new render target starts filled with (a lens whose rim
        // reads past what was drawn there), which the DirectDraw-like
        // back-end's lens skips as its transmit pixel too.
        if ((p >> 24) == 0 || p == lpDTCon->dwTransmit_32Back) {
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

// The blit family and its clipping.
#include <algorithm>
#include <cmath>

#include "core/report.h"
#include "gfx/internal.h"

using namespace gfx_detail;

namespace gfx_detail {

// Picks the colour a transparent source's rectangle is cleared to before a quad is drawn. The back
// buffer has its own transmit values; any other target takes the common 16- or 32-bit value,
// chosen by nDDBpp.
std::uint32_t TransmitClearValue(const DDSURFACEDATA* dst) {
  if (dst == &BackBuffer) {
    if (nDDBpp == 16) {
      // The opaque transmit colour in the back buffer's own format.
      platform::video::Argb c = platform::video::ExpandPixel(platform::video::PixelFormat::A1R5G5B5,
                                                             lpDTCon->wTransmit_16Back);
      return c.Pack();
    }
    return lpDTCon->dwTransmit_32Back;
  }
  // The 16-bit value is zero-extended to the 32-bit return without any format conversion.
  return nDDBpp == 16 ? lpDTCon->wTransmit_16 : lpDTCon->dwTransmit_32;
}

// Fills four vertices in the order left-top, left-bottom, right-top, right-bottom. They cover
// destination rectangle x,y,w,h and sample source rectangle sx,sy,sw,sh in normalised texture
// coordinates.
void BuildQuad(video::Vertex* v, int x, int y, int w, int h, int sx, int sy, int sw, int sh, int texW, int texH,
               std::uint32_t diffuse) {
  // Subtracting 0.5 lines texel centres up with pixel centres for these pre-transformed vertices
  // (z 0, rhw 1).
  float l = float(x) - 0.5f, t = float(y) - 0.5f, r = float(x + w) - 0.5f, b = float(y + h) - 0.5f;
  // A zero or negative texture size counts as 1, so the divisions below never divide by zero.
  float tw = float(texW > 0 ? texW : 1), th = float(texH > 0 ? texH : 1);
  // Example: sx 32, sw 64 in a 256-wide texture gives u0 0.125 and u1 0.375. A negative sw from
  // mirroring makes u1 smaller than u0, which flips the image.
  float u0 = float(sx) / tw, v0 = float(sy) / th, u1 = float(sx + sw) / tw, v1 = float(sy + sh) / th;
  v[0] = {l, t, 0.0f, 1.0f, diffuse, u0, v0};
  v[1] = {l, b, 0.0f, 1.0f, diffuse, u0, v1};
  v[2] = {r, t, 0.0f, 1.0f, diffuse, u1, v0};
  v[3] = {r, b, 0.0f, 1.0f, diffuse, u1, v1};
}

// Stage setup shared by the textured-quad draws. The texture is argument 1 and the vertex diffuse
// is argument 2 for both colour and alpha, combined by the caller's ops, with alpha blending on.
video::StageState QuadStage(int colorOp, int alphaOp) {
  video::StageState st;
  st.colorOp = colorOp;
  st.alphaOp = alphaOp;
  st.colorArg1 = st.alphaArg1 = video::StageArg::Texture;
  st.colorArg2 = st.alphaArg2 = video::StageArg::Diffuse;
  st.alphaBlend = true;
  return st;
}

// Switches drawing to sd's texture only when a device exists and sd carries a DT record; otherwise
// the current target stays.
void SetTarget(DDSURFACEDATA* sd) {
  if (D3D() && HasDT(sd)) D3D()->SetRenderTarget(sd->lpDT->lpSurface);
}

// Puts the context's default target back after a quad draw. This is skipped when the default has
// no DT record or is not a render target.
void RestoreDefaultTarget() {
  if (!D3D()) return;
  DDSURFACEDATA* def = lpDTCon->lpDefaultTarget;
  if (HasDT(def) && def->lpDT->bRenderTarget) D3D()->SetRenderTarget(def->lpDT->lpSurface);
}

}  // namespace gfx_detail

// When the source has an alias, folds its rectangle into the mirrored tiling given by nMirrorW and
// nMirrorH. A mirrored span gets a negative length and reads backwards. Nothing happens without
// the DT context.
void DDMirrorRect(DDSURFACEDATA* lpSrc, int* sx, int* sy, int* sw, int* sh) {
  if (!lpDTCon || !lpSrc || !lpSrc->lpAlias) return;
  auto mirror = [](int c, int* s, int* len) {
    // A mirror size of 0 or less means no mirroring on that axis.
    if (c <= 0) return;
    // A span of exactly one tile moves its start to the far end: s 0, len 64, c 64 gives s 64, len
    // -64.
    if (*len == c) {
      *s += *len;
      *len = -*len;
    } else if (*len < c) {
      *s = *s + c - 2 * (*s % c);
      *len = -*len;
    }
  };
  mirror(lpSrc->nMirrorW, sx, sw);
  mirror(lpSrc->nMirrorH, sy, sh);
}

// Clips a destination rectangle and its source rectangle in place against both surfaces, and
// returns FALSE when nothing is left to draw. Callers use the eight values afterwards as the final
// rectangles.
BOOL ClipBlitRects(DDSURFACEDATA* lpDst, int* x, int* y, int* w, int* h, DDSURFACEDATA* lpSrc, int* sx, int* sy,
                   int* sw, int* sh) {
  if (!lpDst || !lpSrc) return FALSE;
  // Negative source lengths (mirrored sources) pass here. An empty source or a non-positive
  // destination is rejected at once.
  if (*w <= 0 || *h <= 0 || *sw == 0 || *sh == 0) return FALSE;
  const int dstW = lpDst->nWidth, dstH = lpDst->nHeight, srcW = lpSrc->nWidth, srcH = lpSrc->nHeight;
  // The caller's signs are kept for the final check that clipping neither flipped nor emptied a
  // source span.
  const int inSw = *sw, inSh = *sh;
  // Equal sizes take the 1:1 path. A mirrored source never does, because w and h are positive
  // here.
  if (*sw == *w && *sh == *h) {
    // Same size: cut the source to the source surface (moving the
    // destination with a cut at the left or top), then to the destination.
    auto clip = [](int* pos, int* s, int len, int srcSize, int dstSize, int* outLen) {
      // Example: s -5, len 20, pos 10, srcSize 100 gives lo 0, pos 15 and length 15.
      int lo = *s, hi = *s + len;
      if (lo < 0) {
        *pos -= lo;
        lo = 0;
      }
      hi = std::min(hi, srcSize);
      // Example: pos -3, s 0, len 20 gives lo 3, pos 0 and length 17.
      if (*pos < 0) {
        lo -= *pos;
        *pos = 0;
      }
      // The far end is trimmed at the destination edge. The result may be zero or negative, which
      // the return below rejects.
      if (*pos + (hi - lo) > dstSize) hi = lo + dstSize - *pos;
      *s = lo;
      *outLen = hi - lo;
    };
    int cw, ch;
    clip(x, sx, *sw, srcW, dstW, &cw);
    clip(y, sy, *sh, srcH, dstH, &ch);
    *sw = *w = cw;
    *sh = *h = ch;
    return *w > 0 && *h > 0 ? TRUE : FALSE;
  }
  // Stretching: cut the source span to the source surface and the
  // destination by the same share.
  auto span = [](int* pos, int* s, int* len, int* dlen, int srcSize) -> bool {
    int in = *len;
    int a = *s, b = *s + in;
    if (lpDTCon && in < 0) std::swap(a, b);
    int a0 = a, b0 = b;
    a = std::max(a, 0);
    b = std::min(b, srcSize);
    if (b - a <= 0 && (in > 0 || lpDTCon)) return false;
    int absIn = in < 0 ? -in : in;
    // Destination moves by the share cut off at the end that maps to it.
    int cut = in > 0 ? a - a0 : b0 - b;
    *pos += int(std::int64_t(cut) * *dlen / absIn);
    // Example: s -20, len 100, srcSize 500, dlen 200. The cut of 20 moves pos by 40, and the new
    // length 80 shrinks dlen to 160. The 64-bit products keep large sizes from overflowing.
    int newLen = b - a;
    *dlen = int(std::int64_t(*dlen) * (newLen < 0 ? -newLen : newLen) / absIn);
    // A mirrored span keeps reading backwards from its high end, so its start becomes b and its
    // length stays negative.
    if (lpDTCon && in < 0) {
      *s = b;
      *len = -newLen;
    } else {
      *s = a;
      *len = newLen;
    }
    return true;
  };
  if (!span(x, sx, sw, w, srcW) || !span(y, sy, sh, h, srcH)) return FALSE;
  // Only without the DT context is the destination clipped here. With the context, the rectangle
  // may still run past the target after this function.
  if (!lpDTCon) {
    // Clips a stretched destination span to 0..dstSize and moves the source by the matching share,
    // truncating toward zero.
    auto dclip = [](int* pos, int* s, int* len, int* dlen, int dstSize) -> bool {
      if (*pos < 0) {
        if (*pos + *dlen < 0 || *dlen == 0) return false;
        // Example: pos -50, dlen 200, len 100, s 0 gives s2 = trunc(50/200*100) = 25, then len 75,
        // dlen 150, pos 0.
        int s2 = int(std::trunc(double(-*pos) / *dlen * *len + *s));
        *len += *s - s2;
        *s = s2;
        *dlen += *pos;
        *pos = 0;
      }
      // Example: dstSize 640, pos 600, dlen 100, len 50 gives len trunc(40/100*50) = 20 and dlen
      // 40.
      if (*pos + *dlen > dstSize) {
        if (*pos >= dstSize || *dlen == 0) return false;
        *len = int(std::trunc(double(dstSize - *pos) / *dlen * *len));
        *dlen = dstSize - *pos;
      }
      return true;
    };
    if (!dclip(x, sx, sw, w, dstW) || !dclip(y, sy, sh, h, dstH)) return FALSE;
  }
  // A source span that clipping emptied, or whose direction no longer matches the caller's sign,
  // is rejected.
  bool signOk = ((*sw > 0) == (inSw > 0)) && *sw != 0 && ((*sh > 0) == (inSh > 0)) && *sh != 0;
  return signOk && *w > 0 && *h > 0 ? TRUE : FALSE;
}

namespace {

// The per-pixel copy of the fixed-function back-end, for targets that cannot
// be drawn into and for sources in system memory.
int PixelCopy(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int sw, int sh,
              DWORD flags) {
  // Returns 1 only if at least one pixel was written. An empty rectangle or a failed lock of
  // either surface gives 0.
  if (w <= 0 || h <= 0 || sw == 0 || sh == 0) return 0;
  cSurfaceLock d, s;
  if (!d.Lock(dst)) return 0;
  if (!s.Lock(src)) return 0;
  // On the full-screen 16-bit back buffer, pixels are repacked from the ColorBits layout into
  // BackColorBits with green doubled.
  const bool fullScreenBack = dst == &BackBuffer && nDDWindowMode == 0 && nDDBpp == 16;
  const bool sameSize = sw == w && sh == h;
  // Only the rows and columns that land inside the destination are walked
  // (a huge rectangle costs no more than the destination's size).
  const int i0 = int(std::clamp<std::int64_t>(-std::int64_t(y), 0, h));
  // Example: y -10, h 50, destination 480 rows high: i0 10 and i1 50, so destination rows 0..39
  // are walked.
  const int i1 = int(std::clamp<std::int64_t>(std::int64_t(d.m_nHeight) - y, 0, h));
  const int j0 = int(std::clamp<std::int64_t>(-std::int64_t(x), 0, w));
  const int j1 = int(std::clamp<std::int64_t>(std::int64_t(d.m_nWidth) - x, 0, w));
  int drawn = 0;
  for (int i = i0; i < i1; ++i) {
    int dy = y + i;
    // A stretched row takes source row i*sh/h, truncated. With h 100 and sh 50, row 7 reads sy+3.
    int ry = sameSize ? sy + i : sy + int(std::int64_t(i) * sh / h);
    if (ry < 0 || ry >= s.m_nHeight) continue;
    for (int j = j0; j < j1; ++j) {
      int dx = x + j;
      int rx;
      if (sameSize) {
        rx = sx + j;
      } else {
        // With a negative sw, k runs 0, -1, -2 and so on. The extra -1 starts at sx-1, the last
        // pixel of a span DDMirrorRect moved to its far end.
        int k = int(std::int64_t(j) * sw / w);
        rx = sw < 0 ? sx + k - 1 : sx + k;
      }
      if (rx < 0 || rx >= s.m_nWidth) continue;
      if (d.m_nBytesPerPixel == 2) {
        // m_nPitch counts pixels, since it is added to a pixel-typed pointer.
        auto* sp = reinterpret_cast<const std::uint16_t*>(s.m_lpBits) + std::size_t(ry) * s.m_nPitch + rx;
        auto* dp = reinterpret_cast<std::uint16_t*>(d.m_lpBits) + std::size_t(dy) * d.m_nPitch + dx;
        std::uint16_t p = *sp;
        // With flags 1, skipped source pixels leave the destination untouched and do not count
        // toward drawn.
        if (flags == 1 && (p & 0xA000) == 0) continue;
        if (fullScreenBack)
          p = std::uint16_t(BackColorBits.Pack(ColorBits.R(p), ColorBits.G(p) * 2, ColorBits.B(p), 0));
        *dp = p;
      } else {
        auto* sp = reinterpret_cast<const std::uint32_t*>(s.m_lpBits) + std::size_t(ry) * s.m_nPitch + rx;
        auto* dp = reinterpret_cast<std::uint32_t*>(d.m_lpBits) + std::size_t(dy) * d.m_nPitch + dx;
        if (flags == 1 && (*sp >> 24) == 0) continue;
        *dp = *sp;
      }
      ++drawn;
    }
  }
  return drawn > 0 ? 1 : 0;
}

}  // namespace

// Unscaled copy. With the DT context it becomes DDBlt3D with source size equal to destination
// size. Otherwise it clips and calls BltFast, with flag bit 0 choosing the keyed copy. Returns 1
// only on success.
int DDBltFast(DDSURFACEDATA* lpDst, int x, int y, int w, int h, DDSURFACEDATA* lpSrc, int sx, int sy, DWORD flags) {
  if (lpDTCon) return DDBlt3D(lpDst, x, y, w, h, lpSrc, sx, sy, w, h, flags);
  // Once g_bQuit is set, every blit does nothing and returns 0.
  if (g_bQuit.load()) return 0;
  auto* dd = DDraw();
  if (!dd || !HasDD(lpDst) || !HasDD(lpSrc)) return 0;
  int sw = w, sh = h;
  if (!ClipBlitRects(lpDst, &x, &y, &w, &h, lpSrc, &sx, &sy, &sw, &sh)) return 0;
  auto r = dd->BltFast(*lpDst->lpDD->lpSurface, x, y, *lpSrc->lpDD->lpSurface, {sx, sy, sx + sw, sy + sh},
                       (flags & 1) != 0);
  return r == platform::video::DDResult::Ok ? 1 : 0;
}

// Scaled copy. Without the DT context it clips and calls Blt. With it, aliases and back-buffer
// redirection are resolved first. A render-target destination with a source outside system memory
// then gets a textured quad, and anything else goes to PixelCopy.
int DDBlt3D(DDSURFACEDATA* lpDst, int x, int y, int w, int h, DDSURFACEDATA* lpSrc, int sx, int sy, int sw, int sh,
            DWORD flags) {
  if (g_bQuit.load()) return 0;
  // Mirroring comes before clipping, so clipping sees the negative spans it produces.
  DDMirrorRect(lpSrc, &sx, &sy, &sw, &sh);
  if (!lpDTCon) {
    auto* dd = DDraw();
    if (!dd || !HasDD(lpDst) || !HasDD(lpSrc)) return 0;
    if (!ClipBlitRects(lpDst, &x, &y, &w, &h, lpSrc, &sx, &sy, &sw, &sh)) return 0;
    auto r = dd->Blt(*lpDst->lpDD->lpSurface, {x, y, x + w, y + h}, *lpSrc->lpDD->lpSurface,
                     {sx, sy, sx + sw, sy + sh}, flags == 1);
    return r == platform::video::DDResult::Ok ? 1 : 0;
  }
  if (!lpDst || !lpSrc) return 0;
  DDResolveAlias(&lpDst);
  DDResolveAlias(&lpSrc);
  // While bCopyingVirtual is set, every blit copies VirBackBuffer onto BackBuffer, whatever
  // surfaces were passed.
  if (lpDTCon->bCopyingVirtual) {
    lpDst = &BackBuffer;
    lpSrc = &VirBackBuffer;
  } else {
    DDRedirectBackBuffer(&lpDst);
    DDRedirectBackBuffer(&lpSrc);
  }
  // A released record, or one without a texture, is an empty surface.
  if (!HasDT(lpDst) || !HasDT(lpSrc)) return 0;
  if (lpDst->lpDT->bRenderTarget && lpSrc->lpDT->nMemoryType != DTMEMORYTYPE_SYSTEM) {
    if (!ClipBlitRects(lpDst, &x, &y, &w, &h, lpSrc, &sx, &sy, &sw, &sh)) return 0;
    // When QueueQuad accepts the quad, nothing is drawn here and 1 is returned.
    if (QueueQuad(lpDst, x, y, w, h, lpSrc, sx, sy, sw, sh, flags)) return 1;
    video::Vertex v[4];
    // The vertices go into the source's own vb, which DrawQuads reads; vb must hold at least four.
    BuildQuad(v, x, y, w, h, sx, sy, sw, sh, lpSrc->nTexWidth, lpSrc->nTexHeight, lpDTCon->dwDiffuse);
    std::copy(v, v + 4, lpSrc->lpDT->vb.begin());
    // A failed DDBeginScene draws nothing and returns 0.
    if (!DDBeginScene()) return 0;
    SetTarget(lpDst);
    // An unkeyed copy from a bTransmit source first clears the rectangle to the transmit colour,
    // so the blend lets that colour through instead of old target pixels.
    if (flags == 0 && lpSrc->lpDT->bTransmit) {
      platform::video::Rect r{x, y, x + w, y + h};
      D3D()->Clear(&r, TransmitClearValue(lpDst));
    }
    D3D()->DrawQuads(lpSrc->lpDT->lpSurface, lpSrc->lpDT->vb.data(), 1,
                     QuadStage(lpDTCon->nColorOp, lpDTCon->nAlphaOp));
    RestoreDefaultTarget();
    return 1;
  }
  // PixelCopy receives rectangles that are mirrored but not clipped, and does its own bounds
  // checks.
  return PixelCopy(lpDst, x, y, w, h, lpSrc, sx, sy, sw, sh, flags);
}

// Scaled copy with diffuse set to pair[0] and colour op set to pair[1] for this call only; both
// are reset afterwards. Without the DT context, pair is ignored.
int DDBltEx(DDSURFACEDATA* lpDst, int x, int y, int w, int h, DDSURFACEDATA* lpSrc, int sx, int sy, int sw, int sh,
            DWORD flags, const int pair[2]) {
  if (!lpDTCon) return DDBlt3D(lpDst, x, y, w, h, lpSrc, sx, sy, sw, sh, flags);
  DDSetDiffuse(DWORD(pair[0]));
  DDSetColorOp(pair[1]);
  int r = DDBlt3D(lpDst, x, y, w, h, lpSrc, sx, sy, sw, sh, flags);
  DDResetDiffuse();
  DDResetColorOp();
  return r;
}

// With the DT context this is DDBltEx with source size equal to destination size. Without it, this
// is a plain DDBltFast and pair is ignored.
int DDBltFastEx(DDSURFACEDATA* lpDst, int x, int y, int w, int h, DDSURFACEDATA* lpSrc, int sx, int sy, DWORD flags,
                const int pair[2]) {
  if (lpDTCon) return DDBltEx(lpDst, x, y, w, h, lpSrc, sx, sy, w, h, flags, pair);
  return DDBltFast(lpDst, x, y, w, h, lpSrc, sx, sy, flags);
}

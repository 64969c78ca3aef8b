// Blits that mix colours: toward a palette colour by a level, translucently
// over the target, and multiplied by a colour in place.
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/report.h"
#include "gfx/pixel_route.h"
#include "gfx/route_rows.h"

using namespace gfx_detail;

namespace {

// Texture-factor alpha of the quad route and source weight of the pixel
// route for a level (levels 5 and above: the plain colour).
int QuadFactor(int level) {
  static constexpr int kA[4] = {128, 80, 48, 16};
  // Levels outside 1..4, including 0 and negatives, give 0.
  return level >= 1 && level <= 4 ? kA[level - 1] : 0;
}
int PixelWeight(int level) {
  static constexpr int kW[4] = {0, 64, 32, 16};  // level 1 is the exact average
  // Level 1 also gives 0, but DDBltColorBlend averages at level 1 and never uses this weight
  // there.
  return level >= 2 && level <= 4 ? kW[level - 1] : 0;
}

// f^level(p) for every palette number p, f(p) = table[p * 256 + colour].
// Levels beyond the cycle every start value falls into are reduced, so a
// huge level from data costs no more than a small one.
std::array<BYTE, 256> IterateTable(const BYTE* table, int colour, int level) {
  std::array<BYTE, 256> out{};
  // Each start value is walked on its own, with a fresh seenAt recording the step at which each
  // palette number was first reached.
  for (int p0 = 0; p0 < 256; ++p0) {
    int seenAt[256];
    std::fill(std::begin(seenAt), std::end(seenAt), -1);
    int p = p0, step = 0;
    while (step < level) {
      // A repeated number means the walk is in a cycle of length step - seenAt[p], so only (level
      // - step) mod cycle more steps matter. Example: level 1000, p seen at step 3 and again at
      // step 5: cycle 2, one more step. The cycle is never 0, since seenAt[p] < step.
      if (seenAt[p] >= 0) {
        int cycle = step - seenAt[p];
        int left = (level - step) % cycle;
        for (int k = 0; k < left; ++k) p = table[p * 256 + colour];
        break;
      }
      seenAt[p] = step;
      p = table[p * 256 + colour];
      ++step;
    }
    out[std::size_t(p0)] = BYTE(p);
  }
  return out;
}

// The pixels of a w x h rectangle with their (possibly mirrored) source
// positions, both clipped: fn(target x, target y, source x, source y).
template <class F>
void ForEachPixel(const LockedArea& d, const LockedArea& s, int x, int y, int w, int h, int sx, int sy, int sw,
                  int sh, F fn) {
  // Each pixel is checked against both locked areas, so parts lying off either surface are
  // skipped. MirroredAt gives the source coordinate for an offset along a span that may be
  // negative.
  for (int j = 0; j < h; ++j) {
    const int ty = y + j, ry = MirroredAt(sy, sh, j);
    if (ty < 0 || ty >= d.h || ry < 0 || ry >= s.h) continue;
    for (int i = 0; i < w; ++i) {
      const int tx = x + i, rx = MirroredAt(sx, sw, i);
      if (tx < 0 || tx >= d.w || rx < 0 || rx >= s.w) continue;
      fn(tx, ty, rx, ry);
    }
  }
}

// Palette-colour blend without the DT context. At 8 bits, each palette number is mapped through
// the blend table nLevel times. At 16 and 32 bits, the gap to the palette colour is halved up to
// 16 times. Level 0 succeeds without drawing.
BOOL ColorBlendDD(DDSURFACEDATA* lpDst, int x, int y, int w, int h, DDSURFACEDATA* lpSrc, int sx, int sy, DWORD flags,
                  const Palette256& palette, const BYTE* blendTable, int nColor, int nLevel) {
  if (nLevel == 0) return TRUE;
  LockedArea d, s;
  // A failed lock is the only FALSE. An unsupported depth or a source of a different depth returns
  // TRUE untouched.
  if (!LockPair(d, lpDst, s, lpSrc)) return FALSE;
  const int bpp = d.lock.m_nBytesPerPixel;
  if (!RouteDepth(bpp, true) || s.lock.m_nBytesPerPixel != bpp) return TRUE;
  const int colour = nColor & 0xFF;
  // At 16 and 32 bits further halvings change nothing after 8 (the gap to
  // the colour is at most 255).
  const int halvings = std::min(nLevel, 16);
  std::array<BYTE, 256> lut{};
  // The 8-bit lookup maps every palette number once per call, not once per pixel. A missing blend
  // table leaves the target unchanged.
  if (bpp == 1) {
    if (!blendTable) return TRUE;
    if (nLevel > 0) lut = IterateTable(blendTable, colour, nLevel);
  }
  const auto& e = palette[std::size_t(colour)];
  ForEachPixel(d, s, x, y, w, h, sx, sy, w, h, [&](int tx, int ty, int rx, int ry) {
    std::uint32_t p = GetPx(s.lock, rx, ry);
    if (flags == 1 && IsTransmitDD(p, bpp)) return;
    if (bpp == 1) {
      SetPx(d.lock, tx, ty, nLevel > 0 ? lut[p & 0xFF] : p);
      return;
    }
    int sr, sg, sb, cr, cg, cb;
    if (bpp == 2) {
      // Channels are scaled to 0..255 for halving. With rMask 31, R 31 gives 255 and R 16 gives
      // 131.
      sr = ColorBits.R(p) * 255 / ColorBits.rMask;
      sg = ColorBits.G(p) * 255 / ColorBits.gMask;
      sb = ColorBits.B(p) * 255 / ColorBits.bMask;
      // 16-bit palettes hold channel units.
      cr = e.r * 255 / ColorBits.rMask;
      cg = e.g * 255 / ColorBits.gMask;
      cb = e.b * 255 / ColorBits.bMask;
    } else {
      sr = int((p >> 16) & 0xFF);
      sg = int((p >> 8) & 0xFF);
      sb = int(p & 0xFF);
      cr = e.r;
      cg = e.g;
      cb = e.b;
    }
    // Each pass halves the gap with truncation. Example: source 200, colour 40 gives 120, then 80,
    // then 60.
    for (int k = 0; k < halvings; ++k) {
      sr = (sr + cr) >> 1;
      sg = (sg + cg) >> 1;
      sb = (sb + cb) >> 1;
    }
    if (bpp == 2) {
      SetPx(d.lock, tx, ty, ColorBits.Pack(sr * ColorBits.rMask / 255, sg * ColorBits.gMask / 255,
                                           sb * ColorBits.bMask / 255, 0));
    } else {
      // The 32-bit write keeps the destination's top byte and replaces only the colour channels.
      std::uint32_t old = GetPx(d.lock, tx, ty);
      SetPx(d.lock, tx, ty, (old & 0xFF000000u) | (std::uint32_t(sr) << 16) | (std::uint32_t(sg) << 8) |
                                std::uint32_t(sb));
    }
  });
  return TRUE;
}

}  // namespace

// Palette-colour blend entry. Without the DT context it goes to ColorBlendDD. With it, the records
// are resolved and the blend is drawn as a quad with a texture factor when QuadRoute allows.
// Otherwise it is mixed per pixel at 16 or 32 bits with an optional tint. Levels 0 and below draw
// nothing when the context exists.
BOOL DDBltColorBlend(DDSURFACEDATA* lpDst, int x, int y, int nWidth, int nHeight, DDSURFACEDATA* lpSrc, int sx,
                     int sy, DWORD flags, const Palette256& palette, const BYTE* blendTable, int nColor, int nLevel,
                     const int* lpTint) {
  if (!lpDst || !lpSrc) return FALSE;
  if (!lpDTCon)
    return ColorBlendDD(lpDst, x, y, nWidth, nHeight, lpSrc, sx, sy, flags, palette, blendTable, nColor, nLevel);
  if (nLevel <= 0) return TRUE;
  const int w = nWidth, h = nHeight;
  int sw = w, sh = h;
  // The source span is mirrored for both routes, so sw and sh may turn negative.
  DDMirrorRect(lpSrc, &sx, &sy, &sw, &sh);
  DDSURFACEDATA* dst = Resolved(lpDst);
  DDSURFACEDATA* src = Resolved(lpSrc);
  if (!HasDT(dst) || !HasDT(src)) return FALSE;
  const auto& e = palette[std::size_t(nColor & 0xFF)];
  if (QuadRoute(dst, src)) {
    // White diffuse: the stage below reads only the texture and the texture factor.
    BuildQuad(src->lpDT->vb.data(), x, y, w, h, sx, sy, sw, sh, src->nTexWidth, src->nTexHeight, 0xFFFFFFFF);
    video::StageState st;
    st.colorOp = D3DTOP_BLENDFACTORALPHA;
    st.colorArg1 = video::StageArg::Texture;
    st.colorArg2 = video::StageArg::TFactor;
    st.alphaOp = D3DTOP_SELECTARG1;
    st.alphaArg1 = video::StageArg::Texture;
    // Blend-factor-alpha takes the factor's alpha share of the texture and the rest from the
    // factor colour. Level 2 puts 80 there, about 31% source. Levels outside 1..4 put 0, which
    // gives the plain palette colour.
    st.textureFactor = (std::uint32_t(QuadFactor(nLevel)) << 24) | (std::uint32_t(e.r) << 16) |
                       (std::uint32_t(e.g) << 8) | e.b;
    DrawSourceQuad(dst, src, st, false);
    return TRUE;
  }
  LockedArea d, s;
  // From here on, failures still return TRUE.
  if (!LockPair(d, lpDst, s, lpSrc)) return TRUE;
  const int bpp = d.lock.m_nBytesPerPixel;
  if (!RouteDepth(bpp, false) || s.lock.m_nBytesPerPixel != bpp) return TRUE;
  const bool fsBack = bpp == 2 && DDIsFullscreenBackBuffer(dst);
  const bool tint = TintApplies(lpTint);
  Channels c;
  // At 16 bits, the palette entry is treated as 0..255 and scaled down to channel units.
  if (bpp == 2)
    c = {ColorBits.rMask * e.r / 255, ColorBits.gMask * e.g / 255, ColorBits.bMask * e.b / 255};
  else
    c = {e.r, e.g, e.b};
  // k is the source's share. Level 2 gives 64/255, about a quarter, and the rest comes from the
  // colour.
  const float k = float(PixelWeight(nLevel)) / 255.0f;
  auto mix = [&](int sv, int cv) {
    const float rest = (1.0f - k) * float(cv);
    // Example at level 2: source 200, colour 40 gives about 50.2 + 30.0 = 80.2, written as 80.
    return int(float(sv) * k + rest);
  };
  ForEachPixel(d, s, x, y, w, h, sx, sy, sw, sh, [&](int tx, int ty, int rx, int ry) {
    std::uint32_t p = GetPx(s.lock, rx, ry);
    if (flags == 1 && SourceTransparent(p, bpp)) return;
    Channels sc = Unpack(p, bpp);
    if (tint) sc = AddTint(sc, lpTint, bpp);
    Channels out;
    // Level 1 takes the integer average of source and colour.
    if (nLevel == 1) {
      if (fsBack) {
        // The 6-bit green of the back buffer takes the sum (twice the average).
        SetPx(d.lock, tx, ty, BackColorBits.Pack((sc.r + c.r) >> 1, sc.g + c.g, (sc.b + c.b) >> 1, 0));
        return;
      }
      out = {(sc.r + c.r) >> 1, (sc.g + c.g) >> 1, (sc.b + c.b) >> 1};
    } else {
      out = {mix(sc.r, c.r), mix(sc.g, c.g), mix(sc.b, c.b)};
    }
    SetPx(d.lock, tx, ty, PackOut(out, bpp, fsBack, 0));
  });
  return TRUE;
}

// Averages the source into the target. Without the DT context it walks rows through HalfRowDD8,
// HalfRowDD16 or HalfRowDD32, with no mirroring. With the context it draws a modulated quad, or
// averages per pixel. nLevel is read only on the quad route.
BOOL DDBltAlpha(DDSURFACEDATA* lpDst, int x, int y, int nWidth, int nHeight, DDSURFACEDATA* lpSrc, int sx, int sy,
                DWORD flags, const BYTE* blendTable, int nLevel) {
  if (!lpDst || !lpSrc) return FALSE;
  const int w = nWidth, h = nHeight;
  if (!lpDTCon) {
    LockedArea d, s;
    if (!LockPair(d, lpDst, s, lpSrc)) return FALSE;
    const int bpp = d.lock.m_nBytesPerPixel;
    if (!RouteDepth(bpp, true) || s.lock.m_nBytesPerPixel != bpp) return TRUE;
    if (bpp == 1 && !blendTable) return TRUE;
    // The rectangle clipped against both surfaces (DirectDraw does not
    // mirror), walked a row at a time.
    const std::int64_t i0 = std::max<std::int64_t>({0, -std::int64_t(x), -std::int64_t(sx)});
    const std::int64_t i1 = std::min<std::int64_t>({std::int64_t(w), std::int64_t(d.w) - x, std::int64_t(s.w) - sx});
    // Example: x -5, sx 0, w 100, a destination 640 wide and a source 50 wide give columns 5..49,
    // so count is 45. The 64-bit values keep -x from overflowing.
    const int count = int(i1 - i0);
    // Byte address of a pixel. The pitch counts pixels, so both row and column are scaled by bpp.
    auto rowOf = [&](const cSurfaceLock& l, int ry, int rx) {
      return l.m_lpBits + (std::size_t(ry) * std::size_t(l.m_nPitch) + std::size_t(rx)) * std::size_t(bpp);
    };
    if (bpp == 4 || bpp == 1) {
      // The i0 < i1 test skips every row when there is no horizontal overlap, so count is never
      // negative inside.
      for (int j = 0; j < h && i0 < i1; ++j) {
        const int ty = y + j, ry = sy + j;
        if (ty < 0 || ty >= d.h || ry < 0 || ry >= s.h) continue;
        std::uint8_t* dp = rowOf(d.lock, ty, int(x + i0));
        const std::uint8_t* sp = rowOf(s.lock, ry, int(sx + i0));
        if (bpp == 4)
          HalfRowDD32(reinterpret_cast<std::uint32_t*>(dp), reinterpret_cast<const std::uint32_t*>(sp), count,
                      dwTransmitPixel, flags == 1);
        else  // here palette number 0 is the transparent number
          HalfRowDD8(dp, sp, count, blendTable, flags == 1);
      }
      return TRUE;
    }
    // 16 bits: each channel taken to 0..255, averaged and taken back.
    const int shifts[3] = {ColorBits.rShift, ColorBits.gShift, ColorBits.bShift};
    const int masks[3] = {ColorBits.rMask, ColorBits.gMask, ColorBits.bMask};
    // A layout with a mask outside 1..63 or a shift outside 0..15 is refused before any row is
    // touched, still returning TRUE.
    for (int c = 0; c < 3; ++c)
      if (masks[c] <= 0 || masks[c] > 63 || shifts[c] < 0 || shifts[c] > 15) return TRUE;
    for (int j = 0; j < h && i0 < i1; ++j) {
      const int ty = y + j, ry = sy + j;
      if (ty < 0 || ty >= d.h || ry < 0 || ry >= s.h) continue;
      HalfRowDD16(reinterpret_cast<std::uint16_t*>(rowOf(d.lock, ty, int(x + i0))),
                  reinterpret_cast<const std::uint16_t*>(rowOf(s.lock, ry, int(sx + i0))), count, shifts, masks,
                  dwTransmitPixel & 0xFFFF, flags == 1);
    }
    return TRUE;
  }
  int sw = w, sh = h;
  DDMirrorRect(lpSrc, &sx, &sy, &sw, &sh);
  DDSURFACEDATA* dst = Resolved(lpDst);
  DDSURFACEDATA* src = Resolved(lpSrc);
  if (!HasDT(dst) || !HasDT(src)) return FALSE;
  if (QuadRoute(dst, src)) {
    // Vertex alpha is the low byte of the complement of nLevel: level 128 gives 127, level 0 gives
    // 255, level 255 gives 0.
    const std::uint32_t a = std::uint32_t(~nLevel) & 0xFF;
    BuildQuad(src->lpDT->vb.data(), x, y, w, h, sx, sy, sw, sh, src->nTexWidth, src->nTexHeight,
              (a << 24) | 0xFFFFFF);
    // The texture is multiplied by that diffuse, so the source is blended over the target at that
    // alpha.
    DrawSourceQuad(dst, src, QuadStage(D3DTOP_MODULATE, D3DTOP_MODULATE), false);
    return TRUE;
  }
  LockedArea d, s;
  if (!LockPair(d, lpDst, s, lpSrc)) return TRUE;
  const int bpp = d.lock.m_nBytesPerPixel;
  if (!RouteDepth(bpp, false) || s.lock.m_nBytesPerPixel != bpp) return TRUE;
  const bool fsBack = bpp == 2 && DDIsFullscreenBackBuffer(dst);
  ForEachPixel(d, s, x, y, w, h, sx, sy, sw, sh, [&](int tx, int ty, int rx, int ry) {
    std::uint32_t p = GetPx(s.lock, rx, ry), t = GetPx(d.lock, tx, ty);
    if (flags == 1 && SourceTransparent(p, bpp)) return;
    if (bpp == 2) {
      // Source green is doubled before averaging with the back buffer's wider green field.
      if (fsBack) {
        int r = (ColorBits.R(p) + BackColorBits.R(t)) >> 1, b = (ColorBits.B(p) + BackColorBits.B(t)) >> 1;
        int g = (BackColorBits.G(t) + 2 * ColorBits.G(p)) >> 1;
        SetPx(d.lock, tx, ty, BackColorBits.Pack(r, g, b, 0));
      } else {
        SetPx(d.lock, tx, ty,
              ColorBits.Pack(((ColorBits.R(p) + ColorBits.R(t)) >> 1) & ColorBits.rMask,
                             ((ColorBits.G(p) + ColorBits.G(t)) >> 1) & ColorBits.gMask,
                             ((ColorBits.B(p) + ColorBits.B(t)) >> 1) & ColorBits.bMask, 1));
      }
    } else {
      // The top byte is set full, and each colour channel is the truncated average: 255 and 0 give
      // 127.
      std::uint32_t out = 0xFF000000u;
      for (int k = 0; k <= 16; k += 8) out |= std::uint32_t((int((p >> k) & 0xFF) + int((t >> k) & 0xFF)) >> 1) << k;
      SetPx(d.lock, tx, ty, out);
    }
  });
  return TRUE;
}

// Fixed level 128, which on the quad route becomes vertex alpha 127.
BOOL DDBltHalf(DDSURFACEDATA* lpDst, int x, int y, int nWidth, int nHeight, DDSURFACEDATA* lpSrc, int sx, int sy,
               DWORD flags, const BYTE* blendTable) {
  return DDBltAlpha(lpDst, x, y, nWidth, nHeight, lpSrc, sx, sy, flags, blendTable, 128);
}

// The surface is recoloured from itself.
BOOL DDChangeColor(DDSURFACEDATA* lpDstSD, int x, int y, int nWidth, int nHeight, int nAlpha, BYTE bRed, BYTE bGreen,
                   BYTE bBlue) {
  return DDChangeColorFrom(lpDstSD, x, y, nWidth, nHeight, lpDstSD, nAlpha, bRed, bGreen, bBlue);
}

// Draws src over all of dst, modulated by the given colour at alpha 255 - nAlpha. Without the DT
// context it only logs a message. Every path returns TRUE.
BOOL DDChangeColorFrom(DDSURFACEDATA* lpDstSD, int x, int y, int nWidth, int nHeight, DDSURFACEDATA* lpSrcSD,
                       int nAlpha, BYTE bRed, BYTE bGreen, BYTE bBlue) {
  if (!lpDTCon) {
    EcLogPuts(
        "DDrawでは DDChangeColor(DDSURFACEDATA *lpDstSD,int x,int y,int nWidth,int nHeight,int nAlpha,BYTE "
        "bRed,BYTE bGreen,BYTE bBlue) は未対応");
    return TRUE;
  }
  if (!lpDstSD || !lpSrcSD) return TRUE;
  DDSURFACEDATA* dst = Resolved(lpDstSD);
  DDSURFACEDATA* src = Resolved(lpSrcSD);
  if (!HasDT(dst) || !HasDT(src) || !dst->lpDT->bRenderTarget) return TRUE;
  // The whole target, whatever the rectangle says.
  const std::uint32_t diffuse = (std::uint32_t(255 - nAlpha) << 24) | (std::uint32_t(bRed) << 16) |
                                (std::uint32_t(bGreen) << 8) | bBlue;
  // Example: nAlpha 64 with colour 255,128,0 gives diffuse 0xBFFF8000.
  BuildQuad(src->lpDT->vb.data(), 0, 0, dst->nWidth, dst->nHeight, 0, 0, dst->nWidth, dst->nHeight, src->nTexWidth,
            src->nTexHeight, diffuse);
  DrawSourceQuad(dst, src, QuadStage(D3DTOP_MODULATE, D3DTOP_MODULATE), false);
  return TRUE;
}

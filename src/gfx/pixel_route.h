// The pixel route shared by the software blitters: locked pixel access, the
// transparency tests, tints and the packing of computed pixels.
#pragma once
#include <algorithm>
#include <cstdint>

#include "gfx/effects.h"
#include "gfx/internal.h"

namespace gfx_detail {

constexpr double kPi = 3.14159265358979;

inline std::uint32_t GetPx(const cSurfaceLock& l, int x, int y) {
  std::size_t at = std::size_t(y) * std::size_t(l.m_nPitch) + std::size_t(x);
  switch (l.m_nBytesPerPixel) {
    case 1: return l.m_lpBits[at];
    case 2: return reinterpret_cast<const std::uint16_t*>(l.m_lpBits)[at];
    default: return reinterpret_cast<const std::uint32_t*>(l.m_lpBits)[at];
  }
}

inline void SetPx(cSurfaceLock& l, int x, int y, std::uint32_t v) {
  std::size_t at = std::size_t(y) * std::size_t(l.m_nPitch) + std::size_t(x);
  switch (l.m_nBytesPerPixel) {
    case 1: l.m_lpBits[at] = std::uint8_t(v); break;
    case 2: reinterpret_cast<std::uint16_t*>(l.m_lpBits)[at] = std::uint16_t(v); break;
    default: reinterpret_cast<std::uint32_t*>(l.m_lpBits)[at] = v; break;
  }
}

// A locked surface with the size its record gives (textures may be larger).
struct LockedArea {
  cSurfaceLock lock;
  int w = 0, h = 0;
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
};

// The record a drawing operation really reaches (alias partner, virtual back buffer).
inline DDSURFACEDATA* Resolved(DDSURFACEDATA* sd) {
  DDResolveAlias(&sd);
  DDRedirectBackBuffer(&sd);
  return sd;
}

// Locks the target, then the source. False when either fails (what was
// locked is unlocked again).
inline bool LockPair(LockedArea& d, DDSURFACEDATA* dst, LockedArea& s, DDSURFACEDATA* src) {
  if (!dst || !src || !d.lock.Lock(dst)) return false;
  if (!s.lock.Lock(src)) {
    d.lock.Unlock();
    return false;
  }
  DDSURFACEDATA* rd = Resolved(dst);
  DDSURFACEDATA* rs = Resolved(src);
  d.w = std::min(rd->nWidth, d.lock.m_nWidth);
  d.h = std::min(rd->nHeight, d.lock.m_nHeight);
  s.w = std::min(rs->nWidth, s.lock.m_nWidth);
  s.h = std::min(rs->nHeight, s.lock.m_nHeight);
  return true;
}

// The colour bits of a DirectDraw pixel (the unused top bits of the X
// formats differ between loaded and filled pixels; the device ignores them
// in its colour keys too).
inline std::uint32_t ColourBitsDD(std::uint32_t p, int bytesPerPixel) {
  if (bytesPerPixel == 1) return p & 0xFF;
  if (bytesPerPixel == 2) return p & ColorBits.Pack(ColorBits.rMask, ColorBits.gMask, ColorBits.bMask, 0);
  return p & 0xFFFFFF;
}

// A DirectDraw pixel equal to the transmit pixel.
inline bool IsTransmitDD(std::uint32_t p, int bytesPerPixel) {
  return ColourBitsDD(p, bytesPerPixel) == ColourBitsDD(dwTransmitPixel, bytesPerPixel);
}

// The source transparency test of the pixel routes.
inline bool SourceTransparent(std::uint32_t p, int bytesPerPixel) {
  if (lpDTCon) return bytesPerPixel == 2 ? (p & 0xA000) == 0 : (p >> 24) == 0;
  return IsTransmitDD(p, bytesPerPixel);
}

// Source position of column i (row j) of a rectangle that DDMirrorRect may
// have turned round (a negative length reads backwards from its origin).
inline int MirroredAt(int origin, int len, int i) { return len < 0 ? origin - 1 - i : origin + i; }

// True when a tint applies to pixel routes (fixed-function back-end, add).
inline bool TintApplies(const int* tint) { return lpDTCon && tint && tint[1] == D3DTOP_ADD; }

struct Channels {
  int r = 0, g = 0, b = 0;
};

// The channels of a 16-bit (ColorBits) or 32-bit (bytes) pixel.
inline Channels Unpack(std::uint32_t p, int bytesPerPixel) {
  if (bytesPerPixel == 2) return {ColorBits.R(p), ColorBits.G(p), ColorBits.B(p)};
  return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
}

// Adds a tint's channels (scaled to the channel at 16 bits), clamped.
inline Channels AddTint(Channels c, const int* tint, int bytesPerPixel) {
  std::uint32_t t = std::uint32_t(tint[0]);
  int tr = int((t >> 16) & 0xFF), tg = int((t >> 8) & 0xFF), tb = int(t & 0xFF);
  if (bytesPerPixel == 2) {
    c.r = std::min(c.r + tr * ColorBits.rMask / 255, ColorBits.rMask);
    c.g = std::min(c.g + tg * ColorBits.gMask / 255, ColorBits.gMask);
    c.b = std::min(c.b + tb * ColorBits.bMask / 255, ColorBits.bMask);
  } else {
    c.r = std::min(c.r + tr, 255);
    c.g = std::min(c.g + tg, 255);
    c.b = std::min(c.b + tb, 255);
  }
  return c;
}

// Packs computed channels for a target. 16 bits: into the full-screen
// fixed-function back buffer with BackColorBits (the 5-bit green given is
// written doubled), elsewhere with ColorBits (fixed-function: alpha bit set).
// 32 bits: fixed-function alpha 255; DirectDraw keeps the target's alpha byte.
inline std::uint32_t PackOut(Channels c, int bytesPerPixel, bool fullscreenBack, std::uint32_t oldTarget) {
  if (bytesPerPixel == 2) {
    if (fullscreenBack) return BackColorBits.Pack(c.r, c.g * 2, c.b, 0);
    return ColorBits.Pack(c.r, c.g, c.b, lpDTCon ? 1 : 0);
  }
  std::uint32_t rgb = (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | std::uint32_t(c.b);
  return lpDTCon ? 0xFF000000u | rgb : (oldTarget & 0xFF000000u) | rgb;
}

// The pixel route processes these depths.
inline bool RouteDepth(int bytesPerPixel, bool eightBitToo) {
  if (bytesPerPixel == 2 || bytesPerPixel == 4) return true;
  return eightBitToo && !lpDTCon && bytesPerPixel == 1;
}

// Whether a blitter takes the quad route: the target is a render target and
// the source is not a system-memory texture (records already resolved).
inline bool QuadRoute(const DDSURFACEDATA* dst, const DDSURFACEDATA* src) {
  return lpDTCon && HasDT(dst) && HasDT(src) && dst->lpDT->bRenderTarget &&
         src->lpDT->nMemoryType != DTMEMORYTYPE_SYSTEM;
}

// Draws the source's four-vertex buffer into the target at once (never
// queued). False when the scene or the render target cannot be set.
bool DrawSourceQuad(DDSURFACEDATA* dst, DDSURFACEDATA* src, const video::StageState& st, bool strip);

}  // namespace gfx_detail

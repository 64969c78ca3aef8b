// Frames, numbers from digit strips, and the displacement effects built from
// plain blits (wave, split, turn, burst) or locked pixels (blur, mosaic).
#include <cmath>
#include <cstdlib>

#include "core/numeric.h"
#include "core/report.h"
#include "gfx/pixel_route.h"

using namespace gfx_detail;

// Draws a hollow frame of thickness t that lies inside the rectangle as four filled strips: top,
// bottom, left, then right. The strips overlap at the corners in the same colour. For example, x =
// 10, w = 100 and t = 2 put the right strip at columns 108..109.
void DDFrameRect(DDSURFACEDATA* lpDst, int x, int y, int w, int h, int t, DWORD dwPalNum) {
  // DDBeginRectBatch returns at once without Direct3D, so under DirectDraw each strip below is
  // filled when its call is made rather than queued.
  DDBeginRectBatch();
  DDFillRect(lpDst, x, y, w, t, dwPalNum);
  // The bottom strip starts t rows above the bottom edge. For example, y = 20, h = 50 and t = 3
  // fill rows 67..69.
  DDFillRect(lpDst, x, y + h - t, w, t, dwPalNum);
  DDFillRect(lpDst, x, y, t, h, dwPalNum);
  DDFillRect(lpDst, x + w - t, y, t, h, dwPalNum);
  DDEndRectBatch();
}

// Grows the rectangle by t on every side, so the frame's inner edge touches the rectangle and
// never covers it. For example, x = 10, w = 100 and t = 2 give a frame from column 8, 104 wide.
void DDFrameRectOuter(DDSURFACEDATA* lpDst, int x, int y, int w, int h, int t, DWORD dwPalNum) {
  DDFrameRect(lpDst, x - t, y - t, w + 2 * t, h + 2 * t, t, dwPalNum);
}

void DDBltFramed(DDSURFACEDATA* lpDst, int x, int y, int w, int h, DDSURFACEDATA* lpSrc, int t, DWORD dwPalNum) {
  // Copies w x h from the source's top-left corner with flag 1. The frame is drawn afterwards and
  // outside the box, so it cannot hide the picture.
  DDBltFast(lpDst, x, y, w, h, lpSrc, 0, 0, 1);
  DDFrameRectOuter(lpDst, x, y, w, h, t, dwPalNum);
}

// Draws the value as decimal digits taken from a strip in which digit d starts at sx + d *
// nDigitW. This matches the strip RenderDigitStrip draws at one font cell per digit.
void DDDrawNumber(DDSURFACEDATA* lpDst, int x, int y, int nDigitW, int nDigitH, DDSURFACEDATA* lpStrip, int sx,
                  int sy, DWORD flags, int nValue, int nMinDigits, int bHalfPad) {
  // A negative value (never passed by the game) shows its magnitude: the
  // strip has no minus sign, and a negative digit would read outside it.
  std::int64_t v = nValue < 0 ? -std::int64_t(nValue) : std::int64_t(nValue);
  // Twenty slots are more than enough, since the magnitude of any int has at most ten digits, and
  // the loop also stops at 20.
  int digits[20];
  int n = 0;
  // The do-while runs at least once, so a value of 0 still produces the single digit 0.
  do {
    digits[n++] = int(v % 10);
    v /= 10;
  } while (v != 0 && n < 20);
  // Missing digits are not drawn as zeros; they only move the number right, by half as much when
  // bHalfPad is set. For example, 7 with nMinDigits 3 and nDigitW 8 gives pad 16, so x moves by
  // 16, or by 8 with half pad.
  if (n < nMinDigits) {
    int pad = (nMinDigits - n) * nDigitW;
    x += bHalfPad ? pad / 2 : pad;
  }
  // Digits were collected least significant first, so the loop walks from the top index to put the
  // most significant digit on the left.
  for (int i = n - 1; i >= 0; --i) {
    DDBltFast(lpDst, x, y, nDigitW, nDigitH, lpStrip, sx + nDigitW * digits[i], sy, flags);
    x += nDigitW;
  }
}

// Copies the source in bands (columns when bColumns is set, rows otherwise). Each band is shifted
// across its own direction by dAmplitude times the sine of an angle that grows along the span and
// is offset by nPhase.
void DDBltWave(DDSURFACEDATA* lpDst, int x, int y, int w, int h, int nFrequency, double dAmplitude, int nPhase,
               int nBand, DDSURFACEDATA* lpSrc, int sx, int sy, DWORD flags, int bColumns) {
  // A band width under 1 would never advance the offset.
  if (nBand < 1) return;
  const int span = bColumns ? w : h;
  if (span <= 0) return;
  // k turns degrees into radians scaled by nFrequency. The angle used is k * (nPhase + s), where s
  // is in degrees.
  const double k = nFrequency * kPi / 180;
  // step spreads 360 degrees over the span. For example, span 90 and nBand 10 give step 4, so s
  // takes 40, 80, ... and reaches 360 at the ninth band.
  const double step = 360.0 / span;
  double s = 0;
  SpriteBatch::Begin(FALSE);
  for (int offset = 0; offset < span; offset += nBand) {
    int band = nBand;
    if (band > span - offset) band = span - offset;
    // s grows before the shift is taken, so the first band already uses step * nBand and not 0. A
    // last band cut short still adds the full step * nBand.
    s += nBand == 1 ? step : step * nBand;
    // Adds 0.5 to the scaled sine before TruncToInt turns it into a whole pixel shift.
    int d = TruncToInt(dAmplitude * std::sin(k * (nPhase + s)) + 0.5);
    // Column bands move vertically and row bands horizontally. The source is always read at the
    // band's own unshifted offset.
    if (bColumns)
      DDBltFast(lpDst, x + offset, y + d, band, h, lpSrc, sx + offset, sy, flags);
    else
      DDBltFast(lpDst, x + d, y + offset, w, band, lpSrc, sx, sy + offset, flags);
  }
  SpriteBatch::End();
}

// Cuts the source into bands nBand wide and moves neighbouring bands by nOffset in opposite
// directions. Bands are columns when bColumns is set, rows otherwise.
int DDBltSplit(DDSURFACEDATA* lpDst, int x, int y, int w, int h, int nBand, int nOffset, DDSURFACEDATA* lpSrc, int sx,
               int sy, DWORD flags, int bColumns) {
  // A band width of 0 means a plain copy, and the blit's own result is returned.
  if (nBand == 0) return DDBltFast(lpDst, x, y, w, h, lpSrc, sx, sy, flags);
  if (nBand < 0) return 0;  // a negative band would never end the bands
  // Only whole bands are drawn. For example, w = 50 and nBand = 16 give n = 3, and the last 2
  // columns are left undrawn.
  const int n = (bColumns ? w : h) / nBand;
  SpriteBatch::Begin(FALSE);
  for (int i = 0; i < n; ++i) {
    int off = i * nBand;
    int shift = (i % 2) ? -nOffset : nOffset;  // odd bands one way, even bands the other
    if (bColumns)
      DDBltFast(lpDst, x + off, y + shift, nBand, h, lpSrc, sx + off, sy, flags);
    else
      DDBltFast(lpDst, x + shift, y + off, w, nBand, lpSrc, sx, sy + off, flags);
  }
  SpriteBatch::End();
  // Returns 1 whatever the single blits returned.
  return 1;
}

// Draws a card turn along axis 0 (width) or 1 (height). It shows the front or the back picture
// through DDBlt3D, squeezed toward the centre by an inset v that depends on nCounter.
int DDBltTurn(DDSURFACEDATA* lpDst, int x, int y, int w, int h, DDSURFACEDATA* lpFront, int fsx, int fsy,
              DDSURFACEDATA* lpBack, int bsx, int bsy, int nSrcW, int nSrcH, DWORD flags, int nCounter, int nAxis) {
  if (nAxis != 0 && nAxis != 1) return nAxis - 1;
  const int size = nAxis == 0 ? w : h;
  // u is half the size. The inset v then runs from 0 up to u - 1 and back down, once each u steps.
  const int u = size >> 1;
  if (size <= 0) return 0;  // nothing to turn
  if (u == 0) return DDBlt3D(lpDst, x, y, w, h, lpFront, fsx, fsy, nSrcW, nSrcH, flags);  // one pixel: unturned
  const int c = nCounter < 0 ? 0 : nCounter;
  // For example, size 20 gives u = 10. Counters 0..9 give v = 0..9 (shrinking), 10..19 give v =
  // 9..0 (growing back), and then the cycle repeats.
  const int v = (c / u) % 2 == 0 ? c % u : u - (c % u) - 1;
  // With size 20, counters 0..9 show the front, 10..29 the back, and 30..49 the front again. The
  // face therefore changes at the thinnest step: c = 9 draws the front and c = 10 the back, both
  // with v = 9.
  const bool back = ((c + u) / size) % 2 == 1;
  DDSURFACEDATA* src = back ? lpBack : lpFront;
  const int ssx = back ? bsx : fsx, ssy = back ? bsy : fsy;
  // The inset is taken from both sides so the picture stays centred. For example, w = 20 and v = 9
  // draw it 2 pixels wide at x + 9.
  if (nAxis == 0) return DDBlt3D(lpDst, x + v, y, w - 2 * v, h, src, ssx, ssy, nSrcW, nSrcH, flags);
  return DDBlt3D(lpDst, x, y + v, w, h - 2 * v, src, ssx, ssy, nSrcW, nSrcH, flags);
}

void DDBltBurst(DDSURFACEDATA* lpDst, int x, int y, int w, int h, DDSURFACEDATA* lpSrc, int sx, int sy, int nOffset,
                DWORD flags) {
  // The quarters come from halving with a shift, so an odd size drops its last line: w = 11 gives
  // qw = 5, and column 10 is never drawn. Each quarter moves g outward on both axes, and a
  // negative nOffset pulls the quarters inward instead.
  const int qw = w >> 1, qh = h >> 1, g = nOffset;
  SpriteBatch::Begin(FALSE);
  DDBltFast(lpDst, x - g, y - g, qw, qh, lpSrc, sx, sy, flags);
  DDBltFast(lpDst, x + qw + g, y - g, qw, qh, lpSrc, sx + qw, sy, flags);
  DDBltFast(lpDst, x - g, y + qh + g, qw, qh, lpSrc, sx, sy + qh, flags);
  DDBltFast(lpDst, x + qw + g, y + qh + g, qw, qh, lpSrc, sx + qw, sy + qh, flags);
  SpriteBatch::End();
}

// Box blur. Each destination pixel gets the integer average of the source pixels in the window i -
// rx .. i + rx - 1 by j - ry .. j + ry - 1, cut to the rectangle and to the source. For example,
// rx = 1 averages columns i - 1 and i.
BOOL DDBltBlur(DDSURFACEDATA* lpDst, int x, int y, int w, int h, int rx, int ry, DDSURFACEDATA* lpSrc, int sx, int sy,
               int nMode, const int* lpTint) {
  // A zero radius draws nothing and still reports success.
  if (rx == 0 || ry == 0) return TRUE;
  if (!lpDst || !lpSrc) return FALSE;
  // The resolved destination is used only for the back-buffer test. Locking goes through the
  // pointers as passed.
  DDSURFACEDATA* dst = Resolved(lpDst);
  LockedArea d, s;
  if (!LockPair(d, lpDst, s, lpSrc)) return FALSE;
  const int bpp = d.lock.m_nBytesPerPixel;
  // Only 16- and 32-bit surfaces of the same depth are blurred. Any other pair returns TRUE with
  // nothing drawn.
  if ((bpp != 2 && bpp != 4) || s.lock.m_nBytesPerPixel != bpp) return TRUE;
  if (w <= 0 || h <= 0 || rx < 0 || ry < 0) return TRUE;
  // fsBack can only be true under Direct3D at 16 bits. It is handed to PackOut, which picks the
  // packing written to the destination.
  const bool fsBack = lpDTCon && bpp == 2 && DDIsFullscreenBackBuffer(dst);
  const bool tint = TintApplies(lpTint);
  // Whether window position (i, j) counts: inside the rectangle and (the
  // source being clipped too) inside the source.
  auto sourceAt = [&](int i, int j, std::uint32_t* p) {
    int px = sx + i, py = sy + j;
    if (!s.Inside(px, py)) return false;
    *p = GetPx(s.lock, px, py);
    return true;
  };
  for (int j = 0; j < h; ++j) {
    const int ty = y + j;
    if (ty < 0 || ty >= d.h) continue;
    for (int i = 0; i < w; ++i) {
      const int tx = x + i;
      if (tx < 0 || tx >= d.w) continue;
      std::uint32_t own;
      // In mode 1, a pixel whose own source is outside or transparent is left alone. Transparent
      // pixels are also kept out of every average, so the key colour does not bleed into its
      // neighbours.
      if (nMode == 1 && (!sourceAt(i, j, &own) || SourceTransparent(own, bpp))) continue;
      // The window bounds are computed in 64 bits, so large radii cannot overflow i - rx or i + rx
      // - 1.
      const std::int64_t a0 = std::max<std::int64_t>(std::int64_t(i) - rx, 0);
      const std::int64_t a1 = std::min<std::int64_t>(std::int64_t(i) + rx - 1, w - 1);
      const std::int64_t b0 = std::max<std::int64_t>(std::int64_t(j) - ry, 0);
      const std::int64_t b1 = std::min<std::int64_t>(std::int64_t(j) + ry - 1, h - 1);
      std::int64_t sr = 0, sg = 0, sb = 0, count = 0;
      for (std::int64_t b = b0; b <= b1; ++b) {
        for (std::int64_t a = a0; a <= a1; ++a) {
          std::uint32_t p;
          if (!sourceAt(int(a), int(b), &p)) continue;
          if (nMode == 1 && SourceTransparent(p, bpp)) continue;
          Channels c = Unpack(p, bpp);
          sr += c.r;
          sg += c.g;
          sb += c.b;
          ++count;
        }
      }
      // The count is 0 when the whole window is outside the source or transparent; the destination
      // pixel is then left as it was.
      if (count == 0) continue;
      // The division truncates: channel values 10 and 11 average to 10.
      Channels avg{int(sr / count), int(sg / count), int(sb / count)};
      if (tint) avg = AddTint(avg, lpTint, bpp);
      SetPx(d.lock, tx, ty, PackOut(avg, bpp, fsBack, GetPx(d.lock, tx, ty)));
    }
  }
  return TRUE;
}

// Fills each n x n block with the colour of the source pixel at the block's top-left corner,
// tinted and repacked when needed.
BOOL DDBltMosaic(DDSURFACEDATA* lpDst, int x, int y, int w, int h, int n, DDSURFACEDATA* lpSrc, int sx, int sy,
                 int nMode, const int* lpTint) {
  // A block size of 0 draws nothing and reports success.
  if (n == 0) return TRUE;
  if (!lpDst || !lpSrc) return FALSE;
  DDSURFACEDATA* dst = Resolved(lpDst);
  LockedArea d, s;
  if (!LockPair(d, lpDst, s, lpSrc)) return FALSE;
  const int bpp = d.lock.m_nBytesPerPixel;
  if (!RouteDepth(bpp, true) || s.lock.m_nBytesPerPixel != bpp) return TRUE;
  if (n < 0) return TRUE;  // a negative block size never advances
  const bool fsBack = lpDTCon && bpp == 2 && DDIsFullscreenBackBuffer(dst);
  const bool tint = TintApplies(lpTint);
  // The counters are 64-bit so that adding n near the int limit cannot overflow and wrap the loop.
  for (std::int64_t row = 0; row < h; row += n) {
    for (std::int64_t col = 0; col < w; col += n) {
      const int px = sx + int(col), py = sy + int(row);
      // The whole block is skipped when its corner pixel lies outside the source, even if the rest
      // of the block would be inside.
      if (!s.Inside(px, py)) continue;  // the source is clipped too
      std::uint32_t p = GetPx(s.lock, px, py);
      // In mode 1, a transparent corner pixel leaves the whole block untouched.
      if (nMode == 1 && SourceTransparent(p, bpp)) continue;
      if (tint) {
        Channels c = AddTint(Unpack(p, bpp), lpTint, bpp);
        // A 32-bit pixel keeps the top byte of the source pixel and takes the tinted channels in
        // its lower three bytes.
        p = bpp == 2 ? ColorBits.Pack(c.r, c.g, c.b, 1)
                     : (p & 0xFF000000u) | (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | std::uint32_t(c.b);
      }
      // On the fullscreen 16-bit back buffer, the pixel is rebuilt in the BackColorBits layout
      // from its ColorBits channels before it is written.
      if (fsBack) p = BackColorBits.Pack(ColorBits.R(p), ColorBits.G(p) * 2, ColorBits.B(p), 0);
      // Blocks at the right and bottom edges are cut at w and h. For example, w = 10 and n = 4
      // give blocks 4, 4 and 2 columns wide.
      for (std::int64_t b = 0; b < n && row + b < h; ++b) {
        const std::int64_t ty = y + row + b;
        if (ty < 0 || ty >= d.h) continue;
        for (std::int64_t a = 0; a < n && col + a < w; ++a) {
          const std::int64_t tx = x + col + a;
          if (tx < 0 || tx >= d.w) continue;
          SetPx(d.lock, int(tx), int(ty), p);
        }
      }
    }
  }
  return TRUE;
}

// Fills, the rectangle batch, circles and pixels, locks, bitmap-font text.
#include <algorithm>
#include <cstdarg>

#include "core/report.h"
#include "gfx/internal.h"

using namespace gfx_detail;

namespace {
// One queued Direct3D fill: the target surface, the rectangle already cut to that surface, and the
// ARGB colour.
struct RectBatchItem {
  DDSURFACEDATA* lpSD = nullptr;
  int x = 0, y = 0, w = 0, h = 0;
  DWORD dwColor = 0;
};
// True between DDBeginRectBatch and DDEndRectBatch. While it is set, DDFillRect3D queues
// render-target fills instead of drawing them.
bool g_rectBatchOn = false;
// The queue is a function-local static, so it is built on first use.
std::vector<RectBatchItem>& RectItems() {
  static std::vector<RectBatchItem> items;
  return items;
}

// Cuts a rectangle to a surface of w x h; false when nothing is left.
bool CutRect(int& x, int& y, int& w, int& h, int sw, int sh) {
  // For example, x = -5 and w = 20 on a surface 10 wide give l = 0 and r = min(15, 10) = 10, so
  // the result is x = 0, w = 10. The right and bottom edges are summed as long long so that x + w
  // cannot overflow.
  int l = std::max(x, 0), t = std::max(y, 0);
  int r = std::min<long long>(static_cast<long long>(x) + w, sw), b = std::min<long long>(static_cast<long long>(y) + h, sh);
  if (r <= l || b <= t) return false;
  x = l;
  y = t;
  w = r - l;
  h = b - t;
  return true;
}

// Sets the target inside a scene, draws the quads with the given stage state, then restores the
// default target. Nothing is drawn when the scene cannot begin.
void DrawFillQuads(DDSURFACEDATA* target, const std::vector<platform::video::Vertex>& v, int quads,
                   const platform::video::StageState& st) {
  if (!DDBeginScene()) return;
  SetTarget(target);
  D3D()->DrawQuads(nullptr, v.data(), quads, st);
  RestoreDefaultTarget();
}
}  // namespace

// Turns a palette number into the value the fills take. At 8 bits it is the number itself. Under
// Direct3D it is opaque ARGB from BasePalette, with number 0 mapped to the transmit colour. Under
// DirectDraw it is the packed 16-bit pixel, or 0x00RRGGBB at 32 bits.
DWORD PalNumToRGB(DWORD dwPalNum) {
  if (lpDTCon) {
    // Under Direct3D, numbers past 255 are logged and give 0, even at 8 bits.
    if (dwPalNum > 255) {
      EcLogPrintf("PalNumToRGB(DWORD dwPalNum) Err dwPalNum = %d", int(dwPalNum));
      return 0;
    }
    if (nDDBpp == 8) return dwPalNum;
    if (dwPalNum == 0) return lpDTCon->dwTransmit_32;
    const auto& e = BasePalette[dwPalNum];
    // For example, an entry (16, 32, 48) gives 0xFF102030.
    return 0xFF000000u + (DWORD(e.r) << 16) + (DWORD(e.g) << 8) + e.b;
  }
  if (nDDBpp == 8) return dwPalNum;
  // Numbers past the palette are not read (the pixel value 0 is used).
  if (dwPalNum > 255) return 0;
  const auto& e = BasePalette[dwPalNum];
  if (nDDBpp == 16) return DDPalToRGB16(e);
  return (DWORD(e.r) << 16) + (DWORD(e.g) << 8) + e.b;
}

WORD DDPalToRGB16(const platform::video::PaletteEntry& e) {
  if (lpDTCon) {
    EcLogPuts("DDPalToRGB16はDirect3Dでは未対応");
    return 0;
  }
  return WORD(ColorBits.Pack(e.r, e.g, e.b, 0));
}

void DDFillRect(DDSURFACEDATA* lpSD, int x, int y, int w, int h, DWORD dwPalNum) {
  // Both back-ends: the palette number's pixel value (DirectDraw) or ARGB (Direct3D).
  DDFillRect3D(lpSD, x, y, w, h, PalNumToRGB(dwPalNum));
}

void DDFill(DDSURFACEDATA* lpSD, DWORD dwPalNum) {
  if (lpSD) DDFillRect(lpSD, 0, 0, lpSD->nWidth, lpSD->nHeight, dwPalNum);
}

void DDFillColor(DDSURFACEDATA* lpSD, DWORD dwColor) {
  if (lpSD) DDFillRect3D(lpSD, 0, 0, lpSD->nWidth, lpSD->nHeight, dwColor);
}

// Fills by one of three routes: a DirectDraw colour fill, a Direct3D render-target quad (or a
// clear, or a queued batch item), or a lock with pixels written one by one. Under DirectDraw,
// dwColor is written as the surface's pixel value.
void DDFillRect3D(DDSURFACEDATA* lpSD, int x, int y, int w, int h, DWORD dwColor) {
  if (!lpSD) return;
  if (!lpDTCon) {
    auto* dd = DDraw();
    if (!dd || !HasDD(lpSD)) return;
    auto& s = *lpSD->lpDD->lpSurface;
    // Both sides of the rectangle are clamped to the surface.
    if (!CutRect(x, y, w, h, s.Width(), s.Height())) return;
    dd->ColorFill(s, {x, y, x + w, y + h}, dwColor);
    return;
  }
  // The alias and back-buffer redirection are resolved first, so every later test applies to the
  // surface actually drawn.
  DDResolveAlias(&lpSD);
  DDRedirectBackBuffer(&lpSD);
  if (!HasDT(lpSD)) return;
  if (lpSD->lpDT->bRenderTarget) {
    if (!CutRect(x, y, w, h, lpSD->nWidth, lpSD->nHeight)) return;
    // The back buffer's transmit colour differs from that of other surfaces, so the comparison
    // picks the one that matches the target.
    DWORD transmit = lpSD == &BackBuffer ? lpDTCon->dwTransmit_32Back : lpDTCon->dwTransmit_32;
    // Filling a transparent 16- or 32-bit target with exactly its transmit colour uses a clear,
    // which writes the value straight into the rectangle instead of drawing a quad.
    if (lpSD->lpDT->bTransmit && (nDDBpp == 16 || nDDBpp == 32) && dwColor == transmit) {
      if (!DDBeginScene()) return;
      SetTarget(lpSD);
      platform::video::Rect r{x, y, x + w, y + h};
      D3D()->Clear(&r, dwColor);
      RestoreDefaultTarget();
      return;
    }
    // A queued item is drawn later by DDEndRectBatch, with the rectangle already cut here.
    if (g_rectBatchOn) {
      RectItems().push_back({lpSD, x, y, w, h, dwColor});
      return;
    }
    std::vector<platform::video::Vertex> v(4);
    BuildQuad(v.data(), x, y, w, h, 0, 0, 0, 0, 1, 1, dwColor);
    std::copy(v.begin(), v.end(), lpSD->lpDT->vb.begin());
    platform::video::StageState st;
    // Colour and alpha both come from the texture factor set to dwColor; no texture is bound.
    st.colorOp = st.alphaOp = D3DTOP_SELECTARG2;
    st.colorArg2 = st.alphaArg2 = platform::video::StageArg::TFactor;
    st.textureFactor = dwColor;
    DrawFillQuads(lpSD, v, 1, st);
    return;
  }
  // A Direct3D surface that is not a render target is written through a lock.
  cSurfaceLock lock;
  if (!lock.Lock(lpSD)) return;
  if (!CutRect(x, y, w, h, lock.m_nWidth, lock.m_nHeight)) return;
  DWORD value = dwColor;
  if (lock.m_nBytesPerPixel == 2) {
    // At 16 bits, the back buffer outside window mode uses the BackColorBits layout; every other
    // surface uses ColorBits.
    const ChannelBits& bits = (lpSD == &BackBuffer && nDDWindowMode == 0) ? BackColorBits : ColorBits;
    auto a = platform::video::Argb::From(dwColor);
    // Each 8-bit channel is scaled to its mask. For example, with rMask 31, red 255 gives 31 and
    // red 128 gives 16.
    value = bits.Pack(a.r * bits.rMask / 255, a.g * bits.gMask / 255, a.b * bits.bMask / 255,
                      bits.aMask ? a.a * bits.aMask / 255 : 0);
  }
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) {
      // The pitch is counted in pixels, because Lock sets m_nPitch from the buffer width.
      std::size_t at = std::size_t(j) * lock.m_nPitch + i;
      if (lock.m_nBytesPerPixel == 2)
        reinterpret_cast<std::uint16_t*>(lock.m_lpBits)[at] = std::uint16_t(value);
      else
        reinterpret_cast<std::uint32_t*>(lock.m_lpBits)[at] = value;
    }
}

// Batching is used only under Direct3D. Under DirectDraw the flag stays false and every fill is
// drawn at once.
void DDBeginRectBatch() {
  if (!lpDTCon) return;
  g_rectBatchOn = true;
  RectItems().clear();
}

// Draws the queue in order, joining runs of consecutive items on the same surface into one call.
// Items on surfaces A, B, A therefore make three draws and keep their stacking order.
void DDEndRectBatch() {
  auto& items = RectItems();
  if (lpDTCon && !items.empty()) {
    std::size_t i = 0;
    std::vector<platform::video::Vertex> v;
    while (i < items.size()) {
      std::size_t j = i + 1;
      while (j < items.size() && items[j].lpSD == items[i].lpSD) ++j;
      // Items whose surface has no Direct3D part are dropped without drawing.
      if (HasDT(items[i].lpSD)) {
        v.assign((j - i) * 4, {});
        for (std::size_t k = i; k < j; ++k)
          BuildQuad(&v[(k - i) * 4], items[k].x, items[k].y, items[k].w, items[k].h, items[k].x, items[k].y,
                    items[k].w, items[k].h, 1, 1, items[k].dwColor);
        platform::video::StageState st;
        st.colorOp = D3DTOP_SELECTARG2;
        st.colorArg2 = platform::video::StageArg::Diffuse;
        // The colour comes from each vertex's diffuse value, and the alpha stage is disabled.
        st.alphaOp = D3DTOP_DISABLE;
        DrawFillQuads(items[i].lpSD, v, int(j - i), st);
      }
      i = j;
    }
  }
  // The flag is cleared and the queue emptied on every call, even when nothing was queued.
  g_rectBatchOn = false;
  items.clear();
}

void DDPutPixel(DDSURFACEDATA* lpSD, int x, int y, DWORD dwPalNum) {
  // The bounds are checked against the surface's logical size before the one-pixel fill.
  if (!lpSD || x < 0 || y < 0 || x >= lpSD->nWidth || y >= lpSD->nHeight) return;
  DDFillRect(lpSD, x, y, 1, 1, dwPalNum);
}

// Midpoint circle: one octant is stepped and mirrored to eight points, and d decides when y steps
// down. For example, r = 1 draws (0, ±1) and (±1, 0); d then grows from 1 to 7, y drops to 0, x
// becomes 1, and the loop ends.
void DDCircle(DDSURFACEDATA* lpSD, int cx, int cy, int r, DWORD dwPalNum) {
  if (r < 1 || !lpSD) return;
  int x = 0, y = r, d = 3 - 2 * r;
  while (x <= y) {
    const int pts[8][2] = {{cx + x, cy + y}, {cx - x, cy + y}, {cx + x, cy - y}, {cx - x, cy - y},
                           {cx + y, cy + x}, {cx - y, cy + x}, {cx + y, cy - x}, {cx - y, cy - x}};
    // Points on the axes and the diagonals are drawn more than once. Points off the surface are
    // dropped by DDPutPixel.
    for (const auto& p : pts) DDPutPixel(lpSD, p[0], p[1], dwPalNum);
    if (d < 0) {
      d += 4 * x + 6;
    } else {
      d += 4 * (x - y) + 10;
      y -= 1;
    }
    x += 1;
  }
}

// Any earlier lock is released first. A Direct3D render target other than the back buffer is
// copied into its system-memory surface and that copy is locked; Unlock then uploads the copy
// back.
BOOL cSurfaceLock::Lock(DDSURFACEDATA* lpSD) {
  Unlock();
  if (!lpSD) return FALSE;
  platform::video::PixelBuffer* px = nullptr;
  DDSURFACEDATA* sd = lpSD;
  if (lpDTCon) {
    DDResolveAlias(&sd);
    DDRedirectBackBuffer(&sd);
    if (!HasDT(sd)) return FALSE;
    // Under Direct3D, the pixel size comes from the screen depth. A buffer of another size is
    // refused further down.
    m_nBpp = nDDBpp;
    m_nBytesPerPixel = nDDBpp / 8;
    DTDATA& dt = *sd->lpDT;
    if (dt.bRenderTarget && sd != &BackBuffer) {
      if (!dt.lpSystemSurface ||
          D3D()->GetRenderTargetData(*dt.lpSurface, *dt.lpSystemSurface) != platform::video::D3DResult::Ok) {
        EcLogPuts("FAILED( lpDevice->GetRenderTargetData(lpSD->lpDT->lpSurface,lpSD->lpDT->lpSystemSurface) )");
        return FALSE;
      }
      px = D3D()->Lock(*dt.lpSystemSurface);
      if (!px) {
        EcLogPuts("FAILED( lpSD->lpDT->lpSystemSurface->LockRect(&lock, NULL, 0) )");
        return FALSE;
      }
    } else {
      px = D3D()->Lock(*dt.lpSurface);
      if (!px) {
        DebugErrorBox("FAILED( lpSD->lpDT->lpSurface->LockRect(&(lock), NULL, 0) )");
        return FALSE;
      }
    }
  } else {
    if (!HasDD(sd)) return FALSE;
    px = sd->lpDD->lpSurface->Lock();
    if (!px) return FALSE;
    // Under DirectDraw, the pixel size is read from the locked buffer itself.
    m_nBpp = px->BytesPerPixel() * 8;
    m_nBytesPerPixel = px->BytesPerPixel();
  }
  if (px->BytesPerPixel() != m_nBytesPerPixel) return FALSE;  // never read a buffer by the wrong size
  m_lpSD = lpSD;
  // m_lpSD keeps the caller's pointer, and m_lpLocked the resolved surface that Unlock works on.
  m_lpLocked = sd;
  m_lpBits = px->Data();
  // The pitch is the buffer width in pixels, not in bytes.
  m_nPitch = px->Width();
  m_nWidth = px->Width();
  m_nHeight = px->Height();
  return TRUE;
}

void cSurfaceLock::Unlock() {
  if (!m_lpSD) return;
  DDSURFACEDATA* sd = m_lpLocked;
  if (lpDTCon && HasDT(sd)) {
    DTDATA& dt = *sd->lpDT;
    if (dt.bRenderTarget && sd != &BackBuffer && dt.lpSystemSurface) {
      // The system-memory copy taken in Lock is written back, so pixel changes reach the render
      // target.
      if (D3D()->UpdateSurface(*dt.lpSystemSurface, *dt.lpSurface) != platform::video::D3DResult::Ok)
        DebugErrorBox(
            "FAILED( lpDevice->UpdateSurface(m_lpSD->lpDT->lpSystemSurface, NULL, m_lpSD->lpDT->lpSurface, NULL)");
    }
  } else if (!lpDTCon && HasDD(sd)) {
    sd->lpDD->lpSurface->Unlock();
  }
  // The pointers are cleared, so a second Unlock returns at once.
  m_lpSD = nullptr;
  m_lpLocked = nullptr;
  m_lpBits = nullptr;
}

// Finds the 16-column sheet cell of byte b: the low nibble gives the column and the high nibble
// the row, with two ranges moved up. For example, 0xB1 gives column 1, row 11 - 10 = 1, and 0xC3
// gives column 3, row 12 - 4 = 8.
void BitmapFontText::CellOf(unsigned char b, int* column, int* row) {
  *column = b % 16;
  *row = b / 16;
  if (b >= 0xA6 && b <= 0xBF) *row -= 10;
  else if (b >= 0xC0 && b <= 0xDD) *row -= 4;
}

void BitmapFontText::Draw(DDSURFACEDATA* lpDst, int x, int y, int cellW, int cellH, DDSURFACEDATA* lpSheet,
                          const std::string& text) {
  SpriteBatch::Begin(FALSE);
  int offset = 0;
  for (unsigned char b : text) {
    if (b == '\n') {
      offset = 0;
      y += cellH;
      continue;
    }
    int col, row;
    CellOf(b, &col, &row);
    // Each byte is copied from its sheet cell with flag 1.
    DDBltFast(lpDst, x + offset, y, cellW, cellH, lpSheet, col * cellW, row * cellH, 1);
    offset += cellW;
    // The pen's offset from x is tested against the screen width, and the wrap moves down one cell
    // height.
    if (cellW > 0 && offset >= nDDWidth) {  // wrapped lines start at x, as after a line feed
      offset = 0;
      y += cellH;
    }
  }
  SpriteBatch::End();
}

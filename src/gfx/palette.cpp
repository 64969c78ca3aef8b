// The transmit colour, the palette, and converting bitmaps into surfaces.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/report.h"
#include "gfx/internal.h"
#include "platform/video/bmp.h"

using namespace gfx_detail;

namespace {
constexpr BYTE PC_RESERVED = 0x01;
constexpr BYTE PC_EXPLICIT = 0x02;

// Index of a picture position after mirroring within cells of size c.
inline int MirrorIndex(int i, int c) { return c * (i / c + 1) - i % c - 1; }

}  // namespace

void DDApplyScreenPalette(const Palette256& palette, int first, int count) {
  first = std::clamp(first, 0, 256);
  count = std::clamp(count, 0, 256 - first);
  if (auto* dd = DDraw()) dd->SetPalette(first, count, palette.data() + first);
}

BOOL DDSetPalette_UnPal(Palette256& palette, DDSURFACEDATA* lpSD) {
  cSurfaceLock lock;
  if (!lock.Lock(lpSD)) {
    if (lpDTCon) EcLogPuts("DDSetPalette_UnPal Lock Err");
    return TRUE;
  }
  // Only pixels inside the picture are read (a small palette picture leaves
  // the entries it lacks unchanged).
  int w = std::min(lpSD->nWidth, lock.m_nWidth), h = std::min(lpSD->nHeight, lock.m_nHeight);
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      int x = c, y = 8 + r;
      if (x >= w || y >= h) continue;
      auto& e = palette[std::size_t(16 * r + c)];
      if (lock.m_nBytesPerPixel == 2) {
        DWORD p = reinterpret_cast<const std::uint16_t*>(lock.m_lpBits)[std::size_t(y) * lock.m_nPitch + x];
        if (lpDTCon) {
          if (!(p & 0x8000)) continue;
          e.r = BYTE(ColorBits.R(p) * 255 / ColorBits.rMask);
          e.g = BYTE(ColorBits.G(p) * 255 / ColorBits.gMask);
          e.b = BYTE(ColorBits.B(p) * 255 / ColorBits.bMask);
        } else {
          e.r = BYTE(ColorBits.R(p));
          e.g = BYTE(ColorBits.G(p));
          e.b = BYTE(ColorBits.B(p));
        }
      } else if (lock.m_nBytesPerPixel == 4) {
        DWORD p = reinterpret_cast<const std::uint32_t*>(lock.m_lpBits)[std::size_t(y) * lock.m_nPitch + x];
        BYTE a = BYTE(p >> 24);
        if (lpDTCon && a == 0) continue;
        e.r = BYTE(p >> 16);
        e.g = BYTE(p >> 8);
        e.b = BYTE(p);
        e.flags = a;
      }
    }
  }
  return TRUE;
}

BOOL DDLoadPaletteFromFile(Palette256& palette, const std::string& path) {
  auto bmp = platform::video::LoadBmp(path);
  if (!bmp) return FALSE;
  const bool eightBit = bmp->bitCount == 8;
  auto tableEntry = [&](int i) {
    // A shorter colour table leaves the rest black.
    return std::size_t(i) < bmp->colorTable.size() ? bmp->colorTable[std::size_t(i)] : platform::video::PaletteEntry{};
  };
  if (lpDTCon && eightBit) {
    for (int i = 0; i < 256; ++i) {
      auto e = tableEntry(i);
      palette[std::size_t(i)] = {e.r, e.g, e.b, 255};
    }
  }
  if (!lpDTCon && nDDBpp == 8) {
    if (eightBit) {
      for (int i = 0; i < 256; ++i) {
        auto e = tableEntry(i);
        palette[std::size_t(i)] = {e.r, e.g, e.b, BYTE(i < 10 || i >= 246 ? PC_EXPLICIT : PC_RESERVED)};
      }
      DDApplyScreenPalette(palette);
    }
    return TRUE;
  }
  if (nDDBpp == 16 || nDDBpp == 24 || nDDBpp == 32) {
    // DirectDraw at 24 and 32 bits starts, as Direct3D does, from an 8-bit
    // picture's colour table, so that entries a short palette picture has no
    // pixels for get the same colours under both back-ends (and not black).
    // (At 16 bits the entries hold channel-width values, not table bytes.)
    if (!lpDTCon && eightBit && nDDBpp != 16) {
      for (int i = 0; i < 256; ++i) {
        auto e = tableEntry(i);
        auto& d = palette[std::size_t(i)];
        d.r = e.r;
        d.g = e.g;
        d.b = e.b;
      }
    }
    DDSURFACEDATA temp;
    if (DDCreateSurfaceFromFile(&temp, path, 0, nDDBpp, 1, DTMEMORYTYPE_SYSTEM, 0, 0, 0, 0, 0) == 0)
      DDSetPalette_UnPal(palette, &temp);
    DDReleaseSurface(&temp);
  }
  return TRUE;
}

BOOL DDSetTransmit(const std::string& path) {
  DDSURFACEDATA temp;
  if (DDCreateSurfaceFromFile(&temp, path, 0, nDDBpp, 1, DTMEMORYTYPE_SYSTEM, 0, 0, 0, 0, 0) != 0) {
    EcLogPrintf("%s 作成失敗！", path.c_str());
    DDReleaseSurface(&temp);
    return FALSE;
  }
  cSurfaceLock lock;
  if (!lock.Lock(&temp)) {
    EcLogPuts("Lock 失敗！");
    DDReleaseSurface(&temp);
    return FALSE;
  }
  DWORD p = 0;
  if (lock.m_nBytesPerPixel == 1) p = lock.m_lpBits[0];
  else if (lock.m_nBytesPerPixel == 2) p = reinterpret_cast<const std::uint16_t*>(lock.m_lpBits)[0];
  else p = reinterpret_cast<const std::uint32_t*>(lock.m_lpBits)[0];
  if (lpDTCon) {
    if (nDDBpp == 16) {
      dwTransmitPixel = p;
      auto bmp = platform::video::LoadBmp(path);
      if (!bmp) {
        lock.Unlock();
        DDReleaseSurface(&temp);
        return FALSE;
      }
      if (bmp->bitCount == 8 && !bmp->colorTable.empty()) {
        auto e = bmp->colorTable[0];
        lpDTCon->rgbTransmitFile = {e.b, e.g, e.r};
      }
      lpDTCon->rgbTransmitPalette = lpDTCon->rgbTransmitFile;
      // The pixel's own channel values (5 bits each): packing them again
      // gives the pixel.
      DDSetTransmit(BYTE(ColorBits.R(p)), BYTE(ColorBits.G(p)), BYTE(ColorBits.B(p)));
      EcLogPrintf("SetTrans(filename) lpDTCon->wTransmit_16 = (%x)", lpDTCon->wTransmit_16);
    } else {
      DDSetTransmit(BYTE(p >> 16), BYTE(p >> 8), BYTE(p));
    }
  } else {
    dwTransmitPixel = p;
    if (nDDBpp == 32) lpDDCon->rgbTransmit = {BYTE(p), BYTE(p >> 8), BYTE(p >> 16)};
    if (nDDBpp == 16) {
      // The file colour of the transmit pixel, so that converting true-colour
      // pictures keeps exactly that colour transparent (and not black).
      if (auto bmp = platform::video::LoadBmp(path)) {
        DWORD c = bmp->Pixel(0, 0);
        lpDDCon->rgbTransmitFile = {BYTE(c), BYTE(c >> 8), BYTE(c >> 16)};
      }
    }
  }
  lock.Unlock();
  DDReleaseSurface(&temp);
  return TRUE;
}

void DDSetTransmit(BYTE cbRed, BYTE cbGreen, BYTE cbBlue) {
  if (lpDTCon) {
    lpDTCon->rgbTransmit = {cbBlue, cbGreen, cbRed};
    EcLogPrintf(
        "SetTrans lpDTCon->rgbTransmit.rgbtRed = %d,lpDTCon->rgbTransmit.rgbtGreen = %d,lpDTCon->rgbTransmit.rgbtBlue = %d",
        cbRed, cbGreen, cbBlue);
    lpDTCon->dwTransmit_32 = 0;
    lpDTCon->dwTransmit_32Back = 0xFF000000u | (DWORD(cbRed) << 16) | (DWORD(cbGreen) << 8) | cbBlue;
    lpDTCon->wTransmit_16 = 0;
    if (nDDBpp == 16) {
      // At 16 bits the values are a pixel's channel values: each masked to
      // its channel and packed, with the alpha bit set.
      lpDTCon->wTransmit_16Back = WORD(ColorBits.Pack(cbRed & ColorBits.rMask, cbGreen & ColorBits.gMask,
                                                      cbBlue & ColorBits.bMask, 1));
    } else {
      lpDTCon->wTransmit_16Back = 0;
      dwTransmitPixel = lpDTCon->dwTransmit_32;
    }
    return;
  }
  if (!lpDDCon) return;
  if (nDDBpp == 16) {
    DWORD r = DWORD(cbRed) * DWORD(ColorBits.rMask) / 255, g = DWORD(cbGreen) * DWORD(ColorBits.gMask) / 255,
          b = DWORD(cbBlue) * DWORD(ColorBits.bMask) / 255;
    dwTransmitPixel = ColorBits.Pack(int(r), int(g), int(b), 0);
    EcLogPuts("※16bit色で　DDSetTransmit(BYTE cbRed,BYTE cbGreen,BYTE cbBlue)　は未対応！");
    DebugErrorBox("Tr %d RGB32(%d,%d,%d) -> RGB16(%d,%d,%d)", int(dwTransmitPixel), cbRed, cbGreen, cbBlue,
                  int(r * 255 / DWORD(ColorBits.rMask)), int(g * 255 / DWORD(ColorBits.gMask)),
                  int(b * 255 / DWORD(ColorBits.bMask)));
  } else if (nDDBpp == 32) {
    dwTransmitPixel = (DWORD(cbRed) << 16) | (DWORD(cbGreen) << 8) | cbBlue;
    lpDDCon->rgbTransmit = {cbBlue, cbGreen, cbRed};
  }
}

void DDSetTransmitFile(BYTE cbRed, BYTE cbGreen, BYTE cbBlue) {
  if (lpDTCon) lpDTCon->rgbTransmitFile = {cbBlue, cbGreen, cbRed};
  else if (lpDDCon) lpDDCon->rgbTransmitFile = {cbBlue, cbGreen, cbRed};
}

BOOL CopyBitmap(DDSURFACEDATA* lpSD, const std::string& path, int nBpp, int bPalIndexMap, int nMirrorW,
                int nMirrorH) {
  if (lpDTCon || path.empty()) return TRUE;
  if (!HasDD(lpSD)) return FALSE;
  platform::video::BmpError err;
  auto bmp = platform::video::LoadBmp(path, &err);
  if (!bmp) return FALSE;
  auto* px = lpSD->lpDD->lpSurface->Lock();
  if (!px) return FALSE;
  const int w = bmp->width, h = bmp->height;
  if (nBpp == 8 && !bmp->Paletted()) {
    // True-colour bytes are no palette numbers: refuse rather than show garbage.
    ReportPrintf("CopyBitmap Err %s: %d-bit picture on an 8-bit screen", path.c_str(), bmp->bitCount);
    lpSD->lpDD->lpSurface->Unlock();
    return FALSE;
  }
  if (px->Width() != w || px->Height() != h) {
    EcLogPrintf("CopyBitmap Err %s Surface(%d,%d) Bmp(%d,%d)", path.c_str(), px->Width(), px->Height(), w, h);
  } else {
    const auto& fileKey = lpDDCon->rgbTransmitFile;
    const DWORD fileKeyRgb = (DWORD(fileKey.rgbtRed) << 16) | (DWORD(fileKey.rgbtGreen) << 8) | fileKey.rgbtBlue;
    const bool manual16 = nBpp == 16 && (bmp->bitCount == 24 || bmp->bitCount == 32);
    auto convert = [&](int sx, int sy) -> DWORD {
      if (nBpp == 8) return bmp->Index(sx, sy);  // 1/4/8-bit pictures give their indices
      DWORD c = bmp->Pixel(sx, sy) & 0xFFFFFF;
      int r = int(c >> 16), g = int((c >> 8) & 255), b = int(c & 255);
      if (manual16) {
        if (c == fileKeyRgb) return dwTransmitPixel;
        DWORD v = ColorBits.Pack(r * ColorBits.rMask / 255, g * ColorBits.gMask / 255, b * ColorBits.bMask / 255, 0);
        if (v == dwTransmitPixel) v = ColorBits.B(v) == ColorBits.bMask ? v - 1 : v + 1;
        return v;
      }
      // Converted as the desktop does: channels truncated; the file's
      // transparent colour becomes exactly the transmit pixel.
      if (nBpp == 16 && c == fileKeyRgb) return dwTransmitPixel;
      if (nBpp == 16)
        return ColorBits.Pack(r >> (8 - std::bit_width(unsigned(ColorBits.rMask))),
                              g >> (8 - std::bit_width(unsigned(ColorBits.gMask))),
                              b >> (8 - std::bit_width(unsigned(ColorBits.bMask))), 0);
      return c;  // 32 bits: 0x00RRGGBB
    };
    for (int y = 0; y < h; ++y) {
      int sy = nMirrorH > 0 ? MirrorIndex(y, nMirrorH) : y;
      if (sy >= h) break;  // a partial last cell of rows is not copied
      for (int x = 0; x < w; ++x) {
        int sx = nMirrorW > 0 ? MirrorIndex(x, nMirrorW) : x;
        if (sx >= w) break;  // nor a partial last cell of columns
        px->Set(x, y, convert(sx, sy));
      }
    }
  }
  lpSD->lpDD->lpSurface->Unlock();
  lpSD->nWidth = lpSD->nTexWidth = w;
  lpSD->nHeight = lpSD->nTexHeight = h;
  lpSD->nMirrorW = nMirrorW;
  lpSD->nMirrorH = nMirrorH;
  lpSD->szFileName = path;
  if (bPalIndexMap && nBpp != 8) {
    if (!DDMakePalIndexMap(lpSD->lpDD->lpPalIndexMap, lpSD)) return FALSE;
  } else {
    lpSD->lpDD->lpPalIndexMap.clear();
  }
  return TRUE;
}

BOOL DDMakePalIndexMap(std::vector<std::uint8_t>& map, DDSURFACEDATA* lpSD) {
  cSurfaceLock lock;
  if (!lock.Lock(lpSD)) {
    OutOfMemoryExit();
    return FALSE;
  }
  DDSURFACEDATA* sd = lpSD;
  DDResolveAlias(&sd);
  DDRedirectBackBuffer(&sd);
  map.assign(std::size_t(lock.m_nHeight) * lock.m_nPitch, 0);
  int w = std::min(sd->nWidth, lock.m_nWidth), h = std::min(sd->nHeight, lock.m_nHeight);
  const bool transmit = lpDTCon && sd->lpDT && sd->lpDT->bTransmit;
  // Each pixel takes the first palette entry of its colour (0 when none
  // has it). The entries are looked up by colour, found once per picture
  // rather than searched for every pixel: the palette does not change here.
  const bool packed16 = !lpDTCon && lock.m_nBytesPerPixel == 2;
  std::vector<std::int16_t> byPacked;
  std::unordered_map<std::uint32_t, std::uint8_t> byRgb;
  if (packed16) {
    byPacked.assign(65536, -1);
    for (int i = 255; i >= 0; --i) byPacked[DDPalToRGB16(BasePalette[std::size_t(i)])] = std::int16_t(i);
  } else if (lock.m_nBytesPerPixel == 2 || lock.m_nBytesPerPixel == 4) {
    for (int i = 0; i < 256; ++i) {
      const auto& e = BasePalette[std::size_t(i)];
      byRgb.emplace((std::uint32_t(e.r) << 16) | (std::uint32_t(e.g) << 8) | e.b, std::uint8_t(i));
    }
  }
  auto rgbIndex = [&](std::uint32_t rgb) -> int {
    auto it = byRgb.find(rgb);
    return it == byRgb.end() ? -1 : it->second;
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::size_t at = std::size_t(y) * lock.m_nPitch + x;
      int found = -1;
      if (lock.m_nBytesPerPixel == 2) {
        const DWORD p = reinterpret_cast<const std::uint16_t*>(lock.m_lpBits)[at];
        if (packed16) {
          found = byPacked[p];
        } else {
          if (p == 0 && transmit) continue;
          const std::uint32_t r = ColorBits.R(p) * 255 / ColorBits.rMask;
          const std::uint32_t g = ColorBits.G(p) * 255 / ColorBits.gMask;
          const std::uint32_t b = ColorBits.B(p) * 255 / ColorBits.bMask;
          found = rgbIndex((r << 16) | (g << 8) | b);
        }
      } else if (lock.m_nBytesPerPixel == 4) {
        const DWORD p = reinterpret_cast<const std::uint32_t*>(lock.m_lpBits)[at];
        found = rgbIndex(p & 0xFFFFFF);
      } else {
        map[at] = lock.m_lpBits[at];
        continue;
      }
      if (found >= 0) map[at] = std::uint8_t(found);
    }
  }
  return TRUE;
}

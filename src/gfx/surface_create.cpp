// Creating surface records blank or from bitmap files, and releasing them.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "core/report.h"
#include "gfx/internal.h"
#include "platform/pages.h"
#include "platform/video/bmp.h"

using namespace gfx_detail;
using platform::video::Pool;
using platform::video::TexUsage;

namespace {

// Paths are kept in strings; a path that the stored records could not hold
// (260 bytes with its terminator) is refused.
constexpr std::size_t kMaxPath = 259;

bool PathTooLong(const std::string& path) {
  if (path.size() <= kMaxPath) return false;
  ReportPrintf("LoadImage Err path too long (%d bytes) %.64s", int(path.size()), path.c_str());
  return true;
}

void TextureFailure() {
  if (!lpDTCon->strTextureError.empty()) ErrorBoxPuts(lpDTCon->strTextureError.c_str());
  RequestFatalClose();
}

// Writes a picture into the top-left corner of a texture, straight from the
// file's rows; texels of the key colour (of an 8-bit picture at 16 bits,
// also those of `paletteKey`) and the rest of the texture are transparent
// black. A texture just created is already all transparent black (`fresh`):
// it is not cleared again, and only the texels from the first to the last
// one of each row that is not of the key colour are written, so that pages
// of the texture that would hold key texels alone are never touched (and
// cost no memory). The pages that will be written come in with one call per
// run of them instead of a page fault each.
void FillTexture(platform::video::PixelBuffer& px, const platform::video::BmpRows& bmp, std::uint32_t key,
                 std::uint32_t paletteKey, bool fresh) {
  using platform::video::Argb;
  if (!fresh) std::fill(px.Data(), px.Data() + std::size_t(px.Pitch()) * px.Height(), std::uint8_t(0));
  const int w = std::min(bmp.Width(), px.Width()), h = std::min(bmp.Height(), px.Height());
  if (w <= 0 || h <= 0) return;
  const bool argb = px.Format() == platform::video::PixelFormat::A8R8G8B8;
  // What a texel of each colour becomes: 0 (left as it is) for the keys.
  auto transparent = [&](std::uint32_t c) { return c == key || (!argb && bmp.Paletted() && c == paletteKey); };
  std::vector<std::uint8_t> scratch(std::size_t(bmp.Width()));
  std::vector<std::uint32_t> row(std::size_t(bmp.Width()));
  // Paletted pictures go through a table of their 256 texels, keys as 0.
  std::uint32_t texel[256];
  std::uint8_t shows[256];
  if (bmp.Paletted()) {
    for (int i = 0; i < 256; ++i) {
      const std::uint32_t c = bmp.IndexColours()[i];
      shows[i] = !transparent(c);
      texel[i] = !shows[i] ? 0 : argb ? c : platform::video::PackPixel(px.Format(), Argb::From(c));
    }
  }
  // The first and one past the last texel of each row to write.
  std::vector<std::pair<int, int>> spans(std::size_t(h), {0, 0});
  for (int y = 0; y < h; ++y) {
    int first = 0, last = w;
    if (bmp.Paletted()) {
      const std::uint8_t* idx = bmp.Indices(y, scratch.data());
      while (first < w && !shows[idx[first]]) ++first;
      while (last > first && !shows[idx[last - 1]]) --last;
    } else {
      bmp.Argb(y, row.data(), scratch.data());
      while (first < w && transparent(row[std::size_t(first)])) ++first;
      while (last > first && transparent(row[std::size_t(last - 1)])) --last;
    }
    spans[std::size_t(y)] = {first, last};
  }
  if (fresh) {
    // Runs of pages that the spans touch, each brought in with one call.
    const int bpp = px.BytesPerPixel();
    std::uintptr_t runFrom = 0, runTo = 0;
    for (int y = 0; y < h; ++y) {
      const auto [first, last] = spans[std::size_t(y)];
      if (first >= last) continue;
      const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(px.Row(y) + std::size_t(first) * bpp);
      const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(px.Row(y) + std::size_t(last) * bpp);
      constexpr std::uintptr_t kPage = 4096;
      if (runTo != 0 && from / kPage <= (runTo - 1) / kPage + 1) {
        runTo = std::max(runTo, to);
        continue;
      }
      if (runTo != 0) platform::BringInPages(reinterpret_cast<void*>(runFrom), runTo - runFrom);
      runFrom = from;
      runTo = to;
    }
    if (runTo != 0) platform::BringInPages(reinterpret_cast<void*>(runFrom), runTo - runFrom);
  }
  for (int y = 0; y < h; ++y) {
    const auto [first, last] = spans[std::size_t(y)];
    if (first >= last) continue;
    if (argb) {
      std::uint32_t* to = reinterpret_cast<std::uint32_t*>(px.Row(y));
      if (bmp.Paletted()) {
        const std::uint8_t* idx = bmp.Indices(y, scratch.data());
        for (int x = first; x < last; ++x) to[x] = texel[idx[x]];
      } else {
        bmp.Argb(y, row.data(), scratch.data());
        for (int x = first; x < last; ++x) {
          const std::uint32_t c = row[std::size_t(x)];
          to[x] = c == key ? 0 : c;
        }
      }
      continue;
    }
    if (bmp.Paletted()) {
      const std::uint8_t* idx = bmp.Indices(y, scratch.data());
      for (int x = first; x < last; ++x)
        if (shows[idx[x]]) px.Set(x, y, texel[idx[x]]);
    } else {
      bmp.Argb(y, row.data(), scratch.data());
      for (int x = first; x < last; ++x) {
        const std::uint32_t c = row[std::size_t(x)];
        if (!transparent(c)) px.Set(x, y, platform::video::PackPixel(px.Format(), Argb::From(c)));
      }
    }
  }
}

}  // namespace

BOOL DDSurfaceErrorText(int nCode) {
  switch (nCode) {
    case 4: EcLogPuts("CREATESURFACE_ERR"); return FALSE;
    case 8: EcLogPuts("LOADIMAGE_ERR"); return FALSE;
    case 9: EcLogPuts("SETCOLORKEY_ERR"); return FALSE;
    default: return TRUE;
  }
}

BOOL DDCreateSurface(DDSURFACEDATA* lpSD, int nWidth, int nHeight, int bTransmit, int nDDMemory, int nDTMemoryType,
                     int bAlias, int bRestore) {
  if (!lpSD) return FALSE;
  if (auto* dev = D3D()) {
    lpSD->CreatePart();
    DTDATA& dt = *lpSD->lpDT;
    if (!bRestore) {
      lpSD->szName = "OffScreen";
      lpSD->szFileName = "E";
      dt.nMemoryType = nDTMemoryType;
      dt.lpSurface = nullptr;
      dt.lpSystemSurface.reset();
      dt.lpTexture.reset();
      dt.bTransmit = bTransmit == 1;
      if (!bAlias) {
        dt.nIndex = lpDTCon->nSurfaceCount++;
        dt.bHasVB = 1;
      }
    }
    if (bAlias) {
      lpSD->nWidth = lpSD->nTexWidth = nWidth;
      lpSD->nHeight = lpSD->nTexHeight = nHeight;
      lpSD->nDDMemory = nDDMemory;
      return TRUE;
    }
    if (nWidth <= 0 || nHeight <= 0) {  // nothing to make (an empty message, say)
      lpSD->nWidth = lpSD->nTexWidth = std::max(nWidth, 0);
      lpSD->nHeight = lpSD->nTexHeight = std::max(nHeight, 0);
      return FALSE;
    }
    int tw = nWidth, th = nHeight;
    AdjustTextureSize(&tw, &th);
    if (!CheckMaxTextureSize(tw, th)) ReportPuts("上記の理由でテクスチャの描画が失敗する可能性があります。(空)");
    if (dt.nMemoryType == DTMEMORYTYPE_VIDEO_NORT) dt.nMemoryType = DTMEMORYTYPE_VIDEO_RT;
    platform::video::D3DResult r = platform::video::D3DResult::Ok;
    bool freshTarget = false;
    if (dt.nMemoryType == DTMEMORYTYPE_VIDEO_RT) {
      dt.bRenderTarget = 1;
      dt.lpTexture = dev->CreateTexture(tw, th, TexUsage::RenderTarget, lpDTCon->fmtTexture, Pool::Default, &r);
      freshTarget = dt.lpTexture != nullptr;
      if (!dt.lpTexture) {
        if (r != platform::video::D3DResult::OutOfVideoMemory) return FALSE;
        ReportPuts("VRAM不足のためシステムメモリにテクスチャを作成します。(空)");
        dt.nMemoryType = DTMEMORYTYPE_SYSTEM;
      }
    }
    // A re-creation keeps a system texture it still has; one that has none
    // (video memory ran short during the re-creation) gets one.
    if (dt.nMemoryType == DTMEMORYTYPE_SYSTEM && (!bRestore || !dt.lpTexture)) {
      dt.bRenderTarget = 0;
      dt.lpSystemSurface.reset();
      dt.lpTexture = dev->CreateTexture(tw, th, TexUsage::Dynamic, lpDTCon->fmtTexture, Pool::SystemMem, &r);
      if (!dt.lpTexture) {
        ReportPrintf("D3DXCreateTexture Err hr = %x", int(r));
        TextureFailure();
        return FALSE;
      }
    }
    if (!dt.lpTexture) {
      ReportPrintf("GetSurfaceLevel Err hr = %x", 0);
      return FALSE;
    }
    dt.lpSurface = dt.lpTexture.get();
    dt.desc = {dt.lpTexture->Format(), dt.lpTexture->Width(), dt.lpTexture->Height(), dt.lpTexture->GetPool()};
    if (dt.nMemoryType == DTMEMORYTYPE_VIDEO_RT && !bRestore) {
      dt.lpSystemSurface = dev->CreateTexture(tw, th, TexUsage::None, lpDTCon->fmtTexture, Pool::SystemMem, &r);
      if (!dt.lpSystemSurface) {
        ReportPrintf("CreateOffscreenPlainSurface Err hr = %x", int(r));
        TextureFailure();
        return FALSE;
      }
    }
    lpSD->nWidth = nWidth;
    lpSD->nHeight = nHeight;
    lpSD->nTexWidth = dt.desc.width;
    lpSD->nTexHeight = dt.desc.height;
    // A render target just made is all zero bytes already: a clear to a
    // colour stored as zero is left out, so its pages stay untouched until
    // something is drawn there.
    const bool clearIsZero =
        platform::video::PackPixel(dt.desc.format, platform::video::Argb::From(lpDTCon->dwTransmit_32Back)) == 0;
    if (dt.bRenderTarget && !(freshTarget && clearIsZero)) {
      dev->SetRenderTarget(dt.lpSurface);
      dev->Clear(nullptr, lpDTCon->dwTransmit_32Back);
      RestoreDefaultTarget();
    }
    if (!bRestore) SurfaceRestoreList().push_back(lpSD);
    return TRUE;
  }
  auto* dd = DDraw();
  if (!dd) return FALSE;
  lpSD->CreatePart();
  platform::video::DDResult r;
  auto memory = nDDMemory == 0 ? platform::video::MemoryKind::Video : platform::video::MemoryKind::System;
  auto s = dd->CreateSurface(nWidth, nHeight, memory, &r);
  int used = nDDMemory;
  if (!s && memory == platform::video::MemoryKind::Video) {
    s = dd->CreateSurface(nWidth, nHeight, platform::video::MemoryKind::System, &r);
    used = 1;
    if (!s) {
      ReportPuts("CreateSurface Video -> System Err");
      return FALSE;
    }
  } else if (!s) {
    ReportPuts("CreateSurface System Err");
    return FALSE;
  }
  lpSD->lpDD->lpSurface = s;
  if (bTransmit == 1) s->SetColorKey(dwTransmitPixel);
  lpSD->nWidth = lpSD->nTexWidth = nWidth;
  lpSD->nHeight = lpSD->nTexHeight = nHeight;
  DDFillRect(lpSD, 0, 0, nWidth, nHeight, 0);
  lpSD->nDDMemory = used;
  // Under DirectDraw the list names the surfaces the frame step restores
  // after a loss (DDRestoreListedSurfaces): the records their owners keep.
  auto& list = SurfaceRestoreList();
  if (std::find(list.begin(), list.end(), lpSD) == list.end()) list.push_back(lpSD);
  return TRUE;
}

int DDCreateSurfaceFromFile(DDSURFACEDATA* lpSD, const std::string& path, int bTransmit, int nBpp, int nDDMemory,
                            int nDTMemoryType, int bAlias, int bPalIndexMap, int nMirrorW, int nMirrorH,
                            int bRestore) {
  if (!lpSD) return 4;
  if (PathTooLong(path)) return 8;
  if (auto* dev = D3D()) {
    lpSD->CreatePart();
    DTDATA& dt = *lpSD->lpDT;
    if (!bRestore) {
      lpSD->szName = "OffScreenFromFile";
      lpSD->szFileName = path;
      dt.nMemoryType = nDTMemoryType;
      dt.lpSurface = nullptr;
      dt.lpSystemSurface.reset();
      dt.lpTexture.reset();
      dt.bTransmit = bTransmit == 1;
      if (!bAlias) {
        dt.nIndex = lpDTCon->nSurfaceCount++;
        dt.bHasVB = 1;
      }
    }
    platform::video::BmpError err;
    // The picture goes from the file's rows straight into its texture.
    auto file = platform::video::BmpFileBytes::Read(path, &err);
    std::optional<platform::video::BmpRows> bmp;
    if (file) bmp = platform::video::BmpRows::Open(file->Bytes(), &err);
    if (!bmp) {
      if (!path.empty()) ReportPrintf("LoadImage Err %s", path.c_str());
      return 8;
    }
    if (bAlias) {
      // An alias has no texture of its own and is mirrored only when drawn.
      lpSD->nWidth = lpSD->nTexWidth = bmp->Width();
      lpSD->nHeight = lpSD->nTexHeight = bmp->Height();
      lpSD->nMirrorW = nMirrorW;
      lpSD->nMirrorH = nMirrorH;
      lpSD->nDDMemory = nDDMemory;
      dt.lpPalIndexMap.clear();
      return 0;
    }
    int tw = bmp->Width(), th = bmp->Height();
    AdjustTextureSize(&tw, &th);
    if (!CheckMaxTextureSize(tw, th))
      ReportPrintf("上記の理由でテクスチャの描画が失敗する可能性があります。(%s)", path.c_str());
    const auto& t = nBpp == 16 ? lpDTCon->rgbTransmitFile : lpDTCon->rgbTransmit;
    auto argb = [](const RGBTRIPLE_& c) {
      return 0xFF000000u | (std::uint32_t(c.rgbtRed) << 16) | (std::uint32_t(c.rgbtGreen) << 8) | c.rgbtBlue;
    };
    const std::uint32_t key = argb(t);
    // At 16 bits a true-colour project keys true-colour pictures by its own
    // colour, while 8-bit pictures drawn for the palette picture keep that
    // picture's colour as their key, as the DirectDraw-like back-end keeps
    // them keyed by its key pixel.
    const std::uint32_t paletteKey = nBpp == 16 ? argb(lpDTCon->rgbTransmitPalette) : key;
    if (dt.nMemoryType == DTMEMORYTYPE_VIDEO_NORT) {
      EcLogPuts("DDCreateSurfaceFromFile Err DTMEMORYTYPE_VIDEO_NORTの指定は未対応です。DTMEMORYTYPE_VIDEO_RTでテクスチャを作成します。");
      dt.nMemoryType = DTMEMORYTYPE_VIDEO_RT;
    }
    platform::video::D3DResult r = platform::video::D3DResult::Ok;
    bool fresh = false;
    if (dt.nMemoryType == DTMEMORYTYPE_VIDEO_RT) {
      dt.lpTexture = dev->CreateTexture(tw, th, TexUsage::None, lpDTCon->fmtTexture, Pool::Managed, &r, true);
      fresh = dt.lpTexture != nullptr;
      if (!dt.lpTexture) {
        if (r != platform::video::D3DResult::OutOfVideoMemory) {
          ReportPrintf("テクスチャの作成に失敗。(%s)", path.c_str());
          return -1;
        }
        ReportPrintf("VRAM不足のためシステムメモリにテクスチャを作成します。(%s)", path.c_str());
        dt.nMemoryType = DTMEMORYTYPE_SYSTEM;
      }
    }
    if (dt.nMemoryType == DTMEMORYTYPE_SYSTEM && (!bRestore || !dt.lpTexture)) {
      dt.lpTexture = dev->CreateTexture(tw, th, TexUsage::Dynamic, lpDTCon->fmtTexture, Pool::SystemMem, &r, true);
      if (!dt.lpTexture) {
        ReportPrintf("D3DXCreateTextureFromFileEx Err %x %s", int(r), path.c_str());
        TextureFailure();
        return -1;
      }
      fresh = true;
    }
    dt.bRenderTarget = 0;
    FillTexture(*dev->Lock(*dt.lpTexture), *bmp, key, paletteKey, fresh);
    dt.lpSurface = dt.lpTexture.get();
    dt.desc = {dt.lpTexture->Format(), dt.lpTexture->Width(), dt.lpTexture->Height(), dt.lpTexture->GetPool()};
    lpSD->nWidth = bmp->Width();
    lpSD->nHeight = bmp->Height();
    lpSD->nTexWidth = dt.desc.width;
    lpSD->nTexHeight = dt.desc.height;
    if (nMirrorW || nMirrorH) {
      DDSURFACEDATA sheet;
      int rc = DDCreateSurfaceFromFile(&sheet, path, bTransmit, nBpp, nDDMemory, nDTMemoryType, 0, 0, 0, 0, 0);
      BOOL ok = rc == 0 && MirrorCells(lpSD, &sheet, nMirrorW, nMirrorH);
      DDReleaseSurface(&sheet);
      if (!ok) {
        ReportPuts("CreateMirror Err");
        return 1;
      }
    }
    if (!bRestore) SurfaceRestoreList().push_back(lpSD);
    lpSD->nMirrorW = nMirrorW;
    lpSD->nMirrorH = nMirrorH;
    lpSD->nDDMemory = nDDMemory;
    if (bPalIndexMap && nBpp != 8) {
      DDMakePalIndexMap(dt.lpPalIndexMap, lpSD);
    } else {
      dt.lpPalIndexMap.clear();
    }
    return 0;
  }
  if (!DDraw()) return 4;
  platform::video::BmpError err;
  auto info = platform::video::LoadBmpInfo(path, &err);
  if (!info) {
    EcLogPuts(path.c_str());
    return 8;
  }
  if (!DDCreateSurface(lpSD, info->width, info->height, bTransmit, nDDMemory, 0, 0, 0)) return 4;
  if (!CopyBitmap(lpSD, path, nBpp, bPalIndexMap, nMirrorW, nMirrorH)) return 8;
  lpSD->nMirrorW = nMirrorW;
  lpSD->nMirrorH = nMirrorH;
  lpSD->nWidth = lpSD->nTexWidth = info->width;
  lpSD->nHeight = lpSD->nTexHeight = info->height;
  lpSD->szFileName = path;
  lpSD->szName = "OffScreenFromFile";
  return 0;
}

BOOL MirrorCells(DDSURFACEDATA* lpTarget, DDSURFACEDATA* lpSheet, int nCellW, int nCellH) {
  if (!lpDTCon || nCellW == 0 || nCellH != 0) return TRUE;
  if (!lpTarget || !lpSheet || nCellW < 0) return FALSE;
  if (lpTarget->lpDT && lpTarget->lpDT->bRenderTarget && lpTarget->lpDT->lpSurface) {
    D3D()->SetRenderTarget(lpTarget->lpDT->lpSurface);
    D3D()->Clear(nullptr, lpDTCon->dwTransmit_32);
    RestoreDefaultTarget();
  }
  int columns = lpSheet->nWidth / nCellW;
  for (int k = 0; k < columns; ++k)
    DDBlt3D(lpTarget, k * nCellW, 0, nCellW, lpSheet->nHeight, lpSheet, (k + 1) * nCellW, 0, -nCellW,
            lpSheet->nHeight, 0);
  return TRUE;
}

int DDBuiltinTableCount() { return lpDDBuiltinDescs ? nDDBuiltinCount : 0; }

BOOL LoadBuiltinPictures(DDSURFACEDATA* lpBuiltins, const int* lpIndices, int nCount) {
  if (!lpBuiltins || !lpIndices || !lpDDBuiltinDescs) return FALSE;
  for (int n = 0; n < nCount; ++n) {
    int i = lpIndices[n];
    if (i < 0 || i >= nDDBuiltinCount) {
      ReportPrintf("LoadBuiltinPictures Err index %d", i);
      continue;
    }
    const PictureDesc& d = lpDDBuiltinDescs[i];
    DDSURFACEDATA* sd = &lpBuiltins[i];
    DDReleaseSurface(sd);
    if (d.szPath != "E") {
      int rc = DDCreateSurfaceFromFile(sd, d.szPath, d.bTransmit, nDDBpp, d.nDDMemory, d.nDTMemoryType, d.bAlias,
                                       d.bPalIndexMap, d.nMirrorW, d.nMirrorH, 0);
      if (!DDSurfaceErrorText(rc) && !d.bOptional) {
        ReportErrorBox("%s の読み込みに失敗！", d.szPath.c_str());
        return FALSE;
      }
    } else {
      if (!DDCreateSurface(sd, d.nBlankWidth, d.nBlankHeight, d.bTransmit, d.nDDMemory, d.nDTMemoryType, d.bAlias,
                           0) &&
          !d.bOptional) {
        OutOfMemoryExit();
        return FALSE;
      }
    }
  }
  return TRUE;
}

void DDReleaseSurfaceData(DDSURFACEDATA* lpSD) {
  if (!lpSD) return;
  if (lpSD->lpDT) {
    if (!lpSD->lpAlias) {
      int index = lpSD->lpDT->nIndex;
      lpSD->lpDT->lpTexture.reset();
      lpSD->lpDT->lpSystemSurface.reset();
      lpSD->lpDT->lpSurface = nullptr;
      // The back buffer (index 0) is never in the list; others leave it by their creation number.
      auto& list = SurfaceRestoreList();
      list.remove_if([&](DDSURFACEDATA* r) { return r == lpSD || (index != 0 && r->lpDT && r->lpDT->nIndex == index); });
    }
    lpSD->lpDT.reset();
  }
  if (lpSD->lpDD) {
    SurfaceRestoreList().remove(lpSD);
    lpSD->lpDD.reset();
  }
}

void DDReleaseSurface(DDSURFACEDATA* lpSD) { DDReleaseSurfaceData(lpSD); }

BOOL DDCheckBitmapSize(int* bTooLarge, const std::string& path, int nMaxWidth, int nMaxHeight) {
  // Direct3D keeps every texture where its memory type says: the flag is
  // left as the caller set it.
  if (lpDTCon) return TRUE;
  auto info = platform::video::LoadBmpInfo(path);
  if (!info) {
    if (bTooLarge) *bTooLarge = 0;
    return FALSE;
  }
  if (bTooLarge) *bTooLarge = info->width > nMaxWidth || info->height > nMaxHeight;
  return TRUE;
}

BOOL DDReloadBitmap(DDSURFACEDATA* lpSD, int nBpp) {
  if (lpDTCon) return TRUE;
  if (!lpSD || !lpSD->lpDD) return FALSE;
  return CopyBitmap(lpSD, lpSD->szFileName, nBpp, !lpSD->lpDD->lpPalIndexMap.empty(), lpSD->nMirrorW,
                    lpSD->nMirrorH);
}


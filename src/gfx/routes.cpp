// The blend table, the software fade of 16- and 32-bit screens and the
// full-screen back-buffer test.
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "core/report.h"
#include "gfx/pixel_route.h"
#include "platform/fs.h"

using namespace gfx_detail;

std::array<BYTE, kBlendTableSize> BlendTable{};

namespace gfx_detail {

bool DrawSourceQuad(DDSURFACEDATA* dst, DDSURFACEDATA* src, const video::StageState& st, bool strip) {
  if (!DDBeginScene()) return false;
  if (!DDSetRenderTarget(dst)) return false;
  if (strip)
    D3D()->DrawStrip(src->lpDT->lpSurface, src->lpDT->vb.data(), st);
  else
    D3D()->DrawQuads(src->lpDT->lpSurface, src->lpDT->vb.data(), 1, st);
  RestoreDefaultTarget();
  return true;
}

}  // namespace gfx_detail

BOOL DDIsFullscreenBackBuffer(const DDSURFACEDATA* lpSD) {
  return lpSD == &BackBuffer && nDDWindowMode == 0 ? TRUE : FALSE;
}

BOOL DDLoadBlendTable(BYTE* table, const std::string& szFile) {
  if (lpDTCon) return TRUE;
  if (!table) return FALSE;
  auto path = platform::ResolvePath(szFile);
  if (!path) {
    ReportPrintf("%s : blend table path refused", szFile.c_str());
    return FALSE;
  }
  // Opened as every game file is: a pipe or device in its place counts as
  // missing instead of stalling the start.
  const int fd = platform::OpenForReading(*path);
  std::FILE* f = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
  if (!f) {
    if (fd >= 0) ::close(fd);
    ReportPrintf("%s : cannot read the blend table", szFile.c_str());
    return FALSE;
  }
  // One block of a table's size: a longer file gives its first 65,536 bytes.
  std::vector<BYTE> block(static_cast<std::size_t>(kBlendTableSize));
  const std::size_t got = std::fread(block.data(), 1, block.size(), f);
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) {
    ReportPrintf("%s : cannot read the blend table", szFile.c_str());
    return FALSE;
  }
  std::memcpy(table, block.data(), got);
  if (got < block.size()) {
    // A short table: the entries it lacks keep what the table held before.
    ReportPrintf("%s : blend table of %d bytes (a table has %d); the rest is left as it was", szFile.c_str(),
                 int(got), kBlendTableSize);
  }
  return TRUE;
}

BOOL DDFade_UnPal(DDSURFACEDATA* lpDstSD, int nLevel, BYTE bRed, BYTE bGreen, BYTE bBlue, DDSURFACEDATA* lpSrcSD) {
  if (lpDTCon) {
    EcLogPuts("D3DではDDFade_UnPalは未対応");
    return TRUE;
  }
  LockedArea d, s;
  if (!LockPair(d, lpDstSD, s, lpSrcSD)) return FALSE;
  const int L = std::clamp(nLevel, 0, 256);  // callers pass 0..256; more would overflow the channels
  const int bpp = d.lock.m_nBytesPerPixel;
  if ((bpp != 2 && bpp != 4) || s.lock.m_nBytesPerPixel != bpp) return TRUE;
  const int cr = bRed, cg = bGreen, cb = bBlue;
  const int w = std::min(d.w, s.w), h = std::min(d.h, s.h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint32_t p = GetPx(s.lock, x, y);
      if (bpp == 2) {
        int r = ColorBits.R(p) * 255 / ColorBits.rMask, g = ColorBits.G(p) * 255 / ColorBits.gMask,
            b = ColorBits.B(p) * 255 / ColorBits.bMask;
        r = (cr * (256 - L) + L * r) >> 8;
        g = (cg * (256 - L) + L * g) >> 8;
        b = (cb * (256 - L) + L * b) >> 8;
        SetPx(d.lock, x, y, ColorBits.Pack(r * ColorBits.rMask / 255, g * ColorBits.gMask / 255,
                                           b * ColorBits.bMask / 255, 0));
      } else {
        int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
        r = (cr * (256 - L) + L * r) >> 8;
        g = (cg * (256 - L) + L * g) >> 8;
        b = (cb * (256 - L) + L * b) >> 8;
        std::uint32_t old = GetPx(d.lock, x, y);
        SetPx(d.lock, x, y, (old & 0xFF000000u) | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) |
                                std::uint32_t(b));
      }
    }
  }
  return TRUE;
}

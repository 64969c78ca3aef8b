// Starting the graphics layer for the effect and font tests: the modes of
// gfx_modes.h plus the fixed-function back-end at 16 bits in full screen
// (a 5-6-5 back buffer), the three global fonts of the built-in table, and
// helpers to read and write single pixels. Header only.
#pragma once
#include <string>
#include <vector>

#include "gfx/effects.h"
#include "gfx/font.h"
#include "platform/video/presenter.h"
#include "tests/support/gfx_modes.h"

namespace gfxtest {

// A mode of the layer: one of gfx_modes' modes, optionally in full screen.
struct ScreenMode {
  Mode mode;
  bool fullScreen = false;  // only meaningful for the fixed-function modes
  std::string Name() const { return std::string(ModeName(mode)) + (fullScreen ? "_FS" : ""); }
};

inline std::vector<ScreenMode> AllScreenModes() {
  std::vector<ScreenMode> v;
  for (Mode m : AllModes()) v.push_back({m, false});
  v.push_back({Mode::D3D16, true});
  return v;
}

// Starts the layer like GfxSession, with the window mode chosen.
class ScreenSession {
 public:
  explicit ScreenSession(ScreenMode m) : m_mode(m) {
    GfxPlatformOptions o;
    o.use555 = m.mode == Mode::DD16_555;
    SetGfxPlatformOptions(o);
    WritePalettePicture();
    const bool d3d = IsD3D(m.mode);
    const int windowMode = d3d ? (m.fullScreen ? 0 : 1) : 0;
    m_ok = DDInit(d3d, 0, 640, 480, ModeBpp(m.mode), 0, windowMode, 1, 60, 0, nullptr, nullptr, 0);
    if (!m_ok) return;
    const std::string pal = "bmp\\plt\\Palette.bmp";
    m_ok = DDSetTransmit(pal) && DDLoadPaletteFromFile(BasePalette, pal);
    DisplayPalette = BasePalette;
    if (m.mode == Mode::DD8) DDApplyScreenPalette(DisplayPalette);
    gfxtest::FinishFades();
  }
  ~ScreenSession() { DDRelease(); }
  ScreenSession(const ScreenSession&) = delete;
  ScreenSession& operator=(const ScreenSession&) = delete;
  bool Ok() const { return m_ok; }
  platform::video::Frame Present() {
    if (IsD3D(m_mode.mode))
      DDPresent(0, 0, nullptr);
    else
      DDFlipOrCopy(0);
    return platform::video::DefaultHeadlessPresenter().LastFrame();
  }

 private:
  ScreenMode m_mode;
  bool m_ok = false;
};

// Raw pixel of a surface as stored (8-bit index, 16-bit word, 32-bit value).
inline std::uint32_t RawPx(DDSURFACEDATA* sd, int x, int y) {
  cSurfaceLock lock;
  if (!lock.Lock(sd) || x < 0 || y < 0 || x >= lock.m_nWidth || y >= lock.m_nHeight) return 0xDEADBEEF;
  std::size_t at = std::size_t(y) * std::size_t(lock.m_nPitch) + std::size_t(x);
  if (lock.m_nBytesPerPixel == 1) return lock.m_lpBits[at];
  if (lock.m_nBytesPerPixel == 2) return reinterpret_cast<const std::uint16_t*>(lock.m_lpBits)[at];
  return reinterpret_cast<const std::uint32_t*>(lock.m_lpBits)[at];
}

inline void PutRaw(DDSURFACEDATA* sd, int x, int y, std::uint32_t v) {
  cSurfaceLock lock;
  if (!lock.Lock(sd) || x < 0 || y < 0 || x >= lock.m_nWidth || y >= lock.m_nHeight) return;
  std::size_t at = std::size_t(y) * std::size_t(lock.m_nPitch) + std::size_t(x);
  if (lock.m_nBytesPerPixel == 1) lock.m_lpBits[at] = std::uint8_t(v);
  else if (lock.m_nBytesPerPixel == 2) reinterpret_cast<std::uint16_t*>(lock.m_lpBits)[at] = std::uint16_t(v);
  else reinterpret_cast<std::uint32_t*>(lock.m_lpBits)[at] = v;
}

// The colour of a pixel as 0xRRGGBB (8 bits: the palette number), knowing
// the 5-6-5 full-screen back buffer of the fixed-function back-end.
inline std::uint32_t ColourAt(DDSURFACEDATA* sd, int x, int y) {
  if (lpDTCon && nDDBpp == 16 && nDDWindowMode == 0 && sd == &BackBuffer && !lpDTCon->bVirtual) {
    std::uint32_t p = RawPx(sd, x, y);
    return platform::video::ExpandPixel(platform::video::PixelFormat::R5G6B5, p).Pack() & 0xFFFFFF;
  }
  return Px(sd, x, y);
}

// Whether a pixel shows palette colour n, at the precision of its format.
inline bool ShowsPalette(DDSURFACEDATA* sd, int x, int y, int n) {
  std::uint32_t p = ColourAt(sd, x, y);
  if (nDDBpp == 8) return p == std::uint32_t(n);
  auto e = TestPaletteEntry(n);
  auto near = [](int a, int b) { return a - b <= 8 && b - a <= 8; };
  return near(int((p >> 16) & 0xFF), e.r) && near(int((p >> 8) & 0xFF), e.g) && near(int(p & 0xFF), e.b);
}

// The rows of the three global fonts (heights 10, 16, 30 in cells of 10,
// 16 and 32; cache on, off for the large one), window picture and picture
// letters as given.
inline std::vector<FontDesc> GlobalFontDescs(int windowPicture, int symbolPicture) {
  std::vector<FontDesc> v(3);
  const int heights[3] = {10, 16, 30}, cells[3] = {10, 16, 32}, cache[3] = {1, 1, 0};
  for (int i = 0; i < 3; ++i) {
    v[std::size_t(i)].szFace = "ＭＳ ゴシック";
    v[std::size_t(i)].nHeight = heights[i];
    v[std::size_t(i)].nCellWidth = v[std::size_t(i)].nCellHeight = cells[i];
    v[std::size_t(i)].nColor = 241;
    v[std::size_t(i)].nWindowPicture = windowPicture;
    v[std::size_t(i)].nFrameThick = 1;
    v[std::size_t(i)].nFrameColor = 240;
    v[std::size_t(i)].nSymbolPicture = symbolPicture;
    v[std::size_t(i)].nCacheMode = cache[i];
  }
  return v;
}

}  // namespace gfxtest

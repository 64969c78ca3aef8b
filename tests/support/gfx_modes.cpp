/*
 * Starts the graphics layer for tests in each of six drawing modes and reads results back.
 * GfxSession writes the palette picture, starts the layer at 640 x 480 with the mode's depth,
 * loads the transmit colour and palette from that picture, and releases the layer when destroyed;
 * Present returns the frame the headless presenter last received. Px and Stored both give 0xRRGGBB
 * values, so a pixel read from a surface can be compared with what a mode stores.
 */
#include "tests/support/gfx_modes.h"

#include "gfx/effects.h"
#include "gfx/surface.h"
#include "platform/fs.h"
#include "platform/video/presenter.h"
#include "tests/support/testkit.h"

namespace gfxtest {

const char* ModeName(Mode m) {
  switch (m) {
    case Mode::DD8: return "DD8";
    case Mode::DD16_565: return "DD16_565";
    case Mode::DD16_555: return "DD16_555";
    case Mode::DD32: return "DD32";
    case Mode::D3D16: return "D3D16";
    case Mode::D3D32: return "D3D32";
  }
  return "?";
}

std::vector<Mode> AllModes() {
  return {Mode::DD8, Mode::DD16_565, Mode::DD16_555, Mode::DD32, Mode::D3D16, Mode::D3D32};
}

int ModeBpp(Mode m) {
  switch (m) {
    case Mode::DD8: return 8;
    case Mode::DD32: case Mode::D3D32: return 32;
    default: return 16;
  }
}

platform::video::PaletteEntry TestPaletteEntry(int i) {
  if (i == 0) return {255, 0, 255, 0};
  // Every component is a multiple of 8 (i = 255 gives 248, 248, 240), so it survives 5-bit storage
  // unchanged.
  return {std::uint8_t((((i >> 5) & 7) * 36) & 0xF8), std::uint8_t((((i >> 2) & 7) * 36) & 0xF8),
          std::uint8_t((i & 3) * 80), 0};
}

BmpSpec PalettedPicture(int width, int height, const std::vector<std::uint8_t>& indices) {
  BmpSpec s;
  s.width = width;
  s.height = height;
  s.bits = 8;
  for (int i = 0; i < 256; ++i) s.table.push_back(TestPaletteEntry(i));
  s.indices = indices;
  return s;
}

void WritePalettePicture() {
  std::vector<std::uint8_t> idx(32 * 24, 0);
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) idx[std::size_t(8 + r) * 32 + c] = std::uint8_t(16 * r + c);
  WriteBmp(platform::WorkRoot() / "bmp" / "plt" / "Palette.bmp", PalettedPicture(32, 24, idx));
}

GfxSession::GfxSession(Mode mode, DDSURFACEDATA* builtins, const PictureDesc* descs, int count) : m_mode(mode) {
  GfxPlatformOptions o;
  o.use555 = mode == Mode::DD16_555;
  SetGfxPlatformOptions(o);
  WritePalettePicture();
  // Direct3D runs in a window (its 16-bit back buffer is A1R5G5B5), DirectDraw full screen.
  m_ok = DDInit(IsD3D(mode), 0, 640, 480, ModeBpp(mode), 0, IsD3D(mode) ? 1 : 0, 1, 60, 0, builtins, descs, count);
  // On failure Ok() stays false; the destructor still calls DDRelease.
  if (!m_ok) return;
  // The same file WritePalettePicture wrote, named with backslashes.
  const std::string pal = "bmp\\plt\\Palette.bmp";
  m_ok = DDSetTransmit(pal) && DDLoadPaletteFromFile(BasePalette, pal);
  DisplayPalette = BasePalette;
  if (mode == Mode::DD8) DDApplyScreenPalette(DisplayPalette);
}

GfxSession::~GfxSession() { DDRelease(); }

platform::video::Frame GfxSession::Present() {
  if (IsD3D(m_mode))
    DDPresent(0, 0, nullptr);
  else
    DDFlipOrCopy(0);
  return platform::video::DefaultHeadlessPresenter().LastFrame();
}

std::uint32_t Px(DDSURFACEDATA* sd, int x, int y) {
  cSurfaceLock lock;
  // 0xDEADBEEF lies outside 0xRRGGBB, so a failed lock or a point off the surface never equals a
  // real colour.
  if (!lock.Lock(sd)) return 0xDEADBEEF;
  if (x < 0 || y < 0 || x >= lock.m_nWidth || y >= lock.m_nHeight) return 0xDEADBEEF;
  std::size_t at = std::size_t(y) * lock.m_nPitch + x;
  if (lock.m_nBytesPerPixel == 1) return lock.m_lpBits[at];
  if (lock.m_nBytesPerPixel == 4) return reinterpret_cast<const std::uint32_t*>(lock.m_lpBits)[at] & 0xFFFFFF;
  std::uint32_t p = reinterpret_cast<const std::uint16_t*>(lock.m_lpBits)[at];
  using platform::video::PixelFormat;
  PixelFormat f = PixelFormat::A1R5G5B5;
  // Without lpDDCon the 16-bit surface is read as A1R5G5B5; with it, a green mask of 63 means
  // 5-6-5, anything else 5-5-5.
  if (lpDDCon) f = ColorBits.gMask == 63 ? PixelFormat::R5G6B5 : PixelFormat::X1R5G5B5;
  return platform::video::ExpandPixel(f, p).Pack() & 0xFFFFFF;
}

std::uint32_t Stored(Mode m, std::uint32_t rgb) {
  using platform::video::Argb;
  using platform::video::PixelFormat;
  PixelFormat f = m == Mode::DD16_565 ? PixelFormat::R5G6B5
                  : (m == Mode::DD16_555 || m == Mode::D3D16) ? PixelFormat::X1R5G5B5
                                                               : PixelFormat::X8R8G8B8;
  Argb c = Argb::From(rgb | 0xFF000000u);
  // Packing and expanding again drops the bits the mode cannot keep, giving the value a surface
  // read returns.
  return platform::video::ExpandPixel(f, platform::video::PackPixel(f, c)).Pack() & 0xFFFFFF;
}

}  // namespace gfxtest

namespace gfxtest {

void FinishFades() {
  Palette256 out = DisplayPalette;
  // Both calls start from the same copy of DisplayPalette, fading out and then in.
  DDFadeOut(out, 0, 255, 0, 0, 0, 1.0, DisplayPalette, 1);
  DDFadeIn(out, 0, 255, 0, 0, 0, 1.0, DisplayPalette, 1);
}

}  // namespace gfxtest

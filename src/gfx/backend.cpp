// Choosing and starting a back-end, and taking it down again.
#include <bit>

#include "core/report.h"
#include "gfx/internal.h"

using namespace gfx_detail;
using platform::video::PixelFormat;

namespace {
// Set through SetGfxPlatformOptions and read by the init paths for the driver level, refresh rate,
// caps, desktop depth, 555 choice and video memory.
GfxPlatformOptions g_options;
// Own the contexts; lpDTCon and lpDDCon are raw views of them, and DDRelease resets both together.
std::unique_ptr<DTCON> g_dtcon;
std::unique_ptr<DDCON> g_ddcon;
// Set after each successful DDInit, so a later DirectDraw start first tears down the earlier one.
bool g_initialisedBefore = false;

// Indexed by the codes the DirectDraw init functions return; slots holding null have no message.
const char* kDDErrors[] = {nullptr,           "CREATEEX_ERR", "SETCOOPLEVEL_ERR", "SETDISPLAYMODE_ERR",
                           "CREATESURFACE_ERR", "GETATTACHEDSURFACE_ERR", "CREATEPALETTE_ERR", "SETPALETTE_ERR",
                           nullptr,           nullptr,        "CLIPPER_ERR",      "SETHWND_ERR",
                           "SETCLIPPER_ERR"};

ChannelBits Bits(int rs, int rm, int gs, int gm, int bs, int bm, int as, int am) {
  return ChannelBits{rs, rm, gs, gm, bs, bm, as, am};
}

// The count stays 0 unless DDInit got both arrays, so nothing is released then.
void ReleaseBuiltins() {
  if (!lpDDBuiltinSurfaces) return;
  for (int i = 0; i < nDDBuiltinCount; ++i) DDReleaseSurface(&lpDDBuiltinSurfaces[i]);
}
}  // namespace

void SetGfxPlatformOptions(const GfxPlatformOptions& options) { g_options = options; }
const GfxPlatformOptions& GetGfxPlatformOptions() { return g_options; }

// Both outputs are optional, and each reads 0 without a DirectDraw device.
void DDGetAvailableVidMem(std::int64_t* lpFree, std::int64_t* lpTotal) {
  const auto* dd = DDraw();
  if (lpFree) *lpFree = dd ? dd->FreeVideoMemory() : 0;
  if (lpTotal) *lpTotal = dd ? dd->TotalVideoMemory() : 0;
}

std::int64_t DDGetAvailableTextureMem() {
  const auto* dev = D3D();
  return dev ? dev->AvailableTextureMemory() : 0;
}

// Bytes become MiB by a shift of 20: 536,870,912 bytes give 512.
void GetVideoMemory(int* pFreeMB, int* pTotalMB) {
  std::int64_t free = 0, total = 0;
  DDGetAvailableVidMem(&free, &total);
  if (pFreeMB) *pFreeMB = static_cast<int>(free >> 20);
  if (pTotalMB) *pTotalMB = static_cast<int>(total >> 20);
}

// Low when free is below a fifth of total: 200 free of 1024 is low, since 200 < 204.8. A total of
// 0 is never low.
bool VideoMemoryLow() {
  int free = 0, total = 0;
  GetVideoMemory(&free, &total);
  return static_cast<double>(free) < total * 0.2;
}

// FALSE, with the name logged, only for a listed code; 0, unknown and unnamed codes give TRUE.
BOOL DDInitErrorText(int nCode) {
  if (nCode > 0 && nCode <= 12 && kDDErrors[nCode]) {
    EcLogPuts(kDDErrors[nCode]);
    return FALSE;
  }
  return TRUE;
}

// All settings go into globals first, because both init paths read them from there.
BOOL DDInit(int bD3D, platform::WindowHandle hWnd, int nWidth, int nHeight, int nBpp, int bVSync, int nWindowMode,
            int nBackBufferCount, int nRefreshRate, int bUseRefreshRate, DDSURFACEDATA* lpBuiltins,
            const PictureDesc* lpDescs, int nCount) {
  bDDUseD3D = bD3D;
  hDDWnd = hWnd;
  nDDWidth = nWidth;
  nDDHeight = nHeight;
  nDDBpp = nBpp;
  bDDVSync = bVSync;
  nDDWindowMode = nWindowMode;
  nDDRefreshRate = nRefreshRate;
  bDDUseRefreshRate = bUseRefreshRate;
  lpDDBuiltinSurfaces = lpBuiltins;
  lpDDBuiltinDescs = lpDescs;
  nDDBuiltinCount = lpBuiltins && lpDescs ? nCount : 0;
  ReportPrintf("VSync : %d", bVSync);
  // The Direct3D path does not release an earlier setup before creating its context.
  if (bD3D) {
    if (!InitDirect3D(hWnd, nWidth, nHeight, nBpp)) return FALSE;
  } else {
    if (g_initialisedBefore && (lpDDCon || lpDTCon)) DDRelease();
    g_ddcon = std::make_unique<DDCON>();
    lpDDCon = g_ddcon.get();
    // (The window's styles are the shell's; a full-screen SDL window needs none.)
    int code = nWindowMode == 0 ? InitDirectDrawFullscreen(hWnd, nWidth, nHeight, nBpp, nBackBufferCount)
                                : InitDirectDrawWindowed(hWnd);
    if (!DDInitErrorText(code)) return FALSE;
  }
  // bDDInit is set only when initialisation succeeds.
  bDDInit = 1;
  g_initialisedBefore = true;
  return TRUE;
}

// Needs a driver level of 9 or more. In a window with vsync, a display rate other than 60 turns
// vsync off before the device settings read bDDVSync.
BOOL InitDirect3D(platform::WindowHandle hWnd, int nWidth, int nHeight, int nBpp) {
  if (g_options.driverDdiVersion < 9) {
    ReportPrintf("ビデオカードのドライバがDirectX9をサポートしていません！ %d", g_options.driverDdiVersion);
    return FALSE;
  }
  g_dtcon = std::make_unique<DTCON>();
  lpDTCon = g_dtcon.get();
  DTCON& c = *lpDTCon;
  c.dwDiffuse = 0xFFFFFFFF;
  c.nColorOp = D3DTOP_MODULATE;
  c.nAlphaOp = D3DTOP_MODULATE;
  if (nDDWindowMode == 1 && bDDVSync) {
    ReportPrintf("RefreshRate : %d", g_options.displayRefreshRate);
    if (g_options.displayRefreshRate != 60) {
      bDDVSync = 0;
      ReportPuts("リフレッシュレートの変更に失敗しました！垂直同期が無効になります！");
    }
  }
  c.nAdapter = 0;
  c.DeviceType = 1;
  c.d3dCaps = g_options.caps;
  c.bPow2 = c.d3dCaps.pow2;
  c.bSquare = c.d3dCaps.squareOnly;
  c.bDynamicTextures = c.d3dCaps.dynamicTextures;
  // At 32 bpp textures keep 8 bits per channel with alpha in the top byte. At 16 bpp textures are
  // A1R5G5B5, and a full-screen R5G6B5 back buffer gets its own BackColorBits with a 6-bit green.
  // Other depths fail before a device is made.
  if (nBpp == 32) {
    c.fmtBackBuffer = PixelFormat::X8R8G8B8;
    c.fmtTexture = PixelFormat::A8R8G8B8;
    ColorBits = Bits(16, 255, 8, 255, 0, 255, 24, 255);
  } else if (nBpp == 16) {
    c.fmtBackBuffer = nDDWindowMode == 0 ? PixelFormat::R5G6B5 : PixelFormat::A1R5G5B5;
    c.fmtTexture = PixelFormat::A1R5G5B5;
    ColorBits = Bits(10, 31, 5, 31, 0, 31, 15, 1);
    BackColorBits = nDDWindowMode == 0 ? Bits(11, 31, 5, 63, 0, 31, 16, 0) : ColorBits;
  } else {
    return FALSE;
  }
  // A window leaves the presentation size at 0, while the device config gets the real size.
  c.d3dpp.width = nDDWindowMode == 1 ? 0 : nWidth;
  c.d3dpp.height = nDDWindowMode == 1 ? 0 : nHeight;
  c.d3dpp.format = c.fmtBackBuffer;
  c.d3dpp.backBufferCount = 1;
  c.d3dpp.swapDiscard = c.d3dCaps.alphaFullscreenFlipOrDiscard ? 1 : 0;
  c.d3dpp.windowed = nDDWindowMode == 1;
  c.d3dpp.lockableBackBuffer = 1;
  c.d3dpp.refreshRate = nDDWindowMode == 1 ? 0 : 60;
  c.d3dpp.intervalImmediate = bDDVSync ? 0 : 1;
  c.lpDevice = std::make_unique<platform::video::D3DDevice>();
  platform::video::D3DDevice::Config cfg;
  cfg.width = nWidth;  // a window's client area is the screen size
  cfg.height = nHeight;
  cfg.backFormat = c.fmtBackBuffer;
  cfg.windowed = nDDWindowMode == 1;
  cfg.vsync = bDDVSync != 0;
  cfg.caps = c.d3dCaps;
  cfg.videoMemoryBytes = g_options.videoMemoryBytes;
  // On failure the device is dropped, but the new DTCON stays in place.
  if (c.lpDevice->Create(cfg) != platform::video::D3DResult::Ok) {
    c.lpDevice.reset();
    EcLogPuts("CreateDevice Err");
    return FALSE;
  }
  ReportPuts("Device HAL-HARD");
  ReportPuts(platform::video::FormatName(c.fmtBackBuffer));
  c.fmtDisplay = c.fmtBackBuffer;
  SetDefaultRenderStates();
  DDResetDiffuse();
  DDResetColorOp();
  DDResetAlphaOp();
  // BackBuffer wraps the device's own back buffer as the render target, and nSurfaceCount starts
  // at 1 for it.
  BackBuffer.CreatePart();
  BackBuffer.nWidth = BackBuffer.nTexWidth = nWidth;
  BackBuffer.nHeight = BackBuffer.nTexHeight = nHeight;
  BackBuffer.nDDMemory = 0;
  BackBuffer.szName = "BackBuffer";
  BackBuffer.lpDT->nMemoryType = DTMEMORYTYPE_VIDEO_RT;
  BackBuffer.lpDT->bTransmit = 0;
  BackBuffer.lpDT->bRenderTarget = 1;
  BackBuffer.lpDT->bHasVB = 1;
  BackBuffer.lpDT->lpSurface = c.lpDevice->BackBuffer();
  BackBuffer.lpDT->desc = {c.fmtBackBuffer, nWidth, nHeight, platform::video::Pool::Default};
  BackBuffer.lpDT->nIndex = 0;
  c.nSurfaceCount = 1;
  c.nFontCount = 0;
  VirBackBuffer.CreatePart();
  DDSetVirBackBuffer(FALSE);
  c.bCopyingVirtual = 0;
  DDCreateSurface(&VirBackBuffer, nWidth, nHeight, 0, 0, 0, 0, 0);
  VirBackBuffer.szName = "VirBackBuffer";
  WorkSD.CreatePart();
  DDCreateSurface(&WorkSD, nWidth, nHeight, 0, 0, 0, 0, 0);
  WorkSD.szName = "WorkSD";
  // (Hiding the cursor in full screen is the shell's window's business.)
  return TRUE;
}

void SetDefaultRenderStates() {
  // The software device always draws with these states: no culling, no depth
  // buffer, blending source alpha / inverse source alpha, vertex colour,
  // point sampling and wrap addressing. Nothing to set.
}

// Returns 0, or a code for kDDErrors: 3 for an unsupported depth, 4 for a failed device or work
// surface, and 5 for no back buffer. Primary and BackBuffer only wrap the device's surfaces, so
// their sizes are set by hand.
int InitDirectDrawFullscreen(platform::WindowHandle, int nWidth, int nHeight, int nBpp, int nBackBufferCount) {
  Primary.CreatePart();
  BackBuffer.CreatePart();
  Primary.nWidth = Primary.nTexWidth = BackBuffer.nWidth = BackBuffer.nTexWidth = nWidth;
  Primary.nHeight = Primary.nTexHeight = BackBuffer.nHeight = BackBuffer.nTexHeight = nHeight;
  Primary.nDDMemory = BackBuffer.nDDMemory = 0;
  Primary.szName = "Primary";
  BackBuffer.szName = "BackBuffer";
  DDWorkSD.nWidth = nWidth;
  DDWorkSD.nHeight = nHeight;
  DDWorkSD.nDDMemory = 1;
  lpDDCon->lpDD = std::make_unique<platform::video::DDrawDevice>();
  platform::video::DDrawDevice::Config cfg;
  cfg.width = nWidth;
  cfg.height = nHeight;
  cfg.bpp = nBpp;
  cfg.fullScreen = true;
  cfg.use555 = g_options.use555 != 0;
  cfg.videoMemoryBytes = g_options.videoMemoryBytes;
  if (nBpp != 8 && nBpp != 16 && nBpp != 32) return 3;
  if (lpDDCon->lpDD->Init(cfg) != platform::video::DDResult::Ok) return 4;
  (void)nBackBufferCount;  // one or two back buffers draw the same
  Primary.lpDD->lpSurface = lpDDCon->lpDD->Primary();
  BackBuffer.lpDD->lpSurface = lpDDCon->lpDD->BackBuffer();
  if (!BackBuffer.lpDD->lpSurface) return 5;
  if (!DDCreateSurface(&DDWorkSD, nWidth, nHeight, 0, 1, 1, 0, 0)) return 4;
  Palette256 initial{};
  for (int i = 0; i < 256; ++i) initial[i] = {BYTE(i), BYTE(i), 0, 0x01};
  initial[0].b = 255;
  lpDDCon->lpDD->SetPalette(0, 256, initial.data());
  // Channel masks are analysed only above 8 bpp.
  if (nBpp > 8) DDAnalysePixelFormat();
  return 0;
}

// Returns 0, or 4 on any failure. Unlike full screen, BackBuffer here is a separate surface
// created at the screen size.
int InitDirectDrawWindowed(platform::WindowHandle) {
  // The client area is the screen size; the desktop's depth decides the
  // format of every surface.
  int w = nDDWidth, h = nDDHeight;
  int depth = g_options.desktopBpp;
  if (depth != 8 && depth != 16 && depth != 32) depth = 32;
  // Overwritten so that everything after this uses the real drawing depth.
  nDDBpp = depth;  // what the layer really draws in
  Primary.CreatePart();
  Primary.nWidth = Primary.nTexWidth = w;
  Primary.nHeight = Primary.nTexHeight = h;
  Primary.szName = "Primary";
  lpDDCon->lpDD = std::make_unique<platform::video::DDrawDevice>();
  platform::video::DDrawDevice::Config cfg;
  cfg.width = w;
  cfg.height = h;
  cfg.bpp = depth;
  cfg.fullScreen = false;
  cfg.use555 = g_options.use555 != 0;
  cfg.videoMemoryBytes = g_options.videoMemoryBytes;
  if (lpDDCon->lpDD->Init(cfg) != platform::video::DDResult::Ok) return 4;
  Primary.lpDD->lpSurface = lpDDCon->lpDD->Primary();
  if (!DDCreateSurface(&BackBuffer, w, h, 0, 0, 0, 0, 0)) return 4;
  BackBuffer.szName = "BackBuffer";
  if (!DDCreateSurface(&DDWorkSD, w, h, 0, 1, 1, 0, 0)) return 4;
  Palette256 initial{};
  for (int i = 0; i < 256; ++i) {
    bool system = i < 10 || i >= 246;
    initial[i] = {BYTE(i), BYTE(system ? 0 : i), 0, BYTE(system ? 0x02 : 0x01)};
  }
  lpDDCon->lpDD->SetPalette(0, 256, initial.data());
  if (depth > 8) DDAnalysePixelFormat();
  return 0;
}

// For each of the first three masks, the shift is the lowest set bit and the mask is the value
// shifted down. Red 0xF800 gives shift 11 and mask 31, and green 0x07E0 gives shift 5 and mask 63.
// An all-zero mask gives mask 0, and the alpha fields are left as they were.
void DDAnalysePixelFormat() {
  auto* dd = DDraw();
  if (!dd) return;
  auto masks = dd->ChannelMasks();
  int bits = platform::video::BitsPerPixel(dd->Format());
  int shifts[3], downs[3];
  for (int k = 0; k < 3; ++k) {
    int s = 0;
    while (s < bits && !((masks[k] >> s) & 1)) ++s;
    shifts[k] = s;
    downs[k] = s < 32 ? int(masks[k] >> s) : 0;
  }
  ColorBits.rShift = shifts[0];
  ColorBits.rMask = downs[0];
  ColorBits.gShift = shifts[1];
  ColorBits.gMask = downs[1];
  ColorBits.bShift = shifts[2];
  ColorBits.bMask = downs[2];
}

// Does nothing without Direct3D. With power-of-two caps, 300 x 200 becomes 512 x 256, and
// square-only caps then make it 512 x 512. Values that are zero or less, or above 2^30, are kept.
void AdjustTextureSize(int* lpWidth, int* lpHeight) {
  if (!lpDTCon) return;
  auto up = [](int v) {
    if (v <= 0) return v;
    unsigned u = unsigned(v);
    if (std::has_single_bit(u)) return v;
    if (u > (1u << 30)) return v;  // the decoder never gives such sizes; no overflow here
    return int(std::bit_floor(u) << 1);
  };
  if (lpDTCon->bPow2) {
    *lpWidth = up(*lpWidth);
    *lpHeight = up(*lpHeight);
  }
  if (lpDTCon->bSquare) {
    int m = std::max(*lpWidth, *lpHeight);
    *lpWidth = *lpHeight = m;
  }
}

// Always TRUE without Direct3D; both sizes are checked, and each one that is too large is
// reported.
BOOL CheckMaxTextureSize(int nWidth, int nHeight) {
  if (!lpDTCon) return TRUE;
  BOOL ok = TRUE;
  if (nWidth > lpDTCon->d3dCaps.maxTextureWidth) {
    ReportPrintf("このビデオカードでは横幅%dを超える画像はサポートされていません！", lpDTCon->d3dCaps.maxTextureWidth);
    ok = FALSE;
  }
  if (nHeight > lpDTCon->d3dCaps.maxTextureHeight) {
    ReportPrintf("このビデオカードでは縦幅%dを超える画像はサポートされていません！", lpDTCon->d3dCaps.maxTextureHeight);
    ok = FALSE;
  }
  return ok;
}

// After the built-in and screen surfaces are released, any surface the device still counts live
// brings up an error box. Each context resets to null, and bDDInit is cleared even when neither
// existed.
void DDRelease() {
  if (lpDDCon) {
    ReleaseBuiltins();
    DDReleaseSurface(&BackBuffer);
    DDReleaseSurface(&Primary);
    DDReleaseSurface(&DDWorkSD);
    if (lpDDCon->lpDD) {
      lpDDCon->lpDD->DropScreenSurfaces();
      int leaks = lpDDCon->lpDD->LiveSurfaceCount();
      if (leaks != 0)
        platform::CurrentHost().MessageBox(0, "解放漏れがあります", "DirectDraw", platform::MB_ICONERROR);
    }
    g_ddcon.reset();
    lpDDCon = nullptr;
  }
  if (lpDTCon) {
    ReleaseBuiltins();
    DDReleaseSurface(&WorkSD);
    DDReleaseSurface(&VirBackBuffer);
    DDReleaseSurface(&BackBuffer);
    g_dtcon.reset();
    lpDTCon = nullptr;
  }
  bDDInit = 0;
}

void DDReleaseAll() { DDRelease(); }

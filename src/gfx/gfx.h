// The drawing interface of the graphics layer: free functions named DD...,
// the destination surface record first. Both back-ends sit behind every
// function; lpDTCon chooses the branch.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "gfx/surface.h"

// --- what the desktop offers the layer (set by the shell or by tests before DDInit)
struct GfxPlatformOptions {
  int desktopBpp = 32;        // depth of the desktop (DirectDraw in a window draws in it)
  int use555 = 0;             // 16-bit DirectDraw display in 5-5-5 instead of 5-6-5
  int driverDdiVersion = 9;   // the driver's DDI version (below 9: no fixed-function device)
  int displayRefreshRate = 60;  // what the display runs at after asking for 60 Hz
  platform::video::D3DCaps caps;
  std::int64_t videoMemoryBytes = 512LL * 1024 * 1024;
};
void SetGfxPlatformOptions(const GfxPlatformOptions& options);
const GfxPlatformOptions& GetGfxPlatformOptions();

// --- set-up and release
BOOL DDInit(int bD3D, platform::WindowHandle hWnd, int nWidth, int nHeight, int nBpp, int bVSync, int nWindowMode,
            int nBackBufferCount, int nRefreshRate, int bUseRefreshRate, DDSURFACEDATA* lpBuiltins,
            const PictureDesc* lpDescs, int nCount);
BOOL InitDirect3D(platform::WindowHandle hWnd, int nWidth, int nHeight, int nBpp);
int InitDirectDrawFullscreen(platform::WindowHandle hWnd, int nWidth, int nHeight, int nBpp, int nBackBufferCount);
int InitDirectDrawWindowed(platform::WindowHandle hWnd);
BOOL DDInitErrorText(int nCode);
void SetDefaultRenderStates();
void DDRelease();
void DDReleaseAll();
void AdjustTextureSize(int* lpWidth, int* lpHeight);
BOOL CheckMaxTextureSize(int nWidth, int nHeight);
void DDAnalysePixelFormat();

// --- video memory, as the device counts it
// DirectDraw: the free and total video memory in bytes (both 0 without a
// DirectDraw object).
void DDGetAvailableVidMem(std::int64_t* lpFree, std::int64_t* lpTotal);
// Direct3D: the texture memory left in bytes (0 without a device).
std::int64_t DDGetAvailableTextureMem();
// The free and total video memory in whole megabytes (truncated); both 0
// without a DirectDraw object.
void GetVideoMemory(int* pFreeMB, int* pTotalMB);
// DirectDraw: less than 20 % of the video memory is free (the pictures and
// message windows made then go to system memory). False without DirectDraw.
bool VideoMemoryLow();

// --- surfaces
BOOL DDCreateSurface(DDSURFACEDATA* lpSD, int nWidth, int nHeight, int bTransmit, int nDDMemory, int nDTMemoryType,
                     int bAlias, int bRestore);
int DDCreateSurfaceFromFile(DDSURFACEDATA* lpSD, const std::string& path, int bTransmit, int nBpp, int nDDMemory,
                            int nDTMemoryType, int bAlias, int bPalIndexMap, int nMirrorW, int nMirrorH,
                            int bRestore);
BOOL DDSurfaceErrorText(int nCode);
BOOL LoadBuiltinPictures(DDSURFACEDATA* lpBuiltins, const int* lpIndices, int nCount);
// How many built-in pictures the table given to DDInit describes (0: none given).
int DDBuiltinTableCount();
void DDReleaseSurface(DDSURFACEDATA* lpSD);
void DDReleaseSurfaceData(DDSURFACEDATA* lpSD);
BOOL DDReloadBitmap(DDSURFACEDATA* lpSD, int nBpp);
BOOL MirrorCells(DDSURFACEDATA* lpTarget, DDSURFACEDATA* lpSheet, int nCellW, int nCellH);
// DirectDraw: whether the picture at path is wider or taller than the
// given size (*bTooLarge); FALSE (and 0) when it cannot be read. Under
// Direct3D TRUE with *bTooLarge untouched.
BOOL DDCheckBitmapSize(int* bTooLarge, const std::string& path, int nMaxWidth, int nMaxHeight);

// --- blits
int DDBltFast(DDSURFACEDATA* lpDst, int x, int y, int w, int h, DDSURFACEDATA* lpSrc, int sx, int sy, DWORD flags);
int DDBlt3D(DDSURFACEDATA* lpDst, int x, int y, int w, int h, DDSURFACEDATA* lpSrc, int sx, int sy, int sw, int sh,
            DWORD flags);
int DDBltEx(DDSURFACEDATA* lpDst, int x, int y, int w, int h, DDSURFACEDATA* lpSrc, int sx, int sy, int sw, int sh,
            DWORD flags, const int pair[2]);
int DDBltFastEx(DDSURFACEDATA* lpDst, int x, int y, int w, int h, DDSURFACEDATA* lpSrc, int sx, int sy, DWORD flags,
                const int pair[2]);
BOOL ClipBlitRects(DDSURFACEDATA* lpDst, int* x, int* y, int* w, int* h, DDSURFACEDATA* lpSrc, int* sx, int* sy,
                   int* sw, int* sh);
void DDMirrorRect(DDSURFACEDATA* lpSrc, int* sx, int* sy, int* sw, int* sh);

// --- frame, presentation, device loss
BOOL DDBeginScene();
void DDEndScene();
BOOL DDSetRenderTarget(DDSURFACEDATA* lpSD);
void DDSetVirBackBuffer(BOOL bOn);
BOOL DDRedirectBackBuffer(DDSURFACEDATA** lplpSD);
void DDFlushVirBackBuffer(DDSURFACEDATA* lpDst, DDSURFACEDATA* lpSrc);
// fps, pacing display flag, glyph sheet of the pacing display (may be null).
BOOL DDPresent(unsigned fps, BOOL bShowPacing, DDSURFACEDATA* lpGlyphSheet);
// The animated colours as tints (fixed-function back-end): tint number
// 1..DDTintCount gives a {diffuse, colour operation} pair for
// DDBltEx/DDBltFastEx. The shell's palette animation sets the entries once
// per drawn frame (DDSetTint); numbers outside the table give FALSE (no tint).
constexpr int DDTintCount = 9;
BOOL DDGetTint(int t, int pair[2]);
void DDSetTint(int t, DWORD argb, int colorOp);
// Every entry back to black added (a new run of the layer).
void DDResetTints();
void DDSetDiffuse(DWORD argb);
void DDResetDiffuse();
void DDSetColorOp(int op);
void DDResetColorOp();
void DDSetAlphaOp(int op);
void DDResetAlphaOp();
BOOL DDRestoreSurface();
BOOL DDRestore();
// DirectDraw, after DDRestore: every other surface made by DDCreateSurface
// or DDCreateSurfaceFromFile that is lost (the scenes' menus and lists, the
// stage's pictures and message windows) is restored; a picture from a file
// is loaded again, a blank one marked lost (bLost) for its owner to draw
// again. FALSE when a picture cannot be loaded again.
BOOL DDRestoreListedSurfaces();
// Asks for a device reset from another thread (the window's); the drawing
// thread carries it out at the start of its next frame.
void DDRequestRestoreSurface();
// Runs a requested reset; called by the drawing thread at the start of a frame
// (DDBeginScene calls it too). TRUE when nothing was pending or the reset worked.
BOOL DDServiceRestoreRequest();
BOOL DDDialogMode(BOOL bOn);
BOOL DDMesBox(const char* text, const char* caption, std::uint32_t type);
// DirectDraw presentation for the frame step: flip (full screen) or copy the
// back buffer onto the primary surface, then show it.
BOOL DDFlipOrCopy(BOOL bFlip);
// DirectDraw: the primary surface reports a lost surface.
BOOL DDIsPrimaryLost();

// --- transmit colour, palette and bitmap conversion
BOOL DDLoadPaletteFromFile(Palette256& palette, const std::string& path);
BOOL DDSetTransmit(const std::string& path);
void DDSetTransmit(BYTE cbRed, BYTE cbGreen, BYTE cbBlue);
// The colour that stands for the transmit colour in picture files (the
// project's own colour): 16-bit pictures key on it.
void DDSetTransmitFile(BYTE cbRed, BYTE cbGreen, BYTE cbBlue);
BOOL CopyBitmap(DDSURFACEDATA* lpSD, const std::string& path, int nBpp, int bPalIndexMap, int nMirrorW,
                int nMirrorH);
BOOL DDMakePalIndexMap(std::vector<std::uint8_t>& map, DDSURFACEDATA* lpSD);
// Reads palette entries from the pixels of a loaded picture (the block of
// columns 0..15, rows 8..23, one entry per pixel, row by row), reading only
// inside the surface. (The full software palette operations come later.)
BOOL DDSetPalette_UnPal(Palette256& palette, DDSURFACEDATA* lpSD);
// Applies entries of a palette to the 8-bit DirectDraw screen: `count`
// entries from `first` on (all 256 by default); the others keep what the
// screen shows.
void DDApplyScreenPalette(const Palette256& palette, int first = 0, int count = 256);

// --- fills, primitives, locks
void DDFillRect(DDSURFACEDATA* lpSD, int x, int y, int w, int h, DWORD dwPalNum);
void DDFill(DDSURFACEDATA* lpSD, DWORD dwPalNum);
void DDFillRect3D(DDSURFACEDATA* lpSD, int x, int y, int w, int h, DWORD dwColor);
void DDFillColor(DDSURFACEDATA* lpSD, DWORD dwColor);
void DDBeginRectBatch();
void DDEndRectBatch();
void DDCircle(DDSURFACEDATA* lpSD, int cx, int cy, int r, DWORD dwPalNum);
void DDPutPixel(DDSURFACEDATA* lpSD, int x, int y, DWORD dwPalNum);
DWORD PalNumToRGB(DWORD dwPalNum);
WORD DDPalToRGB16(const platform::video::PaletteEntry& entry);

// The lock holder of the software blitters.
class cSurfaceLock {
 public:
  cSurfaceLock() = default;
  ~cSurfaceLock() { Unlock(); }
  cSurfaceLock(const cSurfaceLock&) = delete;
  cSurfaceLock& operator=(const cSurfaceLock&) = delete;

  // The lock steps; FALSE (nothing locked) for an empty record or a failure.
  BOOL Lock(DDSURFACEDATA* lpSD);
  void Unlock();

  DDSURFACEDATA* m_lpSD = nullptr;
  BYTE* m_lpBits = nullptr;
  int m_nPitch = 0;  // in pixels
  int m_nBpp = 32;
  int m_nBytesPerPixel = 4;
  int m_nWidth = 0;   // of the locked pixels
  int m_nHeight = 0;

 private:
  DDSURFACEDATA* m_lpLocked = nullptr;  // the record actually locked (after alias and redirection)
};

// Text from a bitmap glyph sheet of 16 columns (the frame-rate display).
struct BitmapFontText {
  static void Draw(DDSURFACEDATA* lpDst, int x, int y, int cellW, int cellH, DDSURFACEDATA* lpSheet,
                   const std::string& text);
  // Cell (column, row) of a byte.
  static void CellOf(unsigned char b, int* column, int* row);
};

// --- fonts registered for restore (the font classes fill these in later)
class GfxRestoreClient {
 public:
  virtual ~GfxRestoreClient() = default;
  virtual void OnLostDevice() {}
  virtual void RestoreFastFont() {}
};
void RegisterGfxRestoreClient(GfxRestoreClient* client);
void UnregisterGfxRestoreClient(GfxRestoreClient* client);

// Frame pacing used by DDPresent; replaceable (the timing module provides the real one).
using FramePacerFn = BOOL (*)(unsigned fps, BOOL bShowPacing, DDSURFACEDATA* lpGlyphSheet);
void SetGfxFramePacer(FramePacerFn fn);

// Surface records, the two back-end context records, picture descriptors and
// the state every drawing operation of the layer shares.
//
// Every picture and every drawing target is a DDSURFACEDATA. It carries one
// back-end part: DTDATA (the fixed-function device: a texture, an optional
// system-memory copy) or DDDATA (one surface of the DirectDraw-like device).
// Records never move: they cannot be copied or moved, so containers of them
// are node-based (std::deque grown at the end, std::list), and the restore
// list and alias pointers stay valid.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/video/d3d_device.h"
#include "platform/video/ddraw_device.h"
#include "platform/video/pixel_buffer.h"

using BOOL = int;
using DWORD = std::uint32_t;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

enum DTMEMORYTYPE : int { DTMEMORYTYPE_VIDEO_RT = 0, DTMEMORYTYPE_SYSTEM = 1, DTMEMORYTYPE_VIDEO_NORT = 2 };

// Stage operations of the quad state (numbers as stored).
enum : int {
  D3DTOP_DISABLE = platform::video::kTopDisable,
  D3DTOP_SELECTARG1 = platform::video::kTopSelectArg1,
  D3DTOP_SELECTARG2 = platform::video::kTopSelectArg2,
  D3DTOP_MODULATE = platform::video::kTopModulate,
  D3DTOP_ADD = platform::video::kTopAdd,
  D3DTOP_SUBTRACT = platform::video::kTopSubtract,
  D3DTOP_BLENDFACTORALPHA = platform::video::kTopBlendFactorAlpha,
};

// Description of level 0 of a texture.
struct SurfaceDesc {
  platform::video::PixelFormat format = platform::video::PixelFormat::X8R8G8B8;
  int width = 0;
  int height = 0;
  platform::video::Pool pool = platform::video::Pool::Default;
};

// The fixed-function back-end's part of a surface record.
struct DTDATA {
  int nIndex = 0;
  platform::video::Texture* lpSurface = nullptr;  // level 0; the device's back buffer for BackBuffer
  std::shared_ptr<platform::video::Texture> lpSystemSurface;  // system copy of a render target
  int bHasVB = 0;                                             // the private four-vertex buffer exists
  std::array<platform::video::Vertex, 4> vb{};                // its contents
  std::shared_ptr<platform::video::Texture> lpTexture;
  SurfaceDesc desc;
  int nMemoryType = DTMEMORYTYPE_VIDEO_RT;
  int bTransmit = 0;
  int bRenderTarget = 0;
  std::vector<std::uint8_t> lpPalIndexMap;  // empty: none
};

// The DirectDraw-like back-end's part.
struct DDDATA {
  std::shared_ptr<platform::video::DDSurface> lpSurface;
  std::vector<std::uint8_t> lpPalIndexMap;
};

struct DDSURFACEDATA {
  std::unique_ptr<DTDATA> lpDT;
  std::unique_ptr<DDDATA> lpDD;
  std::string szName;
  int nWidth = 0;
  int nHeight = 0;
  int nTexWidth = 0;
  int nTexHeight = 0;
  std::string szFileName;
  int nDDMemory = 0;
  int nMirrorW = 0;
  int nMirrorH = 0;
  DDSURFACEDATA* lpAlias = nullptr;
  int bLost = 0;

  DDSURFACEDATA() = default;
  // A record that goes away releases its part (and leaves the restore list).
  ~DDSURFACEDATA();
  DDSURFACEDATA(const DDSURFACEDATA&) = delete;
  DDSURFACEDATA& operator=(const DDSURFACEDATA&) = delete;

  // Allocates the part of the active back-end unless it exists.
  void CreatePart();
};

struct RGBTRIPLE_ {
  BYTE rgbtBlue = 0, rgbtGreen = 0, rgbtRed = 0;
};

// Presentation parameters kept for a reset.
struct PresentParams {
  int width = 0;
  int height = 0;
  platform::video::PixelFormat format = platform::video::PixelFormat::X8R8G8B8;
  int backBufferCount = 1;
  int swapDiscard = 1;
  int windowed = 1;
  int lockableBackBuffer = 1;
  int refreshRate = 0;
  int intervalImmediate = 1;
};

struct DTCON {
  platform::video::PixelFormat fmtBackBuffer = platform::video::PixelFormat::X8R8G8B8;
  platform::video::PixelFormat fmtTexture = platform::video::PixelFormat::A8R8G8B8;
  PresentParams d3dpp;
  int nAdapter = 0;
  int DeviceType = 1;
  platform::video::PixelFormat fmtDisplay = platform::video::PixelFormat::X8R8G8B8;
  platform::video::D3DCaps d3dCaps;
  int bPow2 = 0;
  int bSquare = 0;
  int bDynamicTextures = 0;
  int bVirtual = 0;
  DDSURFACEDATA* lpDefaultTarget = nullptr;
  int bCopyingVirtual = 0;
  RGBTRIPLE_ rgbTransmit;
  RGBTRIPLE_ rgbTransmitFile;
  // At 16 bits, the palette picture's own file colour (entry 0 of its colour
  // table): 8-bit pictures keep it as their key when a true-colour project's
  // colour has taken the place of rgbTransmitFile.
  RGBTRIPLE_ rgbTransmitPalette;
  DWORD dwTransmit_32 = 0;
  DWORD dwTransmit_32Back = 0;
  WORD wTransmit_16 = 0;
  WORD wTransmit_16Back = 0;
  int bInScene = 0;
  DWORD dwDiffuse = 0xFFFFFFFF;
  int nColorOp = D3DTOP_MODULATE;
  int nAlphaOp = D3DTOP_MODULATE;
  int nSurfaceCount = 1;
  int nFontCount = 0;
  std::string strTextureError;
  std::unique_ptr<platform::video::D3DDevice> lpDevice;
};

struct DDCON {
  RGBTRIPLE_ rgbTransmit;
  RGBTRIPLE_ rgbTransmitFile;
  int nFontCount = 0;
  std::unique_ptr<platform::video::DDrawDevice> lpDD;
};

struct PictureDesc {
  std::string szPath;
  int bTransmit = 0;
  int nDDMemory = 0;
  int nDTMemoryType = 0;
  int bAlias = 0;
  int bPalIndexMap = 0;
  int bOptional = 0;
  int nMirrorW = 0;
  int nMirrorH = 0;
  int nBlankWidth = 0;
  int nBlankHeight = 0;

  PictureDesc& Set(const std::string& path, int transmit, int ddMemory, int dtMemoryType, int alias, int palIndexMap,
                   int optional, int mirrorW, int mirrorH, int blankWidth, int blankHeight);
};

// Shift and mask (mask shifted down to bit 0) of red, green, blue, alpha.
struct ChannelBits {
  int rShift = 0, rMask = 0, gShift = 0, gMask = 0, bShift = 0, bMask = 0, aShift = 0, aMask = 0;
  DWORD Pack(int r, int g, int b, int a) const {
    return (DWORD(r & rMask) << rShift) | (DWORD(g & gMask) << gShift) | (DWORD(b & bMask) << bShift) |
           (DWORD(a & aMask) << aShift);
  }
  int R(DWORD p) const { return int((p >> rShift) & DWORD(rMask)); }
  int G(DWORD p) const { return int((p >> gShift) & DWORD(gMask)); }
  int B(DWORD p) const { return int((p >> bShift) & DWORD(bMask)); }
};

using Palette256 = std::array<platform::video::PaletteEntry, 256>;

// --- shared state of the layer
extern DTCON* lpDTCon;  // non-null only while the fixed-function back-end runs
extern DDCON* lpDDCon;  // non-null only while the DirectDraw-like back-end runs
extern DDSURFACEDATA BackBuffer;
extern DDSURFACEDATA VirBackBuffer;
extern DDSURFACEDATA WorkSD;
extern DDSURFACEDATA Primary;
extern DDSURFACEDATA DDWorkSD;
extern ChannelBits ColorBits;
extern ChannelBits BackColorBits;
extern Palette256 BasePalette;
extern Palette256 DisplayPalette;
extern DWORD dwTransmitPixel;
extern int bDDInit;
// What DDInit was given.
extern int bDDUseD3D;
extern platform::WindowHandle hDDWnd;
extern int nDDWidth;
extern int nDDHeight;
extern int nDDBpp;
extern int nDDWindowMode;  // 0 full screen, 1 window
extern int bDDVSync;
extern int nDDRefreshRate;
extern int bDDUseRefreshRate;
extern DDSURFACEDATA* lpDDBuiltinSurfaces;
extern const PictureDesc* lpDDBuiltinDescs;
extern int nDDBuiltinCount;

// The surfaces re-created after a lost device, in creation order (under
// DirectDraw: the surfaces restored after a loss, DDRestoreListedSurfaces).
std::list<DDSURFACEDATA*>& SurfaceRestoreList();

// With the fixed-function back-end, replaces an alias record by its partner.
void DDResolveAlias(DDSURFACEDATA** lplpSD);

// Paired surfaces and descriptions of an owner that keeps a growing set of
// surfaces.
struct SurfaceList {
  std::list<DDSURFACEDATA> surfaces;
  std::list<PictureDesc> descs;
  BOOL Add(int nWidth, int nHeight, int bTransmit, int nDDMemory, int nDTMemoryType, int bAlias);
  BOOL Remove(DDSURFACEDATA* lpSD);
};

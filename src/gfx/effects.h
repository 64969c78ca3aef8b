// Drawing effects of the "DD" interface: frames and window boxes, numbers
// from digit strips, the distorting blits (wave, split, turn, burst, blur,
// mosaic, rotation, circle, lens), colour blend, translucency and tint, the
// palette operations and the timed screen fades, the 8-bit blend table and
// the software fade of 16- and 32-bit screens.
//
// Blitters that mix or move pixels draw a textured quad with the
// fixed-function back-end when the target is a render target and the source
// is no system-memory texture; otherwise they lock both surfaces and compute
// the pixels (always so with DirectDraw, at 8 bits through the blend table).
//
// A tint is the pair {colour 0x00RRGGBB, texture operation} that the quad
// blits take as diffuse colour and colour operation (the same pair DDBltEx
// takes); pixel routes apply it only for the add operation.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "gfx/gfx.h"

// The 8-bit blend table: entry a * 256 + b is the palette number of the mix
// of colours a and b. Filled only in 8-bit DirectDraw mode.
inline constexpr int kBlendTableSize = 65536;
extern std::array<BYTE, kBlendTableSize> BlendTable;

// --- routes shared by the blitters
BOOL DDIsFullscreenBackBuffer(const DDSURFACEDATA* lpSD);
// Reads a blend table file ("bmp\hbt\hbt%s.dat"). Direct3D: TRUE without
// reading. A file that cannot be read, or that is not exactly 65,536 bytes,
// is refused with a report line and leaves the table untouched.
BOOL DDLoadBlendTable(BYTE* table, const std::string& szFile);
// The destination becomes the source faded toward (r, g, b) by level 0..256
// (256: the source, 0: the colour). 16 and 32 bits, DirectDraw only.
BOOL DDFade_UnPal(DDSURFACEDATA* lpDstSD, int nLevel, BYTE bRed, BYTE bGreen, BYTE bBlue, DDSURFACEDATA* lpSrcSD);

// --- frames and numbers
void DDFrameRect(DDSURFACEDATA* lpDst, int x, int y, int w, int h, int t, DWORD dwPalNum);
void DDFrameRectOuter(DDSURFACEDATA* lpDst, int x, int y, int w, int h, int t, DWORD dwPalNum);
void DDBltFramed(DDSURFACEDATA* lpDst, int x, int y, int w, int h, DDSURFACEDATA* lpSrc, int t, DWORD dwPalNum);
void DDDrawNumber(DDSURFACEDATA* lpDst, int x, int y, int nDigitW, int nDigitH, DDSURFACEDATA* lpStrip, int sx,
                  int sy, DWORD flags, int nValue, int nMinDigits, int bHalfPad);

// --- displacement effects
void DDBltWave(DDSURFACEDATA* lpDst, int x, int y, int w, int h, int nFrequency, double dAmplitude, int nPhase,
               int nBand, DDSURFACEDATA* lpSrc, int sx, int sy, DWORD flags, int bColumns);
int DDBltSplit(DDSURFACEDATA* lpDst, int x, int y, int w, int h, int nBand, int nOffset, DDSURFACEDATA* lpSrc, int sx,
               int sy, DWORD flags, int bColumns);
int DDBltTurn(DDSURFACEDATA* lpDst, int x, int y, int w, int h, DDSURFACEDATA* lpFront, int fsx, int fsy,
              DDSURFACEDATA* lpBack, int bsx, int bsy, int nSrcW, int nSrcH, DWORD flags, int nCounter, int nAxis);
void DDBltBurst(DDSURFACEDATA* lpDst, int x, int y, int w, int h, DDSURFACEDATA* lpSrc, int sx, int sy, int nOffset,
                DWORD flags);
BOOL DDBltBlur(DDSURFACEDATA* lpDst, int x, int y, int w, int h, int rx, int ry, DDSURFACEDATA* lpSrc, int sx, int sy,
               int nMode, const int* lpTint);
BOOL DDBltMosaic(DDSURFACEDATA* lpDst, int x, int y, int w, int h, int n, DDSURFACEDATA* lpSrc, int sx, int sy,
                 int nMode, const int* lpTint);

// --- rotation, circle, lens
BOOL DDBltRotate(DDSURFACEDATA* lpDst, int x, int y, int nWidth, int nHeight, int px, int py, int nAngle,
                 DDSURFACEDATA* lpSrc, int sx, int sy, DWORD flags);
void DDBltCircle(DDSURFACEDATA* lpDst, int cx, int cy, int halfW, int halfH, int r, int band, DDSURFACEDATA* lpSrc,
                 int scx, int scy, DWORD flags);
BOOL DDBltLens(DDSURFACEDATA* lpDst, int cx, int cy, int R, int m, DDSURFACEDATA* lpSrc, int scx, int scy,
               DWORD flags, int bClear, const int* lpTint);

// --- colour blend, translucency, tint
BOOL DDBltColorBlend(DDSURFACEDATA* lpDst, int x, int y, int nWidth, int nHeight, DDSURFACEDATA* lpSrc, int sx,
                     int sy, DWORD flags, const Palette256& palette, const BYTE* blendTable, int nColor, int nLevel,
                     const int* lpTint);
BOOL DDBltAlpha(DDSURFACEDATA* lpDst, int x, int y, int nWidth, int nHeight, DDSURFACEDATA* lpSrc, int sx, int sy,
                DWORD flags, const BYTE* blendTable, int nLevel);
BOOL DDBltHalf(DDSURFACEDATA* lpDst, int x, int y, int nWidth, int nHeight, DDSURFACEDATA* lpSrc, int sx, int sy,
               DWORD flags, const BYTE* blendTable);
BOOL DDChangeColor(DDSURFACEDATA* lpDstSD, int x, int y, int nWidth, int nHeight, int nAlpha, BYTE bRed, BYTE bGreen,
                   BYTE bBlue);
BOOL DDChangeColorFrom(DDSURFACEDATA* lpDstSD, int x, int y, int nWidth, int nHeight, DDSURFACEDATA* lpSrcSD,
                       int nAlpha, BYTE bRed, BYTE bGreen, BYTE bBlue);

// --- palettes and fades
void DDBlendPalette(Palette256& out, int first, int last, int level, BYTE bRed, BYTE bGreen, BYTE bBlue,
                    const Palette256& src);
void DDRotatePalette(Palette256& out, int first, int last, int shift, int direction, const Palette256& src);
// One step of the timed fade, called once per frame until it returns TRUE.
BOOL DDFadeOut(Palette256& out, int first, int last, BYTE bRed, BYTE bGreen, BYTE bBlue, double step,
               const Palette256& src, int bImmediate);
BOOL DDFadeIn(Palette256& out, int first, int last, BYTE bRed, BYTE bGreen, BYTE bBlue, double step,
              const Palette256& src, int bImmediate);

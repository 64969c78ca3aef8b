// Text in fixed cells on surface records, in either back-end: glyphs come
// from a glyph source (fontconfig + FreeType for the face a project names),
// monochrome on the colour-keyed surfaces of DirectDraw, with grey levels
// through alpha-blended quads in the fixed-function back-end. Picture
// letters stand in for "a".."z", window boxes frame menus and messages, and
// two glyph caches keep pre-rendered characters on a surface so that cached
// text is drawn by plain blits.
#pragma once
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "gfx/gfx.h"
#include "platform/fonts/glyph_source.h"

// One row of the font table.
struct FontDesc {
  std::string szFace;  // Shift-JIS face name (the table holds 255 bytes)
  int nCharWidth = 0;
  int nHeight = 0;
  int nCellWidth = 0;
  int nCellHeight = 0;
  int nColor = 0;          // palette number of the text
  int bShadow = 0;
  int nUnused = 0;
  int nWindowPicture = 0;  // index into the built-in surface records
  int nFrameThick = 0;
  int nFrameColor = 0;
  int nSymbolPicture = 0;  // index into the built-in surface records
  int nCacheMode = 0;      // 0 off, otherwise on
};

// Fonts get their glyphs from fontconfig and FreeType. With
// MORVANE_TEST_BOX_GLYPHS=1 in the environment (read at each font's
// creation) every font draws box glyphs instead, so that frames with text
// are the same on every machine, whatever fonts it has. Character code c at
// height H: advance H / 2 (single byte) or H (double byte); the glyph is a
// box outline of (advance - 2) x (H - 2) at (1, 1) with an inner pattern of
// c: pixel (x, y) inside is set when (c * 7 + x * 3 + y * 5) % 4 == 0. Grey
// rendering (not monochrome) gives the pattern pixels coverage 128. Codes
// below 0x20 and 0x8540 (unassigned in code page 932) have no glyph.

struct GlyphEntry {
  char szText[4] = {};  // the two bytes and a NUL
  int nIndex = 0;
  int x = 0;
  int y = 0;
};

class cGlyphCache {
 public:
  cGlyphCache(int nKind, int nCellWidth, int nCellHeight, int nColumns, int nRows);
  cGlyphCache(const cGlyphCache&) = delete;
  cGlyphCache& operator=(const cGlyphCache&) = delete;

  // Appends a character (two bytes); 0 when the cache is full.
  int Add(const char* text);
  void DrawByIndex(DDSURFACEDATA* lpDst, int x, int y, BYTE c, DWORD flags);
  // 1 when the character is cached (and drawn), else 0.
  int DrawChar(DDSURFACEDATA* lpDst, int x, int y, const char* text, DWORD flags);

  int m_nKind;
  int m_nCellWidth;
  int m_nCellHeight;
  int m_nColumns;
  int m_nRows;
  int m_nCapacity;
  DDSURFACEDATA m_SD;
  std::vector<GlyphEntry> m_Entries;  // in insertion order; never removed
  int m_nCount = 0;
  // Entries drawn by the cache's first rendering; the ones after them were
  // learned from text and drawn into their cells one by one.
  int m_nPrerendered = 0;

 private:
  std::unordered_map<unsigned, int> m_index;  // character -> entry (the first one)
};

class Font : public GfxRestoreClient {
 public:
  Font();
  ~Font() override;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  void Create(const std::string& face, int nCharWidth, int nHeight, int nCellWidth, int nCellHeight, int nPalNum,
              int bShadow, int nUnused, DDSURFACEDATA* lpWindowSD, int nFrameThick, int nFrameColor,
              DDSURFACEDATA* lpSymbolSD, int bCache);
  int Draw(DDSURFACEDATA* lpDst, int x, int y, const std::string& text, int bNoSymbol);
  static int DrawF(Font* font, DDSURFACEDATA* lpDst, int x, int y, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  int* MeasureText(int out[2], const std::string& text);
  int* GetTextExtent(int out[2], const std::string& text);
  void DrawWindow(DDSURFACEDATA* lpDst, int x, int y, int w, int h);
  void DrawWindowFrame(DDSURFACEDATA* lpDst, int x, int y, int w, int h);
  void DrawTextWindow(DDSURFACEDATA* lpDst, int x, int y, int w, int h, const std::string& text, int nMargin);
  static void DrawTextWindowF(Font* font, DDSURFACEDATA* lpDst, int x, int y, int w, int h, const char* format, ...)
      __attribute__((format(printf, 7, 8)));
  void RestoreFastFont() override;
  void Release();

  int m_nId = 0;
  std::unique_ptr<platform::fonts::GlyphSource> m_lpGlyphs;  // stands for the GDI / D3DX font
  std::string m_strFace;
  int m_nCharWidth = 0;
  int m_nHeight = 0;
  int m_nCellWidth = 0;
  int m_nCellHeight = 0;
  int m_dwPalNum = 0;
  DWORD m_dwColor = 0;
  int m_bShadow = 0;
  int m_bOutline = 0;
  DWORD m_dwShadowColor = 0;
  int m_bCentre = 0;
  DDSURFACEDATA Work;
  DDSURFACEDATA* m_lpWindowSD = nullptr;
  int m_nFrameThick = 0;
  int m_dwFrameColor = 0;
  DDSURFACEDATA* m_lpSymbolSD = nullptr;
  int m_bSymbol = 0;
  int m_bCache = 0;
  std::unique_ptr<cGlyphCache> m_lpFastFont_Half;
  std::unique_ptr<cGlyphCache> m_lpFastFont_Full;

 private:
  // Makes the work surface when it is first needed; false when it cannot be
  // made (DirectDraw only: the failure is logged and the program closes).
  bool MakeWork();
  void LayoutText(DDSURFACEDATA* lpRender, int x, int y, DDSURFACEDATA* lpTarget, int tx, int ty,
                  const std::string& text, int bSymbol);
  void DrawGlyph(DDSURFACEDATA* lpRender, int x, int y, const char* text, int n);
  void DrawShadowD3D(DDSURFACEDATA* lpRender, int x, int y, const char* text, int count);
  int DrawPictureNumber(DDSURFACEDATA* lpRender, int x, int y, const std::string& text);
  void MakeFastFontHalf();
  void MakeFastFontFull(int bRestore);
  // Clears a cache's surface and draws text over it, laid out cell by cell,
  // with the decoration the caches were first made with.
  void RenderCacheText(cGlyphCache& cache, const std::string& text);
  // Draws a character the full cache learned from text into its cell.
  void RenderLearnedGlyph(cGlyphCache& cache, const GlyphEntry& e);
  void DeleteCaches();
  // Puts glyphs of text[0..count) with the pen at (x, y): DirectDraw in the
  // text pixel, fixed-function in an ARGB colour.
  void PutText(DDSURFACEDATA* lpRender, int x, int y, const char* text, int count, DWORD argb);
  bool m_bRegistered = false;
  // The shadow, outline and centring the caches were first made with (the
  // start-up sets the font's own afterwards): a cache drawn again after a
  // lost device shows its characters as before.
  struct CacheLook {
    int shadow = 0, outline = 0, centre = 0;
  } m_cacheLook;
};

// Every created font (device-loss handling reaches all of them).
std::list<Font*>& FontList();

BOOL CreateFonts(Font* fonts, const FontDesc* descs, int count, DDSURFACEDATA* builtins, int builtinCount);
BOOL MakeDigitSurfaces(DDSURFACEDATA* surfaces, const PictureDesc* descs, int count, Font* fonts,
                       const FontDesc* fontDescs);
void RenderDigitStrip(DDSURFACEDATA* lpSD, Font* font);

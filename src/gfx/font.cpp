// Fonts: cell layout, picture letters, glyph caches, window boxes, digit strips.
#include "gfx/font.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "core/numeric.h"
#include "core/paths.h"
#include "core/report.h"
#include "gfx/effects.h"
#include "gfx/internal.h"
#include "platform/text.h"

using namespace gfx_detail;

namespace {

// The box glyphs of MORVANE_TEST_BOX_GLYPHS (the shapes are in font.h).
class BoxGlyphs : public platform::fonts::GlyphSource {
 public:
  // A glyph source that draws outlined, hatched boxes of the real advance in place of letters,
  // used when BoxGlyphsAsked says so.
  explicit BoxGlyphs(int height) : m_height(height) {}
  bool Render(unsigned code, bool mono, platform::fonts::Glyph* g) override {
    *g = {};
    g->advance = Advance(code);
    // Control codes, code 0x8540, heights under 3 and advances under 3 give an empty glyph that
    // keeps its advance.
    if (code < 0x20 || code == 0x8540 || m_height < 3 || g->advance < 3) return false;
    // The box sits 1 pixel inside the advance and the height. For example, advance 12 and height
    // 24 give a 10 x 22 box at (1, 1).
    g->width = g->advance - 2;
    g->height = m_height - 2;
    g->left = 1;
    g->top = 1;
    g->coverage.assign(std::size_t(g->width) * std::size_t(g->height), 0);
    for (int y = 0; y < g->height; ++y)
      for (int x = 0; x < g->width; ++x) {
        const bool edge = x == 0 || y == 0 || x == g->width - 1 || y == g->height - 1;
        // The inner hatch depends on the code and the position. Mono rendering gives it full
        // coverage, anti-aliased rendering half.
        const bool inner = (int(code) * 7 + x * 3 + y * 5) % 4 == 0;
        g->coverage[std::size_t(y) * std::size_t(g->width) + std::size_t(x)] =
            edge ? 255 : inner ? (mono ? 255 : 128) : 0;
      }
    return true;
  }
  // Two-byte codes advance a full height, single bytes half of it.
  int Advance(unsigned code) override { return code > 0xFF ? m_height : m_height / 2; }
  int Height() const override { return m_height; }

 private:
  int m_height;
};

bool BoxGlyphsAsked() {
  const char* v = std::getenv("MORVANE_TEST_BOX_GLYPHS");
  // Any non-empty value other than "0" turns the box glyphs on.
  return v && *v && std::strcmp(v, "0") != 0;
}

// Tests whichever surface part the active back-end uses.
bool HasPart(const DDSURFACEDATA* sd) { return lpDTCon ? HasDT(sd) : HasDD(sd); }

// A lead byte with no valid trail inside the string counts as a single byte.
bool IsPair(const std::string& t, std::size_t i) {
  return i + 1 < t.size() && platform::IsSjisLead(static_cast<unsigned char>(t[i])) &&
         platform::IsSjisTrail(static_cast<unsigned char>(t[i + 1]));
}

unsigned CodeOf(const char* text, int n) {
  // Two bytes are joined first byte high. For example, 0x82 and 0xA0 give 0x82A0.
  if (n == 2) return (unsigned(static_cast<unsigned char>(text[0])) << 8) | static_cast<unsigned char>(text[1]);
  return static_cast<unsigned char>(text[0]);
}

// Channel bits of a DirectDraw channel mask (31 -> 5, 63 -> 6).
int BitsOf(int mask) {
  int n = 0;
  while (mask > 0) {
    n += mask & 1;
    mask >>= 1;
  }
  return n;
}

// The pixel a DirectDraw surface gets for the text colour (a GDI colour:
// red in the low byte), as a GDI text call would store it.
DWORD TextPixelDD(DWORD gdi, int palNum) {
  // The GDI colour keeps red in its low byte and blue in bits 16..23.
  const int r = int(gdi & 0xFF), g = int((gdi >> 8) & 0xFF), b = int((gdi >> 16) & 0xFF);
  switch (nDDBpp) {
    case 8: return DWORD(palNum & 0xFF);
    case 16:
      // Each 8-bit channel is shifted down to the width of its mask. For example, rMask 31 has 5
      // bits, so red 255 >> 3 gives 31.
      return ColorBits.Pack(r >> (8 - BitsOf(ColorBits.rMask)), g >> (8 - BitsOf(ColorBits.gMask)),
                            b >> (8 - BitsOf(ColorBits.bMask)), 0);
    default: return 0xFF000000u | (DWORD(r) << 16) | (DWORD(g) << 8) | DWORD(b);
  }
}

// Clears a keyed scratch surface (the text work surface, a glyph cache, a
// digit strip) so that what no glyph covers stays transparent when it is
// blitted with the colour key. Palette number 0 is the transmit colour only
// in Direct3D; in DirectDraw entry 0 holds whatever colour the palette
// picture gives it, so the transmit pixel itself is written there.
void ClearToTransmit(DDSURFACEDATA* lpSD, int x, int y, int w, int h) {
  if (lpDTCon)
    DDFillRect(lpSD, x, y, w, h, 0);
  else
    DDFillRect3D(lpSD, x, y, w, h, dwTransmitPixel);
}

// Always returns at least one line, and a trailing line feed adds an empty last line: "a\n" gives
// {"a", ""}. Both cases count toward measured heights.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (true) {
    std::size_t nl = text.find('\n', pos);
    lines.push_back(text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return lines;
}

// The two-byte characters prerendered into the full cache, in this order. MakeFastFontFull walks
// the list two bytes at a time.
constexpr const char kFullList[] =
    "０１２３４５６７８９ー～、。．！？「」（）｛｝・…※→↑↓←＋－＝○●×ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ"
    "ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚあいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむ"
    "めもやゆよらりるれろわをんがぎぐげござじずぜぞだぢづでどばびぶべぼぱぴぷぺぽぁぃぅぇぉっゃゅょアイウエオカキクケコサシ"
    "スセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲンガギグゲゴザジズゼゾダヂヅデトバビブベボヴパピプペ"
    "ポァィゥェォッャュョ□■☆★％＆＜＞：";

}  // namespace

// The fonts registered by Create, removed again by Release or the destructor.
std::list<Font*>& FontList() {
  static std::list<Font*> list;
  return list;
}

// --- glyph caches

cGlyphCache::cGlyphCache(int nKind, int nCellWidth, int nCellHeight, int nColumns, int nRows)
    : m_nKind(nKind), m_nCellWidth(nCellWidth), m_nCellHeight(nCellHeight), m_nColumns(nColumns), m_nRows(nRows),
      m_nCapacity(nColumns * nRows) {
  // The cache surface is a grid of nColumns x nRows cells.
  DDCreateSurface(&m_SD, nCellWidth * nColumns, nCellHeight * nRows, 1, 0, 0, 0, 0);
}

// Gives the next cell, row-major, to a two-byte character and indexes it by code. It returns 0
// when the cache is full. For example, with 32 columns and 24 x 24 cells, entry number 32 goes to
// (0, 24).
int cGlyphCache::Add(const char* text) {
  if (m_nCount >= m_nCapacity || m_nColumns <= 0) return 0;
  GlyphEntry e;
  e.szText[0] = text[0];
  e.szText[1] = text[1];
  e.nIndex = m_nCount;
  e.x = (m_nCount % m_nColumns) * m_nCellWidth;
  e.y = (m_nCount / m_nColumns) * m_nCellHeight;
  m_Entries.push_back(e);
  // emplace leaves an existing code's mapping in place. A duplicate still takes a cell, but
  // lookups find the first one.
  m_index.emplace(CodeOf(text, 2), int(m_Entries.size()) - 1);
  ++m_nCount;
  return 1;
}

// Picks the cell of byte c by its position. This matches MakeFastFontHalf, which lays byte c into
// row c / 16, column c % 16: for example, 0x41 sits at column 1, row 4.
void cGlyphCache::DrawByIndex(DDSURFACEDATA* lpDst, int x, int y, BYTE c, DWORD flags) {
  if (m_nColumns <= 0) return;
  DDBltFast(lpDst, x, y, m_nCellWidth, m_nCellHeight, &m_SD, (c % m_nColumns) * m_nCellWidth,
            (c / m_nColumns) * m_nCellHeight, flags);
}

// Returns 0 for a character not yet learned, so LayoutText can Add it.
int cGlyphCache::DrawChar(DDSURFACEDATA* lpDst, int x, int y, const char* text, DWORD flags) {
  auto it = m_index.find(CodeOf(text, 2));
  if (it == m_index.end()) return 0;
  const GlyphEntry& e = m_Entries[std::size_t(it->second)];
  DDBltFast(lpDst, x, y, m_nCellWidth, m_nCellHeight, &m_SD, e.x, e.y, flags);
  return 1;
}

// --- font

Font::Font() = default;

Font::~Font() {
  // Only a registered font is in the list and the restore registry.
  if (m_bRegistered) {
    UnregisterGfxRestoreClient(this);
    FontList().remove(this);
  }
}

void Font::DeleteCaches() {
  m_lpFastFont_Half.reset();
  m_lpFastFont_Full.reset();
}

// Stores sizes and colours, opens the glyph source, registers the font for surface restores, and,
// when bCache is set and both cell sizes are non-zero, builds and fills the two glyph caches.
void Font::Create(const std::string& face, int nCharWidth, int nHeight, int nCellWidth, int nCellHeight, int nPalNum,
                  int bShadow, int nUnused, DDSURFACEDATA* lpWindowSD, int nFrameThick, int nFrameColor,
                  DDSURFACEDATA* lpSymbolSD, int bCache) {
  // The table's face field holds 255 bytes.
  m_strFace = face.substr(0, std::min<std::size_t>(face.size(), 255));
  m_nCharWidth = nCharWidth;
  m_nHeight = nHeight;
  m_nCellWidth = std::max(nCellWidth, 0);
  m_nCellHeight = std::max(nCellHeight, 0);
  m_dwPalNum = nPalNum;
  // Shadows apply only under Direct3D; otherwise m_bShadow keeps its earlier value.
  if (lpDTCon) m_bShadow = bShadow;
  // A palette number past the palette reads entry 0.
  const auto& e = BasePalette[std::size_t(nPalNum >= 0 && nPalNum < 256 ? nPalNum : 0)];
  if (lpDTCon) {
    m_dwColor = 0xFF000000u | (DWORD(e.r) << 16) | (DWORD(e.g) << 8) | e.b;
    // The shadow is 40% of each channel: 200 becomes 80.
    m_dwShadowColor = 0xFF000000u | (DWORD(TruncToInt(0.4 * e.r)) << 16) | (DWORD(TruncToInt(0.4 * e.g)) << 8) |
                      DWORD(TruncToInt(0.4 * e.b));
  } else if (nDDBpp == 16) {
    // At 16 bits, each palette channel is scaled by 255 / mask. For example, 31 with rMask 31
    // gives 255. The result is stored as a GDI colour with red in the low byte.
    DWORD r = DWORD(e.r) * 255 / DWORD(std::max(ColorBits.rMask, 1));
    DWORD g = DWORD(e.g) * 255 / DWORD(std::max(ColorBits.gMask, 1));
    DWORD b = DWORD(e.b) * 255 / DWORD(std::max(ColorBits.bMask, 1));
    m_dwColor = (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
  } else if (nDDBpp != 0) {
    m_dwColor = DWORD(e.r) | (DWORD(e.g) << 8) | (DWORD(e.b) << 16);
  }
  m_lpWindowSD = lpWindowSD;
  m_nFrameThick = nFrameThick;
  m_dwFrameColor = nFrameColor;
  m_lpSymbolSD = lpSymbolSD;
  m_bSymbol = lpSymbolSD != nullptr;

  // The glyph source stands for the GDI or D3DX font object.
  m_lpGlyphs = BoxGlyphsAsked() ? std::make_unique<BoxGlyphs>(nHeight)
                                : platform::fonts::OpenFaceByName(m_strFace, nHeight, nCharWidth);
  if (!m_lpGlyphs) ReportPrintf("Font %s (%d) : no glyphs", m_strFace.c_str(), nHeight);
  // The work surface (text drawn onto a surface that is no render target
  // goes through it) is made when such a text is first drawn: most fonts
  // never need it, and it is as large as the screen.
  int& count = lpDTCon ? lpDTCon->nFontCount : lpDDCon ? lpDDCon->nFontCount : m_nId;
  // m_nId takes the active context's font count, which then advances by one.
  m_nId = count;
  if (lpDTCon || lpDDCon) ++count;
  if (!m_bRegistered) {
    FontList().push_back(this);
    RegisterGfxRestoreClient(this);
    m_bRegistered = true;
  }
  m_bCache = bCache;
  if (!bCache) {
    DeleteCaches();
    return;
  }
  // Caching needs both cell sizes, because every cached glyph is placed by cell position.
  if (m_nCellWidth == 0 || m_nCellHeight == 0) {
    EcLogPuts("※フォントクラスで文字間が未設定！");
    return;
  }
  DeleteCaches();
  // The half cache has 16 x 16 cells, one for each byte value.
  m_lpFastFont_Half = std::make_unique<cGlyphCache>(0, m_nCellWidth, m_nCellHeight, 16, 16);
  int cols, rows;
  if (lpDTCon) {
    // Under Direct3D, the full cache fits a 1024-pixel square with at most 32 x 32 cells; for
    // example, cell 24 gives min(42, 32) = 32. Under DirectDraw it fits the back buffer, with at
    // most 32 x 30 cells.
    cols = std::min(1024 / m_nCellWidth, 32);
    rows = std::min(1024 / m_nCellHeight, 32);
  } else {
    cols = std::min(BackBuffer.nWidth / m_nCellWidth, 32);
    rows = std::min(BackBuffer.nHeight / m_nCellHeight, 30);
  }
  m_lpFastFont_Full = std::make_unique<cGlyphCache>(1, m_nCellWidth, m_nCellHeight, cols, rows);
  // The look at build time is kept, so later re-renders of the caches match it even after the
  // shadow, outline or centre flags change.
  m_cacheLook = {m_bShadow, m_bOutline, m_bCentre};
  MakeFastFontHalf();
  MakeFastFontFull(0);
}

void Font::Release() {
  // Drops the glyph source, the caches and the work surface, and undoes the registration so
  // restores no longer reach this font.
  m_lpGlyphs.reset();
  DeleteCaches();
  DDReleaseSurfaceData(&Work);
  if (m_bRegistered) {
    UnregisterGfxRestoreClient(this);
    FontList().remove(this);
    m_bRegistered = false;
  }
}

// Draws count bytes of text from pen x, advancing by each glyph's advance. Under DirectDraw it
// locks the surface and writes the font's pixel wherever coverage is at least 128, and argb is not
// used. Under Direct3D each glyph is drawn as its own blended texture.
void Font::PutText(DDSURFACEDATA* lpRender, int x, int y, const char* text, int count, DWORD argb) {
  if (!m_lpGlyphs || !lpRender || count <= 0) return;
  platform::fonts::Glyph g;
  if (!lpDTCon) {
    cSurfaceLock lock;
    if (!lock.Lock(lpRender)) return;
    const DWORD value = TextPixelDD(m_dwColor, m_dwPalNum);
    // Clipping uses the smaller of the surface's logical size and the locked size.
    const int w = std::min(lpRender->nWidth, lock.m_nWidth), h = std::min(lpRender->nHeight, lock.m_nHeight);
    int pen = x;
    for (int i = 0; i < count;) {
      // A two-byte character is taken only when its trail byte lies within count.
      int n = (i + 1 < count && platform::IsSjisLead(static_cast<unsigned char>(text[i])) &&
               platform::IsSjisTrail(static_cast<unsigned char>(text[i + 1])))
                  ? 2
                  : 1;
      m_lpGlyphs->Render(CodeOf(text + i, n), true, &g);
      for (int gy = 0; gy < g.height; ++gy) {
        const int py = y + g.top + gy;
        if (py < 0 || py >= h) continue;
        for (int gx = 0; gx < g.width; ++gx) {
          const int px = pen + g.left + gx;
          if (px < 0 || px >= w || g.At(gx, gy) < 128) continue;
          std::size_t at = std::size_t(py) * std::size_t(lock.m_nPitch) + std::size_t(px);
          switch (lock.m_nBytesPerPixel) {
            case 1: lock.m_lpBits[at] = BYTE(value); break;
            case 2: reinterpret_cast<std::uint16_t*>(lock.m_lpBits)[at] = std::uint16_t(value); break;
            default: reinterpret_cast<std::uint32_t*>(lock.m_lpBits)[at] = value; break;
          }
        }
      }
      pen += g.advance;
      i += n;
    }
    return;
  }
  // Fixed-function: each glyph is a small texture of the text colour with
  // its coverage as alpha, blended into the render target.
  DDSURFACEDATA* rt = lpRender;
  DDResolveAlias(&rt);
  DDRedirectBackBuffer(&rt);
  // Under Direct3D, text is drawn only onto render targets. Other surfaces reach this method
  // through the work surface in Draw.
  if (!HasDT(rt) || !rt->lpDT->bRenderTarget) return;
  if (!DDBeginScene()) return;
  if (!DDSetRenderTarget(rt)) return;
  video::StageState st;
  st.colorOp = st.alphaOp = D3DTOP_SELECTARG1;
  st.colorArg1 = st.alphaArg1 = video::StageArg::Texture;
  st.alphaBlend = true;
  int pen = x;
  for (int i = 0; i < count;) {
    int n = (i + 1 < count && platform::IsSjisLead(static_cast<unsigned char>(text[i])) &&
             platform::IsSjisTrail(static_cast<unsigned char>(text[i + 1])))
                ? 2
                : 1;
    m_lpGlyphs->Render(CodeOf(text + i, n), false, &g);
    if (g.width > 0 && g.height > 0) {
      auto tex = D3D()->CreateTexture(g.width, g.height, video::TexUsage::None, video::PixelFormat::A8R8G8B8,
                                      video::Pool::SystemMem);
      if (tex) {
        video::PixelBuffer* px = D3D()->Lock(*tex);
        for (int gy = 0; gy < g.height; ++gy)
          for (int gx = 0; gx < g.width; ++gx)
            px->Set(gx, gy, (DWORD(g.At(gx, gy)) << 24) | (argb & 0xFFFFFF));
        video::Vertex v[4];
        BuildQuad(v, pen + g.left, y + g.top, g.width, g.height, 0, 0, g.width, g.height, g.width, g.height,
                  0xFFFFFFFF);
        D3D()->DrawQuads(tex.get(), v, 1, st);
      }
    }
    pen += g.advance;
    i += n;
  }
  RestoreDefaultTarget();
}

void Font::DrawShadowD3D(DDSURFACEDATA* lpRender, int x, int y, const char* text, int count) {
  // The shadow offset is 1/16 of the cell height, at least 1: cell height 24 gives 1, and 48 gives
  // 3.
  const int d = std::max(m_nCellHeight / 16, 1);
  // An outline draws four shifted copies and takes precedence over the single drop shadow.
  if (m_bOutline) {
    PutText(lpRender, x - d, y, text, count, m_dwShadowColor);
    PutText(lpRender, x + d, y, text, count, m_dwShadowColor);
    PutText(lpRender, x, y - d, text, count, m_dwShadowColor);
    PutText(lpRender, x, y + d, text, count, m_dwShadowColor);
  } else if (m_bShadow) {
    PutText(lpRender, x + d, y + d, text, count, m_dwShadowColor);
  }
  // The text colour is drawn last, so it lies above the shadow or outline.
  PutText(lpRender, x, y, text, count, m_dwColor);
}

// Places one glyph in its cell. Centred mode uses the glyph's advance and the font height. A
// single byte outside centred mode moves in by 1/8 of the cell width and down by 1/16 of the
// height less 1: a 16 x 32 cell gives (x + 2, y + 1).
void Font::DrawGlyph(DDSURFACEDATA* lpRender, int x, int y, const char* text, int n) {
  int gx = x, gy = y;
  if (m_bCentre) {
    const int w = m_lpGlyphs ? m_lpGlyphs->Advance(CodeOf(text, n)) : 0;
    const int h = m_nHeight;
    gx = x + (m_nCellWidth >> 1) - (w >> 1);
    gy = y + (m_nCellHeight >> 1) - (h >> 1);
  } else if (n == 1) {
    gx = x + (m_nCellWidth >> 3);
    gy = y + (m_nCellHeight >> 4) - 1;
  }
  if (lpDTCon)
    DrawShadowD3D(lpRender, gx, gy, text, n);
  else
    PutText(lpRender, gx, gy, text, n, 0);
}

// Lays text out on a fixed grid. Glyphs that must be rendered go to lpRender at (x, y), while
// cached glyphs are copied to lpTarget at (tx, ty). Draw passes the work surface at (0, 0) as
// lpRender and the real destination as lpTarget.
void Font::LayoutText(DDSURFACEDATA* lpRender, int x, int y, DDSURFACEDATA* lpTarget, int tx, int ty,
                      const std::string& text, int bSymbol) {
  SpriteBatch::Begin(TRUE);
  if (m_nCellWidth == 0) {
    // Proportional: one text call per line; lines advance by the cell height.
    int ly = y;
    for (const std::string& line : SplitLines(text)) {
      if (lpDTCon)
        DrawShadowD3D(lpRender, x, ly, line.data(), int(line.size()));
      else
        PutText(lpRender, x, ly, line.data(), int(line.size()), 0);
      ly += m_nCellHeight;
    }
    SpriteBatch::End();
    return;
  }
  // This face, when not centred, has its brackets moved right by a quarter of a cell: cell width
  // 24 gives 6.
  const bool pGothic = m_strFace == "ＭＳ Ｐゴシック" && !m_bCentre;
  const bool cached = m_bCache && m_lpFastFont_Half && m_lpFastFont_Full;
  const bool symbols = bSymbol && m_lpSymbolSD && HasPart(m_lpSymbolSD);
  int col = 0, line = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (IsPair(text, i)) {
      const char ch[3] = {text[i], text[i + 1], 0};
      const std::string_view sv(ch, 2);
      // The full-width space draws nothing but still takes its cell.
      if (sv != "　") {
        if (cached) {
          cGlyphCache& full = *m_lpFastFont_Full;
          // On a cache miss the character is learned: added to a cell, rendered into it, then
          // copied. When the cache is full it is drawn directly instead.
          if (!full.DrawChar(lpTarget, tx + col, ty + line, ch, 1)) {
            if (full.Add(ch)) {
              RenderLearnedGlyph(full, full.m_Entries.back());
              full.DrawChar(lpTarget, tx + col, ty + line, ch, 1);
            } else {
              DrawGlyph(lpRender, x + col, y + line, ch, 2);
            }
          }
        } else {
          int bracket = 0;
          if (pGothic && (sv == "（" || sv == "）" || sv == "｛" || sv == "｝")) bracket = m_nCellWidth >> 2;
          DrawGlyph(lpRender, x + col + bracket, y + line, ch, 2);
        }
      }
      col += m_nCellWidth;
      i += 2;
      continue;
    }
    if (b == '\n') {
      col = 0;
      line += m_nCellHeight;
      ++i;
      continue;
    }
    // Spaces draw nothing. With picture letters on, lower-case letters are also left empty here so
    // that DrawPictureNumber can fill their cells.
    if (b != ' ' && !(symbols && b >= 'a' && b <= 'z')) {
      if (cached) {
        m_lpFastFont_Half->DrawByIndex(lpTarget, tx + col, ty + line, b, 1);
      } else {
        int off = pGothic && (b == '(' || b == ')' || b == '{' || b == '}') ? m_nCellWidth >> 2 : 0;
        const char ch[2] = {char(b), 0};
        DrawGlyph(lpRender, x + col + off, y + line, ch, 1);
      }
    }
    col += m_nCellWidth;
    ++i;
  }
  SpriteBatch::End();
}

// Copies each lower-case letter's picture from the symbol strip at source x cellWidth * (b - 'a'),
// for example 'c' with cell 16 at x 32. It walks the same grid as LayoutText, so each picture
// lands in a cell the layout left empty.
int Font::DrawPictureNumber(DDSURFACEDATA* lpRender, int x, int y, const std::string& text) {
  if (!m_bSymbol || !m_lpSymbolSD || !HasPart(m_lpSymbolSD) || m_nCellWidth == 0) return 0;
  SpriteBatch::Begin(FALSE);
  int col = 0, line = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (IsPair(text, i)) {
      col += m_nCellWidth;
      i += 2;
      continue;
    }
    if (b == '\n') {
      col = 0;
      line += m_nCellHeight;
    } else {
      if (b >= 'a' && b <= 'z')
        DDBltFast(lpRender, x + col, y + line, m_nCellWidth, m_nCellHeight, m_lpSymbolSD, m_nCellWidth * (b - 'a'), 0,
                  1);
      col += m_nCellWidth;
    }
    ++i;
  }
  SpriteBatch::End();
  return 1;
}

// Fixed-grid size: the widest line counted by CountChars times the cell width, and the number of
// lines times the cell height.
int* Font::MeasureText(int out[2], const std::string& text) {
  int widest = 0, lines = 0;
  for (const std::string& line : SplitLines(text)) {
    widest = std::max(widest, CountChars(line));
    ++lines;
  }
  out[0] = widest * m_nCellWidth;
  out[1] = lines * m_nCellHeight;
  return out;
}

// Proportional size: the widest line's summed glyph advances, which is 0 without a glyph source,
// and the number of lines times the cell height.
int* Font::GetTextExtent(int out[2], const std::string& text) {
  int widest = 0, lines = 0;
  for (const std::string& line : SplitLines(text)) {
    int w = 0;
    if (m_lpGlyphs) {
      for (std::size_t i = 0; i < line.size();) {
        int n = IsPair(line, i) ? 2 : 1;
        w += m_lpGlyphs->Advance(CodeOf(line.data() + i, n));
        i += std::size_t(n);
      }
    }
    widest = std::max(widest, w);
    ++lines;
  }
  out[0] = widest;
  out[1] = lines * m_nCellHeight;
  return out;
}

// Draws text straight onto a Direct3D video-memory render target. For other targets it clears the
// measured area of the work surface to the transmit colour, lays the text out there, and copies
// that area to the destination with flag 1.
int Font::Draw(DDSURFACEDATA* lpDst, int x, int y, const std::string& text, int bNoSymbol) {
  if (!lpDst || text.empty()) return 0;
  const int symbol = bNoSymbol ? 0 : m_bSymbol;
  int size[2];
  // Fixed cells are measured by character count, proportional fonts by glyph advances.
  auto measure = [&] { return m_nCellWidth ? MeasureText(size, text) : GetTextExtent(size, text); };
  // Picture letters are drawn only where the layout left their cells empty.
  auto pictures = [&](DDSURFACEDATA* sd, int px, int py) {
    if (!bNoSymbol) DrawPictureNumber(sd, px, py, text);
  };
  if (lpDTCon) {
    DDSURFACEDATA* t = lpDst;
    DDResolveAlias(&t);
    DDRedirectBackBuffer(&t);
    if (!HasDT(t)) return 0;
    if (t->lpDT->nMemoryType == DTMEMORYTYPE_VIDEO_RT && t->lpDT->bRenderTarget) {
      LayoutText(t, x, y, t, x, y, text, symbol);
      // Picture letters are drawn after the layout, so they lie above it.
      pictures(t, x, y);
      return 1;
    }
    measure();
    MakeWork();
    ClearToTransmit(&Work, 0, 0, size[0], size[1]);
    LayoutText(&Work, 0, 0, lpDst, x, y, text, symbol);
    pictures(&Work, 0, 0);
    DDBltFast(lpDst, x, y, size[0], size[1], &Work, 0, 0, 1);
    return 1;
  }
  measure();
  if (!MakeWork()) return 0;
  ClearToTransmit(&Work, 0, 0, size[0], size[1]);
  LayoutText(&Work, 0, 0, lpDst, x, y, text, symbol);
  DDBltFast(lpDst, x, y, size[0], size[1], &Work, 0, 0, 1);
  // Under DirectDraw the picture letters go onto the destination after the copy. Under Direct3D
  // they were drawn into the work surface before it.
  pictures(lpDst, x, y);
  return 1;
}

bool Font::MakeWork() {
  // The work surface is made once, at back-buffer size, and kept until Release.
  if (HasPart(&Work)) return true;
  // Under DirectDraw, a failed creation asks for a fatal close.
  if (!DDCreateSurface(&Work, BackBuffer.nWidth, BackBuffer.nHeight, 1, 0, 0, 0, 0) && !lpDTCon) {
    EcLogPrintf("DDCreateSurface Font::Work");
    RequestFatalClose();
    return false;
  }
  return true;
}

int Font::DrawF(Font* font, DDSURFACEDATA* lpDst, int x, int y, const char* format, ...) {
  if (!font || !format) return 0;
  char buf[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);  // longer text is cut at 255 bytes
  va_end(ap);
  return font->Draw(lpDst, x, y, buf, 0);
}

void Font::DrawWindow(DDSURFACEDATA* lpDst, int x, int y, int w, int h) {
  if (!m_lpWindowSD) return;
  // 10000 centres the box on the window picture's size. For example, a picture 640 wide and w =
  // 200 give x = 220.
  if (x == 10000) x = (m_lpWindowSD->nWidth >> 1) - (w >> 1);
  if (y == 10000) y = (m_lpWindowSD->nHeight >> 1) - (h >> 1);
  DDBltFramed(lpDst, x, y, w, h, m_lpWindowSD, m_nFrameThick, DWORD(m_dwFrameColor));
}

void Font::DrawWindowFrame(DDSURFACEDATA* lpDst, int x, int y, int w, int h) {
  if (m_lpWindowSD) {
    if (x == 10000) x = (m_lpWindowSD->nWidth >> 1) - (w >> 1);
    if (y == 10000) y = (m_lpWindowSD->nHeight >> 1) - (h >> 1);
  }
  // Only the frame is drawn. The centring applies only when a window picture is set.
  DDFrameRectOuter(lpDst, x, y, w, h, m_nFrameThick, DWORD(m_dwFrameColor));
}

// A width or height of 0 is taken from the measured text. The margin is added to the width, and
// the text starts at the margin.
void Font::DrawTextWindow(DDSURFACEDATA* lpDst, int x, int y, int w, int h, const std::string& text, int nMargin) {
  if (w == 0 || h == 0) {
    int size[2];
    if (m_nCellWidth)
      MeasureText(size, text);
    else
      GetTextExtent(size, text);
    if (w == 0) w = nMargin + size[0];
    if (h == 0) h = size[1];
  }
  if (m_lpWindowSD) {
    if (x == 10000) x = (m_lpWindowSD->nWidth >> 1) - (w >> 1);
    if (y == 10000) y = (m_lpWindowSD->nHeight >> 1) - (h >> 1);
    DDBltFast(lpDst, x, y, w, h, m_lpWindowSD, 0, 0, 1);
  }
  Draw(lpDst, x + nMargin, y, text, 0);
  const int t = m_nFrameThick;
  // The frame lies outside the box, as in DDFrameRectOuter.
  DDFrameRect(lpDst, x - t, y - t, w + 2 * t, h + 2 * t, t, DWORD(m_dwFrameColor));
}

void Font::DrawTextWindowF(Font* font, DDSURFACEDATA* lpDst, int x, int y, int w, int h, const char* format, ...) {
  if (!font || !format) return;
  char buf[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);  // longer text is cut at 511 bytes
  va_end(ap);
  font->DrawTextWindow(lpDst, x, y, w, h, buf, 0);
}

// Clears the cache surface and draws the text into it with the cache look, then puts the flags
// back. Caching must be off during the draw, or Draw would read from the cache it is building.
void Font::RenderCacheText(cGlyphCache& cache, const std::string& text) {
  ClearToTransmit(&cache.m_SD, 0, 0, cache.m_SD.nWidth, cache.m_SD.nHeight);
  const int sym = m_bSymbol, on = m_bCache, shadow = m_bShadow, outline = m_bOutline, centre = m_bCentre;
  // Without picture letters and caching, the layout puts byte c into cell c.
  m_bSymbol = m_bCache = 0;
  m_bShadow = m_cacheLook.shadow;
  m_bOutline = m_cacheLook.outline;
  m_bCentre = m_cacheLook.centre;
  Draw(&cache.m_SD, 0, 0, text, 0);
  m_bSymbol = sym;
  m_bCache = on;
  m_bShadow = shadow;
  m_bOutline = outline;
  m_bCentre = centre;
}

void Font::RenderLearnedGlyph(cGlyphCache& cache, const GlyphEntry& e) {
  // A learned glyph goes into its own cell by the same route as direct drawing, with the shadow
  // under Direct3D.
  if (lpDTCon)
    DrawShadowD3D(&cache.m_SD, e.x, e.y, e.szText, 2);
  else
    DrawGlyph(&cache.m_SD, e.x, e.y, e.szText, 2);
}

void Font::MakeFastFontHalf() {
  if (!m_lpFastFont_Half) return;
  // The leading line feed leaves row 0, bytes 0..15, empty. Row r then holds bytes 16r..16r+15,
  // and byte 0x20 stays empty because the layout skips spaces.
  std::string t = "\n";
  for (int r = 1; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) t.push_back(char(16 * r + c));
    t.push_back('\n');
  }
  RenderCacheText(*m_lpFastFont_Half, t);
}

void Font::MakeFastFontFull(int bRestore) {
  if (!m_lpFastFont_Full) return;
  cGlyphCache& full = *m_lpFastFont_Full;
  if (!bRestore) {
    // Adds pairs until the list ends or the cache is full.
    for (const char* p = kFullList; p[0] && p[1]; p += 2)
      if (!full.Add(p)) break;
    // The prerendered count lets a restore redraw the list entries as one text and the later ones
    // one by one.
    full.m_nPrerendered = full.m_nCount;
  }
  std::string t;
  const auto first = std::min(full.m_Entries.size(), std::size_t(full.m_nPrerendered));
  for (std::size_t k = 0; k < first; ++k) {
    t.append(full.m_Entries[k].szText, 2);
    // A line feed after each full row puts entry k at column k % columns and row k / columns, the
    // cell that Add gave it.
    if ((k + 1) % std::size_t(full.m_nColumns) == 0) t.push_back('\n');
  }
  RenderCacheText(full, t);
  // The characters learned later are drawn into their cells as they were
  // when learned, in the same order.
  for (std::size_t k = first; k < full.m_Entries.size(); ++k) RenderLearnedGlyph(full, full.m_Entries[k]);
}

// Under Direct3D, only caches marked lost are redrawn and then unmarked. Under DirectDraw, lost
// surfaces are restored and both caches are always redrawn.
void Font::RestoreFastFont() {
  if (lpDTCon) {
    if (m_lpFastFont_Half && m_lpFastFont_Half->m_SD.bLost) {
      MakeFastFontHalf();
      m_lpFastFont_Half->m_SD.bLost = 0;
    }
    if (m_lpFastFont_Full && m_lpFastFont_Full->m_SD.bLost) {
      MakeFastFontFull(1);
      m_lpFastFont_Full->m_SD.bLost = 0;
    }
    return;
  }
  if (HasDD(&Work) && Work.lpDD->lpSurface->IsLost()) Work.lpDD->lpSurface->Restore();
  if (m_lpFastFont_Half && HasDD(&m_lpFastFont_Half->m_SD)) {
    if (m_lpFastFont_Half->m_SD.lpDD->lpSurface->IsLost()) m_lpFastFont_Half->m_SD.lpDD->lpSurface->Restore();
    MakeFastFontHalf();
  }
  if (m_lpFastFont_Full && HasDD(&m_lpFastFont_Full->m_SD)) {
    if (m_lpFastFont_Full->m_SD.lpDD->lpSurface->IsLost()) m_lpFastFont_Full->m_SD.lpDD->lpSurface->Restore();
    MakeFastFontFull(1);
  }
}

BOOL CreateFonts(Font* fonts, const FontDesc* descs, int count, DDSURFACEDATA* builtins, int builtinCount) {
  // A picture index outside the built-in list gives null, which means no window box or no picture
  // letters.
  auto picture = [&](int index) -> DDSURFACEDATA* {
    return builtins && index >= 0 && index < builtinCount ? &builtins[index] : nullptr;
  };
  for (int i = 0; i < count; ++i) {
    const FontDesc& d = descs[i];
    fonts[i].Create(d.szFace, d.nCharWidth, d.nHeight, d.nCellWidth, d.nCellHeight, d.nColor, d.bShadow, d.nUnused,
                    picture(d.nWindowPicture), d.nFrameThick, d.nFrameColor, picture(d.nSymbolPicture),
                    d.nCacheMode);
  }
  return TRUE;
}

// Clears the strip and draws "0123456789" on a fixed grid, so digit d sits at d times the cell
// width, as DDDrawNumber reads it.
void RenderDigitStrip(DDSURFACEDATA* lpSD, Font* font) {
  if (!lpSD || !font) return;
  ClearToTransmit(lpSD, 0, 0, lpSD->nWidth, lpSD->nHeight);
  font->Draw(lpSD, 0, 0, "0123456789", 0);
}

BOOL MakeDigitSurfaces(DDSURFACEDATA* surfaces, const PictureDesc* descs, int count, Font* fonts,
                       const FontDesc* fontDescs) {
  for (int i = 0; i < count; ++i) {
    const PictureDesc& p = descs[i];
    // Each strip is ten cells wide and one cell high, in the font's cell size.
    DDCreateSurface(&surfaces[i], fontDescs[i].nCellWidth * 10, fontDescs[i].nCellHeight, p.bTransmit, p.nDDMemory,
                    p.nDTMemoryType, p.bAlias, 0);
    RenderDigitStrip(&surfaces[i], &fonts[i]);
  }
  return TRUE;
}

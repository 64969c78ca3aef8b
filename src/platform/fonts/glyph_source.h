// Glyphs for the text of the graphics layer: a source renders one Shift-JIS
// character (one byte, or a lead and trail byte) at the font's pixel height
// into a coverage bitmap placed relative to the top-left of its line.
//
// The line box is exactly `height` pixels high (the cell height of the font
// equals the height it was asked for); glyph parts outside it are kept, the
// caller clips.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::fonts {

struct Glyph {
  int width = 0;    // bitmap size
  int height = 0;
  int left = 0;     // bitmap top-left relative to the pen at the line's top-left
  int top = 0;
  int advance = 0;  // pen advance in pixels
  std::vector<std::uint8_t> coverage;  // width x height, 0..255 (monochrome: 0 or 255)
  std::uint8_t At(int x, int y) const { return coverage[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

class GlyphSource {
 public:
  virtual ~GlyphSource() = default;
  // The character code: a single byte, or lead << 8 | trail. False (and an
  // empty glyph with the advance of a blank) when the font has nothing for it.
  virtual bool Render(unsigned code, bool mono, Glyph* out) = 0;
  // Pen advance of a character without rendering it.
  virtual int Advance(unsigned code) = 0;
  // The line height in pixels (the requested height).
  virtual int Height() const = 0;
};

// Where a face name leads.
struct FontFile {
  std::string path;    // empty: no font file at all
  int index = 0;       // face index inside the file
  std::string family;  // the family fontconfig chose (UTF-8)
  std::string asked;   // the family asked for after mapping (UTF-8)
};

// The family asked of fontconfig for a face name (UTF-8): the usual Japanese
// Windows faces map to the IPA fonts; anything unknown is asked as it is.
std::string MapWindowsFace(const std::string& utf8Face);

// Resolves a face name in Shift-JIS (at most 255 bytes are looked at, as the
// font tables hold) through fontconfig, preferring Japanese coverage.
FontFile FindFontFile(const std::string& sjisFace);

// Opens a face with FreeType at a pixel height (cell height) and an optional
// average character width (0: the font's own proportions). Null when the file
// cannot be opened or the size is not positive.
std::unique_ptr<GlyphSource> OpenFreeTypeSource(const FontFile& file, int height, int charWidth);

// FindFontFile + OpenFreeTypeSource.
std::unique_ptr<GlyphSource> OpenFaceByName(const std::string& sjisFace, int height, int charWidth);

// The source with the code 0x5C drawn as a backslash (the slash mirrored),
// where a Japanese face draws a yen sign: for texts that show paths. Null
// stays null.
std::unique_ptr<GlyphSource> WithBackslash(std::unique_ptr<GlyphSource> source);

}  // namespace platform::fonts

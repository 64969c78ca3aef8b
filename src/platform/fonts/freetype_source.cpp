// Glyphs rendered by FreeType.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <unordered_map>

#include "platform/fonts/glyph_source.h"
#include "platform/text.h"

namespace platform::fonts {
namespace {

// The Unicode code point of one Shift-JIS character (code page 932);
// 0 when it has none.
char32_t ToUnicode(unsigned code) {
  // A code above 0xFF is lead << 8 | trail, so it becomes two bytes, lead first; any other code is
  // one byte.
  std::string sjis;
  if (code > 0xFF) sjis.push_back(char(code >> 8));
  sjis.push_back(char(code & 0xFF));
  std::string u = SjisToUtf8(sjis);
  // A lone "?" from anything but "?" itself is read as a character with no mapping.
  if (u == "?" && sjis != "?") return 0;
  if (u.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(u[0]);
  char32_t cp;
  std::size_t n;
  // Only the first UTF-8 sequence is decoded: E3 81 82 gives 0x3, then 0xC1, then 0x3042.
  if (c < 0x80) { cp = c; n = 1; }
  else if (c >= 0xF0) { cp = c & 0x07; n = 4; }
  else if (c >= 0xE0) { cp = c & 0x0F; n = 3; }
  else if (c >= 0xC0) { cp = c & 0x1F; n = 2; }
  else return 0;
  // A sequence cut short by the end of the string yields no code point.
  if (u.size() < n) return 0;
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(u[k]) & 0x3F);
  return cp;
}

// One opened face of a font file, shared by every source of that file: a
// large face costs about a millisecond to open and some memory for each
// opening. Each source has a size of its own on it; the face is used under
// its lock (sources may be used from different threads).
struct SharedFace {
  std::mutex mutex;
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  ~SharedFace() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

// The maps are allocated and never freed, so they stay usable at exit; weak pointers let a face
// close once its last source is gone.
std::shared_ptr<SharedFace> OpenSharedFace(const FontFile& file) {
  static std::mutex* mutex = new std::mutex();
  static auto* opened = new std::map<std::pair<std::string, int>, std::weak_ptr<SharedFace>>();
  std::lock_guard lock(*mutex);
  // The slot is made on first ask; a slot whose face failed to open or has expired stays and is
  // filled by the next successful opening.
  auto& slot = (*opened)[{file.path, file.index}];
  if (auto face = slot.lock()) return face;
  auto face = std::make_shared<SharedFace>();
  if (FT_Init_FreeType(&face->lib) != 0) {
    // Cleared so that the destructor does not release a library that was never made.
    face->lib = nullptr;
    return nullptr;
  }
  if (FT_New_Face(face->lib, file.path.c_str(), file.index, &face->face) != 0) {
    // Only the library is released by the destructor then; the slot stays empty, so the next call
    // tries again.
    face->face = nullptr;
    return nullptr;
  }
  slot = face;
  return face;
}

class FreeTypeSource : public GlyphSource {
 public:
  ~FreeTypeSource() override {
    if (m_size) {
      // The size lives on the shared face, so it goes under the face's lock.
      std::lock_guard lock(m_shared->mutex);
      FT_Done_Size(m_size);
    }
  }

  bool Open(const FontFile& file, int height, int charWidth) {
    // Heights run from 1 to 1024 and widths from 0 to 1024; anything else opens nothing.
    if (height <= 0 || height > 1024 || charWidth < 0 || charWidth > 1024) return false;
    m_shared = OpenSharedFace(file);
    if (!m_shared) return false;
    std::lock_guard lock(m_shared->mutex);
    m_face = m_shared->face;
    // A size of its own lets sources of different heights share one face; every use activates it
    // under the lock first.
    if (FT_New_Size(m_face, &m_size) != 0) {
      m_size = nullptr;
      return false;
    }
    FT_Activate_Size(m_size);
    m_height = height;
    FT_Size_RequestRec req{};
    req.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;  // ascender + descender = the cell height
    // Sizes are 26.6 fixed point: a height of 16 becomes 1024.
    req.height = FT_Long(height) << 6;
    req.width = FT_Long(charWidth) * 2 << 6;   // a full-width glyph is two average characters
    if (FT_Request_Size(m_face, &req) != 0) return false;
    int units = m_face->ascender - m_face->descender;
    // Ascender 880 and descender -120 at height 16 give 16 * 880 / 1000 = 14.08, so 14.
    m_ascent = units > 0 ? int(std::lround(double(height) * m_face->ascender / units)) : height;
    return true;
  }

  bool Render(unsigned code, bool mono, Glyph* out) override {
    auto& memo = mono ? m_mono : m_grey;
    if (auto it = memo.find(code); it != memo.end()) {
      *out = it->second;
      return out->width > 0 || out->advance > 0;
    }
    // At the cap the whole memo is dropped, not single entries.
    if (memo.size() > 8192) memo.clear();
    Glyph g;
    bool ok = Load(code, mono, &g);
    // A failed load is memoised too, with its blank advance.
    memo.emplace(code, g);
    *out = std::move(g);
    return ok;
  }

  int Advance(unsigned code) override {
    auto it = m_advance.find(code);
    if (it != m_advance.end()) return it->second;
    int a = BlankAdvance(code);
    // Codes below 0x20 are never looked up and keep the blank advance.
    char32_t cp = code < 0x20 ? 0 : ToUnicode(code);
    if (cp) {
      std::lock_guard lock(m_shared->mutex);
      FT_Activate_Size(m_size);
      // Rounded from 26.6: an advance of 1000 gives (1000 + 32) >> 6 = 16 pixels.
      if (FT_Load_Char(m_face, cp, FT_LOAD_DEFAULT) == 0) a = int((m_face->glyph->advance.x + 32) >> 6);
    }
    if (m_advance.size() > 8192) m_advance.clear();
    m_advance.emplace(code, a);
    return a;
  }

  int Height() const override { return m_height; }

 private:
  // A two-byte code is as wide as the height, a one-byte code half: 16 or 8 at height 16.
  int BlankAdvance(unsigned code) const { return code > 0xFF ? m_height : m_height / 2; }

  bool Load(unsigned code, bool mono, Glyph* g) {
    g->advance = BlankAdvance(code);
    char32_t cp = code < 0x20 ? 0 : ToUnicode(code);
    if (!cp) return false;
    std::lock_guard lock(m_shared->mutex);
    FT_Activate_Size(m_size);
    FT_Int32 flags = FT_LOAD_RENDER | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Char(m_face, cp, flags) != 0) return false;
    FT_GlyphSlot slot = m_face->glyph;
    // A glyph already in bitmap form, such as an embedded bitmap, needs no rendering.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO
                                                                              : FT_RENDER_MODE_NORMAL) != 0)
      return false;
    const FT_Bitmap& bm = slot->bitmap;
    g->advance = int((slot->advance.x + 32) >> 6);
    g->left = slot->bitmap_left;
    // Measured from the line's top: ascent 14 and bitmap_top 12 put the bitmap 2 pixels down.
    g->top = m_ascent - slot->bitmap_top;
    g->width = int(bm.width);
    g->height = int(bm.rows);
    g->coverage.assign(std::size_t(g->width) * std::size_t(g->height), 0);
    for (int y = 0; y < g->height; ++y) {
      // Rows are pitch bytes apart, which need not equal the width.
      const unsigned char* row = bm.buffer + std::ptrdiff_t(y) * bm.pitch;
      for (int x = 0; x < g->width; ++x) {
        std::uint8_t v = 0;
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
          // One bit per pixel, most significant first: x = 10 is bit 5 of byte 1.
          v = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
          int levels = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
          // With 256 grays the levels are 255, so the value keeps its scale; a grey bitmap asked
          // for in mono is cut at 128.
          v = std::uint8_t(row[x] * 255 / levels);
          if (mono) v = v >= 128 ? 255 : 0;
        }
        g->coverage[std::size_t(y) * std::size_t(g->width) + std::size_t(x)] = v;
      }
    }
    return true;
  }

  std::shared_ptr<SharedFace> m_shared;
  FT_Face m_face = nullptr;  // m_shared's
  FT_Size m_size = nullptr;  // ours, on m_face
  int m_height = 0;
  int m_ascent = 0;
  // Kept apart because the same code renders differently in each mode.
  std::unordered_map<unsigned, Glyph> m_mono, m_grey;
  std::unordered_map<unsigned, int> m_advance;
};

}  // namespace

std::unique_ptr<GlyphSource> OpenFreeTypeSource(const FontFile& file, int height, int charWidth) {
  if (file.path.empty()) return nullptr;
  auto s = std::make_unique<FreeTypeSource>();
  if (!s->Open(file, height, charWidth)) return nullptr;
  return s;
}

}  // namespace platform::fonts

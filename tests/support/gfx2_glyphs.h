// A synthetic glyph source with known shapes, so that tests of text layout
// and pixels do not depend on the installed fonts. Header only.
//
// Character code c at height H: advance H / 2 (single byte) or H (double
// byte); the glyph is a box outline of (advance - 2) x (H - 2) at (1, 1)
// with an inner pattern of c: pixel (x, y) inside is set when
// (c * 7 + x * 3 + y * 5) % 4 == 0. Grey rendering (not monochrome) gives
// the pattern pixels coverage 128. Codes below 0x20 and 0x8540 (unassigned
// in code page 932) have no glyph.
#pragma once
#include <memory>

#include "gfx/font.h"
#include "platform/fonts/glyph_source.h"

namespace gfxtest {

class BoxGlyphs : public platform::fonts::GlyphSource {
 public:
  explicit BoxGlyphs(int height) : m_height(height) {}
  bool Render(unsigned code, bool mono, platform::fonts::Glyph* g) override {
    *g = {};
    g->advance = Advance(code);
    if (code < 0x20 || code == 0x8540 || m_height < 3 || g->advance < 3) return false;
    g->width = g->advance - 2;
    g->height = m_height - 2;
    g->left = 1;
    g->top = 1;
    g->coverage.assign(std::size_t(g->width) * std::size_t(g->height), 0);
    for (int y = 0; y < g->height; ++y)
      for (int x = 0; x < g->width; ++x) {
        bool edge = x == 0 || y == 0 || x == g->width - 1 || y == g->height - 1;
        bool inner = (int(code) * 7 + x * 3 + y * 5) % 4 == 0;
        g->coverage[std::size_t(y) * std::size_t(g->width) + std::size_t(x)] =
            edge ? 255 : inner ? (mono ? 255 : 128) : 0;
      }
    return true;
  }
  int Advance(unsigned code) override { return code > 0xFF ? m_height : m_height / 2; }
  int Height() const override { return m_height; }

 private:
  int m_height;
};

// Installs the synthetic glyphs for every font created while it lives.
struct UseBoxGlyphs {
  UseBoxGlyphs() {
    SetGlyphSourceFactory([](const std::string&, int height, int) { return std::make_unique<BoxGlyphs>(height); });
  }
  ~UseBoxGlyphs() { SetGlyphSourceFactory({}); }
};

}  // namespace gfxtest

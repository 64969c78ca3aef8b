// Box glyphs for tests of text layout and pixels, so that they do not depend
// on the installed fonts: the player's own MORVANE_TEST_BOX_GLYPHS switch
// (the glyph shapes are described in gfx/font.h). Header only.
#pragma once
#include <cstdlib>

namespace gfxtest {

// Every font created while it lives draws the box glyphs.
struct UseBoxGlyphs {
  UseBoxGlyphs() { setenv("MORVANE_TEST_BOX_GLYPHS", "1", 1); }
  ~UseBoxGlyphs() { unsetenv("MORVANE_TEST_BOX_GLYPHS"); }
  UseBoxGlyphs(const UseBoxGlyphs&) = delete;
  UseBoxGlyphs& operator=(const UseBoxGlyphs&) = delete;
};

}  // namespace gfxtest

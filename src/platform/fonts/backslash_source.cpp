// The backslash of the dialogs: Japanese faces draw the code 0x5C as a yen
// sign (as the system's own fonts did), while the dialogs show paths, whose
// separator it is. The slash's glyph mirrored is a backslash in any face.
#include <memory>
#include <utility>

#include "platform/fonts/glyph_source.h"

namespace platform::fonts {
namespace {

constexpr unsigned kBackslash = 0x5C;
constexpr unsigned kSlash = 0x2F;

class BackslashSource : public GlyphSource {
 public:
  explicit BackslashSource(std::unique_ptr<GlyphSource> inner) : m_inner(std::move(inner)) {}

  bool Render(unsigned code, bool mono, Glyph* out) override {
    if (code != kBackslash) return m_inner->Render(code, mono, out);
    Glyph slash;
    const bool ok = m_inner->Render(kSlash, mono, &slash);
    *out = slash;
    for (int y = 0; y < slash.height; ++y)
      for (int x = 0; x < slash.width; ++x)
        out->coverage[std::size_t(y) * std::size_t(slash.width) + std::size_t(slash.width - 1 - x)] = slash.At(x, y);
    // Mirrored within its advance: the ink keeps its distance from the
    // other side of the cell.
    out->left = slash.advance - slash.left - slash.width;
    return ok;
  }
  int Advance(unsigned code) override { return m_inner->Advance(code == kBackslash ? kSlash : code); }
  int Height() const override { return m_inner->Height(); }

 private:
  std::unique_ptr<GlyphSource> m_inner;
};

}  // namespace

std::unique_ptr<GlyphSource> WithBackslash(std::unique_ptr<GlyphSource> source) {
  if (!source) return nullptr;
  return std::make_unique<BackslashSource>(std::move(source));
}

}  // namespace platform::fonts

// Drawing of dialogs: flat classic controls over the frame they cover, the
// texts in the dialog font rendered by the platform's glyph source.
#include <algorithm>
#include <map>
#include <mutex>

#include "core/paths.h"
#include "platform/fonts/glyph_source.h"
#include "ui/dialog.h"
#include "ui/edit_box.h"

namespace ui {
namespace {

using platform::video::Frame;

constexpr std::uint32_t kFace = 0xFFF0F0F0u;
constexpr std::uint32_t kLight = 0xFFFFFFFFu;
constexpr std::uint32_t kShadow = 0xFFA0A0A0u;
constexpr std::uint32_t kDark = 0xFF404040u;
constexpr std::uint32_t kText = 0xFF000000u;
constexpr std::uint32_t kCaption = 0xFF0A246Au;
constexpr std::uint32_t kSelection = 0xFF3399FFu;
// Also sets the line pitch (plus 2 px) and, halved, the per-byte advance used when no glyph source
// opened.
constexpr int kFontHeight = 12;

// The UI thread's own dialog font.
class DialogFont {
 public:
  // m_tried is set before the open, so a failed open is never retried and every later call returns
  // null.
  platform::fonts::GlyphSource* Source() {
    if (!m_tried) {
      m_tried = true;
      // The dialogs show paths: their separator is a backslash, not the
      // yen sign a Japanese face draws for it.
      m_source = platform::fonts::WithBackslash(platform::fonts::OpenFaceByName("ＭＳ Ｐゴシック", kFontHeight, 0));
    }
    return m_source.get();
  }
  // Renders a code on first use and caches it; returns null only without a source. std::map nodes
  // do not move, so returned pointers survive later insertions.
  const platform::fonts::Glyph* Glyph(unsigned code) {
    auto it = m_cache.find(code);
    if (it != m_cache.end()) return &it->second;
    platform::fonts::GlyphSource* src = Source();
    if (!src) return nullptr;
    platform::fonts::Glyph g;
    src->Render(code, false, &g);
    return &m_cache.emplace(code, std::move(g)).first->second;
  }

 private:
  bool m_tried = false;
  std::unique_ptr<platform::fonts::GlyphSource> m_source;
  std::map<unsigned, platform::fonts::Glyph> m_cache;
};

// Guards the shared DialogFont's lazy open and its cache insertion.
std::mutex g_fontMutex;
DialogFont& Font() {
  static DialogFont font;
  return font;
}

// Fills [l,r) by [t,b) clipped to the frame; an empty result draws nothing. Example: l = -5, r = 3
// fills columns 0 to 2.
void Fill(Frame& f, int l, int t, int r, int b, std::uint32_t c) {
  l = std::max(l, 0);
  t = std::max(t, 0);
  r = std::min(r, f.width);
  b = std::min(b, f.height);
  if (l >= r || t >= b) return;
  for (int y = t; y < b; ++y) {
    std::fill(f.argb.begin() + std::ptrdiff_t(y) * f.width + l, f.argb.begin() + std::ptrdiff_t(y) * f.width + r, c);
  }
}

// Raised gives light top and left, dark bottom and right; sunken gives shadow top and left, light
// bottom and right. Bottom and right come last, so they own the corners they share with top and
// left.
void Frame3d(Frame& f, const PxRect& r, bool raised) {
  Fill(f, r.left, r.top, r.right, r.top + 1, raised ? kLight : kShadow);
  Fill(f, r.left, r.top, r.left + 1, r.bottom, raised ? kLight : kShadow);
  Fill(f, r.left, r.bottom - 1, r.right, r.bottom, raised ? kDark : kLight);
  Fill(f, r.right - 1, r.top, r.right, r.bottom, raised ? kDark : kLight);
}

// A pair is read only when both bytes lie inside s, so a lead byte in the last position stands
// alone. Example: 0x82 then 0xA0 gives code 0x82A0 and *len 2.
unsigned CodeAt(const std::string& s, std::size_t p, std::size_t* len) {
  if (p + 1 < s.size() && IsDbcsPair(s.data() + p)) {
    *len = 2;
    return (static_cast<unsigned char>(s[p]) << 8) | static_cast<unsigned char>(s[p + 1]);
  }
  *len = 1;
  return static_cast<unsigned char>(s[p]);
}

// Draws one line of text with its top-left at (x, y), clipped to clip;
// returns the pen position after it.
int DrawLine(Frame& f, const std::string& s, int x, int y, std::uint32_t colour, const PxRect& clip) {
  std::lock_guard lock(g_fontMutex);
  std::size_t p = 0;
  while (p < s.size()) {
    std::size_t n = 1;
    const unsigned code = CodeAt(s, p, &n);
    p += n;
    const platform::fonts::Glyph* g = Font().Glyph(code);
    // The fall-back advance is half the font height per byte, matching TextWidth, so drawing and
    // measuring agree.
    if (!g) {
      x += n * kFontHeight / 2;
      continue;
    }
    for (int gy = 0; gy < g->height; ++gy) {
      for (int gx = 0; gx < g->width; ++gx) {
        const int px = x + g->left + gx, py = y + g->top + gy;
        // Pixels are clipped one by one, so partly hidden text still draws its visible part.
        if (!clip.Contains(px, py) || px < 0 || py < 0 || px >= f.width || py >= f.height) continue;
        const unsigned a = g->At(gx, gy);
        if (a == 0) continue;
        std::uint32_t& d = f.argb[std::size_t(py) * f.width + px];
        // Each channel is (src*a + dst*(255-a))/255. Example: a = 128, text channel 0 and
        // background 255 give 127.
        auto mix = [&](int shift) {
          const unsigned dc = (d >> shift) & 0xFF, sc = (colour >> shift) & 0xFF;
          return ((sc * a + dc * (255 - a)) / 255) << shift;
        };
        d = 0xFF000000u | mix(16) | mix(8) | mix(0);
      }
    }
    x += g->advance;
  }
  return x;
}

int TextWidth(const std::string& s) {
  std::lock_guard lock(g_fontMutex);
  platform::fonts::GlyphSource* src = Font().Source();
  int w = 0;
  std::size_t p = 0;
  while (p < s.size()) {
    std::size_t n = 1;
    const unsigned code = CodeAt(s, p, &n);
    p += n;
    w += src ? src->Advance(code) : int(n) * kFontHeight / 2;
  }
  return w;
}

// Drops one trailing '\r' per piece, so CR-LF counts as one break; never returns an empty vector:
// "" gives one empty line, "a\n" gives "a" and "".
std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> lines;
  std::size_t p = 0;
  for (;;) {
    std::size_t nl = s.find('\n', p);
    std::string line = s.substr(p, nl == std::string::npos ? std::string::npos : nl - p);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (nl == std::string::npos) return lines;
    p = nl + 1;
  }
}

// Text broken into lines at "\n" and where it would pass the right edge.
void DrawWrapped(Frame& f, const std::string& s, const PxRect& r, bool centred) {
  // Wraps by character, not by word, and re-measures the whole line each time; a line always takes
  // at least one character, even one that is too wide. Example: width 20 at 6 px a byte splits
  // "abcd" into "abc" and "d".
  std::vector<std::string> lines;
  for (const auto& para : SplitLines(s)) {
    std::string line;
    std::size_t p = 0;
    while (p < para.size()) {
      std::size_t n = 1;
      CodeAt(para, p, &n);
      std::string next = line + para.substr(p, n);
      if (!line.empty() && TextWidth(next) > r.right - r.left) {
        lines.push_back(line);
        line = para.substr(p, n);
      } else {
        line = next;
      }
      p += n;
    }
    lines.push_back(line);
  }
  const int total = static_cast<int>(lines.size()) * (kFontHeight + 2);
  // A block taller than r starts above r.top and DrawLine clips it. Example: r is 20 px high and
  // two 14 px lines start at r.top - 4.
  int y = centred ? r.top + (r.bottom - r.top - total) / 2 : r.top;
  for (const auto& l : lines) {
    const int x = centred ? r.left + (r.right - r.left - TextWidth(l)) / 2 : r.left;
    DrawLine(f, l, x, y, kText, r);
    y += kFontHeight + 2;
  }
}

// A focus rectangle: every other pixel of its edge.
void DottedFrame(Frame& f, const PxRect& r) {
  for (int x = r.left; x < r.right; ++x) {
    if ((x - r.left) % 2 == 0) {
      Fill(f, x, r.top, x + 1, r.top + 1, kText);
      Fill(f, x, r.bottom - 1, x + 1, r.bottom, kText);
    }
  }
  for (int y = r.top; y < r.bottom; ++y) {
    if ((y - r.top) % 2 == 0) {
      Fill(f, r.left, y, r.left + 1, y + 1, kText);
      Fill(f, r.right - 1, y, r.right, y + 1, kText);
    }
  }
}

// A small filled triangle pointing up or down, centred in r.
void Arrow(Frame& f, const PxRect& r, bool up) {
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  // Rows 1, 3, 5 and 7 px wide cover cy-2 to cy+1; the apex is at cy-2 pointing up and at cy+1
  // pointing down.
  for (int k = 0; k < 4; ++k) {
    const int y = up ? cy - 2 + k : cy + 1 - k;
    Fill(f, cx - k, y, cx + k + 1, y + 1, kText);
  }
}

// The track lighter than the face, the thumb darker, so that the thumb
// stands out wherever it is.
constexpr std::uint32_t kTrack = 0xFFE8E8E8u;
constexpr std::uint32_t kThumb = 0xFFC4C4C4u;

void DrawScrollBar(Frame& f, const ListScrollBar& bar) {
  // The track is drawn first, then the buttons and thumb raised over it, and the arrows last so
  // nothing covers them.
  Fill(f, bar.bar.left, bar.bar.top, bar.bar.right, bar.bar.bottom, kTrack);
  const std::pair<PxRect, std::uint32_t> parts[] = {{bar.up, kFace}, {bar.down, kFace}, {bar.thumb, kThumb}};
  for (const auto& [part, colour] : parts) {
    Fill(f, part.left, part.top, part.right, part.bottom, colour);
    Frame3d(f, part, true);
  }
  Arrow(f, bar.up, true);
  Arrow(f, bar.down, false);
}

// Where an edit's text starts (the pen's left edge, the text's top).
PxRect EditInner(const PxRect& r) { return {r.left + 2, r.top + 1, r.right - 2, r.bottom - 1}; }

}  // namespace

// Returns the byte offset for a click at x, measuring one character at a time from the inner left,
// so a pair is never split; past the end it gives text.size(). Example with 6 px characters: the
// first midpoint is left+5, so x = left+4 gives 0 and left+5 gives 1.
int EditCaretAt(const Item& edit, int x) {
  int pen = EditInner(edit.rect).left;
  std::size_t p = 0;
  while (p < edit.text.size()) {
    std::size_t n = 1;
    CodeAt(edit.text, p, &n);
    const int w = TextWidth(edit.text.substr(p, n));
    // Left of a character's middle the caret goes before it.
    if (x < pen + w / 2) break;
    pen += w;
    p += n;
  }
  return static_cast<int>(p);
}

Frame Dialog::Draw(const Frame& background) const {
  // A background of another size is replaced by opaque black at screen size. Items are drawn in
  // m_items order, later ones over earlier ones.
  Frame f = background;
  if (f.width != kScreenWidth || f.height != kScreenHeight) {
    f.width = kScreenWidth;
    f.height = kScreenHeight;
    f.argb.assign(std::size_t(kScreenWidth) * kScreenHeight, 0xFF000000u);
  }
  const PxRect outer{m_x, m_y, m_x + Width(), m_y + Height()};
  Fill(f, outer.left, outer.top, outer.right, outer.bottom, kFace);
  Frame3d(f, outer, true);
  if (m_t.captionBar) {
    // The caption text is clipped to the whole dialog, not to the bar.
    Fill(f, outer.left + 2, outer.top + 2, outer.right - 2, outer.top + kCaptionHeight, kCaption);
    DrawLine(f, m_caption, outer.left + 6, outer.top + 4, kLight, outer);
  }
  for (const auto& it : m_items) {
    const PxRect& r = it.rect;
    const bool focused = it.t.id == m_focus;
    switch (it.t.kind) {
      case ItemKind::Bitmap:
        break;
      case ItemKind::PushButton:
      case ItemKind::DefPushButton: {
        // Pushed in, the button's edges sink and its text moves a pixel
        // down and right.
        const bool pushed = Pushed(it.t.id);
        const int shift = pushed ? 1 : 0;
        Frame3d(f, r, !pushed);
        // The button Return presses wears the dark outer edge.
        if (WearsDefaultEdge(it)) Frame3d(f, {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, false);
        // The focus rectangle below does not move with the shift.
        DrawWrapped(f, it.text, {r.left + 3 + shift, r.top + 2 + shift, r.right - 3 + shift, r.bottom - 2 + shift}, true);
        if (focused) DottedFrame(f, {r.left + 3, r.top + 3, r.right - 3, r.bottom - 3});
        break;
      }
      case ItemKind::GroupBox: {
        // The line starts half a font height down so the label straddles it; the face strip from
        // left+6 to left+10+w leaves 2 px around the text.
        Frame3d(f, {r.left, r.top + kFontHeight / 2, r.right, r.bottom}, false);
        const int w = TextWidth(it.text);
        Fill(f, r.left + 6, r.top, r.left + 10 + w, r.top + kFontHeight, kFace);
        DrawLine(f, it.text, r.left + 8, r.top, kText, r);
        break;
      }
      case ItemKind::CheckBox:
      case ItemKind::RadioButton: {
        // Both kinds use an 11 px square with a 5 px mark when checked. Example: a 20 px row puts
        // the box at top+4.
        const int box = 11, by = r.top + (r.bottom - r.top - box) / 2;
        Fill(f, r.left, by, r.left + box, by + box, kLight);
        Frame3d(f, {r.left, by, r.left + box, by + box}, false);
        if (it.checked) Fill(f, r.left + 3, by + 3, r.left + box - 3, by + box - 3, kText);
        DrawLine(f, it.text, r.left + box + 5, r.top + (r.bottom - r.top - kFontHeight) / 2, kText, r);
        // Focus is a 1 px line under the label, not a dotted frame.
        if (focused) Fill(f, r.left + box + 5, r.bottom - 1, r.right, r.bottom, kShadow);
        break;
      }
      case ItemKind::Static:
        DrawWrapped(f, it.text, r, false);
        break;
      case ItemKind::Edit: {
        Fill(f, r.left, r.top, r.right, r.bottom, kLight);
        Frame3d(f, r, false);
        const PxRect inner = EditInner(r);
        // The offsets are ordered byte positions and must lie within text, since substr throws
        // std::out_of_range past it; the pen runs through before, selection, composition and
        // after.
        const int a = std::min(it.selStart, it.selEnd), b = std::max(it.selStart, it.selEnd);
        const std::string before = it.text.substr(0, std::size_t(a));
        const std::string sel = it.text.substr(std::size_t(a), std::size_t(b - a));
        int x = DrawLine(f, before, inner.left, inner.top, kText, inner);
        if (!sel.empty()) {
          const int w = TextWidth(sel);
          Fill(f, std::max(x, inner.left), inner.top, std::min(x + w, inner.right), inner.bottom, kSelection);
          x = DrawLine(f, sel, x, inner.top, kLight, inner);
        } else if (focused && m_composition.empty()) {
          Fill(f, x, inner.top, x + 1, inner.bottom, kText);
        }
        // The composition goes where the selection ends, underlined up to the inner right edge;
        // the rest of the text follows it.
        if (focused && !m_composition.empty()) {
          const int cx = DrawLine(f, m_composition, x, inner.top, 0xFF0000C0u, inner);
          Fill(f, x, inner.bottom - 1, std::min(cx, inner.right), inner.bottom, 0xFF0000C0u);
          x = cx;
        }
        DrawLine(f, it.text.substr(std::size_t(b)), x, inner.top, kText, inner);
        break;
      }
      case ItemKind::ListBox: {
        Fill(f, r.left, r.top, r.right, r.bottom, kLight);
        Frame3d(f, r, false);
        const ListScrollBar bar = ScrollBarOf(it);
        // Rows end at the bar when it is shown, else 2 px inside the border.
        const int rowsRight = bar.shown ? bar.bar.left : r.right - 2;
        int y = r.top + 2;
        // Stops after bar.rows rows or at the last entry, whichever comes first.
        for (int i = it.listTop; i < static_cast<int>(it.entries.size()) && i < it.listTop + bar.rows; ++i, y += kListRowHeight) {
          const bool chosen = i == it.listSel;
          if (chosen) Fill(f, r.left + 2, y, rowsRight, y + kListRowHeight, kSelection);
          DrawLine(f, it.entries[std::size_t(i)], r.left + 4, y + 1, chosen ? kLight : kText,
                   {r.left + 2, r.top, rowsRight, r.bottom});
        }
        if (bar.shown) DrawScrollBar(f, bar);
        break;
      }
    }
  }
  return f;
}

}  // namespace ui

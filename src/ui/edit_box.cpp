/*
 * Key handling for an edit `Item` whose selection is a pair of byte offsets into Shift-JIS text.
 * Each function first orders the selection ends into a and b, then edits the text and moves the
 * caret. `EditKey` reports whether the text changed, so the caller can apply the edit rules
 * afterwards.
 */
#include "ui/edit_box.h"

#include <algorithm>

#include "core/paths.h"
#include "platform/key_state.h"

namespace ui {
namespace {

// The start of the character before position p.
std::size_t CharBefore(const std::string& s, std::size_t p) {
  // Scans from the start because a trail byte can look like a lead byte. For a single byte, then a
  // pair, with p=3: q goes 0→1→3, so it returns 1.
  std::size_t q = 0, last = 0;
  while (q < p) {
    last = q;
    q += SjisCharLen(s, q);
  }
  return last;
}

}  // namespace

std::size_t SjisCharLen(const std::string& s, std::size_t p) {
  // A lead byte that is the last byte of the text counts as one byte.
  return (p + 1 < s.size() && IsDbcsPair(s.data() + p)) ? 2 : 1;
}

void TypeChar(Item& edit, std::string ch) {
  if (ch == "\r" || ch == "\n") ch = "\r\n";
  const int a = std::min(edit.selStart, edit.selEnd), b = std::max(edit.selStart, edit.selEnd);
  edit.text.replace(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a), ch);
  edit.selStart = edit.selEnd = a + static_cast<int>(ch.size());
}

EditKeyResult EditKey(Item& it, int vk) {
  using namespace platform;
  const int len = static_cast<int>(it.text.size());
  const int a = std::min(it.selStart, it.selEnd), b = std::max(it.selStart, it.selEnd);
  const auto ua = static_cast<std::size_t>(a);
  switch (vk) {
    case VK_BACK:
      if (a != b) {
        it.text.erase(ua, static_cast<std::size_t>(b - a));
        it.selStart = it.selEnd = a;
      } else if (a > 0) {
        std::size_t from = CharBefore(it.text, ua);
        // A line end goes as a whole.
        if (it.text[from] == '\n' && from > 0 && it.text[from - 1] == '\r') --from;
        it.text.erase(from, ua - from);
        it.selStart = it.selEnd = static_cast<int>(from);
      } else {
        return EditKeyResult::None;
      }
      // Backspace is reported apart from other changes so the edit rules can refuse a line join.
      return EditKeyResult::Backspace;
    case VK_DELETE:
      if (a != b) {
        it.text.erase(ua, static_cast<std::size_t>(b - a));
      } else if (a < len) {
        std::size_t n = SjisCharLen(it.text, ua);
        if (it.text.compare(ua, 2, "\r\n") == 0) n = 2;
        it.text.erase(ua, n);
      } else {
        return EditKeyResult::None;
      }
      it.selStart = it.selEnd = a;
      return EditKeyResult::Changed;
    case VK_LEFT:
      it.selStart = it.selEnd = a != b ? a : (a > 0 ? static_cast<int>(CharBefore(it.text, ua)) : 0);
      // Moving left onto the '\n' of "\r\n" puts the caret before the '\r', never between the two.
      if (it.selStart > 0 && it.text[static_cast<std::size_t>(it.selStart)] == '\n') it.selStart = it.selEnd = it.selStart - 1;
      break;
    case VK_RIGHT:
      it.selStart = it.selEnd = a != b ? b : std::min(len, a + static_cast<int>(SjisCharLen(it.text, ua)));
      // Moving right onto the '\n' of "\r\n" puts the caret after the '\n'.
      if (it.selStart < len && it.text[static_cast<std::size_t>(it.selStart)] == '\n') it.selStart = it.selEnd = it.selStart + 1;
      break;
    case VK_HOME: it.selStart = it.selEnd = 0; break;
    case VK_END: it.selStart = it.selEnd = len; break;
    default: break;
  }
  return EditKeyResult::None;
}

}  // namespace ui

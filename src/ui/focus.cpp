/*
 * Picks where the focus goes next: Tab walks the whole item list, wrapping at both ends, to the
 * first focusable item; the arrows walk the unbroken run of radio or push buttons around an item
 * to the first enabled one.
 */
#include "ui/focus.h"

#include <algorithm>

namespace ui {
namespace {

// The next enabled item round the run of items around `id` that `inRun`
// holds for.
template <typename InRun>
const Item* NextInRun(const std::vector<Item>& items, int id, int step, InRun inRun) {
  const auto self = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.t.id == id; });
  if (self == items.end()) return nullptr;
  // The run grows both ways while the neighbours pass inRun; the item itself counts even when it
  // does not.
  auto first = self, last = std::next(self);
  while (first != items.begin() && inRun(*std::prev(first))) --first;
  while (last != items.end() && inRun(*last)) ++last;
  const long n = last - first;
  long at = self - first;
  for (long k = 1; k < n; ++k) {
    // The double modulo keeps at in [0, n) going back: at 0, step -1 and n 3 give 2.
    at = ((at + step) % n + n) % n;
    const Item& next = *(first + at);
    if (next.enabled) return &next;
  }
  return nullptr;
}

}  // namespace

bool IsButton(ItemKind k) { return k == ItemKind::PushButton || k == ItemKind::DefPushButton; }

bool Focusable(const Item& it) {
  return it.enabled && (IsButton(it.t.kind) || it.t.kind == ItemKind::Edit || it.t.kind == ItemKind::CheckBox ||
                        it.t.kind == ItemKind::RadioButton || it.t.kind == ItemKind::ListBox);
}

const Item* NextFocus(const std::vector<Item>& items, int focus, int step) {
  const long n = static_cast<long>(items.size());
  if (n == 0) return nullptr;
  const auto cur = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.t.id == focus; });
  // With no focus, the start sits one past an end, so the first step lands on item 0 going forward
  // or item n-1 going back.
  long at = cur == items.end() ? (step > 0 ? -1 : n) : static_cast<long>(cur - items.begin());
  for (long k = 0; k < n; ++k) {
    at = ((at + step) % n + n) % n;
    const Item& c = items[static_cast<std::size_t>(at)];
    if (Focusable(c)) return &c;
  }
  return nullptr;
}

const Item* NextInRadioGroup(const std::vector<Item>& items, int id, int step) {
  return NextInRun(items, id, step, [](const Item& i) { return i.t.kind == ItemKind::RadioButton; });
}

const Item* NextInButtonRow(const std::vector<Item>& items, int id, int step) {
  return NextInRun(items, id, step, [](const Item& i) { return IsButton(i.t.kind); });
}

}  // namespace ui

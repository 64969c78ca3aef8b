#include "ui/list_box.h"

#include <algorithm>
#include <utility>

#include "platform/key_state.h"

namespace ui {

ListScrollBar ScrollBarOf(const Item& list) {
  ListScrollBar b;
  const PxRect& r = list.rect;
  b.rows = std::max(1, (r.bottom - r.top - 2) / kListRowHeight);
  const int n = static_cast<int>(list.entries.size());
  b.maxTop = std::max(0, n - b.rows);
  b.shown = n > b.rows;
  if (!b.shown) return b;
  // Inside the list's sunken edge, along its right side: an arrow at each
  // end, the track between them, and on it the thumb, as long against the
  // track as the rows in view against all the rows.
  b.bar = {r.right - 1 - kScrollBarWidth, r.top + 1, r.right - 1, r.bottom - 1};
  const int arrow = std::min(kScrollBarWidth, (b.bar.bottom - b.bar.top) / 2);
  b.up = {b.bar.left, b.bar.top, b.bar.right, b.bar.top + arrow};
  b.down = {b.bar.left, b.bar.bottom - arrow, b.bar.right, b.bar.bottom};
  const int track = b.down.top - b.up.bottom;
  const int length = std::min(track, std::max(8, track * b.rows / n));
  const int offset = b.maxTop > 0 ? (track - length) * list.listTop / b.maxTop : 0;
  b.thumb = {b.bar.left, b.up.bottom + offset, b.bar.right, b.up.bottom + offset + length};
  return b;
}

void ScrollListTo(Item& list, int top) { list.listTop = std::clamp(top, 0, ScrollBarOf(list).maxTop); }

ListKeyResult ListKey(Item& list, int vk) {
  using namespace platform;
  if (vk == VK_LEFT || vk == VK_RIGHT) return ListKeyResult::NotAListKey;
  const int n = static_cast<int>(list.entries.size());
  if (n == 0) return ListKeyResult::Taken;
  // Up and Down move a row. Page Up and Page Down always move the chosen
  // row itself by the rows in view less one (never less than a row),
  // wherever it is in the view: they do not go first to the view's edge.
  // The view then follows the chosen row as little as it takes. Home and
  // End go to the first and the last entry. With nothing chosen yet, Up and
  // Down choose the first entry and the page keys start from it.
  const int rows = ScrollBarOf(list).rows;
  const int page = std::max(1, rows - 1);
  const int at = std::max(list.listSel, 0);
  int sel = at;
  switch (vk) {
    case VK_UP: sel = list.listSel - 1; break;
    case VK_DOWN: sel = list.listSel + 1; break;
    case VK_PRIOR: sel = at - page; break;
    case VK_NEXT: sel = at + page; break;
    case VK_HOME: sel = 0; break;
    case VK_END: sel = n - 1; break;
    default: return ListKeyResult::NotAListKey;
  }
  list.listSel = std::clamp(sel, 0, n - 1);
  // The rows shown follow the selection, as little as it takes.
  list.listTop = std::clamp(list.listTop, list.listSel - rows + 1, list.listSel);
  return ListKeyResult::Moved;
}

ListPointer::Pressed ListPointer::Press(Item& list, int x, int y, bool second, std::uint32_t now) {
  const Row first = std::exchange(m_lastPress, {});
  const ListScrollBar bar = ScrollBarOf(list);
  if (bar.shown && bar.bar.Contains(x, y)) {
    // The arrows move a row at once and go on while held, the track a
    // page towards the pointer; the thumb follows the pointer until the
    // button is let go.
    if (bar.up.Contains(x, y) || bar.down.Contains(x, y)) {
      const int step = bar.up.Contains(x, y) ? -1 : 1;
      ScrollListTo(list, list.listTop + step);
      m_heldArrow = {list.t.id, step, now + kArrowFirstDelayMs, true};
    } else if (y < bar.thumb.top) {
      ScrollListTo(list, list.listTop - bar.rows);
    } else if (y >= bar.thumb.bottom) {
      ScrollListTo(list, list.listTop + bar.rows);
    } else {
      m_dragList = list.t.id;
      m_dragGrab = y - bar.thumb.top;
    }
    return {};
  }
  // A row in view (a part row at the bottom is not drawn).
  const int shownRow = y >= list.rect.top + 2 ? (y - list.rect.top - 2) / kListRowHeight : -1;
  const int row = shownRow + list.listTop;
  if (shownRow < 0 || shownRow >= bar.rows || row >= static_cast<int>(list.entries.size())) return {};
  // The second press of a double-click takes the row only when the first
  // landed on it too; on another row it is a press like the first.
  const bool taken = second && first.list == list.t.id && first.row == row;
  m_lastPress = {list.t.id, row};
  list.listSel = row;
  return {true, taken};
}

void ListPointer::Release() {
  m_dragGrab = -1;
  m_heldArrow = {};
}

void ListPointer::Reset() {
  Release();
  m_lastPress = {};
}

void ListPointer::DragTo(Item& list, int y) {
  if (m_dragGrab < 0) return;
  const ListScrollBar bar = ScrollBarOf(list);
  const int room = (bar.down.top - bar.up.bottom) - (bar.thumb.bottom - bar.thumb.top);
  if (!bar.shown || room <= 0) return;
  // The thumb's top where the pointer holds it, as a first row (nearest).
  const int offset = std::clamp(y - m_dragGrab - bar.up.bottom, 0, room);
  ScrollListTo(list, (offset * bar.maxTop + room / 2) / room);
}

void ListPointer::PointerAt(Item& list, int x, int y) {
  if (!m_heldArrow.list) return;
  const ListScrollBar bar = ScrollBarOf(list);
  m_heldArrow.over = bar.shown && (m_heldArrow.step < 0 ? bar.up : bar.down).Contains(x, y);
}

bool ListPointer::Repeat(Item& list, std::uint32_t now) {
  // The clock wraps: a step is due once `due` is no longer ahead of now.
  if (!m_heldArrow.list || static_cast<std::int32_t>(now - m_heldArrow.due) < 0) return false;
  // A loop that fell behind (a slow frame) steps once and waits anew
  // rather than catching up in a burst.
  m_heldArrow.due = now + kArrowRepeatMs;
  if (!m_heldArrow.over) return false;
  const int before = list.listTop;
  ScrollListTo(list, list.listTop + m_heldArrow.step);
  return list.listTop != before;
}

}  // namespace ui

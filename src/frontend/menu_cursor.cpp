/*
 * Keeps a stack of cursor states, of which only the top one moves. Push and Pop open and close
 * sub-menus, MoveGrid wraps a cursor over a grid, and MoveList scrolls a cursor over a list. Both
 * moves write the resulting pixel position into the state.
 */
#include "frontend/menu_cursor.h"

#include <algorithm>

cMenuCursor g_MenuCursor;

void cMenuCursor::Reset() {
  m_states.resize(1);
  m_states.At(0) = MenuCursorState{};
}

void cMenuCursor::Push(int mode) {
  MenuCursorState fresh{};
  if (mode == 1 && !m_states.empty()) fresh = m_states.back();
  m_states.push_back(fresh);
}

void cMenuCursor::Pop(int mode) {
  // The bottom state is never removed.
  if (Depth() < 2) return;
  const MenuCursorState removed = m_states.back();
  m_states.pop_back();
  MenuCursorState& now = Current();
  if (mode == 0) now = MenuCursorState{};
  else if (mode == 2) now = removed;
}

void cMenuCursor::MoveGrid(int keys, int x0, int y0, int dx, int dy, int columns, int rows) {
  if (columns < 0 || rows < 0) return;
  MenuCursorState& s = Current();
  if (keys & 1) --s.column;
  else if (keys & 2) ++s.column;
  if (keys & 4) --s.row;
  else if (keys & 8) ++s.row;
  // Wrapping example: with 3 rows, up from row 0 gives row 2.
  if (s.row < 0) s.row = rows - 1;
  else if (s.row >= rows) s.row = 0;
  if (s.column < 0) s.column = columns - 1;
  else if (s.column >= columns) s.column = 0;
  s.x = x0 + dx * s.column;
  s.y = y0 + dy * s.row;
}

void cMenuCursor::MoveList(int keys, int axis, int* first, int origin, int step, int fixed, int visible, int count,
                          int pageJumps, int wrap) {
  MenuCursorState& s = Current();
  std::int32_t& index = axis == 1 ? s.row : s.column;
  int& top = *first;
  if (keys & 4) {
    // Stepping past the first or last visible row also moves the top by one.
    if (index - top <= 0) --top;
    --index;
  } else if (keys & 8) {
    if (index - top >= visible - 1) ++top;
    ++index;
  }
  if (pageJumps) {
    const int page = visible - 1;
    if (keys & 2) {
      // A page jump while already on the last page, or the first, goes to the last or first entry
      // instead.
      if (top == count - visible) {
        index = count - 1;
      } else {
        top += page;
        index += page;
      }
    } else if (keys & 1) {
      if (top == 0) {
        index = 0;
      } else {
        top -= page;
        index -= page;
      }
    }
  }
  if (wrap) {
    if (index > count - 1) {
      index = 0;
      top = 0;
    } else if (index < 0) {
      index = count - 1;
      top = count - visible;
    }
  }
  // Clamping last keeps index within 0..count-1 and top within 0..count-visible; an empty list
  // gives 0 for both.
  index = std::min(index, count - 1);
  index = std::max(index, 0);
  if (top < 0) top = 0;
  else top = std::min(top, std::max(count - visible, 0));
  if (axis == 1) {
    s.y = origin + (index - top) * step;
    s.x = fixed;
  } else {
    s.x = origin + (index - top) * step;
    s.y = fixed;
  }
}

// The one cursor every menu moves: a stack of cursor states, so a sub-menu
// opens with a fresh cursor and gives the parent menu its old position back
// when it closes. It only computes indexes and pixel positions; the caller
// draws the cursor picture and decides what a choice does.
#pragma once
#include <cstdint>

#include "core/checked.h"

struct MenuCursorState {
  std::int32_t column = 0;
  std::int32_t row = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

template <>
struct ReportedSize<MenuCursorState> {
  static constexpr int value = 16;
};

class cMenuCursor {
 public:
  cMenuCursor() { Reset(); }

  // Exactly one zeroed state.
  void Reset();
  // A zeroed state on top; mode 1 copies the parent's values into it.
  void Push(int mode);
  // With two states or more, removes the top. The state below: mode 0
  // zeroes it, mode 1 keeps it, mode 2 takes the removed state's values.
  void Pop(int mode);
  // Grid move by the direction word (1 left, 2 right, 4 up, 8 down), with
  // wrap on both axes; x = x0 + dx * column, y = y0 + dy * row.
  void MoveGrid(int keys, int x0, int y0, int dx, int dy, int columns, int rows);
  // Scrolling list of `count` entries of which `visible` show from *first.
  // axis 1: the row moves and y follows; axis 0: the column and x.
  void MoveList(int keys, int axis, int* first, int origin, int step, int fixed, int visible, int count,
                int pageJumps, int wrap);

  MenuCursorState& Current() { return m_states.At(Depth() - 1); }
  // The state below the current one; null with a single state.
  MenuCursorState* Parent() { return Depth() >= 2 ? &m_states.At(Depth() - 2) : nullptr; }
  int Depth() const { return static_cast<int>(m_states.size()); }

 private:
  CheckedArray<MenuCursorState> m_states;
};

// The program's cursor (used by whichever thread runs the menu).
extern cMenuCursor g_MenuCursor;

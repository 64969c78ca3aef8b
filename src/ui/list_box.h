// A list box: its rows, and the scroll bar at its right edge that shows
// (and, clicked or dragged, moves) the part of the list in view; the bar
// is there only while the entries do not all fit. The keys move the
// selection as in a list box of the system, the wheel scrolls, and the
// pointer chooses a row, takes it with a double-click whose presses both
// land on it, and works the scroll bar (arrows that repeat while held, the
// track, the thumb dragged).
#pragma once
#include <cstdint>

#include "ui/dialog_template.h"

namespace ui {

inline constexpr int kListRowHeight = 14;
inline constexpr int kScrollBarWidth = 16;
// Rows a wheel notch scrolls.
inline constexpr int kWheelRows = 3;
// A scroll-bar arrow held down steps once when pressed, again after the
// first delay, then every repeat interval while it stays held (and the
// pointer stays on it), as a scroll bar of the system does.
inline constexpr int kArrowFirstDelayMs = 250;
inline constexpr int kArrowRepeatMs = 50;

// The parts of a list box's scroll bar on the screen.
struct ListScrollBar {
  bool shown = false;
  PxRect bar, up, down, thumb;  // the whole bar, its two arrows, the thumb
  int rows = 1;                 // rows in view
  int maxTop = 0;               // the last first row in view
};
ListScrollBar ScrollBarOf(const Item& list);

// Brings the rows from `top` into view, as far as the list goes.
void ScrollListTo(Item& list, int top);

// What a key pressed in a list did: not one of the list's keys, taken with
// nothing to move (an empty list), or the selection moved (the dialog is
// told, as by a click).
enum class ListKeyResult { NotAListKey, Taken, Moved };
ListKeyResult ListKey(Item& list, int vk);

// The pointer on a dialog's lists: the thumb it drags, the arrow it holds
// down, and the row its last press landed on.
class ListPointer {
 public:
  struct Pressed {
    bool chose = false;  // a row was chosen (the dialog is told)
    bool taken = false;  // ... by both presses of a double-click (it is taken)
  };
  // A press on the list at (x, y); `second`: the second press of a
  // double-click. now: the dialog's clock.
  Pressed Press(Item& list, int x, int y, bool second, std::uint32_t now);
  // A press that landed on no list.
  void PressedElsewhere() { m_lastPress = {}; }
  // The button let go (or pressed again, the release never seen): the
  // thumb and the arrow are let go.
  void Release();
  // A dialog starts: nothing held, no press before.
  void Reset();

  // The list whose thumb is dragged, whose arrow is held (0: none).
  int DraggedList() const { return m_dragGrab >= 0 ? m_dragList : 0; }
  int ArrowList() const { return m_heldArrow.list; }
  // The pointer moved with the button held: the dragged thumb follows it,
  // and a held arrow steps only while the pointer is on it.
  void DragTo(Item& list, int y);
  void PointerAt(Item& list, int x, int y);
  // A held arrow's step when it is due; true when the rows in view moved.
  bool Repeat(Item& list, std::uint32_t now);

 private:
  // A scroll bar's thumb held by the pointer: its list, and where in the
  // thumb it was taken (-1: none).
  int m_dragList = 0;
  int m_dragGrab = -1;
  // A scroll bar's arrow held down: its list (0: none), the rows a step
  // moves (-1 up, 1 down), when the next step is due, and whether the
  // pointer is still on the arrow (it steps only then).
  struct HeldArrow {
    int list = 0;
    int step = 0;
    std::uint32_t due = 0;
    bool over = false;
  } m_heldArrow;
  // The list row the last press landed on (list 0: elsewhere).
  struct Row {
    int list = 0;
    int row = -1;
  } m_lastPress;
};

}  // namespace ui

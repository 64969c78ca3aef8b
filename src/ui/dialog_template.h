// A dialog's resource table, its items laid out in dialog units, and what
// each item holds while the dialog runs (its text, check, edit selection,
// list entries and where it stands on the 640x480 screen).
#pragma once
#include <string>
#include <vector>

namespace ui {

enum class ItemKind { Bitmap, PushButton, DefPushButton, GroupBox, RadioButton, CheckBox, Static, Edit, ListBox };

struct ItemTemplate {
  int id = 0;
  ItemKind kind = ItemKind::Static;
  std::string text;  // Shift-JIS
  int x = 0, y = 0, w = 0, h = 0;  // dialog units
};

struct DialogTemplate {
  int id = 0;
  std::string caption;  // Shift-JIS
  int w = 0, h = 0;     // dialog units
  // False: a modal frame without a caption bar; the client area starts at
  // the dialog's top edge.
  bool captionBar = true;
  std::vector<ItemTemplate> items;
};

// Dialog units to pixels: 1.75 across, 1.5 down, fractions dropped.
inline int DuToPxX(int du) { return du * 7 / 4; }
inline int DuToPxY(int du) { return du * 3 / 2; }
// The caption bar above a dialog's client area, in pixels.
inline constexpr int kCaptionHeight = 18;
// The logical screen dialogs are drawn on.
inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

struct PxRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

struct Item {
  ItemTemplate t;
  std::string text;  // Shift-JIS
  int checked = 0;
  bool enabled = true;
  int selStart = 0, selEnd = 0;       // edit selection (bytes)
  std::vector<std::string> entries;   // list entries
  int listSel = -1, listTop = 0;
  PxRect rect;                        // on the screen, set by the layout
};

}  // namespace ui

// Where the focus goes among a dialog's items: the items that take it,
// Tab's round of them, and the arrows' moves inside a group of radio
// buttons or a row of push buttons.
#pragma once
#include <vector>

#include "ui/dialog_template.h"

namespace ui {

bool IsButton(ItemKind k);
// An enabled button, edit, check box, radio button or list.
bool Focusable(const Item& it);

// Tab (step 1) and Shift+Tab (step -1): the next item round the dialog, in
// the template's order, that takes the focus (null: none). With no focus
// yet, forward starts at the first item, back at the last.
const Item* NextFocus(const std::vector<Item>& items, int focus, int step);

// The arrows on a radio button: the next enabled button round its group,
// the radio buttons that follow each other in the template (null: none).
const Item* NextInRadioGroup(const std::vector<Item>& items, int id, int step);
// The arrows on a push button: the next enabled button round its row, the
// push buttons that follow each other in the template (the buttons of a
// message box, OK and Cancel) (null: none).
const Item* NextInButtonRow(const std::vector<Item>& items, int id, int step);

}  // namespace ui

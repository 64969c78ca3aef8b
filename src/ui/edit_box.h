// What the keys do in an edit control: the caret keys, Backspace and Delete
// (a line end "\r\n" goes as one), and a typed character in place of the
// selection. The limits the text is then held to are the edit rules'.
#pragma once
#include <cstddef>
#include <string>

#include "ui/dialog_template.h"

namespace ui {

// The byte length of the Shift-JIS character that starts at p.
std::size_t SjisCharLen(const std::string& s, std::size_t p);

// One typed character in place of the selection, the caret after it; a
// line break comes in as "\r\n".
void TypeChar(Item& edit, std::string ch);

// What a key did to the edit's text: nothing (the caret may have moved),
// changed it, or erased with Backspace.
enum class EditKeyResult { None, Changed, Backspace };
EditKeyResult EditKey(Item& edit, int vk);

// The caret position a click at screen column x puts in the edit: the
// boundary between characters nearest to it, as the text is drawn.
int EditCaretAt(const Item& edit, int x);

}  // namespace ui

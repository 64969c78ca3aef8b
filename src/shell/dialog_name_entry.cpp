/*
 * Builds the ranking name dialog and wraps it in EditRankingName, which edits a copy so only OK
 * changes the caller's string.
 */
#include "shell/dialog_name_entry.h"

#include "platform/messages.h"
#include "shell/dialog_host.h"
#include "shell/system_ini.h"

using ui::ItemKind;

ui::DialogTemplate NameEntryTemplate() {
  ui::DialogTemplate t;
  t.id = 102;
  t.w = 110;
  t.h = 65;
  t.captionBar = false;  // a modal frame, no caption
  t.items = {
      {1075, ItemKind::Bitmap, "", 7, 7, 20, 21},
      {1003, ItemKind::Edit, "", 75, 12, 24, 14},
      {1000, ItemKind::DefPushButton, "OK", 30, 35, 50, 18},
      {1007, ItemKind::Static, "登録名(3文字まで)", 15, 15, 56, 16},
  };
  return t;
}

NameEntryDialog::NameEntryDialog(std::string* target, int english)
    : ui::Dialog(NameEntryTemplate()), m_target(target), m_english(english) {
  // Centred on 100 x 65 dialog units over the 640 x 480 client area; the
  // pointer rests 20 pixels below the centre, on OK.
  const int w = ui::DuToPxX(100), h = ui::DuToPxY(65);
  const int left = 640 / 2 - w / 2, top = 480 / 2 - h / 2;
  MoveTo(left, top);
  WarpDialogPointer(left + w / 2, top + h / 2 + 20);
}

void NameEntryDialog::OnInitDialog() {
  if (m_target) {
    ui::EditLimits limits;
    // Limits the edit to one line of at most three per line, with countChars set.
    limits.maxLines = 1;
    limits.maxPerLine = 3;
    limits.countChars = true;
    BindEdit(1003, m_target, 4, limits);
  }
  // Pushes after binding so the edit is filled from the target before focus moves to it.
  PushControls();
  SetFocus(1003);
  // The padded English label replaces the Japanese prompt in the same static control.
  if (m_english) SetItemText(1007, "     Name");
}

bool EditRankingName(std::string& name) {
  std::string edited = name;
  NameEntryDialog d(&edited, g_SystemSettings.english);
  if (d.DoModal() != platform::IDOK) return false;
  name = edited;
  return true;
}

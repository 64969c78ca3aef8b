#include "ui/message_box.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/messages.h"

namespace ui {
namespace {

// The box's template: its lines, and its buttons centred below them, the
// first one the default.
DialogTemplate BoxTemplate(const std::string& text, const std::string& caption, std::uint32_t type) {
  using namespace platform;
  // Lines of the text; the box grows with the longest line and the line count.
  std::vector<std::string> lines;
  std::size_t p = 0;
  while (p <= text.size()) {
    std::size_t nl = text.find('\n', p);
    std::string line = text.substr(p, nl == std::string::npos ? std::string::npos : nl - p);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (nl == std::string::npos) break;
    p = nl + 1;
  }
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  int widest = 0;
  for (const auto& l : lines) widest = std::max(widest, static_cast<int>(l.size()));
  std::vector<std::pair<int, std::string>> buttons;
  switch (type & 0xF) {
    case MB_OKCANCEL: buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}}; break;
    case MB_YESNO: buttons = {{IDYES, "Yes"}, {IDNO, "No"}}; break;
    case MB_YESNOCANCEL: buttons = {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}}; break;
    default: buttons = {{IDOK, "OK"}}; break;
  }
  const int lineH = 10;
  const int textW = std::max(widest * 4 + 8, 60);
  const int buttonsW = static_cast<int>(buttons.size()) * 46;
  DialogTemplate t;
  t.id = kBoxDialogId;
  t.caption = caption;
  t.w = std::min(std::max(textW, buttonsW) + 20, 360);
  t.h = static_cast<int>(lines.size()) * lineH + 44;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    t.items.push_back({static_cast<int>(0xFFFF - i), ItemKind::Static, lines[i], 10, 10 + static_cast<int>(i) * lineH, t.w - 20, lineH});
  }
  int bx = (t.w - buttonsW) / 2 + 3;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    t.items.push_back({buttons[i].first, i == 0 ? ItemKind::DefPushButton : ItemKind::PushButton, buttons[i].second,
                       bx + static_cast<int>(i) * 46, t.h - 24, 40, 14});
  }
  return t;
}

}  // namespace

// Escape, and the user's close of the window, answer OK in an OK box and
// Cancel where there is one; a Yes/No box has no answer for them and stays
// open. Closed otherwise, it says No. While a game dialog is up, the
// keyboard hook keeps Escape from every box (the close still answers).
MessageBoxDialog::MessageBoxDialog(const std::string& text, const std::string& caption, std::uint32_t type)
    : Dialog(BoxTemplate(text, caption, type)),
      m_cancelResult((type & 0xF) == platform::MB_YESNO ? platform::IDNO
                     : (type & 0xF) == platform::MB_OK  ? platform::IDOK
                                                         : platform::IDCANCEL),
      m_escapeAnswers((type & 0xF) != platform::MB_YESNO),
      m_default((type & 0xF) == platform::MB_YESNO || (type & 0xF) == platform::MB_YESNOCANCEL ? platform::IDYES
                                                                                              : platform::IDOK) {
  MarkSystemWindow();
}

void MessageBoxDialog::OnInitDialog() { SetFocus(m_default); }

int ShowMessageBox(const std::string& text, const std::string& caption, std::uint32_t type) {
  MessageBoxDialog box(text, caption, type);
  const int r = box.DoModal();
  return r ? r : box.CancelResult();
}

}  // namespace ui

// A message box of ours: the text (lines split at "\n"), the caption and
// the buttons of the box type (MB_OK, MB_OKCANCEL, MB_YESNO,
// MB_YESNOCANCEL). Its dialog id is 0; the result is IDOK, IDYES, ...
// As a box of the system, it starts with the focus on its default button
// (the first); Tab, Shift+Tab and the arrows move the focus between the
// buttons, Return and Space press the focused one.
#pragma once
#include <cstdint>
#include <string>

#include "ui/dialog.h"

namespace ui {

int ShowMessageBox(const std::string& text, const std::string& caption, std::uint32_t type);

class MessageBoxDialog : public Dialog {
 public:
  MessageBoxDialog(const std::string& text, const std::string& caption, std::uint32_t type);
  // The answer of a box that ends without a button (its close; Escape where
  // the box takes it).
  int CancelResult() const { return m_cancelResult; }

 protected:
  void OnInitDialog() override;
  void OnCommand(int id) override { End(id); }
  void OnClose() override { End(m_cancelResult); }
  void OnEscape() override {
    if (m_escapeAnswers) OnClose();
  }
  void OnWindowClose() override { OnEscape(); }

 private:
  int m_cancelResult;
  bool m_escapeAnswers;
  int m_default;
};
// The dialog id of message boxes (UI scripts answer them as "box").
inline constexpr int kBoxDialogId = 0;

}  // namespace ui

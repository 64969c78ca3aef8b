// What an edit control makes of its text after every change: the length,
// per-line and line-count limits, wrapping of over-long lines, the refused
// Backspace join and the caret fix-up. A pure function of the text, the
// selection and the last accepted text, so every rule is testable alone.
#pragma once
#include <string>

namespace ui {

struct EditLimits {
  int maxLines = 32;        // 0 or less: no line limit (and no wrapping)
  int maxPerLine = 1024;    // 0 or less: no per-line limit
  bool countChars = false;  // lengths in characters (a double-byte pair counts one) instead of bytes
};

struct EditState {
  std::string text;        // Shift-JIS with "\r\n" line ends
  int selStart = 0;        // byte offsets
  int selEnd = 0;
};

struct EditUpdateInput {
  EditState now;               // what the control holds after the change
  std::string lastAccepted;    // the text accepted by the previous update
  bool backspaceDown = false;  // the change came from Backspace
  bool pushing = false;        // the dialog fills the control from its variable
};

struct EditUpdateResult {
  EditState state;
  bool setSelection = false;  // the caller restores the selection (not while pushing)
};

EditUpdateResult EditUpdate(const EditLimits& limits, const EditUpdateInput& in);

// The length of a line by the limits' measure, and the number of lines of a
// text (0 for an empty text, else 1 + the line feeds).
int EditLineLength(const EditLimits& limits, const std::string& line);
int EditLineCount(const std::string& text);

// The number of bytes of a text that fit in a read buffer of cchMax bytes
// with its NUL, never ending inside a double-byte pair.
std::size_t FitBytes(const std::string& text, int cchMax);

}  // namespace ui

// The ranking name entry: a small modal dialog with one edit of up to three
// characters on one line. Runs on the UI thread (the main window serves the
// game side's request with it).
#pragma once
#include <string>

#include "ui/dialog.h"

class NameEntryDialog : public ui::Dialog {
 public:
  // target: the name edited (null: the dialog has no binding); english:
  // the "English" setting; windowed: centred over the main window's client
  // area, else over the screen centre (the same point on the 640 x 480 screen).
  NameEntryDialog(std::string* target, int english);

 protected:
  void OnInitDialog() override;

 private:
  std::string* m_target;
  int m_english;
};

ui::DialogTemplate NameEntryTemplate();

// Edits a ranking name (Shift-JIS): true after OK with the new name in
// name; any other end leaves name as it was.
bool EditRankingName(std::string& name);

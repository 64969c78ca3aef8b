// The UI script of tests: answers dialogs by their id, one step at a time,
// inside the modal loop (click, type, compose, key, choose, cancel). A
// dialog the script does not expect (or one shown headless with no step
// left) is a failure: it is reported and the dialog ends as cancelled, so a
// test fails instead of hanging. Headless without any script, a dialog
// takes its default button (Enter). With MORVANE_TEST_DIALOG_LOG naming a
// file (README), every dialog shown is written to it.
//
// Script text, one step a line ("#" starts a comment), UTF-8:
//   <dialog> click <item>
//   <dialog> type <item> <text>
//   <dialog> compose <text>        (the input method's composition; none ends it)
//   <dialog> key <vk>              (a press: a number, or return, escape, back, tab, space, left,
//                                   right, up, down, delete, home, end, pageup, pagedown, control)
//   <dialog> keyup <vk>            (a release: a key held by "key" is let go)
//   <dialog> choose <path>         (file dialogs: a path with a folder part from the working
//                                   folder, a bare name from the folder shown; a folder is entered)
//   <dialog> cancel
// <dialog> is a number or "box" for message boxes.
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace ui {

struct ScriptStep {
  int dialog = 0;
  enum Action { Click, Type, Compose, Key, KeyUp, Choose, Cancel } action = Click;
  int id = 0;        // item (Click, Type) or virtual key (Key)
  std::string text;  // Shift-JIS (Type, Compose, Choose)
};

class UiScript {
 public:
  // Adds the steps of a script text; false with the line in *error.
  bool Parse(const std::string& utf8, std::string* error);
  bool Load(const std::string& utf8Path, std::string* error);
  bool Empty() const { return m_steps.empty(); }
  const ScriptStep& Front() const { return m_steps.front(); }
  void Pop() { m_steps.pop_front(); }
  std::size_t Size() const { return m_steps.size(); }

 private:
  std::deque<ScriptStep> m_steps;
};

// The script of the process (none by default).
void SetUiScript(std::shared_ptr<UiScript> script);
UiScript* CurrentUiScript();

struct ShownDialog {
  int id = 0;
  std::string caption;  // Shift-JIS
  std::vector<std::string> texts;  // item texts when shown (message boxes: the text)
};
// Appends a line to the MORVANE_TEST_DIALOG_LOG file when one is named: the
// id, the caption and each text, separated by tabs (a tab, a line break or
// a backslash inside them written as \t, \n, \r, \\).
void RecordShownDialog(const ShownDialog& d);
// Written to the report file ("UI script: " and the failure) and to stderr.
void RecordScriptFailure(const std::string& what);

}  // namespace ui

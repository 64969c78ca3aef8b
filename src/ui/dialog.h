// A dialog: built from its resource table (dialog_template.h), values bound
// to its controls (pushed in at the start, pulled back on acceptance), the
// keys, the pointer and the focus handed to its controls, and the modal
// loop that feeds it the host's events or a UI script's steps and draws it
// over the last frame of the 640x480 screen. The controls' own behaviour
// is in list_box.h, edit_box.h and focus.h; message boxes in message_box.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/video/pixel_buffer.h"
#include "ui/dialog_template.h"
#include "ui/edit_rules.h"
#include "ui/list_box.h"
#include "ui/modal_host.h"
#include "ui/window_set.h"

namespace ui {

// Options of Dialog::DoModal: what happens to the other windows meanwhile.
enum : int { kModalHideOthers = 2, kModalDisableOthers = 4 };

// The dialogs' own messages (the numbers the system uses).
enum : int {
  kMsgKeyDown = 0x0100,
  kMsgKeyUp = 0x0101,
  // A key the keyboard hook forwards (space, arrows, delete, F1 to F8):
  // the dialog answers it as a key press.
  kMsgForwardedKey = 0x0400 + 1000,
};

struct ScriptStep;

class Dialog {
 public:
  explicit Dialog(DialogTemplate t);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Runs the dialog until it ends; returns the end result. 0 at once when
  // the dialog already runs. Every dialog of the system has the main window
  // as owner, which it disables meanwhile.
  int DoModal(int options = kModalDisableOthers);
  void End(int result);
  void SetCaption(const std::string& sjis) { m_caption = sjis; }

  // Position of the outer top-left on the screen (pixels); the size
  // follows the template. Until moved, the dialog is centred.
  void MoveTo(int x, int y);
  int Width() const { return DuToPxX(m_t.w); }
  int Height() const { return DuToPxY(m_t.h) + CaptionHeight(); }
  // The caption bar's height (0 for a dialog without one).
  int CaptionHeight() const { return m_t.captionBar ? kCaptionHeight : 0; }

  // Items by id; a missing id writes "コントロールID 【%u】 が見つかりません！"
  // to the debug error box, sets the quit flag and answers null.
  Item* Find(int id);
  void SetItemText(int id, const std::string& sjis);
  std::string ItemText(int id);
  int IsChecked(int id);
  void SetChecked(int id, int state);
  void SetFocus(int id);
  int Focus() const { return m_focus; }

  // Bindings: pushed by PushControls, pulled by PullControls (never while pushing).
  void BindCheck(int id, std::int32_t* var);
  void BindRadio(int id, std::int32_t* var, int value);
  // An edit bound to a string: maxLength (0: 4096) limits the text read
  // back (2 x maxLength - 1 bytes when counting characters).
  void BindEdit(int id, std::string* var, int maxLength, EditLimits limits);
  void PushControls();
  void PullControls();

  // Input as the user gives it.
  void Click(int id);
  // The left button pressed and released. A button acts when the press and
  // the release both land on it (shown pressed while the pointer is on
  // it); the other controls act on the press.
  bool ClickAt(int x, int y);
  void ReleaseAt(int x, int y);
  // A second press at once: a list row is chosen as a click chooses it and,
  // when the press before landed on the same row, taken
  // (OnListDoubleClick); elsewhere it is one more press.
  bool DoubleClickAt(int x, int y);
  // The wheel scrolls the focused list, or else the dialog's first list.
  void Wheel(int notches);
  void Type(const std::string& sjis);  // into the focused edit, one character at a time
  void Compose(const std::string& sjis);  // the input method's composition (empty: none)
  void Key(int vk);
  // A key pressed or released as the keyboard hook sees it: the key goes on
  // to the focused control (Key) and, but for Tab and an Enter that confirms
  // a composition, to the dialog's own key handling (kMsgKeyDown).
  void KeyDown(int vk);
  void KeyUp(int vk);
  // Whether the button is drawn pushed in: the mouse holds it with the
  // pointer on it, or Space holds it while it has the focus.
  bool Pushed(int id) const;
  // Whether the button wears the dark outer edge of the one Return presses:
  // the focused button, or the default one while no button has the focus.
  bool WearsDefaultEdge(const Item& it) const;
  // Where a control takes the pointer: its rectangle, and the dark edge
  // drawn round it.
  PxRect PointerRect(const Item& it) const;
  // The dialog's own messages: keys reach every control's key handler.
  void DialogMessage(int message, int wParam);
  void Handle(const UiEvent& e);

  // A file dialog takes a chosen path (UI scripts); false elsewhere.
  virtual bool Choose(const std::string& sjisPath) {
    (void)sjisPath;
    return false;
  }

  // Draws the dialog over a copy of the background.
  platform::video::Frame Draw(const platform::video::Frame& background) const;

 protected:
  virtual void OnInitDialog() {}
  // Default: 1000 pulls the controls and ends with IDOK, 1001 ends with 0.
  virtual void OnCommand(int id);
  virtual void OnClose() { End(0); }
  // The user closed the window the dialog runs in: the dialog's close.
  virtual void OnWindowClose() { OnClose(); }
  // Escape pressed in the dialog: as in a dialog box of the system, the
  // cancel command (IDCANCEL, 2). A dialog with no command of that id
  // ignores it and stays open.
  virtual void OnEscape();
  // A list row double-clicked (it is the list's selection).
  virtual void OnListDoubleClick(int id) { (void)id; }
  // A key press reaching the dialog's controls, with the hook's Control flag.
  virtual void OnControlKey(int vk, bool controlHeld) {
    (void)vk;
    (void)controlHeld;
  }
  void Command(int id);
  // Makes this a window of the system's own (a file dialog, a message box)
  // rather than one of the game's dialogs: it carries no hook of its own,
  // so it installs no keyboard hook, and while a game dialog has the hook
  // installed the hook swallows its Escape (unless the input method is
  // composing, which takes it): there Escape cancels nothing.
  void MarkSystemWindow() { m_systemWindow = true; }

 private:
  struct EditBinding {
    int id = 0;
    std::string* var = nullptr;
    int maxLength = 4096;
    EditLimits limits;
    std::string lastAccepted;
    bool guard = false;
  };
  struct ValueBinding {
    int id = 0;
    std::int32_t* var = nullptr;
    int value = 0;
    bool radio = false;
  };
  void Layout();
  void EditChanged(int id, bool backspace);
  EditBinding* EditOf(int id);
  int ReadLimit(const EditBinding& b) const;
  // A press on a list; `second`: the second press of a double-click.
  bool ClickList(Item& list, int x, int y, bool second);
  bool ListKeyDown(Item& list, int vk);
  void PointerMoved(int x, int y);
  // A key let go: the button Space pressed acts.
  void KeyReleased(int vk);
  bool RepeatHeldArrow(std::uint32_t now);
  void RunScriptStep(const ScriptStep& step);

  DialogTemplate m_t;
  std::string m_caption;
  std::vector<Item> m_items;
  std::vector<EditBinding> m_edits;
  std::vector<ValueBinding> m_values;
  int m_x = -1000, m_y = -1000;
  int m_focus = 0;
  bool m_running = false;
  bool m_pushing = false;
  bool m_inCommand = false;
  bool m_systemWindow = false;
  int m_result = 0;
  std::string m_composition;
  bool m_shiftHeld = false;
  // The thumb dragged, the arrow held and the row last pressed in the lists.
  ListPointer m_lists;
  // The button the left button went down on (0: none) and whether the
  // pointer is on it now; the button Space went down on (0: none).
  int m_mouseButton = 0;
  bool m_pointerOnButton = false;
  int m_spaceButton = 0;
};

}  // namespace ui

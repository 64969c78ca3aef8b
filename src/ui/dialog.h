// The dialog toolkit: dialogs built from resource tables laid out in dialog
// units, their controls (buttons, check boxes, radio buttons, group boxes,
// static texts, edits with limits, lists), values bound to controls
// (pushed in at the start, pulled back on acceptance), and the modal loop
// that feeds window-system events or UI-script steps to the dialog and
// draws it over the last frame of the 640x480 screen.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/video/pixel_buffer.h"
#include "ui/edit_rules.h"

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

// The rows of a list box and the scroll bar at its right edge, which shows
// (and, clicked or dragged, moves) the part of the list in view; it is there
// only while the entries do not all fit.
inline constexpr int kListRowHeight = 14;
inline constexpr int kScrollBarWidth = 16;
// Rows a wheel notch scrolls.
inline constexpr int kWheelRows = 3;
// A scroll-bar arrow held down steps once when pressed, again after the
// first delay, then every repeat interval while it stays held (and the
// pointer stays on it), as a scroll bar of the system does.
inline constexpr int kArrowFirstDelayMs = 250;
inline constexpr int kArrowRepeatMs = 50;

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

// The parts of a list box's scroll bar on the screen.
struct ListScrollBar {
  bool shown = false;
  PxRect bar, up, down, thumb;  // the whole bar, its two arrows, the thumb
  int rows = 1;                 // rows in view
  int maxTop = 0;               // the last first row in view
};
ListScrollBar ScrollBarOf(const Item& list);

// One input the modal loop hands a dialog.
struct UiEvent {
  // Click: the left button pressed; DoubleClick: pressed again at once, in
  // place of a second Click; ButtonUp: released; Drag: the pointer moved
  // with the button held; Wheel: the wheel turned. Close: the dialog's own
  // close request; WindowClose: the user closed the window the dialog runs in.
  enum Type { None, Click, DoubleClick, ButtonUp, Drag, Wheel, Key, KeyUp, Text, Composition, Close, WindowClose } type = None;
  int x = 0, y = 0;  // the pointer events: screen pixels
  int wheel = 0;     // Wheel: notches, positive away from the user (up the list)
  int key = 0;       // Key, KeyUp: virtual-key code
  std::string text;  // Text: committed Shift-JIS; Composition: the composition (empty: ended)
};

// Where a modal loop gets its events and shows its frames.
class ModalHost {
 public:
  virtual ~ModalHost() = default;
  // False: nobody can answer a dialog (headless); only a UI script can.
  virtual bool Interactive() const = 0;
  // Waits at most ms for the next event; also serves what the window
  // system needs meanwhile (expose, sent messages).
  virtual bool NextEvent(UiEvent& e, int ms) = 0;
  // The frame the dialog is drawn over.
  virtual platform::video::Frame Background() = 0;
  virtual void Present(const platform::video::Frame& frame) = 0;
  virtual void SetTextInput(bool on) { (void)on; }
  virtual void WarpPointer(int x, int y) { (void)x; (void)y; }
  // Milliseconds of the dialogs' own timing (a held scroll-bar arrow's
  // repeat); wraps modulo 2^32.
  virtual std::uint32_t NowMs();
  // A dialog comes on the screen (true) or leaves it (false); dialogs nest.
  // Meanwhile the screen is the dialogs': a frame another thread hands over
  // (the game thread finishing the frame it was drawing when the dialog
  // came) must not cover them.
  virtual void DialogOnScreen(bool on) { (void)on; }
};

// Windows of the program besides its dialogs (the main window) that a modal
// dialog hides or disables while it runs.
class FrameworkWindow {
 public:
  virtual ~FrameworkWindow() = default;
  virtual void ShowFrameworkWindow(bool show) = 0;
  virtual void EnableFrameworkWindow(bool enable) = 0;
};

// The program's framework windows (not owned). Hiding and disabling nest:
// a window is shown (enabled) again when every dialog that hid (disabled)
// it has ended.
class WindowSet {
 public:
  void Add(FrameworkWindow* w);
  void Remove(FrameworkWindow* w);
  void ShowAll(bool show);
  void EnableAll(bool enable);

 private:
  std::vector<FrameworkWindow*> m_windows;
  int m_hidden = 0;
  int m_disabled = 0;
};
WindowSet& ProgramWindows();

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
// The modal host of the process; a non-interactive one that keeps the last
// drawn frame until another is installed (not owned; null restores it).
ModalHost& CurrentModalHost();
void SetModalHost(ModalHost* host);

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
  bool ClickAt(int x, int y);
  // A second press at once: a list row is chosen as a click chooses it and,
  // when the press before landed on the same row, taken
  // (OnListDoubleClick); elsewhere it is one more click.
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
  void EditKey(Item& it, int vk);
  void MoveInRadioGroup(int id, int step);
  void MoveInButtonRow(int id, int step);
  void MoveFocus(int step);
  void ScrollList(Item& list, int top);
  // The list row a press landed on (list 0: the press was elsewhere).
  struct ListPress {
    int list = 0;
    int row = -1;
  };
  // first: the press before a double-click's second press (null: a click).
  bool ClickList(Item& list, int x, int y, const ListPress* first);
  bool ListKey(Item& list, int vk);
  void DragTo(int y);
  void PointerHeldAt(int x, int y);
  bool RepeatHeldArrow(std::uint32_t now);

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
  // A scroll bar's thumb held by the pointer: its list, and where in the
  // thumb it was taken (-1: none).
  int m_dragList = 0;
  int m_dragGrab = -1;
  // A scroll bar's arrow held down: its list (0: none), the rows a step
  // moves (-1 up, 1 down), when the next step is due, and whether the
  // pointer is still on the arrow (it steps only then).
  struct HeldArrow {
    int list = 0;
    int step = 0;
    std::uint32_t due = 0;
    bool over = false;
  } m_heldArrow;
  // Where the last press landed, for the double-click that may follow it.
  ListPress m_lastPress;
};

// A message box of ours: the text (lines split at "\n"), the caption and
// the buttons of the box type (MB_OK, MB_OKCANCEL, MB_YESNO,
// MB_YESNOCANCEL). Its dialog id is 0; the result is IDOK, IDYES, ...
// As a box of the system, it starts with the focus on its default button
// (the first); Tab, Shift+Tab and the arrows move the focus between the
// buttons, Return and Space press the focused one.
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

// UTF-8 from the window system to Shift-JIS, dropping what Shift-JIS cannot hold.
std::string InputToSjis(const std::string& utf8);

}  // namespace ui

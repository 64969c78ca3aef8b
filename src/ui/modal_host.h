// Where a dialog's modal loop gets its events and shows its frames: the
// events it takes, and the host that serves them (the window's, or a
// headless one that nobody answers but a UI script).
#pragma once
#include <cstdint>
#include <string>

#include "platform/video/pixel_buffer.h"

namespace ui {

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

// The modal host of the process; a non-interactive one that keeps the last
// drawn frame until another is installed (not owned; null restores it).
ModalHost& CurrentModalHost();
void SetModalHost(ModalHost* host);

// UTF-8 from the window system to Shift-JIS, dropping what Shift-JIS cannot hold.
std::string InputToSjis(const std::string& utf8);

}  // namespace ui

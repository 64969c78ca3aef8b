// Window and thread message numbers and message-box styles of the system.
// The numbers are the ones the data and the protocol of the system use.
#pragma once
#include <cstdint>

namespace platform {

using WindowHandle = std::uintptr_t;  // 0: no window

enum : std::uint32_t {
  WM_CREATE = 0x0001,
  WM_DESTROY = 0x0002,
  WM_MOVE = 0x0003,
  WM_SIZE = 0x0005,
  WM_PAINT = 0x000F,
  WM_CLOSE = 0x0010,
  WM_QUIT = 0x0012,
  WM_ACTIVATEAPP = 0x001C,
  WM_GETMINMAXINFO = 0x0024,
  WM_COPYDATA = 0x004A,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_COMMAND = 0x0111,
  WM_SYSCOMMAND = 0x0112,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  // The left button pressed again at once, in place of a second WM_LBUTTONDOWN.
  WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204,
  // wParam: the wheel's turn in 120ths of a notch, positive away from the user.
  WM_MOUSEWHEEL = 0x020A,
  WM_QUERYNEWPALETTE = 0x030F,
  WM_PALETTECHANGED = 0x0311,
  WM_USER = 0x0400,
  WM_APP = 0x8000,
};

// The lParam of a WM_CLOSE the window system sends when the user closes the
// window (its close button, the window manager's close key): a modal dialog
// running in the window takes it as its own close. Other closes carry 0.
inline constexpr std::intptr_t kCloseByUser = 1;
// The lParam of a WM_CLOSE that a signal asks for (SIGTERM, SIGINT): the
// program is asked to end, by a second start's "Yes" or from a terminal, and
// nobody is there to answer a quit question: it closes without one.
inline constexpr std::intptr_t kCloseBySignal = 2;
// The lParam of the WM_CLOSE of a display that went away (the X server's
// connection broke): nobody sees the window any more, so the program closes
// without a question, as on a signal, and nothing waits for another close
// under way (its question can never be answered).
inline constexpr std::intptr_t kCloseByLostDisplay = 3;

// System commands of WM_SYSCOMMAND (wParam) the main window refuses.
enum : std::uint32_t { SC_SCREENSAVE = 0xF140, SC_MONITORPOWER = 0xF170 };

enum : std::uint32_t {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
};

enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct Message {
  WindowHandle window = 0;
  std::uint32_t message = 0;
  std::intptr_t wParam = 0;
  std::intptr_t lParam = 0;
};

}  // namespace platform

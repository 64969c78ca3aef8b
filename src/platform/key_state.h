// The keyboard and mouse buttons as the system reads them: a table of 256
// entries indexed by the Windows virtual-key codes the data stores. The UI
// thread writes it from window events; any thread reads it. Cleared when the
// window loses the focus, so no key stays held.
#pragma once
#include <cstdint>

namespace platform {

// Virtual-key codes the system uses by name. Letters and digits are their
// upper-case ASCII codes.
enum : int {
  VK_LBUTTON = 0x01,
  VK_RBUTTON = 0x02,
  VK_MBUTTON = 0x04,
  VK_XBUTTON1 = 0x05,
  VK_XBUTTON2 = 0x06,
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_PAUSE = 0x13,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21,
  VK_NEXT = 0x22,
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_INSERT = 0x2D,
  VK_DELETE = 0x2E,
  VK_NUMPAD0 = 0x60,
  VK_MULTIPLY = 0x6A,
  VK_ADD = 0x6B,
  VK_SUBTRACT = 0x6D,
  VK_DECIMAL = 0x6E,
  VK_DIVIDE = 0x6F,
  VK_F1 = 0x70,
  VK_F12 = 0x7B,
  VK_LSHIFT = 0xA0,
  VK_RSHIFT = 0xA1,
  VK_LCONTROL = 0xA2,
  VK_RCONTROL = 0xA3,
  VK_LMENU = 0xA4,
  VK_RMENU = 0xA5,
};

// Sets or clears one key (codes outside 0..255 are ignored). Setting a left
// or right Shift, Control or Alt also keeps the either-side code current.
void SetKeyDown(int vk, bool down);
// Releases every key and button.
void ClearKeys();
// 0x8000 while the key is held, else 0; 0 for codes outside 0..255.
std::uint16_t GetAsyncKeyState(int vk);
bool IsKeyDown(int vk);

// The code a key message carries for a key: the window system names Shift
// and Control in its key messages without their side (the key state keeps
// both); every other key as it is.
int MessageKeyOf(int vk);

// A key's virtual-key code from its name ("LEFT", "Z", "ESCAPE", "F1",
// "0x25"...); -1 when unknown. Used by scripted key input.
int VirtualKeyFromName(const char* name);

}  // namespace platform

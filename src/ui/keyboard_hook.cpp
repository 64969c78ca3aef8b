/*
 * Keeps the hook's state as two process-wide atomic flags; Install claims the installed flag with
 * an exchange, so only the first of racing callers sees true.
 */
#include "ui/keyboard_hook.h"

#include <atomic>

#include "platform/key_state.h"

namespace ui {
namespace {

std::atomic<bool> g_hookInstalled{false};
std::atomic<bool> g_controlHeld{false};

}  // namespace

bool KeyboardHook::Installed() { return g_hookInstalled; }

bool KeyboardHook::Install() { return !g_hookInstalled.exchange(true); }

void KeyboardHook::Uninstall() {
  g_controlHeld = false;
  g_hookInstalled = false;
}

bool KeyboardHook::ControlHeld() { return g_controlHeld.load(); }

void KeyboardHook::SetControlHeld(bool held) { g_controlHeld = held; }

bool KeyboardHook::IsForwardKey(int vk) {
  using namespace platform;
  switch (vk) {
    case VK_SPACE:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_DELETE:
      return true;
    default:
      // F1 to F8: the eight codes from VK_F1 up.
      return vk >= VK_F1 && vk <= VK_F1 + 7;
  }
}

}  // namespace ui

/*
 * Keeps key state in 256 atomic bytes indexed by virtual-key code, each read and written on its
 * own with relaxed ordering. VirtualKeyFromName tries a hex code, then a single character, then a
 * function key, then the name table.
 */
#include "platform/key_state.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace platform {
namespace {

std::array<std::atomic<std::uint8_t>, 256> g_keys{};

// The either-side codes follow their two sides.
void UpdateEitherSide(int vk, int left, int right, int either) {
  // Only a change to one side recomputes. For example, releasing left Shift while right Shift is
  // held leaves VK_SHIFT at 1.
  if (vk == left || vk == right) {
    bool down = g_keys[left].load(std::memory_order_relaxed) || g_keys[right].load(std::memory_order_relaxed);
    g_keys[either].store(down ? 1 : 0, std::memory_order_relaxed);
  }
}

struct KeyName {
  const char* name;
  int vk;
};

// Some codes have two names (ENTER and RETURN, ALT and MENU); matching ignores case and takes the
// first hit.
constexpr KeyName kNames[] = {
    {"LBUTTON", VK_LBUTTON}, {"RBUTTON", VK_RBUTTON}, {"MBUTTON", VK_MBUTTON}, {"BACK", VK_BACK},
    {"TAB", VK_TAB},         {"RETURN", VK_RETURN},   {"ENTER", VK_RETURN},    {"SHIFT", VK_SHIFT},
    {"CONTROL", VK_CONTROL}, {"MENU", VK_MENU},       {"ALT", VK_MENU},        {"PAUSE", VK_PAUSE},
    {"ESCAPE", VK_ESCAPE},   {"ESC", VK_ESCAPE},      {"SPACE", VK_SPACE},     {"PRIOR", VK_PRIOR},
    {"NEXT", VK_NEXT},       {"END", VK_END},         {"HOME", VK_HOME},       {"LEFT", VK_LEFT},
    {"UP", VK_UP},           {"RIGHT", VK_RIGHT},     {"DOWN", VK_DOWN},       {"INSERT", VK_INSERT},
    {"DELETE", VK_DELETE},
};

}  // namespace

void SetKeyDown(int vk, bool down) {
  if (vk < 0 || vk > 255) return;
  g_keys[vk].store(down ? 1 : 0, std::memory_order_relaxed);
  UpdateEitherSide(vk, VK_LSHIFT, VK_RSHIFT, VK_SHIFT);
  UpdateEitherSide(vk, VK_LCONTROL, VK_RCONTROL, VK_CONTROL);
  UpdateEitherSide(vk, VK_LMENU, VK_RMENU, VK_MENU);
}

int MessageKeyOf(int vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
      return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
      return VK_CONTROL;
    default:
      return vk;
  }
}

void ClearKeys() {
  for (auto& k : g_keys) k.store(0, std::memory_order_relaxed);
}

bool IsKeyDown(int vk) {
  if (vk < 0 || vk > 255) return false;
  return g_keys[vk].load(std::memory_order_relaxed) != 0;
}

std::uint16_t GetAsyncKeyState(int vk) { return IsKeyDown(vk) ? 0x8000 : 0; }

int VirtualKeyFromName(const char* name) {
  if (!name || !*name) return -1;
  // The hex digits must run to the end and give 0..255: "0x25" gives 0x25, while "0x1G" and
  // "0x100" give -1.
  if (name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    char* endp = nullptr;
    long v = std::strtol(name + 2, &endp, 16);
    return (*endp == '\0' && v >= 0 && v <= 255) ? static_cast<int>(v) : -1;
  }
  // A letter or digit is its upper-case ASCII code ("z" gives 0x5A); any other single character is
  // -1.
  if (std::strlen(name) == 1) {
    char c = name[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
    return -1;
  }
  // "F12" gives VK_F1 + 11 = 0x7B; "F13" falls through to the table and ends at -1.
  if ((name[0] == 'F' || name[0] == 'f') && name[1] >= '1' && name[1] <= '9') {
    int n = std::atoi(name + 1);
    if (n >= 1 && n <= 12) return VK_F1 + n - 1;
  }
  for (const auto& k : kNames) {
    if (strcasecmp(k.name, name) == 0) return k.vk;
  }
  return -1;
}

}  // namespace platform

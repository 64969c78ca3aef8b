// Keys of the keyboard as the virtual-key codes the data stores (a key
// configuration names any of them). A key is known by its position (SDL's
// scancode); letters, digits and the punctuation that names its own code
// follow the layout, as the system's own keyboard layouts do, and the
// punctuation keys of a Japanese layout take the codes of that layout.
#pragma once
#include <SDL.h>

#include <array>

namespace platform {

// The codes a key sets while it is held: the first is the key's own code
// (the one its key messages carry); a few keys also hold a code the system
// gives the same key in another state of the input method. Count 0: the key
// has no code.
struct KeyCodes {
  int count = 0;
  std::array<int, 3> codes{};
};

struct KeyLayout {
  bool numLock = false;   // the keypad gives digits (else the edit and arrow keys)
  bool japanese = false;  // the layout is a Japanese one (106/109 keys)
};

KeyCodes VirtualKeysOf(SDL_Scancode scancode, SDL_Keycode sym, const KeyLayout& layout);

// Whether the keyboard layout is a Japanese one, from the characters two
// keys give: '@' beside "P" and ':' beside ";".
bool IsJapaneseLayout(SDL_Keycode besideP, SDL_Keycode besideSemicolon);

}  // namespace platform

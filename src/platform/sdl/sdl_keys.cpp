#include "platform/sdl/sdl_keys.h"

#include "platform/key_state.h"

namespace platform {
namespace {

// Codes the key state header does not name.
enum : int {
  kCancel = 0x03,
  kClear = 0x0C,
  kKana = 0x15,  // also the Hangul key
  kKanji = 0x19,  // also the Hanja key
  kConvert = 0x1C,
  kNonConvert = 0x1D,
  kCapsLock = 0x14,
  kSelect = 0x29,
  kExecute = 0x2B,
  kPrintScreen = 0x2C,
  kHelp = 0x2F,
  kLeftWindows = 0x5B,
  kRightWindows = 0x5C,
  kApplications = 0x5D,
  kSleep = 0x5F,
  kSeparator = 0x6C,
  kNumLock = 0x90,
  kKeypadEquals = 0x92,
  kScrollLock = 0x91,
  kBrowserBack = 0xA6,
  kBrowserForward = 0xA7,
  kBrowserRefresh = 0xA8,
  kBrowserStop = 0xA9,
  kBrowserSearch = 0xAA,
  kBrowserFavourites = 0xAB,
  kBrowserHome = 0xAC,
  kVolumeMute = 0xAD,
  kVolumeDown = 0xAE,
  kVolumeUp = 0xAF,
  kMediaNext = 0xB0,
  kMediaPrevious = 0xB1,
  kMediaStop = 0xB2,
  kMediaPlayPause = 0xB3,
  kLaunchMail = 0xB4,
  kLaunchMedia = 0xB5,
  kLaunchApp1 = 0xB6,
  kLaunchApp2 = 0xB7,
  // Punctuation. The names say what the key gives on a US layout; the
  // comma, minus, period and plus codes belong to those characters on every
  // layout.
  kSemicolon = 0xBA,
  kPlus = 0xBB,
  kComma = 0xBC,
  kMinus = 0xBD,
  kPeriod = 0xBE,
  kSlash = 0xBF,
  kGrave = 0xC0,
  kOpenBracket = 0xDB,
  kBackslash = 0xDC,
  kCloseBracket = 0xDD,
  kQuote = 0xDE,
  kExtraBackslash = 0xE2,  // the key beside left Shift (the "ro" key of a Japanese layout)
  // Keys of a Japanese keyboard's input method.
  kAlphanumeric = 0xF0,
  kKatakana = 0xF1,
  kHiragana = 0xF2,
  kHalfWidth = 0xF3,
  kFullWidth = 0xF4,
};

KeyCodes One(int code) {
  KeyCodes k;
  k.count = 1;
  k.codes[0] = code;
  return k;
}

KeyCodes Several(int a, int b, int c = -1) {
  KeyCodes k;
  k.codes = {a, b, c};
  k.count = c < 0 ? 2 : 3;
  return k;
}

// Keys whose code does not depend on the layout.
KeyCodes FixedKey(SDL_Scancode sc, bool numLock) {
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return One(VK_F1 + (sc - SDL_SCANCODE_F1));
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return One(VK_F12 + 1 + (sc - SDL_SCANCODE_F13));
  // The keypad's digits and point: with Num Lock off they are the edit and
  // arrow keys (and 5 the clear key).
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_0) {
    const int digit = sc == SDL_SCANCODE_KP_0 ? 0 : 1 + (sc - SDL_SCANCODE_KP_1);
    if (numLock) return One(VK_NUMPAD0 + digit);
    static constexpr int kWithoutNumLock[10] = {VK_INSERT, VK_END,  VK_DOWN, VK_NEXT, VK_LEFT,
                                                kClear,    VK_RIGHT, VK_HOME, VK_UP,   VK_PRIOR};
    return One(kWithoutNumLock[digit]);
  }
  switch (sc) {
    case SDL_SCANCODE_KP_PERIOD: return One(numLock ? VK_DECIMAL : VK_DELETE);
    case SDL_SCANCODE_KP_MULTIPLY: return One(VK_MULTIPLY);
    case SDL_SCANCODE_KP_PLUS: return One(VK_ADD);
    case SDL_SCANCODE_KP_MINUS: return One(VK_SUBTRACT);
    case SDL_SCANCODE_KP_DIVIDE: return One(VK_DIVIDE);
    case SDL_SCANCODE_KP_ENTER: return One(VK_RETURN);
    case SDL_SCANCODE_KP_COMMA: return One(kSeparator);
    case SDL_SCANCODE_KP_EQUALS: return One(kKeypadEquals);
    case SDL_SCANCODE_LEFT: return One(VK_LEFT);
    case SDL_SCANCODE_RIGHT: return One(VK_RIGHT);
    case SDL_SCANCODE_UP: return One(VK_UP);
    case SDL_SCANCODE_DOWN: return One(VK_DOWN);
    case SDL_SCANCODE_ESCAPE: return One(VK_ESCAPE);
    case SDL_SCANCODE_RETURN: return One(VK_RETURN);
    case SDL_SCANCODE_RETURN2: return One(VK_RETURN);
    case SDL_SCANCODE_SPACE: return One(VK_SPACE);
    case SDL_SCANCODE_TAB: return One(VK_TAB);
    case SDL_SCANCODE_BACKSPACE: return One(VK_BACK);
    case SDL_SCANCODE_PAUSE: return One(VK_PAUSE);
    case SDL_SCANCODE_PAGEUP: return One(VK_PRIOR);
    case SDL_SCANCODE_PAGEDOWN: return One(VK_NEXT);
    case SDL_SCANCODE_END: return One(VK_END);
    case SDL_SCANCODE_HOME: return One(VK_HOME);
    case SDL_SCANCODE_INSERT: return One(VK_INSERT);
    case SDL_SCANCODE_DELETE: return One(VK_DELETE);
    case SDL_SCANCODE_CAPSLOCK: return One(kCapsLock);
    case SDL_SCANCODE_NUMLOCKCLEAR: return One(kNumLock);
    case SDL_SCANCODE_SCROLLLOCK: return One(kScrollLock);
    case SDL_SCANCODE_PRINTSCREEN: return One(kPrintScreen);
    case SDL_SCANCODE_SYSREQ: return One(kPrintScreen);
    case SDL_SCANCODE_APPLICATION:
    case SDL_SCANCODE_MENU: return One(kApplications);
    case SDL_SCANCODE_LGUI: return One(kLeftWindows);
    case SDL_SCANCODE_RGUI: return One(kRightWindows);
    // The sides of Shift, Control and Alt: the key state keeps the
    // either-side code with them.
    case SDL_SCANCODE_LSHIFT: return One(VK_LSHIFT);
    case SDL_SCANCODE_RSHIFT: return One(VK_RSHIFT);
    case SDL_SCANCODE_LCTRL: return One(VK_LCONTROL);
    case SDL_SCANCODE_RCTRL: return One(VK_RCONTROL);
    case SDL_SCANCODE_LALT: return One(VK_LMENU);
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_MODE: return One(VK_RMENU);
    case SDL_SCANCODE_NONUSBACKSLASH: return One(kExtraBackslash);
    // Keys of Japanese and Korean keyboards, where they are.
    case SDL_SCANCODE_INTERNATIONAL1: return One(kExtraBackslash);  // "ro"
    case SDL_SCANCODE_INTERNATIONAL2: return Several(kHiragana, kKana);  // katakana / hiragana
    case SDL_SCANCODE_INTERNATIONAL3: return One(kBackslash);  // yen
    case SDL_SCANCODE_INTERNATIONAL4: return One(kConvert);
    case SDL_SCANCODE_INTERNATIONAL5: return One(kNonConvert);
    case SDL_SCANCODE_LANG1: return One(kKana);  // Hangul
    case SDL_SCANCODE_LANG2: return One(kKanji);  // Hanja
    case SDL_SCANCODE_LANG3: return One(kKatakana);
    case SDL_SCANCODE_LANG4: return One(kHiragana);
    case SDL_SCANCODE_LANG5: return Several(kHalfWidth, kFullWidth, kKanji);
    // The remaining system, media and browser keys.
    case SDL_SCANCODE_CANCEL: return One(kCancel);
    case SDL_SCANCODE_CLEAR: return One(kClear);
    case SDL_SCANCODE_SELECT: return One(kSelect);
    case SDL_SCANCODE_EXECUTE: return One(kExecute);
    case SDL_SCANCODE_HELP: return One(kHelp);
    case SDL_SCANCODE_SLEEP: return One(kSleep);
    case SDL_SCANCODE_AC_BACK: return One(kBrowserBack);
    case SDL_SCANCODE_AC_FORWARD: return One(kBrowserForward);
    case SDL_SCANCODE_AC_REFRESH: return One(kBrowserRefresh);
    case SDL_SCANCODE_AC_STOP:
    case SDL_SCANCODE_STOP: return One(kBrowserStop);
    case SDL_SCANCODE_AC_SEARCH: return One(kBrowserSearch);
    case SDL_SCANCODE_AC_BOOKMARKS: return One(kBrowserFavourites);
    case SDL_SCANCODE_AC_HOME:
    case SDL_SCANCODE_WWW: return One(kBrowserHome);
    case SDL_SCANCODE_MUTE:
    case SDL_SCANCODE_AUDIOMUTE: return One(kVolumeMute);
    case SDL_SCANCODE_VOLUMEDOWN: return One(kVolumeDown);
    case SDL_SCANCODE_VOLUMEUP: return One(kVolumeUp);
    case SDL_SCANCODE_AUDIONEXT: return One(kMediaNext);
    case SDL_SCANCODE_AUDIOPREV: return One(kMediaPrevious);
    case SDL_SCANCODE_AUDIOSTOP: return One(kMediaStop);
    case SDL_SCANCODE_AUDIOPLAY: return One(kMediaPlayPause);
    case SDL_SCANCODE_MAIL: return One(kLaunchMail);
    case SDL_SCANCODE_MEDIASELECT: return One(kLaunchMedia);
    case SDL_SCANCODE_COMPUTER:
    case SDL_SCANCODE_APP1: return One(kLaunchApp1);
    case SDL_SCANCODE_CALCULATOR:
    case SDL_SCANCODE_APP2: return One(kLaunchApp2);
    default: return {};
  }
}

// The punctuation keys by position, on a US layout and on a Japanese one.
struct PunctuationKey {
  SDL_Scancode sc;
  int us, japanese;
};
constexpr PunctuationKey kPunctuation[] = {
    {SDL_SCANCODE_GRAVE, kGrave, kHalfWidth},          // JP: half / full width
    {SDL_SCANCODE_MINUS, kMinus, kMinus},              // JP: - =
    {SDL_SCANCODE_EQUALS, kPlus, kQuote},              // JP: ^ ~
    {SDL_SCANCODE_LEFTBRACKET, kOpenBracket, kGrave},  // JP: @ `
    {SDL_SCANCODE_RIGHTBRACKET, kCloseBracket, kOpenBracket},  // JP: [ {
    {SDL_SCANCODE_BACKSLASH, kBackslash, kCloseBracket},       // JP: ] }
    {SDL_SCANCODE_NONUSHASH, kBackslash, kCloseBracket},
    {SDL_SCANCODE_SEMICOLON, kSemicolon, kPlus},       // JP: ; +
    {SDL_SCANCODE_APOSTROPHE, kQuote, kSemicolon},     // JP: : *
    {SDL_SCANCODE_COMMA, kComma, kComma},
    {SDL_SCANCODE_PERIOD, kPeriod, kPeriod},
    {SDL_SCANCODE_SLASH, kSlash, kSlash},
};

// The codes that belong to a character on every layout.
int CodeOfCharacter(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_COMMA: return kComma;
    case SDLK_PERIOD: return kPeriod;
    case SDLK_MINUS: return kMinus;
    case SDLK_PLUS: return kPlus;
    default: return -1;
  }
}

bool IsLetter(SDL_Keycode sym) { return sym >= SDLK_a && sym <= SDLK_z; }
bool IsDigit(SDL_Keycode sym) { return sym >= SDLK_0 && sym <= SDLK_9; }

}  // namespace

KeyCodes VirtualKeysOf(SDL_Scancode sc, SDL_Keycode sym, const KeyLayout& layout) {
  const bool letterKey = sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z;
  const bool digitKey = sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0;
  const PunctuationKey* punctuation = nullptr;
  for (const auto& p : kPunctuation)
    if (p.sc == sc) punctuation = &p;
  if (!letterKey && !digitKey && !punctuation) {
    // Caps Lock of a Japanese keyboard is its alphanumeric key; with Shift
    // it locks the capitals.
    if (sc == SDL_SCANCODE_CAPSLOCK && layout.japanese) return Several(kAlphanumeric, kCapsLock);
    const KeyCodes fixed = FixedKey(sc, layout.numLock);
    if (fixed.count > 0) return fixed;
    // A key of no known position still names its letter, digit or character.
    if (IsLetter(sym)) return One('A' + (sym - SDLK_a));
    if (IsDigit(sym)) return One('0' + (sym - SDLK_0));
    if (const int code = CodeOfCharacter(sym); code >= 0) return One(code);
    return {};
  }
  // Letters and digits follow the layout; a digit key whose unshifted
  // character is no digit keeps its digit.
  if (IsLetter(sym) && !digitKey) return One('A' + (sym - SDLK_a));
  if (IsDigit(sym)) return One('0' + (sym - SDLK_0));
  if (digitKey) return One(sc == SDL_SCANCODE_0 ? '0' : '1' + (sc - SDL_SCANCODE_1));
  if (const int code = CodeOfCharacter(sym); code >= 0) return One(code);
  if (letterKey) return One('A' + (sc - SDL_SCANCODE_A));
  if (layout.japanese) {
    if (sc == SDL_SCANCODE_GRAVE) return Several(kHalfWidth, kFullWidth, kKanji);
    return One(punctuation->japanese);
  }
  return One(punctuation->us);
}

bool IsJapaneseLayout(SDL_Keycode besideP, SDL_Keycode besideSemicolon) {
  return besideP == SDLK_AT || besideSemicolon == SDLK_COLON;
}

}  // namespace platform

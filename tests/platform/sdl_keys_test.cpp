/*
 * Tests VirtualKeysOf, which turns an SDL scancode (the key's position) and keycode (the character
 * the layout gives it), under a KeyLayout with Num Lock and Japanese flags, into a short ordered
 * list of key codes; it also tests IsJapaneseLayout. Codes builds the layout, makes the call and
 * keeps only the filled part of the result. Each table lists what a key should yield, and Check
 * runs one table under one pair of flags. The cases show the position deciding most keys, while
 * letters and a few punctuation characters follow the keycode.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/key_state.h"
#include "platform/sdl/sdl_keys.h"

using namespace platform;

namespace {

// Only the first k.count entries of k.codes are meaningful. Copying them into a vector lets
// EXPECT_EQ compare the values and their number at once, so an empty result and a key giving two
// or three codes (kana, half / full width) are both checked exactly.
std::vector<int> Codes(SDL_Scancode sc, SDL_Keycode sym, bool numLock = false, bool japanese = false) {
  KeyLayout layout;
  layout.numLock = numLock;
  layout.japanese = japanese;
  const KeyCodes k = VirtualKeysOf(sc, sym, layout);
  return std::vector<int>(k.codes.begin(), k.codes.begin() + k.count);
}

// what labels a failure; codes are the expected codes in the order VirtualKeysOf gives them.
struct Case {
  const char* what;
  SDL_Scancode sc;
  SDL_Keycode sym;
  std::vector<int> codes;
};

// The same Num Lock and Japanese flags hold for every case of one table.
void Check(const std::vector<Case>& cases, bool numLock, bool japanese) {
  for (const Case& c : cases) EXPECT_EQ(Codes(c.sc, c.sym, numLock, japanese), c.codes) << c.what;
}

}  // namespace

// Every key of a US keyboard gives the code a key configuration stores for it.
TEST(SdlKeys, EveryKeyOfAUsKeyboardHasItsCode) {
  // On a US layout each keycode matches its scancode, so this pins the code each position gives.
  // The key beside left shift gives 0xE2, the same code as the Japanese ro key below.
  Check({{"comma", SDL_SCANCODE_COMMA, SDLK_COMMA, {0xBC}},
         {"period", SDL_SCANCODE_PERIOD, SDLK_PERIOD, {0xBE}},
         {"slash", SDL_SCANCODE_SLASH, SDLK_SLASH, {0xBF}},
         {"semicolon", SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, {0xBA}},
         {"equals", SDL_SCANCODE_EQUALS, SDLK_EQUALS, {0xBB}},
         {"minus", SDL_SCANCODE_MINUS, SDLK_MINUS, {0xBD}},
         {"grave", SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, {0xC0}},
         {"open bracket", SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, {0xDB}},
         {"backslash", SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, {0xDC}},
         {"close bracket", SDL_SCANCODE_RIGHTBRACKET, SDLK_RIGHTBRACKET, {0xDD}},
         {"quote", SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, {0xDE}},
         {"key beside left shift", SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS, {0xE2}},
         {"letter", SDL_SCANCODE_Q, SDLK_q, {'Q'}},
         {"digit", SDL_SCANCODE_0, SDLK_0, {'0'}},
         {"caps lock", SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, {0x14}},
         {"num lock", SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, {0x90}},
         {"scroll lock", SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, {0x91}},
         {"print screen", SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, {0x2C}},
         {"menu", SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, {0x5D}},
         {"left windows", SDL_SCANCODE_LGUI, SDLK_LGUI, {0x5B}},
         {"right windows", SDL_SCANCODE_RGUI, SDLK_RGUI, {0x5C}},
         {"F12", SDL_SCANCODE_F12, SDLK_F12, {0x7B}},
         {"F13", SDL_SCANCODE_F13, SDLK_F13, {0x7C}},
         {"F24", SDL_SCANCODE_F24, SDLK_F24, {0x87}},
         {"left shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, {0xA0}},
         {"right alt", SDL_SCANCODE_RALT, SDLK_RALT, {0xA5}},
         {"pause", SDL_SCANCODE_PAUSE, SDLK_PAUSE, {0x13}},
         {"keypad enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, {0x0D}},
         {"keypad plus", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, {0x6B}},
         {"volume up", SDL_SCANCODE_VOLUMEUP, SDLK_VOLUMEUP, {0xAF}}},
        false, false);
}

// The keypad's digits and point give the number codes with Num Lock on and
// the edit and arrow keys with it off (5: the clear key).
TEST(SdlKeys, TheKeypadFollowsNumLock) {
  // Each keypad key has one code with Num Lock on and another with it off.
  const struct {
    SDL_Scancode sc;
    int on, off;
  } keys[] = {{SDL_SCANCODE_KP_0, 0x60, 0x2D}, {SDL_SCANCODE_KP_1, 0x61, 0x23}, {SDL_SCANCODE_KP_2, 0x62, 0x28},
              {SDL_SCANCODE_KP_3, 0x63, 0x22}, {SDL_SCANCODE_KP_4, 0x64, 0x25}, {SDL_SCANCODE_KP_5, 0x65, 0x0C},
              {SDL_SCANCODE_KP_6, 0x66, 0x27}, {SDL_SCANCODE_KP_7, 0x67, 0x24}, {SDL_SCANCODE_KP_8, 0x68, 0x26},
              {SDL_SCANCODE_KP_9, 0x69, 0x21}, {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x2E}};
  for (const auto& k : keys) {
    // With SDLK_UNKNOWN the result can rest only on the scancode and the numLock flag.
    EXPECT_EQ(Codes(k.sc, SDLK_UNKNOWN, true), std::vector<int>{k.on}) << k.sc;
    EXPECT_EQ(Codes(k.sc, SDLK_UNKNOWN, false), std::vector<int>{k.off}) << k.sc;
  }
}

// A Japanese keyboard: its punctuation keys take that layout's codes, and
// its own keys have theirs.
TEST(SdlKeys, AJapaneseKeyboardHasItsOwnCodes) {
  // The pair taking the Japanese path is the one the Japanese table has at the US [ and '
  // positions (@ and :). The US pair at those positions does not take it.
  EXPECT_TRUE(IsJapaneseLayout(SDLK_AT, SDLK_COLON));
  EXPECT_FALSE(IsJapaneseLayout(SDLK_LEFTBRACKET, SDLK_QUOTE));
  // The same positions give other codes than on a US keyboard. For example, the apostrophe
  // position gives 0xBA here and 0xDE in the US table.
  Check({{": *", SDL_SCANCODE_APOSTROPHE, SDLK_COLON, {0xBA}},
         {"; +", SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, {0xBB}},
         {"@", SDL_SCANCODE_LEFTBRACKET, SDLK_AT, {0xC0}},
         {"[", SDL_SCANCODE_RIGHTBRACKET, SDLK_LEFTBRACKET, {0xDB}},
         {"]", SDL_SCANCODE_BACKSLASH, SDLK_RIGHTBRACKET, {0xDD}},
         {"^", SDL_SCANCODE_EQUALS, SDLK_CARET, {0xDE}},
         {"-", SDL_SCANCODE_MINUS, SDLK_MINUS, {0xBD}},
         {",", SDL_SCANCODE_COMMA, SDLK_COMMA, {0xBC}},
         {"/", SDL_SCANCODE_SLASH, SDLK_SLASH, {0xBF}},
         {"yen", SDL_SCANCODE_INTERNATIONAL3, SDLK_UNKNOWN, {0xDC}},
         {"ro", SDL_SCANCODE_INTERNATIONAL1, SDLK_BACKSLASH, {0xE2}},
         {"convert", SDL_SCANCODE_INTERNATIONAL4, SDLK_UNKNOWN, {0x1C}},
         {"non-convert", SDL_SCANCODE_INTERNATIONAL5, SDLK_UNKNOWN, {0x1D}},
         {"kana", SDL_SCANCODE_INTERNATIONAL2, SDLK_UNKNOWN, {0xF2, 0x15}},
         {"half / full width", SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, {0xF3, 0xF4, 0x19}},
         {"alphanumeric", SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, {0xF0, 0x14}},
         {"letter", SDL_SCANCODE_A, SDLK_a, {'A'}}},
        false, true);
}

// Letters follow the layout, digit keys keep their digit, and the comma,
// period, minus and plus characters have their codes wherever they are.
TEST(SdlKeys, LettersAndCharacterCodesFollowTheLayout) {
  // Letters go by keycode, so the Q position typing a gives 'A'. Digit-row keys keep their digit
  // whatever character they type. Comma, minus and plus go by character, wherever they sit. A
  // keycode outside the letters known here falls back to the position, so F stays 'F'.
  Check({{"A where a US Q is", SDL_SCANCODE_Q, SDLK_a, {'A'}},
         {"M where a US ; is", SDL_SCANCODE_SEMICOLON, SDLK_m, {'M'}},
         {"comma where a US M is", SDL_SCANCODE_M, SDLK_COMMA, {0xBC}},
         {"digit 1 giving &", SDL_SCANCODE_1, SDLK_AMPERSAND, {'1'}},
         {"digit 1 giving +", SDL_SCANCODE_1, SDLK_PLUS, {'1'}},
         {"plus where a US ] is", SDL_SCANCODE_RIGHTBRACKET, SDLK_PLUS, {0xBB}},
         {"minus where a US / is", SDL_SCANCODE_SLASH, SDLK_MINUS, {0xBD}},
         {"a letter of another script", SDL_SCANCODE_F, 0x0430, {'F'}}},
        false, false);
}

// A key of no known position names its letter or digit, if it has one, and
// otherwise sets nothing.
TEST(SdlKeys, AKeyOfNoKnownPositionNamesItsCharacterOrNothing) {
  // With no known position, a letter keycode gives its upper-case code (x to 'X') and a digit
  // gives itself.
  EXPECT_EQ(Codes(SDL_SCANCODE_UNKNOWN, SDLK_x), std::vector<int>{'X'});
  EXPECT_EQ(Codes(SDL_SCANCODE_UNKNOWN, SDLK_7), std::vector<int>{'7'});
  // With no letter or digit as well, such as ! or no keycode at all, nothing is set.
  EXPECT_TRUE(Codes(SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN).empty());
  EXPECT_TRUE(Codes(SDL_SCANCODE_UNKNOWN, SDLK_EXCLAIM).empty());
}

// Shift-JIS (code page 932) text: byte classification and conversion to and
// from UTF-8 at the edges of the system (screen, file names, message boxes).
#pragma once
#include <string>
#include <string_view>

namespace platform {

inline bool IsSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
inline bool IsSjisTrail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// Conversions never fail: a byte sequence that cannot be converted becomes '?'.
std::string SjisToUtf8(std::string_view sjis);
std::string Utf8ToSjis(std::string_view utf8);

}  // namespace platform

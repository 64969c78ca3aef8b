/*
 * Turns 32-bit integers into the front end's decimal text. Padding is built from the magnitude, so
 * the sign goes in front after padding, and FormatTime splits hundredths into three zero-padded
 * fields of at least two digits.
 */
#include "progress/number_format.h"

#include <cstdlib>

namespace {

// The magnitude in 64 bits, so INT32_MIN has one too.
std::int64_t Magnitude(std::int32_t n) { return n < 0 ? -static_cast<std::int64_t>(n) : n; }

}  // namespace

int CountDigits(std::int32_t n) {
  std::int64_t m = Magnitude(n);
  int digits = 1;
  while (m >= 10) {
    m /= 10;
    ++digits;
  }
  return digits;
}

void FormatNumber(std::string& out, std::int32_t value, int width, int zeroPad, int plus) {
  std::string digits = std::to_string(Magnitude(value));
  if (width > 64) width = 64;
  // Width is capped at 64 first; e.g. value 7 with width 3 gives "007", and without zeroPad "  7",
  // while width 0 or 1 leaves "7".
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  if (!zeroPad) {
    for (std::size_t i = 0; i + 1 < digits.size() && digits[i] == '0'; ++i) digits[i] = ' ';
  }
  if (value < 0) {
    out = "-" + digits;
  } else if (plus) {
    out = "+" + digits;
  } else {
    out = digits;
  }
}

std::string FormatNumber(std::int32_t value, int width, int zeroPad, int plus) {
  std::string s;
  FormatNumber(s, value, width, zeroPad, plus);
  return s;
}

void FormatTime(std::string& out, std::int32_t hundredths) {
  std::string minutes, seconds, cents;
  // e.g. 12345 hundredths gives minutes 2, seconds 123 % 60 = 3 and cents 45, so "02:03.45".
  FormatNumber(minutes, hundredths / 6000, 2, 1, 0);
  FormatNumber(seconds, (hundredths / 100) % 60, 2, 1, 0);
  FormatNumber(cents, hundredths % 100, 2, 1, 0);
  out = minutes + ":" + seconds + "." + cents;
}

std::string FormatTime(std::int32_t hundredths) {
  std::string s;
  FormatTime(s, hundredths);
  return s;
}

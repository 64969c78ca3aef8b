// Decimal text of the front end: slot numbers, stage keys, ranking values
// and play times.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Number of decimal digits of n, the sign ignored: 1 to 10.
int CountDigits(std::int32_t n);

// The digits of |value|, at least `width` of them (width 0: exactly the
// digits), padded on the left with "0"; without zeroPad every leading "0" but
// the last digit becomes a blank. A negative value gets "-" in front, and
// with plus a value of 0 or more gets "+".
void FormatNumber(std::string& out, std::int32_t value, int width, int zeroPad, int plus);
std::string FormatNumber(std::int32_t value, int width, int zeroPad, int plus = 0);

// A play time in hundredths of a second as "mm:ss.cc" (minutes widen as needed).
void FormatTime(std::string& out, std::int32_t hundredths);
std::string FormatTime(std::int32_t hundredths);


// Conversions of doubles to integers that give the same answer on every
// machine: the one the x86 instruction gives, including out of range.
#pragma once
#include <cstdint>
#include <limits>

// Truncates towards zero. NaN and values outside the int32 range give
// INT_MIN, as a 32-bit x86 conversion does (a plain cast is undefined there).
constexpr std::int32_t TruncToInt(double d) {
  if (!(d > -2147483649.0 && d < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(d);
}

// A product of 32-bit values as a 32-bit register holds it: formed in 64
// bits and cut to its low 32 (the result for values whose product fits is
// the product itself).
constexpr std::int32_t MulWrap32(std::int64_t a, std::int64_t b) {
  const std::uint64_t product = static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(product));
}

/*
 * Reads and writes flow values of 8, 16 or 32 bits through a typed pointer, and carries out the
 * numbered comparison and arithmetic operators. Intermediate results are held in 64 bits and
 * clamped back into 32-bit ranges, so sums, products and percentages saturate instead of wrapping.
 */
#include "flow/compare.h"

#include <cmath>
#include <limits>

#include "flow/flow_context.h"
#include "stagedata/condition.h"

// A null pointer or Width::None reads as 0. S8 and S16 sign-extend, and U8 zero-extends.
std::int32_t ValueRef::Get() const {
  if (!m_p) return 0;
  switch (m_width) {
    case Width::S8: return *static_cast<std::int8_t*>(m_p);
    case Width::U8: return *static_cast<std::uint8_t*>(m_p);
    case Width::S16: return *static_cast<std::int16_t*>(m_p);
    case Width::S32: return *static_cast<std::int32_t*>(m_p);
    case Width::None: break;
  }
  return 0;
}

// The stored value is truncated to the field's width: 300 written to a U8 field holds 44.
void ValueRef::Set(std::int32_t v) const {
  if (!m_p) return;
  switch (m_width) {
    case Width::S8: *static_cast<std::int8_t*>(m_p) = static_cast<std::int8_t>(v); break;
    case Width::U8: *static_cast<std::uint8_t*>(m_p) = static_cast<std::uint8_t>(v); break;
    case Width::S16: *static_cast<std::int16_t*>(m_p) = static_cast<std::int16_t>(v); break;
    case Width::S32: *static_cast<std::int32_t*>(m_p) = v; break;
    case Width::None: break;
  }
}

// Operators 0..5 compare, 6 tests divisibility and 7 tests its opposite, using |x|. For example, x
// = -9 and y = 3 gives 9 % 3 = 0, so 6 is true. With y = 0, 6 is true and 7 is false. Unknown
// operators give 0.
int CompareByOperator(std::int32_t x, std::int32_t y, int op) {
  // |x| and the remainder in 64 bits: |INT_MIN| and INT_MIN mod -1 are fine there.
  const std::int64_t ax = x < 0 ? -static_cast<std::int64_t>(x) : x;
  switch (op) {
    case 0: return x == y;
    case 1: return x != y;
    case 2: return x >= y;
    case 3: return x <= y;
    case 4: return x > y;
    case 5: return x < y;
    case 6: return y == 0 || ax % y == 0;
    case 7: return y != 0 && ax % y != 0;
    default: return 0;
  }
}

// Both sides are narrowed first, so 200 and -56 compare as equal bytes.
int CompareBytesByOperator(std::int32_t x, std::int32_t y, int op) {
  return CompareByOperator(static_cast<std::int8_t>(x), static_cast<std::int8_t>(y), op);
}

int CompareShortsByOperator(std::int32_t x, std::int32_t y, int op) {
  return CompareByOperator(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), op);
}

std::int32_t Clamp64(std::int64_t value, std::int32_t low, std::int32_t high) {
  if (value < low) return low;
  if (value > high) return high;
  return static_cast<std::int32_t>(value);
}

// Computes a*b/100; with rounding, halves go away from zero. For 7 and 50: 3.5 becomes 4 rounded
// or 3 truncated, and -3.5 becomes -4. The result saturates at the int32 limits.
std::int32_t PercentOf(std::int32_t a, std::int32_t b, int rounding) {
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  double r;
  if (b < 0)
    r = -(static_cast<double>(-product) * 0.01);
  else
    r = static_cast<double>(product) * 0.01;
  if (rounding != 0) r = r >= 0 ? r + 0.5 : r - 0.5;
  r = std::trunc(r);
  if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

std::int32_t Clamp(std::int32_t& value, std::int32_t low, std::int32_t high) {
  if (value < low) value = low;
  if (value > high) value = high;
  return value;
}

// Operators 0..6 are set, add, subtract, multiply, divide, remainder and percent. Division or
// remainder by 0, or an unknown operator, leaves v as it was. The result is clamped into
// low..high, so with high = INT32_MAX, adding 2e9 to 2e9 stores INT32_MAX. Division truncates: -7
// / 2 gives -3.
std::int32_t ApplyOperator(std::int32_t& v, std::int32_t a, int op, std::int32_t low, std::int32_t high) {
  std::int64_t r = v;
  switch (op) {
    case 0: r = a; break;
    case 1: r = static_cast<std::int64_t>(v) + a; break;
    case 2: r = static_cast<std::int64_t>(v) - a; break;
    case 3: r = static_cast<std::int64_t>(v) * a; break;
    case 4:
      if (a != 0) r = static_cast<std::int64_t>(v) / a;
      break;
    case 5:
      if (a != 0) r = static_cast<std::int64_t>(v) % a;
      break;
    case 6: r = PercentOf(v, a, 1); break;
    default: break;
  }
  v = Clamp64(r, low, high);
  return v;
}

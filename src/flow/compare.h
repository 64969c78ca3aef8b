// The comparison, percentage, clamp and operator helpers shared by the
// conditions, the status operations and the parameter arrangement.
#pragma once
#include <cstdint>

class Condition;

// The eight comparison operators: 0 =, 1 !=, 2 >=, 3 <=, 4 >, 5 <,
// 6 divisible (y = 0 or |x| mod y = 0), 7 not divisible (y != 0 and |x| mod y != 0).
// Any other operator never holds.
int CompareByOperator(std::int32_t x, std::int32_t y, int op);
// The same with x and y taken as signed bytes / int16 first.
int CompareBytesByOperator(std::int32_t x, std::int32_t y, int op);
int CompareShortsByOperator(std::int32_t x, std::int32_t y, int op);

// a x b x 0.01; for b < 0 formed as -((-(a x b)) x 0.01). rounding != 0:
// half away from zero, else truncation. The product is taken in 64 bits and
// the result saturates to the int32 range.
std::int32_t PercentOf(std::int32_t a, std::int32_t b, int rounding);

std::int32_t Clamp(std::int32_t& value, std::int32_t low, std::int32_t high);
// Clamps a 64-bit value into low..high.
std::int32_t Clamp64(std::int64_t value, std::int32_t low, std::int32_t high);

// The seven operators of arrangements and status operations: 0 set, 1 add,
// 2 subtract, 3 multiply, 4 divide (nothing by 0), 5 remainder (nothing by
// 0), 6 percent (rounded); other operators leave v. Then v is clamped to
// low..high. Sums and products are formed in 64 bits, so an overflow
// saturates at the bound it went past.
std::int32_t ApplyOperator(std::int32_t& v, std::int32_t a, int op, std::int32_t low, std::int32_t high);

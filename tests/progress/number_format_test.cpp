/*
 * Checks FormatNumber, CountDigits and FormatTime against fixed tables. A width pads on the left
 * with spaces, or with zeros when the zero flag is set, and the plus flag puts '+' before
 * non-negative values. A value wider than its width is printed whole, never cut. FormatTime reads
 * its input as hundredths of a second, so 12345 is 2 minutes and 3.45 seconds.
 */
#include <gtest/gtest.h>

#include <climits>

#include "progress/number_format.h"

TEST(FormatNumber, Table) {
  struct Case {
    // The sign sits outside the width, so -42 at width 3 with zeros gives -042 and -5 at width 3
    // with spaces gives "-  5".
    int value, width, zero, plus;
    const char* want;
  } cases[] = {
      {5, 3, 0, 0, "  5"},     {-42, 3, 1, 0, "-042"}, {1234, 2, 1, 0, "1234"}, {0, 0, 0, 0, "0"},
      {0, 3, 0, 0, "  0"},     {7, 2, 1, 0, "07"},     {7, 3, 1, 1, "+007"},    {0, 1, 0, 1, "+0"},
      {-5, 3, 0, 1, "-  5"},   {100, 5, 0, 0, "  100"}, {INT_MIN, 0, 0, 0, "-2147483648"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatNumber(c.value, c.width, c.zero, c.plus), c.want) << c.value << " w" << c.width;
  }
}

TEST(FormatNumber, CountDigitsIgnoresSign) {
  EXPECT_EQ(CountDigits(0), 1);
  EXPECT_EQ(CountDigits(9), 1);
  EXPECT_EQ(CountDigits(10), 2);
  EXPECT_EQ(CountDigits(-999999), 6);
  EXPECT_EQ(CountDigits(INT_MAX), 10);
  EXPECT_EQ(CountDigits(INT_MIN), 10);
}

TEST(FormatTime, Table) {
  EXPECT_EQ(FormatTime(12345), "02:03.45");
  EXPECT_EQ(FormatTime(59999), "09:59.99");
  EXPECT_EQ(FormatTime(600000), "100:00.00");
  EXPECT_EQ(FormatTime(0), "00:00.00");
  EXPECT_EQ(FormatTime(-150), "00:-01.-50");  // each negative part gets its own sign
}


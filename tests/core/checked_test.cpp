/*
 * Tests the bounds-checked containers. An out-of-range or negative index returns the first
 * element, or a zeroed fallback when the container is empty. It also writes a report line giving
 * the index, the element count and the element size, sets g_bQuit and posts WM_CLOSE.
 */
#include <gtest/gtest.h>

#include "core/checked.h"
#include "core/report.h"
#include "tests/support/testkit.h"

namespace {
struct Big {
  char bytes[300] = {};
  int value = 0;
};
}  // namespace

TEST(Checked, ArrayBadIndex) {
  testkit::ScratchDir dir;
  CheckedArray<std::int32_t> a{10, 20, 30};
  EXPECT_EQ(&a.At(3), &a.At(0));
  EXPECT_EQ(a.At(-1), 10);
  auto lines = testkit::ReportLines();
  ASSERT_EQ(lines.size(), 2u);
  // The line names the index, then 3 elements of 4 bytes each.
  EXPECT_EQ(lines[0], "err V[3] ( 3 , 4 )");
  EXPECT_EQ(lines[1], "err V[-1] ( 3 , 4 )");
  EXPECT_EQ(g_bQuit, 1);
  EXPECT_FALSE(testkit::Host().Posted().empty());
  EXPECT_EQ(testkit::Host().Posted().back().message, platform::WM_CLOSE);
}

TEST(Checked, EmptyContainersGiveTheFallback) {
  testkit::ScratchDir dir;
  CheckedArray<int> empty;
  int& f1 = empty.At(0);
  EXPECT_EQ(f1, 0);
  CheckedList<Big> list;
  list.push_back({});
  list.push_back({});
  Big& fb = list.At(5);
  // 0 - 1 is -1, and it lands on the same element as index 5.
  EXPECT_EQ(&fb, &list.At(0 - 1));
  EXPECT_EQ(fb.value, 0);
  EXPECT_EQ(testkit::ReportLines()[1], "err L[5] ( 2 , 304 )");
}

TEST(Checked, AssignAndFill) {
  CheckedArray<int> five{1, 2, 3, 4, 5}, two{7, 8};
  CheckedArray<int> a = two;
  a.Assign(five);
  EXPECT_EQ(a, five);
  a.Assign(two);
  EXPECT_EQ(a, two);
  CheckedArray<std::uint8_t> bytes(4);
  bytes.Fill(9);
  EXPECT_EQ(bytes, (CheckedArray<std::uint8_t>{9, 9, 9, 9}));
}

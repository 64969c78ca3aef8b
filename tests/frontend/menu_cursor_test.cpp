#include <gtest/gtest.h>

#include "frontend/menu_cursor.h"

namespace {

constexpr int L = 1, R = 2, U = 4, D = 8;

TEST(MenuCursor, PushPopKeepTheStackAndTheParentPosition) {
  cMenuCursor c;
  c.Current() = {1, 2, 30, 40};
  for (int mode : {0, 1, 2}) {
    c.Pop(mode);  // a single state: nothing happens
    EXPECT_EQ(c.Depth(), 1);
    EXPECT_EQ(c.Current().row, 2);
  }
  EXPECT_EQ(c.Parent(), nullptr);
  c.Push(1);
  EXPECT_EQ(c.Current().x, 30);
  EXPECT_EQ(c.Current().row, 2);
  ASSERT_NE(c.Parent(), nullptr);
  c.Push(0);
  EXPECT_EQ(c.Current().row, 0);
  EXPECT_EQ(c.Current().x, 0);
  c.Current() = {5, 6, 7, 8};
  c.Pop(2);  // the state below takes the removed values
  EXPECT_EQ(c.Current().y, 8);
  c.Current().row = 9;
  c.Push(0);
  c.Pop(1);  // the position from before the push comes back
  EXPECT_EQ(c.Current().row, 9);
  c.Push(0);
  c.Pop(0);
  EXPECT_EQ(c.Current().row, 0);
  c.Push(0);
  c.Push(0);
  c.Reset();
  EXPECT_EQ(c.Depth(), 1);
  EXPECT_EQ(c.Current().row, 0);
  EXPECT_EQ(c.Current().column, 0);
}

TEST(MenuCursor, GridWrapsRowsAndColumns) {
  struct Case {
    int column, row, keys, cols, rows, wantColumn, wantRow;
  } cases[] = {
      {0, 0, U, 1, 4, 0, 3}, {0, 3, D, 1, 4, 0, 0}, {0, 1, L, 1, 4, 0, 1}, {0, 1, R, 1, 4, 0, 1},
      {0, 0, L | U, 3, 2, 2, 1}, {2, 1, R | D, 3, 2, 0, 0}, {1, 1, L | R, 3, 3, 0, 1},  // left wins
      {0, 5, 0, 1, 3, 0, 0},  // a row beyond the last wraps to the top on the first move
      {1, 1, U, -1, 3, 1, 1},  // negative size: nothing
  };
  for (const Case& c : cases) {
    cMenuCursor m;
    m.Current().column = c.column;
    m.Current().row = c.row;
    m.MoveGrid(c.keys, 100, 200, 10, 32, c.cols, c.rows);
    EXPECT_EQ(m.Current().column, c.wantColumn) << c.column << "," << c.row << " keys " << c.keys;
    EXPECT_EQ(m.Current().row, c.wantRow) << c.column << "," << c.row << " keys " << c.keys;
    if (c.cols >= 0) {
      EXPECT_EQ(m.Current().x, 100 + 10 * c.wantColumn);
      EXPECT_EQ(m.Current().y, 200 + 32 * c.wantRow);
    }
  }
}

TEST(MenuCursor, ListScrollsPagesAndClamps) {
  cMenuCursor m;
  int first = 0;
  for (int i = 0; i < 9; ++i) m.MoveList(D, 1, &first, 160, 16, 50, 10, 25, 1, 0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(m.Current().row, 9);
  EXPECT_EQ(m.Current().y, 160 + 9 * 16);
  m.MoveList(D, 1, &first, 160, 16, 50, 10, 25, 1, 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(m.Current().row, 10);
  EXPECT_EQ(m.Current().x, 50);

  // Page jumps: one page is visible - 1 entries.
  m.Reset();
  first = 0;
  const int wantFirst[3] = {9, 15, 15}, wantIndex[3] = {9, 18, 24};
  for (int i = 0; i < 3; ++i) {
    m.MoveList(R, 1, &first, 160, 16, 50, 10, 25, 1, 0);
    EXPECT_EQ(first, wantFirst[i]) << "jump " << i;
    EXPECT_EQ(m.Current().row, wantIndex[i]) << "jump " << i;
  }
  m.MoveList(L, 1, &first, 160, 16, 50, 10, 25, 1, 0);
  EXPECT_EQ(first, 6);
  EXPECT_EQ(m.Current().row, 15);
  first = 0;
  m.MoveList(L, 1, &first, 160, 16, 50, 10, 25, 1, 0);
  EXPECT_EQ(m.Current().row, 0);
  // Without page jumps left and right do nothing.
  m.MoveList(R, 1, &first, 160, 16, 50, 10, 25, 0, 0);
  EXPECT_EQ(m.Current().row, 0);

  // An empty list keeps index 0 and first 0.
  m.Reset();
  first = 0;
  for (int k : {U, D, L, R}) {
    m.MoveList(k, 1, &first, 0, 16, 0, 0, 0, 1, 1);
    EXPECT_EQ(m.Current().row, 0);
    EXPECT_EQ(first, 0);
  }

  // Wrap: up from the top goes to the last entry with the last page shown.
  m.Reset();
  first = 0;
  m.MoveList(U, 1, &first, 160, 16, 50, 10, 25, 0, 1);
  EXPECT_EQ(m.Current().row, 24);
  EXPECT_EQ(first, 15);
  m.MoveList(D, 1, &first, 160, 16, 50, 10, 25, 0, 1);
  EXPECT_EQ(m.Current().row, 0);
  EXPECT_EQ(first, 0);
  // Without wrap the top stays the top.
  m.MoveList(U, 1, &first, 160, 16, 50, 10, 25, 0, 0);
  EXPECT_EQ(m.Current().row, 0);
  EXPECT_EQ(first, 0);

  // Axis 0 moves the column and x, with the same keys.
  m.Reset();
  first = 0;
  m.MoveList(D, 0, &first, 40, 64, 300, 4, 8, 0, 0);
  EXPECT_EQ(m.Current().column, 1);
  EXPECT_EQ(m.Current().row, 0);
  EXPECT_EQ(m.Current().x, 40 + 64);
  EXPECT_EQ(m.Current().y, 300);
}

}  // namespace

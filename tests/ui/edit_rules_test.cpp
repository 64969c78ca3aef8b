/*
 * Checks the edit rules by table: each case feeds EditUpdate a text and selection as typed, the
 * last accepted text and whether Backspace is held or the text is being pushed, then compares the
 * text and selection it returns. A second test checks the line count, the line-length measure and
 * FitBytes.
 */
#include "ui/edit_rules.h"

#include <gtest/gtest.h>

namespace {

using ui::EditLimits;
using ui::EditUpdate;
using ui::EditUpdateInput;

struct Case {
  const char* name;
  EditLimits limits;
  std::string text;
  // Selections are byte offsets: after the wrap "0123456789\r\nA" the caret at 13 is 10 bytes, the
  // two-byte line break, then "A".
  int selStart, selEnd;
  std::string last;
  bool backspace, pushing;
  std::string wantText;
  int wantStart, wantEnd;
};

TEST(EditRules, Table) {
  // Fields as the cases use them: most lines (0 means no limit), most length per line, and whether
  // a double-byte character counts as one.
  const EditLimits bytes10{5, 10, false};
  const EditLimits name3{1, 3, true};
  const Case cases[] = {
      {"eleventh byte wraps, caret follows", bytes10, "0123456789A", 11, 11, "0123456789", false, false,
       "0123456789\r\nA", 13, 13},
      {"wrapped tail joins the next line", bytes10, "0123456789A\r\nXYZ", 11, 11, "0123456789\r\nXYZ", false, false,
       "0123456789\r\nAXYZ", 13, 13},
      {"paste with too many lines restores the last text", EditLimits{2, 10, false}, "a\r\nb\r\nc", 7, 7, "ab", false,
       false, "ab", 2, 2},
      {"no line limit: no wrap", EditLimits{0, 10, false}, "0123456789ABC", 13, 13, "", false, false,
       "0123456789ABC", 13, 13},
      {"backspace onto a full line is refused", bytes10, "0123456789ab", 10, 10, "0123456789\r\nab", true, false,
       "0123456789\r\nab", 10, 10},
      {"backspace onto a short line joins", bytes10, "01ab", 2, 2, "01\r\nab", true, false, "01ab", 2, 2},
      {"double-byte counts one: the fourth character is refused", name3, "あいうえ", 8, 8, "あいう", false, false,
       "あいう", 6, 6},
      {"three double-byte characters fit", name3, "あいう", 6, 6, "あい", false, false, "あいう", 6, 6},
      {"byte wrap never splits a pair", EditLimits{3, 3, false}, "abあ", 4, 4, "ab", false, false, "ab\r\nあ", 6, 6},
      {"pushing cuts an over-long text to the line limit", name3, "abcd\r\nef", 0, 0, "abcdef", false, true, "abc",
       0, 0},
      {"selection at a line feed moves past it", EditLimits{0, 0, false}, "ab\r\ncd", 3, 3, "", false, false,
       "ab\r\ncd", 4, 4},
      {"selection past the end is held to it", EditLimits{0, 0, false}, "ab", 9, 9, "", false, false, "ab", 2, 2},
  };
  for (const auto& c : cases) {
    EditUpdateInput in;
    in.now = {c.text, c.selStart, c.selEnd};
    in.lastAccepted = c.last;
    in.backspaceDown = c.backspace;
    in.pushing = c.pushing;
    const auto r = EditUpdate(c.limits, in);
    EXPECT_EQ(r.state.text, c.wantText) << c.name;
    // A pushed text has no selection to compare, and setSelection must be false for it.
    if (!c.pushing) {
      EXPECT_EQ(r.state.selStart, c.wantStart) << c.name;
      EXPECT_EQ(r.state.selEnd, c.wantEnd) << c.name;
    }
    EXPECT_EQ(r.setSelection, !c.pushing) << c.name;
  }
}

TEST(EditRules, MeasuresAndReadLimit) {
  // An empty text has no lines, not one.
  EXPECT_EQ(ui::EditLineCount(""), 0);
  EXPECT_EQ(ui::EditLineCount("a\r\nb"), 2);
  EXPECT_EQ(ui::EditLineLength({1, 3, true}, "aあ"), 2);
  EXPECT_EQ(ui::EditLineLength({1, 3, false}, "aあ"), 3);
  // A read buffer of 7 bytes (2 x 4 - 1 with the NUL) holds three double-byte characters.
  EXPECT_EQ(ui::FitBytes("あいうえ", 7), 6u);
  // Three bytes leave two after the NUL, and the pair after "a" would need three, so only "a" is
  // taken.
  EXPECT_EQ(ui::FitBytes("aあ", 3), 1u);
  EXPECT_EQ(ui::FitBytes("abc", 100), 3u);
}

}  // namespace

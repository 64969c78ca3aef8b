#include <gtest/gtest.h>

#include "platform/text.h"

// Literals in this file are Shift-JIS at run time; UTF-8 is spelled in bytes.
TEST(Text, ConvertsCodePage932BothWays) {
  struct Case {
    std::string sjis, utf8;
  } cases[] = {
      {"abc", "abc"},
      {"\x83\x5C", "\xE3\x82\xBD"},           // katakana so: trail byte is '\'
      {"\x81\x60", "\xEF\xBD\x9E"},           // wave dash as code page 932 maps it (U+FF5E)
      {"\x87\x40", "\xE2\x91\xA0"},           // circled one, only in code page 932
      {"\x8E\xA9\x8D\xEC", "\xE8\x87\xAA\xE4\xBD\x9C"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::SjisToUtf8(c.sjis), c.utf8) << c.utf8;
    EXPECT_EQ(platform::Utf8ToSjis(c.utf8), c.sjis) << c.utf8;
  }
  EXPECT_EQ(std::string("ソ"), "\x83\x5C");  // the build compiles literals as code page 932
}

TEST(Text, UnconvertibleBytesBecomeQuestionMarks) {
  EXPECT_EQ(platform::SjisToUtf8(std::string("a\x80" "b")), "a?b");
  EXPECT_EQ(platform::SjisToUtf8(std::string("a\x83")), "a?");  // lead byte cut off at the end
  EXPECT_EQ(platform::Utf8ToSjis("\xF0\x9F\x98\x80x"), "?x");   // no such character in code page 932
}

TEST(Text, LeadAndTrailRanges) {
  for (int c = 0; c < 256; ++c) {
    bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    bool trail = (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
    EXPECT_EQ(platform::IsSjisLead(static_cast<unsigned char>(c)), lead) << c;
    EXPECT_EQ(platform::IsSjisTrail(static_cast<unsigned char>(c)), trail) << c;
  }
}

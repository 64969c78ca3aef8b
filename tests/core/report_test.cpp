#include <gtest/gtest.h>

#include "core/report.h"
#include "tests/support/testkit.h"

TEST(Report, LinesEndInCrLfAndKeepPercent) {
  testkit::ScratchDir dir;
  EXPECT_TRUE(ReportPuts("a"));
  EXPECT_TRUE(ReportPrintf("%s", "b"));
  EXPECT_EQ(testkit::ReadFile(dir / "Report_Game.txt"), (std::vector<std::uint8_t>{'a', '\r', '\n', 'b', '\r', '\n'}));
  // A formatted text with a percent sign is shown as it stands.
  std::string name = "100%d.dat";
  ReportErrorBox("%s の読み込みに失敗しました！", name.c_str());
  EXPECT_EQ(testkit::ReportLines().back(), "100%d.dat の読み込みに失敗しました！");
  EXPECT_EQ(testkit::Host().Boxes().back().text, "100%d.dat の読み込みに失敗しました！");
  // Creating again empties the file.
  EXPECT_TRUE(ReportCreate("Report_Game.txt"));
  EXPECT_TRUE(testkit::ReportLines().empty());
}

TEST(Report, FatalPathsAreNeverSilent) {
  testkit::ScratchDir dir;
  SetEcLogPath(0, "EC_Game.txt");
  EcLogFatal(7, "scene %d failed", 3);
  EXPECT_EQ(g_bQuit, 1);
  EXPECT_EQ(testkit::ReportLines().back(), "scene 3 failed");
  EXPECT_EQ(testkit::Host().Posted().back().window, 7u);
  EXPECT_FALSE(std::filesystem::exists(dir / "EC_Game.txt"));
  DebugErrorBox("never shown");
  EXPECT_TRUE(testkit::Host().Boxes().empty());
  testkit::ResetQuit();
  OutOfMemoryExit();
  ASSERT_EQ(testkit::Host().Boxes().size(), 1u);
  EXPECT_EQ(testkit::Host().Boxes()[0].text, "メモリが不足しています！");
  EXPECT_EQ(testkit::Host().Boxes()[0].caption, "エラー");
  EXPECT_EQ(testkit::ReportLines().back(), "メモリが不足しています！");
  EXPECT_EQ(g_bQuit, 1);
  EXPECT_EQ(testkit::Host().Posted().back().message, platform::WM_CLOSE);
}

TEST(Report, BoxShownEvenWhenTheLineIsLost) {
  testkit::ScratchDir dir;
  std::filesystem::remove(dir / "Report_Game.txt");
  EXPECT_FALSE(ReportPuts("lost"));
  EXPECT_FALSE(ReportErrorBox("seen"));
  EXPECT_EQ(testkit::Host().Boxes().back().text, "seen");
}

// One event is one line: a name from a game's data holding a line feed or an
// escape cannot break the line or forge another; Shift-JIS text stays as it
// is, and the system's own line feeds end lines with CR LF like every line.
TEST(Report, ControlBytesOfDataAreEscaped) {
  testkit::ScratchDir dir;
  const std::string name = "bgm\\a\n[forged] line\x1b[2J\x7f.mid";
  ReportPrintf("%s の読み込みに失敗しました！", name.c_str());
  ReportPuts("tab\there");
  EcLogFatal(1, "%-6s|%.3s|%5c|%d", "\r", "ab\ncd", '\n', 7);
  ReportPrintf("first\nsecond %s", "ソ");  // "ソ" ends in 0x5C, a trail byte
  ReportErrorBox("%s", "box\x01");
  const std::vector<std::string> want = {
      "bgm\\a\\x0A[forged] line\\x1B[2J\\x7F.mid の読み込みに失敗しました！",
      "tab\\x09here",
      "\\x0D  |ab\\x0A| \\x0A|7",
      "first",
      "second ソ",
      "box\\x01",
  };
  EXPECT_EQ(testkit::ReportLines(), want);
  const auto bytes = testkit::ReadFile(dir / "Report_Game.txt");
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("first\r\nsecond"), std::string::npos);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "a line feed without CR at " << i;
    }
  }
  // The box shows the text as it is.
  EXPECT_EQ(testkit::Host().Boxes().back().text, "box\x01");
}

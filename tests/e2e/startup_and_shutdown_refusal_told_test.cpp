// A refused start tells the user why: on the terminal, one line naming what
// the report's refusal line names (an empty folder, a cut System.dat) with
// the reason the file was not read (cut, a loop of links, missing), and
// in its error box in a window, the path of the file with a backslash
// between its folder and its name, judged from a screenshot (Japanese faces
// draw the code 0x5C as a yen sign).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/text.h"
#include "tests/support/player_runs.h"
#include "tests/support/screen_shot.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"
#include "tests/support/windowed_player.h"

namespace fs = std::filesystem;
using platform::video::Frame;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

std::string Sjis(const char8_t* utf8) { return platform::Utf8ToSjis(reinterpret_cast<const char*>(utf8)); }

// The demo at root with its System.dat cut to 100 bytes.
void CutSystemData(const fs::path& root) {
  e2e::CopyDemo(root);
  auto bytes = testkit::ReadFile(root / "data/System.dat");
  ASSERT_GT(bytes.size(), 100u);
  bytes.resize(100);
  e2e::ReplaceFile(root / "data/System.dat", bytes);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

}  // namespace

// Headless, so nobody sees the box: standard error holds one line, and it
// names what the report's refusal line names, with the reason the reader's
// line gave, as a UTF-8 terminal reads it.
TEST(StartupAndShutdown, ARefusedStartTellsTheTerminalWhyOnOneLine) {
  enum class Damage { None, Cut, LinkLoop, Missing };
  struct Case {
    const char* name;
    Damage damage;
    const char* refusal;  // what the report's "start-up refused: ..." names
    const char* why;      // and the terminal adds
  } cases[] = {
      {"an empty folder", Damage::None, "the data folder from the default folder", ""},
      {"System.dat cut to 100 bytes", Damage::Cut, "data\\System.dat", " (damaged file: ends early at byte 100)"},
      {"System.dat a loop of links", Damage::LinkLoop, "data\\System.dat", " (Too many levels of symbolic links)"},
      {"no System.dat", Damage::Missing, "data\\System.dat", " (no such file)"},
  };
  testkit::ScratchDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = dir / ("game" + std::to_string(n++));
    fs::create_directories(root);
    switch (c.damage) {
      case Damage::None:
        break;
      case Damage::Cut:
        CutSystemData(root);
        break;
      case Damage::LinkLoop:
        e2e::CopyDemo(root);
        fs::remove(root / "data/System.dat");
        fs::create_symlink("loop2", root / "data/System.dat");
        fs::create_symlink("System.dat", root / "data/loop2");
        break;
      case Damage::Missing:
        e2e::CopyDemo(root);
        fs::remove(root / "data/System.dat");
        break;
    }
    std::string err;
    const shelltest::ProcessResult r = shelltest::RunProcessWithStderr(
        {kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", "5"}, {e2e::RuntimeEnv(root)}, 60000,
        &err);
    ASSERT_TRUE(r.exited) << e2e::Describe(r);
    EXPECT_EQ(r.exitCode, 1);
    const std::string refused = std::string("start-up refused: ") + c.refusal;
    ASSERT_TRUE(e2e::AnyLineHas(e2e::ReportLinesOf(root), refused)) << "the report names another step";
    const std::vector<std::string> lines = Lines(err);
    ASSERT_EQ(lines.size(), 1u) << err;
    EXPECT_EQ(lines[0], "morvane-player: the game did not start: " + refused + c.why +
                            " (see Report_Game.txt in the game folder)");
  }
}

// The box of a start refused for a cut System.dat, in a window: the shot
// shows the box our painter draws for the same text with a slash, but for
// one character's cell, whose ink runs from its top left to its bottom
// right: a backslash (a yen sign's ink is upright and symmetric, a slash's
// runs the other way).
TEST(StartupAndShutdown, XvfbAnErrorBoxShowsThePathSeparatorAsABackslash) {
  if (!shelltest::ProgramExists("Xvfb") || !shelltest::ProgramExists("xdotool") || !shelltest::ProgramExists("xwd"))
    GTEST_SKIP() << "Xvfb, xdotool or xwd is not installed";
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  CutSystemData(root);
  const Frame slashed =
      testkit::PaintedBox(Sjis(u8"data/System.dat の読み込みに失敗…"), Sjis(u8"エラー"), platform::MB_OK);
  const testkit::DrawnBox box = testkit::DrawnBoxOver(slashed, 0xFF000000u);
  ASSERT_TRUE(box.found);
  auto ink = [](std::uint32_t argb) {  // black text on the face 0xF0F0F0
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return std::max(0, 0xF0 - (r + g + b) / 3);
  };
  // "" when the shot shows the box with a backslash; else what it shows.
  auto judge = [&](const Frame& shot) -> std::string {
    if (shot.width != 640 || shot.height != 480) return "a window of " + std::to_string(shot.width) + " x " +
                                                         std::to_string(shot.height);
    int left = 640, right = -1, top = 480, bottom = -1;
    for (int y = box.top; y < box.bottom; ++y)
      for (int x = box.left; x < box.right; ++x)
        if ((shot.At(x, y) & 0xFFFFFFu) != (slashed.At(x, y) & 0xFFFFFFu)) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    if (right < 0) return "the box with a slash";
    if (right - left >= 12 || bottom - top >= 16)
      return "a box that differs over " + std::to_string(right - left + 1) + " x " +
             std::to_string(bottom - top + 1) + " pixels, more than one character";
    // The correlation of the ink's columns and rows in that cell.
    double w = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) {
        const double k = ink(shot.At(x, y));
        w += k, sx += k * x, sy += k * y, sxx += k * x * x, syy += k * y * y, sxy += k * x * y;
      }
    if (w <= 0) return "an empty cell";
    const double vx = sxx / w - (sx / w) * (sx / w), vy = syy / w - (sy / w) * (sy / w);
    const double cov = sxy / w - (sx / w) * (sy / w);
    const double corr = vx > 0 && vy > 0 ? cov / std::sqrt(vx * vy) : 0;
    if (corr < 0.5) return "a separator whose ink does not run down to the right (correlation " +
                           std::to_string(corr) + ")";
    return "";
  };
  shelltest::XvfbServer x("800x600x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  e2e::WindowedPlayer player(root, x, {kPlayer, "-C", root.string(), "--assume-active"},
                             {e2e::RuntimeEnv(root), std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP});
  ASSERT_TRUE(player.FindWindow(60000)) << "no window";
  std::string last;
  EXPECT_TRUE(player.WaitForPicture(60000, judge, &last)) << "the box shows " << last;
  player.Xdotool({"mousemove", "--window", "WINDOW", "5", "5", "key", "Return"});
  EXPECT_EQ(player.Ends(30000), 1);
}

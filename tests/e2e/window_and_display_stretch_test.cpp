// The picture fills the window: a freely sized window ("WindowMode" 2)
// resized by the user to 1000 x 700, and a window of whole zooms given a
// stored size of 1280 x 480, show the whole 640 x 480 picture stretched
// over the window with no border, judged from screenshots; the quit
// question asked by the window's close is drawn stretched the same way,
// and clicks near the corners of its buttons, where the stretched window
// shows them, answer No (the game plays on) and then Yes (the player ends
// in order, keeping the window's size).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/messages.h"
#include "shell/boot_records.h"
#include "tests/support/player_runs.h"
#include "tests/support/screen_shot.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"
#include "tests/support/windowed_player.h"
#include "ui/dialog.h"

namespace fs = std::filesystem;
using platform::video::Frame;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;
const std::string kWindowClose = MORVANE_WINDOW_CLOSE_PATH;

// The back-buffer pixel under the middle of a window pixel, for a picture
// stretched over a window `size` pixels long.
int Under(int at, int size, int picture) { return (2 * at + 1) * picture / (2 * size); }
// The window pixel at the middle of a back-buffer pixel.
int Over(int at, int size, int picture) { return (2 * at + 1) * size / (2 * picture); }

// Whole black rows or columns along each edge of a shot: the border a
// picture that does not fill the window leaves.
std::string BlackBorder(const Frame& shot) {
  auto blackColumn = [&](int x) {
    for (int y = 0; y < shot.height; ++y)
      if ((shot.At(x, y) & 0xFFFFFFu) != 0) return false;
    return true;
  };
  auto blackRow = [&](int y) {
    for (int x = 0; x < shot.width; ++x)
      if ((shot.At(x, y) & 0xFFFFFFu) != 0) return false;
    return true;
  };
  int left = 0, right = 0, top = 0, bottom = 0;
  while (left < shot.width && blackColumn(left)) ++left;
  while (right < shot.width - left && blackColumn(shot.width - 1 - right)) ++right;
  while (top < shot.height && blackRow(top)) ++top;
  while (bottom < shot.height - top && blackRow(shot.height - 1 - bottom)) ++bottom;
  return "black border left " + std::to_string(left) + ", right " + std::to_string(right) + ", top " +
         std::to_string(top) + ", bottom " + std::to_string(bottom) + " px";
}

// "" when the shot is the window of width x height showing `want` (the
// 640 x 480 picture) stretched over all of it: every pixel shows the
// picture's pixel under it or one beside it (where the renderer rounds
// otherwise). With `only`, just the pixels that show the inside of that
// part of the picture are judged. Else how many differ, the first, and
// the border.
std::string StretchMismatch(const Frame& shot, const Frame& want, int width, int height,
                            const testkit::DrawnBox* only = nullptr) {
  if (shot.width != width || shot.height != height)
    return "the window is " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
  std::ostringstream why;
  int bad = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int sx = Under(x, width, want.width), sy = Under(y, height, want.height);
      if (only && (sx <= only->left || sy <= only->top || sx >= only->right - 1 || sy >= only->bottom - 1)) continue;
      const std::uint32_t got = shot.At(x, y) & 0xFFFFFFu;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          const int px = sx + dx, py = sy + dy;
          near = px >= 0 && py >= 0 && px < want.width && py < want.height && (want.At(px, py) & 0xFFFFFFu) == got;
        }
      if (near) continue;
      if (bad++ == 0)
        why << "first at (" << x << "," << y << "): " << std::hex << got << " want " << (want.At(sx, sy) & 0xFFFFFFu)
            << std::dec;
    }
  }
  if (bad) why << "; " << bad << " of " << width * height << " pixels differ; " << BlackBorder(shot);
  return why.str();
}

// The headless frame as a screen frame.
Frame ScreenOf(const e2e::Frame& f) {
  Frame s;
  s.width = f.width;
  s.height = f.height;
  s.argb.resize(f.pixels.size());
  for (std::size_t i = 0; i < f.pixels.size(); ++i) s.argb[i] = 0xFF000000u | f.pixels[i];
  return s;
}

// The question boxes the dialog log names so far.
int BoxesShown(const fs::path& log) {
  int n = 0;
  for (const auto& l : e2e::LinesOf(log)) n += l.substr(0, l.find('\t')) == std::to_string(ui::kBoxDialogId);
  return n;
}

int CountOf(const fs::path& trace, const std::string& prefix) {
  int n = 0;
  for (const auto& l : e2e::LinesOf(trace)) n += l.rfind(prefix, 0) == 0;
  return n;
}

// Window.dat's client width and height.
std::pair<int, int> StoredSize(const fs::path& root) {
  std::pair<int, int> size{0, 0};
  const fs::path previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  WindowPlacement p;
  if (p.Load(WindowPlacementPath)) size = {p.m_nWidth, p.m_nHeight};
  platform::SetWorkRoot(previous);
  return size;
}

struct StretchCase {
  const char* name;
  const char* ini;     // added to the demo's System.ini
  bool stored;         // the size comes from Window.dat (else xdotool resizes the window)
  int width, height;   // the client size
};

// In a window, whatever its size, the picture fills it: no border, every
// pixel of the title stretched over the window. On the world map the
// window's close asks the quit question, drawn stretched the same way, and
// its buttons take clicks where they are shown, near their corners (a
// mapping a few pixels off the stretch misses them): No, and the game plays
// on; asked again, Yes ends it in order, keeping the window's size.
TEST(WindowAndDisplay, XvfbThePictureIsStretchedOverTheWholeWindowAndItsDialogsTakeClicksThere) {
  if (e2e::WindowToolsMissing(kWindowClose)) GTEST_SKIP() << "Xvfb, xdotool, xwd or the X client library is not installed";
  const std::vector<StretchCase> cases = {
      {"mode 2 resized to 1000 x 700", "Direct3D=1\nWindowMode=2\n", false, 1000, 700},
      {"mode 1 stored as 1280 x 480", "Direct3D=0\nWindowMode=1\n", true, 1280, 480},
  };
  testkit::ScratchDir dir;
  // The title as the game draws it (it stays still once it has faded in).
  const fs::path headless = dir / "headless";
  e2e::CopyDemo(headless);
  const auto ran = e2e::RunAll({e2e::FrameDumpRun(headless, 200)}, 1);
  e2e::ExpectCleanRun(headless, ran[0]);
  const Frame title = ScreenOf(e2e::WholeFrameOf(headless));
  ASSERT_EQ(title.width, 640);
  // The question as our painter draws it, and where.
  const Frame painted = testkit::PaintedBox("終了しますか？\n", "終了確認", platform::MB_YESNO);
  const testkit::DrawnBox box = testkit::DrawnBoxOver(painted, 0xFF000000u);
  ASSERT_TRUE(box.found);
  // Yes is the first button, left of the middle; No the second, right of
  // it: each is clicked near its corner farthest from the window's middle.
  const testkit::Point yes = testkit::BoxButtonCorner(painted, 0, 2, -1, 1);
  const testkit::Point no = testkit::BoxButtonCorner(painted, 1, 2, 1, 1);

  for (const StretchCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = dir / (c.stored ? "stored" : "resized");
    e2e::CopyDemo(root);
    e2e::AddIniLines(root, c.ini);
    if (c.stored) {
      const fs::path previous = platform::WorkRoot();
      platform::SetWorkRoot(root);
      WindowPlacement p;
      p.m_nWidth = c.width;
      p.m_nHeight = c.height;
      fs::create_directories(root / "user_data");
      EXPECT_TRUE(p.Save(WindowPlacementPath));
      platform::SetWorkRoot(previous);
    }
    shelltest::XvfbServer x("1600x1200x24");
    ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
    const fs::path trace = root / "trace.txt", dialogs = root / "dialogs.txt";
    e2e::WindowedPlayer player(root, x,
                               {kPlayer, "-C", root.string(), "--assume-active", "--frames", "100000", "--trace",
                                trace.string()},
                               {e2e::RuntimeEnv(root), "MORVANE_TEST_DIALOG_LOG=" + dialogs.string(),
                                std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP});
    ASSERT_TRUE(player.FindWindow(60000)) << "no window";
    if (!c.stored) player.Xdotool({"windowsize", "WINDOW", std::to_string(c.width), std::to_string(c.height)});
    std::string last;
    EXPECT_TRUE(player.WaitForPicture(
        60000, [&](const Frame& shot) { return StretchMismatch(shot, title, c.width, c.height); }, &last))
        << "the title does not fill the window: " << last;

    // Keys go to the window under the pointer (no window manager). Each
    // waits for frames the game shows.
    auto frames = [&](int n) {
      const int now = CountOf(trace, "shown ");
      EXPECT_TRUE(e2e::WindowedPlayer::Until(60000, [&] { return CountOf(trace, "shown ") >= now + n; }))
          << "the game did not show " << n << " frames";
    };
    auto press = [&](const char* key) {
      player.Xdotool({"keydown", key});
      frames(4);
      player.Xdotool({"keyup", key});
      frames(40);
    };
    player.Xdotool({"mousemove", "--window", "WINDOW", "20", "20"});
    // A new game on slot 1: the world map.
    press("z");
    press("z");
    frames(60);
    auto asks = [&](int n) {
      player.Run(kWindowClose, {"WINDOW"});
      return e2e::WindowedPlayer::Until(60000, [&] { return BoxesShown(dialogs) >= n; });
    };
    auto drawn = [&] {
      return player.WaitForPicture(
          30000, [&](const Frame& shot) { return StretchMismatch(shot, painted, c.width, c.height, &box); }, &last);
    };
    auto click = [&](const testkit::Point& p) {
      player.Xdotool({"mousemove", "--window", "WINDOW", std::to_string(Over(p.x, c.width, 640)),
                      std::to_string(Over(p.y, c.height, 480)), "click", "1"});
    };
    ASSERT_TRUE(asks(1)) << "no quit question";
    EXPECT_TRUE(drawn()) << "the question is not drawn stretched over the window: " << last;
    click(no);
    ASSERT_TRUE(e2e::WindowedPlayer::Until(30000, [&] { return CountOf(trace, "quit-answer no") == 1; }))
        << "a click on No where the window shows it did not answer";
    frames(30);
    ASSERT_TRUE(asks(2)) << "no second quit question";
    EXPECT_TRUE(drawn()) << last;
    click(yes);
    EXPECT_EQ(player.Ends(60000), 0) << "a click on Yes where the window shows it did not end the game";
    EXPECT_EQ(CountOf(trace, "quit-answer yes"), 1);
    EXPECT_EQ(StoredSize(root), std::make_pair(c.width, c.height)) << "the window's size was not kept";
  }
}
// A freely sized window ("WindowMode" 2) opens at the size it was left
// at, however small: a stored 100 x 80 is the window's real size under the
// X server, the picture is drawn in it, and a close keeps that size.
TEST(WindowAndDisplay, XvfbAFreelySizedWindowOpensAtItsStoredSize) {
  if (e2e::WindowToolsMissing(kWindowClose)) GTEST_SKIP() << "Xvfb, xdotool, xwd or the X client library is not installed";
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  e2e::CopyDemo(root);
  e2e::AddIniLines(root, "Direct3D=1\nWindowMode=2\n");
  {
    const fs::path previous = platform::WorkRoot();
    platform::SetWorkRoot(root);
    WindowPlacement p;
    p.m_nX = 40;
    p.m_nY = 30;
    p.m_nWidth = 100;
    p.m_nHeight = 80;
    fs::create_directories(root / "user_data");
    EXPECT_TRUE(p.Save(WindowPlacementPath));
    platform::SetWorkRoot(previous);
  }
  shelltest::XvfbServer x("1600x1200x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  e2e::WindowedPlayer player(root, x, {kPlayer, "-C", root.string(), "--assume-active", "--frames", "100000"},
                             {e2e::RuntimeEnv(root), std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP});
  ASSERT_TRUE(player.FindWindow(60000)) << "no window";
  std::string last;
  EXPECT_TRUE(player.WaitForPicture(
      60000,
      [](const Frame& shot) -> std::string {
        if (shot.width != 100 || shot.height != 80)
          return "the window is " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
        for (const std::uint32_t px : shot.argb)
          if ((px & 0xFFFFFFu) != 0) return "";
        return "the window is black";
      },
      &last))
      << last;
  // On the title the window's close ends the game unasked.
  player.Run(kWindowClose, {"WINDOW"});
  EXPECT_EQ(player.Ends(60000), 0);
  EXPECT_EQ(StoredSize(root), std::make_pair(100, 80)) << "the window's size was not kept";
}


// The luminance of a pixel (0 to 255 times 3).
int Lum(std::uint32_t argb) { return ((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF); }

// The one-pixel upright lines of `ref` (640 x 480) inside `area` (such as
// the white left edges of buttons): a column where, over at least 12 rows
// in a row, the pixel stands out from its left and right neighbours alike (which match each other and the pixels beyond
// them: a line alone on a plain face). Each as its column, middle row and
// how far it stands out (signed).
struct Line {
  int x, y, d;
};
std::vector<Line> UprightLines(const Frame& ref, const testkit::DrawnBox& area) {
  std::vector<Line> lines;
  for (int x = std::max(2, area.left); x < std::min(ref.width - 2, area.right); ++x) {
    int run = 0, sign = 0;
    for (int y = area.top; y <= area.bottom && y < ref.height; ++y) {
      const int l = Lum(ref.At(x - 1, y)), r = Lum(ref.At(x + 1, y)), c = Lum(ref.At(x, y));
      const bool alone = std::abs(l - r) <= 6 && std::abs(Lum(ref.At(x - 2, y)) - l) <= 6 &&
                         std::abs(Lum(ref.At(x + 2, y)) - r) <= 6 && std::abs(c - l) >= 30;
      const int s = !alone ? 0 : c > l ? 1 : -1;
      if (s != 0 && s == sign) {
        ++run;
        continue;
      }
      if (run >= 12) lines.push_back({x, y - 1 - run / 2, Lum(ref.At(x, y - 1 - run / 2)) - Lum(ref.At(x - 1, y - 1 - run / 2))});
      run = s != 0 ? 1 : 0;
      sign = s;
    }
  }
  return lines;
}

// A window smaller than the picture keeps its one-pixel lines: the
// replay-save box, shown in a 640 x 480 window and then in one resized to
// 500 x 1000 (narrower than the picture, taller), shows every upright line
// of its buttons and frames (a column that stands out from the face beside
// it, as it did at the picture's size), not a face where a line was.
TEST(WindowAndDisplay, XvfbAWindowNarrowerThanThePictureKeepsItsOnePixelLines) {
  if (e2e::WindowToolsMissing(kWindowClose)) GTEST_SKIP() << "Xvfb, xdotool, xwd or the X client library is not installed";
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  e2e::CopyDemo(root);
  e2e::AddIniLines(root, "Direct3D=1\nWindowMode=2\nReplay_On=2\n");
  {
    const fs::path previous = platform::WorkRoot();
    platform::SetWorkRoot(root);
    WindowPlacement p;
    p.m_nWidth = 640;
    p.m_nHeight = 480;
    fs::create_directories(root / "user_data");
    EXPECT_TRUE(p.Save(WindowPlacementPath));
    platform::SetWorkRoot(previous);
  }
  testkit::WriteText(root / "keys.txt", "1\n120 F1\n121\n");
  shelltest::XvfbServer x("1600x1200x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  const fs::path dialogs = root / "dialogs.txt";
  e2e::WindowedPlayer player(root, x,
                             {kPlayer, "-C", root.string(), "--assume-active", "--frames", "100000", "--keys",
                              (root / "keys.txt").string(), "data/levx/Stage01.levx"},
                             {e2e::RuntimeEnv(root), "MORVANE_TEST_DIALOG_LOG=" + dialogs.string(),
                              std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP});
  ASSERT_TRUE(player.FindWindow(60000)) << "no window";
  ASSERT_TRUE(e2e::WindowedPlayer::Until(60000, [&] {
    for (const auto& l : e2e::LinesOf(dialogs))
      if (l.substr(0, l.find('\t')) == "105") return true;
    return false;
  })) << "the replay-save box did not open";
  // The box as the picture shows it: two shots alike in a row.
  const int w = ui::DuToPxX(290), h = ui::DuToPxY(170);
  const testkit::DrawnBox area{320 - w / 2, 240 - h / 2, 320 - w / 2 + w, 240 - h / 2 + h, true};
  Frame ref, before;
  std::string last;
  ASSERT_TRUE(player.WaitForPicture(
      60000,
      [&](const Frame& shot) -> std::string {
        if (shot.width != 640 || shot.height != 480) return "a window of " + std::to_string(shot.width);
        const bool same = shot == before;
        before = shot;
        if (!same) return "a picture still changing";
        ref = shot;
        return "";
      },
      &last))
      << last;
  const std::vector<Line> lines = UprightLines(ref, area);
  ASSERT_GE(lines.size(), 3u) << "the box shows too few upright lines to judge";
  player.Xdotool({"windowsize", "WINDOW", "500", "1000"});
  EXPECT_TRUE(player.WaitForPicture(
      60000,
      [&](const Frame& shot) -> std::string {
        if (shot.width != 500 || shot.height != 1000)
          return "a window of " + std::to_string(shot.width) + " x " + std::to_string(shot.height);
        std::string lost;
        for (const Line& l : lines) {
          // The window's columns that show the line's column, at its middle row.
          const int y = Over(l.y, 1000, 480);
          const int face = Lum(ref.At(l.x - 1, l.y));
          bool seen = false;
          for (int c = l.x * 500 / 640; c <= ((l.x + 1) * 500 - 1) / 640 && !seen; ++c) {
            const int d = Lum(shot.At(c, y)) - face;
            seen = (d > 0) == (l.d > 0) && std::abs(d) * 4 >= std::abs(l.d);
          }
          if (!seen) lost += " " + std::to_string(l.x) + "," + std::to_string(l.y);
        }
        return lost.empty() ? "" : "lines lost (picture column,row):" + lost;
      },
      &last))
      << last;
  player.Xdotool({"mousemove", "--window", "WINDOW", "250", "500", "key", "Escape"});
}

}  // namespace

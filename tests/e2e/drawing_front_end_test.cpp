// Front-end drawing through the running player: the world map's area beyond
// the map's edge in every mode, and the choice after a lost life in story
// play.
#include <gtest/gtest.h>

#include "core/tables.h"
#include "platform/fs.h"
#include "project/user_options.h"
#include "project/world_map.h"
#include "tests/support/drawing_project.h"
#include "tests/support/player_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/story_project.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// A copy of the project at `from` (without its run folders) at `to`.
void CopyProject(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from))
    if (e.path().filename() != "copies") fs::copy(e.path(), to / e.path().filename(), fs::copy_options::recursive);
}

// The story project on a map of 12 x 9 cells with the start in its middle:
// the view (the hero's cell minus (9, 7)) reaches past every edge. In every
// mode the area beyond the map shows the map's background colour 16 (and
// not colour 144, 128 entries further), unless the player's 8-bit colour
// option turns the palette (below).
TEST(Drawing, TheWorldMapsOutsideAreaShowsTheBackgroundColour) {
  testkit::ScratchDir dir;
  storyproject::WriteStoryProject(dir.Path());
  {
    const auto previous = platform::WorkRoot();
    platform::SetWorkRoot(dir.Path());
    WorldMapData map;
    ASSERT_TRUE(map.Load(kWorldMapPath));
    map.SetSize(12, 9);
    map.m_nStartX = 6;
    map.m_nStartY = 4;
    map.m_nBackColour = 16;
    map.m_vecPoints.clear();
    ASSERT_TRUE(map.Save(kWorldMapPath));
    platform::SetWorkRoot(previous);
  }
  // New game on slot 1: the map follows.
  testkit::WriteText(dir / "keys.txt", "60 Z\n61\n100 Z\n101\n");
  struct Case {
    const char* ini;
    int tolerance;  // 16 bits: the channels as the screen's format keeps them
    int colourOption = 0;
  };
  const Case cases[] = {{"Direct3D=0\nWindowMode=1\nExit\n", 0},
                        {"Direct3D=1\nWindowMode=1\nExit\n", 0},
                        {"Direct3D=0\nWindowMode=0\nBpp=16\nExit\n", 8},
                        {"Direct3D=1\nWindowMode=0\nBpp=16\nExit\n", 8},
                        {"Direct3D=0\nWindowMode=0\nBpp=8\nExit\n", 0},
                        {"Direct3D=0\nWindowMode=0\nBpp=8\nExit\n", 0, 8}};
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    roots.push_back(dir / "copies" / std::to_string(i));
    CopyProject(dir.Path(), roots.back());
    testkit::WriteText(roots.back() / "System.ini", cases[i].ini);
    if (cases[i].colourOption) {
      // The player's colour option (8 bits): its own blend table and the
      // palette variant that goes with it.
      const auto previous = platform::WorkRoot();
      platform::SetWorkRoot(roots.back());
      fs::copy_file(roots.back() / "bmp" / "hbt" / "hbt00.dat", roots.back() / "bmp" / "hbt" / "hbt08.dat");
      fs::create_directories(roots.back() / "user_data");
      UserOptions options;
      options.m_nColour = cases[i].colourOption;
      EXPECT_TRUE(options.Save(kOptionPath));
      platform::SetWorkRoot(previous);
    }
    fs::create_directories(roots.back() / "run");
    runs.push_back({{kPlayer, "-C", roots.back().string(), "--headless", "--unpaced", "--frames", "220", "--keys",
                     (roots.back() / "keys.txt").string(), "--dump-frame", (roots.back() / "map.bmp").string()},
                    {e2e::RuntimeEnv(roots.back())},
                    120000});
  }
  const auto results = e2e::RunAll(runs, 4);
  std::vector<e2e::Frame> frames(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(cases[i].ini);
    ASSERT_TRUE(results[i].exited) << e2e::Describe(results[i]);
    e2e::Frame& f = frames[i];
    ASSERT_TRUE(e2e::LoadFrame(roots[i] / "map.bmp", f));
    if (cases[i].colourOption) continue;
    const std::uint32_t want = drawtest::MiniColour(16);
    auto near = [&](std::uint32_t got) {
      for (int shift : {0, 8, 16}) {
        const int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
        if (std::abs(a - b) > cases[i].tolerance) return false;
      }
      return true;
    };
    // Columns 0..2 and 15..19, rows 0..2 and 12..14 of the view lie beyond the map.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{10, 10}, {80, 300}, {630, 470}, {500, 20}, {300, 450}})
      EXPECT_TRUE(near(f.At(x, y))) << x << "," << y << ": " << std::hex << f.At(x, y);
    EXPECT_FALSE(near(f.At(320, 240)));  // the map's own cells
  }
  // Colour option 8 at 8 bits turns palette entries 16..207 by 128 places:
  // number 16 then shows the palette picture's colour 144. That is the
  // palette variant the player chose, and every picture turns with it: each
  // pixel of the frame shows the turned colour of the pixel the plain
  // 8-bit run shows at the same place.
  const e2e::Frame& plain = frames[4];
  const e2e::Frame& turned = frames[5];
  ASSERT_EQ(plain.pixels.size(), turned.pixels.size());
  auto number = [](std::uint32_t rgb) {
    for (int i = 0; i < 256; ++i)
      if (drawtest::MiniColour(i) == rgb) return i;
    return -1;
  };
  auto turn = [](int i) { return i >= 16 && i <= 207 ? 16 + (i - 16 + 128) % 192 : i; };
  EXPECT_EQ(turned.At(10, 10), drawtest::MiniColour(144));
  int wrong = 0;
  for (int y = 0; y < plain.height; ++y)
    for (int x = 0; x < plain.width; ++x) {
      const int i = number(plain.At(x, y));
      if (i < 0 || turned.At(x, y) != drawtest::MiniColour(turn(i))) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

namespace {
// The story project's stage 1 with the goal taken away and a pit under the
// hero: the hero falls out of the stage at once and loses a life.
void WritePitStage(const fs::path& root) {
  const auto previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  StageRecord stage;
  stage.m_nWidth = 20;
  stage.m_nHeight = 15;
  stage.m_nScrollLimitRight = 19;
  stage.m_nScrollLimitBottom = 14;
  stage.m_nGameSpeed = 10;
  stage.m_nFps = 60;
  stage.m_vecBlockPalette.resize(2);
  BlockDef& floor = stage.m_vecBlockPalette[1];
  floor.m_sGraphic = 1;
  floor.m_byHit = 1;
  for (int x = 0; x < 20; ++x) {
    if (x == 3) continue;
    BlockDef b = floor;
    b.m_sX = static_cast<std::int16_t>(x);
    b.m_sY = 14;
    stage.m_vecPlacedBlocks.push_back(b);
  }
  CharaDef hero;
  hero.m_sGraphic = 1;
  hero.m_byController = 0;
  hero.m_sX = 3;
  hero.m_sY = 12;
  stage.m_vecPlacedCharas.push_back(hero);
  if (!stage.Save("data\\levx\\Stage01.levx_001")) ADD_FAILURE() << "the stage could not be written";
  platform::SetWorkRoot(previous);
}
}  // namespace

// The choice after a lost life in story play ("リトライ", "マップへ戻る"):
// a text window centred on x 320 with a cursor column, (1 + 6) x 16 = 112
// wide at x 264, y 272, 32 high, framed; the cursor on the first row. The
// window does not move with the cursor.
TEST(Drawing, TheLostLifeMenuIsCentredAndFramed) {
  testkit::ScratchDir dir;
  storyproject::WriteStoryProject(dir.Path());
  drawtest::Write(dir / "bmp" / "Accessory.bmp", drawtest::Bmp8(128, 224, drawtest::AccessoryPixel));
  WritePitStage(dir.Path());
  e2e::KeyPlan plan;
  plan.At(60).Press("Z", 40).Press("Z");                          // new game, slot 1
  plan.At(200).Press("RIGHT").Press("Z").Press("UP").Press("Z");  // onto the point, "ステージに挑む"
  std::vector<e2e::Run> runs;
  std::vector<fs::path> roots;
  for (int down : {0, 1}) {
    roots.push_back(dir / (down ? "row1" : "row0"));
    fs::create_directories(roots.back());
    for (const auto& e : fs::directory_iterator(dir.Path()))
      if (e.path().filename() != "row0" && e.path().filename() != "row1")
        fs::copy(e.path(), roots.back() / e.path().filename(), fs::copy_options::recursive);
    e2e::KeyPlan keys = plan;
    if (down) keys.At(640).Press("DOWN");
    testkit::WriteText(roots.back() / "keys.txt", keys.Text());
    fs::create_directories(roots.back() / "run");
    runs.push_back({{kPlayer, "-C", roots.back().string(), "--headless", "--unpaced", "--frames", "700", "--keys",
                     (roots.back() / "keys.txt").string(), "--dump-frame", (roots.back() / "frame.bmp").string()},
                    {e2e::RuntimeEnv(roots.back())},
                    120000});
  }
  const auto results = e2e::RunAll(runs, 2);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(roots[i].filename().string());
    ASSERT_TRUE(results[i].exited) << e2e::Describe(results[i]);
    e2e::Frame f;
    ASSERT_TRUE(e2e::LoadFrame(roots[i] / "frame.bmp", f));
    drawtest::ExpectFramed(f, 264, 272, 112, 32);
    // The cursor (the accessory's cell (64, 0)) on the row the keys chose.
    EXPECT_EQ(f.At(264 + 8, 272 + 16 * int(i) + 8), drawtest::MiniColour(210));
    EXPECT_NE(f.At(264 + 8, 272 + 16 * (1 - int(i)) + 8), drawtest::MiniColour(210));
  }
}

}  // namespace

// A key configuration naming keys beyond the letters and arrows, played in a
// real window under Xvfb with real key events: the keys a configuration
// names register as the player reads the keyboard, the keypad's arrows
// (Num Lock off) are the arrow keys, and a mouse side button named by its
// code registers as well.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "input/input_device.h"
#include "platform/fs.h"
#include "stagedata/common_palette.h"
#include "stagedata/database_sizes.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_record.h"
#include "project/project_database.h"
#include "tests/support/player_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"
#include "tools/make_demo_project/demo_palette.h"
#include "tools/make_demo_project/demo_project.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// The demo's first stage with only its hero (column 3, on the ground), no
// start captions: button 1 jumps, button 2 shoots, the arrows walk.
bool WriteHeroStage(const fs::path& root, const char* path) {
  g_ProjectDatabase = demo::MakeDatabase();
  SetDatabaseSizes(&g_ProjectDatabase);
  CommonPalette() = demo::MakeCommonPalette();
  StageRecord st = demo::MakeStage(0);
  st.m_vecPlacedCharas.clear();
  st.m_vecPlacedItems.clear();
  st.m_nStartCaption1 = 0;
  st.m_nStartCaption2 = 0;
  CharaDef hero = CommonPalette().m_vecCharas.At(demo::kPalHero);
  hero.m_sX = 3;
  hero.m_sY = 11;
  hero.m_nHeldItem = -1;
  hero.m_byTemplateKind = 0;
  st.m_vecPlacedCharas.push_back(hero);
  const fs::path previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  WorkingStage() = st;
  const bool saved = WorkingStage().Save(path);
  platform::SetWorkRoot(previous);
  g_ProjectDatabase = ProjectDatabase();
  CommonPalette() = CommonPaletteData();
  WorkingStage().SetDefaults();
  SetDatabaseSizes(nullptr);
  return saved;
}

struct HeroFrame {
  int frame = 0, state = 0, shots = 0;
  double x = 0, y = 0;
};

std::vector<HeroFrame> ReadPlayFrames(const fs::path& path) {
  std::vector<HeroFrame> out;
  std::ifstream in(path);
  HeroFrame f;
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string tag, k;
    w >> tag;
    if (tag == "frame") {
      if (f.state == 2) out.push_back(f);
      f = HeroFrame{};
      w >> f.frame >> k >> f.state;
    } else if (tag == "hero") {
      w >> f.x >> f.y;
    } else if (tag == "shots") {
      w >> f.shots;
    }
  }
  if (f.state == 2) out.push_back(f);
  return out;
}

}  // namespace

// Button 1 on the comma key and button 2 on Caps Lock: comma held makes the
// hero jump, Caps Lock held makes it shoot. The right arrow stays on its
// code: keypad 6 with Num Lock off (the keypad's right arrow) walks right.
// Left is on the mouse's first side button (X button 8): held over the
// window, it walks the hero back left.
TEST(ConfiguredKeys, XvfbPunctuationCapsLockKeypadArrowsAndSideButtonRegister) {
  if (!shelltest::ProgramExists("Xvfb") || !shelltest::ProgramExists("xdotool")) {
    GTEST_SKIP() << "Xvfb or xdotool is not installed";
  }
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  e2e::CopyDemo(root);
  ASSERT_TRUE(WriteHeroStage(root, "data\\levx\\keys.levx_001"));
  KeyConfig config;
  SetDefaultKeyAssignment(config);
  config.entries[4].code = 0xBC;  // button 1: comma
  config.entries[5].code = 0x14;  // button 2: Caps Lock
  config.entries[0].code = 0x05;  // left: the mouse's first side button
  config.inUse = 1;
  testkit::WriteFile(root / "user_data/KeyConfig.dat", config.Encode());

  // Each key is held until the trace shows what it does (or 5 s), then let
  // go; the play must have begun first.
  const std::string driver =
      "#!/bin/sh\n"
      "root=\"$2\"\n"
      "\"$1\" -C \"$root\" --assume-active data/levx/keys.levx &\n"
      "pid=$!\n"
      "wid=$(xdotool search --sync --onlyvisible --pid $pid | head -n 1)\n"
      "xdotool mousemove --window $wid 40 40\n"
      "for i in $(seq 1 150); do grep -q ' state 2 ' \"$root/trace.txt\" 2>/dev/null && break; sleep 0.2; done\n"
      "sleep 0.5\n"
      "hold() { xdotool keydown $1; sleep 1; xdotool keyup $1; sleep 0.7; }\n"
      "hold comma\n"
      "hold Caps_Lock\n"
      "hold KP_Right\n"
      "xdotool mousedown 8; sleep 1; xdotool mouseup 8; sleep 0.7\n"
      "xdotool key Escape\n"
      "wait $pid\n";
  testkit::WriteText(root / "drive.sh", driver);
  fs::permissions(root / "drive.sh", fs::perms::owner_all);
  shelltest::XvfbServer x("1024x768x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  const std::vector<std::string> env =
      x.WindowEnv({e2e::RuntimeEnv(root), "MORVANE_STAGE_TRACE=" + (root / "trace.txt").string(),
                   std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP});
  const shelltest::ProcessResult r =
      shelltest::RunProcess({(root / "drive.sh").string(), kPlayer, root.string()}, env, 120000);
  ASSERT_TRUE(r.exited) << "the player did not end";
  EXPECT_EQ(r.exitCode, 0);
  for (const auto& l : e2e::ErrorLines(e2e::ReportLinesOf(root))) ADD_FAILURE() << l;

  const std::vector<HeroFrame> t = ReadPlayFrames(root / "trace.txt");
  ASSERT_GT(t.size(), 60u) << "the stage was not played";
  const HeroFrame& first = t.front();
  double top = first.y, right = first.x;
  for (const HeroFrame& f : t) {
    top = std::min(top, f.y);
    right = std::max(right, f.x);
  }
  EXPECT_LT(top, first.y - 16) << "comma (button 1) never made the hero jump";
  EXPECT_GT(t.back().shots, 0) << "Caps Lock (button 2) never made the hero shoot";
  EXPECT_GT(right, first.x + 16) << "keypad 6 without Num Lock never walked the hero right";
  EXPECT_LT(t.back().x, right - 16) << "the mouse's side button (left) never walked the hero back";
}

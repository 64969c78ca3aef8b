// MORVANE_TEST_BOX_GLYPHS through the running player: with it every font
// draws the box glyphs, so a dumped frame with text is the same whether the
// machine has fonts or not.
#include <gtest/gtest.h>

#include "tests/support/player_runs.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// A fontconfig set-up that finds no font at all.
void WriteNoFontsConfig(const fs::path& path, const fs::path& cache) {
  testkit::WriteText(path, "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig><dir>" +
                               (path.parent_path() / "no-fonts").string() + "</dir><cachedir>" + cache.string() +
                               "</cachedir></fontconfig>\n");
}

}  // namespace

// The first stage of the demo, 60 frames in: the status line shows the
// stage's text and digits drawn by its fonts.
TEST(BoxGlyphs, FramesWithTextNeedNoInstalledFont) {
  testkit::ScratchDir dir;
  const fs::path config = dir / "no-fonts.conf";
  WriteNoFontsConfig(config, dir / "fc-cache");
  struct Case {
    const char* name;
    bool boxes;
    bool noFonts;
  };
  const Case cases[] = {{"fonts", false, false}, {"no-fonts", false, true}, {"boxes", true, false},
                        {"boxes-no-fonts", true, true}};
  std::vector<e2e::Run> runs;
  std::vector<fs::path> roots;
  for (const Case& c : cases) {
    roots.push_back(dir / c.name);
    e2e::CopyDemo(roots.back());
    std::vector<std::string> env = {e2e::RuntimeEnv(roots.back())};
    if (c.boxes) env.push_back("MORVANE_TEST_BOX_GLYPHS=1");
    if (c.noFonts) env.push_back("FONTCONFIG_FILE=" + config.string());
    runs.push_back({{kPlayer, "-C", roots.back().string(), "--headless", "--unpaced", "--frames", "60",
                     "--dump-frame", (roots.back() / "frame.bmp").string(), "data/levx/Stage01.levx"},
                    env});
  }
  const auto results = e2e::RunAll(runs, 4);
  std::vector<e2e::Frame> frames(std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    e2e::ExpectCleanRun(roots[i], results[i]);
    ASSERT_TRUE(e2e::LoadFrame(roots[i] / "frame.bmp", frames[i])) << cases[i].name;
  }
  // The frame has text: taking the fonts away changes it.
  EXPECT_NE(frames[0].pixels, frames[1].pixels);
  // The player draws the box glyphs instead of the font's...
  EXPECT_NE(frames[2].pixels, frames[0].pixels);
  // ...and they are the same without any font.
  EXPECT_EQ(frames[2].pixels, frames[3].pixels);
}

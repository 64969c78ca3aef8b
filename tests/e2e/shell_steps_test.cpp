// Whole-program runs of the demo on the shell's last steps: the stage's
// menus move their cursor with the front end's cursor sound; the effect
// tables are prepared at start-up, before any stage; the free list is in
// the order of the Unicode names with their case folded; the mouse pointer
// leaves full-screen play and comes back for a dialog; and, in a real
// window, Escape does not answer the quit question.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "progress/project_settings.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "project/user_options.h"
#include "tests/support/player_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"
#include "tools/make_demo_project/demo_project.h"

namespace fs = std::filesystem;
using e2e::KeyPlan;
using shelltest::ProcessResult;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;
const char* const kStage = "data/levx/Stage01.levx";
// Title rows: new game, continue, challenge, free play, replay, options, quit.
constexpr int kFreeRow = 3;

template <class F>
void AtRoot(const fs::path& root, F f) {
  FrontProjectSettings settings;
  settings.challengeCount = 2;
  SetFrontProjectSettings(settings);
  const fs::path previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  f();
  platform::SetWorkRoot(previous);
  SetFrontProjectSettings(FrontProjectSettings{});
}

// A headless, unpaced run with the keys, its sound log and trace.
e2e::Run PlayerRun(const fs::path& root, const std::string& keys, int frames,
                      const std::vector<std::string>& extraArgs = {}, const std::string& uiScript = "") {
  testkit::WriteText(root / "ui.txt", uiScript);
  e2e::Run run = e2e::TracedRun(kPlayer, root, keys, frames, extraArgs,
                                      {"MORVANE_SOUND_LOG=" + (root / "sounds.txt").string(),
                                       "MORVANE_UI_SCRIPT=" + (root / "ui.txt").string()});
  run.timeoutMs = 600000;
  return run;
}

using e2e::ExpectCleanRun;

std::vector<std::string> LinesOf(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

}  // namespace

// Start-up prepares the effect tables, one entry per effect of the
// project, forwards and backwards, before the first stage is set up.
TEST(ShellSteps, EffectTablesArePreparedAtStartUp) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  e2e::CopyDemo(root);
  const auto results = e2e::RunAll({PlayerRun(root, "", 5, {kStage})}, 1);
  ExpectCleanRun(root, results[0]);
  const ProjectDatabase db = demo::MakeDatabase();
  const std::string chara = std::to_string(db.m_vecCharaEffect.Count());
  const std::string screen = std::to_string(db.m_vecScrEffect.Count());
  const auto lines = LinesOf(root / "trace.txt");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "effect-tables " + chara + " " + chara + " " + screen + " " + screen);
  ASSERT_GE(db.m_vecCharaEffect.Count(), 2);
}


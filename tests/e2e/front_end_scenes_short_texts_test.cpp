// A project whose system data holds a short list of screen texts, through
// the whole program, headless: the world map's stage confirmation and the
// map menu's save, automatic-save and title confirmations are centred on
// texts the list does not hold. They show no text window and still take
// their keys; the game goes on (a stage is entered from the confirmation).
#include <gtest/gtest.h>

#include <fstream>

#include "project/system_data.h"
#include "tests/support/player_runs.h"
#include "tests/support/story_project.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using e2e::KeyPlan;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

bool TraceHas(const fs::path& trace, const std::string& text) {
  std::ifstream in(trace);
  std::string line;
  while (std::getline(in, line))
    if (line.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

// The list ends before the confirmations' texts (10-11 world map, 12-13
// save, 14-15 automatic save, 17-18 title): each confirmation is opened,
// the map menu's are left with button 2, and the stage's is answered yes.
TEST(FrontEndScenes, ConfirmationsOfAShortTextListKeepTheGameGoing) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  storyproject::WriteStoryProject(root);
  e2e::ChangeSystemData(root, [](SystemData& s) { s.m_vecText.resize(10); });

  constexpr int kScene = 150;  // a fade-out and the next scene's fade-in
  KeyPlan plan;
  plan.At(60).Press("Z", 40).Press("Z", kScene);              // new game on slot 1: the world map
  plan.Press("X", kScene);                                    // the map menu
  plan.Press("Z", 20).Press("Z", 20).Press("X", 20).Press("X", 20);  // save: slot 1, its question, back out
  plan.Press("DOWN").Press("Z", 20).Press("X", 20);           // automatic save: its question, back
  plan.Press("DOWN").Press("DOWN").Press("Z", 20).Press("X", 20);    // to the title: its question, back
  plan.Press("UP").Press("Z", kScene);                        // back to the map
  plan.Press("RIGHT").Press("Z", 20).Press("UP").Press("Z", 300);    // the stage's question: yes
  auto run = e2e::TracedRun(kPlayer, root, plan.Text(), plan.Frame());
  const auto results = e2e::RunAll({run}, 1);
  e2e::ExpectCleanRun(root, results[0]);
  EXPECT_TRUE(TraceHas(root / "trace.txt", "file=data\\levx\\Stage01.levx_001"))
      << "the stage confirmation did not start the stage";
}

// The ranking view after F3 on a result screen, through the whole program on
// a small project written here: a key held when the view closes is no new
// press for the result screen under it, in story and free play, with the
// name asked for and with the fixed name; the list the view turns to is the
// one the world map then shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "progress/progress_data.h"
#include "tests/support/player_runs.h"
#include "tests/support/ranked_project.h"
#include "tests/support/room_project.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;
using namespace rankedproject;

namespace {

// Rk-1 on the map's point right of the start (and first in the free list):
// its goal in the hero's cell clears it at once; no Rk-2 follows, so the
// clear is ranked. Lists 0 and 1 are on; the labels of the two differ.
void WriteGame(const fs::path& root, int rankingMode) {
  WriteProject(root, {{1, "Rk-1.levx"}});
  TurnRankingsOn(root, {1, 1, 0, 0, 0});
  WriteOptions(root, rankingMode, "FIX");
  StageRecord st = QuietRoom(20, 5);
  st.m_nClearCaption = 0;
  AddGoal(st, 5, {ItemCmd(kItemStageClear, ClearToNext(0))});
  SaveStage(root, st, "data\\levx\\Rk-1.levx_001");
}

// The world map's ranking panel: its caption row names the list shown.
constexpr int kPanelX = 367, kPanelY = 64, kPanelW = 272, kCaptionH = 16;

}  // namespace

// F3 on the result screen registers the clear and shows the ranking view;
// Z held for 7 frames closes the view, and the result screen under it stays
// until Z is pressed again. In story play the view first turns to list 1
// (V) in one of the two runs: back on the map that list is the one the
// ranking panel (C) shows and the slot saved on the way keeps.
TEST(Rankings, OnePressClosesOnlyTheRankingView) {
  struct Case {
    const char* name;
    bool story;
    int mode;
    bool turn;  // V in the view
  };
  const Case cases[] = {{"story name asked", true, 0, true},
                        {"story fixed name", true, 1, false},
                        {"free name asked", false, 0, false},
                        {"free fixed name", false, 1, false}};
  // After the press that starts the stage: F3, V, Z held 7 frames, Z again;
  // in story play C on the map then.
  const std::string view = "150 F3\n151\n";
  const std::string turn = "180 V\n181\n";
  const std::string keys = "210 Z\n217\n270 Z\n271\n";
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const Case& c : cases) {
    roots.push_back(dir / c.name);
    const fs::path& root = roots.back();
    WriteGame(root, c.mode);
    const std::string after = view + (c.turn ? turn : "") + keys + (c.story ? "400 C\n401\n" : "");
    std::string plan;
    int origin = 0;
    if (c.story) {
      e2e::KeyPlan into = e2e::NewGameIntoTheStage();
      origin = into.Frame();
      plan = into.Text() + e2e::ShiftedKeys(after, origin);
    } else {
      plan = e2e::FreePlayKeys(0, after, &origin);
    }
    const std::string ui = c.mode == 0 ? "102 type 1003 ASK\n102 click 1000\n" : "";
    runs.push_back(e2e::TracedRun(MORVANE_PLAYER_PATH, root, plan, origin + 460,
                                  {"--dump-frame", (root / "last.bmp").string()},
                                  {"MORVANE_STAGE_TRACE=" + (root / "stage.txt").string(),
                                   "MORVANE_UI_SCRIPT=" + (root / "ui.txt").string()}));
    testkit::WriteText(root / "ui.txt", ui);
  }
  const auto results = e2e::RunAll(runs, 4);

  UseProjectSettings();
  std::vector<ProgressData> slots(roots.size());
  for (std::size_t i = 0; i < roots.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const fs::path& root = roots[i];
    e2e::ExpectCleanScriptedRun(root, results[i]);
    const auto events = Events(root / "stage.txt");
    // The registration's sound, then the view's close (sound 1) in the same
    // frame of the result screen.
    const auto registered = std::find_if(events.begin(), events.end(), [](const Event& e) { return e.sound && e.value == 17; });
    ASSERT_NE(registered, events.end()) << "nothing was registered";
    const auto closed = std::find_if(registered, events.end(), [](const Event& e) { return e.sound && e.value == 1; });
    ASSERT_NE(closed, events.end()) << "the view did not close";
    // The next sound 1 is the second press's; until then every frame is the
    // result screen's, well past the 7 frames Z was held.
    const auto left = std::find_if(closed + 1, events.end(), [](const Event& e) { return e.sound && e.value == 1; });
    ASSERT_NE(left, events.end()) << "the result screen was not left";
    int resultFrames = 0;
    for (auto e = closed + 1; e != left; ++e)
      if (!e->sound) {
        EXPECT_EQ(e->value, 4) << "a frame off the result screen before the second press";
        ++resultFrames;
      }
    EXPECT_GE(resultFrames, 40) << "the held Z left the result screen too";
    const auto after = std::find_if(left + 1, events.end(), [](const Event& e) { return !e.sound; });
    ASSERT_NE(after, events.end());
    EXPECT_EQ(after->value, 7) << "the second press did not leave the result screen";
    if (cases[i].story) {
      ASSERT_TRUE(LoadRecord(root, slots[i], "user_data\\story\\Story01.dat"));
    }
  }
  // The list the view turned to is the progress record's.
  EXPECT_EQ(slots[0].m_nRankingList, 1);
  EXPECT_EQ(slots[1].m_nRankingList, 0);
  e2e::Frame turned, kept;
  ASSERT_TRUE(e2e::LoadFrame(roots[0] / "last.bmp", turned));
  ASSERT_TRUE(e2e::LoadFrame(roots[1] / "last.bmp", kept));
  int differ = 0;
  for (int y = kPanelY; y < kPanelY + kCaptionH; ++y)
    for (int x = kPanelX; x < kPanelX + kPanelW; ++x)
      if (turned.At(x, y) != kept.At(x, y)) ++differ;
  EXPECT_GT(differ, 0) << "the map's panel shows the same list after V";
}

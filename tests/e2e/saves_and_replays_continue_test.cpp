// The replay keys in the first attempt after a continue, through the whole
// program on a small story project written here: a slot saved inside a
// stage, then another play in the same session (a free-play stage, or a
// replay watched), then the continue into the slot's stage. F2 has no
// previous play of that stage to save (it buzzes, and nothing is written);
// F1 saves the play of the stage, which plays back the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/run_trace.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;

namespace {

// The story chain Go-1 to Go-2 on the map's point right of the start: Go-1
// clears at once to Go-2 and saves the game to its slot, inside Go-2. Go-2
// is a room whose enemy draws random numbers; Other is a room of its own.
// F1 and F2 save replays, Space pauses.
void WriteGame(const fs::path& root) {
  WriteProject(root, {{1, "Go-1.levx"}});
  e2e::ChangeSystemData(root, [](SystemData& sys) {
    sys.m_bReplayKeySave = 1;
    sys.m_bSpacePause = 1;
  });
  StageRecord one = QuietRoom(20, 5);
  one.m_nClearCaption = 0;
  one.m_nEndMode = 1;
  AddGoal(one, 5, {ItemCmd(kItemStageClear, ClearToNext(1))});
  SaveStage(root, one, "data\\levx\\Go-1.levx_001");
  StageRecord two = ReplayStage(30);
  HeroOf(two).m_vecFlows.resize(0);
  SaveStage(root, two, "data\\levx\\Go-2.levx_001");
  SaveStage(root, QuietRoom(20, 3), "data\\levx\\Other.levx_001");
}

}  // namespace

// A game saved inside Go-2 (by Go-1's clear) is continued from the title
// after another play of the same session: a free-play stage quit from its
// pause menu, or a replay watched and quit. In the continued Go-2's first
// attempt, F2 buzzes (system sound 3) and asks nothing; F1 then saves Go-2's
// play (the one replay of Go-2 written, with the seed Go-2 was set up with),
// and that replay, played from the list, goes through the same states frame
// by frame as the play it recorded.
TEST(SavesAndReplays, AContinuedStageSavesOnlyItsOwnPlay) {
  testkit::ScratchDir dir;
  const fs::path master = dir / "slot";
  WriteGame(master);
  const shelltest::ProcessResult saved = e2e::RunPlayer(master, e2e::NewGameIntoTheStage().Text(), 320);
  e2e::ExpectCleanRun(master, saved);
  UseProjectSettings();
  ProgressData slot;
  ASSERT_TRUE(LoadRecord(master, slot, "user_data\\story\\Story01.dat"));
  ASSERT_EQ(slot.m_nInStage, 1);
  ASSERT_EQ(slot.m_nArea, 2);
  fs::remove(master / "trace.txt");
  for (const std::string& name : e2e::ReplayFiles(master)) fs::remove(master / "user_data/rcdx" / name);

  struct Case {
    const char* name;
    std::string before;  // from the title to the play quit back to it
    int titleRow;        // the title's row then (the last play's game mode)
  };
  e2e::KeyPlan free, replay;
  // The free list's third stage (Other), quit from its pause menu.
  free.At(60).Press("DOWN").Press("DOWN").Press("DOWN").Press("Z").At(200).Press("DOWN").Press("DOWN").Press("Z");
  free.At(400).Press("SPACE").Press("UP").Press("Z", 150);
  // The replay list's only replay (a room's 60 frames, each attempt after
  // its caption), quit from its pause menu during its first attempt.
  replay = e2e::FirstReplay();
  replay.At(290).Press("SPACE").Press("UP").Press("Z", 150);
  const Case cases[] = {{"free play", free.Text(), 3}, {"replay watched", replay.Text(), 4}};
  // Up to the title's continue, slot 1; F2, then F1 in Go-2.
  constexpr int kContinueFrom = 580, kF2 = 830, kF1 = 890;

  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const Case& c : cases) {
    roots.push_back(dir / c.name);
    fs::copy(master, roots.back(), fs::copy_options::recursive);
    if (c.titleRow == 4) WriteRoomReplay(roots.back(), "user_data\\rcdx\\Room.rcdx_992");
    e2e::KeyPlan plan;
    plan.Append(c.before, kContinueFrom);
    for (int i = 1; i < c.titleRow; ++i) plan.Press("UP");
    plan.Press("Z", 40).Press("Z").At(kF2).Press("F2", kF1 - kF2).Press("F1");
    runs.push_back(e2e::SoundLoggedRun(roots.back(), plan.Text(), kF1 + 60, {}, "105 click 1002\n"));
  }
  const auto results = e2e::RunAll(runs, 2);

  std::vector<std::string> replays;
  std::vector<std::vector<std::string>> recorded;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const fs::path& root = roots[i];
    e2e::ExpectCleanScriptedRun(root, results[i]);
    const auto attempts = e2e::Attempts(root / "trace.txt");
    ASSERT_FALSE(attempts.empty());
    const e2e::Attempt& go2 = attempts.back();
    ASSERT_NE(go2.setup.find("data\\levx\\Go-2.levx_001"), std::string::npos) << e2e::TraceSummary(root);
    ASSERT_FALSE(go2.play.empty());
    ASSERT_LT(e2e::FrameOf(go2.play.front()), kF2) << "F2 came before Go-2 played";
    const auto keys = e2e::SoundsOf(root / "sounds.txt", kF2, kF1, {1, 3});
    EXPECT_EQ(e2e::FramesOf(keys, 3), std::vector<long long>{kF2}) << "F2 did not buzz";
    EXPECT_EQ(e2e::FramesOf(keys, 1), std::vector<long long>{kF1}) << "F2 asked to save a play";
    // The one replay of Go-2: F1's, of the play set up after the continue.
    std::vector<std::string> ofGo2;
    for (const std::string& name : e2e::ReplayFiles(root))
      if (name.find("_Go-2.") != std::string::npos) ofGo2.push_back(name);
    ASSERT_EQ(ofGo2.size(), 1u);
    ReplayRecord record;
    ProgressData snapshot;
    ASSERT_TRUE(LoadReplay(root, "user_data\\rcdx\\" + ofGo2[0], record, snapshot));
    EXPECT_EQ(std::to_string(record.m_nSeed), e2e::Field(go2.setup, "seed")) << ofGo2[0];
    EXPECT_EQ(snapshot.m_nArea, 2);
    replays.push_back(ofGo2[0]);
    std::vector<std::string> hashes;
    for (const auto& l : go2.play) hashes.push_back(e2e::HashOf(l));
    recorded.push_back(hashes);
  }

  // Each saved replay alone in the list, played from it.
  runs.clear();
  for (std::size_t i = 0; i < roots.size(); ++i) {
    for (const std::string& name : e2e::ReplayFiles(roots[i]))
      if (name != replays[i]) fs::remove(roots[i] / "user_data/rcdx" / name);
    fs::remove(roots[i] / "trace.txt");
    runs.push_back(e2e::PlayerRun(roots[i], e2e::FirstReplay().Text(), 500));
  }
  const auto played = e2e::RunAll(runs, 2);
  for (std::size_t i = 0; i < roots.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    e2e::ExpectCleanRun(roots[i], played[i]);
    const auto attempts = e2e::Attempts(roots[i] / "trace.txt");
    ASSERT_FALSE(attempts.empty());
    const auto& back = attempts.front().play;
    ASSERT_GT(back.size(), 100u);
    ASSERT_GE(recorded[i].size(), back.size());
    for (std::size_t f = 0; f < back.size(); ++f)
      ASSERT_EQ(e2e::HashOf(back[f]), recorded[i][f]) << "frame " << f << " of the replay";
  }
}

// Rankings through the whole program: the demo's challenge and free lists
// played from the title, headless with scripted keys (a stage cleared and
// ranked by F3 under the options' name, the challenge list's ranking panel
// shown), and a free-play stage of the demo's look cleared at once, whose
// ranking registers under the stored name when the name entry is cancelled;
// the ranking view hints at turning its lists (with V) only when the play
// kind counts two lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/fs.h"
#include "progress/progress_data.h"
#include "progress/ranking.h"
#include "progress/save_slots.h"
#include "progress/stage_adapters.h"
#include "project/system_data.h"
#include "project/user_options.h"
#include "tests/support/demo_list_plays.h"
#include "tests/support/demo_stage_plays.h"
#include "tests/support/player_runs.h"
#include "tests/support/stage_trace.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace demostage;
using namespace listplays;
using e2e::FilesIn;
using e2e::ReadStageTrace;
using e2e::StageTrace;
using e2e::TraceFrame;

namespace {

// The ranking panel of the challenge list is at (352, 108): its heading,
// then one 16-pixel row per place. Before any play the ranking file does
// not exist and every row is empty; after the cleared play the first row
// holds the registered name and score and the other 19 stay empty. The
// check compares the two list frames by panel row: the heading and rows 2
// to 20 are the same, row 1 is not. The list rows left of the panel, the
// best score and the total differ too, so only the panel's columns are
// compared.
constexpr int kPanelX = 352, kPanelY = 108, kPanelW = 270, kPanelRow = 16;

}  // namespace

TEST(Rankings, TheChallengeListStartsAStageAndShowsItsRanking) {
  ExpectCleanRun(Root("challenge_before"), Result("challenge_before"));
  ExpectCleanRun(Root("challenge"), Result("challenge"));
  ExpectCleanRun(Root("challenge_clear"), Result("challenge_clear"));
  ExpectCleanRun(Root("challenge2"), Result("challenge2"));

  // The stage was cleared by its key script.
  EXPECT_TRUE(e2e::ShowsClear(LastFrame("challenge_clear"))) << "c01-1 was not cleared from the challenge list";

  // The challenge progress: stage 1 cleared with its score, stage 2 open.
  const fs::path root = Root("challenge");
  AtRoot(root, [&] {
    // The file carries whole character definitions, as the player writes them.
    UseCharaDefForCarriedCharacters();
    ProgressData progress;
    ASSERT_TRUE(LoadChallengeProgress(progress));
    ASSERT_GE(progress.m_vecChallenges.Count(), 2);
    EXPECT_EQ(progress.m_vecChallenges.At(0).m_nCleared, 1);
    EXPECT_GT(progress.m_vecChallenges.At(0).m_nBestScore, 0);
    EXPECT_EQ(progress.m_vecChallenges.At(1).m_nCleared, 0);
    EXPECT_EQ(progress.m_nChallengesOpen, 2);
    EXPECT_EQ(progress.m_nBestTotal, progress.m_vecChallenges.At(0).m_nBestScore);
    // The ranking file of the stage: the score list's first place.
    RankingFile ranking;
    ASSERT_TRUE(ranking.Load("user_data\\challenge\\c01.rkg"));
    ASSERT_GE(ranking.m_vecLists.Count(), 1);
    const RankingEntry& first = ranking.m_vecLists.At(0).m_vecEntries.At(0);
    EXPECT_EQ(first.m_nUsed, 1);
    EXPECT_EQ(first.m_strName, kRankingName);
    EXPECT_EQ(first.m_nScore, progress.m_vecChallenges.At(0).m_nBestScore);
    EXPECT_EQ(ranking.m_vecLists.At(0).m_vecEntries.At(1).m_nUsed, 0);
  });
  // The play was saved as a cleared replay.
  const auto replays = FilesIn(root / "user_data/rcdx");
  ASSERT_EQ(replays.size(), 1u);
  EXPECT_NE(replays[0].find("_c01-1_CLEAR_.rcdx_992"), std::string::npos) << replays[0];

  // The second row started c02-1: its uncleared replay.
  const auto second = FilesIn(Root("challenge2") / "user_data/rcdx");
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second[0].find("_c02-1.rcdx_992"), std::string::npos) << second[0];

  // The ranking on the list.
  const Frame before = LastFrame("challenge_before");
  const Frame after = LastFrame("challenge");
  ASSERT_EQ(before.width, 640);
  ASSERT_EQ(after.width, 640);
  // C drew the list again with the panel: its heading is not on the list without C.
  ExpectCleanRun(Root("challenge_plain"), Result("challenge_plain"));
  EXPECT_FALSE(SameRect(before, LastFrame("challenge_plain"), kPanelX, kPanelY, kPanelW, kPanelRow))
      << "C did not show the panel";
  EXPECT_TRUE(SameRect(before, after, kPanelX, kPanelY, kPanelW, kPanelRow)) << "the panel's heading";
  EXPECT_FALSE(SameRect(before, after, kPanelX, kPanelY + kPanelRow, kPanelW, kPanelRow))
      << "the first place is not shown";
  EXPECT_TRUE(SameRect(before, after, kPanelX, kPanelY + 2 * kPanelRow, kPanelW, 19 * kPanelRow))
      << "places 2 to 20 stay empty";
}

TEST(Rankings, TheFreeListStartsAStageAndRanksIt) {
  ExpectCleanRun(Root("free_clear"), Result("free_clear"));
  ExpectCleanRun(Root("free"), Result("free"));
  EXPECT_TRUE(e2e::ShowsClear(LastFrame("free_clear"))) << "Stage01 was not cleared from the free list";
  // The free list draws no ranking panel (only the challenge list and the
  // world map do); free play ranks on the result screen, by the ranking
  // file of the stage under "user_data\free\", which F3 wrote.
  const fs::path root = Root("free");
  AtRoot(root, [&] {
    RankingFile ranking;
    ASSERT_TRUE(ranking.Load("user_data\\free\\Stage01.rkg"));
    const RankingEntry& first = ranking.m_vecLists.At(0).m_vecEntries.At(0);
    EXPECT_EQ(first.m_nUsed, 1);
    EXPECT_EQ(first.m_strName, kRankingName);
    EXPECT_GT(first.m_nScore, 0);
    // The free list remembers the started entry (written at shutdown).
    FreeStageData remembered;
    ASSERT_TRUE(remembered.Load(kFreeStagePath));
    EXPECT_EQ(remembered.m_nCursor, 2);
    EXPECT_EQ(remembered.m_strFileName, "Stage01.levx_001");
  });
  // The list holds the demo's five stage files in name order: up from the
  // first wraps to the last, Stage03.
  ExpectCleanRun(Root("free_last"), Result("free_last"));
  AtRoot(Root("free_last"), [&] {
    FreeStageData remembered;
    ASSERT_TRUE(remembered.Load(kFreeStagePath));
    EXPECT_EQ(remembered.m_nCursor, 4);
    EXPECT_EQ(remembered.m_strFileName, "Stage03.levx_001");
  });
  const auto replays = FilesIn(root / "user_data/rcdx");
  ASSERT_EQ(replays.size(), 1u);
  EXPECT_NE(replays[0].find("_Stage01_CLEAR_.rcdx_992"), std::string::npos) << replays[0];
}

// A ranking after the name-entry box ends another way than OK: registered
// under the stored name. A stage of the free list cleared at once by a hero
// flow; on the result screen F3 asks for the name; the box is cancelled.
// The ranking view then shows its hint, and turns its lists, only when the
// play kind counts two lists or more: the system data's list of six genres
// with the first and the sixth on counts two (only the first five have a
// list to show), the list of five with the first on counts one.
TEST(Rankings, ACancelledNameEntryStillRegistersAndTheHintNeedsTwoLists) {
  testkit::ScratchDir dir;
  std::vector<Play> plays;
  auto clearing = [](TestStage& s) {
    s.Hero().m_vecFlows.push_back(Flow(0, {Command(1, 5), Command(17, 0, std::vector<std::int32_t>(11, 0))}));
  };
  auto genres = [](std::vector<std::uint8_t> on) {
    return [on](SystemData& sys) {
      SystemSubRecordA& r = sys.m_vecRankingSetting.At(kPlayFree);
      r.m_bRanking = 1;
      r.m_vecGenre.assign(on.begin(), on.end());
    };
  };
  // The result screen waits 200 frames for button 1; F3 comes before. The
  // run ends on the ranking view, where button 4 (V, as the hint says)
  // turns the lists: with the two counted lists it sounds (and comes back
  // to the only list with rows), with one it does nothing; F (button 8)
  // turns nothing.
  const std::string keys = "300 F3\n301\n330 V\n331\n";
  plays.push_back({"two-lists", clearing, keys, 360, true, "102 cancel\n", genres({1, 0, 0, 0, 0, 1})});
  plays.push_back({"one-list", clearing, keys, 360, true, "102 cancel\n", genres({1, 0, 0, 0, 0})});
  plays.push_back({"two-lists-f", clearing, "300 F3\n301\n330 F\n331\n", 360, true, "102 cancel\n",
                   genres({1, 0, 0, 0, 0, 1})});
  RunPlays(dir, plays, AddQuickBlink);

  for (const Play& p : plays) {
    SCOPED_TRACE(p.name);
    const StageTrace t = ReadStageTrace(p.root / "trace.txt");
    std::vector<int> sounds = t.after.systemSounds;
    for (const TraceFrame& f : t.frames) sounds.insert(sounds.end(), f.systemSounds.begin(), f.systemSounds.end());
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), 17), sounds.end()) << "no registration sound";
    EXPECT_EQ(std::find(sounds.begin(), sounds.end(), 6) != sounds.end(), p.name == "two-lists") << "the turn sound";
    RankingFile ranking;
    const fs::path previous = platform::WorkRoot();
    platform::SetWorkRoot(p.root);
    const bool loaded = ranking.Load("user_data\\free\\Stage01.rkg");
    platform::SetWorkRoot(previous);
    ASSERT_TRUE(loaded) << "no ranking file";
    const RankingEntry& first = ranking.m_vecLists.At(0).m_vecEntries.At(0);
    EXPECT_EQ(first.m_nUsed, 1);
    EXPECT_EQ(first.m_strName, "aaa");  // the progress record's name, as stored
  }
  // The hint row under the list (y 400 to 415, x 184 to 455): drawn with
  // two lists, not with one.
  e2e::Frame on, off;
  ASSERT_TRUE(e2e::LoadFrame(plays[0].root / "last.bmp", on));
  ASSERT_TRUE(e2e::LoadFrame(plays[1].root / "last.bmp", off));
  int differ = 0, rest = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const bool row = y >= 400 && y < 416 && x >= 184 && x < 456;
      if (on.At(x, y) != off.At(x, y)) ++(row ? differ : rest);
    }
  EXPECT_GT(differ, 20) << "the hint row is the same in both";
  EXPECT_EQ(rest, 0);
}

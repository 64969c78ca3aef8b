// What the bundled demo shows a newcomer, through the whole program on the
// demo as make_demo_project writes it (no setting changed): F1 in a stage
// saves the play as a replay, a cleared stage is ranked by F3 and C on its
// point of the world map shows the ranking, Space pauses a stage, and a run
// of the title, the world map and every stage writes no failure into the
// report.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "progress/ranking.h"
#include "tests/support/player_runs.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using e2e::Frame;
using e2e::KeyPlan;

namespace {

// The world map's ranking panel: its heading, then one 16-pixel row per place.
constexpr int kPanelX = 367, kPanelY = 64, kPanelW = 272, kPanelRow = 16;

// A key script ("FRAME KEY..." lines, each held to the next line) with
// `key` also pressed at `frame` for one frame.
std::string WithPress(const std::string& script, int frame, const std::string& key) {
  std::map<int, std::string> lines;
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);) {
    const std::size_t space = line.find(' ');
    lines[std::stoi(line.substr(0, space))] = space == std::string::npos ? "" : line.substr(space);
  }
  auto heldAt = [&](int f) {
    auto it = lines.upper_bound(f);
    return it == lines.begin() ? std::string() : std::prev(it)->second;
  };
  const std::string before = heldAt(frame);
  if (lines.find(frame + 1) == lines.end()) lines[frame + 1] = before;
  lines[frame] = before + " " + key;
  std::string out;
  for (const auto& [f, keys] : lines) out += std::to_string(f) + keys + "\n";
  return out;
}

// New game on slot 1, three steps east onto stage 1's point, whose start
// question opens at once: "ステージに挑む". F1 in the stage's play (its
// replay-save question answered "not cleared"), the stage cleared by its key
// script; with `rank`, F3 at the result (the name typed into the ranking
// name entry) and Z to close the ranking view; Z to leave the result, back
// on the map on stage 1's point, C for the ranking panel, and with `turn`
// V for its next list.
KeyPlan StoryPlay(bool rank, bool turn, int* f1Frame) {
  KeyPlan plan;
  plan.At(60).Press("Z", 40).Press("Z");
  plan.At(260).Press("RIGHT").Press("RIGHT").Press("RIGHT", 50);
  plan.Press("UP").Press("Z");
  // The map's fade-out, then the "STAGE 1" captions hold the play.
  const int origin = plan.Frame() - 15 + 11 + 80;
  const e2e::StagePlay& stage = *e2e::FindStagePlay("data/levx/Stage01.levx");
  const int cleared = origin + e2e::StageClearEnd(stage);
  *f1Frame = origin + 100;
  plan.Append(WithPress(e2e::StageClearKeys(stage, origin), *f1Frame, "F1"), cleared);
  if (rank) plan.Press("F3", 25).Press("Z", 30);
  plan.Press("Z", 240).Press("C", 20);
  if (turn) plan.Press("V", 20);
  return plan;
}

constexpr const char* kRankingName = "NEW";

e2e::Run StoryRun(const fs::path& root, bool rank, bool turn, int* f1Frame) {
  e2e::CopyDemo(root);
  const KeyPlan plan = StoryPlay(rank, turn, f1Frame);
  std::string ui = "105 click 1002\n";
  if (rank) ui += std::string("102 type 1003 ") + kRankingName + "\n102 click 1000\n";
  return e2e::DemoRun(root, plan.Text(), plan.Frame(), ui);
}

// True when the w x h rectangle at (x, y) is the same in both frames.
bool SameRect(const Frame& a, const Frame& b, int x, int y, int w, int h) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i)
      if (a.At(i, j) != b.At(i, j)) return false;
  return true;
}

}  // namespace

// The story as a newcomer plays it: stage 1 entered from the world map, F1
// in its play, cleared. F1 saved the play (the replay folder holds a file
// of Stage01 not marked cleared); F3 at the result registered the typed
// name in the story's ranking file of the stage; back on the map, C on the
// cleared stage's point shows the ranking panel, whose first row holds the
// entry: the same play without F3 shows the same panel (heading and the
// other rows alike) with that row empty. V then turns the panel to its
// next list (another heading).
TEST(Demo, AStoryPlaySavesAReplayByF1AndShowsItsRankingOnTheMap) {
  testkit::ScratchDir dir;
  const fs::path ranked = dir / "ranked", unranked = dir / "unranked", turned = dir / "turned";
  int f1Frame = 0;
  const auto results = e2e::RunAll({StoryRun(ranked, true, false, &f1Frame), StoryRun(unranked, false, false, &f1Frame),
                                    StoryRun(turned, true, true, &f1Frame)},
                                   3);
  e2e::ExpectCleanScriptedRun(ranked, results[0]);
  e2e::ExpectCleanScriptedRun(unranked, results[1]);
  e2e::ExpectCleanScriptedRun(turned, results[2]);

  // F1: the decide sound at the press, and the replay it saved.
  const auto pressed = e2e::SoundsOf(ranked / "sounds.txt", f1Frame, f1Frame, {1, 3});
  EXPECT_EQ(e2e::FramesOf(pressed, 1), std::vector<long long>{f1Frame}) << "F1 asked nothing";
  int byF1 = 0;
  for (const std::string& name : e2e::ReplayFiles(ranked))
    if (name.find("_Stage01.") != std::string::npos && name.find("_CLEAR_") == std::string::npos) ++byF1;
  EXPECT_EQ(byF1, 1) << "no replay saved by F1";

  // F3: the story's ranking file of stage 1 holds the name in every list.
  e2e::AtDemoRoot(ranked, [] {
    RankingFile ranking;
    ASSERT_TRUE(ranking.Load("user_data\\story\\Stage01.rkg")) << "no ranking registered";
    ASSERT_EQ(ranking.m_vecLists.Count(), 5);
    for (const RankingList& list : ranking.m_vecLists) {
      EXPECT_EQ(list.m_vecEntries.At(0).m_nUsed, 1);
      EXPECT_EQ(list.m_vecEntries.At(0).m_strName, kRankingName);
      EXPECT_EQ(list.m_vecEntries.At(1).m_nUsed, 0);
    }
  });
  EXPECT_FALSE(fs::exists(unranked / "user_data/story/Stage01.rkg"));

  // C: the panel on the map, its first row filled by the registration.
  Frame withEntry, empty, next;
  ASSERT_TRUE(e2e::LoadFrame(ranked / "last.bmp", withEntry));
  ASSERT_TRUE(e2e::LoadFrame(unranked / "last.bmp", empty));
  ASSERT_TRUE(e2e::LoadFrame(turned / "last.bmp", next));
  EXPECT_TRUE(SameRect(withEntry, empty, kPanelX, kPanelY, kPanelW, kPanelRow)) << "the panel's heading differs";
  EXPECT_FALSE(SameRect(withEntry, empty, kPanelX, kPanelY + kPanelRow, kPanelW, kPanelRow))
      << "the panel's first row shows no entry";
  EXPECT_TRUE(SameRect(withEntry, empty, kPanelX, kPanelY + 2 * kPanelRow, kPanelW, 19 * kPanelRow))
      << "the panel's other rows differ";
  // V: the next list's heading.
  EXPECT_FALSE(SameRect(withEntry, next, kPanelX, kPanelY, kPanelW, kPanelRow)) << "V did not turn the list";
}

// The report of a demo run holds nothing but the start-up report: the title,
// the world map after a new game, and each stage played to its clear write
// no failure line (a picture, sound or file missing, a checked index, a
// refusal). Headless there is no sound device, so its one line,
// "DSInit Err", is the only one allowed here; the window runs of the demo
// allow none.
TEST(Demo, ARunOfTheDemoReportsNoFailure) {
  testkit::ScratchDir dir;
  std::vector<e2e::Run> runs;
  std::vector<fs::path> roots;
  auto add = [&](const std::string& name, const std::string& keys, int frames, const std::vector<std::string>& extra) {
    roots.push_back(dir / name);
    e2e::CopyDemo(roots.back());
    runs.push_back(e2e::DemoRun(roots.back(), keys, frames, "", extra));
  };
  add("title", "", 200, {});
  KeyPlan map;
  map.At(60).Press("Z", 40).Press("Z").At(260).Press("RIGHT").Press("RIGHT", 60);
  add("map", map.Text(), map.Frame(), {});
  for (const e2e::StagePlay& p : e2e::StagePlays())
    add(fs::path(p.file).stem().string(), e2e::StageClearKeys(p, 0), e2e::StageClearEnd(p), {p.file});
  const auto results = e2e::RunAll(runs, static_cast<int>(runs.size()));
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(roots[i].filename().string());
    e2e::ExpectCleanScriptedRun(roots[i], results[i]);
    const auto lines = e2e::ReportLinesOf(roots[i]);
    EXPECT_GE(lines.size(), 13u) << "no start-up report";
    for (const auto& l : e2e::FailureLines(lines))
      if (l != "DSInit Err") ADD_FAILURE() << l;
  }
}

// Space pauses a stage of the demo, as the README says: the pause menu opens
// at the press (its sound, system sound 4) and Up moves its cursor (the
// cursor sound, system sound 0), where in play Up sounds nothing.
TEST(Demo, SpacePausesAStage) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "pause";
  e2e::CopyDemo(root);
  const auto results =
      e2e::RunAll({e2e::DemoRun(root, "100 SPACE\n101\n130 UP\n131\n", 160, "", {"data/levx/Stage01.levx"})}, 1);
  e2e::ExpectCleanScriptedRun(root, results[0]);
  EXPECT_EQ(e2e::SoundsIn(root / "sounds.txt", 100, 100), std::vector<int>{4}) << "Space did not pause";
  EXPECT_EQ(e2e::SoundsIn(root / "sounds.txt", 130, 130), std::vector<int>{0}) << "no menu took Up";
}

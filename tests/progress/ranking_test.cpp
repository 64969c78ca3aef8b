/*
 * Tests ranking lists and files. Insertion goes into fixed lists of 20 rows, where the order flag
 * decides whether larger or smaller values rank first and a tie never beats a stored row. Other
 * tests cover file paths per play mode, loading with upgrade and normalisation, and saving that
 * survives a killed process. Drawing goes through a RecordingCanvas, whose recorded calls and
 * texts are compared at exact coordinates. FullList and Scores build and flatten lists for the
 * insertion checks.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "core/record.h"
#include "progress/ranking.h"
#include "progress/save_slots.h"
#include "tests/support/frontend_kit.h"
#include "tests/support/testkit.h"

using namespace testkit;
namespace fs = std::filesystem;

namespace {

// Marks every row used, with scores first, first + step, and so on. A negative step gives a
// descending list and a positive step an ascending one.
RankingList FullList(std::int32_t order, std::int32_t first, std::int32_t step) {
  RankingList l(order);
  for (int i = 0; i < kRankingRows; ++i) {
    l.m_vecEntries.At(i).m_nUsed = 1;
    l.m_vecEntries.At(i).m_nScore = first + step * i;
    l.m_vecEntries.At(i).m_strName = "r" + std::to_string(i);
  }
  return l;
}

// Flattens a list to its scores, with -1 for unused rows, so whole lists compare in one EXPECT_EQ.
std::vector<std::int32_t> Scores(const RankingList& l) {
  std::vector<std::int32_t> out;
  for (const auto& e : l.m_vecEntries) out.push_back(e.m_nUsed ? e.m_nScore : -1);
  return out;
}

}  // namespace

TEST(Ranking, FreshFileHasFiveListsOfTwenty) {
  RankingFile f;
  ASSERT_EQ(f.m_vecLists.Count(), 5);
  // Lists 0, 1, 3 and 4 start with order 1 (larger first) and list 2 with order 0 (smaller first).
  const int order[5] = {1, 1, 0, 1, 1};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(f.m_vecLists.At(i).m_nOrder, order[i]);
    EXPECT_EQ(f.m_vecLists.At(i).m_vecEntries.Count(), 20);
  }
}

TEST(Ranking, InsertPositions) {
  RankingList fresh(1);
  EXPECT_EQ(fresh.FindInsertPosition(-5), 0);  // an empty row takes any value
  fresh.Insert("abc", 10);
  fresh.Insert("def", 10);  // a tie never beats: below the first
  fresh.Insert("ghi", 30);
  EXPECT_EQ(Scores(fresh)[0], 30);
  EXPECT_EQ(Scores(fresh)[1], 10);
  EXPECT_EQ(fresh.m_vecEntries.At(1).m_strName, "abc");
  EXPECT_EQ(fresh.m_vecEntries.At(2).m_strName, "def");
  EXPECT_EQ(fresh.m_vecEntries.Count(), 20);

  RankingList full = FullList(1, 2000, -100);  // 2000 down to 100
  EXPECT_EQ(full.FindInsertPosition(100), -1);  // equal to the 20th: nowhere
  const auto before = Scores(full);
  full.Insert("zzz", 100);
  EXPECT_EQ(Scores(full), before);
  // 101 beats only the 20th row's 100, so it would take the last row.
  EXPECT_EQ(full.FindInsertPosition(101), 19);
  full.Insert("top", 5000);
  EXPECT_EQ(Scores(full)[0], 5000);
  // Inserting 5000 at the top shifts every row down by one and drops the old last row, 100.
  EXPECT_EQ(Scores(full)[19], 200);  // the last one dropped
  EXPECT_EQ(full.m_vecEntries.Count(), 20);

  RankingList times = FullList(0, 1000, 100);  // list 2: smaller is better
  // In the ascending list a tie also goes below: 1000, equal to row 0, goes to row 1, and 2900,
  // equal to row 19 (1000 + 19 x 100), is refused.
  EXPECT_EQ(times.FindInsertPosition(999), 0);
  EXPECT_EQ(times.FindInsertPosition(1000), 1);
  EXPECT_EQ(times.FindInsertPosition(2900), -1);
  EXPECT_EQ(times.FindInsertPosition(2899), 19);
}

TEST(Ranking, HandBuiltFixtureLoadsAndWritesBack) {
  ScratchDir dir;
  fs::create_directories(dir / "user_data/free");
  Fixture fx = RankingFixture();
  WriteFile(dir / "user_data/free/Stage01.rkg", fx.bytes);
  RankingFile f;
  ASSERT_TRUE(LoadRankingFile(f, 2, "data\\levx\\Stage01.", 1, 5, 2));  // free play ignores the variation
  EXPECT_EQ(f.m_vecLists.At(0).m_vecEntries.At(0).m_strName, "ABC");
  EXPECT_EQ(f.m_vecLists.At(0).m_vecEntries.At(1).m_nScore, 300);
  EXPECT_EQ(f.m_vecLists.At(2).m_nOrder, 0);
  // Saving in mode 2 without a variation reaches the same path, so the written bytes can be
  // compared with the fixture.
  ASSERT_TRUE(SaveRankingFile(f, 2, "Stage01.", 0, 0, 0));
  EXPECT_EQ(Hex(ReadFile(dir / "user_data/free/Stage01.rkg")), Hex(fx.bytes));
}

TEST(Ranking, Paths) {
  std::string p;
  // Mode 0 writes under story, 1 under challenge and 2 under free. Of these, only story adds the
  // variation suffix, and the challenge path drops the directory part of the name.
  ASSERT_TRUE(BuildRankingPath(p, 0, "Stage01.", 0, 0, 0));
  EXPECT_EQ(p, "user_data\\story\\Stage01.rkg");
  ASSERT_TRUE(BuildRankingPath(p, 0, "Stage01.", 1, 5, 2));
  EXPECT_EQ(p, "user_data\\story\\Stage01_c005_2.rkg");
  ASSERT_TRUE(BuildRankingPath(p, 1, "data\\levx\\c\\Ch1.", 1, 5, 2));
  EXPECT_EQ(p, "user_data\\challenge\\Ch1.rkg");
  // A double-byte name whose trail byte is 0x5C stays whole.
  ASSERT_TRUE(BuildRankingPath(p, 2, "\x83\x5C\x95\x5C.", 0, 0, 0));
  EXPECT_EQ(p, "user_data\\free\\\x83\x5C\x95\x5C.rkg");
  // Mode 3 has no folder, so building the path, loading and saving all fail.
  EXPECT_FALSE(BuildRankingPath(p, 3, "Stage01.", 0, 0, 0));
  RankingFile f;
  f.m_vecLists.At(0).Insert("a", 1);
  EXPECT_FALSE(LoadRankingFile(f, 3, "Stage01.", 0, 0, 0));
  EXPECT_FALSE(f.m_vecLists.At(0).m_vecEntries.At(0).m_nUsed);  // back to the defaults
  EXPECT_FALSE(SaveRankingFile(f, 3, "Stage01.", 0, 0, 0));
}

TEST(Ranking, Version180GainsListsAndOddListsAreNormalised) {
  ScratchDir dir;
  fs::create_directories(dir / "user_data/story");
  // Version 180, three lists: list 0 with 0 entries, list 1 with 25, list 2 with one.
  ByteBuilder b;
  b.I32(180).I32(0).I32(0).I32(3);
  b.I32(1).I32(1).I32(0).I32(0);
  b.I32(1).I32(0).I32(0).I32(25);
  // List 1 stores 25 entries scored 100 down to 76. Only the first 20 are kept, so its last row is
  // 81.
  for (int i = 0; i < 25; ++i) b.I32(2).I32(1).I32(100 - i).I32(1).Str("n");
  b.I32(1).I32(0).I32(0).I32(1).I32(2).I32(1).I32(4200).I32(1).Str("t");
  WriteFile(dir / "user_data/story/S.rkg", b.Get());
  RankingFile f;
  ASSERT_TRUE(LoadRankingFile(f, 0, "S.", 0, 0, 0));
  // The load adds lists up to five, with the added ones in order 1, and trims or pads every list
  // to 20 rows.
  ASSERT_EQ(f.m_vecLists.Count(), 5);
  for (const auto& l : f.m_vecLists) EXPECT_EQ(l.m_vecEntries.Count(), 20);
  EXPECT_EQ(f.m_vecLists.At(3).m_nOrder, 1);
  EXPECT_EQ(f.m_vecLists.At(4).m_nOrder, 1);
  EXPECT_EQ(f.m_vecLists.At(1).m_vecEntries.At(19).m_nScore, 81);
  EXPECT_EQ(f.m_vecLists.At(2).m_vecEntries.At(0).m_nScore, 4200);
  // The list of 0 entries draws empty rows instead of a bad index.
  RecordingCanvas canvas;
  RankingDrawSettings s;
  EXPECT_EQ(f.DrawList(canvas, 0, 0, 0, -1, s), -1);
  EXPECT_EQ(canvas.Texts().size(), 1u);  // the caption only

  // A newer file with three lists is brought to five as well.
  WriteFile(dir / "user_data/story/S.rkg", ByteBuilder().Bytes(b.Get()).PatchI32(0, 992).Get());
  RankingFile g;
  ASSERT_TRUE(LoadRankingFile(g, 0, "S.", 0, 0, 0));
  EXPECT_EQ(g.m_vecLists.Count(), 5);
  EXPECT_EQ(g.m_vecLists.At(3).m_nOrder, 1);
}

// A missing file and a file of version 993 both fail to load. Both leave the defaults, wiping the
// row inserted before the call.
TEST(Ranking, MissingOrNewerFileGivesDefaults) {
  ScratchDir dir;
  fs::create_directories(dir / "user_data/story");
  RankingFile f;
  f.m_vecLists.At(0).Insert("a", 1);
  EXPECT_FALSE(LoadRankingFile(f, 0, "S.", 0, 0, 0));
  EXPECT_FALSE(f.m_vecLists.At(0).m_vecEntries.At(0).m_nUsed);
  WriteFile(dir / "user_data/story/S.rkg", ByteBuilder().Bytes(RankingFixture().bytes).PatchI32(0, 993).Get());
  f.m_vecLists.At(0).Insert("a", 1);
  EXPECT_FALSE(LoadRankingFile(f, 0, "S.", 0, 0, 0));
  EXPECT_FALSE(f.m_vecLists.At(0).m_vecEntries.At(0).m_nUsed);
}

TEST(Ranking, KilledSaveLeavesAWholeFile) {
  ScratchDir dir;
  fs::create_directories(dir / "user_data/story");
  RankingFile f;
  f.m_vecLists.At(0).Insert("old", 1);
  ASSERT_TRUE(SaveRankingFile(f, 0, "S.", 0, 0, 0));
  // Each round, a child saves a larger list in a loop and is killed after a growing delay (2 ms,
  // 3.5 ms, 5 ms and so on), so the kill lands at different points of a write.
  for (int round = 0; round < 6; ++round) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RankingFile g;
      g.m_vecLists.At(0).Insert(std::string(100000, 'n'), 2);  // a long name: a slower write
      for (;;) SaveRankingFile(g, 0, "S.", 0, 0, 0);
      ::_exit(0);
    }
    ::usleep(static_cast<useconds_t>(2000 + 1500 * round));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    RankingFile back;
    // Wherever the kill landed, the file must load and hold either the old row or the new row with
    // its whole 100000-byte name, never a mix or a cut.
    ASSERT_TRUE(LoadRankingFile(back, 0, "S.", 0, 0, 0)) << "round " << round;
    const auto& e = back.m_vecLists.At(0).m_vecEntries.At(0);
    EXPECT_TRUE((e.m_nScore == 1 && e.m_strName == "old") || (e.m_nScore == 2 && e.m_strName.size() == 100000));
  }
}

TEST(Ranking, DrawList) {
  RankingList l(1);
  l.Insert("AAA", 123456);
  l.Insert("BB", 99);
  RankingDrawSettings s;
  s.labels = {"Score", "Time", "Clear", "HP", "SP"};
  s.hint = "hint";
  s.enabledListCount = 2;
  s.plainText = 1;
  RecordingCanvas canvas;
  EXPECT_EQ(l.Draw(canvas, 10, 20, 0, 1, s), 0);
  EXPECT_EQ(canvas.calls.front(), (CanvasCall{"window", 1, 11, 21, 270, 351, ""}));
  // Each text is recorded as x,y:text. Rows step 16 pixels down, and numbers are right-aligned at
  // 16 pixels per character: 123456 starts four characters left of 99.
  EXPECT_EQ(canvas.Texts(), (std::vector<std::string>{
                                "10,20:ランキング    Score",
                                "26,36:1", "74,36:AAA", "154,36:123456",    // 10 + 16 (6 + 9 - 6)
                                "26,52:2", "74,52:BB", "218,52:99",         // 10 + 16 (6 + 9 - 2)
                                "114,356:hint",                             // 10 + 136 - 8 * 4, 20 + 16 + 16 * 20
                            }));
  EXPECT_EQ(canvas.calls.back(), (CanvasCall{"cell", 50, 10, 52, 16, 16, "16,48"}));
  int off = 0;
  for (const auto& c : canvas.calls) off += c.op == "numbers" && c.text == "off";
  EXPECT_EQ(off, 3);  // the caption and the two names

  RankingList t(0);
  t.Insert("T", 12345);
  RecordingCanvas c2;
  s.english = 1;
  s.enabledListCount = 1;
  // An order-0 list shown under label 2 formats its value as a time, so 12345 becomes 02:03.45,
  // and the English caption replaces the Japanese one.
  EXPECT_EQ(t.Draw(c2, 0, 0, 2, -1, s), -1);
  EXPECT_EQ(c2.Texts(), (std::vector<std::string>{"0,0:Ranking  Clear", "16,16:1", "64,16:T", "144,16:02:03.45"}));
}

TEST(Ranking, ResultPanel) {
  ResultPanel panel;
  panel.values = {1234, 56, 12345, 7, 8};
  panel.shown = {1, 0, 1, 1, 0};
  panel.labels = {"Score", "Time", "Clear", "HP", "SP"};
  RecordingCanvas canvas;
  // Text rows go to the three shown values at 16-pixel steps from y 200. The place list decides
  // only the sign cells.
  DrawResultTotals(canvas, 100, 200, panel, {-1, -1, 3, 0, -1});
  // Label width 5, number width 8 (the play time): (8 + 5 + 2) x 16 wide, three rows.
  EXPECT_EQ(canvas.calls.front(), (CanvasCall{"window", 1, 100, 200, 240, 48, ""}));
  EXPECT_EQ(canvas.Texts(), (std::vector<std::string>{"116,200:Score", "212,200:1234", "116,216:Clear",
                                                      "212,216:02:03.45", "116,232:HP", "212,232:7"}));
  std::vector<int> signRows;
  for (const auto& c : canvas.calls) {
    if (c.op == "cell") signRows.push_back(c.y);
  }
  EXPECT_EQ(signRows, (std::vector<int>{200, 216}));  // one per placed value, stacked from the top
  // A value that placed but is not shown still has its sign.
  RecordingCanvas hidden;
  DrawResultTotals(hidden, 100, 200, panel, {0, 4, -1, -1, 2});
  signRows.clear();
  for (const auto& c : hidden.calls)
    if (c.op == "cell") signRows.push_back(c.y);
  EXPECT_EQ(signRows, (std::vector<int>{200, 216, 232}));

  // With nothing shown, nothing is drawn, not even the window, although every value has a place.
  RecordingCanvas none;
  panel.shown = {};
  DrawResultTotals(none, 0, 0, panel, {0, 0, 0, 0, 0});
  EXPECT_TRUE(none.calls.empty());
}

// The front end's scenes through the whole program, headless with scripted
// keys: the options file written when the options are left; a title menu
// without entries offering a new game alone; the free list in the order of
// the case-folded Unicode names; a challenge stage that cannot be read
// leaving the list as it was; the replay list sorted, filtered and played
// back to the same result.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>

#include "platform/fs.h"
#include "platform/text.h"
#include "progress/project_settings.h"
#include "project/system_data.h"
#include "project/user_options.h"
#include "tests/support/demo_list_plays.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/stage_trace.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace listplays;
using namespace roomproject;
using e2e::ChangeSystemData;
using e2e::FilesIn;
using e2e::LinesOf;
using e2e::NewGameIntoTheStage;
using e2e::RunRows;
using e2e::SoundLoggedRun;
using e2e::SoundsIn;
using e2e::TracedFrames;
using e2e::TracedGameRun;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;
// A fade-out and the next scene's fade-in.
constexpr int kScene = 150;

// The replays of three plays above, copied into a fresh copy of the demo
// (the plays ran side by side, each in its own copy, to save time). Their
// write times are set so that the date order differs from the name order
// in every place: with the names n0 < n1 < n2, n1 is the oldest, then n0,
// then n2.
struct ReplaySet {
  std::vector<fs::path> files;     // sorted by name
  std::vector<std::string> names;  // n0, n1, n2
  std::array<std::vector<std::string>, 4> orders;  // the list in each sort order
};

ReplaySet GatherReplays(const std::vector<fs::path>& plays) {
  ReplaySet set;
  for (const fs::path& root : plays)
    for (const std::string& name : FilesIn(root / "user_data/rcdx")) set.files.push_back(root / "user_data/rcdx" / name);
  std::sort(set.files.begin(), set.files.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  for (const fs::path& f : set.files) set.names.push_back(f.filename().string());
  if (set.names.size() != 3) return set;
  const auto& n = set.names;
  set.orders[0] = {n[1], n[0], n[2]};
  set.orders[1] = {n[2], n[0], n[1]};
  set.orders[2] = {n[0], n[1], n[2]};
  set.orders[3] = {n[2], n[1], n[0]};
  return set;
}

void CopyReplays(const ReplaySet& set, const fs::path& root) {
  const fs::path folder = root / "user_data/rcdx";
  fs::create_directories(folder);
  // Minutes apart, an hour ago: far from any second boundary question.
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const int minute[3] = {1, 0, 2};  // n0, n1, n2
  for (std::size_t i = 0; i < set.files.size(); ++i) {
    const fs::path to = folder / set.files[i].filename();
    fs::copy_file(set.files[i], to, fs::copy_options::overwrite_existing);
    fs::last_write_time(to, base + std::chrono::minutes(minute[i % 3]));
  }
}

// What the replay list remembers at shutdown: the row and the file name of
// the replay started from it, and the sort order.
ReplaySelectData RememberedReplay(const fs::path& root) {
  ReplaySelectData data;
  AtRoot(root, [&] { EXPECT_TRUE(data.Load(kReplaySelectPath)) << root; });
  return data;
}

}  // namespace

// Title → OPTIONS, the sound-effect level stepped from 7 down to 0 and
// confirmed, then "もどる". A run that ends inside the options leaves no
// options file; one that goes on past "もどる" has written it.
TEST(FrontEndScenes, TheOptionsFileIsWrittenWhenTheOptionsAreLeft) {
  testkit::ScratchDir dir;
  KeyPlan plan;
  plan.At(60);
  for (int i = 0; i < 5; ++i) plan.Press("DOWN", 10);
  plan.Press("Z", kScene);                                   // OPTIONS
  plan.Press("DOWN").Press("DOWN").Press("DOWN").Press("Z");  // the "ＳＥ" item
  for (int i = 0; i < 7; ++i) plan.Press("DOWN");
  plan.Press("Z", 30);
  const int inside = plan.Frame();
  for (int i = 0; i < 6; ++i) plan.Press("DOWN");
  plan.Press("Z", kScene);                                   // "もどる", back to the title
  std::vector<e2e::Run> runs;
  for (int frames : {inside, plan.Frame()}) {
    const fs::path root = dir / std::to_string(frames);
    e2e::CopyDemo(root);
    testkit::WriteText(root / "keys.txt", plan.Text());
    runs.push_back({{kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", std::to_string(frames), "--keys",
                     (root / "keys.txt").string()},
                    {e2e::RuntimeEnv(root)},
                    60000});
  }
  const auto results = e2e::RunAll(runs, 2);
  for (const auto& r : results) EXPECT_TRUE(r.exited && r.exitCode == 0);
  EXPECT_FALSE(fs::exists(dir / std::to_string(inside) / "user_data/Option.dat"));
  const fs::path left = dir / std::to_string(plan.Frame());
  ASSERT_TRUE(fs::exists(left / "user_data/Option.dat"));
  const auto previous = platform::WorkRoot();
  platform::SetWorkRoot(left);
  UserOptions options;
  const bool loaded = options.Load(kOptionPath);
  platform::SetWorkRoot(previous);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(options.m_nSeVolume, 0);
  EXPECT_EQ(options.m_nBgmVolume, 7);
}

// A current "System.dat" whose title menu has no entry at all: the title
// offers a new game alone (no factory menu takes its place), so choosing its
// one item opens the new game's slot list and the run goes on to its frame
// limit, as the demo's own first entry does.
TEST(FrontEndScenes, ATitleWithoutEntriesOffersANewGameAlone) {
  testkit::ScratchDir dir;
  const fs::path empty = dir / "empty", factory = dir / "factory";
  e2e::CopyDemo(empty);
  e2e::CopyDemo(factory);
  e2e::ChangeDemoSystemData(empty, [](SystemData& sys) { sys.m_vecTitleMenu.clear(); });
  const std::string keys = "60 Z\n65\n";
  auto run = [&](const fs::path& root) {
    e2e::Run r = e2e::DemoRun(root, keys, 600);
    r.args.insert(r.args.end(), {"--state-hashes", (root / "hashes.txt").string()});
    return r;
  };
  const auto results = e2e::RunAll({run(empty), run(factory)}, 2);
  e2e::ExpectCleanScriptedRun(empty, results[0]);
  e2e::ExpectCleanScriptedRun(factory, results[1]);
  auto frames = [](const fs::path& root) {
    std::ifstream in(root / "hashes.txt");
    int n = 0;
    for (std::string l; std::getline(in, l);) ++n;
    return n;
  };
  EXPECT_GE(frames(empty), 590) << "the title's one entry ended the run";
  EXPECT_GE(frames(factory), 590);
  SystemData back;
  e2e::AtDemoRoot(empty, [&] { ASSERT_TRUE(back.Load("data\\System.dat")); });
  EXPECT_TRUE(back.m_vecTitleMenu.empty());
}

// A title menu without entries offers a new game: its one item opens the
// slot list, and the game goes on into the map's stage.
TEST(FrontEndScenes, ATitleWithoutEntriesStartsANewGameIntoTheMapsStage) {
  testkit::ScratchDir scratch;
  RunRows(scratch.Path(), {{"title without entries", [](const fs::path& dir) {
    WriteProject(dir);
    ChangeSystemData(dir, [](SystemData& s) { s.m_vecTitleMenu.clear(); });
    SaveStage(dir, Room(20, 5), "data\\levx\\Life-1.levx_001");
    return std::vector<e2e::Run>{TracedGameRun(dir, NewGameIntoTheStage().Text(), 400)};
  }, [](const fs::path& dir, const std::vector<shelltest::ProcessResult>& r) {
    e2e::ExpectCleanRun(dir, r[0]);
    EXPECT_FALSE(TracedFrames(dir).empty()) << "no stage was played";
  }}});
}

// The free list of a project whose stage names are kana, kanji and
// full-width letters: in Unicode order with the case folded, up from the
// first entry wraps to full-width B, after the full-width small a. In the
// order of the Shift-JIS bytes the kana would come last; without the
// folding the small a would.
TEST(FrontEndScenes, TheFreeListFollowsTheCaseFoldedUnicodeNames) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  e2e::CopyDemo(root);
  for (const char8_t* name : {u8"ａ.levx_001", u8"Ｂ.levx_001", u8"あ.levx_001"})
    fs::copy_file(root / "data/levx/Stage01.levx_001", root / "data/levx" / fs::path(name));
  e2e::KeyPlan plan;
  plan.At(60);
  for (int i = 0; i < kFreeRow; ++i) plan.Press("DOWN");
  plan.Press("Z").At(200).Press("UP").Press("Z", 30);
  const auto results = e2e::RunAll({SoundLoggedRun(root, plan.Text(), plan.Frame())}, 1);
  e2e::ExpectCleanRun(root, results[0]);
  e2e::AtDemoRoot(root, [&] {
    FreeStageData remembered;
    ASSERT_TRUE(remembered.Load(kFreeStagePath));
    EXPECT_EQ(remembered.m_strFileName, "Ｂ.levx_001");
    EXPECT_EQ(remembered.m_nCursor, 7);  // the demo's five stage files come first
  });
}

// The challenge list's first stage file is gone: button 1 on it buzzes
// (sound 3) and the error box names the file; the list stays, so the cursor
// moves on (sound 0) and button 1 starts the second stage (sound 1), set up
// as challenge stage 2.
TEST(FrontEndScenes, AChallengeStageThatCannotBeReadKeepsTheList) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  e2e::CopyDemo(root);
  fs::remove(root / "data/levx/c01-1.levx_001");
  testkit::WriteText(root / "keys.txt",
                     "60 DOWN\n61\n62 DOWN\n63\n66 Z\n67\n160 Z\n161\n200 DOWN\n201\n230 Z\n231\n");
  std::string err;
  const ProcessResult r = shelltest::RunProcessWithStderr(
      {kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", "300", "--keys",
       (root / "keys.txt").string(), "--trace", (root / "trace.txt").string()},
      {e2e::RuntimeEnv(root), "MORVANE_SHOW_BOXES=1", "MORVANE_SOUND_LOG=" + (root / "sounds.txt").string()},
      300000, &err);
  e2e::ExpectCleanRun(root, r);
  EXPECT_EQ(SoundsIn(root / "sounds.txt", 150, 300), (std::vector<int>{3, 0, 1}));
  EXPECT_NE(err.find(platform::SjisToUtf8("[box] エラー: ステージファイル data\\levx\\c01-1.levx が読み込めません！")),
            std::string::npos)
      << err;
  std::vector<std::string> setups;
  for (const auto& l : LinesOf(root / "trace.txt"))
    if (l.rfind("setup ", 0) == 0) setups.push_back(l);
  ASSERT_EQ(setups.size(), 1u);
  EXPECT_NE(setups[0].find("file=data\\levx\\c02-1.levx_001 area=1 stage=2"), std::string::npos) << setups[0];
}

TEST(FrontEndScenes, TheReplayListSortsFiltersAndPlaysBack) {
  ExpectCleanRun(Root("challenge"), Result("challenge"));
  ExpectCleanRun(Root("challenge2"), Result("challenge2"));
  ExpectCleanRun(Root("free"), Result("free"));
  const ReplaySet set = GatherReplays({Root("challenge"), Root("challenge2"), Root("free")});
  ASSERT_EQ(set.names.size(), 3u) << "the plays did not leave their replays";
  const std::string uncleared = set.names[0].find("_c02-1.") != std::string::npos   ? set.names[0]
                                : set.names[1].find("_c02-1.") != std::string::npos ? set.names[1]
                                                                                     : set.names[2];
  ASSERT_EQ(uncleared.find("_CLEAR_"), std::string::npos);

  struct Pick {
    std::string name;
    int order;        // sort order chosen with C
    int filter;       // the playback-order option
    int downs;        // rows moved down before Z
    int row;          // the row Z starts
    std::string file; // the replay on that row
  };
  std::vector<Pick> picks;
  // Each sort order, each row. The cursor is moved off the first row before
  // the sort changes: a change puts it back on the first row. Order 0 is
  // reached by four presses (3 wraps to 0).
  for (int order = 0; order < 4; ++order)
    for (int row = 0; row < 3; ++row)
      picks.push_back({"sort" + std::to_string(order) + "_" + std::to_string(row), order, 0, row, row,
                       set.orders[static_cast<std::size_t>(order)][static_cast<std::size_t>(row)]});
  // The playback-order option 1 keeps the cleared plays: two rows in date
  // order, the second press down wraps to the first.
  std::vector<std::string> cleared;
  for (const std::string& n : set.orders[0])
    if (n != uncleared) cleared.push_back(n);
  for (int downs = 0; downs < 3; ++downs)
    picks.push_back({"filter_" + std::to_string(downs), 0, 1, downs, downs % 2,
                     cleared[static_cast<std::size_t>(downs % 2)]});

  std::vector<e2e::Run> runs;
  for (const Pick& p : picks) {
    const fs::path root = Root(p.name);
    PrepareCopy(root, p.filter);
    CopyReplays(set, root);
    KeyPlan plan = FromTitle(kReplayRow);
    plan.Press("DOWN");
    for (int i = 0; i < (p.order == 0 ? 4 : p.order); ++i) plan.Press("C");
    for (int i = 0; i < p.downs; ++i) plan.Press("DOWN");
    plan.Press("Z", 30);
    runs.push_back(PlayerRun(root, plan, plan.Frame()));
  }
  // The challenge play's replay played back: its row in date order.
  const std::string played = std::string(FilesIn(Root("challenge") / "user_data/rcdx").at(0));
  const auto at = std::find(set.orders[0].begin(), set.orders[0].end(), played);
  ASSERT_NE(at, set.orders[0].end());
  const fs::path playback = Root("playback");
  PrepareCopy(playback);
  CopyReplays(set, playback);
  KeyPlan plan = FromTitle(kReplayRow);
  for (auto i = set.orders[0].begin(); i != at; ++i) plan.Press("DOWN");
  const int origin = plan.Frame() + kStageStartDelay;
  const int end = origin + e2e::StageClearEnd(C01());
  plan.Press("Z");
  runs.push_back(PlayerRun(playback, plan, end));

  const auto results = e2e::RunAll(runs, static_cast<int>(runs.size()));
  for (std::size_t i = 0; i < picks.size(); ++i) {
    const Pick& p = picks[i];
    SCOPED_TRACE(p.name);
    ExpectCleanRun(Root(p.name), results[i]);
    const ReplaySelectData remembered = RememberedReplay(Root(p.name));
    EXPECT_EQ(remembered.m_nSortOrder, p.order);
    EXPECT_EQ(remembered.m_nCursor, p.row);
    EXPECT_EQ(remembered.m_strFileName, p.file);
  }

  // The playback ends on the original play's frame at the same moment of the
  // stage: the hero at the goal, the score, the time left, the clear
  // caption, pixel for pixel. Only what the original play shows for its
  // ranking is left out: the result panel at (336, 224) and the line "F3:
  // register in the ranking" at the bottom (a replay registers no ranking).
  ExpectCleanRun(playback, results.back());
  Frame replayed;
  ASSERT_TRUE(e2e::LoadFrame(playback / "last.bmp", replayed));
  EXPECT_TRUE(e2e::ShowsClear(replayed)) << "the replay did not clear the stage";
  const Frame original = LastFrame("challenge_clear");
  ASSERT_EQ(replayed.width, original.width);
  ASSERT_EQ(replayed.height, original.height);
  auto sameOutside = [&](int x, int y, int w, int h) {
    for (int j = 0; j < original.height; ++j)
      for (int i = 0; i < original.width; ++i) {
        const bool masked = (i >= x && i < x + w && j >= y && j < y + h) || j >= 448;
        if (!masked && replayed.At(i, j) != original.At(i, j)) return false;
      }
    return true;
  };
  EXPECT_TRUE(sameOutside(330, 220, 250, 88)) << "the replay ended differently from its play";
  EXPECT_FALSE(SameRect(replayed, original, 0, 0, 640, 480)) << "the original play's result panel is missing";
  // Playing a replay writes none.
  EXPECT_EQ(FilesIn(playback / "user_data/rcdx").size(), 3u);
}

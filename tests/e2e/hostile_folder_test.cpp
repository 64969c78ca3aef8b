// A game folder is someone else's download. Each case below is a copy of the
// demo with one hostile twist (a link leading out of the folder or round in
// a loop, a named pipe or a device in a file's place, a name in the game's
// data that leads out of the folder), played by the real player next to a "victim" folder
// outside the game: the victim stays byte for byte as it was, nothing
// outside the game is opened, read, listed or made (inotify watches it), no
// run is held up (each ends within its frames), and what the player turned
// away is one line of the report. Races swap a folder of the game for a
// link to a folder outside while the player (or one of its file
// operations) works in it; a first-start copy that fails leaves nothing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

#include "platform/fs.h"
#include "platform/fs_ops.h"
#include "platform/text.h"
#include "project/world_map.h"
#include "tests/support/folder_race.h"
#include "tests/support/folder_watch.h"
#include "tests/support/player_runs.h"
#include "tests/support/shell_harness.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using e2e::Describe;
using shelltest::ProcessResult;
using testkit::FolderWatch;
using testkit::Joined;
using testkit::Snapshot;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// A temporary file of an atomic save whose writer is long gone: the name the
// player's own stale sweep looks for (no process has this id).
const char* const kStaleName = ".Free.dat.tmp999999999_0";

// The victim: files a game might aim at, a lookalike of a dead save's
// temporary file, and copies of the demo files the links below lead to.
void MakeVictim(const fs::path& victim) {
  fs::create_directories(victim / "pictures");
  testkit::WriteText(victim / "precious.txt", "not the game's to touch\n");
  testkit::WriteText(victim / kStaleName, "looks like a dead save, is not\n");
  const fs::path& demo = e2e::DemoMaster();
  for (const auto& e : fs::directory_iterator(demo / "bmp/chara_sp"))
    testkit::WriteFile(victim / "pictures" / e.path().filename(), testkit::ReadFile(e.path()));
  testkit::WriteFile(victim / "Title.mid", testkit::ReadFile(demo / "bgm/Title.mid"));
  testkit::WriteFile(victim / "Stage01.levx_001", testkit::ReadFile(demo / "data/levx/Stage01.levx_001"));
}

// Puts a symbolic link at root/rel (replacing what is there) to target.
void LinkAt(const fs::path& root, const std::string& rel, const fs::path& target) {
  fs::remove_all(root / rel);
  fs::create_directories((root / rel).parent_path());
  fs::create_symlink(target, root / rel);
}

void FifoAt(const fs::path& root, const std::string& rel) {
  fs::remove_all(root / rel);
  fs::create_directories((root / rel).parent_path());
  ASSERT_EQ(::mkfifo((root / rel).c_str(), 0644), 0);
}

// The report's line texts for each kind of refusal (Shift-JIS).
const std::string kLinkOut = "ゲームのフォルダの外を指すリンクなので使いません";
const std::string kNotAFile = "通常のファイルではないので読みません";
const std::string kReplaced = "リンクか特殊なファイルだったので置き換えました";
const std::string kShared = "ほかの場所にも名前があるファイルだったので置き換えました";
const std::string kNameOut = "ゲームのフォルダの外を指す名前なので使いません";
const std::string kCannotOpen = "開けないので使いません";

// A name as hostile game data would write it: '\' separators, Shift-JIS,
// and (upper) its letters in upper case, so that a player matching names
// regardless of case would have to list each folder on the way to find it.
std::string DataName(const fs::path& p, bool upper) {
  std::string s = platform::Utf8ToSjis(p.string());
  std::replace(s.begin(), s.end(), '/', '\\');
  if (upper) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// Runs `f` with the work root at `root`, as the player has it.
template <class F>
void AtRoot(const fs::path& root, F f) {
  const fs::path previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  f();
  platform::SetWorkRoot(previous);
}

// The demo's world map with a point on the start cell whose stage is
// `stageFile`: open and not passable, so its stage starts as soon as a new
// game shows the map.
void StageAtTheMapStart(const fs::path& root, const std::string& stageFile) {
  AtRoot(root, [&] {
    WorldMapData map;
    ASSERT_TRUE(map.Load(kWorldMapPath));
    WorldMapPoint point;
    point.m_nX = map.m_nStartX;
    point.m_nY = map.m_nStartY;
    WorldMapStageEntry& e = point.m_vecEntries.At(0);
    e.m_nClearedFlag = 9;
    e.m_strCaption = "outside";
    e.m_strStageFile = stageFile;
    map.m_vecPoints.insert(map.m_vecPoints.begin(), point);
    ASSERT_TRUE(map.Save(kWorldMapPath));
  });
}

// A "System.ini" of a game's own (the copy's file is a link to the demo's).
void WriteIni(const fs::path& root, const std::string& text) {
  e2e::ReplaceFile(root / "System.ini", std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The demo's "System.ini" naming a start stage.
void StartStage(const fs::path& root, const std::string& stageFile) {
  WriteIni(root, "Direct3D=1\nWindowMode=1\nBpp=32\nShowFps=0\nFreeStage=" + stageFile + "\nExit\n");
}

enum class Start {
  Title,  // the title, its music read and played
  Stage,  // the demo's first stage, from the command line
  Map,    // a new game, which shows the world map
};

struct HostileCase {
  const char* name;
  std::function<void(const fs::path& root, const fs::path& victim)> twist;
  Start start;
  // The one report line the refusal writes: its path and its text. "<root>"
  // and "<VICTIM>" in the path stand for DataName(root, false) and
  // DataName(victim, true).
  std::string path, text;
  // Afterwards, in the game folder.
  std::function<void(const fs::path& root)> check = {};
  // Entries in the game folder that are never opened (watched as well).
  std::vector<std::string> unopened = {};
};

std::string Placed(std::string path, const fs::path& root, const fs::path& victim) {
  for (const auto& [token, value] : {std::pair{std::string("<root>"), DataName(root, false)},
                                     std::pair{std::string("<VICTIM>"), DataName(victim, true)}}) {
    for (std::size_t at; (at = path.find(token)) != std::string::npos;) path.replace(at, token.size(), value);
  }
  return path;
}

// Plays each case on a copy of the demo in a folder "case<i>/game" next to
// its victim "case<i>/victim", all at once.
void PlayHostileCases(const std::vector<HostileCase>& cases) {
  testkit::ScratchDir dir;
  std::vector<e2e::Run> runs;
  std::vector<std::map<std::string, std::string>> before;
  FolderWatch watch;
  ASSERT_TRUE(watch.Ok());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const fs::path place = dir / ("case" + std::to_string(i));
    const fs::path root = place / "game", victim = place / "victim";
    e2e::CopyDemo(root);
    fs::create_directories(root / "user_data");
    MakeVictim(victim);
    cases[i].twist(root, victim);
    before.push_back(Snapshot(victim));
    std::vector<std::string> args = {kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", "40"};
    if (cases[i].start == Start::Stage) args.push_back("data/levx/Stage01.levx");
    if (cases[i].start == Start::Map) {
      e2e::KeyPlan plan;
      plan.At(60).Press("Z", 40).Press("Z", 200);  // new game, slot 1: the map
      testkit::WriteText(root / "keys.txt", plan.Text());
      args[6] = std::to_string(plan.Frame());
      args.insert(args.end(), {"--keys", (root / "keys.txt").string()});
    }
    // Headless, the MIDI log makes the title music be read and played.
    runs.push_back({args,
                    {e2e::RuntimeEnv(root), "MORVANE_MIDI_LOG=" + (dir / ("midi" + std::to_string(i))).string()},
                    60000});
    watch.Add(place, "game");
    for (const std::string& rel : cases[i].unopened) watch.Add((root / rel).parent_path());
  }
  watch.Events();  // the watch's own listing of the folders
  const auto results = e2e::RunAll(runs, 8);
  const std::vector<std::string> events = watch.Events();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const fs::path place = dir / ("case" + std::to_string(i));
    const fs::path root = place / "game", victim = place / "victim";
    const ProcessResult& r = results[i];
    // Nothing blocks: the run ends by itself (a refused start with status 1).
    EXPECT_TRUE(r.exited && !r.timedOut && (r.exitCode == 0 || r.exitCode == 1)) << Describe(r);
    const auto after = Snapshot(victim);
    std::vector<std::string> changed;
    for (const auto& [name, bytes] : before[i])
      if (!after.count(name) || after.at(name) != bytes) changed.push_back(name);
    for (const auto& [name, bytes] : after)
      if (!before[i].count(name)) changed.push_back(name + " (new)");
    EXPECT_TRUE(changed.empty()) << "the victim folder changed:\n" << Joined(changed);
    // Nothing outside the game, nor an entry named unopened, was touched.
    std::vector<std::string> touched;
    for (const std::string& e : events) {
      bool hit = e.rfind(place.string() + "/", 0) == 0 && e.rfind(root.string() + "/", 0) != 0;
      for (const std::string& rel : cases[i].unopened) hit = hit || e.rfind((root / rel).string() + " ", 0) == 0;
      if (hit) touched.push_back(e);
    }
    EXPECT_TRUE(touched.empty()) << Joined(touched);
    const std::string want = Placed(cases[i].path, root, victim) + " : " + cases[i].text;
    int lines = 0;
    std::vector<std::string> all;
    for (const auto& l : e2e::ReportLinesOf(root)) {
      if (l.find(want) != std::string::npos) ++lines;
      all.push_back(platform::SjisToUtf8(l));
    }
    EXPECT_EQ(lines, 1) << "wanted one line with " << platform::SjisToUtf8(want) << "; the report:\n" << Joined(all);
    if (cases[i].check) cases[i].check(root);
  }
}

auto RegularFile(const char* rel) {
  return [rel](const fs::path& root) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root / rel))) << rel << " is still no file of its own";
    EXPECT_EQ(fs::hard_link_count(root / rel), 1u) << rel << " still shares its content";
  };
}

TEST(HostileFolder, NothingLeadsThePlayerOutOfTheGameFolder) {
  PlayHostileCases({
      {"the report file is a link",
       [](const fs::path& r, const fs::path& v) { LinkAt(r, "Report_Game.txt", v / "precious.txt"); }, Start::Stage,
       "Report_Game.txt", kReplaced, RegularFile("Report_Game.txt")},
      {"the report file is a second name of a file outside",
       [](const fs::path& r, const fs::path& v) {
         fs::remove(r / "Report_Game.txt");
         fs::create_hard_link(v / "precious.txt", r / "Report_Game.txt");
       },
       Start::Stage, "Report_Game.txt", kShared, RegularFile("Report_Game.txt")},
      {"user_data is a link",
       [](const fs::path& r, const fs::path& v) { LinkAt(r, "user_data", v); }, Start::Stage, "user_data", kLinkOut},
      {"a save file is a link",
       [](const fs::path& r, const fs::path& v) { LinkAt(r, "user_data/Free.dat", v / "precious.txt"); },
       Start::Stage, "user_data\\Free.dat", kLinkOut},
      {"a picture folder is a link",
       [](const fs::path& r, const fs::path& v) { LinkAt(r, "bmp/chara_sp", v / "pictures"); }, Start::Stage,
       "bmp\\chara_sp", kLinkOut},
      {"the title music is a link",
       [](const fs::path& r, const fs::path& v) { LinkAt(r, "bgm/Title.mid", v / "Title.mid"); }, Start::Title,
       "bgm\\Title.mid", kLinkOut},
      {"a stage file is a link",
       [](const fs::path& r, const fs::path& v) {
         LinkAt(r, "data/levx/Stage01.levx_001", v / "Stage01.levx_001");
       },
       Start::Stage, "data\\levx\\Stage01.levx_001", kLinkOut},
      {"a save folder holding a dead save's lookalike is a link",
       [](const fs::path& r, const fs::path& v) {
         LinkAt(r, "user_data/rcdx", v);
         // And a lookalike in the save folder itself that is a link to the victim's.
         fs::create_symlink(v / kStaleName, r / "user_data" / kStaleName);
       },
       Start::Stage, "user_data\\rcdx", kLinkOut,
       [](const fs::path& r) { EXPECT_TRUE(fs::is_symlink(r / "user_data" / kStaleName)); }},
      // Told as what it is: a loop, not a way out.
      {"the title music is a link in a loop",
       [](const fs::path& r, const fs::path&) { LinkAt(r, "bgm/Title.mid", "Title.mid"); }, Start::Title,
       "bgm\\Title.mid", kCannotOpen + " (cannot be opened: Too many levels of symbolic links)"},
      {"the title music is a named pipe", [](const fs::path& r, const fs::path&) { FifoAt(r, "bgm/Title.mid"); },
       Start::Title, "bgm\\Title.mid", kNotAFile, {}, {"bgm/Title.mid"}},
      {"a stage file is a named pipe",
       [](const fs::path& r, const fs::path&) { FifoAt(r, "data/levx/Stage01.levx_001"); }, Start::Stage,
       "data\\levx\\Stage01.levx_001", kNotAFile, {}, {"data/levx/Stage01.levx_001"}},
      {"the 8-bit blend table is a named pipe",
       [](const fs::path& r, const fs::path&) {
         WriteIni(r, "Direct3D=0\nWindowMode=0\nBpp=8\nShowFps=0\nExit\n");
         FifoAt(r, "bmp/hbt/hbt00.dat");
       },
       Start::Title, "bmp\\hbt\\hbt00.dat", kNotAFile},
      {"a save file is a named pipe", [](const fs::path& r, const fs::path&) { FifoAt(r, "user_data/Option.dat"); },
       Start::Stage, "user_data\\Option.dat", kNotAFile},
      // Names in the game's data that lead out of the folder: refused by
      // their text, before any folder outside is looked at. The refused name
      // is the stage's folder, where the player looks for its versions.
      {"a world map stage is an absolute name outside",
       [](const fs::path& r, const fs::path& v) { StageAtTheMapStart(r, DataName(v, true) + "\\STAGE01.levx"); },
       Start::Map, "<VICTIM>\\", kNameOut},
      {"a world map stage climbs out of the game folder",
       [](const fs::path& r, const fs::path&) {
         StageAtTheMapStart(r, DataName(r, false) + "\\data\\..\\..\\VICTIM\\STAGE01.levx");
       },
       Start::Map, "<root>\\data\\..\\..\\VICTIM\\", kNameOut},
      {"the start stage is an absolute name outside",
       [](const fs::path& r, const fs::path& v) { StartStage(r, DataName(v, true) + "\\STAGE01.levx"); }, Start::Title,
       "<VICTIM>\\", kNameOut},
      {"the start stage climbs out of the game folder",
       [](const fs::path& r, const fs::path&) {
         StartStage(r, DataName(r, false) + "\\..\\VICTIM\\STAGE01.levx");
       },
       Start::Title, "<root>\\..\\VICTIM\\", kNameOut},
  });
}

// A link is followed however deep the place it leads to, as the system
// follows it: with "data/System.dat" a link to the file 1,200 folders down,
// a player that may hold no more than 1,024 descriptors reads what `cat`
// reads there, and the game starts and runs as usual.
TEST(HostileFolder, ALinkToAFile1200FoldersDownIsReadAsTheSystemReadsIt) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  e2e::CopyDemo(root);
  const testkit::FolderChain chain(root, "d", 1200);
  const auto bytes = testkit::ReadFile(root / "data/System.dat");
  fs::rename(root / "data/System.dat", chain.Deepest() / "System.dat");
  fs::create_symlink("../" + chain.Text() + "/System.dat", root / "data/System.dat");
  ASSERT_EQ(testkit::ReadFile(root / "data/System.dat"), bytes);  // the system reads it

  e2e::Run run = e2e::PlayerRun(root, "", 60);
  run.args.insert(run.args.begin(), {"prlimit", "--nofile=1024"});
  const auto results = e2e::RunAll({run}, 1);
  e2e::ExpectCleanRun(root, results[0]);
  std::vector<std::string> refused;
  for (const auto& l : e2e::ReportLinesOf(root)) {
    if (l.find("System.dat") != std::string::npos) refused.push_back(platform::SjisToUtf8(l));
  }
  EXPECT_TRUE(refused.empty()) << Joined(refused);
}

// A device in a data file's place (a character device with the numbers of
// the null device) is refused by what it is, before it is opened: no driver
// sees an open, and a terminal could never become the player's.
TEST(HostileFolder, ADeviceInPlaceOfADataFileIsNeverOpened) {
  {
    testkit::ScratchDir probe;
    const fs::path node = probe / "device";
    if (::mknod(node.c_str(), S_IFCHR | 0644, makedev(1, 3)) != 0)
      GTEST_SKIP() << "no device can be made here (mknod: " << std::strerror(errno) << ")";
    const int fd = ::open(node.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << "this file system does not open devices (" << std::strerror(errno) << ")";
    ::close(fd);
  }
  auto deviceAt = [](const char* rel) {
    return [rel](const fs::path& r, const fs::path&) {
      fs::remove(r / rel);
      ASSERT_EQ(::mknod((r / rel).c_str(), S_IFCHR | 0644, makedev(1, 3)), 0);
    };
  };
  PlayHostileCases({
      {"a stage file is a device", deviceAt("data/levx/Stage01.levx_001"), Start::Stage,
       "data\\levx\\Stage01.levx_001", kNotAFile, {}, {"data/levx/Stage01.levx_001"}},
      {"the title music is a device", deviceAt("bgm/Title.mid"), Start::Title, "bgm\\Title.mid", kNotAFile, {},
       {"bgm/Title.mid"}},
  });
}

// A damaged picture that the first scene needs (the title's, or the start
// stage's) ends the start as any refused start does: status 1, the loader's
// line naming the file, then the "start-up refused" line.
TEST(HostileFolder, ADamagedPictureOfTheFirstSceneRefusesTheStart) {
  testkit::ScratchDir dir;
  struct Case {
    const char* picture;
    bool stage;
    const char* refusal;
  } cases[] = {{"bmp/Title.bmp", false, "start-up refused: the first scene (scene 0)"},
               {"bmp/Block.bmp", true, "start-up refused: the first scene (the stage data\\levx\\Stage01.levx_001)"}};
  std::vector<e2e::Run> runs;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const fs::path root = dir / ("game" + std::to_string(i));
    e2e::CopyDemo(root);
    auto bytes = testkit::ReadFile(root / cases[i].picture);
    bytes.resize(bytes.size() / 2);
    e2e::ReplaceFile(root / cases[i].picture, bytes);
    std::vector<std::string> args = {kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", "40"};
    if (cases[i].stage) args.push_back("data/levx/Stage01.levx");
    runs.push_back({args, {e2e::RuntimeEnv(root)}, 60000});
  }
  const auto results = e2e::RunAll(runs, 2);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].picture);
    EXPECT_TRUE(results[i].exited && results[i].exitCode == 1) << Describe(results[i]);
    const auto lines = e2e::ReportLinesOf(dir / ("game" + std::to_string(i)));
    ASSERT_FALSE(lines.empty());
    std::string name = cases[i].picture;
    std::replace(name.begin(), name.end(), '/', '\\');
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(name + " の読み込みに失敗") != std::string::npos; }),
              lines.end());
    EXPECT_EQ(lines.back(), cases[i].refusal);
  }
}

// The folder outside of the start-up races: files of the names the
// first-start copy writes (System.dat read-only) and a read-only file of its
// own.
void WriteOutsideFiles(const fs::path& outside) {
  testkit::WriteText(outside / "System.dat", "outside's own system\n");
  fs::permissions(outside / "System.dat", fs::perms::owner_read | fs::perms::group_read);
  testkit::WriteText(outside / "database/Picture.dat", "outside's own pictures\n");
  testkit::WriteText(outside / "Stage01.levx_001", "outside's own stage\n");
  testkit::WriteText(outside / "KeyConfig.dat", "outside's own keys\n");
  testkit::WriteText(outside / "precious.txt", "read-only, the copy's clean-up must not touch it\n");
  fs::permissions(outside / "precious.txt", fs::perms::owner_read | fs::perms::group_read);
}

// The mini project with five stages, its "data" moved to "default" when the
// first start copies it (and a pipe there, which no copy takes, when the
// copy is to fail).
auto MiniProject(bool copied, bool failingCopy) {
  return [copied, failingCopy](const testkit::RaceLane& l) {
    shelltest::WriteMiniProject(l.game);
    for (int i = 1; i <= 5; ++i) shelltest::WriteStage(l.game, "data/levx/Stage0" + std::to_string(i) + ".levx_001");
    fs::create_directories(l.game / "user_data");
    if (copied) fs::rename(l.game / "data", l.game / "default");
    if (failingCopy) {
      ASSERT_EQ(::mkfifo((l.game / "default/zz_pipe").c_str(), 0644), 0);
    }
  };
}

// A headless start of `frames` frames, the first-start question answered
// as `answers` says.
auto Started(int frames, const std::string& answers) {
  return [frames, answers](const testkit::RaceLane& l) {
    return testkit::RaceStart{
        {kPlayer, "-C", l.game.string(), "--headless", "--unpaced", "--frames", std::to_string(frames)},
        {"MORVANE_HEADLESS_ANSWERS=" + answers}};
  };
}

// The replays saved by F1 in the replay race, one run after the other: the
// stage's name after the time the run reads, from the second on numbered.
constexpr int kRacedSaves = 6;
std::string RacedReplay(int n) {
  return "2009_0315_210502_Stage01" + (n == 1 ? std::string() : " (" + std::to_string(n) + ")") + ".rcdx_992";
}

// Folders of the game swapped for a link to a folder outside while the
// player runs: "user_data" over and over while start-up makes its folders
// (the project is empty, so each start is quick) and while the player
// resolves its files; "data" or "data/levx" as soon as the first-start copy
// makes them, and the copy's own folder beside "data" as the copy fills it,
// also with a copy made to fail and cleaned up; and
// "user_data/rcdx" over and over while the player saves replays with F1
// and marks them read-only (files of the replays' names wait outside). The
// folder outside holds files of the names the player writes (some of them
// read-only): over many racing starts nothing there is made, written,
// changed in mode, removed, opened or listed, and every start ends (refused
// or played to its frames).
TEST(HostileFolder, NothingOutsideIsTouchedWhileAFolderOfTheGameIsSwappedForALink) {
  using testkit::RaceLane;
  using testkit::RaceSwap;
  // No "data", nor a folder a copy left.
  const auto noData = [](const RaceLane& l) {
    fs::remove_all(l.game / "data");
    for (const auto& e : fs::directory_iterator(l.game))
      if (e.path().filename().string().rfind(".data.copy", 0) == 0) fs::remove_all(e.path());
  };
  testkit::RaceAFolderSwappedForALink(
      {
          {.name = "user_data swapped while start-up makes its folders",
           .swapped = "user_data",
           .swap = RaceSwap::OverAndOver,
           .runs = 128,
           .prepare =
               [](const RaceLane& l) {
                 fs::create_directories(l.game / "data");
                 fs::create_directories(l.game / "user_data");
               },
           .outsideFiles = [](const fs::path&) {},
           .start = Started(1, "")},
          {.name = "data swapped as the copy makes it",
           .swapped = "data",
           .swap = RaceSwap::OnceItAppears,
           .prepare = MiniProject(true, false),
           .outsideFiles = WriteOutsideFiles,
           .reset = noData,
           .start = Started(5, "yes")},
          {.name = "data/levx swapped as the copy makes it",
           .swapped = "data/levx",
           .swap = RaceSwap::OnceItAppears,
           .prepare = MiniProject(true, false),
           .outsideFiles = WriteOutsideFiles,
           .reset = noData,
           .start = Started(5, "yes")},
          {.name = "the copy's own folder swapped as the copy makes it",
           .swapped = ".data.copy*",
           .swap = RaceSwap::OnceItAppears,
           .prepare = MiniProject(true, false),
           .outsideFiles = WriteOutsideFiles,
           .reset = noData,
           .start = Started(5, "yes")},
          {.name = "the copy's own folder swapped, the copy fails and is cleaned up",
           .swapped = ".data.copy*",
           .swap = RaceSwap::OnceItAppears,
           .prepare = MiniProject(true, true),
           .outsideFiles = WriteOutsideFiles,
           .reset = noData,
           .start = Started(5, "yes")},
          {.name = "user_data swapped while files are resolved",
           .swapped = "user_data",
           .swap = RaceSwap::OverAndOver,
           .prepare = MiniProject(false, false),
           .outsideFiles = WriteOutsideFiles,
           .start = Started(5, "")},
          {.name = "user_data/rcdx swapped while replays are saved and marked read-only",
           .swapped = "user_data/rcdx",
           .swap = RaceSwap::OverAndOver,
           .runs = 60,
           .prepare =
               [](const RaceLane& l) {
                 e2e::CopyDemo(l.game);
                 e2e::AddIniLines(l.game, "Replay_On=2\n");  // F1 saves in every stage
                 fs::create_directories(l.game / "user_data/rcdx");
                 // F1 every ten frames from frame 30, each press saved under
                 // a name of its own.
                 std::string keys = "1\n", answers;
                 for (int i = 0; i < kRacedSaves; ++i) {
                   keys += std::to_string(30 + 10 * i) + " F1\n" + std::to_string(31 + 10 * i) + "\n";
                   answers += "105 click 1002\n";  // the replay-save question: save
                 }
                 testkit::WriteText(l.aside / "keys.txt", keys);
                 testkit::WriteText(l.aside / "ui.txt", answers);
               },
           .outsideFiles =
               [](const fs::path& outside) {
                 for (int i = 1; i <= kRacedSaves; ++i)
                   testkit::WriteText(outside / RacedReplay(i), "outside's own replay\n");
               },
           .reset =
               [](const RaceLane& l) {
                 for (const auto& e : fs::directory_iterator(l.game / "user_data/rcdx")) fs::remove(e.path());
               },
           .start =
               [](const RaceLane& l) {
                 return testkit::RaceStart{{kPlayer, "-C", l.game.string(), "--headless", "--unpaced", "--frames",
                                            std::to_string(30 + 10 * kRacedSaves), "--keys",
                                            (l.aside / "keys.txt").string(), "data/levx/Stage01.levx"},
                                           {"MORVANE_UI_SCRIPT=" + (l.aside / "ui.txt").string(),
                                            "MORVANE_TEST_LOCAL_TIME=2009-03-15 21:05:02"}};
               }},
      },
      3);
}

// What the replay folder holds in the operations' race, inside the game and
// outside it alike: a replay, a folder with a file, a read-only file and
// the temporary file of a save whose writer is gone.
void WriteReplayFolder(const fs::path& at) {
  fs::create_directories(at);
  for (const auto& e : fs::directory_iterator(at)) fs::remove_all(e.path());
  testkit::WriteText(at / "a.rcdx_992", "its own replay\n");
  testkit::WriteText(at / "sub/x.txt", "its own\n");
  testkit::WriteText(at / "locked.dat", "its own, read-only\n");
  fs::permissions(at / "locked.dat", fs::perms::owner_read);
  testkit::WriteText(at / ".a.rcdx_992.tmp999999999_0", "a dead save's\n");
}

// Each file operation the player has, called on a path of "user_data\rcdx"
// as the player calls it (resolved first, then used) while that folder is
// swapped back and forth for a link to a folder outside holding files of
// the same names: nothing outside is opened, listed, made, written,
// changed in mode or removed. Each run calls the operation 20 times.
TEST(HostileFolder, NoFileOperationReachesOutThroughAFolderSwappedForALink) {
  using Op = std::function<void(const fs::path& rcdx)>;
  struct Operation {
    const char* name;
    Op op;
  };
  const std::string bytes = "a new replay\n";
  const Operation operations[] = {
      {"open for reading", [](const fs::path& r) { platform::ReadWholeFile(r / "a.rcdx_992", 1000); }},
      {"file times", [](const fs::path& r) { platform::GetFileTimes(r / "a.rcdx_992"); }},
      {"listing", [](const fs::path& r) { platform::ListFolder(r, "*"); }},
      {"create",
       [](const fs::path& r) { ::close(platform::OpenForWriting(r / "new.txt", platform::WriteOpen::Create)); }},
      {"append",
       [](const fs::path& r) { ::close(platform::OpenForWriting(r / "a.rcdx_992", platform::WriteOpen::Append)); }},
      {"write (a temporary file renamed over the file)",
       [&](const fs::path& r) { platform::WriteFileAtomic(r / "a.rcdx_992", bytes.data(), bytes.size()); }},
      {"remove", [](const fs::path& r) { platform::DeleteTree(r / "sub", platform::ReadOnlyFiles::Remove); }},
      {"mode: the saved replay marked read-only",
       [](const fs::path& r) { platform::SetReadOnly(r / "a.rcdx_992", true); }},
      {"mode: read-only taken off", [](const fs::path& r) { platform::SetReadOnly(r / "locked.dat", false); }},
      {"folder making", [](const fs::path& r) { platform::CreateFolder(r / "made"); }},
      {"copy into it", [](const fs::path& r) { platform::CopyTree(platform::WorkRoot() / "default", r / "copy"); }},
      {"the sweep of dead saves' temporaries", [](const fs::path& r) { platform::RemoveStaleTemporaries(r); }},
      {"a name looked up in any case", [](const fs::path&) { platform::ResolvePath("USER_DATA\\RCDX\\SUB\\X.TXT"); }},
  };
  std::vector<testkit::RaceCase> cases;
  for (const Operation& o : operations) {
    testkit::RaceCase c;
    c.name = o.name;
    c.swapped = "user_data/rcdx";
    c.runs = 50;
    c.prepare = [](const testkit::RaceLane& l) {
      WriteReplayFolder(l.game / "user_data/rcdx");
      testkit::WriteText(l.game / "default/System.dat", "the game's own system\n");
    };
    c.outsideFiles = WriteReplayFolder;
    c.reset = [](const testkit::RaceLane& l) { WriteReplayFolder(l.game / "user_data/rcdx"); };
    c.call = [op = o.op](const testkit::RaceLane&) {
      for (int i = 0; i < 20; ++i) {
        if (auto rcdx = platform::ResolvePath("user_data\\rcdx")) op(*rcdx);
      }
    };
    cases.push_back(std::move(c));
  }
  testkit::RaceAFolderSwappedForALink(cases, 1);
}

// A "default" folder deeper than the first-start copy goes (70 folders,
// a file at the bottom): the copy stops before it makes a folder the
// clean-up could not reach, the clean-up removes everything it made, and
// the start is refused with the box that says so. Nothing named "data" is
// left, so the next start asks again (answered No here: refused again).
TEST(HostileFolder, AFailedFirstStartCopyOfADeepDefaultLeavesNothingAndTheNextStartAsksAgain) {
  testkit::ScratchDir dir;
  const fs::path game = dir / "game";
  shelltest::WriteMiniProject(game);
  fs::rename(game / "data", game / "default");
  fs::path deep = game / "default";
  for (int i = 0; i < 70; ++i) deep /= "d";
  testkit::WriteText(deep / "bottom.txt", "70 folders down\n");
  // Standard error is UTF-8; these literals are Shift-JIS.
  const std::string question =
      "[box] " + platform::SjisToUtf8("デフォルトデータ作成の確認: データが存在しません！デフォルトデータを作成しますか？");
  const std::string failed = platform::SjisToUtf8("「data」フォルダの作成に失敗…");
  for (const char* answer : {"yes", "no"}) {
    SCOPED_TRACE(answer);
    std::string err;
    const ProcessResult r = shelltest::RunProcessWithStderr(
        {kPlayer, "-C", game.string(), "--headless", "--unpaced", "--frames", "5"},
        {e2e::RuntimeEnv(dir.Path()), "MORVANE_SHOW_BOXES=1", std::string("MORVANE_HEADLESS_ANSWERS=") + answer},
        60000, &err);
    EXPECT_TRUE(r.exited && r.exitCode == 1) << Describe(r) << err;
    EXPECT_NE(err.find(question), std::string::npos) << err;
    EXPECT_NE(err.find(failed), std::string::npos) << err;
    const auto lines = e2e::ReportLinesOf(game);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "start-up refused: the data folder from the default folder");
    EXPECT_FALSE(fs::exists(fs::symlink_status(game / "data")));
  }
  EXPECT_TRUE(fs::exists(deep / "bottom.txt"));
}

// The files below a folder, by their path in it.
std::vector<std::string> FilesBelow(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(fs::relative(it->path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The folders of copies in the game folder (".data.copy").
std::vector<std::string> CopyFolders(const fs::path& game) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(game, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(".data.copy", 0) == 0) found.push_back(name);
  }
  return found;
}

// Whether the report holds the line of a copy's folder removed.
bool ToldCopyRemoved(const std::vector<std::string>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind(".data.copy", 0) == 0 && l.find(" : 途中で終わったコピーの一時フォルダを消しました") != std::string::npos;
  });
}

// A folder of the user's beside the game's, named like a copy's folder of
// another program whose process is long gone, holding a read-only slot.
const char* const kOthersCopy = ".mysaves.copy3999999_1";
void MakeOthersCopy(const fs::path& game) {
  testkit::WriteText(game / kOthersCopy / "Story01.dat", "the user's slot\n");
  ASSERT_TRUE(platform::SetReadOnly(game / kOthersCopy / "Story01.dat", true));
}
void ExpectOthersCopyKept(const fs::path& game) {
  const auto slot = testkit::ReadFile(game / kOthersCopy / "Story01.dat");
  EXPECT_EQ(std::string(slot.begin(), slot.end()), "the user's slot\n") << "a folder of another name was removed";
}

// A first start killed while it copies "default" (a few thousand files)
// leaves no part of a project in "data": the copy is made beside it and
// named "data" only once whole. The next start removes what the killed copy
// left, with a report line, before it asks, whatever is answered: answered
// No it copies nothing and ends; the start after asks again and copies the
// whole of "default". A folder of another name beside them stays.
TEST(HostileFolder, AFirstStartCopyCutShortByAKillLeavesNoHalfProjectAndTheNextStartRemovesItsFolderWhateverTheAnswer) {
  testkit::ScratchDir dir;
  const fs::path game = dir / "game";
  shelltest::WriteMiniProject(game);
  fs::rename(game / "data", game / "default");
  for (int i = 0; i < 4000; ++i) testkit::WriteText(game / "default/filler" / ("f" + std::to_string(i) + ".txt"), "x\n");
  MakeOthersCopy(game);
  const std::vector<std::string> project = FilesBelow(game / "default");
  const auto env = [&](const char* answer) {
    return std::vector<std::string>{e2e::RuntimeEnv(dir.Path()), std::string("MORVANE_HEADLESS_ANSWERS=") + answer};
  };
  const std::vector<std::string> args = {kPlayer, "-C", game.string(), "--headless", "--unpaced", "--frames", "5"};
  {
    pid_t pid = shelltest::StartProcess(args, env("yes"), (dir / "first-err.txt").string());
    ASSERT_GT(pid, 0);
    // Killed as soon as the copy has begun (its folder is there).
    bool begun = false;
    for (int i = 0; i < 60000 && !begun; ++i) {
      begun = fs::exists(fs::symlink_status(game / "data")) || !CopyFolders(game).empty();
      if (!begun) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ProcessResult killed;
    shelltest::KillProcess(pid, killed);
    ASSERT_TRUE(begun) << "the copy never began";
  }
  // The kill came inside the copy: what it made is not whole, and not "data".
  ASSERT_FALSE(CopyFolders(game).empty()) << "the copy ended before the kill";
  EXPECT_FALSE(fs::exists(fs::symlink_status(game / "data"))) << "a half copy is named data";

  std::string err;
  const ProcessResult no = shelltest::RunProcessWithStderr(args, env("no"), 120000, &err);
  EXPECT_TRUE(no.exited && no.exitCode == 1) << Describe(no) << err;
  EXPECT_FALSE(fs::exists(fs::symlink_status(game / "data")));
  EXPECT_TRUE(CopyFolders(game).empty()) << "a start answered No kept " << Joined(CopyFolders(game));
  EXPECT_TRUE(ToldCopyRemoved(e2e::ReportLinesOf(game))) << Joined(e2e::ReportLinesOf(game));
  ExpectOthersCopyKept(game);

  const ProcessResult yes = shelltest::RunProcessWithStderr(args, env("yes"), 120000, &err);
  EXPECT_TRUE(yes.exited && yes.exitCode == 0) << Describe(yes) << err;
  EXPECT_EQ(FilesBelow(game / "data"), project);
  EXPECT_TRUE(CopyFolders(game).empty()) << Joined(CopyFolders(game));
  ExpectOthersCopyKept(game);
}

// On a file system that takes no rename flags (NFS, many FUSE ones: the
// flag is refused with EINVAL, here by a preloaded renameat2), a first
// start still makes "data" whole from "default", leaves no folder of its
// copy, and the game plays to its frames; a folder of another name stays.
TEST(HostileFolder, AFirstStartOnAFileSystemWithoutRenameFlagsMakesDataWholeAndPlays) {
  testkit::ScratchDir dir;
  const fs::path game = dir / "game";
  shelltest::WriteMiniProject(game);
  fs::rename(game / "data", game / "default");
  MakeOthersCopy(game);
  const std::vector<std::string> project = FilesBelow(game / "default");
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string err;
  const ProcessResult r = shelltest::RunProcessWithStderr(
      {kPlayer, "-C", game.string(), "--headless", "--unpaced", "--frames", "60"},
      {e2e::RuntimeEnv(dir.Path()), "MORVANE_HEADLESS_ANSWERS=yes", std::string("LD_PRELOAD=") + MORVANE_NO_RENAME_FLAGS,
       // The preloaded library comes before the sanitizer's in a sanitized build.
       std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0"},
      120000, &err);
  ASSERT_NE(err.find("renameat2: rename flags refused"), std::string::npos) << "the refusal was never met: " << err;
  EXPECT_TRUE(r.exited && r.exitCode == 0) << Describe(r) << err;
  EXPECT_EQ(FilesBelow(game / "data"), project);
  EXPECT_TRUE(CopyFolders(game).empty()) << Joined(CopyFolders(game));
  ExpectOthersCopyKept(game);
}

// A player killed while it made its report leaves the report's temporary
// file in the game folder; the next start removes it, with a report line,
// as it does those of saves in "user_data". One whose writer still runs
// stays, and so does a folder of such a name.
TEST(HostileFolder, AReportTemporaryAKillLeftIsRemovedAtTheNextStart) {
  testkit::ScratchDir dir;
  const fs::path game = dir / "game";
  shelltest::WriteMiniProject(game);
  const std::string dead = ".Report_Game.txt.tmp999999999_0";
  const std::string alive = ".Report_Game.txt.tmp" + std::to_string(::getpid()) + "_0";
  const std::string folder = ".Other.txt.tmp999999998_0";
  testkit::WriteText(game / dead, "App : ver 992\n");
  testkit::WriteText(game / alive, "App : ver 992\n");
  fs::create_directories(game / folder);
  std::string err;
  const ProcessResult r = shelltest::RunProcessWithStderr(
      {kPlayer, "-C", game.string(), "--headless", "--unpaced", "--frames", "5"}, {e2e::RuntimeEnv(dir.Path())},
      20000, &err);
  EXPECT_TRUE(r.exited && r.exitCode == 0) << Describe(r) << err;
  EXPECT_FALSE(fs::exists(game / dead));
  EXPECT_TRUE(fs::exists(game / alive));
  EXPECT_TRUE(fs::is_directory(game / folder));
  const auto lines = e2e::ReportLinesOf(game);
  EXPECT_NE(std::find(lines.begin(), lines.end(), dead + " : 途中で終わった保存の一時ファイルを消しました"), lines.end())
      << Joined(lines);
}

}  // namespace

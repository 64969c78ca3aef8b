// A game folder is someone else's download. Each case below is a copy of the
// demo with one hostile twist (a link leading out of the folder, a named
// pipe or a device in a file's place, a name in the game's data that leads
// out of the folder), played by the real player next to a "victim" folder
// outside the game: the victim stays byte for byte as it was, nothing
// outside the game is opened, read, listed or made (inotify watches it), no
// run is held up (each ends within its frames), and what the player turned
// away is one line of the report.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "platform/fs.h"
#include "platform/text.h"
#include "project/world_map.h"
#include "tests/support/demo14_runs.h"
#include "tests/support/shell_harness.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using demo14::Describe;
using shelltest::ProcessResult;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// A temporary file of an atomic save whose writer is long gone: the name the
// player's own stale sweep looks for (no process has this id).
const char* const kStaleName = ".Free.dat.tmp999999999_0";

// Everything in a folder: relative name -> bytes (links by their target).
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), folder).generic_string();
    if (it->is_symlink()) {
      out[rel] = "link:" + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      const auto bytes = testkit::ReadFile(it->path());
      out[rel] = std::string(bytes.begin(), bytes.end());
    } else {
      out[rel] = it->is_directory() ? "folder" : "special";
    }
  }
  return out;
}

// The victim: files a game might aim at, a lookalike of a dead save's
// temporary file, and copies of the demo files the links below lead to.
void MakeVictim(const fs::path& victim) {
  fs::create_directories(victim / "pictures");
  testkit::WriteText(victim / "precious.txt", "not the game's to touch\n");
  testkit::WriteText(victim / kStaleName, "looks like a dead save, is not\n");
  const fs::path& demo = demo14::DemoMaster();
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

// Watches folders with inotify: whatever is opened, read, listed or made in
// them (a folder listed is opened as well) is told as "folder/name EVENT".
class FolderWatch {
 public:
  FolderWatch() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~FolderWatch() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  bool Ok() const { return m_fd >= 0; }
  // Watches a folder and every folder below it. An entry named `spared`
  // directly in `folder` is left out (the game folder, in the folder that
  // holds it and the victim).
  // With changes, what is written, changed in mode, removed or moved there is
  // told as well.
  void Add(const fs::path& folder, const std::string& spared = {}, bool changes = false) {
    const std::uint32_t mask = IN_OPEN | IN_ACCESS | IN_CREATE | IN_ONLYDIR |
                               (changes ? IN_MODIFY | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO : 0);
    const int wd = ::inotify_add_watch(m_fd, folder.c_str(), mask);
    if (wd < 0) {
      ADD_FAILURE() << "cannot watch " << folder;
      return;
    }
    m_watched[wd] = {folder, spared};
    for (const auto& e : fs::directory_iterator(folder))
      if (e.is_directory() && !e.is_symlink() && e.path().filename() != spared) Add(e.path(), {}, changes);
  }
  // What happened since the last call.
  std::vector<std::string> Events() {
    std::vector<std::string> out;
    alignas(inotify_event) char buf[8192];
    for (;;) {
      const ssize_t n = ::read(m_fd, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) {
          out.push_back("(events lost)");
          continue;
        }
        const auto w = m_watched.find(e->wd);
        if (w == m_watched.end()) continue;
        const std::string name = e->len ? e->name : "";
        if (!name.empty() && name == w->second.spared) continue;
        std::string what = (e->mask & (IN_CREATE | IN_MOVED_TO))    ? "created"
                           : (e->mask & IN_MODIFY)                   ? "written"
                           : (e->mask & IN_ATTRIB)                   ? "changed"
                           : (e->mask & (IN_DELETE | IN_MOVED_FROM)) ? "removed"
                           : (e->mask & IN_ACCESS)                   ? "read"
                                                                     : "opened";
        if (e->mask & IN_ISDIR) what += name.empty() ? " (listed)" : " (a folder)";
        out.push_back((w->second.folder / name).string() + " " + what);
      }
    }
    return out;
  }

 private:
  struct Watched {
    fs::path folder;
    std::string spared;
  };
  int m_fd;
  std::map<int, Watched> m_watched;
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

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
  demo14::ReplaceFile(root / "System.ini", std::vector<std::uint8_t>(text.begin(), text.end()));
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
  std::vector<demo14::Run> runs;
  std::vector<std::map<std::string, std::string>> before;
  FolderWatch watch;
  ASSERT_TRUE(watch.Ok());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const fs::path place = dir / ("case" + std::to_string(i));
    const fs::path root = place / "game", victim = place / "victim";
    demo14::CopyDemo(root);
    fs::create_directories(root / "user_data");
    MakeVictim(victim);
    cases[i].twist(root, victim);
    before.push_back(Snapshot(victim));
    std::vector<std::string> args = {kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", "40"};
    if (cases[i].start == Start::Stage) args.push_back("data/levx/Stage01.levx");
    if (cases[i].start == Start::Map) {
      demo14::KeyPlan plan;
      plan.At(60).Press("Z", 40).Press("Z", 200);  // new game, slot 1: the map
      testkit::WriteText(root / "keys.txt", plan.Text());
      args[6] = std::to_string(plan.Frame());
      args.insert(args.end(), {"--keys", (root / "keys.txt").string()});
    }
    // Headless, the MIDI log makes the title music be read and played.
    runs.push_back({args,
                    {demo14::RuntimeEnv(root), "MORVANE_MIDI_LOG=" + (dir / ("midi" + std::to_string(i))).string()},
                    60000});
    watch.Add(place, "game");
    for (const std::string& rel : cases[i].unopened) watch.Add((root / rel).parent_path());
  }
  watch.Events();  // the watch's own listing of the folders
  const auto results = demo14::RunAll(runs, 8);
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
    for (const auto& l : demo14::ReportLinesOf(root)) {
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
  std::vector<demo14::Run> runs;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const fs::path root = dir / ("game" + std::to_string(i));
    demo14::CopyDemo(root);
    auto bytes = testkit::ReadFile(root / cases[i].picture);
    bytes.resize(bytes.size() / 2);
    demo14::ReplaceFile(root / cases[i].picture, bytes);
    std::vector<std::string> args = {kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", "40"};
    if (cases[i].stage) args.push_back("data/levx/Stage01.levx");
    runs.push_back({args, {demo14::RuntimeEnv(root)}, 60000});
  }
  const auto results = demo14::RunAll(runs, 2);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].picture);
    EXPECT_TRUE(results[i].exited && results[i].exitCode == 1) << Describe(results[i]);
    const auto lines = demo14::ReportLinesOf(dir / ("game" + std::to_string(i)));
    ASSERT_FALSE(lines.empty());
    std::string name = cases[i].picture;
    std::replace(name.begin(), name.end(), '/', '\\');
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(name + " の読み込みに失敗") != std::string::npos; }),
              lines.end());
    EXPECT_EQ(lines.back(), cases[i].refusal);
  }
}

// The folders start-up makes are made without following a link: while the
// player starts, a helper keeps swapping the game's "user_data" between a
// real folder and a link to a folder outside (one atomic exchange after the
// other), so that a link is in place at any step of the player's checks.
// Over many starts no folder is ever made outside. The game folder holds
// only "data" (the start is refused at the project database, after the
// folder list), so each start is quick.
TEST(HostileFolder, NoFolderIsMadeThroughALinkSwappedInWhileThePlayerStarts) {
  testkit::ScratchDir dir;
  constexpr int kLanes = 4, kRunsPerLane = 32;
  struct Lane {
    fs::path game, outside, swap;
    std::atomic<bool> stop{false};
    std::thread swapper;
    pid_t pid = -1;
    std::chrono::steady_clock::time_point until;
    int runs = 0;
    std::vector<std::string> made;  // outside, after each run
  };
  std::vector<Lane> lanes(kLanes);
  for (int k = 0; k < kLanes; ++k) {
    Lane& l = lanes[k];
    const fs::path lane = dir / ("lane" + std::to_string(k));
    l.game = lane / "game";
    l.outside = lane / "outside";
    l.swap = lane / "swap";
    fs::create_directories(l.game / "data");
    fs::create_directories(l.game / "user_data");
    fs::create_directories(l.outside);
    fs::create_symlink(l.outside, l.swap);
    demo14::RuntimeEnv(l.game);
    l.swapper = std::thread([&l] {
      while (!l.stop.load(std::memory_order_relaxed))
        ::renameat2(AT_FDCWD, (l.game / "user_data").c_str(), AT_FDCWD, l.swap.c_str(), RENAME_EXCHANGE);
    });
  }
  int left = kLanes * kRunsPerLane, failedRuns = 0;
  std::vector<std::string> trouble;
  while (left > 0) {
    bool ended = false;
    for (Lane& l : lanes) {
      if (l.pid < 0 && l.runs < kRunsPerLane) {
        l.pid = shelltest::StartProcess({kPlayer, "-C", l.game.string(), "--headless", "--unpaced", "--frames", "1"},
                                        {demo14::RuntimeEnv(l.game)}, (l.outside.parent_path() / "stderr").string());
        l.until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      }
      if (l.pid < 0) continue;
      ProcessResult r;
      if (!shelltest::ProcessEnded(l.pid, r)) {
        if (std::chrono::steady_clock::now() < l.until) continue;
        shelltest::KillProcess(l.pid, r);
      }
      l.pid = -1;
      ++l.runs;
      --left;
      ended = true;
      if (!r.exited || r.timedOut || (r.exitCode != 0 && r.exitCode != 1)) trouble.push_back(Describe(r));
      std::vector<std::string> made;
      for (const auto& e : fs::directory_iterator(l.outside)) made.push_back(e.path().filename().string());
      if (!made.empty()) {
        ++failedRuns;
        for (const auto& m : made) {
          l.made.push_back(m);
          fs::remove_all(l.outside / m);
        }
      }
    }
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (Lane& l : lanes) {
    l.stop = true;
    l.swapper.join();
  }
  EXPECT_TRUE(trouble.empty()) << Joined(trouble);
  std::vector<std::string> made;
  for (const Lane& l : lanes) made.insert(made.end(), l.made.begin(), l.made.end());
  EXPECT_EQ(failedRuns, 0) << "folders made outside in " << failedRuns << " of " << kLanes * kRunsPerLane
                           << " starts:\n" << Joined(made);
}

// Everything in a folder with its mode: relative name -> mode and bytes.
std::map<std::string, std::string> ModesAndBytes(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& [rel, what] : Snapshot(folder)) {
    struct stat st{};
    ::lstat((folder / rel).c_str(), &st);
    out[rel] = std::to_string(st.st_mode & 07777) + " " + what;
  }
  return out;
}

// The folder outside: files of the names the first-start copy writes
// (System.dat read-only) and a read-only file of its own.
void WriteOutsideFiles(const fs::path& outside) {
  testkit::WriteText(outside / "System.dat", "outside's own system\n");
  fs::permissions(outside / "System.dat", fs::perms::owner_read | fs::perms::group_read);
  testkit::WriteText(outside / "database/Picture.dat", "outside's own pictures\n");
  testkit::WriteText(outside / "Stage01.levx_001", "outside's own stage\n");
  testkit::WriteText(outside / "KeyConfig.dat", "outside's own keys\n");
  testkit::WriteText(outside / "precious.txt", "read-only, the copy's clean-up must not touch it\n");
  fs::permissions(outside / "precious.txt", fs::perms::owner_read | fs::perms::group_read);
}

// The first-start copy of "default" to "data", its clean-up after a failed
// copy and the resolver's look-ups stay in the game folder while a helper
// swaps a folder of the game for a link to a folder outside: "data" or
// "data/levx" as soon as the copy makes it (one atomic exchange), "data"
// again with a copy made to fail (a pipe in "default"), and "user_data" over
// and over while the player resolves its files. The folder outside holds
// files of the names the copy writes (one of them read-only) and is watched
// with inotify: over many racing starts nothing there is created, written,
// changed in mode, removed, opened or listed, and its files keep their
// bytes and modes. Each start ends (refused or played to its frames).
TEST(HostileFolder, TheFirstStartCopyAndTheResolverStayInTheFolderWhileLinksAreSwappedIn) {
  testkit::ScratchDir dir;
  constexpr int kRuns = 50, kParallel = 2;
  enum class Swap { OnceItAppears, OverAndOver };
  struct Case {
    const char* name;
    const char* swapped;  // in the game folder
    Swap swap;
    bool copy;         // "data" is made by the first-start copy
    bool failingCopy;  // "default" holds a pipe, which cannot be copied
  } cases[] = {
      {"data swapped as the copy makes it", "data", Swap::OnceItAppears, true, false},
      {"data/levx swapped as the copy makes it", "data/levx", Swap::OnceItAppears, true, false},
      {"data swapped, the copy fails and is cleaned up", "data", Swap::OnceItAppears, true, true},
      {"user_data swapped while files are resolved", "user_data", Swap::OverAndOver, false, false},
  };
  struct Lane {
    const Case* c;
    fs::path game, outside, swap;
    std::map<std::string, std::string> before;
    FolderWatch watch;
    std::atomic<bool> stop{false};
    std::thread swapper;
    pid_t pid = -1;
    std::chrono::steady_clock::time_point until;
    int runs = 0, failedRuns = 0;
    std::atomic<int> swappedRuns{0};  // starts in which the helper swapped the folder
    std::vector<std::string> trouble, seen;
  };
  std::vector<std::unique_ptr<Lane>> lanes;
  for (const Case& c : cases) {
    auto lane = std::make_unique<Lane>();
    Lane& l = *lane;
    l.c = &c;
    const fs::path at = dir / ("lane" + std::to_string(lanes.size()));
    l.game = at / "game";
    l.outside = at / "outside";
    l.swap = at / "swap";
    shelltest::WriteMiniProject(l.game);
    for (int i = 1; i <= 5; ++i) shelltest::WriteStage(l.game, "data/levx/Stage0" + std::to_string(i) + ".levx_001");
    fs::create_directories(l.game / "user_data");
    if (c.copy) fs::rename(l.game / "data", l.game / "default");
    if (c.failingCopy) {
      ASSERT_EQ(::mkfifo((l.game / "default/zz_pipe").c_str(), 0644), 0);
    }
    WriteOutsideFiles(l.outside);
    l.before = ModesAndBytes(l.outside);
    fs::create_symlink(l.outside, l.swap);
    demo14::RuntimeEnv(l.game);
    ASSERT_TRUE(l.watch.Ok());
    l.watch.Add(l.outside, {}, true);
    l.watch.Events();  // the watch's own look at the folders
    lanes.push_back(std::move(lane));
  }
  // Puts the lane back as it was before a start: the swapped folder in its
  // place, "swap" a link to the outside, no "data" where the copy makes it.
  auto reset = [](Lane& l) {
    if (fs::is_symlink(l.game / l.c->swapped) && !fs::is_symlink(l.swap))
      ::renameat2(AT_FDCWD, (l.game / l.c->swapped).c_str(), AT_FDCWD, l.swap.c_str(), RENAME_EXCHANGE);
    if (l.c->copy) {
      fs::remove_all(l.game / "data");
      if (!fs::is_symlink(l.swap)) {
        fs::remove_all(l.swap);
        fs::create_symlink(l.outside, l.swap);
      }
    }
  };
  int started = 0, left = static_cast<int>(lanes.size()) * kRuns;
  while (left > 0) {
    bool ended = false;
    for (auto& lane : lanes) {
      Lane& l = *lane;
      if (l.pid < 0 && l.runs < kRuns && started < kParallel) {
        l.stop = false;
        l.swapper = std::thread([&l] {
          const std::string from = (l.game / l.c->swapped).string();
          bool counted = false;
          while (!l.stop.load(std::memory_order_relaxed)) {
            const bool swapped = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, l.swap.c_str(), RENAME_EXCHANGE) == 0;
            if (swapped && !counted) {
              counted = true;
              ++l.swappedRuns;
            }
            if (swapped && l.c->swap == Swap::OnceItAppears) break;
          }
        });
        l.pid = shelltest::StartProcess({kPlayer, "-C", l.game.string(), "--headless", "--unpaced", "--frames", "5"},
                                        {demo14::RuntimeEnv(l.game),
                                         l.c->copy ? "MORVANE_HEADLESS_ANSWERS=yes" : "MORVANE_HEADLESS_ANSWERS="},
                                        (l.game.parent_path() / "stderr").string());
        l.until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        ++started;
      }
      if (l.pid < 0) continue;
      ProcessResult r;
      if (!shelltest::ProcessEnded(l.pid, r)) {
        if (std::chrono::steady_clock::now() < l.until) continue;
        shelltest::KillProcess(l.pid, r);
      }
      l.stop = true;
      l.swapper.join();
      l.pid = -1;
      --started;
      ++l.runs;
      --left;
      ended = true;
      if (!r.exited || r.timedOut || (r.exitCode != 0 && r.exitCode != 1)) l.trouble.push_back(Describe(r));
      std::vector<std::string> seen = l.watch.Events();
      const auto now = ModesAndBytes(l.outside);
      if (now != l.before) seen.push_back("the outside's files differ");
      if (!seen.empty()) {
        ++l.failedRuns;
        l.seen.insert(l.seen.end(), seen.begin(), seen.end());
        // Back as it was, and what that does is not the player's.
        for (const auto& e : fs::directory_iterator(l.outside)) fs::remove_all(e.path());
        WriteOutsideFiles(l.outside);
        l.watch.Add(l.outside / "database", {}, true);
      }
      reset(l);
      l.watch.Events();
    }
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (auto& lane : lanes) {
    const Lane& l = *lane;
    SCOPED_TRACE(l.c->name);
    EXPECT_TRUE(l.trouble.empty()) << Joined(l.trouble);
    EXPECT_GT(l.swappedRuns.load(), kRuns / 2) << "the race was hardly run";
    EXPECT_EQ(l.failedRuns, 0) << "the outside was touched in " << l.failedRuns << " of " << kRuns << " starts:\n"
                               << Joined(l.seen);
  }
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
        {demo14::RuntimeEnv(dir.Path()), "MORVANE_SHOW_BOXES=1", std::string("MORVANE_HEADLESS_ANSWERS=") + answer},
        60000, &err);
    EXPECT_TRUE(r.exited && r.exitCode == 1) << Describe(r) << err;
    EXPECT_NE(err.find(question), std::string::npos) << err;
    EXPECT_NE(err.find(failed), std::string::npos) << err;
    const auto lines = demo14::ReportLinesOf(game);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "start-up refused: the data folder from the default folder");
    EXPECT_FALSE(fs::exists(fs::symlink_status(game / "data")));
  }
  EXPECT_TRUE(fs::exists(deep / "bottom.txt"));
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
      {kPlayer, "-C", game.string(), "--headless", "--unpaced", "--frames", "5"}, {demo14::RuntimeEnv(dir.Path())},
      20000, &err);
  EXPECT_TRUE(r.exited && r.exitCode == 0) << Describe(r) << err;
  EXPECT_FALSE(fs::exists(game / dead));
  EXPECT_TRUE(fs::exists(game / alive));
  EXPECT_TRUE(fs::is_directory(game / folder));
  const auto lines = demo14::ReportLinesOf(game);
  EXPECT_NE(std::find(lines.begin(), lines.end(), dead + " : 途中で終わった保存の一時ファイルを消しました"), lines.end())
      << Joined(lines);
}

}  // namespace

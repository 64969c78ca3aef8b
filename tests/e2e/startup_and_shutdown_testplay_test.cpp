// Start and end of the player around a test play and the system data,
// through the whole program on small projects the tests write: a test play
// quit from the pause menu ends in order however the window's close and the
// stage's reload meet; a test play that a stage file or picture ends tells
// the editor of its end once; and a challenge count the progress record
// cannot hold is held to the challenge reader's bound with one report line.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/story_project.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// The stage trace's frame lines, and how many of them are of state 7 (the fade-out).
struct FadeOutFrames {
  int frames = 0, fadeOut = 0;
};
FadeOutFrames CountFrames(const fs::path& stageTrace) {
  FadeOutFrames n;
  std::ifstream in(stageTrace);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("frame ", 0) != 0) continue;
    ++n.frames;
    if (l.find(" state 7 ") != std::string::npos) ++n.fadeOut;
  }
  return n;
}

}  // namespace

// A stage test-played from the command line, paused with Space; the pause
// menu's quit (one row up from resume) posts the close and fades the stage
// out, and the fade-out reads the stage file again (a 4,000-block stage,
// so the read takes a while). The close saves the window's place first: a
// slow disk (each run's save held a little longer than the last one's)
// lets the close come before the fade ends, while the stage is read, or
// after the read, and all 50 runs share one processor. Every run ends by
// the quit (far before its frame limit) with status 0, writes no "damaged
// file" line, and writes the shutdown saves (Replay.dat, Free.dat).
TEST(StartupAndShutdown, TestPlaysQuitFromThePauseMenuEndInOrder) {
  testkit::ScratchDir dir;
  const fs::path master = dir / "master";
  WriteProject(master);
  e2e::ChangeSystemData(master, [](SystemData& s) { s.m_bSpacePause = 1; });
  SaveStage(master, Room(4000, 5), "data\\levx\\Quit.levx_001");
  fs::remove(master / "user_data" / "Replay.dat");
  fs::remove(master / "user_data" / "Free.dat");

  constexpr int kRuns = 50, kLimit = 3000;
  // The steps of the save's hold from run to run: a sanitizer build draws
  // its fade-out several times slower. The players run 8 at a time, or 3 in
  // a sanitizer build: the close waits for the game thread a bounded time,
  // and 8 such players on one processor leave a thread that is setting up
  // the next scene (its pictures decoded with every access checked) too
  // little of it to finish in time.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  constexpr int kHoldStepMs = 20, kAtOnce = 3;
#else
  constexpr int kHoldStepMs = 5, kAtOnce = 8;
#endif
  // The captions end before frame 250; Space pauses, up, button 1.
  const std::string keys = "250 SPACE\n251\n270 UP\n271\n290 Z\n291\n";
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (int i = 0; i < kRuns; ++i) {
    const fs::path root = dir / ("run" + std::to_string(i));
    fs::copy(master, root, fs::copy_options::recursive);
    e2e::Run r = e2e::TracedRun(kPlayer, root, keys, kLimit, {"data/levx/Quit.levx"},
                                {"MORVANE_STAGE_TRACE=" + (root / "stage.txt").string(),
                                       "MORVANE_WRITE_STALL_MS=" + std::to_string(i * kHoldStepMs)});
    r.args.insert(r.args.begin(), {"taskset", "-c", "0"});
    roots.push_back(root);
    runs.push_back(std::move(r));
  }
  const auto results = e2e::RunAll(runs, kAtOnce);
  int fadedOut = 0;
  for (int i = 0; i < kRuns; ++i) {
    const fs::path& root = roots[static_cast<std::size_t>(i)];
    SCOPED_TRACE(root.filename().string());
    const auto& r = results[static_cast<std::size_t>(i)];
    EXPECT_TRUE(r.exited && r.exitCode == 0) << e2e::Describe(r);
    const auto report = e2e::ReportLinesOf(root);
    EXPECT_EQ(e2e::CountLinesWith(report, "damaged file"), 0);
    for (const auto& l : e2e::ErrorLines(report)) ADD_FAILURE() << l;
    EXPECT_TRUE(fs::exists(root / "user_data" / "Replay.dat") && fs::exists(root / "user_data" / "Free.dat"))
        << "the shutdown saves were not written";
    const FadeOutFrames n = CountFrames(root / "stage.txt");
    EXPECT_GT(n.fadeOut, 0) << "the quit was not chosen";
    EXPECT_LT(n.frames, kLimit / 2) << "the quit did not end the player";
    // The fade-out takes ten steps; the last one reads the stage again.
    if (n.fadeOut >= 10) ++fadedOut;
  }
  // Some closes came once the fade-out had ended: they met the reload.
  EXPECT_GT(fadedOut, 0);
}

// An editor on the link socket: every notice a player sends (its kind,
// value and window), answered as an editor does, until it is destroyed.
class EditorListener {
 public:
  struct Notice {
    std::uint32_t kind = 0;
    std::int32_t value = 0;
    std::uint64_t window = 0;
    bool operator==(const Notice&) const = default;
  };
  explicit EditorListener(const fs::path& path) {
    m_fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    m_ok = m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(m_fd, 8) == 0;
    if (m_ok) m_thread = std::thread([this] { Serve(); });
  }
  ~EditorListener() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) close(m_fd);
  }
  bool Ok() const { return m_ok; }
  std::vector<Notice> Notices() {
    std::lock_guard lock(m_mutex);
    return m_notices;
  }

 private:
  void Serve() {
    while (!m_stop) {
      pollfd p{m_fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int c = accept(m_fd, nullptr, nullptr);
      if (c < 0) continue;
      std::uint8_t buf[64];
      const ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n == 24) {
        Notice note;
        std::memcpy(&note.kind, buf + 4, 4);
        std::memcpy(&note.value, buf + 8, 4);
        std::memcpy(&note.window, buf + 16, 8);
        std::lock_guard lock(m_mutex);
        m_notices.push_back(note);
      }
      const char ack = 1;
      send(c, &ack, 1, MSG_NOSIGNAL);
      close(c);
    }
  }
  int m_fd = -1;
  bool m_ok = false;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<Notice> m_notices;
};

std::string NoticesText(const std::vector<EditorListener::Notice>& notices) {
  std::string s;
  for (const auto& n : notices)
    s += "(" + std::to_string(n.kind) + "," + std::to_string(n.value) + " window " + std::to_string(n.window) + ") ";
  return s;
}

bool TraceHasLine(const fs::path& trace, const std::string& prefix) {
  std::ifstream in(trace);
  for (std::string l; std::getline(in, l);)
    if (l.rfind(prefix, 0) == 0) return true;
  return false;
}

// A test play that a fatal load ends: its stage file damaged once the stage
// is set up (the clear's fade-out reads it again for the next attempt), or
// a picture of the stage missing. Several closes are asked for on the way
// (the load's own, the stage's, the game loop's end); the window is
// destroyed once, and the editor hears the start and one end (the end of a
// destroyed window: kind 0, value 1), both with the window's handle (0
// headless), headless and in a window alike.
TEST(StartupAndShutdown, ATestPlayThatALoadEndsTellsTheEditorOfOneEnd) {
  if (!shelltest::ProgramExists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  shelltest::XvfbServer x("1024x768x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  struct Case {
    const char* name;
    bool damagedReload;  // else a picture missing
    bool window;
  };
  const Case cases[] = {{"stage damaged before its reload, headless", true, false},
                        {"stage damaged before its reload, in a window", true, true},
                        {"a picture missing, headless", false, false},
                        {"a picture missing, in a window", false, true}};
  testkit::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = dir / (std::string(c.damagedReload ? "reload" : "picture") + (c.window ? "_window" : ""));
    std::string keys;
    if (c.damagedReload) {
      // The stage clears on its first frames (the goal is in the hero's
      // cell); the presses take the result on to the fade-out.
      storyproject::WriteStoryProject(root);
      for (int f = 120; f < 1200; f += 40) keys += std::to_string(f) + " Z\n" + std::to_string(f + 1) + "\n";
    } else {
      e2e::CopyDemo(root);
      fs::remove(root / "bmp" / "Block.bmp");
    }
    testkit::WriteText(root / "keys.txt", keys);
    // The load's error box, answered with its OK.
    testkit::WriteText(root / "ui.txt", "box key return\n");
    const fs::path trace = root / "trace.txt";
    std::vector<std::string> args = {kPlayer, "-C", root.string(), "--keys", (root / "keys.txt").string(),
                                     "--trace", trace.string(), "--frames", "3000"};
    args.push_back(c.window ? "--assume-active" : "--headless");
    args.push_back("data/levx/Stage01.levx");
    EditorListener editor(root / "editor.sock");
    ASSERT_TRUE(editor.Ok());
    std::vector<std::string> env = {e2e::RuntimeEnv(root), "PLAYER_EDITOR_LINK=" + (root / "editor.sock").string(),
                                    "MORVANE_UI_SCRIPT=" + (root / "ui.txt").string()};
    if (c.window) env = x.WindowEnv(env);
    const pid_t pid = shelltest::StartProcess(args, env, (root / "stderr.txt").string());
    ASSERT_GT(pid, 0);
    shelltest::ProcessResult end;
    if (c.damagedReload) {
      // Paced, the result and the fade-out take seconds: the file is
      // damaged as soon as the set-up has read it.
      bool setUp = false;
      for (int i = 0; i < 6000 && !setUp && !shelltest::ProcessEnded(pid, end); ++i) {
        setUp = TraceHasLine(trace, "setup ");
        if (!setUp) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_TRUE(setUp) << e2e::Describe(end);
      const fs::path stage = root / "data" / "levx" / "Stage01.levx_001";
      const auto bytes = testkit::ReadFile(stage);
      ASSERT_GT(bytes.size(), 100u);
      fs::remove(stage);
      testkit::WriteFile(stage, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 100));
    }
    end = shelltest::WaitProcess(pid, 120000);
    EXPECT_TRUE(end.exited && end.exitCode == 1) << e2e::Describe(end);
    if (c.damagedReload) {
      EXPECT_TRUE(e2e::AnyLineHas(e2e::ReportLinesOf(root), "Stage01.levx")) << "the reload did not fail";
    }
    const auto notices = editor.Notices();
    ASSERT_EQ(notices.size(), 2u) << NoticesText(notices);
    const std::uint64_t window = notices[0].window;
    EXPECT_EQ(c.window, window != 0) << NoticesText(notices);
    EXPECT_EQ(notices[0], (EditorListener::Notice{1, 1, window})) << NoticesText(notices);
    EXPECT_EQ(notices[1], (EditorListener::Notice{0, 1, window})) << NoticesText(notices);
  }
}

// System.dat's challenge count sizes the progress record's challenge
// entries at start-up, at every new game, challenge and free play. A count
// up to the challenge reader's bound (100,000) is kept; one above it is held
// there with one report line, and the title comes up as it does for the
// default count (the same frame), soon, with status 0.
TEST(StartupAndShutdown, AChallengeCountAboveTheReadersBoundIsHeld) {
  testkit::ScratchDir dir;
  struct Row {
    std::int32_t count;
    bool held;
  };
  const std::vector<Row> rows = {{40, false}, {100000, false}, {100001, true}, {5000000, true}, {2147483647, true}};
  std::vector<e2e::Run> runs;
  for (const Row& row : rows) {
    const fs::path root = dir / std::to_string(row.count);
    WriteProject(root);
    e2e::ChangeSystemData(root, [&](SystemData& s) { s.m_nChallengeCount = row.count; });
    e2e::Run r = e2e::TracedRun(kPlayer, root, "", 60, {"--dump-frame", (root / "title.bmp").string()});
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    // A count used unbounded would take the machine's memory (the whole
    // of it for 2,147,483,647 entries): held to 4 GB of data, the run fails
    // on its own instead.
    r.args.insert(r.args.begin(), {"prlimit", "--data=4000000000"});
#endif
    r.timeoutMs = 60000;
    runs.push_back(std::move(r));
  }
  const auto results = e2e::RunAll(runs, 5);
  e2e::Frame title;
  ASSERT_TRUE(e2e::LoadFrame(dir / "40" / "title.bmp", title));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const fs::path root = dir / std::to_string(row.count);
    SCOPED_TRACE(row.count);
    e2e::ExpectCleanRun(root, results[i]);
    // Start-up, 60 frames and the shutdown take well under a second; the
    // bound leaves room for a loaded machine and a sanitizer build.
    EXPECT_LT(results[i].elapsedMs, 10000);
    const auto report = e2e::ReportLinesOf(root);
    const std::string line = "challenge count " + std::to_string(row.count) + " held at 100000";
    EXPECT_EQ(e2e::CountLinesWith(report, line), row.held ? 1 : 0);
    EXPECT_EQ(e2e::CountLinesWith(report, "challenge count"), row.held ? 1 : 0);
    e2e::Frame shown;
    ASSERT_TRUE(e2e::LoadFrame(root / "title.bmp", shown));
    EXPECT_TRUE(shown.pixels == title.pixels) << "not the title";
  }
}

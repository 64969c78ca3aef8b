// How the player closes, through the whole program: closed with a message
// on screen, with a game thread that stopped answering, or in a real window
// while a stage plays, it ends in order; Escape while a flow's message holds
// the game asks the quit question once, and either answer ends or goes on
// in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "progress/progress_data.h"
#include "progress/replay.h"
#include "project/project_database.h"
#include "project/user_options.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/run_trace.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"
#include "tests/support/xwd_shot.h"

namespace fs = std::filesystem;
using e2e::Attempts;
using e2e::KeyPlan;
using e2e::LinesOf;
using e2e::RunPlayer;
using e2e::SoundsIn;
using namespace roomproject;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// From the title (rows: new game, continue, challenge, free play, ...) into
// the free list, then its third entry, Stage01 (the demo's five stage files
// in the order of their case-folded names: c01-1, c02-1, Stage01, ...). Its
// set-up is on frame 161; after its start captions two steps right bring
// the hero near the guide, whose message opens on frame 440 and holds the
// game until a fresh press of button 1.
const char* const kToTheGuide =
    "60 DOWN\n61\n62 DOWN\n63\n64 DOWN\n65\n66 Z\n67\n"
    "140 DOWN\n141\n142 DOWN\n143\n150 Z\n151\n"
    "440 RIGHT\n442\n";
constexpr int kMessageOpens = 440;

// The trace's quit lines, and the run frames of the frames of play just
// before and just after the question (0 when there is none).
struct QuitInTrace {
  std::vector<std::string> lines;
  long long playBefore = 0, playAfter = 0;
};
QuitInTrace QuitOf(const fs::path& trace) {
  QuitInTrace q;
  for (const auto& l : LinesOf(trace)) {
    if (l.rfind("quit-", 0) == 0) {
      q.lines.push_back(l);
    } else if (l.rfind("play ", 0) == 0) {
      const long long frame = std::atoll(l.c_str() + l.find("frame=") + 6);
      if (q.lines.empty()) q.playBefore = frame;
      else if (q.playAfter == 0) q.playAfter = frame;
    }
  }
  return q;
}

// Whether the trace shows frame n, or a later one, shown at a refresh of
// the display.
bool ShownAtLeast(const fs::path& trace, long long n) {
  for (const auto& l : LinesOf(trace))
    if (l.rfind("shown ", 0) == 0 && std::atoll(l.c_str() + 6) >= n) return true;
  return false;
}

// ---- closing ------------------------------------------------------------------

// Closed while a message waits for its key, and while one stays on screen.
TEST(StartupAndShutdown, ClosingWithAMessageOnScreenEndsInOrder) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root);
  for (int mode : {0, 1}) {
    StageRecord st = Room(20, 5);
    std::vector<std::int32_t> message(21, 0);
    message[1] = 160;
    message[2] = 200;
    message[6] = mode;      // 0 until a key, 1 stays
    message[8] = mode == 0;  // the key-waited one blocks the game
    HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kMessage, message, "HELLO"), Cmd(kWait, {}, "", 100)}));
    const std::string name = "Msg" + std::to_string(mode);
    SaveStage(root, st, "data\\levx\\" + name + ".levx_001");
    shelltest::ProcessResult r = RunPlayer(root, "", 90, {"data/levx/" + name + ".levx"});
    EXPECT_TRUE(r.exited) << name << ": " << e2e::Describe(r);
    EXPECT_EQ(r.exitCode, 0) << name;
  }
}

// A game thread that stops answering when the window closes: shutdown
// reports it, releases nothing under it, and the program still ends at once,
// with status 1 (its closing saves were skipped).
// The key of frame 40 asks for the close; the game thread stalls right after
// that frame (41 frames run), before it could see the close, however slow
// the build.
TEST(StartupAndShutdown, ClosingWithAStuckGameThreadLeavesItsObjectsAlone) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root);
  SaveStage(root, Room(20, 5), "data\\levx\\Stuck.levx_001");
  const auto t0 = std::chrono::steady_clock::now();
  shelltest::ProcessResult r = RunPlayer(root, "40 ESCAPE\n41\n", 400, {"data/levx/Stuck.levx"},
                                         {"MORVANE_TEST_STALL=41:20000", "TSAN_OPTIONS=halt_on_error=1"});
  ASSERT_TRUE(r.exited) << e2e::Describe(r);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
  EXPECT_TRUE(e2e::AnyLineHas(e2e::ReportLinesOf(root), "thGame did not stop"));
}

// A game thread that is still working toward its end when the close comes
// (MORVANE_TEST_SLOW_END: 5 s of winding down that looks at its stop
// request, as a large set-up does on a loaded machine) is waited for,
// longer than the 3 s it was once given: the run ends in order, with status
// 0 and the saves of its end.
TEST(StartupAndShutdown, ClosingWhileTheGameThreadIsSlowToStopWaitsForIt) {
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  e2e::CopyDemo(root);
  const auto t0 = std::chrono::steady_clock::now();
  shelltest::ProcessResult r = shelltest::RunProcess(
      {kPlayer, "-C", root.string(), "--headless", "--unpaced", "--frames", "30"},
      {e2e::RuntimeEnv(root), "MORVANE_TEST_SLOW_END=5000"}, 120000);
  EXPECT_TRUE(r.exited && r.exitCode == 0) << e2e::Describe(r);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(5000));
  for (const char* saved : {"Replay.dat", "Free.dat"})
    EXPECT_TRUE(fs::exists(root / "user_data" / saved)) << saved << " was not saved at the end";
  EXPECT_FALSE(e2e::AnyLineHas(e2e::ReportLinesOf(root), "did not stop"));
}

// The same in a window under Xvfb (the game thread winds down for 10 s
// after the run's last frame): the window goes from the screen soon after
// the close (a screenshot of the screen shows it as it was before the
// player came, within 5 s of the last frame shown), not only at the end of
// that wait; then the player ends in order, with the saves of its end (the
// window's place among them).
TEST(StartupAndShutdown, XvfbTheWindowGoesWhileTheGameThreadIsSlowToStop) {
  if (!shelltest::ProgramExists("Xvfb") || !shelltest::ProgramExists("xwd"))
    GTEST_SKIP() << "Xvfb or xwd is not installed";
  constexpr int kLastFrame = 120;
  shelltest::XvfbServer x("1024x768x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  testkit::ScratchDir dir;
  const fs::path root = dir / "game";
  e2e::CopyDemo(root);
  auto screen = [&](const fs::path& file, platform::video::Frame& out) {
    const auto shot = shelltest::RunProcess({"xwd", "-root", "-silent", "-out", file.string()}, {x.DisplayEnv()}, 20000);
    return shot.exited && shot.exitCode == 0 && testkit::ReadXwd(file, out);
  };
  platform::video::Frame before;
  ASSERT_TRUE(screen(dir / "before.xwd", before));
  const pid_t pid = shelltest::StartProcess({kPlayer, "-C", root.string(), "--assume-active", "--frames",
                                             std::to_string(kLastFrame), "--trace", (root / "trace.txt").string()},
                                            x.WindowEnv({e2e::RuntimeEnv(root), "SDL_AUDIODRIVER=dummy",
                                                         "MORVANE_TEST_SLOW_END=10000",
                                                         std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP}),
                                            (root / "stderr.txt").string());
  ASSERT_GT(pid, 0);
  struct Ender {
    pid_t pid;
    shelltest::ProcessResult end;
    bool ended = false;
    ~Ender() {
      if (!ended) shelltest::KillProcess(pid, end);
    }
  } player{pid};
  using Clock = std::chrono::steady_clock;
  // The window shows the game; once its last frame is shown, the close comes.
  bool onScreen = false;
  Clock::time_point lastShown{}, gone{};
  platform::video::Frame now;
  const auto until = Clock::now() + std::chrono::seconds(120);
  while (gone == Clock::time_point{} && Clock::now() < until) {
    if (shelltest::ProcessEnded(pid, player.end)) {
      player.ended = true;
      break;
    }
    if (!onScreen) {
      onScreen = ShownAtLeast(root / "trace.txt", 1) && screen(dir / "shown.xwd", now) && now.argb != before.argb;
    } else if (lastShown == Clock::time_point{}) {
      if (ShownAtLeast(root / "trace.txt", kLastFrame - 1)) lastShown = Clock::now();
    } else if (screen(dir / "now.xwd", now) && now.argb == before.argb) {
      gone = Clock::now();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(onScreen) << "the window never showed the game";
  ASSERT_NE(lastShown, Clock::time_point{}) << "the last frame was never shown";
  ASSERT_NE(gone, Clock::time_point{}) << "the window stayed on the screen";
  EXPECT_LT(gone - lastShown, std::chrono::seconds(5)) << "the window went only at the end of the wait";
  if (!player.ended) {
    player.end = shelltest::WaitProcess(pid, 120000);
    player.ended = true;
  }
  EXPECT_TRUE(player.end.exited && player.end.exitCode == 0) << e2e::Describe(player.end);
  for (const char* saved : {"Replay.dat", "Free.dat", "Window.dat"})
    EXPECT_TRUE(fs::exists(root / "user_data" / saved)) << saved << " was not saved at the end";
  EXPECT_FALSE(e2e::AnyLineHas(e2e::ReportLinesOf(root), "did not stop"));
}

// In a real window: a stage with a message on screen, a moving enemy and a
// miss, closed by the end of the run while it plays. The window thread ends
// the game thread before it releases anything (under the thread sanitizer:
// no race is reported).
TEST(StartupAndShutdown, XvfbWindowedStageClosesInOrder) {
  if (!shelltest::ProgramExists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  shelltest::XvfbServer x("1920x1080x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  testkit::ScratchDir dir;
  const fs::path root = dir.Path();
  WriteProject(root);
  StageRecord st = ReplayStage(30);
  std::vector<std::int32_t> message(21, 0);
  message[1] = 160;
  message[2] = 200;
  message[6] = 1;  // stays
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kMessage, message, "HELLO"), Cmd(kWait, {}, "", 100)}));
  SaveStage(root, st, "data\\levx\\Window.levx_001");
  shelltest::ProcessResult r = shelltest::RunProcess(
      {kPlayer, "-C", root.string(), "--assume-active", "--frames", "240", "--trace", (root / "trace.txt").string(),
       "data/levx/Window.levx"},
      x.WindowEnv({e2e::RuntimeEnv(root), std::string("TSAN_OPTIONS=suppressions=") + MORVANE_TSAN_SUPP}),
      120000);
  ASSERT_TRUE(r.exited) << e2e::Describe(r);
  EXPECT_EQ(r.exitCode, 0);
  // The stage ran (a miss and its restart) and shutdown ended every worker.
  EXPECT_GE(Attempts(TraceLines(root / "trace.txt")).size(), 2u);
  EXPECT_FALSE(e2e::AnyLineHas(e2e::ReportLinesOf(root), "did not stop"));
}

// Escape in a free play of the demo's Stage01 (set up on frame 161, in play
// from frame 321), answered Yes: the key and the close it asks for pass
// through the window thread while the game thread would run on, yet every
// run ends on the frame after the key's, unpaced as paced (five unpaced
// runs side by side, one paced), with the same state on every frame.
TEST(StartupAndShutdown, EscapeAnsweredYesEndsOnTheSameFramePacedOrNot) {
  testkit::ScratchDir dir;
  const std::string keys =
      "60 DOWN\n61\n62 DOWN\n63\n64 DOWN\n65\n66 Z\n67\n140 DOWN\n141\n142 DOWN\n143\n150 Z\n151\n"
      "400 ESCAPE\n401\n";
  constexpr int kRuns = 6;  // the last one paced
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (int i = 0; i < kRuns; ++i) {
    const fs::path root = dir / ("run" + std::to_string(i));
    e2e::CopyDemo(root);
    roots.push_back(root);
    runs.push_back(e2e::TracedRun(kPlayer, root, keys, 5000, {"--state-hashes", (root / "hashes.txt").string()},
                                  {"MORVANE_HEADLESS_ANSWERS=yes"}, i == kRuns - 1));
  }
  const auto results = e2e::RunAll(runs, kRuns);
  std::vector<std::string> first;
  for (int i = 0; i < kRuns; ++i) {
    const fs::path& root = roots[static_cast<std::size_t>(i)];
    SCOPED_TRACE(i == kRuns - 1 ? "paced" : "unpaced run " + std::to_string(i));
    e2e::ExpectCleanRun(root, results[static_cast<std::size_t>(i)]);
    EXPECT_EQ(QuitOf(root / "trace.txt").lines, (std::vector<std::string>{"quit-question", "quit-answer yes"}));
    const auto hashes = LinesOf(root / "hashes.txt");
    ASSERT_FALSE(hashes.empty());
    EXPECT_EQ(hashes.back().substr(0, hashes.back().find(' ')), "401") << "the last frame";
    if (i == 0) first = hashes;
    else
      EXPECT_TRUE(hashes == first) << "frames differ from the first run's (" << hashes.size() << " frames against "
                                   << first.size() << ")";
  }
}

// Escape while the guide's message holds a free play (in a window, outside a
// test play: the question is asked). No frame of play runs between the
// message opening and the question either way.
//  Yes: the wait ends with the game thread, not by its key (no sound 13);
//  the run ends at once, in order: the free list's choice is saved at the
//  end and no worker is left running.
//  No: one question only; the wait goes on, F1 in it saves the current play
//  through the replay-save question, and a fresh press of button 1 ends it
//  (sound 13); the run then plays on to its frame limit.
TEST(StartupAndShutdown, EscapeInAMessageWaitAsksOnce) {
  testkit::ScratchDir dir;
  const fs::path yes = dir / "yes", no = dir / "no";
  e2e::CopyDemo(yes);
  e2e::CopyDemo(no);
  // Replays allowed in every stage, so that F1 asks how to save.
  std::string ini;
  for (const auto& l : LinesOf(e2e::DemoMaster() / "System.ini"))
    if (l.rfind("Exit", 0) != 0) ini += l + "\n";
  ini += "Replay_On=2\nExit\n";
  e2e::ReplaceFile(no / "System.ini", std::vector<std::uint8_t>(ini.begin(), ini.end()));
  const std::string keys = std::string(kToTheGuide) + "520 ESCAPE\n521\n";
  const auto results = e2e::RunAll(
      {e2e::AnsweredRun(yes, keys, 5000, "yes"),
       e2e::AnsweredRun(no, keys + "600 F1\n601\n700 Z\n701\n", 800, "no", "105 click 1002\n")},
      2);
  e2e::ExpectCleanRun(yes, results[0]);
  e2e::ExpectCleanRun(no, results[1]);

  EXPECT_EQ(SoundsIn(yes / "sounds.txt", kMessageOpens, kMessageOpens), std::vector<int>{12}) << "no message";
  EXPECT_EQ(SoundsIn(no / "sounds.txt", kMessageOpens, kMessageOpens), std::vector<int>{12}) << "no message";

  const QuitInTrace y = QuitOf(yes / "trace.txt");
  EXPECT_EQ(y.lines, (std::vector<std::string>{"quit-question", "quit-answer yes"}));
  EXPECT_LT(y.playBefore, kMessageOpens);
  // Nothing after the question but the rest of the frame the wait was part of.
  EXPECT_TRUE(SoundsIn(yes / "sounds.txt", kMessageOpens + 1, 5000).empty());
  const auto yesTrace = LinesOf(yes / "trace.txt");
  const auto asked = std::find(yesTrace.begin(), yesTrace.end(), "quit-answer yes");
  EXPECT_LE(std::count_if(asked, yesTrace.end(), [](const std::string& l) { return l.rfind("play ", 0) == 0; }), 1);
  const auto report = e2e::ReportLinesOf(yes);
  for (const auto& l : report) EXPECT_EQ(l.find("did not stop"), std::string::npos) << l;
  const fs::path previous = platform::WorkRoot();
  platform::SetWorkRoot(yes);
  FreeStageData remembered;
  EXPECT_TRUE(remembered.Load(kFreeStagePath));
  platform::SetWorkRoot(previous);
  EXPECT_EQ(remembered.m_strFileName, "Stage01.levx_001");
  EXPECT_EQ(remembered.m_nCursor, 2);

  const QuitInTrace n = QuitOf(no / "trace.txt");
  EXPECT_EQ(n.lines, (std::vector<std::string>{"quit-question", "quit-answer no"}));
  EXPECT_LT(n.playBefore, kMessageOpens);
  EXPECT_GE(n.playAfter, 700);
  // F1's decide sound, then the message confirmed by its key.
  EXPECT_EQ(SoundsIn(no / "sounds.txt", kMessageOpens + 1, 800), (std::vector<int>{1, 13}));
  std::vector<std::string> replays;
  for (const auto& e : fs::directory_iterator(no / "user_data" / "rcdx"))
    if (e.path().extension() == ".rcdx_992") replays.push_back(e.path().filename().string());
  ASSERT_EQ(replays.size(), 1u);
  // Saved as the play not cleared (button 1002 of the question).
  EXPECT_NE(replays[0].find("_Stage01.rcdx_992"), std::string::npos) << replays[0];
}

}  // namespace

// A player in a window whose display goes away (its X server ends, as when
// a session logs out or a remote display drops) while the story runs, on
// the world map or in a stage: it ends as a window closed from outside
// does, without a question, with status 1 and a line saying why on standard
// error and in the report, and with the saves of its end (the replay
// selection, free play and the window's last place). Nothing frees what the
// game thread still draws with: no heap report, whenever the display goes.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/player_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/story_project.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

std::vector<std::string> Lines(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The newest frame the trace shows at a refresh of the display (0 before one).
long long LastShown(const std::vector<std::string>& trace) {
  long long last = 0;
  for (const auto& l : trace)
    if (l.rfind("shown ", 0) == 0) last = std::max(last, std::atoll(l.c_str() + 6));
  return last;
}

bool AnyStartsWith(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const auto& l : lines)
    if (l.rfind(prefix, 0) == 0) return true;
  return false;
}

struct Loss {
  bool inStage = false;
  int framesAfter = 0;  // frames shown after the player showed where it is
  int signal = SIGKILL;
};

struct Outcome {
  std::string failure;  // why the display could not be taken away as planned
  shelltest::ProcessResult end;
  std::string stderrText;
};

// Plays the story project at root in a window of a server of its own, waits until
// the trace shows the map (its music request) or the stage (its first frame
// of play), lets `framesAfter` more frames be shown, then ends the server.
Outcome LoseTheDisplay(const fs::path& root, const Loss& loss) {
  Outcome o;
  e2e::KeyPlan plan;
  if (loss.inStage)
    plan = e2e::NewGameIntoTheStage();
  else
    plan.At(60).Press("Z", 40).Press("Z");  // a new game: the map, and nothing more
  testkit::WriteText(root / "keys.txt", plan.Text());
  shelltest::XvfbServer x("1024x768x24");
  if (!x.Ok()) {
    o.failure = "Xvfb did not start";
    return o;
  }
  const fs::path trace = root / "trace.txt";
  const pid_t pid = shelltest::StartProcess(
      {kPlayer, "-C", root.string(), "--assume-active", "--keys", (root / "keys.txt").string(), "--trace",
       trace.string(), "--frames", "100000"},
      x.WindowEnv({e2e::RuntimeEnv(root)}), (root / "stderr.txt").string());
  if (pid <= 0) {
    o.failure = "the player did not start";
    return o;
  }
  const std::string sign = loss.inStage ? "play " : "bgm 1 ";
  long long killAt = -1;
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (std::chrono::steady_clock::now() < until) {
    if (shelltest::ProcessEnded(pid, o.end)) {
      o.failure = "the player ended before its display went: " + e2e::Describe(o.end);
      return o;
    }
    const auto lines = Lines(trace);
    if (killAt < 0 && AnyStartsWith(lines, sign)) killAt = LastShown(lines) + loss.framesAfter;
    if (killAt >= 0 && LastShown(lines) >= killAt) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (killAt < 0 || LastShown(Lines(trace)) < killAt) {
    shelltest::KillProcess(pid, o.end);
    o.failure = killAt < 0 ? "the trace never showed \"" + sign + "\"" : "the frames stopped before the planned one";
    const auto lines = Lines(trace);
    o.failure += " (" + std::to_string(lines.size()) + " trace lines, the last: " + (lines.empty() ? "" : lines.back()) + ")";
    return o;
  }
  x.Kill(loss.signal);
  o.end = shelltest::WaitProcess(pid, 120000);
  std::ifstream err(root / "stderr.txt");
  o.stderrText.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
  return o;
}

}  // namespace

// Ten losses on the map and ten in the stage, from the frame the scene
// shows itself to about four seconds later (the stage's clear, its result
// and the way back to the map among them), by a server that crashes
// (SIGKILL) or is ended (SIGTERM).
TEST(WindowAndDisplay, XvfbAPlayerWhoseDisplayGoesAwayEndsInOrderWithItsSaves) {
  if (!shelltest::ProgramExists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  testkit::ScratchDir dir;
  std::vector<Loss> losses;
  for (bool inStage : {false, true})
    for (int i = 0; i < 10; ++i) losses.push_back({inStage, i * 25, i % 2 ? SIGTERM : SIGKILL});
  std::vector<Outcome> outcomes(losses.size());
  std::vector<fs::path> roots;
  for (std::size_t i = 0; i < losses.size(); ++i) {
    roots.push_back(dir / ((losses[i].inStage ? "stage" : "map") + std::to_string(i % 10)));
    // Written one after another: the writers work in the process's one work folder.
    storyproject::WriteStoryProject(roots.back());
    for (const char* f : {"Replay.dat", "Free.dat", "Window.dat"}) fs::remove(roots.back() / "user_data" / f);
  }
  // A few at a time: each has a server and a window of its own.
  constexpr std::size_t kAtOnce = 4;
  std::mutex next;
  std::size_t taken = 0;
  std::vector<std::thread> workers;
  for (std::size_t w = 0; w < kAtOnce; ++w)
    workers.emplace_back([&] {
      for (;;) {
        std::size_t i;
        {
          std::lock_guard lock(next);
          if (taken == losses.size()) return;
          i = taken++;
        }
        outcomes[i] = LoseTheDisplay(roots[i], losses[i]);
      }
    });
  for (auto& t : workers) t.join();

  for (std::size_t i = 0; i < losses.size(); ++i) {
    const fs::path& root = roots[i];
    const Outcome& o = outcomes[i];
    SCOPED_TRACE(root.filename().string() + " (" + std::to_string(losses[i].framesAfter) + " frames after)");
    ASSERT_EQ(o.failure, "");
    EXPECT_TRUE(o.end.exited && o.end.exitCode == 1) << e2e::Describe(o.end) << "\n" << o.stderrText;
    for (const char* bad : {"AddressSanitizer", "corrupted", "double free", "free(): ", "malloc(): "})
      EXPECT_EQ(o.stderrText.find(bad), std::string::npos) << o.stderrText;
    EXPECT_NE(o.stderrText.find("morvane-player: the display went away; the game ended with its saves"),
              std::string::npos)
        << o.stderrText;
    for (const char* saved : {"Replay.dat", "Free.dat", "Window.dat"})
      EXPECT_TRUE(fs::exists(root / "user_data" / saved)) << saved << " was not saved at the end";
    const auto report = e2e::ReportLinesOf(root);
    EXPECT_TRUE(AnyStartsWith(report, "Display : the display went away")) << "no report line";
    EXPECT_FALSE(AnyStartsWith(Lines(root / "trace.txt"), "quit-question")) << "a question nobody can see";
  }
}

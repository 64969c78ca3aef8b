// Races what the player does in a game folder against a folder of that game
// swapped for a link to a folder outside it. Each case has a lane of its
// own: "game", "outside" and beside them "swap", a link to "outside". A
// helper thread exchanges a folder of the game with "swap" (renameat2
// RENAME_EXCHANGE, one atomic step), either once as soon as the folder
// exists (a folder the run makes) or back and forth for the whole run, so
// that a link stands in the folder's place at any step of the player's. The
// outside is watched with inotify and compared byte for byte and mode for
// mode after every run: nothing there may be opened, listed, made, written,
// changed in mode or removed.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "tests/support/folder_watch.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace testkit {

struct RaceLane {
  std::filesystem::path game, outside, swap;
  // A folder of the lane's own beside the game (keys, scripts, the player's
  // runtime folder and standard error).
  std::filesystem::path aside;
};

enum class RaceSwap {
  OnceItAppears,  // exchanged once, as soon as the run has made the folder
  OverAndOver,    // exchanged back and forth for the whole run
};

// A player run: the whole command line and its environment (besides a
// runtime folder of the lane's own).
struct RaceStart {
  std::vector<std::string> args;
  std::vector<std::string> env;
};

struct RaceCase {
  std::string name;
  // The game's folder exchanged with the link ('/'); one ending in '*' is
  // the first entry found whose name begins with what comes before the '*'
  // (a folder whose name the run makes up).
  std::string swapped;
  RaceSwap swap = RaceSwap::OverAndOver;
  int runs = 50;
  // The game folder, once before the first run.
  std::function<void(const RaceLane&)> prepare;
  // What lies outside; written again after a run touched it.
  std::function<void(const std::filesystem::path& outside)> outsideFiles;
  // The game folder put back between runs (the swapped folder is in its
  // place again by then).
  std::function<void(const RaceLane&)> reset = {};
  // Each run is a player run ...
  std::function<RaceStart(const RaceLane&)> start = {};
  // ... or a call of the platform's file operations in this process, with
  // the work root at the game folder; it begins once the folder has been
  // swapped at least once (or after 5 s of trying).
  std::function<void(const RaceLane&)> call = {};
};

// Runs every case's runs, at most `parallel` player runs at a time (the
// calls one after the other), and more until the folder was swapped in
// more than half a case's runs (up to four times its runs). Expects of
// each case: every player run ended by itself with status 0 or 1, the
// folder was swapped in more than half the runs, and nothing outside was
// touched in any run.
inline void RaceAFolderSwappedForALink(const std::vector<RaceCase>& cases, int parallel) {
  namespace fs = std::filesystem;
  using Clock = std::chrono::steady_clock;
  ScratchDir dir;
  struct Lane {
    const RaceCase* c = nullptr;
    RaceLane at;
    std::map<std::string, std::string> before;
    FolderWatch watch;
    std::atomic<bool> stop{false};
    std::atomic<bool> swappedOnce{false};
    std::thread swapper;
    std::filesystem::path swappedPath;  // what the swapper exchanged last
    pid_t pid = -1;
    Clock::time_point until;
    int runs = 0, failedRuns = 0, swappedRuns = 0;
    std::vector<std::string> trouble, seen;
  };
  std::vector<std::unique_ptr<Lane>> lanes;
  for (const RaceCase& c : cases) {
    auto lane = std::make_unique<Lane>();
    Lane& l = *lane;
    l.c = &c;
    const fs::path place = dir / ("lane" + std::to_string(lanes.size()));
    l.at = {place / "game", place / "outside", place / "swap", place / "aside"};
    fs::create_directories(l.at.game);
    fs::create_directories(l.at.outside);
    fs::create_directories(l.at.aside / "run");
    c.prepare(l.at);
    c.outsideFiles(l.at.outside);
    l.before = ModesAndBytes(l.at.outside);
    fs::create_symlink(l.at.outside, l.at.swap);
    EXPECT_TRUE(l.watch.Ok());
    l.watch.Add(l.at.outside, {}, true);
    l.watch.Events();  // the watch's own look at the folders
    lanes.push_back(std::move(lane));
  }

  auto startSwapper = [](Lane& l) {
    l.stop = false;
    l.swappedOnce = false;
    l.swappedPath = l.at.game / l.c->swapped;
    l.swapper = std::thread([&l] {
      const std::string& named = l.c->swapped;
      const bool pattern = !named.empty() && named.back() == '*';
      const fs::path folder = (l.at.game / named).parent_path();
      const std::string prefix = pattern ? fs::path(named.substr(0, named.size() - 1)).filename().string() : "";
      std::string from = l.swappedPath.string();
      const std::string to = l.at.swap.string();
      while (!l.stop.load(std::memory_order_relaxed)) {
        if (pattern && !l.swappedOnce) {
          std::error_code ec;
          for (const auto& e : fs::directory_iterator(folder, ec)) {
            if (e.path().filename().string().rfind(prefix, 0) != 0) continue;
            from = e.path().string();
            l.swappedPath = e.path();
            break;
          }
        }
        const bool swapped = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0;
        if (swapped) l.swappedOnce = true;
        if (swapped && l.c->swap == RaceSwap::OnceItAppears) break;
      }
    });
  };
  // Ends a run: the swapper stops, the outside is looked at, and the lane
  // is put back as it was before a run.
  auto endRun = [](Lane& l) {
    l.stop = true;
    l.swapper.join();
    ++l.runs;
    if (l.swappedOnce) ++l.swappedRuns;
    std::vector<std::string> seen = l.watch.Events();
    if (ModesAndBytes(l.at.outside) != l.before) seen.push_back("the outside's files differ");
    if (!seen.empty()) {
      ++l.failedRuns;
      l.seen.insert(l.seen.end(), seen.begin(), seen.end());
      // Back as it was; what that does is not the player's.
      for (const auto& e : fs::directory_iterator(l.at.outside)) fs::remove_all(e.path());
      l.c->outsideFiles(l.at.outside);
      l.watch.Add(l.at.outside, {}, true);
    }
    const fs::path swapped = l.swappedPath;
    if (fs::is_symlink(swapped) && !fs::is_symlink(l.at.swap))
      ::renameat2(AT_FDCWD, swapped.c_str(), AT_FDCWD, l.at.swap.c_str(), RENAME_EXCHANGE);
    if (!fs::is_symlink(l.at.swap)) {  // a folder the run made, swapped out
      fs::remove_all(l.at.swap);
      fs::create_symlink(l.at.outside, l.at.swap);
    }
    if (l.c->reset) l.c->reset(l.at);
    l.watch.Events();
  };

  // A lane runs its runs, and then on until the folder was swapped in more
  // than half of them: on a busy machine the swapper may get a processor
  // too late in many a run. Only a lane that has run four times its runs
  // without that gives up.
  const auto enough = [](const Lane& l) { return l.swappedRuns > l.c->runs / 2; };
  const auto done = [&](const Lane& l) { return l.runs >= l.c->runs && (enough(l) || l.runs >= 4 * l.c->runs); };
  const auto allDone = [&] {
    for (const auto& lane : lanes)
      if (!done(*lane) || lane->pid > 0) return false;
    return true;
  };
  int running = 0;
  while (!allDone()) {
    bool ended = false;
    for (auto& lane : lanes) {
      Lane& l = *lane;
      if (done(l) && l.pid < 0) continue;
      if (l.c->call) {
        startSwapper(l);
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (!l.swappedOnce && Clock::now() < deadline) std::this_thread::yield();
        const fs::path previous = platform::WorkRoot();
        platform::SetWorkRoot(l.at.game);
        l.c->call(l.at);
        platform::SetWorkRoot(previous);
        endRun(l);
        ended = true;
        continue;
      }
      if (l.pid < 0 && running < parallel) {
        startSwapper(l);
        RaceStart s = l.c->start(l.at);
        s.env.push_back("XDG_RUNTIME_DIR=" + (l.at.aside / "run").string());
        l.pid = shelltest::StartProcess(s.args, s.env, (l.at.aside / "stderr").string());
        l.until = Clock::now() + std::chrono::seconds(60);
        ++running;
      }
      if (l.pid < 0) continue;
      shelltest::ProcessResult r;
      if (!shelltest::ProcessEnded(l.pid, r)) {
        if (Clock::now() < l.until) continue;
        shelltest::KillProcess(l.pid, r);
      }
      l.pid = -1;
      --running;
      if (!r.exited || r.timedOut || (r.exitCode != 0 && r.exitCode != 1))
        l.trouble.push_back("run " + std::to_string(l.runs) + ": exited " + std::to_string(r.exited) + ", status " +
                            std::to_string(r.exitCode) + ", signal " + std::to_string(r.signal) +
                            (r.timedOut ? ", timed out" : ""));
      endRun(l);
      ended = true;
    }
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (auto& lane : lanes) {
    const Lane& l = *lane;
    SCOPED_TRACE(l.c->name);
    EXPECT_TRUE(l.trouble.empty()) << Joined(l.trouble);
    EXPECT_TRUE(enough(l)) << "the race was hardly run: the folder was swapped in " << l.swappedRuns << " of "
                           << l.runs << " runs";
    EXPECT_EQ(l.failedRuns, 0) << "the outside was touched in " << l.failedRuns << " of " << l.runs << " runs:\n"
                               << Joined(l.seen);
  }
}

}  // namespace testkit

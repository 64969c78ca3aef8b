// The whole program's speed and size: the player run headless and unpaced
// on the title and on each stage given (the hero walking right the whole
// time), measured from outside: frames per second (the wall time of the run,
// less that of a run of one frame, which is start-up and shutdown) and the
// peak resident size the kernel reports for the child; also the CPU time
// per frame, counted the same way. Then the start-up:
// the median wall time of runs of the title with --frames 1 (start, first
// frame drawn, shutdown). Each row is measured in rounds (3), and the
// medians of the rounds are shown: one run can be off by a fifth when
// something else wakes on the machine.
//
//   bench_player_fps [--before=PLAYER] [--startup-runs=N] [--rounds=N] PLAYER GAME_FOLDER FRAMES [STAGEFILE...]
//
// --before=PLAYER measures a second player (an older build) side by side:
// every run of one is followed by the same run of the other, so a change in
// the machine's load hits both alike. --startup-runs sets the runs of the
// start-up median (9), --rounds the rounds of each row (3). Exit status 1 when a run failed, 2 bad arguments.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Result {
  bool ok = false;
  double seconds = 0;
  double cpuSeconds = 0;  // user and system time of the child, all its threads
  long peakKb = 0;
};

Result Run(const std::vector<std::string>& args, const std::string& runtimeDir) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("XDG_RUNTIME_DIR=", 0) != 0) env.push_back(*e);
  env.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  Result r;
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return r;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.peakKb = usage.ru_maxrss;
  r.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t k = v.size() / 2;
  return v.size() % 2 ? v[k] : (v[k - 1] + v[k]) / 2;
}

struct Player {
  std::string label;
  std::string path;
};

// One round of a row for one player: frames per wall-clock second and CPU
// time per frame (steadier on a busy machine: time spent waiting for a
// processor is not counted), from a run of one frame and one of all frames.
// A run too short to stand out from the run of one frame (a few frames on a
// busy machine) has no rate (0), but has not failed.
struct Round {
  bool ok = false;
  double fps = 0;
  double cpuUs = 0;
  long peakKb = 0;
};

Round Measure(const Result& one, const Result& all, int frames) {
  Round r;
  r.ok = one.ok && all.ok;
  r.peakKb = all.peakKb;
  if (!r.ok) return r;
  r.cpuUs = std::max(0.0, all.cpuSeconds - one.cpuSeconds) * 1e6 / (frames - 1);
  if (all.seconds > one.seconds) r.fps = (frames - 1) / (all.seconds - one.seconds);
  return r;
}

// A row's figures for one player: the medians of its rounds and the highest
// peak, or "failed" when a run failed.
std::string Figures(const std::vector<Round>& rounds) {
  char buf[80];
  std::vector<double> fps, cpu;
  long peak = 0;
  for (const Round& r : rounds) {
    if (!r.ok) return "    failed        -         -";
    fps.push_back(r.fps);
    cpu.push_back(r.cpuUs);
    peak = std::max(peak, r.peakKb);
  }
  const double f = Median(fps);
  if (f <= 0) {
    std::snprintf(buf, sizeof buf, "%10s %9s %6.1f MB", "-", "-", peak / 1024.0);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%10.0f %9.1f %6.1f MB", f, Median(cpu), peak / 1024.0);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Player> players;
  int startupRuns = 9;
  int rounds = 3;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--before=", 0) == 0) {
      players.push_back({"before", a.substr(9)});
    } else if (a.rfind("--startup-runs=", 0) == 0) {
      startupRuns = std::atoi(a.c_str() + 15);
    } else if (a.rfind("--rounds=", 0) == 0) {
      rounds = std::atoi(a.c_str() + 9);
    } else {
      rest.push_back(a);
    }
  }
  if (rest.size() < 3 || startupRuns < 1 || startupRuns > 1000 || rounds < 1 || rounds > 100) {
    std::fprintf(stderr,
                 "usage: bench_player_fps [--before=PLAYER] [--startup-runs=N (9)] [--rounds=N (3)] PLAYER GAME_FOLDER "
                 "FRAMES "
                 "[STAGEFILE...]\n");
    return 2;
  }
  players.push_back({players.empty() ? "" : "after", rest[0]});
  const std::filesystem::path game = std::filesystem::absolute(rest[1]);
  const int frames = std::atoi(rest[2].c_str());
  if (frames < 2) {
    std::fprintf(stderr, "bench_player_fps: FRAMES must be 2 or more\n");
    return 2;
  }
  // A private runtime folder of our own, as the player expects of one.
  const std::filesystem::path runtime = game / "bench-run";
  std::filesystem::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  const std::filesystem::path keys = game / "bench-keys.txt";
  std::ofstream(keys) << "1 RIGHT\n";

  // The title first (no stage file, no keys), then each stage.
  std::vector<std::string> rows{""};
  for (std::size_t i = 3; i < rest.size(); ++i) rows.push_back(rest[i]);
  auto args = [&](const Player& p, const std::string& stage, int n) {
    std::vector<std::string> a{p.path, "-C", game.string(), "--headless", "--unpaced", "--frames", std::to_string(n)};
    if (!stage.empty()) {
      a.push_back("--keys");
      a.push_back(keys.string());
      a.push_back(stage);
    }
    return a;
  };

  std::printf("%-28s %8s", "headless, unpaced", "frames");
  for (const Player& p : players)
    std::printf("  %10s %9s %9s", (p.label + " f/s").c_str(), "cpu us/f", "peak");
  std::printf("\n");
  int failed = 0;
  for (const std::string& row : rows) {
    std::vector<std::vector<Round>> measured(players.size());
    for (int r = 0; r < rounds; ++r)
      for (std::size_t k = 0; k < players.size(); ++k) {
        const Result one = Run(args(players[k], row, 1), runtime.string());
        const Result all = Run(args(players[k], row, frames), runtime.string());
        measured[k].push_back(Measure(one, all, frames));
      }
    std::printf("%-28s %8d", row.empty() ? "title" : row.c_str(), frames);
    for (std::size_t k = 0; k < players.size(); ++k) {
      if (std::any_of(measured[k].begin(), measured[k].end(), [](const Round& r) { return !r.ok; })) ++failed;
      std::printf("  %s", Figures(measured[k]).c_str());
    }
    std::printf("\n");
  }

  // Start-up: runs alternate between the players, one of each in turn.
  std::vector<std::vector<double>> ms(players.size());
  std::vector<long> peak(players.size(), 0);
  for (int r = 0; r < startupRuns; ++r)
    for (std::size_t k = 0; k < players.size(); ++k) {
      const Result res = Run(args(players[k], "", 1), runtime.string());
      if (!res.ok) {
        ++failed;
        continue;
      }
      ms[k].push_back(res.seconds * 1000.0);
      peak[k] = std::max(peak[k], res.peakKb);
    }
  for (std::size_t k = 0; k < players.size(); ++k) {
    if (ms[k].empty()) {
      std::printf("start-up to the title's first frame%s: failed\n", players[k].label.empty() ? "" : (" (" + players[k].label + ")").c_str());
      continue;
    }
    std::printf("start-up to the title's first frame%s: %.1f ms median of %zu runs (min %.1f, max %.1f), peak %.1f MB\n",
                players[k].label.empty() ? "" : (" (" + players[k].label + ")").c_str(), Median(ms[k]), ms[k].size(),
                *std::min_element(ms[k].begin(), ms[k].end()), *std::max_element(ms[k].begin(), ms[k].end()),
                peak[k] / 1024.0);
  }
  std::filesystem::remove(keys);
  return failed ? 1 : 0;
}

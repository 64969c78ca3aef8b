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
//   bench_player_fps [--before=PLAYER] [--startup-runs=N] [--rounds=N] [--paced=STAGEFILE]
//                    [--paced-frames=N] PLAYER GAME_FOLDER FRAMES [STAGEFILE...]
//
// --before=PLAYER measures a second player (an older build) side by side:
// every run of one is followed by the same run of the other, so a change in
// the machine's load hits both alike. --startup-runs sets the runs of the
// start-up median (9), --rounds the rounds of each row (3).
// --paced=STAGEFILE also plays that stage paced, as a player sees it, for
// --paced-frames frames (600): its frames per second (the stage asks for
// 60), and whether its state hashes and last frame are those of the same
// run unpaced (and of the player before, when given).
// Exit status 1 when a run failed or a paced run played otherwise than
// unpaced, 2 bad arguments.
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
#include <iterator>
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

std::string FileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stage played paced by each player (and unpaced by the last, this
// build): the frames per second paced, from a run of one frame and one of
// all frames, and whether each paced run's state hashes and last frame are
// those of this build's unpaced run. False when a run failed or differed.
bool PacedRow(const std::vector<Player>& players, const std::filesystem::path& game,
              const std::filesystem::path& runtime, const std::filesystem::path& keys, const std::string& stage,
              int frames) {
  auto args = [&](const Player& p, int n, bool paced, const std::string& tag) {
    std::vector<std::string> a{p.path, "-C", game.string(), "--headless", "--frames", std::to_string(n)};
    if (!paced) a.push_back("--unpaced");
    for (const std::string& x : {std::string("--keys"), keys.string(), std::string("--state-hashes"),
                                 (game / ("bench-hashes-" + tag + ".txt")).string(), std::string("--dump-frame"),
                                 (game / ("bench-frame-" + tag + ".bmp")).string(), stage})
      a.push_back(x);
    return a;
  };
  const Player& self = players.back();
  const Result reference = Run(args(self, frames, false, "unpaced"), runtime.string());
  const std::string hashes = FileText(game / "bench-hashes-unpaced.txt");
  const std::string frame = FileText(game / "bench-frame-unpaced.bmp");
  std::printf("\n%-28s %8s", "headless, paced", "frames");
  for (const Player& p : players) std::printf("  %10s %9s", (p.label + " f/s").c_str(), "as unpaced");
  std::printf("\n%-28s %8d", stage.c_str(), frames);
  bool ok = reference.ok && !hashes.empty() && !frame.empty();
  for (std::size_t k = 0; k < players.size(); ++k) {
    const std::string tag = "paced" + std::to_string(k);
    const Result one = Run(args(players[k], 1, true, tag + "-one"), runtime.string());
    const Result all = Run(args(players[k], frames, true, tag), runtime.string());
    const Round r = Measure(one, all, frames);
    const bool same = FileText(game / ("bench-hashes-" + tag + ".txt")) == hashes &&
                      FileText(game / ("bench-frame-" + tag + ".bmp")) == frame;
    ok = ok && r.ok && same;
    if (!r.ok) std::printf("  %10s %9s", "failed", "-");
    else std::printf("  %10.1f %9s", r.fps, same ? "yes" : "NO");
  }
  std::printf("\n");
  for (const char* tag : {"unpaced", "paced0", "paced0-one", "paced1", "paced1-one"}) {
    std::filesystem::remove(game / (std::string("bench-hashes-") + tag + ".txt"));
    std::filesystem::remove(game / (std::string("bench-frame-") + tag + ".bmp"));
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Player> players;
  int startupRuns = 9;
  int rounds = 3;
  std::string pacedStage;
  int pacedFrames = 600;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--before=", 0) == 0) {
      players.push_back({"before", a.substr(9)});
    } else if (a.rfind("--startup-runs=", 0) == 0) {
      startupRuns = std::atoi(a.c_str() + 15);
    } else if (a.rfind("--rounds=", 0) == 0) {
      rounds = std::atoi(a.c_str() + 9);
    } else if (a.rfind("--paced=", 0) == 0) {
      pacedStage = a.substr(8);
    } else if (a.rfind("--paced-frames=", 0) == 0) {
      pacedFrames = std::atoi(a.c_str() + 15);
    } else {
      rest.push_back(a);
    }
  }
  if (rest.size() < 3 || startupRuns < 1 || startupRuns > 1000 || rounds < 1 || rounds > 100 || pacedFrames < 2) {
    std::fprintf(stderr,
                 "usage: bench_player_fps [--before=PLAYER] [--startup-runs=N (9)] [--rounds=N (3)] "
                 "[--paced=STAGEFILE] [--paced-frames=N (600)] PLAYER GAME_FOLDER FRAMES [STAGEFILE...]\n");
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

  if (!pacedStage.empty() && !PacedRow(players, game, runtime, keys, pacedStage, pacedFrames)) ++failed;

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

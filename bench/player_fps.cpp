// The whole program's speed: the player run headless and unpaced on each
// stage given, the hero walking right the whole time, and its frames per
// second and peak memory measured from outside (the wall time of the run,
// less that of a run of one frame, which is start-up and shutdown; the peak
// resident size the kernel reports for the child).
//   bench_player_fps PLAYER GAME_FOLDER FRAMES STAGEFILE...
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Result {
  bool ok = false;
  double seconds = 0;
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
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: bench_player_fps PLAYER GAME_FOLDER FRAMES STAGEFILE...\n");
    return 2;
  }
  const std::string player = argv[1];
  const std::filesystem::path game = std::filesystem::absolute(argv[2]);
  const int frames = std::atoi(argv[3]);
  if (frames < 2) {
    std::fprintf(stderr, "bench_player_fps: FRAMES must be 2 or more\n");
    return 2;
  }
  const std::filesystem::path runtime = game / "bench-run";
  std::filesystem::create_directories(runtime);
  const std::filesystem::path keys = game / "bench-keys.txt";
  std::ofstream(keys) << "1 RIGHT\n";
  std::printf("%-28s %8s %10s %14s\n", "stage (headless, unpaced)", "frames", "frames/s", "peak memory");
  int failed = 0;
  for (int i = 4; i < argc; ++i) {
    const std::string stage = argv[i];
    auto args = [&](int n) {
      return std::vector<std::string>{player,    "-C",   game.string(), "--headless", "--unpaced", "--frames",
                                      std::to_string(n), "--keys", keys.string(), stage};
    };
    const Result one = Run(args(1), runtime.string());
    const Result all = Run(args(frames), runtime.string());
    if (!one.ok || !all.ok || all.seconds <= one.seconds) {
      std::printf("%-28s %8d %10s %14s\n", stage.c_str(), frames, "failed", "-");
      ++failed;
      continue;
    }
    const double fps = (frames - 1) / (all.seconds - one.seconds);
    std::printf("%-28s %8d %10.0f %11.1f MB\n", stage.c_str(), frames, fps, all.peakKb / 1024.0);
  }
  std::filesystem::remove(keys);
  return failed ? 1 : 0;
}

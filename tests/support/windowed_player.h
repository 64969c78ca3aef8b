// A player in a window of its own X server (Xvfb), driven from the test
// with xdotool and judged from screenshots of its window (xwd, read back by
// xwd_shot.h). Header only.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/video/pixel_buffer.h"
#include "tests/support/player_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/xwd_shot.h"

namespace e2e {

// Whether a windowed check cannot run here: Xvfb, xdotool or xwd is not
// installed, or the client that closes a window as its close button does
// (`closer`, empty where the X client library was not there to build it).
inline bool WindowToolsMissing(const std::string& closer) {
  return closer.empty() || !shelltest::ProgramExists("Xvfb") || !shelltest::ProgramExists("xdotool") ||
         !shelltest::ProgramExists("xwd");
}

class WindowedPlayer {
 public:
  // Starts `args` (the player and its arguments) on the server, its
  // standard error in root/stderr.txt.
  WindowedPlayer(const std::filesystem::path& root, const shelltest::XvfbServer& x, std::vector<std::string> args,
                 std::vector<std::string> env)
      : m_root(root), m_display(x.DisplayEnv()) {
    m_pid = shelltest::StartProcess(args, x.WindowEnv(std::move(env)), (root / "stderr.txt").string());
  }
  ~WindowedPlayer() {
    shelltest::ProcessResult r;
    if (m_pid > 0 && !shelltest::ProcessEnded(m_pid, r)) shelltest::KillProcess(m_pid, r);
  }
  WindowedPlayer(const WindowedPlayer&) = delete;
  WindowedPlayer& operator=(const WindowedPlayer&) = delete;

  // Waits for the player's visible window (false after `ms`).
  bool FindWindow(int ms) {
    return Until(ms, [&] {
      const auto out = shelltest::RunInFolder("xdotool", m_root, m_root, {"search", "--onlyvisible", "--pid", std::to_string(m_pid)},
                                              {m_display}, 20000);
      m_window = out.out.substr(0, out.out.find('\n'));
      return !m_window.empty();
    });
  }
  // The X window's id (once found).
  const std::string& WindowId() const { return m_window; }
  // Runs xdotool with the arguments; "WINDOW" stands for the player's window.
  void Xdotool(std::vector<std::string> args) { Run("xdotool", std::move(args)); }
  // Runs a program of the X server's clients the same way.
  void Run(const std::string& program, std::vector<std::string> args) {
    for (auto& a : args) {
      if (a == "WINDOW") a = m_window;
    }
    args.insert(args.begin(), program);
    const auto r = shelltest::RunProcess(args, {m_display}, 20000);
    EXPECT_TRUE(r.exited && r.exitCode == 0) << program << " " << (args.size() > 1 ? args[1] : "") << ": "
                                             << Describe(r);
  }
  // Takes screenshots of the window until `judge` finds "" in one (true),
  // or `ms` has passed (false; *last tells what the last shot showed).
  bool WaitForPicture(int ms, const std::function<std::string(const platform::video::Frame&)>& judge,
                      std::string* last) {
    const std::filesystem::path file = m_root / "shot.xwd";
    return Until(ms, [&] {
      platform::video::Frame shot;
      const auto r = shelltest::RunProcess({"xwd", "-id", m_window, "-silent", "-out", file.string()}, {m_display}, 20000);
      *last = !r.exited || r.exitCode != 0 || !testkit::ReadXwd(file, shot) ? "no screenshot" : judge(shot);
      return last->empty();
    });
  }
  // Waits for the player to end by itself: its status, or -1 when it was
  // still running after `ms` (then killed).
  int Ends(int ms) {
    shelltest::ProcessResult r = shelltest::WaitProcess(m_pid, ms);
    m_pid = -1;
    return r.exited ? r.exitCode : -1;
  }

  static bool Until(int ms, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

 private:
  std::filesystem::path m_root;
  std::string m_display;
  pid_t m_pid = -1;
  std::string m_window;
};

}  // namespace e2e

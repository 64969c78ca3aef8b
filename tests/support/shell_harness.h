// Test support of the shell: a small project written by our own code, and
// an in-process run of the shell on the headless window host (the real UI
// loop, game thread and close path).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/desktop_host.h"

namespace shelltest {

inline constexpr const char* WindowIni = "Direct3D=0\nWindowMode=1\nExit\n";

// The pictures start-up loads (palette, debug, picture letters, loading)
// and those the title scene loads, small 8-bit fixtures.
void WriteStartupPictures(const std::filesystem::path& root);
// A project of factory defaults written by the project's own writers (the
// ten database files, System.dat, WorldMap.dat, the common palette), the
// start-up pictures and "System.ini" with the given text (none when empty).
void WriteMiniProject(const std::filesystem::path& root, const std::string& systemIni = WindowIni);
// A stage with its hero, written by the stage record's writer at a
// Shift-JIS relative path such as "data\levx\s1.levx_992".
void WriteStage(const std::filesystem::path& root, const std::string& relPath);

// Puts every global of the shell back to its state before start-up.
void ResetShellGlobals();
// The scene manager as the process starts with it: no scene, no factory.
void ResetSceneManager();

class ShellRun {
 public:
  explicit ShellRun(int screenWidth = 1920, int screenHeight = 1080, int depth = 32);
  ~ShellRun();
  ShellRun(const ShellRun&) = delete;
  ShellRun& operator=(const ShellRun&) = delete;

  testkit::DesktopHost& Host() { return m_host; }
  // Creates the window and runs start-up (the test-play flag and command line set first).
  bool Start(bool testPlay = false, const std::string& cmdLine = "");
  // Starts the game thread as the entry does.
  void StartGame();
  // Runs the UI loop until the quit message (returns its code) or until
  // timeoutMs have passed (returns -1 after closing down the threads).
  int RunUntilQuit(int timeoutMs, const std::function<void()>& eachTurn = {});

 private:
  testkit::DesktopHost m_host;
};

}  // namespace shelltest

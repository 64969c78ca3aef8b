// Shows a file in the desktop's file manager: the file manager's D-Bus
// interface (org.freedesktop.FileManager1 ShowItems, called through gdbus),
// falling back to xdg-open on the file's folder. Programs are started
// directly (never through a shell), with their standard streams on
// /dev/null, and not waited for by the caller; when none of them shows the
// file, a report line says so.
#pragma once
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ui {

// The commands tried in order for an absolute UTF-8 path.
std::vector<std::vector<std::string>> FileBrowserCommands(const std::string& absoluteUtf8Path);
// "file://" URI of an absolute path, with the bytes outside the unreserved
// set percent-encoded.
std::string FileUri(const std::string& absoluteUtf8Path);

// Runs the commands for the file named `sjisWhat` (as the report names it):
// true when one was started. There is none by default (headless runs start
// nothing); the shell installs one over a FileBrowserSpawner for a real
// window. A launcher that is replaced is dropped outside the lock that
// guards it (dropping may join threads).
using FileBrowserLauncher =
    std::function<bool(const std::vector<std::vector<std::string>>& commands, const std::string& sjisWhat)>;
void SetFileBrowserLauncher(FileBrowserLauncher launcher);

// Starts the programs of a file browser without keeping its caller waiting:
// a helper thread starts the first command with posix_spawn and waits for
// it; when it fails (not found, non-zero exit) the next one is started, and
// when the last one fails too, the report gets a line naming `sjisWhat` and
// how each program ended. The helpers belong to the spawner: its end stops
// their waiting (a program still running is left to run, no further command
// is started and nothing is reported) and joins them, so none runs on past
// its owner.
class FileBrowserSpawner {
 public:
  FileBrowserSpawner() = default;
  ~FileBrowserSpawner();
  FileBrowserSpawner(const FileBrowserSpawner&) = delete;
  FileBrowserSpawner& operator=(const FileBrowserSpawner&) = delete;

  bool Launch(const std::vector<std::vector<std::string>>& commands, const std::string& sjisWhat = {});

 private:
  struct Helper {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
  };
  std::mutex m_mutex;
  std::list<Helper> m_helpers;
  std::atomic<bool> m_stop{false};
};

// The file browser with one file selected (a Shift-JIS path under the working folder).
void OpenExplorerSelect(const std::string& sjisPath);

}  // namespace ui

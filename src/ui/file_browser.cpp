#include "ui/file_browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "core/report.h"
#include "platform/fs.h"

extern char** environ;

namespace ui {
namespace {

std::mutex g_mutex;
FileBrowserLauncher g_launcher;

// How a helper program ended.
enum class Ran { Ok, Failed, Stopped };

// Starts argv with its standard streams on /dev/null (a helper's messages are
// not the player's, and it reads nothing from the player's terminal) and
// waits for it. Failed with *how telling why; Stopped when the wait was given
// up because stop was raised.
Ran RunAndWait(const std::vector<std::string>& argv, const std::atomic<bool>& stop, std::string* how) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t streams;
  if (posix_spawn_file_actions_init(&streams) != 0) {
    *how = "not started";
    return Ran::Failed;
  }
  posix_spawn_file_actions_addopen(&streams, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&streams, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&streams, 1, 2);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, args[0], &streams, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&streams);
  if (started != 0) {
    *how = started == ENOENT ? std::string("not found") : std::string("not started: ") + std::strerror(started);
    return Ran::Failed;
  }
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) {
      *how = "lost";
      return Ran::Failed;
    }
    if (stop.load()) return Ran::Stopped;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Ran::Ok;
  *how = WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                           : "signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return Ran::Failed;
}

}  // namespace

std::string FileUri(const std::string& path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::vector<std::vector<std::string>> FileBrowserCommands(const std::string& path) {
  std::string folder = path;
  const std::size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash == 0 ? 1 : slash);
  // The URI sits inside a GVariant string array: no quote can appear in it after encoding.
  return {
      {"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
       "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
       "['" + FileUri(path) + "']", ""},
      {"xdg-open", folder},
  };
}

void SetFileBrowserLauncher(FileBrowserLauncher launcher) {
  FileBrowserLauncher old;
  {
    std::lock_guard lock(g_mutex);
    old = std::exchange(g_launcher, std::move(launcher));
  }
}

bool FileBrowserSpawner::Launch(const std::vector<std::vector<std::string>>& commands, const std::string& sjisWhat) {
  if (commands.empty()) return false;
  std::lock_guard lock(m_mutex);
  // Helpers that have finished are joined here, so they do not pile up.
  for (auto it = m_helpers.begin(); it != m_helpers.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = m_helpers.erase(it);
    } else {
      ++it;
    }
  }
  Helper h;
  try {
    h.thread = std::thread([commands, sjisWhat, done = h.done, stop = &m_stop] {
      // Each program that failed, and how; the report tells when none did it.
      std::string failures;
      bool shown = false;
      for (const auto& argv : commands) {
        if (stop->load()) break;
        if (argv.empty()) continue;
        std::string how;
        const Ran ran = RunAndWait(argv, *stop, &how);
        if (ran == Ran::Ok) shown = true;
        if (ran != Ran::Failed) break;
        failures += (failures.empty() ? "" : "; ") + argv[0] + ": " + how;
      }
      if (!shown && !stop->load() && !failures.empty())
        ReportPrintf("File browser : %s was not shown (%s)", sjisWhat.c_str(), failures.c_str());
      done->store(true);
    });
  } catch (const std::system_error&) {
    return false;  // no thread to be had: nothing is started
  }
  m_helpers.push_back(std::move(h));
  return true;
}

FileBrowserSpawner::~FileBrowserSpawner() {
  m_stop.store(true);
  std::lock_guard lock(m_mutex);
  for (Helper& h : m_helpers) h.thread.join();
}

void OpenExplorerSelect(const std::string& sjisPath) {
  auto real = platform::ResolvePath(sjisPath, platform::PathOrigin::User);
  if (!real) return;
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(*real, ec);
  const auto commands = FileBrowserCommands((ec ? *real : absolute).string());
  FileBrowserLauncher launcher;
  {
    std::lock_guard lock(g_mutex);
    launcher = g_launcher;
  }
  if (launcher) launcher(commands, sjisPath);
}

}  // namespace ui

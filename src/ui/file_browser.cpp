#include "ui/file_browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/fs.h"

extern char** environ;

namespace ui {
namespace {

std::mutex g_mutex;
FileBrowserLauncher g_launcher;

// Starts argv and waits for it; the exit status, or -1 when it could not
// start or the wait was given up because stop was raised.
int RunAndWait(const std::vector<std::string>& argv, const std::atomic<bool>& stop) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return -1;
    if (stop.load()) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

bool FileBrowserSpawner::Launch(const std::vector<std::vector<std::string>>& commands) {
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
    h.thread = std::thread([commands, done = h.done, stop = &m_stop] {
      for (const auto& argv : commands) {
        if (stop->load()) break;
        if (!argv.empty() && RunAndWait(argv, *stop) == 0) break;
      }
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
  if (launcher) launcher(commands);
}

}  // namespace ui

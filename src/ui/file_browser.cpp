#include "ui/file_browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <thread>

#include "platform/fs.h"

extern char** environ;

namespace ui {
namespace {

std::mutex g_mutex;
FileBrowserLauncher g_launcher;

// Starts argv; the exit status, or -1 when it could not start.
int RunAndWait(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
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
  std::lock_guard lock(g_mutex);
  g_launcher = std::move(launcher);
}

bool SpawnFileBrowser(const std::vector<std::vector<std::string>>& commands) {
  if (commands.empty()) return false;
  // The UI thread never waits: a helper thread waits for each program and
  // tries the next when it fails.
  std::thread([commands] {
    for (const auto& argv : commands) {
      if (!argv.empty() && RunAndWait(argv) == 0) return;
    }
  }).detach();
  return true;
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

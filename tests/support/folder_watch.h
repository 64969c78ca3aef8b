// Watching a folder outside a game for anything the player does there:
// inotify events (opened, read, listed, made, written, changed in mode,
// removed) and what the folder holds, byte for byte and mode for mode.
#pragma once
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/testkit.h"

namespace testkit {

// Watches folders with inotify: whatever is opened, read, listed or made in
// them (a folder listed is opened as well) is told as "folder/name EVENT".
class FolderWatch {
 public:
  FolderWatch() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~FolderWatch() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  bool Ok() const { return m_fd >= 0; }
  // Watches a folder and every folder below it. An entry named `spared`
  // directly in `folder` is left out (the game folder, in the folder that
  // holds it and the victim).
  // With changes, what is written, changed in mode, removed or moved there is
  // told as well.
  void Add(const std::filesystem::path& folder, const std::string& spared = {}, bool changes = false) {
    const std::uint32_t mask = IN_OPEN | IN_ACCESS | IN_CREATE | IN_ONLYDIR |
                               (changes ? IN_MODIFY | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO : 0);
    const int wd = ::inotify_add_watch(m_fd, folder.c_str(), mask);
    if (wd < 0) {
      ADD_FAILURE() << "cannot watch " << folder;
      return;
    }
    m_watched[wd] = {folder, spared};
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.is_directory() && !e.is_symlink() && e.path().filename() != spared) Add(e.path(), {}, changes);
  }
  // What happened since the last call.
  std::vector<std::string> Events() {
    std::vector<std::string> out;
    alignas(inotify_event) char buf[8192];
    for (;;) {
      const ssize_t n = ::read(m_fd, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) {
          out.push_back("(events lost)");
          continue;
        }
        const auto w = m_watched.find(e->wd);
        if (w == m_watched.end()) continue;
        const std::string name = e->len ? e->name : "";
        if (!name.empty() && name == w->second.spared) continue;
        std::string what = (e->mask & (IN_CREATE | IN_MOVED_TO))    ? "created"
                           : (e->mask & IN_MODIFY)                   ? "written"
                           : (e->mask & IN_ATTRIB)                   ? "changed"
                           : (e->mask & (IN_DELETE | IN_MOVED_FROM)) ? "removed"
                           : (e->mask & IN_ACCESS)                   ? "read"
                                                                     : "opened";
        if (e->mask & IN_ISDIR) what += name.empty() ? " (listed)" : " (a folder)";
        out.push_back((w->second.folder / name).string() + " " + what);
      }
    }
    return out;
  }

 private:
  struct Watched {
    std::filesystem::path folder;
    std::string spared;
  };
  int m_fd;
  std::map<int, Watched> m_watched;
};

// Everything in a folder: relative name -> bytes (links by their target).
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), folder).generic_string();
    if (it->is_symlink()) {
      out[rel] = "link:" + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      const auto bytes = ReadFile(it->path());
      out[rel] = std::string(bytes.begin(), bytes.end());
    } else {
      out[rel] = it->is_directory() ? "folder" : "special";
    }
  }
  return out;
}

// Everything in a folder with its mode: relative name -> mode and bytes.
inline std::map<std::string, std::string> ModesAndBytes(const std::filesystem::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& [rel, what] : Snapshot(folder)) {
    struct stat st{};
    ::lstat((folder / rel).c_str(), &st);
    out[rel] = std::to_string(st.st_mode & 07777) + " " + what;
  }
  return out;
}

// Lines, one after the other, for a failure message.
inline std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

}  // namespace testkit

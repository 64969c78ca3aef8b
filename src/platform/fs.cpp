#include "platform/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#include "platform/text.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

std::mutex g_rootMutex;
fs::path g_root;
std::atomic<int> g_failWrites{0};

std::string AsciiLower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Finds the entry of dir whose name equals name ignoring ASCII case; the
// exact name wins, then the first match in sorted order.
std::optional<fs::path> MatchComponent(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  fs::path exact = dir / name;
  if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) return exact;
  std::string want = AsciiLower(name);
  std::vector<std::string> hits;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string n = it->path().filename().string();
    if (AsciiLower(n) == want) hits.push_back(n);
  }
  if (hits.empty()) return std::nullopt;
  std::sort(hits.begin(), hits.end());
  return dir / hits.front();
}

}  // namespace

void SetWorkRoot(const fs::path& root) {
  std::lock_guard lock(g_rootMutex);
  g_root = fs::absolute(root).lexically_normal();
}

fs::path WorkRoot() {
  std::lock_guard lock(g_rootMutex);
  if (g_root.empty()) g_root = fs::current_path();
  return g_root;
}

std::optional<fs::path> ResolvePath(std::string_view sjisPath, PathOrigin origin) {
  std::string utf8 = SjisToUtf8(sjisPath);
  if (utf8.size() >= 2 && utf8[1] == ':' &&
      ((utf8[0] >= 'A' && utf8[0] <= 'Z') || (utf8[0] >= 'a' && utf8[0] <= 'z'))) {
    return std::nullopt;  // a drive letter means nothing here
  }
  bool absolute = !utf8.empty() && (utf8[0] == '/' || utf8[0] == '\\');
  if (absolute && origin == PathOrigin::Data) return std::nullopt;

  std::vector<std::string> parts;
  std::string cur;
  for (char c : utf8) {
    if (c == '/' || c == '\\') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  parts.push_back(cur);

  std::vector<std::string> clean;
  for (auto& p : parts) {
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      if (clean.empty()) {
        if (!absolute) return std::nullopt;  // climbs out of the working folder
        continue;                            // "/.." is "/"
      }
      clean.pop_back();
      continue;
    }
    clean.push_back(p);
  }

  fs::path base = absolute ? fs::path("/") : WorkRoot();
  fs::path result = base;
  bool matching = true;
  for (auto& p : clean) {
    if (matching) {
      if (auto m = MatchComponent(result, p)) {
        result = *m;
        continue;
      }
      matching = false;
    }
    result /= p;
  }
  return result;
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const fs::path& path, std::size_t maxBytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::vector<std::uint8_t> data;
  // Read straight into a buffer of the file's size (one allocation, no
  // copies); a file that grows meanwhile is read on in steps.
  struct stat st{};
  if (::fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
      std::fclose(f);
      return std::nullopt;
    }
    data.reserve(static_cast<std::size_t>(st.st_size) + 1);
  }
  for (;;) {
    std::size_t have = data.size();
    std::size_t room = data.capacity() > have ? data.capacity() - have : 65536;
    std::size_t limit = maxBytes - have;  // have <= maxBytes here
    if (limit < room) room = limit + 1;     // one byte more tells a file that is too large
    data.resize(have + room);
    size_t n = std::fread(data.data() + have, 1, room, f);
    data.resize(have + n);
    if (n == 0) break;
    if (data.size() > maxBytes) {
      std::fclose(f);
      return std::nullopt;
    }
  }
  bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) return std::nullopt;
  return data;
}

bool IsReadOnly(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return false;
  return (st.st_mode & S_IWUSR) == 0;
}

bool SetReadOnly(const fs::path& path, bool readOnly) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return false;
  mode_t m = st.st_mode & 07777;
  m = readOnly ? (m & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (m | S_IWUSR);
  return ::chmod(path.c_str(), m) == 0;
}

namespace {

bool WriteAll(int fd, const void* data, std::size_t size, std::string* error) {
  if (g_failWrites.load() > 0) {
    g_failWrites.fetch_sub(1);
    if (error) *error = std::strerror(ENOSPC);
    return false;
  }
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (error) *error = std::strerror(errno);
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

namespace {

constexpr std::string_view kTemporaryMark = ".tmp";

// MORVANE_WRITE_STALL_MS holds every atomic write that long between writing
// its temporary file and putting it in place, so that tests can end a
// player inside that window.
void StallWrite() {
  static const long ms = [] {
    const char* v = std::getenv("MORVANE_WRITE_STALL_MS");
    return v ? std::max(0L, std::strtol(v, nullptr, 10)) : 0L;
  }();
  if (ms > 0) ::usleep(static_cast<useconds_t>(std::min(ms, 60000L) * 1000));
}

// The writer's process id of a temporary name, 0 when the name is none.
long TemporaryWriter(std::string_view name) {
  if (name.size() < 2 || name[0] != '.') return 0;
  const std::size_t mark = name.rfind(kTemporaryMark);
  if (mark == std::string_view::npos || mark < 2) return 0;
  std::string_view rest = name.substr(mark + kTemporaryMark.size());
  const std::size_t underscore = rest.find('_');
  if (underscore == std::string_view::npos || underscore == 0 || underscore + 1 == rest.size()) return 0;
  auto digits = [](std::string_view d) {
    return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(rest.substr(0, underscore)) || !digits(rest.substr(underscore + 1)) || underscore > 9) return 0;
  return std::strtol(std::string(rest.substr(0, underscore)).c_str(), nullptr, 10);
}

bool ProcessAlive(long pid) {
  if (pid <= 0) return false;
  if (pid == static_cast<long>(::getpid())) return true;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

bool IsAtomicWriteTemporary(std::string_view fileName) { return TemporaryWriter(fileName) != 0; }

std::vector<std::string> RemoveStaleTemporaries(const fs::path& folder) {
  std::vector<std::string> removed;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    const long pid = TemporaryWriter(p.filename().string());
    if (pid == 0 || ProcessAlive(pid) || !it->is_regular_file(ec)) continue;
    std::error_code rm;
    if (fs::remove(p, rm)) removed.push_back(fs::relative(p, folder, rm).string());
  }
  std::sort(removed.begin(), removed.end());
  return removed;
}

bool WriteFileAtomic(const fs::path& target, const void* data, std::size_t size, std::string* error) {
  struct stat st{};
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    if (error) *error = "is a folder";
    return false;
  }
  if (exists && (st.st_mode & S_IWUSR) == 0) {
    if (error) *error = "read-only file";
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or pipe: no rename over it, write in place.
    int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
      if (error) *error = std::strerror(errno);
      return false;
    }
    bool ok = WriteAll(fd, data, size, error);
    if (ok && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
      if (error) *error = std::strerror(errno);
      ok = false;
    }
    if (::close(fd) != 0 && ok) {
      if (error) *error = std::strerror(errno);
      ok = false;
    }
    return ok;
  }

  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  static std::atomic<unsigned> counter{0};
  std::string tmpName = "." + target.filename().string() + std::string(kTemporaryMark) + std::to_string(::getpid()) + "_" +
                        std::to_string(counter.fetch_add(1));
  fs::path tmp = dir / tmpName;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  bool ok = WriteAll(fd, data, size, error);
  StallWrite();
  if (ok && ::fsync(fd) != 0) {
    if (error) *error = std::strerror(errno);
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    if (error) *error = std::strerror(errno);
    ok = false;
  }
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
    if (error) *error = std::strerror(errno);
    ok = false;
  }
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

namespace testing {
void FailNextWrites(int n) { g_failWrites.store(n); }
}  // namespace testing

}  // namespace platform

#include "platform/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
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
  std::uint8_t buf[65536];
  for (;;) {
    size_t n = std::fread(buf, 1, sizeof buf, f);
    if (n == 0) break;
    if (data.size() + n > maxBytes) {
      std::fclose(f);
      return std::nullopt;
    }
    data.insert(data.end(), buf, buf + n);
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
  std::string tmpName = "." + target.filename().string() + ".tmp" + std::to_string(::getpid()) + "_" +
                        std::to_string(counter.fetch_add(1));
  fs::path tmp = dir / tmpName;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  bool ok = WriteAll(fd, data, size, error);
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

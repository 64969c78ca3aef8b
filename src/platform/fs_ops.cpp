#include "platform/fs_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/fs.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr std::int64_t kUnixToFileTimeSeconds = 11644473600LL;

unsigned char Upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c; }

// Length in bytes of the Shift-JIS character at s[i].
std::size_t CharLen(std::string_view s, std::size_t i) {
  if (IsSjisLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() &&
      IsSjisTrail(static_cast<unsigned char>(s[i + 1])))
    return 2;
  return 1;
}

bool SameChar(std::string_view a, std::size_t i, std::size_t la, std::string_view b, std::size_t j, std::size_t lb) {
  if (la != lb) return false;
  if (la == 1) return Upper(static_cast<unsigned char>(a[i])) == Upper(static_cast<unsigned char>(b[j]));
  return a.substr(i, la) == b.substr(j, lb);
}

bool Match(std::string_view p, std::size_t pi, std::string_view n, std::size_t ni) {
  while (pi < p.size()) {
    if (p[pi] == '*') {
      while (pi < p.size() && p[pi] == '*') ++pi;
      if (pi == p.size()) return true;
      for (std::size_t k = ni;; k += CharLen(n, k)) {
        if (Match(p, pi, n, k)) return true;
        if (k >= n.size()) return false;
      }
    }
    if (ni >= n.size()) return false;
    std::size_t ln = CharLen(n, ni);
    if (p[pi] == '?') {
      ++pi;
      ni += ln;
      continue;
    }
    std::size_t lp = CharLen(p, pi);
    if (!SameChar(p, pi, lp, n, ni, ln)) return false;
    pi += lp;
    ni += ln;
  }
  return ni == n.size();
}

std::string UpperAscii(std::string s) {
  for (std::size_t i = 0; i < s.size(); i += CharLen(s, i))
    s[i] = static_cast<char>(Upper(static_cast<unsigned char>(s[i])));
  return s;
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kMaxDepth = 64;

// A folder's parent (opened for writing, see OpenFolderForWriting) and its
// own name in it; -1 when the path names no folder of its own.
int OpenParent(const fs::path& folder, std::string& name) {
  const fs::path normal = folder.lexically_normal();
  const fs::path parentPath = normal.has_filename() ? normal.parent_path() : normal.parent_path().parent_path();
  name = (normal.has_filename() ? normal : normal.parent_path()).filename().string();
  if (name.empty() || name == "." || name == ".." || parentPath.empty()) return -1;
  return OpenFolderForWriting(parentPath);
}

// The names in the folder dirFd, read through a descriptor of its own so
// that dirFd stays open for the work on each entry; false when none can be
// had.
bool ListEntries(int dirFd, std::vector<std::string>& names) {
  const int listed = ::dup(dirFd);
  if (listed < 0) return false;
  ::fcntl(listed, F_SETFD, FD_CLOEXEC);
  names = FolderNames(listed);
  return true;
}

// Copies the entries of the folder src into the folder dst, both opened
// without following links, one folder at a time through their descriptors:
// a link swapped in for a folder on either side is never followed.
bool CopyEntries(int src, int dst, int depth) {
  if (depth > kMaxDepth) return false;
  std::vector<std::string> names;
  if (!ListEntries(src, names)) return false;
  for (const std::string& name : names) {
    struct stat st{};
    if (::fstatat(src, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    struct stat there{};
    const bool present = ::fstatat(dst, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    if (S_ISDIR(st.st_mode)) {
      if (!present && ::mkdirat(dst, name.c_str(), 0777) != 0) return false;
      const int from = ::openat(src, name.c_str(), kFolderFlags);
      const int to = from < 0 ? -1 : ::openat(dst, name.c_str(), kFolderFlags);
      const bool ok = to >= 0 && CopyEntries(from, to, depth + 1);
      if (from >= 0) ::close(from);
      if (to >= 0) ::close(to);
      if (!ok) return false;
      continue;
    }
    if (!S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode)) return false;  // devices, pipes, sockets: nothing a project holds
    // An existing file (or link) is replaced: removed and made anew, never
    // written through.
    if (present && (S_ISDIR(there.st_mode) || ::unlinkat(dst, name.c_str(), 0) != 0)) return false;
    if (S_ISLNK(st.st_mode)) {
      std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
      const ssize_t n = ::readlinkat(src, name.c_str(), target.data(), target.size() - 1);
      if (n <= 0 || static_cast<std::size_t>(n) >= target.size() - 1) return false;
      target[static_cast<std::size_t>(n)] = '\0';
      if (::symlinkat(target.data(), dst, name.c_str()) != 0) return false;
      continue;
    }
    const int in = ::openat(src, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened{};
    if (in < 0) return false;
    if (::fstat(in, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino ||
        opened.st_dev != st.st_dev) {
      ::close(in);
      return false;
    }
    const int out = ::openat(dst, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = out >= 0;
    char buf[65536];
    while (ok) {
      const ssize_t n = ::read(in, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      for (ssize_t done = 0; ok && done < n;) {
        const ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) ok = false;
        else done += w;
      }
    }
    if (ok && ::fchmod(out, opened.st_mode & 07777) != 0) ok = false;
    if (out >= 0 && ::close(out) != 0) ok = false;
    ::close(in);
    if (!ok) return false;
  }
  return true;
}

// Deletes the entries of the folder dirFd (opened without following links)
// in listing order: folders below through their descriptors, links as links.
bool DeleteEntries(int dirFd, ReadOnlyFiles readOnly, int depth) {
  if (depth > kMaxDepth) return false;
  std::vector<std::string> names;
  if (!ListEntries(dirFd, names)) return false;
  for (const std::string& name : names) {
    struct stat st{};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
      const int sub = ::openat(dirFd, name.c_str(), kFolderFlags);
      if (sub < 0) return false;
      const bool ok = DeleteEntries(sub, readOnly, depth + 1);
      ::close(sub);
      if (!ok || ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) return false;
      continue;
    }
    if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0 && readOnly == ReadOnlyFiles::Stop) return false;
    if (::unlinkat(dirFd, name.c_str(), 0) != 0) return false;
  }
  return true;
}

}  // namespace

FileTime UnixToFileTime(std::int64_t seconds, std::uint32_t nanoseconds) {
  return static_cast<FileTime>(seconds + kUnixToFileTimeSeconds) * 10000000ULL + nanoseconds / 100;
}

std::optional<FileTimes> GetFileTimes(const fs::path& path) {
  // Opened as every read is: a pipe or device in the file's place is never
  // opened in the working folder, and nothing waits on one elsewhere.
  int fd = OpenForReading(path);
  if (fd < 0) return std::nullopt;
  struct statx sx{};
  bool ok = ::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0;
  ::close(fd);
  if (!ok || !S_ISREG(sx.stx_mode)) return std::nullopt;
  FileTimes t;
  t.accessed = UnixToFileTime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
  t.written = UnixToFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  t.created = (sx.stx_mask & STATX_BTIME) ? UnixToFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec) : t.written;
  return t;
}

bool Exists(const fs::path& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool MatchWildcard(std::string_view sjisPattern, std::string_view sjisName) { return Match(sjisPattern, 0, sjisName, 0); }

std::vector<std::string> ListFolder(const fs::path& folder, std::string_view sjisPattern) {
  std::vector<std::pair<std::string, std::string>> hits;  // upper-cased, name
  for (const std::string& real : FolderNames(OpenFolderForListing(folder))) {
    // A save in progress (or one a killed player left) is never listed.
    if (IsAtomicWriteTemporary(real)) continue;
    std::string name = Utf8ToSjis(real);
    if (MatchWildcard(sjisPattern, name)) hits.emplace_back(UpperAscii(name), name);
  }
  std::sort(hits.begin(), hits.end());
  std::vector<std::string> names;
  names.reserve(hits.size());
  for (auto& h : hits) names.push_back(std::move(h.second));
  return names;
}

bool CopyTree(const fs::path& from, const fs::path& to) {
  // The source is read as every folder is (it lies in the working folder);
  // the destination is made in its parent as reached without links, and
  // everything below it is made through descriptors of the folders made.
  const int src = OpenFolderForListing(from);
  if (src < 0) return false;
  std::string name;
  const int parent = OpenParent(to, name);
  int dst = -1;
  if (parent >= 0) {
    ::mkdirat(parent, name.c_str(), 0777);
    dst = ::openat(parent, name.c_str(), kFolderFlags);
    ::close(parent);
  }
  const bool ok = dst >= 0 && CopyEntries(src, dst, 0);
  ::close(src);
  if (dst >= 0) ::close(dst);
  return ok;
}

bool DeleteTree(const fs::path& folder, ReadOnlyFiles readOnly) {
  std::string name;
  const int parent = OpenParent(folder, name);
  if (parent < 0) return false;
  struct stat st{};
  bool ok = false;
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    ok = false;
  } else if (S_ISLNK(st.st_mode)) {
    ok = ::unlinkat(parent, name.c_str(), 0) == 0;  // the link, not its target
  } else if (S_ISDIR(st.st_mode)) {
    const int fd = ::openat(parent, name.c_str(), kFolderFlags);
    ok = fd >= 0 && DeleteEntries(fd, readOnly, 0);
    if (fd >= 0) ::close(fd);
    ok = ok && ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
  }
  ::close(parent);
  return ok;
}

bool CreateFolder(const fs::path& folder) {
  if (IsFolder(folder)) return true;
  std::error_code ec;
  if (!InWorkRoot(folder)) {
    fs::create_directory(folder, ec);
    return fs::is_directory(folder, ec);
  }
  // In the working folder the folder is made the way files are written: its
  // parent reached from the working folder one folder at a time without
  // following a link, and the folder made there. A link swapped in on the
  // way after the path was checked refuses it; nothing is made elsewhere.
  const fs::path normal = folder.lexically_normal();
  const fs::path parentPath = normal.has_filename() ? normal.parent_path() : normal.parent_path().parent_path();
  const std::string name = (normal.has_filename() ? normal : normal.parent_path()).filename().string();
  if (name.empty() || name == "." || name == "..") return false;
  const int parent = OpenFolderForWriting(parentPath);
  if (parent < 0) return false;
  ::mkdirat(parent, name.c_str(), 0777);
  struct stat st{};
  const bool made = ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
  ::close(parent);
  return made;
}

}  // namespace platform

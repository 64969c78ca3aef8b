#include "platform/fs_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/fs.h"
#include "platform/fs_opener.h"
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
// How deep the copy makes folders and the delete walks down: the delete
// reaches every folder the copy can make, so a failed copy is removed whole.
constexpr int kMaxDepth = 64;

// The folder holding `path` (for the *at calls) and the path's own name in
// it; no descriptor when the path names no folder of its own. In the working
// folder the folder is reached as for a write: no link on the way (one is
// reported and refuses it).
Fd OpenParent(const fs::path& path, std::string& name) {
  if (const auto placed = PlaceInRoot(path)) {
    Opened o = OpenInGameFolder(*placed, Links::Refuse, Reach::Parent);
    if (o.refusal != Refusal::None) {
      ReportRefusal(*placed, o, path);
      return Fd();
    }
    name = std::move(o.name);
    return std::move(o.folder);
  }
  const fs::path normal = path.lexically_normal();
  const fs::path parentPath = normal.has_filename() ? normal.parent_path() : normal.parent_path().parent_path();
  name = (normal.has_filename() ? normal : normal.parent_path()).filename().string();
  if (name.empty() || name == "." || name == ".." || parentPath.empty()) return Fd();
  return Fd(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The names in the folder dirFd, read through a descriptor of its own so
// that dirFd stays open for the work on each entry.
std::optional<std::vector<std::string>> ListEntries(int dirFd) {
  return ListNames(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
}

bool CopyEntries(int src, int dst, int depth);

// A folder of the copy at `depth` below its top: made (unless it is there)
// only when it is not deeper than the delete reaches, then filled.
bool CopyFolder(int src, int dst, const std::string& name, int depth) {
  if (depth > kMaxDepth) return false;
  struct stat there{};
  if (::fstatat(dst, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 && ::mkdirat(dst, name.c_str(), 0777) != 0)
    return false;
  const Fd from(::openat(src, name.c_str(), kFolderFlags));
  const Fd to(from ? ::openat(dst, name.c_str(), kFolderFlags) : -1);
  return to && CopyEntries(from.Get(), to.Get(), depth);
}

// Makes way for a file or link of the copy: what stands there (a file or a
// link) is removed, never written through; a folder stays and fails it.
bool MakeWay(int dst, const std::string& name) {
  struct stat there{};
  if (::fstatat(dst, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) return true;
  return !S_ISDIR(there.st_mode) && ::unlinkat(dst, name.c_str(), 0) == 0;
}

// A link of the copy, made again with its own text (links stay links).
bool CopyLink(int src, int dst, const std::string& name, const struct stat& st) {
  std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
  const ssize_t n = ::readlinkat(src, name.c_str(), target.data(), target.size() - 1);
  if (n <= 0 || static_cast<std::size_t>(n) >= target.size() - 1) return false;
  target[static_cast<std::size_t>(n)] = '\0';
  return ::symlinkat(target.data(), dst, name.c_str()) == 0;
}

// A file of the copy, with the source's mode: read from the very file that
// was looked at (only a regular file is opened), written through the write
// loop of every save.
bool CopyFile(int src, int dst, const std::string& name, const struct stat& st) {
  struct stat opened{};
  const Fd in(OpenRegularAt(src, name.c_str(), O_RDONLY | O_NONBLOCK, opened));
  if (!in || !SameFile(opened, st)) return false;
  Fd out(::openat(dst, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out) return false;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(in.Get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    if (!WriteAll(out.Get(), buf, static_cast<std::size_t>(n), nullptr)) return false;
  }
  return ::fchmod(out.Get(), opened.st_mode & 07777) == 0 && ::close(out.Release()) == 0;
}

// Copies the entries of the folder src (at `depth` below the copy's top)
// into the folder dst, both opened without following links, one folder at a
// time through their descriptors: a link swapped in for a folder on either
// side is never followed. Devices, pipes and sockets are nothing a project
// holds: they fail the copy.
bool CopyEntries(int src, int dst, int depth) {
  const auto names = ListEntries(src);
  if (!names) return false;
  for (const std::string& name : *names) {
    struct stat st{};
    if (::fstatat(src, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    const bool ok = S_ISDIR(st.st_mode)   ? CopyFolder(src, dst, name, depth + 1)
                    : S_ISLNK(st.st_mode) ? MakeWay(dst, name) && CopyLink(src, dst, name, st)
                    : S_ISREG(st.st_mode) ? MakeWay(dst, name) && CopyFile(src, dst, name, st)
                                          : false;
    if (!ok) return false;
  }
  return true;
}

// Deletes the entries of the folder dirFd (opened without following links,
// at `depth` below the tree's top) in listing order: folders below through
// their descriptors, links as links.
bool DeleteEntries(int dirFd, ReadOnlyFiles readOnly, int depth) {
  if (depth > kMaxDepth) return false;
  const auto names = ListEntries(dirFd);
  if (!names) return false;
  for (const std::string& name : *names) {
    struct stat st{};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
      const Fd sub(::openat(dirFd, name.c_str(), kFolderFlags));
      if (!sub || !DeleteEntries(sub.Get(), readOnly, depth + 1)) return false;
      if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) return false;
      continue;
    }
    if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0 && readOnly == ReadOnlyFiles::Stop) return false;
    if (::unlinkat(dirFd, name.c_str(), 0) != 0) return false;
  }
  return true;
}

// The folder a copy to `name` is made in before it takes its own name:
// one fixed name, so that the next start knows it for this player's own.
std::string CopyFolderName(const std::string& name) { return "." + name + ".copy"; }

// Removes the folder `name` in dirFd with everything in it (read-only
// files as `readOnly` says).
bool RemoveFolderAt(int dirFd, const std::string& name, ReadOnlyFiles readOnly = ReadOnlyFiles::Remove) {
  const Fd fd(::openat(dirFd, name.c_str(), kFolderFlags));
  return fd && DeleteEntries(fd.Get(), readOnly, 0) && ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0;
}

// Whether a lock on the folder fd shows that a copy is being made in it:
// the copy holds it while it fills the folder. Where the file system keeps
// no such locks nobody is told apart: the single-instance lock keeps a
// second player out.
bool HeldByACopy(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK; }

// What a copy to `made` in dirFd was cut short in (no copy holds it): the
// folder is removed with everything in it. True when it was there and is
// gone now; a link or file of that name is never followed nor removed.
bool RemoveLeftCopy(int dirFd, const std::string& made) {
  struct stat st{};
  if (::fstatat(dirFd, made.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return false;
  const Fd fd(::openat(dirFd, made.c_str(), kFolderFlags));
  return fd && !HeldByACopy(fd.Get()) && RemoveFolderAt(dirFd, made);
}

// Names the whole copy `made` `name` in dirFd, never over anything there.
// A file system that takes no rename flags (NFS, many FUSE ones) answers
// the flag with EINVAL, ENOSYS or EOPNOTSUPP: there the copy is named by a
// plain rename once nothing has that name (a plain rename would replace an
// empty folder), the single-instance lock keeping a second player from
// making one meanwhile.
bool NameCopy(int dirFd, const std::string& made, const std::string& name) {
  if (::renameat2(dirFd, made.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  struct stat there{};
  if (::fstatat(dirFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return false;
  return ::renameat(dirFd, made.c_str(), dirFd, name.c_str()) == 0;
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
  const auto placed = PlaceInRoot(path);
  if (!placed) return ::lstat(path.c_str(), &st) == 0;
  if (placed->below.empty()) return true;  // the working folder itself
  // The name itself is not followed: a link that leads nowhere exists too.
  const Opened o = OpenInGameFolder(*placed, Links::FollowInside, Reach::Parent);
  return o.refusal == Refusal::None && ::fstatat(o.folder.Get(), o.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool IsFolder(const fs::path& path) {
  const auto placed = PlaceInRoot(path);
  if (!placed) {
    std::error_code ec;
    return fs::is_directory(path, ec);
  }
  const Opened o = OpenInGameFolder(*placed, Links::FollowInside, Reach::Object);
  struct stat st{};
  return o.refusal == Refusal::None && ::fstat(o.fd.Get(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MatchWildcard(std::string_view sjisPattern, std::string_view sjisName) { return Match(sjisPattern, 0, sjisName, 0); }

std::optional<std::vector<std::string>> ListFolder(const fs::path& folder, std::string_view sjisPattern) {
  auto reals = ListNames(OpenFolderForListing(folder));
  if (!reals) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> hits;  // upper-cased, name
  for (const std::string& real : *reals) {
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

std::optional<std::vector<FolderEntry>> ListFolderEntries(const fs::path& folder) {
  const Fd dirFd(OpenFolderForListing(folder));
  if (!dirFd) return std::nullopt;
  const auto placed = PlaceInRoot(folder);
  const auto listed = ListFolderNames(::fcntl(dirFd.Get(), F_DUPFD_CLOEXEC, 0));
  if (!listed) return std::nullopt;
  std::vector<std::pair<std::string, FolderEntry>> found;  // upper-cased name, entry
  for (const ListedName& e : *listed) {
    const std::string& real = e.name;
    if (IsAtomicWriteTemporary(real)) continue;
    unsigned char type = e.type;
    struct stat st{};
    if (type == DT_UNKNOWN) {
      if (::fstatat(dirFd.Get(), real.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_FIFO;
    }
    PathKind kind = type == DT_DIR ? PathKind::Folder : type == DT_REG ? PathKind::File : PathKind::Other;
    if (type == DT_LNK) {
      // Only a link is walked again: by the opener, which follows it only
      // to a place in the working folder.
      if (placed) {
        Placed at = *placed;
        at.below.push_back(real);
        const Opened o = OpenInGameFolder(at, Links::FollowInside, Reach::Object);
        if (o.refusal != Refusal::None) {
          ReportRefusal(at, o, folder / real);
          continue;
        }
        if (::fstat(o.fd.Get(), &st) != 0) continue;
      } else if (::fstatat(dirFd.Get(), real.c_str(), &st, 0) != 0) {
        continue;
      }
      kind = S_ISDIR(st.st_mode) ? PathKind::Folder : S_ISREG(st.st_mode) ? PathKind::File : PathKind::Other;
    }
    // A name the Shift-JIS text cannot hold would not lead back to its entry:
    // it is left out (a plain ASCII name is the same in both).
    std::string name = real;
    if (std::any_of(real.begin(), real.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
      name = Utf8ToSjis(real);
      if (SjisToUtf8(name) != real) continue;
    }
    std::string upper = UpperAscii(name);
    found.push_back({std::move(upper), FolderEntry{std::move(name), kind}});
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
  });
  std::vector<FolderEntry> entries;
  entries.reserve(found.size());
  for (auto& f : found) entries.push_back(std::move(f.second));
  return entries;
}

bool CopyTree(const fs::path& from, const fs::path& to) {
  // The source is read as every folder is (it lies in the working folder);
  // the destination is made in its folder as reached without links, and
  // everything below it is made through descriptors of the folders made.
  const Fd src(OpenFolderForListing(from));
  if (!src) return false;
  std::string name;
  const Fd parent = OpenParent(to, name);
  if (!parent) return false;
  ::mkdirat(parent.Get(), name.c_str(), 0777);
  const Fd dst(::openat(parent.Get(), name.c_str(), kFolderFlags));
  return dst && CopyEntries(src.Get(), dst.Get(), 0);
}

bool CopyTreeAsNew(const fs::path& from, const fs::path& to) {
  const Fd src(OpenFolderForListing(from));
  if (!src) return false;
  std::string name;
  const Fd parent = OpenParent(to, name);
  if (!parent) return false;
  const std::string made = CopyFolderName(name);
  // What a copy cut short left there (when the start's sweep could not
  // remove it) goes first.
  RemoveLeftCopy(parent.Get(), made);
  if (::mkdirat(parent.Get(), made.c_str(), 0777) != 0) return false;
  const Fd dst(::openat(parent.Get(), made.c_str(), kFolderFlags));
  // Held while it is filled, so that no sweep takes it for a leftover.
  if (dst && HeldByACopy(dst.Get())) return false;
  // Whole, it takes its name in one step (never over anything there by then).
  if (dst && CopyEntries(src.Get(), dst.Get(), 0) && NameCopy(parent.Get(), made, name)) return true;
  RemoveFolderAt(parent.Get(), made);
  return false;
}

std::optional<std::string> RemoveInterruptedCopy(const fs::path& to) {
  std::string name;
  const Fd parent = OpenParent(to, name);
  if (!parent) return std::nullopt;
  const std::string made = CopyFolderName(name);
  if (!RemoveLeftCopy(parent.Get(), made)) return std::nullopt;
  return made;
}

bool DeleteTree(const fs::path& folder, ReadOnlyFiles readOnly) {
  std::string name;
  const Fd parent = OpenParent(folder, name);
  if (!parent) return false;
  struct stat st{};
  if (::fstatat(parent.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISLNK(st.st_mode)) return ::unlinkat(parent.Get(), name.c_str(), 0) == 0;  // the link, not its target
  if (!S_ISDIR(st.st_mode)) return false;
  return RemoveFolderAt(parent.Get(), name, readOnly);
}

bool CreateFolder(const fs::path& folder) {
  if (IsFolder(folder)) return true;
  if (!InWorkRoot(folder)) {
    std::error_code ec;
    fs::create_directory(folder, ec);
    return fs::is_directory(folder, ec);
  }
  // In the working folder the folder is made the way files are written: in
  // its folder as reached from the working folder without following a
  // link, never through one.
  std::string name;
  const Fd parent = OpenParent(folder, name);
  if (!parent) return false;
  ::mkdirat(parent.Get(), name.c_str(), 0777);
  struct stat st{};
  return ::fstatat(parent.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform

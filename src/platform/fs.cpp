#include "platform/fs.h"
#include "platform/pages.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <utility>

#include "platform/fs_opener.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

std::mutex g_rootMutex;
fs::path g_root;
fs::path g_realRoot;  // g_root with its links resolved
std::mutex g_guardMutex;
GuardReporter g_guardReporter;
std::set<std::pair<int, std::string>> g_guardReported;

// The working folder with its links resolved (the folder is the user's own
// choice: this is the one place where a whole path is followed).
fs::path RealOf(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::canonical(p, ec);
  if (ec) r = fs::weakly_canonical(p, ec);
  if (ec) r = p;
  return r;
}

// The named components of a path ("/" and empty trailing parts left out).
std::vector<std::string> Components(const fs::path& p) {
  std::vector<std::string> out;
  for (const auto& c : p) {
    std::string s = c.string();
    if (s.empty() || s == "/" || s == ".") continue;
    out.push_back(std::move(s));
  }
  return out;
}

// The components of p below base, when p lies in base (by text).
std::optional<std::vector<std::string>> Below(const fs::path& p, const fs::path& base) {
  if (!p.is_absolute() || !base.is_absolute()) return std::nullopt;
  std::vector<std::string> pc = Components(p.lexically_normal());
  std::vector<std::string> bc = Components(base.lexically_normal());
  if (pc.size() < bc.size() || !std::equal(bc.begin(), bc.end(), pc.begin())) return std::nullopt;
  for (std::size_t i = bc.size(); i < pc.size(); ++i) {
    if (pc[i] == "..") return std::nullopt;
  }
  return std::vector<std::string>(pc.begin() + static_cast<std::ptrdiff_t>(bc.size()), pc.end());
}

// A path for report lines: Shift-JIS, relative to the working folder, '\'.
std::string ShownPath(const fs::path& p) {
  std::string text;
  if (auto placed = PlaceInRoot(p)) {
    for (const auto& c : placed->below) text += (text.empty() ? "" : "\\") + c;
  } else {
    text = p.string();
  }
  text = Utf8ToSjis(text);
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

void ReportGuardShown(GuardRefusal kind, const std::string& shown) {
  GuardReporter reporter;
  {
    std::lock_guard lock(g_guardMutex);
    if (!g_guardReported.insert({static_cast<int>(kind), shown}).second) return;
    reporter = g_guardReporter;
  }
  if (reporter) reporter(kind, shown);
}

void ReportGuard(GuardRefusal kind, const fs::path& p) { ReportGuardShown(kind, ShownPath(p)); }

// Opens a folder of the working folder for reading (listing, sweeping, the
// *at calls of writes), reached as `links` says; the refusal is told. -1
// (errno set) when it cannot be opened.
int OpenFolderInRoot(const Placed& placed, const fs::path& whole, Links links) {
  const Opened o = OpenInGameFolder(placed, links, Reach::Object);
  if (o.refusal != Refusal::None) {
    ReportRefusal(placed, o, whole);
    errno = o.error ? o.error : ENOENT;
    return -1;
  }
  struct stat st{};
  if (::fstat(o.fd.Get(), &st) != 0) return -1;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return -1;
  }
  return ::openat(o.fd.Get(), ".", O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

void ReportRefusal(const Placed& placed, const Opened& opened, const fs::path& whole) {
  fs::path at = placed.root;
  for (std::size_t i = 0; i < opened.stoppedAt && i < opened.names.size(); ++i) at /= opened.names[i];
  switch (opened.refusal) {
    case Refusal::LinkOutside:
      ReportGuard(GuardRefusal::LinkOutside, at);
      break;
    case Refusal::LinkOnTheWay:
      ReportGuard(GuardRefusal::LinkOnWritePath, at);
      break;
    case Refusal::Outside:
      ReportGuard(GuardRefusal::LinkOutside, whole);
      break;
    case Refusal::None:
    case Refusal::Missing:
    case Refusal::NotFolder:
      break;
  }
}

Roots CurrentRoots() {
  std::lock_guard lock(g_rootMutex);
  if (g_root.empty()) g_root = fs::current_path();
  if (g_realRoot.empty()) g_realRoot = RealOf(g_root);
  return {g_root, g_realRoot};
}

std::optional<Placed> PlaceInRoot(const fs::path& p) {
  Roots r = CurrentRoots();
  if (auto b = Below(p, r.root)) return Placed{r.root, std::move(*b)};
  if (auto b = Below(p, r.real)) return Placed{r.real, std::move(*b)};
  return std::nullopt;
}

void SetGuardReporter(GuardReporter reporter) {
  std::lock_guard lock(g_guardMutex);
  g_guardReporter = std::move(reporter);
  g_guardReported.clear();
}

void SetWorkRoot(const fs::path& root) {
  fs::path normal = fs::absolute(root).lexically_normal();
  if (normal.has_relative_path() && normal.filename().empty()) normal = normal.parent_path();
  fs::path real = RealOf(normal);
  {
    std::lock_guard lock(g_rootMutex);
    g_root = normal;
    g_realRoot = real;
  }
  std::lock_guard lock(g_guardMutex);
  g_guardReported.clear();
}

fs::path WorkRoot() { return CurrentRoots().root; }

bool InWorkRoot(const fs::path& path) { return PlaceInRoot(path).has_value(); }

std::optional<fs::path> ResolvePath(std::string_view sjisPath, PathOrigin origin) {
  std::string utf8 = SjisToUtf8(sjisPath);
  if (utf8.size() >= 2 && utf8[1] == ':' &&
      ((utf8[0] >= 'A' && utf8[0] <= 'Z') || (utf8[0] >= 'a' && utf8[0] <= 'z'))) {
    return std::nullopt;  // a drive letter means nothing here
  }
  bool absolute = !utf8.empty() && (utf8[0] == '/' || utf8[0] == '\\');
  if (absolute && origin == PathOrigin::Data) {
    RefuseNameOutside(sjisPath);
    return std::nullopt;
  }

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
        if (!absolute) {  // climbs out of the working folder
          if (origin == PathOrigin::Data) RefuseNameOutside(sjisPath);
          return std::nullopt;
        }
        continue;  // "/.." is "/"
      }
      clean.pop_back();
      continue;
    }
    clean.push_back(p);
  }

  // A relative path starts at the working folder; an absolute one that
  // lies in it is walked from there too, so that its links are checked. One
  // outside it is the user's own and is taken as written: no folder outside
  // is listed to match a name's case.
  Placed placed{WorkRoot(), std::move(clean)};
  if (absolute) {
    fs::path whole("/");
    for (const auto& p : placed.below) whole /= p;
    auto inside = PlaceInRoot(whole);
    if (!inside) return whole;
    placed = std::move(*inside);
  }

  // Walked as every operation walks it, matching each name's case against
  // what its folder holds; a name that is missing ends the matching, and it
  // and the names after it are kept as given (files about to be made).
  const Opened o = OpenInGameFolder(placed, Links::FollowInside, Reach::Object, true);
  fs::path result = placed.root;
  for (const std::string& name : o.names) result /= name;
  if (o.refusal == Refusal::LinkOutside || o.refusal == Refusal::Outside) {
    ReportRefusal(placed, o, result);
    return std::nullopt;
  }
  return result;
}

void RefuseNameOutside(std::string_view sjisName) {
  ReportGuardShown(GuardRefusal::NameOutside, std::string(sjisName));
}

namespace {

// OpenForReading, also giving the status of what was opened.
int OpenForReadingWithStatus(const fs::path& path, struct stat& st) {
  // O_NONBLOCK: opening a pipe that nobody writes must not wait.
  const int flags = O_RDONLY | O_NONBLOCK;
  const auto placed = PlaceInRoot(path);
  if (!placed) {
    int fd = ::open(path.c_str(), flags | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return -1;
    }
    // A user's pipe is read as a stream; reads of a regular file never
    // block (O_NONBLOCK does not change them).
    if (!S_ISREG(st.st_mode)) {
      const int fl = ::fcntl(fd, F_GETFL);
      if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    }
    return fd;
  }
  // Looked at before it is opened: only a regular file is opened for real,
  // the very file the walk reached.
  const Opened o = OpenInGameFolder(*placed, Links::FollowInside, Reach::Object);
  if (o.refusal != Refusal::None) {
    ReportRefusal(*placed, o, path);
    return -1;
  }
  if (::fstat(o.fd.Get(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    if (!S_ISDIR(st.st_mode)) ReportGuard(GuardRefusal::NotRegularFile, path);
    return -1;
  }
  const int fd = ReopenPath(o.fd.Get(), st, o.folder.Get(), o.name.c_str(), flags);
  if (fd >= 0) ::fstat(fd, &st);
  return fd;
}

}  // namespace

int OpenForReading(const fs::path& path) {
  struct stat st{};
  return OpenForReadingWithStatus(path, st);
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const fs::path& path, std::size_t maxBytes, bool* tooLarge) {
  std::vector<std::uint8_t> data;
  if (!ReadWholeFileInto(path, maxBytes, data, tooLarge)) return std::nullopt;
  return data;
}

bool ReadWholeFileInto(const fs::path& path, std::size_t maxBytes, std::vector<std::uint8_t>& data, bool* tooLarge) {
  data.clear();
  if (tooLarge) *tooLarge = false;
  struct stat st{};
  int fd = OpenForReadingWithStatus(path, st);
  if (fd < 0) return false;
  // Read straight into a buffer of the file's size (one allocation, no
  // copies); a file that grows meanwhile is read on in steps.
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
      ::close(fd);
      if (tooLarge) *tooLarge = true;
      return false;
    }
    if (data.capacity() < static_cast<std::size_t>(st.st_size) + 1) {
      data = std::vector<std::uint8_t>();
      data.reserve(static_cast<std::size_t>(st.st_size) + 1);
      // Every byte of it is written below: its pages come in with one call
      // rather than a page fault each.
      BringInPages(data.data(), data.capacity());
    }
  }
  bool ok = true;
  for (;;) {
    std::size_t have = data.size();
    std::size_t room = data.capacity() > have ? data.capacity() - have : 65536;
    std::size_t limit = maxBytes - have;  // have <= maxBytes here
    if (limit < room) room = limit + 1;     // one byte more tells a file that is too large
    data.resize(have + room);
    const ssize_t n = ::read(fd, data.data() + have, room);
    if (n < 0) {
      data.resize(have);
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    data.resize(have + static_cast<std::size_t>(n));
    if (n == 0) break;
    if (data.size() > maxBytes) {
      if (tooLarge) *tooLarge = true;
      ok = false;
      break;
    }
  }
  ::close(fd);
  if (!ok) data.clear();
  return ok;
}

int OpenFolderForListing(const fs::path& folder) {
  const auto placed = PlaceInRoot(folder);
  if (!placed) return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
  // Links are followed only to places in the working folder, one component
  // at a time by the opener: the folder listed is the very folder reached.
  return OpenFolderInRoot(*placed, folder, Links::FollowInside);
}

std::vector<std::string> FolderNames(int dirFd) { return ListNames(dirFd).value_or(std::vector<std::string>{}); }

int OpenFolderForWriting(const fs::path& folder) {
  const auto placed = PlaceInRoot(folder);
  if (!placed) return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return OpenFolderInRoot(*placed, folder, Links::Refuse);
}

bool IsReadOnly(const fs::path& path) {
  struct stat st{};
  if (const auto placed = PlaceInRoot(path)) {
    const Opened o = OpenInGameFolder(*placed, Links::FollowInside, Reach::Object);
    if (o.refusal != Refusal::None || ::fstat(o.fd.Get(), &st) != 0) return false;
  } else if (::stat(path.c_str(), &st) != 0) {
    return false;
  }
  return (st.st_mode & S_IWUSR) == 0;
}

bool SetReadOnly(const fs::path& path, bool readOnly) {
  // Through the file itself, never through a link in its place, and only a
  // file or folder (a device is never opened). In the working folder its
  // folder is reached as for a write (no link on the way), and a file with
  // other names is left alone: its mode is that of a file elsewhere too.
  const auto placed = PlaceInRoot(path);
  Fd folder;
  std::string name;
  if (placed) {
    Opened o = OpenInGameFolder(*placed, Links::Refuse, Reach::Parent);
    if (o.refusal != Refusal::None) {
      ReportRefusal(*placed, o, path);
      return false;
    }
    folder = std::move(o.folder);
    name = std::move(o.name);
  }
  const Fd pathFd(placed ? ::openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)
                         : ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!pathFd) return false;
  struct stat st{};
  const bool own = ::fstat(pathFd.Get(), &st) == 0 &&
                   (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_nlink == 1 || !placed)));
  if (!own) return false;
  const Fd fd(placed ? ReopenPath(pathFd.Get(), st, folder.Get(), name.c_str(), O_RDONLY | O_NONBLOCK)
                     : ReopenPath(pathFd.Get(), st, AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK));
  if (!fd) return false;
  mode_t m = st.st_mode & 07777;
  m = readOnly ? (m & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (m | S_IWUSR);
  return ::fchmod(fd.Get(), m) == 0;
}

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

// The temporary name of an atomic write of the file `name`.
std::string TemporaryName(const std::string& name) {
  static std::atomic<unsigned> counter{0};
  return "." + name + std::string(kTemporaryMark) + std::to_string(::getpid()) + "_" +
         std::to_string(counter.fetch_add(1));
}

bool ProcessAlive(long pid) {
  if (pid <= 0) return false;
  if (pid == static_cast<long>(::getpid())) return true;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

bool IsAtomicWriteTemporary(std::string_view fileName) { return TemporaryWriter(fileName) != 0; }

namespace {

constexpr int kSweepDepth = 16;

// Sweeps one opened folder (the descriptor is taken over): regular files
// only, folders below it opened without following links.
void SweepFolder(int dirFd, const std::string& prefix, std::vector<std::string>& removed, int depth) {
  DIR* dir = ::fdopendir(dirFd);
  if (!dir) {
    ::close(dirFd);
    return;
  }
  std::vector<std::string> folders;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st{};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      folders.push_back(name);
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    const long pid = TemporaryWriter(name);
    if (pid == 0 || ProcessAlive(pid)) continue;
    if (::unlinkat(dirFd, name.c_str(), 0) == 0) removed.push_back(prefix + name);
  }
  if (depth < kSweepDepth) {
    for (const std::string& name : folders) {
      int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) SweepFolder(sub, prefix + name + "/", removed, depth + 1);
    }
  }
  ::closedir(dir);
}

}  // namespace

std::vector<std::string> RemoveStaleTemporaries(const fs::path& folder, bool below) {
  std::vector<std::string> removed;
  int fd = OpenFolderForWriting(folder);
  if (fd < 0) return removed;
  SweepFolder(fd, "", removed, below ? 0 : kSweepDepth);
  std::sort(removed.begin(), removed.end());
  return removed;
}

namespace {

// Whether the file name in the folder dirFd (whose status is st) is a plain
// file holding exactly these bytes. A save that would write them again
// leaves it as it is: the result is the same file, without a flush to the
// disk (a run that changed nothing, a window placement, saves at every end).
// Only a regular file with one name is read, opened without following a link
// or waiting on a pipe; anything else is written over as usual.
bool HoldsSameBytes(int dirFd, const std::string& name, const struct stat& st, const void* data, std::size_t size) {
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) != size)
    return false;
  if (size > (std::size_t(1) << 20)) return false;  // a large save is rare; not worth the read
  struct stat now{};
  int fd = OpenRegularAt(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK, now);
  if (fd < 0) return false;
  bool same = SameFile(now, st) && now.st_nlink == 1 && static_cast<std::uint64_t>(now.st_size) == size;
  std::vector<char> held;
  if (same) {
    held.resize(size + 1);  // one byte more: a file that grew meanwhile is not the same
    std::size_t got = 0;
    while (got < held.size()) {
      ssize_t n = ::read(fd, held.data() + got, held.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    same = got == size && (size == 0 || std::memcmp(held.data(), data, size) == 0);
  }
  ::close(fd);
  return same;
}

// Writes data to a new temporary file in the folder dirFd, flushes it and
// renames it over name; on any failure the temporary goes again.
bool WriteTemporaryAndRename(int dirFd, const std::string& name, const void* data, std::size_t size,
                             std::string* error) {
  const std::string tmpName = TemporaryName(name);
  int fd = ::openat(dirFd, tmpName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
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
  if (ok && ::renameat(dirFd, tmpName.c_str(), dirFd, name.c_str()) != 0) {
    if (error) *error = std::strerror(errno);
    ok = false;
  }
  if (!ok) ::unlinkat(dirFd, tmpName.c_str(), 0);
  return ok;
}

// Puts a new empty file in place of name in the folder dirFd: made under a
// temporary name and renamed over whatever stands there, so nothing in the
// name's place is ever opened or written through. The new file, open for
// writing; -1 on failure (a folder in the name's place stays).
int CreateInPlace(int dirFd, const std::string& name) {
  const std::string tmpName = TemporaryName(name);
  int fd = ::openat(dirFd, tmpName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  if (::renameat(dirFd, tmpName.c_str(), dirFd, name.c_str()) != 0) {
    ::close(fd);
    ::unlinkat(dirFd, tmpName.c_str(), 0);
    return -1;
  }
  return fd;
}

// What stands in the place of a file about to be written: Nothing for a
// file of its own (or no entry at all).
Replaced KindInPlace(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return Replaced::Special;
  return st.st_nlink > 1 ? Replaced::SharedFile : Replaced::Nothing;
}

// The atomic write inside the working folder: everything through the
// target's folder, opened without links, so nothing leaves it.
bool WriteAtomicInRoot(const fs::path& target, const void* data, std::size_t size, std::string* error) {
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") {
    if (error) *error = "no file name";
    return false;
  }
  fs::path dir = target.parent_path();
  int dirFd = OpenFolderForWriting(dir);
  if (dirFd < 0) {
    if (error) *error = errno == ELOOP || errno == ENOTDIR ? "a link on the way" : std::strerror(errno);
    return false;
  }
  struct stat st{};
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) {
      ::close(dirFd);
      if (error) *error = "is a folder";
      return false;
    }
    // A link, pipe or device in the file's place is replaced like a file.
    if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
      ::close(dirFd);
      if (error) *error = "read-only file";
      return false;
    }
    if (HoldsSameBytes(dirFd, name, st, data, size)) {
      ::close(dirFd);
      return true;
    }
  }
  const bool ok = WriteTemporaryAndRename(dirFd, name, data, size, error);
  ::close(dirFd);
  return ok;
}

}  // namespace

int OpenForWriting(const fs::path& path, WriteOpen how, Replaced* replaced) {
  if (replaced) *replaced = Replaced::Nothing;
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return -1;
  int dirFd = OpenFolderForWriting(dir);
  if (dirFd < 0) return -1;
  struct stat st{};
  bool present = ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  int fd = -1;
  if (how == WriteOpen::Append && present && KindInPlace(st) == Replaced::Nothing) {
    // Judged again on the file as opened: a hard link made since the look
    // above sends it to be replaced as well.
    fd = OpenRegularAt(dirFd, name.c_str(), O_WRONLY | O_APPEND, st);
    if (fd >= 0 && st.st_nlink > 1) {
      ::close(fd);
      fd = -1;
    } else if (fd < 0) {
      present = ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }
  }
  // A new file: for Create always, for Append in place of what is no file of
  // its own (a missing file stays missing: its line is lost). A folder stays.
  const Replaced kind = present ? KindInPlace(st) : Replaced::Nothing;
  const bool create = how == WriteOpen::Create || (present && kind != Replaced::Nothing);
  if (fd < 0 && create && !(present && S_ISDIR(st.st_mode))) {
    fd = CreateInPlace(dirFd, name);
    if (fd >= 0 && replaced) *replaced = kind;
    if (fd >= 0 && how == WriteOpen::Append) {
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_APPEND);
    }
  }
  ::close(dirFd);
  return fd;
}

bool WriteFileAtomic(const fs::path& target, const void* data, std::size_t size, std::string* error) {
  if (InWorkRoot(target)) return WriteAtomicInRoot(target, data, size, error);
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
    // A device or pipe the user named: no rename over it, write in place.
    int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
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
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  const bool ok = WriteTemporaryAndRename(dirFd, target.filename().string(), data, size, error);
  ::close(dirFd);
  return ok;
}

}  // namespace platform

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
#include <random>
#include <utility>

#include "platform/fs_opener.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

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

// A Shift-JIS path resolved: its real path, and for a path of the working
// folder what the walk reached (in the letter case found).
struct Walked {
  fs::path path;
  std::optional<Placed> placed;  // none: a path the user gave outside
  Opened opened;
};

std::optional<Walked> WalkSjisPath(std::string_view sjisPath, PathOrigin origin) {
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
    if (!inside) return Walked{whole, std::nullopt, {}};
    placed = std::move(*inside);
  }

  // Walked as every operation walks it, matching each name's case against
  // what its folder holds; a name that is missing ends the matching, and it
  // and the names after it are kept as given (files about to be made).
  Walked w;
  w.opened = OpenInGameFolder(placed, Links::FollowInside, Reach::Object, true);
  w.path = placed.root;
  for (const std::string& name : w.opened.names) w.path /= name;
  if (w.opened.refusal == Refusal::LinkOutside || w.opened.refusal == Refusal::Outside ||
      w.opened.refusal == Refusal::Failed) {
    ReportRefusal(placed, w.opened, w.path);
    return std::nullopt;
  }
  w.placed = std::move(placed);
  return w;
}

PathKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return PathKind::File;
  if (S_ISDIR(mode)) return PathKind::Folder;
  return PathKind::Other;
}

PathKind KindOf(const Walked& w) {
  struct stat st{};
  if (!w.placed) return ::stat(w.path.c_str(), &st) == 0 ? KindOfMode(st.st_mode) : PathKind::Missing;
  if (w.opened.refusal != Refusal::None || ::fstat(w.opened.fd.Get(), &st) != 0) return PathKind::Missing;
  return KindOfMode(st.st_mode);
}

}  // namespace

std::optional<fs::path> ResolvePath(std::string_view sjisPath, PathOrigin origin) {
  auto w = WalkSjisPath(sjisPath, origin);
  if (!w) return std::nullopt;
  return std::move(w->path);
}

std::optional<ResolvedPath> ResolvePathKind(std::string_view sjisPath, PathOrigin origin) {
  auto w = WalkSjisPath(sjisPath, origin);
  if (!w) return std::nullopt;
  const PathKind kind = KindOf(*w);
  return ResolvedPath{std::move(w->path), kind};
}

PathKind KindOfPath(const fs::path& path) {
  const auto placed = PlaceInRoot(path);
  Walked w{path, placed, {}};
  if (placed) w.opened = OpenInGameFolder(*placed, Links::FollowInside, Reach::Object);
  return KindOf(w);
}

namespace {

// Opens for reading, without waiting, what the walk of a path of the
// working folder reached, and lets the walk's descriptors go: only a
// regular file is opened for real (a pipe, device or socket is told, and
// counts as missing). A file that cannot be opened for a reason of its own
// (no descriptor left, no permission) is told once the walk's descriptors
// are closed, so that the report has them. st gets its status.
int OpenReached(Opened& o, const fs::path& path, struct stat& st) {
  if (::fstat(o.fd.Get(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    if (!S_ISDIR(st.st_mode)) ReportGuard(GuardRefusal::NotRegularFile, path);
    return -1;
  }
  const int fd = ReopenPath(o.fd.Get(), st, o.folder.Get(), o.name.c_str(), O_RDONLY | O_NONBLOCK);
  const int error = errno;
  o.fd.Reset();
  o.folder.Reset();
  if (fd < 0) {
    // Gone or replaced since the walk: missing, nothing to tell.
    if (error != ENOENT && error != ESTALE) ReportGuard(GuardRefusal::CannotOpen, path, error);
    return -1;
  }
  ::fstat(fd, &st);
  return fd;
}

// Opens a path the user gave outside the working folder for reading: a
// user's pipe is read as a stream, nothing waits on opening it.
int OpenOutside(const fs::path& path, struct stat& st) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return -1;
  }
  // Reads of a regular file never block (O_NONBLOCK does not change them).
  if (!S_ISREG(st.st_mode)) {
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  }
  return fd;
}

// OpenForReading, also giving the status of what was opened.
int OpenForReadingWithStatus(const fs::path& path, struct stat& st) {
  const auto placed = PlaceInRoot(path);
  if (!placed) return OpenOutside(path, st);
  // Looked at before it is opened: only a regular file is opened for real,
  // the very file the walk reached.
  Opened o = OpenInGameFolder(*placed, Links::FollowInside, Reach::Object);
  if (o.refusal != Refusal::None) {
    ReportRefusal(*placed, o, path);
    return -1;
  }
  return OpenReached(o, path, st);
}

// Reads the open file fd (whose status is st) to its end into data, which
// is cleared first; the descriptor is closed. A file larger than maxBytes is
// refused (*tooLarge).
bool ReadOpened(int fd, const struct stat& st, std::size_t maxBytes, std::vector<std::uint8_t>& data, bool* tooLarge) {
  data.clear();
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
  const int fd = OpenForReadingWithStatus(path, st);
  if (fd < 0) return false;
  return ReadOpened(fd, st, maxBytes, data, tooLarge);
}

ReadOutcome ReadFileByName(std::string_view sjisPath, PathOrigin origin, std::size_t maxBytes,
                           std::vector<std::uint8_t>& data) {
  data.clear();
  auto w = WalkSjisPath(sjisPath, origin);
  if (!w) return ReadOutcome::Refused;
  struct stat st{};
  int fd = -1;
  if (!w->placed) {
    fd = OpenOutside(w->path, st);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadOutcome::Missing : ReadOutcome::Failed;
  } else {
    if (w->opened.refusal != Refusal::None) return ReadOutcome::Missing;
    fd = OpenReached(w->opened, w->path, st);
    if (fd < 0) return st.st_mode != 0 && !S_ISREG(st.st_mode) ? ReadOutcome::NotAFile : ReadOutcome::Failed;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return ReadOutcome::NotAFile;
  }
  bool tooLarge = false;
  if (ReadOpened(fd, st, maxBytes, data, &tooLarge)) return ReadOutcome::Read;
  return tooLarge ? ReadOutcome::TooLarge : ReadOutcome::Failed;
}

int OpenFolderForListing(const fs::path& folder) {
  const auto placed = PlaceInRoot(folder);
  if (!placed) return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
  // Links are followed only to places in the working folder, one component
  // at a time by the opener: the folder listed is the very folder reached.
  return OpenFolderInRoot(*placed, folder, Links::FollowInside);
}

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
                             std::string* error, SavedMode mode, bool* marked) {
  const std::string tmpName = TemporaryName(name);
  int fd = ::openat(dirFd, tmpName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  bool ok = WriteAll(fd, data, size, error);
  StallWrite();
  // Marked on the file itself while it has no other name: the mark reaches
  // what is written and nothing else.
  if (ok && mode == SavedMode::ReadOnly) {
    struct stat st{};
    const bool done = ::fstat(fd, &st) == 0 && ::fchmod(fd, st.st_mode & 07555) == 0;
    if (!done && marked) *marked = false;
  }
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
bool WriteAtomicInRoot(const fs::path& target, const void* data, std::size_t size, std::string* error,
                       SavedMode mode, bool* marked) {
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
    if (mode == SavedMode::Writable && HoldsSameBytes(dirFd, name, st, data, size)) {
      ::close(dirFd);
      return true;
    }
  }
  // A folder marked read-only takes no new file, as for a user without
  // write access to it (also when the player runs as root).
  if (::fstat(dirFd, &st) == 0 && (st.st_mode & S_IWUSR) == 0) {
    ::close(dirFd);
    if (error) *error = "read-only folder";
    return false;
  }
  const bool ok = WriteTemporaryAndRename(dirFd, name, data, size, error, mode, marked);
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

bool WriteFileAtomic(const fs::path& target, const void* data, std::size_t size, std::string* error, SavedMode mode,
                     bool* marked) {
  if (marked) *marked = true;
  if (InWorkRoot(target)) return WriteAtomicInRoot(target, data, size, error, mode, marked);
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
    // A device or pipe the user named: no rename over it, write in place
    // (and no mark on it).
    if (marked && mode == SavedMode::ReadOnly) *marked = false;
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
  const bool ok = WriteTemporaryAndRename(dirFd, target.filename().string(), data, size, error, mode, marked);
  ::close(dirFd);
  return ok;
}

}  // namespace platform

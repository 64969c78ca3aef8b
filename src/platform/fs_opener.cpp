#include "platform/fs_opener.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace fs = std::filesystem;

namespace platform {
namespace {

// As many links on one path as the kernel itself follows.
constexpr int kMaxLinks = 40;

Fd OpenHere(int folderFd) { return Fd(::openat(folderFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC)); }

std::string AsciiLower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The name in the folder folderFd that equals name ignoring ASCII case (the
// first in sorted order). The folder is listed only when it lies in the
// game folder.
std::optional<std::string> MatchName(int folderFd, const std::string& name) {
  if (!OpenedInsideRoot(folderFd)) return std::nullopt;
  auto names = ListNames(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC));
  if (!names) return std::nullopt;
  const std::string want = AsciiLower(name);
  for (const std::string& n : *names) {
    if (AsciiLower(n) == want) return n;
  }
  return std::nullopt;
}

// The text of the link that the O_PATH descriptor linkFd names.
std::optional<std::string> LinkText(int linkFd) {
  std::vector<char> buf(PATH_MAX + 1);
  const ssize_t n = ::readlinkat(linkFd, "", buf.data(), buf.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return std::nullopt;
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

// Where a link found in the real folder `at` (the names walked from the
// game folder) leads, as components below the game folder; nullopt when it
// leads out of it. Every folder on `at` is a real folder, so the link's
// text can be applied to it as text.
std::optional<std::vector<std::string>> LinkTarget(const std::string& text, const std::vector<std::string>& at,
                                                    const Roots& roots) {
  fs::path whole(text);
  if (!whole.is_absolute()) {
    fs::path here = roots.real;
    for (const std::string& c : at) here /= c;
    whole = here / whole;
  }
  auto placed = PlaceInRoot(whole.lexically_normal());
  if (!placed) return std::nullopt;
  return std::move(placed->below);
}

}  // namespace

Opened OpenInGameFolder(const Placed& placed, Links links, Reach reach, bool matchCase) {
  Opened out;
  out.names = placed.below;
  const std::size_t count = placed.below.size();
  auto refuse = [&out](Refusal why, int error, std::size_t stoppedAt) {
    out.fd.Reset();
    out.folder.Reset();
    out.refusal = why;
    out.error = error;
    out.stoppedAt = stoppedAt;
    return std::move(out);
  };
  if (reach == Reach::Parent && count == 0) return refuse(Refusal::Missing, EINVAL, 0);

  // The game folder itself is the user's choice and may be reached through
  // a link; everything below it is not.
  const Roots roots = CurrentRoots();
  const Fd root(::open(placed.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root) return refuse(Refusal::Missing, errno, 0);

  struct Step {
    std::string name;
    std::size_t origin;  // the component of the path it stands for
    bool given;          // the path's own component (else from a link)
  };
  const std::size_t walked = reach == Reach::Parent ? count - 1 : count;
  std::vector<Step> pending;  // the next step at the back
  for (std::size_t i = walked; i-- > 0;) pending.push_back({placed.below[i], i, true});

  Fd cur = OpenHere(root.Get());
  Fd parent;
  std::string curName;
  std::vector<std::string> at;  // the folders walked from the game folder
  int followed = 0;  // links followed so far
  while (!pending.empty()) {
    Step step = std::move(pending.back());
    pending.pop_back();
    const bool mustBeFolder = !pending.empty() || reach == Reach::Parent;
    Fd next(::openat(cur.Get(), step.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!next && errno == ENOENT && matchCase && step.given) {
      if (auto found = MatchName(cur.Get(), step.name)) {
        step.name = *found;
        next = Fd(::openat(cur.Get(), step.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      }
    }
    if (!next) {
      const int error = errno;
      // A link that leads to nothing leads nowhere.
      if (!step.given && error == ENOENT) return refuse(Refusal::LinkOutside, error, step.origin + 1);
      return refuse(error == ENOTDIR ? Refusal::NotFolder : Refusal::Missing, error, step.origin + 1);
    }
    if (step.given) out.names[step.origin] = step.name;
    struct stat st{};
    if (::fstat(next.Get(), &st) != 0) return refuse(Refusal::Missing, errno, step.origin + 1);
    if (S_ISLNK(st.st_mode)) {
      if (links == Links::Refuse) return refuse(Refusal::LinkOnTheWay, ELOOP, step.origin + 1);
      if (++followed > kMaxLinks) return refuse(Refusal::LinkOutside, ELOOP, step.origin + 1);
      const auto text = LinkText(next.Get());
      auto target = text ? LinkTarget(*text, at, roots) : std::nullopt;
      if (!target) return refuse(Refusal::LinkOutside, EXDEV, step.origin + 1);
      // On from the game folder's handle to the place the link names.
      for (std::size_t j = target->size(); j-- > 0;) pending.push_back({(*target)[j], step.origin, false});
      cur = OpenHere(root.Get());
      parent.Reset();
      curName.clear();
      at.clear();
      continue;
    }
    if (mustBeFolder && !S_ISDIR(st.st_mode)) return refuse(Refusal::NotFolder, ENOTDIR, step.origin + 1);
    at.push_back(step.name);
    parent = std::move(cur);
    curName = std::move(step.name);
    cur = std::move(next);
  }
  if (!cur) return refuse(Refusal::Missing, errno, count);

  if (reach == Reach::Parent) {
    out.folder = std::move(cur);
    out.name = placed.below.back();
  } else {
    out.fd = std::move(cur);
    out.folder = std::move(parent);
    out.name = std::move(curName);
  }
  // A folder on the way moved out of the game folder while it was walked
  // takes what lies below it along: what was reached is checked once more.
  if (!OpenedInsideRoot(reach == Reach::Parent ? out.folder.Get() : out.fd.Get()))
    return refuse(Refusal::Outside, EXDEV, count);
  return out;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

int ReopenPath(int pathFd, const struct stat& st, int dirFd, const char* name, int flags) {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", pathFd);
  int fd = ::open(self, flags | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && dirFd >= 0 && name && *name)
    fd = ::openat(dirFd, name, flags | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  struct stat now{};
  if (fd >= 0 && (::fstat(fd, &now) != 0 || !SameFile(now, st))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int OpenRegularAt(int dirFd, const char* name, int flags, struct stat& st) {
  const Fd pathFd(::openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!pathFd || ::fstat(pathFd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const int fd = ReopenPath(pathFd.Get(), st, dirFd, name, flags);
  if (fd >= 0) ::fstat(fd, &st);
  return fd;
}

bool OpenedInsideRoot(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX + 1];
  const ssize_t n = ::readlink(link, target, PATH_MAX);
  if (n <= 0) return true;
  const fs::path opened(std::string(target, static_cast<std::size_t>(n)));
  if (!opened.is_absolute()) return true;
  auto placed = PlaceInRoot(opened);
  return placed && placed->root == CurrentRoots().real;
}

std::optional<std::vector<std::string>> ListNames(int folderFd) {
  if (folderFd < 0) return std::nullopt;
  DIR* dir = ::fdopendir(folderFd);
  if (!dir) {
    ::close(folderFd);
    return std::nullopt;
  }
  std::vector<std::string> names;
  bool whole = true;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (!e) {
      whole = errno == 0;
      break;
    }
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  if (!whole) return std::nullopt;
  std::sort(names.begin(), names.end());
  return names;
}

bool WriteAll(int fd, const void* data, std::size_t size, std::string* error) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (error) *error = n < 0 ? std::strerror(errno) : "nothing written";
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace platform

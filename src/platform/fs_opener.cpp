// The one way into the game folder (see fs_opener.h): the folder itself,
// where a path of it lies, the walk from its handle, and what the walk
// refuses.
#include "platform/fs_opener.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/fs.h"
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

}  // namespace

void ReportGuard(GuardRefusal kind, const fs::path& p) { ReportGuardShown(kind, ShownPath(p)); }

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

void RefuseNameOutside(std::string_view sjisName) {
  ReportGuardShown(GuardRefusal::NameOutside, std::string(sjisName));
}

namespace {

// As many links on one path as the kernel itself follows.
constexpr int kMaxLinks = 40;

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

// One step of the walk: a name to open in the folder reached so far.
struct Step {
  std::string name;
  std::size_t origin;  // the component of the path it stands for
  bool given;          // the path's own component (else from a link's text)
};

// A folder on the way, open as O_PATH, and its name in the folder below it
// on the stack (empty at the bottom).
struct Level {
  Fd fd;
  std::string name;
};

// The folders walked so far, as the kernel keeps them for a path it
// follows: a name goes down into its folder, ".." goes back to the folder it
// came from (never to whatever ".." of a folder names now, which a folder
// moved meanwhile would change), and above the bottom of the stack to the
// real parent; a link's text goes on from the folder that holds the link, an
// absolute one from "/". Where the game folder lies on the stack is kept:
// the walk may pass outside it (a link out and back in, an absolute link
// through another link to it), but ends inside it or is refused.
class Walk {
 public:
  Walk(Fd root, const struct stat& rootSt) : m_rootSt(rootSt) {
    m_levels.push_back({std::move(root), {}});
    m_rootAt = 0;
  }

  int Top() const { return m_levels.back().fd.Get(); }
  bool Inside() const { return m_rootAt >= 0; }
  std::size_t Depth() const { return m_levels.size(); }
  // Whether the top of the stack is the game folder itself.
  bool AtRoot() const { return m_rootAt >= 0 && static_cast<std::size_t>(m_rootAt) + 1 == m_levels.size(); }
  Level& At(std::size_t i) { return m_levels[i]; }

  void Down(Fd folder, std::string name, const struct stat& st) {
    m_levels.push_back({std::move(folder), std::move(name)});
    if (m_rootAt < 0 && SameFile(st, m_rootSt)) m_rootAt = static_cast<int>(m_levels.size()) - 1;
  }

  // "..": false when the parent cannot be opened.
  bool Up() {
    if (m_levels.size() > 1) {
      m_levels.pop_back();
      if (m_rootAt >= static_cast<int>(m_levels.size())) m_rootAt = -1;
      return true;
    }
    Fd parent(::openat(Top(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return false;
    struct stat here{}, there{};
    if (::fstat(Top(), &here) != 0 || ::fstat(parent.Get(), &there) != 0) return false;
    if (SameFile(here, there)) return true;  // ".." of "/" is "/"
    m_levels.front() = {std::move(parent), {}};
    m_rootAt = SameFile(there, m_rootSt) ? 0 : -1;
    return true;
  }

  // An absolute link's text starts again at "/".
  bool FromSlash() {
    Fd slash(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st{};
    if (!slash || ::fstat(slash.Get(), &st) != 0) return false;
    m_levels.clear();
    m_levels.push_back({std::move(slash), {}});
    m_rootAt = SameFile(st, m_rootSt) ? 0 : -1;
    return true;
  }

 private:
  std::vector<Level> m_levels;
  struct stat m_rootSt;
  int m_rootAt = -1;
};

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
  Fd root(::open(placed.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat rootSt{};
  if (!root || ::fstat(root.Get(), &rootSt) != 0) return refuse(Refusal::Missing, errno, 0);
  Walk walk(std::move(root), rootSt);

  const std::size_t walked = reach == Reach::Parent ? count - 1 : count;
  std::vector<Step> pending;  // the next step at the back
  for (std::size_t i = walked; i-- > 0;) pending.push_back({placed.below[i], i, true});

  Fd file;                 // the last step, when it is no folder
  std::string fileName;    // its name in the folder on top
  std::size_t leftAt = 0;  // the component whose link led out of the game folder
  int followed = 0;        // links followed so far
  auto leave = [&](std::size_t origin) {
    if (!walk.Inside()) leftAt = origin;
  };
  while (!pending.empty()) {
    Step step = std::move(pending.back());
    pending.pop_back();
    // Once outside the game folder, whatever stops the walk stops a link
    // that led out of it.
    const auto stop = [&](Refusal why, int error) {
      if (!walk.Inside()) return refuse(Refusal::LinkOutside, error, leftAt + 1);
      // A link that leads to nothing leads nowhere.
      if (!step.given && why == Refusal::Missing) return refuse(Refusal::LinkOutside, error, step.origin + 1);
      return refuse(why, error, step.origin + 1);
    };
    if (step.name.empty() || step.name == ".") continue;  // only in a link's text
    if (step.name == "..") {                               // only in a link's text
      const bool wasInside = walk.Inside();
      if (!walk.Up()) return stop(Refusal::Missing, errno);
      if (wasInside) leave(step.origin);
      continue;
    }
    Fd next(::openat(walk.Top(), step.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!next && errno == ENOENT && matchCase && step.given && walk.Inside()) {
      if (auto found = MatchName(walk.Top(), step.name)) {
        step.name = *found;
        next = Fd(::openat(walk.Top(), step.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      }
    }
    if (!next) {
      const int error = errno;
      return stop(error == ENOTDIR ? Refusal::NotFolder : Refusal::Missing, error);
    }
    if (step.given) out.names[step.origin] = step.name;
    struct stat st{};
    if (::fstat(next.Get(), &st) != 0) return stop(Refusal::Missing, errno);
    if (S_ISLNK(st.st_mode)) {
      if (links == Links::Refuse) return refuse(Refusal::LinkOnTheWay, ELOOP, step.origin + 1);
      if (++followed > kMaxLinks) return refuse(Refusal::LinkOutside, ELOOP, step.origin + 1);
      const auto text = LinkText(next.Get());
      if (!text) return refuse(Refusal::LinkOutside, EXDEV, step.origin + 1);
      // The link's text goes on from the folder that holds the link.
      if ((*text)[0] == '/') {
        const bool wasInside = walk.Inside();
        if (!walk.FromSlash()) return stop(Refusal::Missing, errno);
        if (wasInside) leave(step.origin);
      }
      std::vector<std::string> parts;
      std::string part;
      for (char c : *text) {
        if (c == '/') {
          parts.push_back(std::move(part));
          part.clear();
        } else {
          part.push_back(c);
        }
      }
      parts.push_back(std::move(part));
      // A link's text ending in "/" names a folder.
      if (parts.size() > 1 && parts.back().empty()) parts.back() = ".";
      for (std::size_t j = parts.size(); j-- > 0;) pending.push_back({parts[j], step.origin, false});
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      walk.Down(std::move(next), std::move(step.name), st);
      continue;
    }
    // Only the last step of a path that names its object may be no folder.
    if (!pending.empty() || reach == Reach::Parent) return stop(Refusal::NotFolder, ENOTDIR);
    file = std::move(next);
    fileName = std::move(step.name);
  }
  // The place reached must lie in the game folder.
  if (!walk.Inside()) return refuse(Refusal::LinkOutside, EXDEV, leftAt + 1);

  if (reach == Reach::Parent) {
    out.folder = std::move(walk.At(walk.Depth() - 1).fd);
    out.name = placed.below.back();
  } else if (file) {
    out.fd = std::move(file);
    out.folder = std::move(walk.At(walk.Depth() - 1).fd);
    out.name = std::move(fileName);
  } else if (walk.AtRoot()) {
    // The game folder itself: no folder of its own in the game folder.
    out.fd = std::move(walk.At(walk.Depth() - 1).fd);
  } else {
    out.fd = std::move(walk.At(walk.Depth() - 1).fd);
    out.name = std::move(walk.At(walk.Depth() - 1).name);
    out.folder = std::move(walk.At(walk.Depth() - 2).fd);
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

std::optional<std::vector<ListedName>> ListFolderNames(int folderFd) {
  if (folderFd < 0) return std::nullopt;
  DIR* dir = ::fdopendir(folderFd);
  if (!dir) {
    ::close(folderFd);
    return std::nullopt;
  }
  std::vector<ListedName> entries;
  bool whole = true;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (!e) {
      whole = errno == 0;
      break;
    }
    std::string name = e->d_name;
    if (name != "." && name != "..") entries.push_back({std::move(name), e->d_type});
  }
  ::closedir(dir);
  if (!whole) return std::nullopt;
  return entries;
}

std::optional<std::vector<std::string>> ListNames(int folderFd) {
  auto entries = ListFolderNames(folderFd);
  if (!entries) return std::nullopt;
  std::vector<std::string> names;
  names.reserve(entries->size());
  for (ListedName& e : *entries) names.push_back(std::move(e.name));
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

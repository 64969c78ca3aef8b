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

void ReportGuardShown(GuardRefusal kind, const std::string& shown, int error = 0) {
  GuardReporter reporter;
  {
    std::lock_guard lock(g_guardMutex);
    if (!g_guardReported.insert({static_cast<int>(kind), shown}).second) return;
    reporter = g_guardReporter;
  }
  if (reporter) reporter(kind, shown, error);
}

}  // namespace

void ReportGuard(GuardRefusal kind, const fs::path& p, int error) { ReportGuardShown(kind, ShownPath(p), error); }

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
    case Refusal::Failed:
      ReportGuard(GuardRefusal::CannotOpen, opened.stoppedAt > 0 ? at : whole, opened.error);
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

// A folder on the way: which file it is, and its name in the folder below
// it on the way (empty at the bottom).
struct Level {
  dev_t dev;
  ino_t ino;
  std::string name;
};

bool IsLevel(const struct stat& st, const Level& level) { return st.st_dev == level.dev && st.st_ino == level.ino; }

// What a failed open says of a path: a name that is not there, a name on
// the way that is no folder, or a failure of its own (no descriptor left,
// no permission, links in a loop).
Refusal RefusalOf(int error) {
  if (error == ENOENT) return Refusal::Missing;
  if (error == ENOTDIR) return Refusal::NotFolder;
  return Refusal::Failed;
}

// A failure that says nothing of the place a path leads to: the process or
// the system ran out of something.
bool OutOfResources(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

// The walk of one path, as the kernel follows a path: a name goes down into
// its folder, ".." goes back to the folder the walk came from, and below
// the walk's bottom to the real parent; a link's text goes on from the
// folder that holds the link, an absolute one from "/". Only the folder
// reached and the one it lies in on the way are held open; the folders
// below them are kept as the files they are (device and inode), and ".."
// comes back to one of them only when it is that very folder: a folder
// moved meanwhile is not followed out of it. So a path of any depth takes
// three descriptors at a time. Where the game folder lies on the way is
// kept: the walk may pass outside it (a link out and back in, an absolute
// link through another link to it), but ends inside it or is refused.
class Walk {
 public:
  Walk(const Placed& placed, Links links, Reach reach, bool matchCase)
      : m_placed(placed), m_links(links), m_reach(reach), m_matchCase(matchCase) {
    m_out.names = placed.below;
  }

  Opened Run() {
    if (Start()) {
      bool going = true;
      while (going && !m_pending.empty()) {
        Step step = std::move(m_pending.back());
        m_pending.pop_back();
        going = Take(step);
      }
      if (going) Finish();
    }
    return std::move(m_out);
  }

 private:
  bool Inside() const { return m_rootAt >= 0; }
  // Whether the folder reached is the game folder itself.
  bool AtRoot() const { return Inside() && static_cast<std::size_t>(m_rootAt) + 1 == m_levels.size(); }

  // Opens the game folder, the bottom of the walk. The folder is the user's
  // choice and may be reached through a link; everything below it is not.
  bool Start() {
    const std::size_t count = m_placed.below.size();
    if (m_reach == Reach::Parent && count == 0) return Refuse(Refusal::Missing, EINVAL, 0);
    Fd root(::open(m_placed.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root || ::fstat(root.Get(), &m_rootSt) != 0) {
      const int error = errno;
      return Refuse(RefusalOf(error), error, 0);
    }
    m_here = std::move(root);
    m_levels.push_back({m_rootSt.st_dev, m_rootSt.st_ino, {}});
    m_rootAt = 0;
    const std::size_t walked = m_reach == Reach::Parent ? count - 1 : count;
    for (std::size_t i = walked; i-- > 0;) m_pending.push_back({m_placed.below[i], i, true});
    return true;
  }

  // One step; false once the walk is refused.
  bool Take(Step& step) {
    if (step.name.empty() || step.name == ".") return true;  // only in a link's text
    if (step.name == "..") return Up(step);                 // only in a link's text
    int error = 0;
    Fd next = OpenName(step, error);
    if (!next) return Stop(step, error);
    if (step.given) m_out.names[step.origin] = step.name;
    struct stat st{};
    if (::fstat(next.Get(), &st) != 0) return Stop(step, errno);
    if (S_ISLNK(st.st_mode)) return Follow(step, std::move(next));
    if (S_ISDIR(st.st_mode)) {
      Down(std::move(next), std::move(step.name), st);
      return true;
    }
    // Only the last step of a path that names its object may be no folder.
    if (!m_pending.empty() || m_reach == Reach::Parent) return Stop(step, ENOTDIR);
    m_file = std::move(next);
    m_fileName = std::move(step.name);
    return true;
  }

  // The step's name in the folder reached, the kernel following no link in
  // its place. With matchCase a name of the path missing under its own name
  // is looked for among the folder's names ignoring case. error: why it
  // could not be opened.
  Fd OpenName(Step& step, int& error) {
    Fd next(::openat(m_here.Get(), step.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    error = next ? 0 : errno;
    if (!next && error == ENOENT && m_matchCase && step.given && Inside()) {
      if (auto found = MatchName(m_here.Get(), step.name)) {
        step.name = *found;
        next = Fd(::openat(m_here.Get(), step.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        error = next ? 0 : errno;
      }
    }
    return next;
  }

  // Into the folder `folder`, named `name` in the folder reached.
  void Down(Fd folder, std::string name, const struct stat& st) {
    m_levels.push_back({st.st_dev, st.st_ino, std::move(name)});
    m_parent = std::move(m_here);
    m_here = std::move(folder);
    if (m_rootAt < 0 && SameFile(st, m_rootSt)) m_rootAt = static_cast<int>(m_levels.size()) - 1;
  }

  // "..": back to the folder the walk came from, whose own folder on the
  // way must still be the folder holding it; below the walk's bottom, the
  // real parent ("/" stays "/").
  bool Up(const Step& step) {
    const bool wasInside = Inside();
    struct stat st{};
    int error = 0;
    if (m_levels.size() > 1) {
      Fd grandparent;
      if (m_levels.size() > 2) {
        grandparent = OpenParent(m_parent, st, error);
        if (!grandparent) return Stop(step, error);
        if (!IsLevel(st, m_levels[m_levels.size() - 3])) return Refuse(Refusal::Outside, EXDEV, m_placed.below.size());
      }
      m_levels.pop_back();
      if (m_rootAt >= static_cast<int>(m_levels.size())) m_rootAt = -1;
      m_here = std::move(m_parent);
      m_parent = std::move(grandparent);
    } else {
      Fd parent = OpenParent(m_here, st, error);
      if (!parent) return Stop(step, error);
      if (IsLevel(st, m_levels.front())) return true;  // ".." of "/" is "/"
      m_levels.front() = {st.st_dev, st.st_ino, {}};
      m_rootAt = SameFile(st, m_rootSt) ? 0 : -1;
      m_here = std::move(parent);
    }
    Left(wasInside, step);
    return true;
  }

  // The folder holding `folder`, and its status.
  static Fd OpenParent(const Fd& folder, struct stat& st, int& error) {
    Fd parent(::openat(folder.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent || ::fstat(parent.Get(), &st) != 0) {
      error = errno;
      return Fd();
    }
    return parent;
  }

  // A link met on the way: refused where links are; else its text goes on
  // from the folder that holds the link, an absolute one from "/".
  bool Follow(const Step& step, Fd link) {
    if (m_links == Links::Refuse) return Refuse(Refusal::LinkOnTheWay, ELOOP, step.origin + 1);
    if (++m_followed > kMaxLinks) return Stop(step, ELOOP);
    const auto text = LinkText(link.Get());
    link.Reset();
    if (!text) return Refuse(Refusal::LinkOutside, EXDEV, step.origin + 1);
    if ((*text)[0] == '/') {
      const bool wasInside = Inside();
      if (!FromSlash(step)) return false;
      Left(wasInside, step);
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
    for (std::size_t j = parts.size(); j-- > 0;) m_pending.push_back({parts[j], step.origin, false});
    return true;
  }

  // An absolute link's text starts again at "/".
  bool FromSlash(const Step& step) {
    Fd slash(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st{};
    if (!slash || ::fstat(slash.Get(), &st) != 0) return Stop(step, errno);
    m_levels.clear();
    m_levels.push_back({st.st_dev, st.st_ino, {}});
    m_here = std::move(slash);
    m_parent.Reset();
    m_rootAt = SameFile(st, m_rootSt) ? 0 : -1;
    return true;
  }

  // Notes the link that led out of the game folder.
  void Left(bool wasInside, const Step& step) {
    if (wasInside && !Inside()) m_leftAt = step.origin;
  }

  // A step that could not be taken. Once outside the game folder, whatever
  // stops the walk stops a link that led out of it, unless the system ran
  // out of something (which says nothing of the place); a link whose text
  // names nothing leads nowhere; anything else is told as what it is.
  bool Stop(const Step& step, int error) {
    const Refusal why = RefusalOf(error);
    if (!Inside() && !OutOfResources(error)) return Refuse(Refusal::LinkOutside, error, m_leftAt + 1);
    if (!step.given && why == Refusal::Missing) return Refuse(Refusal::LinkOutside, error, step.origin + 1);
    return Refuse(why, error, step.origin + 1);
  }

  bool Refuse(Refusal why, int error, std::size_t stoppedAt) {
    m_out.fd.Reset();
    m_out.folder.Reset();
    m_here.Reset();
    m_parent.Reset();
    m_file.Reset();
    m_out.refusal = why;
    m_out.error = error;
    m_out.stoppedAt = stoppedAt;
    return false;
  }

  // The place reached must lie in the game folder: what the walk hands over.
  void Finish() {
    const std::size_t count = m_placed.below.size();
    if (!Inside()) {
      Refuse(Refusal::LinkOutside, EXDEV, m_leftAt + 1);
      return;
    }
    if (m_reach == Reach::Parent) {
      m_out.folder = std::move(m_here);
      m_out.name = m_placed.below.back();
    } else if (m_file) {
      m_out.fd = std::move(m_file);
      m_out.folder = std::move(m_here);
      m_out.name = std::move(m_fileName);
    } else if (AtRoot()) {
      // The game folder itself: no folder of its own in the game folder.
      m_out.fd = std::move(m_here);
    } else {
      // A folder: it lies in the folder the walk came from.
      m_out.fd = std::move(m_here);
      m_out.name = m_levels.back().name;
      m_out.folder = std::move(m_parent);
    }
    // A folder on the way moved out of the game folder while it was walked
    // takes what lies below it along: what was reached is checked once more.
    if (!OpenedInsideRoot(m_reach == Reach::Parent ? m_out.folder.Get() : m_out.fd.Get()))
      Refuse(Refusal::Outside, EXDEV, count);
  }

  const Placed& m_placed;
  const Links m_links;
  const Reach m_reach;
  const bool m_matchCase;
  Opened m_out;
  struct stat m_rootSt{};
  Fd m_here;                  // the folder reached (O_PATH)
  Fd m_parent;                // the folder it lies in on the way (none at the bottom)
  std::vector<Level> m_levels;  // the folders on the way, the one reached last
  int m_rootAt = -1;          // where the game folder lies among them (-1: not there)
  std::vector<Step> m_pending;  // the steps to take, the next at the back
  Fd m_file;                  // the last step, when it is no folder
  std::string m_fileName;     // its name in the folder reached
  std::size_t m_leftAt = 0;   // the component whose link led out of the game folder
  int m_followed = 0;         // links followed so far
};

}  // namespace

Opened OpenInGameFolder(const Placed& placed, Links links, Reach reach, bool matchCase) {
  return Walk(placed, links, reach, matchCase).Run();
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
    errno = ESTALE;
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

// The one way into the game folder: every path of it is opened from the
// folder's own handle one component at a time, and the kernel follows no
// link on the way. The descriptor-level helpers the file operations share
// live here too, with the working folder itself and the guard that tells
// what was turned away. Internal to the platform's file code (fs.cpp,
// fs_ops.cpp).
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs.h"

namespace platform {

// A file descriptor, closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int Get() const { return m_fd; }
  int Release() { return std::exchange(m_fd, -1); }
  explicit operator bool() const { return m_fd >= 0; }
  void Reset() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd = -1;
};

// The working folder: as it was given (possibly through a link, the user's
// own choice) and with its links resolved.
struct Roots {
  std::filesystem::path root;
  std::filesystem::path real;
};
Roots CurrentRoots();

// A path of the working folder: the root it lies under (by its text, as
// given or resolved) and its components below that root ("." and ".."
// never among them).
struct Placed {
  std::filesystem::path root;
  std::vector<std::string> below;
};
std::optional<Placed> PlaceInRoot(const std::filesystem::path& path);

// How a link met on the way is taken. The opener never lets the kernel
// follow one: it reads the link and goes on from the folder holding it as
// the kernel would (".." back to the folder the walk came from, an absolute
// text from "/"); the place reached must lie in the game folder.
enum class Links {
  FollowInside,  // followed when it leads to a place in the game folder
  Refuse,        // any link refuses the path (nothing is written, replaced
                 // or removed through one)
};

// What the walk opens: the whole path, or the folder holding its last
// component (which is then neither looked at nor followed).
enum class Reach { Object, Parent };

enum class Refusal {
  None,
  Missing,      // a component does not exist (or cannot be opened)
  NotFolder,    // a component on the way is no folder
  LinkOutside,  // a link leads out of the game folder, or nowhere
  LinkOnTheWay, // a link where links are refused
  Outside,      // what was opened no longer lies in the game folder (a
                // folder on the way was moved out while it was walked)
  Failed,       // a component could not be opened for a reason of its own
                // (no descriptor left, no permission, links in a loop)
};

struct Opened {
  // With Reach::Object, what the path names (an O_PATH descriptor).
  Fd fd;
  // The folder holding the last component (an O_PATH descriptor) and that
  // component's name in it: with Reach::Parent the path's own last name,
  // with Reach::Object the name of what fd names, once links are followed
  // (empty, and no folder, when the path names the game folder itself).
  Fd folder;
  std::string name;
  Refusal refusal = Refusal::None;
  int error = 0;  // errno of the refusal
  // The path's components as found (with matchCase, in the letter case
  // they have in their folders), and with a refusal how many of them lead
  // to the one refused (1: the first).
  std::vector<std::string> names;
  std::size_t stoppedAt = 0;
};

// Walks a path of the game folder from the folder's handle, one component
// at a time with O_NOFOLLOW; every folder on the way must be one. With
// matchCase a component missing under its own name is looked for among the
// names of its folder ignoring ASCII case. The result is checked to lie in
// the game folder. However deep the path, the walk holds three descriptors
// at a time. Reports nothing: the caller knows what to tell.
Opened OpenInGameFolder(const Placed& placed, Links links, Reach reach, bool matchCase = false);

// Tells the folder guard what it turned away (once per kind and path), the
// path shown relative to the working folder; error: the errno of a file
// that could not be opened.
void ReportGuard(GuardRefusal kind, const std::filesystem::path& p, int error = 0);

// Tells the folder guard (once per kind and path) what the opener refused
// on the way to `whole`: a link by the path to it as found, a folder moved
// out by the whole path, a component that could not be opened by the path
// to it, with its error. A missing name is no refusal.
void ReportRefusal(const Placed& placed, const Opened& opened, const std::filesystem::path& whole);

// Opens for real what the O_PATH descriptor pathFd names (whose status is
// st): through /proc, so that no name is looked up again; where /proc is
// missing, by its name in dirFd once more (not following a link), kept only
// when it is the same file. flags get O_NOCTTY and O_CLOEXEC. -1 when it
// cannot be opened (errno ESTALE: it is no longer that file).
int ReopenPath(int pathFd, const struct stat& st, int dirFd, const char* name, int flags);

// Opens name in the folder dirFd, without following a link in its place,
// only when it is a regular file, judged before it is opened: a device,
// pipe or socket is never opened, so no driver sees an open and nothing
// waits. st gets the file's status. -1 otherwise.
int OpenRegularAt(int dirFd, const char* name, int flags, struct stat& st);

bool SameFile(const struct stat& a, const struct stat& b);

// Whether what a descriptor names, after every link, lies in the working
// folder (true where /proc cannot tell).
bool OpenedInsideRoot(int fd);

// A folder's entry as a listing reads it: its name and the type the
// listing gives (DT_UNKNOWN where the file system gives none).
struct ListedName {
  std::string name;
  unsigned char type = 0;
};

// The entries of a folder open for reading ("." and ".." left out), in the
// order the folder gives them; the descriptor is taken over. nullopt when
// the folder cannot be listed to its end (a read error is no end of it).
std::optional<std::vector<ListedName>> ListFolderNames(int folderFd);

// The names of ListFolderNames, sorted.
std::optional<std::vector<std::string>> ListNames(int folderFd);

// Writes all of data; false (the cause in *error) on a failed write.
bool WriteAll(int fd, const void* data, std::size_t size, std::string* error);

}  // namespace platform

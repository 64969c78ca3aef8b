#include "platform/fs_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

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

// Entries of a folder by their real names, sorted for a stable order.
std::vector<fs::path> SortedEntries(const fs::path& folder, bool& ok) {
  std::vector<fs::path> entries;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  ok = !ec;
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  if (ec) ok = false;
  std::sort(entries.begin(), entries.end());
  return entries;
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
  bool ok = false;
  for (const fs::path& p : SortedEntries(folder, ok)) {
    // A save in progress (or one a killed player left) is never listed.
    if (IsAtomicWriteTemporary(p.filename().string())) continue;
    std::string name = Utf8ToSjis(p.filename().string());
    if (MatchWildcard(sjisPattern, name)) hits.emplace_back(UpperAscii(name), name);
  }
  std::sort(hits.begin(), hits.end());
  std::vector<std::string> names;
  names.reserve(hits.size());
  for (auto& h : hits) names.push_back(std::move(h.second));
  return names;
}

bool CopyTree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::is_directory(from, ec)) return false;
  fs::create_directories(to, ec);
  if (ec || !fs::is_directory(to, ec)) return false;
  bool ok = false;
  for (const fs::path& src : SortedEntries(from, ok)) {
    fs::path dst = to / src.filename();
    fs::file_status st = fs::symlink_status(src, ec);
    if (ec) return false;
    switch (st.type()) {
      case fs::file_type::symlink: {
        fs::path target = fs::read_symlink(src, ec);
        if (ec) return false;
        if (fs::symlink_status(dst, ec).type() != fs::file_type::not_found) fs::remove(dst, ec);
        fs::create_symlink(target, dst, ec);
        if (ec) return false;
        break;
      }
      case fs::file_type::directory:
        if (!CopyTree(src, dst)) return false;
        break;
      case fs::file_type::regular:
        fs::copy_file(src, dst, fs::copy_options::overwrite_existing, ec);
        if (ec) return false;
        break;
      default:
        return false;  // devices, pipes, sockets: nothing a project holds
    }
  }
  return ok;
}

bool DeleteTree(const fs::path& folder) {
  std::error_code ec;
  fs::file_status top = fs::symlink_status(folder, ec);
  if (ec || top.type() == fs::file_type::not_found) return false;
  if (top.type() == fs::file_type::symlink) return ::unlink(folder.c_str()) == 0;  // the link, not its target
  if (top.type() != fs::file_type::directory) return false;
  bool ok = false;
  for (const fs::path& p : SortedEntries(folder, ok)) {
    fs::file_status st = fs::symlink_status(p, ec);
    if (ec) return false;
    if (st.type() == fs::file_type::directory) {
      if (!DeleteTree(p)) return false;
    } else {
      if (st.type() != fs::file_type::symlink && IsReadOnly(p)) return false;
      if (::unlink(p.c_str()) != 0) return false;
    }
  }
  if (!ok) return false;
  return ::rmdir(folder.c_str()) == 0;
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

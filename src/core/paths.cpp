/*
 * Implements Shift-JIS aware path handling kept within the working folder. The byte scanners
 * (PairAt, Separators, SplitPath) step over double-byte pairs from the start of the string, so a
 * trail byte equal to '\' is never a separator. Resolve is the gate that FileExists, GetFileTimes,
 * DeleteFolderTree, ListFiles and FindLatestNumberedFile pass before touching the file system. It
 * refuses over-long paths and drive letters, checks absolute paths against the normalized working
 * folder by text, rebases them to a relative path and hands that to the platform resolver. The
 * remaining functions only edit or measure strings, with no lookup.
 */
#include "core/paths.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "platform/fs.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

// True when s[i] and s[i+1] form a lead/trail pair; the i + 1 < s.size() test keeps a lone lead
// byte at the end from reading past the string.
bool PairAt(std::string_view s, std::size_t i) {
  return i + 1 < s.size() && platform::IsSjisLead(static_cast<unsigned char>(s[i])) &&
         platform::IsSjisTrail(static_cast<unsigned char>(s[i + 1]));
}

// Positions of the '\' separators of s, classifying bytes from the start.
std::vector<std::size_t> Separators(std::string_view s) {
  std::vector<std::size_t> seps;
  for (std::size_t i = 0; i < s.size();) {
    // Skipping both bytes of a pair is what keeps a trail byte equal to '\' from being recorded as
    // a separator.
    if (PairAt(s, i)) {
      i += 2;
      continue;
    }
    if (s[i] == '\\') seps.push_back(i);
    ++i;
  }
  return seps;
}

bool EndsWithSeparator(std::string_view s) {
  // Uses the classified positions rather than s.back(), so a path ending in a double-byte
  // character whose trail byte is '\' does not count as ending in a separator.
  auto seps = Separators(s);
  return !seps.empty() && seps.back() + 1 == s.size();
}

// Splits at '\' and '/' separators (a '/' is never a trail byte).
std::vector<std::string> SplitPath(std::string_view s) {
  std::vector<std::string> parts;
  std::string cur;
  for (std::size_t i = 0; i < s.size();) {
    if (PairAt(s, i)) {
      cur.append(s.substr(i, 2));
      i += 2;
      continue;
    }
    if (s[i] == '\\' || s[i] == '/') {
      parts.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(s[i]);
    }
    ++i;
  }
  // The last component is pushed even when empty, so "a\" gives {"a", ""} and "" gives {""};
  // Normalize drops the empty ones.
  parts.push_back(std::move(cur));
  return parts;
}

// The components of a path after "." and ".." ("..", never above the root).
std::vector<std::string> Normalize(std::string_view s) {
  std::vector<std::string> out;
  for (auto& p : SplitPath(s)) {
    // Empty components come from leading, doubled or trailing separators, so "\a\\b\" and "a/b"
    // both normalize to {a, b}.
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      // A ".." at the root is ignored: "..\a" normalizes to {a}.
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(std::move(p));
  }
  return out;
}

// Upper-cases ASCII letters, leaving the second bytes of double-byte characters alone.
std::string UpperAscii(std::string s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    // This ++i plus the loop's ++i skips the trail byte, so a trail byte is never altered.
    if (PairAt(s, i)) {
      ++i;
      continue;
    }
    if (s[i] >= 'a' && s[i] <= 'z') s[i] = static_cast<char>(s[i] - 'a' + 'A');
  }
  return s;
}

bool HasDriveLetter(std::string_view p) {
  // Only an ASCII letter followed by ':' counts: "C:" qualifies, "1:" does not.
  return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// The working folder as a system path: Shift-JIS, '\'-led.
std::string WorkRootSjis() {
  std::string s = platform::Utf8ToSjis(platform::WorkRoot().string());
  // Slashes become '\' and trailing separators are cut (a lone "\" is kept), so the root splits
  // like the system paths it is compared with.
  std::replace(s.begin(), s.end(), '/', '\\');
  while (s.size() > 1 && s.back() == '\\') s.pop_back();
  return s;
}

// The real path of a system path; nullopt when it is too long, has a drive
// letter, or leads out of the working folder. Whether an absolute path lies
// in the working folder is judged by its text (".." applied, letter case
// ignored, as the system's paths are) before anything is looked up, so a
// name outside is never walked, listed or opened; what lies inside is then
// resolved from the working folder like a relative path.
std::optional<fs::path> Resolve(const std::string& path) {
  // Drive-letter paths are refused outright rather than compared, so only '\'- or '/'-led absolute
  // paths reach the root check below.
  if (path.size() > kMaxPathBytes || HasDriveLetter(path)) return std::nullopt;
  // Relative paths are not checked here; they are resolved from the data origin as given.
  if (!IsAbsolutePath(path)) return platform::ResolvePath(path, platform::PathOrigin::Data);
  const std::vector<std::string> root = Normalize(WorkRootSjis());
  const std::vector<std::string> target = Normalize(path);
  // The target needs at least the root's components, each matching case-insensitively; e.g. with
  // root components {A, B}, "\a\b\..\b\save" matches and leaves {save}, while "\a\c" does not.
  bool inside = target.size() >= root.size();
  for (std::size_t i = 0; inside && i < root.size(); ++i) inside = UpperAscii(root[i]) == UpperAscii(target[i]);
  if (!inside) {
    platform::RefuseNameOutside(path);
    return std::nullopt;
  }
  // The components past the root are rebuilt as ".\x\y" and resolved as a relative path; a target
  // equal to the root gives ".".
  std::string rest = ".";
  for (std::size_t i = root.size(); i < target.size(); ++i) rest += "\\" + target[i];
  return platform::ResolvePath(rest, platform::PathOrigin::Data);
}

}  // namespace

bool FileExists(const std::string& path) {
  auto p = Resolve(path);
  // A refused path counts as absent.
  return p && platform::Exists(*p);
}

// Outputs are written only after both resolution and the platform query succeed, so on false none
// are touched.
bool GetFileTimes(const std::string& path, FILETIME* created, FILETIME* accessed, FILETIME* written) {
  auto p = Resolve(path);
  if (!p) return false;
  auto t = platform::GetFileTimes(*p);
  if (!t) return false;
  if (created) *created = t->created;
  if (accessed) *accessed = t->accessed;
  if (written) *written = t->written;
  return true;
}

bool DeleteFolderTree(const std::string& folder) {
  auto p = Resolve(folder);
  if (!p) return false;
  // The working folder itself is refused by comparing the resolved path with the root after
  // lexical normalization, so the whole tree cannot be deleted through any spelling of it.
  if (p->lexically_normal() == platform::WorkRoot().lexically_normal()) return false;
  return platform::DeleteTree(*p);
}

bool ListFiles(std::vector<std::string>& out, const std::string& folder, const char* ext, bool* failed) {
  if (failed) *failed = false;
  std::string dir = folder;
  // A separator is added only when missing, so "save" becomes "save\" and entries come back as
  // "save\name".
  if (!EndsWithSeparator(dir)) dir += '\\';
  // A null ext gives the pattern "*.".
  std::string pattern = std::string("*.") + (ext ? ext : "");
  // The limit is applied to folder plus pattern together, though only the folder is resolved.
  if (dir.size() + pattern.size() > kMaxPathBytes) return false;
  auto p = Resolve(dir);
  if (!p) return false;
  auto names = platform::ListFolder(*p, pattern);
  if (!names) {
    // A missing folder holds nothing; one that is there could not be read.
    if (failed) *failed = platform::Exists(*p);
    return false;
  }
  // An empty listing returns false like no match, with *failed left false.
  if (names->empty()) return false;
  for (auto& n : *names) out.push_back(dir + n);
  return true;
}

bool IsAbsolutePath(std::string_view path) {
  // A '\' or '/' at the start, or a drive letter, makes a path absolute; "" is relative.
  return (!path.empty() && (path[0] == '\\' || path[0] == '/')) || HasDriveLetter(path);
}

bool MakeRelativePath(std::string& path, bool bStripDotSlash) {
  // Relative paths, "" included, succeed untouched.
  if (!IsAbsolutePath(path)) return true;
  if (HasDriveLetter(path) || path.size() > kMaxPathBytes) return false;
  std::vector<std::string> root = Normalize(WorkRootSjis());
  std::vector<std::string> target = Normalize(path);
  // common counts the leading components shared with the root, compared case-insensitively.
  std::size_t common = 0;
  while (common < root.size() && common < target.size() && UpperAscii(root[common]) == UpperAscii(target[common]))
    ++common;
  std::string result;
  // Inside the root the result starts ".\"; otherwise one "..\" per unshared root component. E.g.
  // with root {A, B}, "\a\b\c" gives ".\c" and "\a\d\e" gives "..\d\e".
  if (common == root.size()) {
    result = ".\\";
  } else {
    for (std::size_t i = common; i < root.size(); ++i) result += "..\\";
  }
  for (std::size_t i = common; i < target.size(); ++i) {
    result += target[i];
    if (i + 1 < target.size()) result += '\\';
  }
  // A trailing separator is kept only when some component follows the prefix.
  if (common < target.size() && EndsWithSeparator(path)) result += '\\';
  // The root itself gives "." rather than ".\".
  if (common == target.size() && result == ".\\") result = ".";
  // With bStripDotSlash, "\a\b\c" gives "c"; the root stays ".".
  if (bStripDotSlash && result.size() >= 2 && result[0] == '.' && result[1] == '\\') result.erase(0, 2);
  // Many "..\" segments can push the result over the limit; then false with path unchanged.
  if (result.size() > kMaxPathBytes) return false;
  path = result;
  return true;
}

void GetFileNamePart(std::string& path) {
  // Strings of 0 or 1 byte are left as they are.
  if (path.size() < 2) return;
  std::size_t start = 0;
  bool found = false;
  for (std::size_t sep : Separators(path)) {
    if (sep + 1 < path.size()) {  // the last byte is not examined
      start = sep + 1;
      found = true;
    }
  }
  // With no separator before the last byte the path stays whole: "a\" stays "a\".
  if (found) path.erase(0, start);
}

void CutToFolder(std::string& path) {
  auto seps = Separators(path);
  // No separator means no folder part, so "name" becomes "".
  if (seps.empty()) {
    path.clear();
    return;
  }
  // Cut just after the last real separator: "a\b\c" gives "a\b\".
  path.resize(seps.back() + 1);
}

bool ChangeExtension(std::string& out, const std::string& path, const char* ext) {
  out = path;
  // The last '.' anywhere in the path is taken, folder parts included.
  std::size_t dot = out.rfind('.');
  if (dot == std::string::npos) return false;
  if (ext) {
    // The dot is kept and ext appended: "a.txt" with "dat" gives "a.dat"; a null ext gives "a".
    out.resize(dot + 1);
    out += ext;
  } else {
    out.resize(dot);
  }
  return true;
}

bool RemoveExtension(std::string& path) {
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  path.resize(dot);
  return true;
}

bool GetExtension(std::string& out, const std::string& path) {
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  // A path ending in a dot gives an empty extension and true.
  out = path.substr(dot + 1);
  return true;
}

bool MakeNumberedCopyName(std::string& out, const std::string& path, int n) {
  // out is set first, so it holds path when there is no extension.
  out = path;
  std::string ext;
  if (!GetExtension(ext, path)) return false;
  std::string rest = path;
  RemoveExtension(rest);
  // E.g. "save.dat" with n = 2 gives "save (2).dat".
  out = rest + " (" + std::to_string(n) + ")." + ext;
  return true;
}

bool FindLatestNumberedFile(std::string& out, const std::string& path, const char* ext, bool* failed) {
  if (failed) *failed = false;
  std::string base;
  // Without a dot the path itself is the base.
  if (!ChangeExtension(base, path, ext)) base = path;
  // One listing of the folder instead of a thousand look-ups.
  auto seps = Separators(base);
  // base is split at its last real separator into the folder to list and the name to match; a bare
  // name gives an empty folder string.
  std::string folder = seps.empty() ? std::string() : base.substr(0, seps.back() + 1);
  std::string name = seps.empty() ? base : base.substr(seps.back() + 1);
  auto dir = Resolve(folder);
  if (!dir) return false;
  // The listing only narrows the candidates; the exact three-digit names are checked below.
  const auto names = platform::ListFolder(*dir, name + "_???");
  if (!names) {
    if (failed) *failed = platform::Exists(*dir);
    return false;
  }
  std::unordered_set<std::string> present;
  // Names are upper-cased so the lookup ignores ASCII case.
  for (const auto& n : *names) present.insert(UpperAscii(n));
  if (present.empty()) return false;
  const std::string upperName = UpperAscii(name);
  // Counting down makes the first hit the highest; e.g. with "SAVE_007" and "SAVE_012" listed, out
  // becomes base + "_012".
  for (int n = 999; n >= 0; --n) {
    char digits[4] = {static_cast<char>('0' + n / 100), static_cast<char>('0' + n / 10 % 10),
                      static_cast<char>('0' + n % 10), 0};
    // out keeps the caller's spelling of base, not the listed name's case.
    std::string candidate = base + "_" + digits;
    // Every candidate has the same length, so one over the limit means none would fit.
    if (candidate.size() > kMaxPathBytes) return false;
    if (present.count(upperName + "_" + digits)) {
      out = candidate;
      return true;
    }
  }
  return false;
}

bool IsDbcsPair(const char* p) {
  // p[1] is read only after p[0] is a lead byte, and a NUL there makes no pair.
  return platform::IsSjisLead(static_cast<unsigned char>(p[0])) && p[1] != '\0' &&
         platform::IsSjisTrail(static_cast<unsigned char>(p[1]));
}

// E.g. "ab\n" followed by one double-byte pair counts 3.
int CountChars(std::string_view s) {
  int count = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (PairAt(s, i)) {
      ++count;
      i += 2;
      continue;
    }
    if (s[i] != '\n') ++count;
    ++i;
  }
  return count;
}


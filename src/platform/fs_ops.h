// File operations of the system on real paths (after ResolvePath): file
// times in the Windows format the data stores, existence, wildcard listing in
// a stable order, folder copy and tree delete that never leave the tree.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"

namespace platform {

// 100-nanosecond intervals since 1601-01-01 (UTC).
using FileTime = std::uint64_t;

struct FileTimes {
  FileTime created = 0;  // birth time where the file system keeps it, else the write time
  FileTime accessed = 0;
  FileTime written = 0;
};

FileTime UnixToFileTime(std::int64_t seconds, std::uint32_t nanoseconds);

// The three times of a regular file; nullopt when it cannot be opened for
// reading (as OpenForReading opens) or is no regular file.
std::optional<FileTimes> GetFileTimes(const std::filesystem::path& path);

// Whether anything (file, folder, link) has this name. In the working
// folder the way to it is walked by the opener (a link on the way that leads
// out means nothing is there); nothing is reported.
bool Exists(const std::filesystem::path& path);
// Whether the path leads to a folder (walked as Exists walks it, a link in
// the name's own place followed only inside the working folder).
bool IsFolder(const std::filesystem::path& path);

// Whether a Shift-JIS name matches a wildcard pattern ('*' any run, '?' one
// character), ignoring ASCII case.
bool MatchWildcard(std::string_view sjisPattern, std::string_view sjisName);

// The Shift-JIS names of the entries of a folder (folders included, "." and
// "..", and the temporary files of atomic writes, never) that match the
// pattern, sorted by their upper-cased names so the order does not depend on
// the file system. nullopt when the folder cannot be opened or listed to its
// end: a listing that failed is no empty folder.
std::optional<std::vector<std::string>> ListFolder(const std::filesystem::path& folder, std::string_view sjisPattern);

// An entry of a folder and what it names: a link as the opener follows it.
struct FolderEntry {
  std::string name;  // Shift-JIS
  PathKind kind = PathKind::Missing;
};
// Every entry of a folder ("." and "..", and the temporary files of atomic
// writes, never), sorted as ListFolder sorts, each with its kind taken by one
// look from the folder's own handle; a link is followed by the opener from
// the folder listed, and one that leads out of the working folder or nowhere
// is left out (told as the opener tells it), and so is a name the Shift-JIS
// text cannot hold. nullopt when the folder cannot be opened or listed to its
// end.
std::optional<std::vector<FolderEntry>> ListFolderEntries(const std::filesystem::path& folder);

// Copies a folder with everything in it into `to` (created when missing;
// existing files are replaced, with the source's mode). Links are copied as
// links. False at the first failure (what was copied stays), at an entry
// that is neither file, folder nor link, at a folder that cannot be listed
// to its end, and before a folder deeper than DeleteTree reaches would be
// made (so that DeleteTree can always remove what a failed copy left).
// Nothing is followed on the way:
// `to` is made in its parent as reached without links, everything below it
// through the folders as made, so a link swapped in for a folder while the
// copy runs is never written through.
bool CopyTree(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies a folder with everything in it, as CopyTree does, to `to`, which
// is not there yet, in one step: the copy is made in a folder of its own
// beside `to` (".NAME.copy", locked while it is filled) and takes its name
// only once it is whole (by a plain rename, once nothing has that name,
// where the file system takes no rename flags). A copy that fails removes
// its folder again; one cut short with its process (killed, or the machine
// stopped) leaves that folder, never a part of a copy at `to`, and
// RemoveInterruptedCopy removes it later. False when the copy failed or
// something is at `to` by then.
bool CopyTreeAsNew(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes the folder that a copy to `to` by CopyTreeAsNew left when it was
// cut short (no copy holds it now); its name when there was one and it is
// gone. Nothing else is touched: no folder of another name, nor a link or
// file of that name.
std::optional<std::string> RemoveInterruptedCopy(const std::filesystem::path& to);

// Deletes a folder and everything in it, in listing order, walking down
// without following links: a link is removed itself, never what it points
// to, and a link on the way to the folder refuses it. A read-only file stops
// the walk (false, what was deleted stays deleted) unless readOnly is
// Remove. False when the folder does not exist, cannot be listed to its
// end, or holds folders deeper than a copy makes them.
enum class ReadOnlyFiles { Stop, Remove };
bool DeleteTree(const std::filesystem::path& folder, ReadOnlyFiles readOnly = ReadOnlyFiles::Stop);

// Creates one folder; true when it exists afterwards. In the working folder
// it is made in its parent as reached without links (a link on the way is
// reported and refuses it), never through one.
bool CreateFolder(const std::filesystem::path& folder);

}  // namespace platform

// Files of the system: one resolver from a stored Windows-style path
// (backslashes, any case, Shift-JIS names) to a real path, and the file
// operations the system needs on top of it.
//
// In the working folder every operation (the resolver's look-ups too) opens
// its path the same way: from the folder's own handle one component at a
// time, the kernel following no link on the way (fs_opener.h). A link met
// there is followed by the opener itself, only to a place in the working
// folder, or refused; nothing hands a whole path of the working folder to a
// system call. Paths the user gave outside it are used as they are.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Where a path comes from. Paths from data (and the system's own relative
// paths) are confined to the working folder; paths the user gave (command
// line, file dialogs) may be absolute.
enum class PathOrigin { Data, User };

// The working folder every relative path is taken against. Defaults to the
// current directory at first use.
void SetWorkRoot(const std::filesystem::path& root);
std::filesystem::path WorkRoot();

// The game folder is someone else's download: what it holds must not lead
// the player out of it. Everything read through the working folder must lie
// inside it once links are followed, and nothing is written, replaced or
// removed there through a link. What the guard turns away is told through
// this hook, once per kind and path in a run (the report installs it); the
// path is Shift-JIS, relative to the working folder, with '\' separators.
enum class GuardRefusal {
  LinkOutside,     // a link that leads out of the working folder (or nowhere)
  NotRegularFile,  // a pipe, device or socket where a file is read
  LinkOnWritePath, // a link in a folder on the way of a write
  NameOutside,     // a name from data that is absolute or climbs out with ".."
  CannotOpen,      // a file or folder that could not be opened for a reason
                   // of its own (error: its errno)
};
using GuardReporter = std::function<void(GuardRefusal kind, const std::string& sjisPath, int error)>;
void SetGuardReporter(GuardReporter reporter);

// Whether a real path lies in the working folder (as given, or after its
// own links are resolved), judged by its text.
bool InWorkRoot(const std::filesystem::path& path);

// Resolves a Shift-JIS path with '\' or '/' separators. Each component in
// the working folder is matched case-insensitively against what exists;
// missing components are kept as given (for files about to be created).
// Refused (nullopt): a drive letter, an absolute path from data, ".." that
// climbs out of the working folder (both reported for data, before anything
// is looked up), and, for a path in the working folder, a link on the way
// that leads out of it (reported). An absolute path the user gave that lies
// outside the working folder is taken with its names as they are: no folder
// outside is listed to match their case.
std::optional<std::filesystem::path> ResolvePath(std::string_view sjisPath,
                                                 PathOrigin origin = PathOrigin::Data);

// What a path names, links followed as the opener follows them (a link
// that leads nowhere names nothing).
enum class PathKind { Missing, File, Folder, Other };
struct ResolvedPath {
  std::filesystem::path path;
  PathKind kind = PathKind::Missing;
};
// ResolvePath, telling also what the path names, from the same walk: a name
// typed or chosen is classified once.
std::optional<ResolvedPath> ResolvePathKind(std::string_view sjisPath, PathOrigin origin = PathOrigin::Data);
// What a real path names (walked as ResolvePath walks it; a path outside
// the working folder looked at as it is).
PathKind KindOfPath(const std::filesystem::path& path);

// Tells the guard that a name from data was refused, unresolved, for leading
// out of the working folder (reported once per name, as given).
void RefuseNameOutside(std::string_view sjisName);

// Opens a file for reading without ever blocking on it, and never as a
// controlling terminal: in the working folder only a regular file opens (a
// pipe, device or socket is reported and counts as missing; what it is is
// looked at before it is opened, so no driver sees an open); a path the user
// gave outside it may be a pipe and is then read as a stream. -1 when it
// cannot be opened.
int OpenForReading(const std::filesystem::path& path);

// Reads a whole file, refusing files larger than maxBytes (opened as
// OpenForReading does); *tooLarge tells a refusal for the size apart from a
// file that cannot be opened or read.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path,
                                                       std::size_t maxBytes, bool* tooLarge = nullptr);
// The same into `into` (false on failure), reusing its storage: a caller that
// reads file after file into one buffer touches no fresh memory for them.
bool ReadWholeFileInto(const std::filesystem::path& path, std::size_t maxBytes, std::vector<std::uint8_t>& into,
                       bool* tooLarge = nullptr);

// Reads a whole file named by a Shift-JIS path, resolved (as ResolvePath
// does) and opened in one walk, so that what is read is what was resolved.
// Read: data holds the file. Missing: nothing of that name (a missing folder
// on the way, a link that leads nowhere). Refused: the path leads out of the
// working folder (told as ResolvePath tells it). NotAFile: a folder, pipe or
// device (a pipe or device in the working folder is told). TooLarge: more
// than maxBytes. Failed: it could not be opened or read to its end.
enum class ReadOutcome { Read, Missing, Refused, NotAFile, TooLarge, Failed };
ReadOutcome ReadFileByName(std::string_view sjisPath, PathOrigin origin, std::size_t maxBytes,
                           std::vector<std::uint8_t>& data);

// Opens a folder for listing its names. In the working folder it is
// reached by the opener, links followed only inside, and the very folder
// reached is opened (a link swapped in after the path was resolved that
// leads out is reported, and nothing outside is opened). -1 when it cannot
// be opened.
int OpenFolderForListing(const std::filesystem::path& folder);

// Opens a folder for the *at() calls. In the working folder it is walked
// from there one component at a time without following links: a link on the
// way refuses it (reported). -1 when it cannot be opened.
int OpenFolderForWriting(const std::filesystem::path& folder);

// Opens a file for writing (O_WRONLY), never through a link, never a pipe or
// device, and never a file that has other names (a hard link shares its
// content with a file elsewhere). Create: a new empty file is put in place
// (made under a temporary name and renamed over the name). Append: an
// existing file of its own opens, positioned at its end; a missing file does
// not. In both, whatever stands in the file's place and is no file of its own
// (a link, pipe or device, a file with more than one link) is replaced by a
// new empty file, and *replaced says what it was. -1 on failure.
enum class WriteOpen { Create, Append };
enum class Replaced {
  Nothing,
  Special,     // a symbolic link, pipe, device or socket
  SharedFile,  // a regular file with more than one link
};
int OpenForWriting(const std::filesystem::path& path, WriteOpen how, Replaced* replaced = nullptr);

// Replaces a file's content atomically: a temporary file in the same folder
// is written, checked, flushed and renamed over the target, so a failure
// leaves the previous file whole. In the working folder the target's folder
// is reached without links, and a link, pipe or device in the target's place
// is replaced, never written through. Elsewhere (a path the user gave), a
// target that exists but is no regular file (a device) is written in place.
// A target marked read-only is refused. On failure returns false and
// describes the cause in *error. With SavedMode::ReadOnly the new file is
// marked read-only before it takes the target's name (through the very
// folder it is written in); a mark that failed leaves the file saved,
// writable, and *marked false.
enum class SavedMode { Writable, ReadOnly };
bool WriteFileAtomic(const std::filesystem::path& target, const void* data, std::size_t size,
                     std::string* error = nullptr, SavedMode mode = SavedMode::Writable, bool* marked = nullptr);

// The temporary file of an atomic write of `target` is ".<name>.tmp<pid>_<n>"
// in the target's folder. Such a name (Shift-JIS or UTF-8) is recognised
// here: listings skip it, and nothing reads it as data.
bool IsAtomicWriteTemporary(std::string_view fileName);
// Removes the temporary files of atomic writes in a folder and the folders
// below it whose writing process is gone (a save killed in its write
// window): regular files of that name only, never through a link. The names
// of the removed files, relative to the folder.
// With below false only the folder itself is swept (the game folder, where
// the report is written).
std::vector<std::string> RemoveStaleTemporaries(const std::filesystem::path& folder, bool below = true);

// Read-only emulation. The process may run as root, which ignores file
// modes, so the system checks the owner's write bit itself.
bool IsReadOnly(const std::filesystem::path& path);
// SetReadOnly changes a file or folder itself, never what a link in its
// place names, nor, in the working folder, a file that has other names. In
// the working folder its folder is reached as for a write: a link on the way
// (one swapped in after the path was resolved) refuses it and is reported.
bool SetReadOnly(const std::filesystem::path& path, bool readOnly);

}  // namespace platform

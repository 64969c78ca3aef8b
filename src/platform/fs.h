// Files of the system: one resolver from a stored Windows-style path
// (backslashes, any case, Shift-JIS names) to a real path, and the file
// operations the system needs on top of it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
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

// Resolves a Shift-JIS path with '\' or '/' separators. Each component is
// matched case-insensitively against what exists; missing components are
// kept as given (for files about to be created). Refused (nullopt): a drive
// letter, an absolute path from data, or ".." that climbs out of the
// working folder.
std::optional<std::filesystem::path> ResolvePath(std::string_view sjisPath,
                                                 PathOrigin origin = PathOrigin::Data);

// Reads a whole file, refusing files larger than maxBytes.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path,
                                                       std::size_t maxBytes);

// Replaces a file's content atomically: a temporary file in the same folder
// is written, checked, flushed and renamed over the target, so a failure
// leaves the previous file whole. A target that exists but is no regular
// file (a device) is written in place. A target marked read-only is refused.
// On failure returns false and describes the cause in *error.
bool WriteFileAtomic(const std::filesystem::path& target, const void* data, std::size_t size,
                     std::string* error = nullptr);

// The temporary file of an atomic write of `target` is ".<name>.tmp<pid>_<n>"
// in the target's folder. Such a name (Shift-JIS or UTF-8) is recognised
// here: listings skip it, and nothing reads it as data.
bool IsAtomicWriteTemporary(std::string_view fileName);
// Removes the temporary files of atomic writes in a folder and the folders
// below it whose writing process is gone (a save killed in its write
// window). The names of the removed files, relative to the folder.
std::vector<std::string> RemoveStaleTemporaries(const std::filesystem::path& folder);

// Read-only emulation. The process may run as root, which ignores file
// modes, so the system checks the owner's write bit itself.
bool IsReadOnly(const std::filesystem::path& path);
bool SetReadOnly(const std::filesystem::path& path, bool readOnly);

namespace testing {
// Makes the next n atomic writes fail as a full disk would (tests only).
void FailNextWrites(int n);
}  // namespace testing

}  // namespace platform

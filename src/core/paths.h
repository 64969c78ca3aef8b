// Path and text helpers over Windows-style paths in Shift-JIS: existence and
// times of files, listing, tree delete, relative and absolute paths, name,
// folder and extension parts, numbered file versions, character counts.
//
// Paths use '\' and are relative to the working folder; absolute paths start
// with '\' and name a place inside it. A path longer than 259 bytes is
// refused (never cut). Double-byte characters are classified from the start
// of the string, so a '\' that is the second byte of one is never taken as a
// separator and a real separator after such a character is always found.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs_ops.h"
#include "platform/messages.h"

// The longest path the system handles, in bytes without the NUL.
inline constexpr std::size_t kMaxPathBytes = 259;

using FILETIME = platform::FileTime;

// Files and folders.
bool FileExists(const std::string& path);
// Any of the outputs may be null; false when the file cannot be opened.
bool GetFileTimes(const std::string& path, FILETIME* created, FILETIME* accessed, FILETIME* written);
// Deletes a folder and everything in it (links removed, never followed);
// stops with false at the first entry that cannot be deleted, such as a
// read-only file. False for a missing folder and for the working folder itself.
bool DeleteFolderTree(const std::string& folder);
// Appends folder\name for every entry matching *.ext (folders included), in
// a stable sorted order; false when nothing matches. out is not cleared.
// *failed tells a folder that is there but could not be listed (false is
// then no empty folder).
bool ListFiles(std::vector<std::string>& out, const std::string& folder, const char* ext, bool* failed = nullptr);

// Paths.
bool IsAbsolutePath(std::string_view path);
// An absolute path becomes relative to the working folder ("..\" where it
// leaves it, ".\" inside it; the ".\" dropped with bStripDotSlash). A
// relative path is left alone. False (unchanged) for another drive.
bool MakeRelativePath(std::string& path, bool bStripDotSlash);
// Keeps only the text after the last separator; the last byte is never taken
// as one, so "a\b\" gives "b\".
void GetFileNamePart(std::string& path);
// Keeps the folder part with its final '\'; "" when there is no separator.
void CutToFolder(std::string& path);
// out = path with everything after its last '.' replaced by ext (or, with a
// null ext, the dot removed too). False when path has no dot (out = path).
bool ChangeExtension(std::string& out, const std::string& path, const char* ext);
bool RemoveExtension(std::string& path);
bool GetExtension(std::string& out, const std::string& path);
// "%s (%d).%s" from path without its extension, n and the extension.
bool MakeNumberedCopyName(std::string& out, const std::string& path, int n);
// The highest existing numbered version base_nnn (999 down to 000) of path
// with its extension replaced by ext. False (out unchanged) when none exists;
// *failed tells a folder that is there but could not be listed.
bool FindLatestNumberedFile(std::string& out, const std::string& path, const char* ext, bool* failed = nullptr);

// Text.
// p[0] is a lead byte and p[1] a trail byte.
bool IsDbcsPair(const char* p);
// Characters of a text: a double-byte pair counts 1, a line feed 0, any other byte 1.
int CountChars(std::string_view s);

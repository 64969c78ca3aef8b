// The fixed places of the project's and the user's files: the path table,
// the file-kind tags, the folders start-up makes sure exist, and the first
// start's copy of the factory data.
#pragma once
#include <array>
#include <optional>
#include <string>

#include "platform/messages.h"

// Paths relative to the working folder, read by index (the ranking folders
// 43 to 45 by play kind, so the order matters). Filled before main; read them
// only from code that runs after main has started.
extern const std::array<std::string, 56> PathTable;
// Kind tags of the system's own file types: "cpalx", "levx", "palx", "rcdx", "rkg".
extern const std::array<std::string, 5> FileKindTable;
// The folders start-up creates, in order; null-terminated.
extern const char* const FolderList[];

// Creates every folder of FolderList that is missing (through the resolver,
// so an existing folder in another case is reused); existing ones and their
// contents are left alone, and no result is checked. Each is made in its
// parent as reached from the game folder without following a link, so a
// link swapped in after the check makes nothing outside.
void CreateFolderList();

// Makes sure the project folder "data" exists: when it is missing and
// "default" exists, asks the user and copies "default" whole to "data".
// False when "default" is missing, the user says no, or the copy fails (the
// partial copy is then deleted).
bool CreateDefaultData(platform::WindowHandle owner);
// Removes the folder beside "data" that a first start's copy left when it
// was cut short (a kill, the machine stopped), unless a copy holds it; its
// name (UTF-8) when there was one. Folders of other names are left alone.
std::optional<std::string> RemoveInterruptedDefaultCopy();

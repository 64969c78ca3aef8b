// Shows a file in the desktop's file manager: the file manager's D-Bus
// interface (org.freedesktop.FileManager1 ShowItems, called through gdbus),
// falling back to xdg-open on the file's folder. Programs are started
// directly (never through a shell) and not waited for by the caller.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace ui {

// The commands tried in order for an absolute UTF-8 path.
std::vector<std::vector<std::string>> FileBrowserCommands(const std::string& absoluteUtf8Path);
// "file://" URI of an absolute path, with the bytes outside the unreserved
// set percent-encoded.
std::string FileUri(const std::string& absoluteUtf8Path);

// Runs the commands: true when one was started. There is none by default
// (headless runs start nothing); the shell installs SpawnFileBrowser for a
// real window.
using FileBrowserLauncher = std::function<bool(const std::vector<std::vector<std::string>>& commands)>;
void SetFileBrowserLauncher(FileBrowserLauncher launcher);
// Starts the first command with posix_spawn on a waiting thread; when it
// fails (not found, non-zero exit) the next one is started.
bool SpawnFileBrowser(const std::vector<std::vector<std::string>>& commands);

// The file browser with one file selected (a Shift-JIS path under the working folder).
void OpenExplorerSelect(const std::string& sjisPath);

}  // namespace ui

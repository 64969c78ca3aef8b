// The report file "Report_Game.txt", the debug log (switched off), error
// boxes and the fatal path. Texts are Shift-JIS; every line of the report is
// one open, append and close, so nothing written before a crash is lost.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/messages.h"

// The fatal-quit flag: 0 at start, set to 1 by every fatal path, never cleared.
extern std::atomic<std::int32_t> g_bQuit;
// The main window, target of the fatal path's WM_CLOSE. 0 until the shell sets it.
extern std::atomic<platform::WindowHandle> g_hMainWnd;

// Control bytes (below 0x20, and 0x7F) as \xNN; Shift-JIS text is kept.
std::string EscapeControlBytes(std::string_view text);

// printf-style formatting into a std::string.
void FormatString(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Report file. A line is one event: control bytes of the text a line shows
// (a %s or %c argument, a whole ReportPuts text) are written as \xNN, so a
// name from a game's data cannot break a line or start a forged one (the
// system's own formats keep theirs).
// ReportCreate makes the file anew; a link, a special file or a file with
// other names (a hard link) in its place is replaced (with a line saying
// so), never written through. A line appended later does the same.
bool ReportCreate(const char* path);
bool ReportPuts(const char* text);
bool ReportPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool ReportPrintfBoth(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool ReportErrorBox(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Why a file could not be read, as the report's line about it says (both
// Shift-JIS; the path as the report shows it). A refused start adds it to
// what it tells the user: FileTroubleOf gives the reason noted last for the
// path or for a folder on its way ("" when none). Each read of a record file
// begins by forgetting the reason noted before.
void NoteFileTrouble(const std::string& path, const std::string& why);
void ForgetFileTrouble();
std::string FileTroubleOf(const std::string& path);

// Debug log: writes nothing while its switch is off (the system never turns it on).
void SetEcLogPath(int bEnable, const char* path);
void EcLogPuts(const char* text);
void EcLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes the line to the debug log and the report, raises the quit flag and
// asks the window to close.
void EcLogFatal(platform::WindowHandle hwnd, const char* format, ...) __attribute__((format(printf, 2, 3)));
void DebugErrorBox(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Message boxes.
int ShowMessageBox(const char* text, const char* caption, std::uint32_t type);
void ErrorBoxPuts(const char* text);
void ErrorBox(const char* format, ...) __attribute__((format(printf, 1, 2)));

// While the graphics layer runs full screen it shows boxes itself; it
// installs this handler then (empty: the host's ordinary box).
using FullScreenBoxHandler = std::function<int(const std::string& text, const std::string& caption, std::uint32_t type)>;
void SetFullScreenBoxHandler(FullScreenBoxHandler handler);

// Fatal path: report the line, raise the quit flag, post WM_CLOSE to the main window.
void FatalReport(const std::string& line);
// Raises the quit flag and posts WM_CLOSE to the main window.
void RequestFatalClose();
// "メモリが不足しています！" as a report line and an error box, then the
// fatal close (every failed allocation ends the program this way).
void OutOfMemoryExit();

#include "core/report.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/fs.h"
#include "platform/host.h"

std::atomic<std::int32_t> g_bQuit{0};
std::atomic<platform::WindowHandle> g_hMainWnd{0};

namespace {

std::mutex g_reportMutex;
std::string g_reportPath;
std::string g_ecLogPath;
int g_ecLogOn = 0;
FullScreenBoxHandler g_fullScreenBox;
std::mutex g_boxMutex;

std::string VFormat(const char* format, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  char buf[1024];
  int n = std::vsnprintf(buf, sizeof buf, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, ap);
  out.resize(static_cast<size_t>(n));
  return out;
}

// Appends one line (CR LF, as the system's text files end their lines).
bool AppendLine(const std::string& path, const std::string& text) {
  if (path.empty()) return false;
  auto real = platform::ResolvePath(path, platform::PathOrigin::User);
  if (!real) return false;
  FILE* f = std::fopen(real->c_str(), "r+b");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  ok = ok && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = ok && std::fwrite("\r\n", 1, 2, f) == 2;
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

bool ReportLine(const std::string& text) {
  std::lock_guard lock(g_reportMutex);
  return AppendLine(g_reportPath, text);
}

void EcLine(const std::string& text) {
  std::string path;
  {
    std::lock_guard lock(g_reportMutex);
    if (!g_ecLogOn) return;
    path = g_ecLogPath;
  }
  AppendLine(path, text);
}

}  // namespace

void FormatString(std::string& out, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  out = VFormat(format, ap);
  va_end(ap);
}

std::string Format(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = VFormat(format, ap);
  va_end(ap);
  return s;
}

bool ReportCreate(const char* path) {
  if (!path || !*path) return false;
  auto real = platform::ResolvePath(path, platform::PathOrigin::User);
  if (!real) return false;
  FILE* f = std::fopen(real->c_str(), "wb");
  if (!f) return false;
  if (std::fclose(f) != 0) return false;
  std::lock_guard lock(g_reportMutex);
  g_reportPath = path;
  return true;
}

const std::string& ReportPath() { return g_reportPath; }

bool ReportPuts(const char* text) { return ReportLine(text ? text : ""); }

bool ReportPrintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = VFormat(format, ap);
  va_end(ap);
  return ReportLine(s);
}

bool ReportPrintfBoth(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = VFormat(format, ap);
  va_end(ap);
  if (!ReportLine(s)) return false;
  EcLine(s);
  return true;
}

bool ReportErrorBox(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = VFormat(format, ap);
  va_end(ap);
  bool ok = ReportLine(s);
  if (ok) EcLine(s);
  // The box is shown even when the line could not be written: a failure the
  // user must see is never silent.
  ErrorBoxPuts(s.c_str());
  return ok;
}

void SetEcLogPath(int bEnable, const char* path) {
  std::lock_guard lock(g_reportMutex);
  g_ecLogOn = bEnable;
  g_ecLogPath = path ? path : "";
}

void EcLogPuts(const char* text) { EcLine(text ? text : ""); }
void EcLogWrite(const char* text) { EcLine(text ? text : ""); }

void EcLogPrintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = VFormat(format, ap);
  va_end(ap);
  EcLine(s);
}

void EcLogFatal(platform::WindowHandle hwnd, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = VFormat(format, ap);
  va_end(ap);
  EcLine(s);
  ReportLine(s);  // a fatal close is never silent
  g_bQuit.store(1);
  platform::CurrentHost().PostWindowMessage({hwnd, platform::WM_CLOSE, 0, 0});
}

void DebugErrorBox(const char* format, ...) {
  {
    std::lock_guard lock(g_reportMutex);
    if (!g_ecLogOn) return;
  }
  va_list ap;
  va_start(ap, format);
  std::string s = VFormat(format, ap);
  va_end(ap);
  ErrorBoxPuts(s.c_str());
}

void SetFullScreenBoxHandler(FullScreenBoxHandler handler) {
  std::lock_guard lock(g_boxMutex);
  g_fullScreenBox = std::move(handler);
}

int ShowMessageBox(const char* text, const char* caption, std::uint32_t type) {
  FullScreenBoxHandler handler;
  {
    std::lock_guard lock(g_boxMutex);
    handler = g_fullScreenBox;
  }
  std::string t = text ? text : "";
  std::string c = caption ? caption : "";
  if (handler) return handler(t, c, type);
  return platform::CurrentHost().MessageBox(g_hMainWnd.load(), t, c, type);
}

void ErrorBoxPuts(const char* text) { ShowMessageBox(text, "エラー", platform::MB_OK); }

void ErrorBox(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = VFormat(format, ap);
  va_end(ap);
  ErrorBoxPuts(s.c_str());
}

void RequestFatalClose() {
  g_bQuit.store(1);
  platform::CurrentHost().PostWindowMessage({g_hMainWnd.load(), platform::WM_CLOSE, 0, 0});
}

void FatalReport(const std::string& line) {
  EcLine(line);
  ReportLine(line);
  RequestFatalClose();
}

void OutOfMemoryExit() {
  // The report keeps the reason as well: a run without a screen shows no box.
  ReportLine("メモリが不足しています！");
  ErrorBoxPuts("メモリが不足しています！");
  RequestFatalClose();
}

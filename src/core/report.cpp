#include "core/report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>

#include "core/paths.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/text.h"

std::atomic<std::int32_t> g_bQuit{0};
std::atomic<platform::WindowHandle> g_hMainWnd{0};

namespace {

// Recursive: a line may tell of a guard refusal met while writing another.
std::recursive_mutex g_reportMutex;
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

// One conversion of a printf format, formatted alone.
template <typename T>
void AppendOne(std::string& out, const std::string& spec, T value) {
  char buf[256];
  int n = std::snprintf(buf, sizeof buf, spec.c_str(), value);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof buf) {
    out.append(buf, static_cast<std::size_t>(n));
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), spec.c_str(), value);
  out.append(big.data(), static_cast<std::size_t>(n));
}

// Formats like vsnprintf, but the text of every %s and %c argument (names
// and texts from a game's data, mostly) goes in with its control bytes
// escaped, so that a game's text cannot start a report line of its own. The
// format's own text, line feeds included, is the system's and stays.
std::string VFormatEscaped(const char* format, va_list ap) {
  std::string out;
  va_list args;
  va_copy(args, ap);
  for (const char* p = format; *p;) {
    if (*p != '%') {
      out.push_back(*p++);
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out.push_back('%');
      ++p;
      continue;
    }
    std::string spec = "%";
    bool left = false;
    while (*p && std::strchr("-+ #0'", *p)) {
      if (*p == '-') left = true;
      spec.push_back(*p++);
    }
    int width = -1;
    if (*p == '*') {
      width = va_arg(args, int);
      if (width < 0) {
        left = true;
        width = -width;
        spec.push_back('-');
      }
      spec += std::to_string(width);
      ++p;
    } else {
      if (std::isdigit(static_cast<unsigned char>(*p))) width = 0;
      while (std::isdigit(static_cast<unsigned char>(*p))) {
        width = width * 10 + (*p - '0');
        spec.push_back(*p++);
      }
    }
    int precision = -1;
    if (*p == '.') {
      ++p;
      precision = 0;
      if (*p == '*') {
        precision = va_arg(args, int);
        ++p;
      } else {
        while (std::isdigit(static_cast<unsigned char>(*p))) precision = precision * 10 + (*p++ - '0');
      }
      if (precision >= 0) spec += "." + std::to_string(precision);
    }
    std::string length;
    while (*p && std::strchr("hlLqjzt", *p)) length.push_back(*p++);
    const char conv = *p;
    if (!conv) {
      out.append(start);  // a format cut off inside a conversion: as written
      break;
    }
    ++p;
    spec += length;
    spec.push_back(conv);
    switch (conv) {
      case 'd':
      case 'i':
        if (length == "l") AppendOne(out, spec, va_arg(args, long));
        else if (length == "ll" || length == "q") AppendOne(out, spec, va_arg(args, long long));
        else if (length == "j") AppendOne(out, spec, va_arg(args, intmax_t));
        else if (length == "z" || length == "t") AppendOne(out, spec, va_arg(args, ptrdiff_t));
        else AppendOne(out, spec, va_arg(args, int));
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        if (length == "l") AppendOne(out, spec, va_arg(args, unsigned long));
        else if (length == "ll" || length == "q") AppendOne(out, spec, va_arg(args, unsigned long long));
        else if (length == "j") AppendOne(out, spec, va_arg(args, uintmax_t));
        else if (length == "z" || length == "t") AppendOne(out, spec, va_arg(args, size_t));
        else AppendOne(out, spec, va_arg(args, unsigned int));
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (length == "L") AppendOne(out, spec, va_arg(args, long double));
        else AppendOne(out, spec, va_arg(args, double));
        break;
      case 'p':
        AppendOne(out, spec, va_arg(args, void*));
        break;
      case 'n':
        (void)va_arg(args, void*);  // writes nothing back
        break;
      case 'c':
      case 's': {
        std::string text;
        if (conv == 'c') {
          text.push_back(static_cast<char>(va_arg(args, int)));
        } else {
          const char* str = va_arg(args, const char*);
          if (!str) str = "(null)";
          text = precision >= 0 ? std::string(str, strnlen(str, static_cast<std::size_t>(precision))) : str;
        }
        text = EscapeControlBytes(text);
        const std::size_t pad = width > 0 && static_cast<std::size_t>(width) > text.size()
                                    ? static_cast<std::size_t>(width) - text.size()
                                    : 0;
        if (!left) out.append(pad, ' ');
        out += text;
        if (left) out.append(pad, ' ');
        break;
      }
      default:
        out.append(start, p);  // an unknown conversion: as written
        break;
    }
  }
  va_end(args);
  return out;
}

// The real path of the report (or debug log) and its name: the folder is
// resolved, the file itself is never followed.
std::optional<std::filesystem::path> RealFilePath(const std::string& path) {
  std::string folder = path;
  CutToFolder(folder);
  std::string name = path;
  GetFileNamePart(name);
  if (name.empty() || name.back() == '\\' || name.back() == '/') return std::nullopt;
  auto dir = platform::ResolvePath(folder.empty() ? std::string(".") : folder, platform::PathOrigin::User);
  if (!dir) return std::nullopt;
  return *dir / platform::SjisToUtf8(name);
}

// The line telling that a file of the player's was replaced, not written
// through (empty when nothing was).
std::string ReplacedLine(const std::string& path, platform::Replaced replaced) {
  std::string name = path;
  GetFileNamePart(name);
  name = EscapeControlBytes(name);
  switch (replaced) {
    case platform::Replaced::Nothing:
      break;
    case platform::Replaced::Special:
      return name + " : リンクか特殊なファイルだったので置き換えました (replaced, not written through)";
    case platform::Replaced::SharedFile:
      return name + " : ほかの場所にも名前があるファイルだったので置き換えました (a file with other links: replaced, not written through)";
  }
  return {};
}

// Appends one line (CR LF, as the system's text files end their lines). A
// file that is no file of the player's own (a link, a file with other names)
// is replaced, and the new file's first line says so.
bool AppendLine(const std::string& path, const std::string& text) {
  if (path.empty()) return false;
  auto real = RealFilePath(path);
  if (!real) return false;
  platform::Replaced replaced = platform::Replaced::Nothing;
  int fd = platform::OpenForWriting(*real, platform::WriteOpen::Append, &replaced);
  if (fd < 0) return false;
  // Every line feed, those inside the text too, ends a line with CR LF.
  std::string bytes;
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  bytes += "\r\n";
  if (replaced != platform::Replaced::Nothing) bytes = ReplacedLine(path, replaced) + "\r\n" + bytes;
  bool ok = true;
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ok = (::close(fd) == 0) && ok;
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

// What the folder guard turned away, as one report line each.
void ReportGuardRefusal(platform::GuardRefusal kind, const std::string& path, int error) {
  switch (kind) {
    case platform::GuardRefusal::LinkOutside:
      ReportPrintf("%s : ゲームのフォルダの外を指すリンクなので使いません (a link out of the game folder)",
                   path.c_str());
      NoteFileTrouble(path, "a link out of the game folder");
      break;
    case platform::GuardRefusal::NotRegularFile:
      ReportPrintf("%s : 通常のファイルではないので読みません (not a regular file)", path.c_str());
      NoteFileTrouble(path, "not a regular file");
      break;
    case platform::GuardRefusal::LinkOnWritePath:
      ReportPrintf("%s : リンクなのでこの中には書き込みません (a link: nothing is written through it)",
                   path.c_str());
      break;
    case platform::GuardRefusal::NameOutside:
      ReportPrintf("%s : ゲームのフォルダの外を指す名前なので使いません (a name that leads out of the game folder)",
                   path.c_str());
      NoteFileTrouble(path, "a name that leads out of the game folder");
      break;
    case platform::GuardRefusal::CannotOpen: {
      char text[128];
      const char* why = strerror_r(error, text, sizeof text);
      ReportPrintf("%s : 開けないので使いません (cannot be opened: %s)", path.c_str(), why);
      NoteFileTrouble(path, why);
      break;
    }
  }
}

std::mutex g_troubleMutex;
std::string g_troublePath;
std::string g_troubleWhy;

}  // namespace

void NoteFileTrouble(const std::string& path, const std::string& why) {
  std::lock_guard lock(g_troubleMutex);
  g_troublePath = path;
  g_troubleWhy = why;
}

void ForgetFileTrouble() {
  std::lock_guard lock(g_troubleMutex);
  g_troublePath.clear();
  g_troubleWhy.clear();
}

std::string FileTroubleOf(const std::string& path) {
  std::lock_guard lock(g_troubleMutex);
  if (g_troublePath.empty()) return {};
  if (path == g_troublePath) return g_troubleWhy;
  // A folder on the way: the reason names it.
  if (path.size() > g_troublePath.size() && path.compare(0, g_troublePath.size(), g_troublePath) == 0 &&
      path[g_troublePath.size()] == '\\')
    return g_troublePath + ": " + g_troubleWhy;
  return {};
}

std::string EscapeControlBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      out += esc;
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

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
  auto real = RealFilePath(path);
  if (!real) return false;
  // Written anew: whatever stands in the report's place and is no file of
  // its own (a link, a pipe, a file with other names) is replaced, never
  // written through.
  platform::Replaced replaced = platform::Replaced::Nothing;
  int fd = platform::OpenForWriting(*real, platform::WriteOpen::Create, &replaced);
  if (fd < 0) return false;
  if (::close(fd) != 0) return false;
  platform::SetGuardReporter(ReportGuardRefusal);
  {
    std::lock_guard lock(g_reportMutex);
    g_reportPath = path;
  }
  if (replaced != platform::Replaced::Nothing) ReportLine(ReplacedLine(path, replaced));
  return true;
}


bool ReportPuts(const char* text) { return ReportLine(EscapeControlBytes(text ? text : "")); }

bool ReportPrintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = VFormatEscaped(format, ap);
  va_end(ap);
  return ReportLine(s);
}

bool ReportPrintfBoth(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = VFormatEscaped(format, ap);
  va_end(ap);
  if (!ReportLine(s)) return false;
  EcLine(s);
  return true;
}

bool ReportErrorBox(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string line = VFormatEscaped(format, ap);
  va_end(ap);
  va_start(ap, format);
  std::string s = VFormat(format, ap);
  va_end(ap);
  bool ok = ReportLine(line);
  if (ok) EcLine(line);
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

void EcLogPuts(const char* text) { EcLine(EscapeControlBytes(text ? text : "")); }

void EcLogPrintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = VFormatEscaped(format, ap);
  va_end(ap);
  EcLine(s);
}

void EcLogFatal(platform::WindowHandle hwnd, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = VFormatEscaped(format, ap);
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

void FatalReport(const std::string& text) {
  const std::string line = EscapeControlBytes(text);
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

/*
 * Provides the support code shared by the test programs. ScratchDir points the process work root
 * at a new temporary folder, makes a fresh report, clears the quit flag and clears the one static
 * RecordingHost; on destruction it deletes the folder and restores the previous root. Scopes must
 * therefore end in the reverse of the order they began. The other helpers read and write files,
 * split report lines, and save records under another data version by briefly swapping
 * g_nDataVersion. There are also deep folder chains, a scoped per-process file size limit, and a
 * processor count that respects affinity and container quotas.
 */
#include "tests/support/testkit.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

#include "core/record.h"
#include "core/report.h"
#include "platform/fs.h"

namespace fs = std::filesystem;

namespace testkit {

// Each byte becomes two lowercase digits, high nibble first, so {0x1f, 0xa0} gives "1fa0" and an
// empty vector gives "".
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (auto b : bytes) {
    s.push_back(digits[b >> 4]);
    s.push_back(digits[b & 15]);
  }
  return s;
}

// A function-local static, built on the first call, so every test and the host installed by main
// share one object.
RecordingHost& Host() {
  static RecordingHost host;
  return host;
}

ScratchDir::ScratchDir() {
  m_previousRoot = platform::WorkRoot();
  // mkdtemp overwrites the six trailing X characters in place, so it needs a writable,
  // NUL-terminated copy of the template.
  std::string tmpl = (fs::temp_directory_path() / "morvane-test-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) std::abort();
  m_path = fs::path(buf.data());
  platform::SetWorkRoot(m_path);
  // The report is created only after the new root is installed; ReportLines reads it back from
  // under that root.
  ReportCreate("Report_Game.txt");
  ResetQuit();
  Host().Clear();
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Read-only emulation clears write bits; restore them so removal works for non-root users.
  for (fs::recursive_directory_iterator it(m_path, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    // Symlinks are skipped because fs::permissions follows them and would change their targets
    // outside the folder.
    if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(m_path, ec);
  // The root is restored only after the folder has been removed.
  platform::SetWorkRoot(m_previousRoot);
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const fs::path& path, const std::string& text) {
  WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A missing or unreadable file gives an empty vector, because the failed stream's iterator already
// equals the end iterator.
std::vector<std::uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> ReportLines() { return ReportLinesAt(platform::WorkRoot()); }

// Lines end only at a CR LF pair, so a lone CR or LF stays inside the line. A final piece without
// a terminator is kept only if it is not empty: "a\r\nb" gives {"a","b"}, "a\r\n" gives {"a"}, and
// "a\r\n\r\n" gives {"a",""}.
std::vector<std::string> ReportLinesAt(const fs::path& root) {
  auto bytes = ReadFile(root / "Report_Game.txt");
  std::vector<std::string> lines;
  std::string cur;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      lines.push_back(cur);
      cur.clear();
      ++i;
    } else {
      cur.push_back(static_cast<char>(bytes[i]));
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

void ResetQuit() { g_bQuit = 0; }

bool SaveAsVersion(DataRecord& record, const std::string& path, std::int32_t version) {
  std::int32_t saved = g_nDataVersion;
  g_nDataVersion = version;
  bool ok = record.Save(path);
  g_nDataVersion = saved;
  // Re-registering under the restored version puts the record back to the current layout for later
  // use.
  record.RegisterFields(saved);
  return ok;
}

}  // namespace testkit

namespace testkit {

// Each level is made and opened relative to the descriptor of the one above, so no path passed to
// the kernel is longer than one name. This lets chains exceed the path length limit. O_NOFOLLOW
// refuses a symlink in place of a level, and a depth of 0 leaves Text() empty.
FolderChain::FolderChain(const fs::path& base, const std::string& name, int depth) : m_base(base), m_name(name) {
  int at = ::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < depth && at >= 0; ++i) {
    m_text += (i ? "/" : "") + name;
    ::mkdirat(at, name.c_str(), 0755);
    const int next = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(at);
    at = next;
  }
  if (at < 0) std::abort();
  ::close(at);
}

// Each pass makes the chain one level shorter, so remove_all never walks a deep tree.
// symlink_status ensures that a link to a folder ends the loop instead of being followed.
FolderChain::~FolderChain() {
  // The chain below the top moves up beside it, the top (holding nothing
  // else of the chain) goes, and the rest takes its place.
  const fs::path top = m_base / m_name, rest = m_base / (m_name + ".rest");
  std::error_code ec;
  while (fs::is_directory(fs::symlink_status(top / m_name, ec))) {
    fs::rename(top / m_name, rest, ec);
    if (ec) break;
    fs::remove_all(top, ec);
    fs::rename(rest, top, ec);
    if (ec) break;
  }
  fs::remove_all(top, ec);
}

ScopedFileSizeLimit::ScopedFileSizeLimit(std::uint64_t bytes) {
  // SIGXFSZ is ignored before the limit is lowered, so a write past the limit fails with EFBIG
  // instead of ending the process. Only the soft limit changes; the hard limit is kept.
  m_previousHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit r{};
  ::getrlimit(RLIMIT_FSIZE, &r);
  m_soft = r.rlim_cur;
  r.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &r);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  rlimit r{};
  ::getrlimit(RLIMIT_FSIZE, &r);
  // The limit is restored before the signal handler, so no write in between can raise SIGXFSZ
  // under its default action.
  r.rlim_cur = m_soft;
  ::setrlimit(RLIMIT_FSIZE, &r);
  ::signal(SIGXFSZ, m_previousHandler);
}

namespace {

// The processors' worth of time a container's quota gives (0: no quota).
unsigned QuotaProcessors() {
  long long quota = -1, period = 0;
  if (std::FILE* f = std::fopen("/sys/fs/cgroup/cpu.max", "r")) {
    // cgroup v2's cpu.max reads "max 100000" when there is no quota; "max" does not parse as %lld,
    // so quota stays -1 and the result is 0.
    if (std::fscanf(f, "%lld %lld", &quota, &period) != 2) quota = -1;
    std::fclose(f);
  } else {
    std::FILE* q = std::fopen("/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "r");
    std::FILE* p = std::fopen("/sys/fs/cgroup/cpu/cpu.cfs_period_us", "r");
    // If only one of the two v1 files opens, quota stays -1 and the function reports no quota.
    if (q && p && (std::fscanf(q, "%lld", &quota) != 1 || std::fscanf(p, "%lld", &period) != 1)) quota = -1;
    if (q) std::fclose(q);
    if (p) std::fclose(p);
  }
  if (quota <= 0 || period <= 0) return 0;  // "max" reads as no number
  // Rounds up, so a quota of 150000 over a period of 100000 gives 2 processors.
  return static_cast<unsigned>(std::max(1LL, (quota + period - 1) / period));
}

}  // namespace

unsigned Processors() {
  // hardware_concurrency may return 0, so the floor of 1 applies until the affinity mask gives a
  // count. For example, 16 cores with affinity for 8 and a quota of 2.5 give 3.
  unsigned n = std::max(1u, std::thread::hardware_concurrency());
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) n = static_cast<unsigned>(CPU_COUNT(&set));
  if (const unsigned quota = QuotaProcessors(); quota > 0) n = std::min(n, quota);
  return n;
}

}  // namespace testkit

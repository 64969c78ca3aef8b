/*
 * Gathers machine facts for the system report from Linux sources: uname and os-release, CPUID on
 * x86, cpufreq or /proc/cpuinfo, /proc/meminfo and /proc/self/status, and statvfs. Each reader
 * stands alone and gives an empty string, 0 or -1 when its source is missing, so the calls need no
 * order.
 */
#include "platform/sysinfo.h"

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "platform/fs.h"

namespace platform {
namespace {

std::string OsReleaseName() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      // rfind from position 0 matches only at the start, so this is a prefix test. The second file
      // is read only when the first has no PRETTY_NAME.
      if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
      std::string v = line.substr(12);
      // PRETTY_NAME="Debian 12" leaves "\"Debian 12\"" here, and the quotes are then cut to give
      // Debian 12.
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'')) v = v.substr(1, v.size() - 2);
      return v;
    }
  }
  return std::string();
}

// A "Key:   123 kB" line of /proc/meminfo or /proc/self/status, in bytes; -1 when absent.
double ProcKb(const char* file, const char* key) {
  std::ifstream in(file);
  std::string line;
  std::size_t len = std::strlen(key);
  while (std::getline(in, line)) {
    // The colon must follow the key at once, so a longer key that merely starts with it does not
    // match. strtod skips the spaces and stops at kB: "MemTotal:  16384 kB" gives 16777216.
    if (line.compare(0, len, key) == 0 && line.size() > len && line[len] == ':') {
      return std::strtod(line.c_str() + len + 1, nullptr) * 1024.0;
    }
  }
  return -1;
}

}  // namespace

std::string OsDescription() {
  struct utsname u {};
  std::string s;
  if (uname(&u) == 0) s = std::string(u.sysname) + " " + u.release + " " + u.machine;
  std::string distro = OsReleaseName();
  if (!distro.empty()) s += (s.empty() ? "" : " ") + std::string("(") + distro + ")";
  return s;
}

CpuIdent ReadCpuIdent() {
  CpuIdent id;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0, &a, &b, &c, &d) && a > 0) {
    char vendor[13] = {};
    // CPUID leaf 0 holds the 12-character vendor in EBX, EDX, ECX in that order; byte 13 stays 0
    // to end the string.
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
    id.vendor = vendor;
    unsigned maxExt = __get_cpuid_max(0x80000000u, nullptr);
    if (maxExt >= 0x80000004u) {
      char brand[49] = {};
      for (unsigned leaf = 0; leaf < 3; ++leaf) {
        unsigned r[4] = {};
        __get_cpuid(0x80000002u + leaf, &r[0], &r[1], &r[2], &r[3]);
        std::memcpy(brand + leaf * 16, r, 16);
      }
      id.brand = brand;
    }
  }
#endif
  return id;
}

double NominalCpuClockHz() {
  {
    std::ifstream in("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    double khz = 0;
    // cpuinfo_max_freq is in kHz. A missing file or a 0 falls through to the first "cpu MHz" line,
    // which is in MHz.
    if (in >> khz && khz > 0) return khz * 1000.0;
  }
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("cpu MHz", 0) == 0) {
      auto colon = line.find(':');
      if (colon != std::string::npos) return std::strtod(line.c_str() + colon + 1, nullptr) * 1e6;
    }
  }
  return 0;
}

MemoryInfo ReadMemoryInfo() {
  MemoryInfo m;
  double total = ProcKb("/proc/meminfo", "MemTotal");
  double avail = ProcKb("/proc/meminfo", "MemAvailable");
  // An absent MemAvailable falls back to MemFree, and an absent value ends as 0 rather than -1.
  if (avail < 0) avail = ProcKb("/proc/meminfo", "MemFree");
  m.totalPhys = total < 0 ? 0 : total;
  m.availPhys = avail < 0 ? 0 : avail;
  // The address space: the process limit, else the 47-bit user space of x86-64.
  double space = 140737488355328.0;
  struct rlimit rl {};
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) space = static_cast<double>(rl.rlim_cur);
  double used = ProcKb("/proc/self/status", "VmSize");
  m.totalVirtual = space;
  // With a 4 GiB limit and a VmSize of 1 GiB, 3 GiB is available. An unknown size, or one above
  // the limit, gives 0.
  m.availVirtual = used < 0 || used > space ? 0 : space - used;
  return m;
}

std::int64_t DiskFreeBytes(const std::string& dir) {
  std::string path = dir.empty() ? WorkRoot().string() : dir;
  struct statvfs st {};
  if (statvfs(path.c_str(), &st) != 0) return -1;
  // f_bavail counts the blocks free to unprivileged users, in units of f_frsize.
  return static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
}

}  // namespace platform

// What the system report says about the machine, read from Linux: the
// kernel and distribution, the processor, memory and free disk space.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// "Linux 6.1.0-18-amd64 x86_64 (Debian GNU/Linux 12 (bookworm))".
std::string OsDescription();

struct CpuIdent {
  std::string vendor;  // empty without CPUID
  std::string brand;   // empty when the processor offers none
};
CpuIdent ReadCpuIdent();
// The processor's nominal clock in Hz from the kernel's frequency tables
// (0 when the kernel does not say). Never spins.
double NominalCpuClockHz();

struct MemoryInfo {
  double totalPhys = 0, availPhys = 0;        // bytes
  double totalVirtual = 0, availVirtual = 0;  // bytes of address space
};
MemoryInfo ReadMemoryInfo();

// Bytes free for this user on the file system of dir (the working folder
// when empty); -1 when it cannot be asked.
std::int64_t DiskFreeBytes(const std::string& dir);

}  // namespace platform

// The 8-bit blend table reader on hostile bytes: a file of any length is
// either taken whole (exactly one table) or refused with the table untouched.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "gfx/effects.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzkit::Init();
  std::string path = fuzzkit::WriteInput(data, size, "hbt00.dat");
  static std::array<BYTE, kBlendTableSize> table;
  table.fill(0x5A);
  BOOL ok = DDLoadBlendTable(table.data(), path);
  if (ok) {
    if (size != std::size_t(kBlendTableSize) || std::memcmp(table.data(), data, size) != 0) std::abort();
  } else {
    for (BYTE b : table)
      if (b != 0x5A) std::abort();
  }
  fuzzkit::Reset();
  return 0;
}

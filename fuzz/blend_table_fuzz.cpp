// The 8-bit blend table reader on hostile bytes: a file of any length gives
// its first 65,536 bytes; what a short file lacks keeps the identity blend
// (colour a mixed with any b stays a).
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
  if (!DDLoadBlendTable(table.data(), path)) std::abort();
  const std::size_t read = size < std::size_t(kBlendTableSize) ? size : std::size_t(kBlendTableSize);
  if (read > 0 && std::memcmp(table.data(), data, read) != 0) std::abort();
  for (std::size_t i = read; i < table.size(); ++i)
    if (table[i] != BYTE(i >> 8)) std::abort();
  fuzzkit::Reset();
  return 0;
}

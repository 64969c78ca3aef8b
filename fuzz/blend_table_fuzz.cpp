// The 8-bit blend table reader on hostile bytes: a file of any length gives
// its first 65,536 bytes; what a short file lacks keeps what the table held.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "gfx/effects.h"

std::vector<fuzzkit::Seed> fuzzkit::TargetSeeds() {
  // One whole table (each pair blends to the brighter entry), and one cut short.
  std::vector<std::uint8_t> table(kBlendTableSize);
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(std::max(i >> 8, i & 0xFF));
  std::vector<std::uint8_t> cut(table.begin(), table.begin() + 1000);
  return {{"table", table}, {"cut", cut}};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzkit::Init();
  std::string path = fuzzkit::WriteInput(data, size, "hbt00.dat");
  static std::array<BYTE, kBlendTableSize> table;
  table.fill(0x5A);
  if (!DDLoadBlendTable(table.data(), path)) std::abort();
  const std::size_t read = size < std::size_t(kBlendTableSize) ? size : std::size_t(kBlendTableSize);
  if (read > 0 && std::memcmp(table.data(), data, read) != 0) std::abort();
  for (std::size_t i = read; i < table.size(); ++i)
    if (table[i] != 0x5A) std::abort();
  fuzzkit::Reset();
  return 0;
}

// Inputs taken as patches to a valid file made by our own writers, so a
// fuzzer starts deep inside a format instead of at its first check. Every
// few inputs the patched file is also cut short.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzzkit {

// Pairs of a 16-bit offset and a 32-bit value, for record files, whose
// counts, lengths and version words are all 32 bits.
inline std::vector<std::uint8_t> PatchWords(std::vector<std::uint8_t> seed, const std::uint8_t* data, std::size_t size) {
  if (seed.empty()) return seed;
  for (std::size_t i = 0; i + 6 <= size; i += 6) {
    std::uint16_t offset = 0;
    std::memcpy(&offset, data + i, 2);
    const std::size_t at = offset % seed.size();
    const std::size_t n = std::min<std::size_t>(4, seed.size() - at);
    std::memcpy(seed.data() + at, data + i + 2, n);
  }
  if (size % 7 == 3) seed.resize(size % seed.size());
  return seed;
}

// Triples of a 16-bit offset, a width of 1 to 4 bytes (low bits of the next
// byte) and the bytes, for formats with fields of every width.
inline std::vector<std::uint8_t> PatchBytes(std::vector<std::uint8_t> seed, const std::uint8_t* data, std::size_t size) {
  if (seed.empty()) return seed;
  for (std::size_t i = 0; i + 7 <= size; i += 7) {
    std::uint16_t offset = 0;
    std::memcpy(&offset, data + i, 2);
    const std::size_t width = 1 + (data[i + 2] & 3);
    const std::size_t at = offset % seed.size();
    const std::size_t n = std::min(width, seed.size() - at);
    std::memcpy(seed.data() + at, data + i + 3, n);
  }
  if (size % 7 == 3) seed.resize(size % seed.size());
  return seed;
}

}  // namespace fuzzkit

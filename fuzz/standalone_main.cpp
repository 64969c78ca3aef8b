// Driver for the fuzz targets when libFuzzer is not used (every test run):
// replays the files given on the command line (a folder stands for the
// files in it, the target's seed corpus say) together with a fixed number of
// mutations of each, then a fixed series of inputs built from a seeded
// generator (half of them headed by the version word 992). Everything is
// deterministic, so a failure repeats.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Generator {
  std::uint32_t state;
  std::uint32_t Next() {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  }
};

// Mutations of a seed: 1 to 3 edits of the kinds that find reader faults
// (a flipped bit, a byte, a word set to a boundary value, a cut, a chunk
// removed or repeated).
Bytes Mutate(Bytes b, Generator& g) {
  static const std::uint32_t kWords[] = {0, 1, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0xFFFFu, 992, 993, 256, 16384};
  const int edits = 1 + static_cast<int>(g.Next() % 3);
  for (int e = 0; e < edits; ++e) {
    if (b.empty()) {
      b.push_back(static_cast<std::uint8_t>(g.Next()));
      continue;
    }
    const std::size_t at = g.Next() % b.size();
    switch (g.Next() % 6) {
      case 0: b[at] ^= static_cast<std::uint8_t>(1u << (g.Next() % 8)); break;
      case 1: b[at] = static_cast<std::uint8_t>(g.Next()); break;
      case 2: {
        const std::uint32_t w = kWords[g.Next() % std::size(kWords)];
        const std::size_t aligned = at & ~std::size_t(3);
        for (std::size_t k = 0; k < 4 && aligned + k < b.size(); ++k) b[aligned + k] = static_cast<std::uint8_t>(w >> (8 * k));
        break;
      }
      case 3: b.resize(at); break;
      case 4: {
        const std::size_t n = std::min<std::size_t>(b.size() - at, 1 + g.Next() % 64);
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
        break;
      }
      default: {
        const std::size_t n = std::min<std::size_t>(b.size() - at, 1 + g.Next() % 64);
        Bytes chunk(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
        break;
      }
    }
  }
  return b;
}

std::vector<std::filesystem::path> FilesOf(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const fs::path p(argv[i]);
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      std::vector<fs::path> in;
      for (const auto& e : fs::directory_iterator(p, ec))
        if (e.is_regular_file()) in.push_back(e.path());
      std::sort(in.begin(), in.end());
      files.insert(files.end(), in.begin(), in.end());
    } else {
      files.push_back(p);
    }
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  LLVMFuzzerInitialize(&argc, &argv);
  // Each given input, then this many mutations of it.
  constexpr int kMutations = 48;
  int inputs = 0;
  for (const auto& file : FilesOf(argc, argv)) {
    std::ifstream in(file, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    Generator g{static_cast<std::uint32_t>(bytes.size() * 2654435761u + 7u)};
    for (int m = 0; m < kMutations; ++m) {
      const Bytes mutated = Mutate(bytes, g);
      LLVMFuzzerTestOneInput(mutated.data(), mutated.size());
    }
    inputs += 1 + kMutations;
  }
  Generator g{12345};
  const int runs = 3000;
  for (int run = 0; run < runs; ++run) {
    Bytes bytes;
    std::size_t len = g.Next() % 600;
    if (run % 2 == 0) bytes = {0xE0, 0x03, 0x00, 0x00};
    while (bytes.size() < len) {
      std::uint32_t r = g.Next();
      // Small numbers are likelier: they make plausible counts and lengths.
      if (r % 4 == 0) {
        std::uint32_t v = r % 7;
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(k == 0 ? v : 0));
      } else {
        bytes.push_back(static_cast<std::uint8_t>(r >> 3));
      }
    }
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  std::printf("%d inputs read without a crash\n", inputs + runs);
  return 0;
}

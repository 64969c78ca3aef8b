// Driver for the fuzz targets when libFuzzer is not used: replays the files
// given on the command line, or, with none, a fixed series of inputs built
// from a seeded generator (half of them headed by the version word 992).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      std::ifstream in(argv[i], std::ios::binary);
      std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    return 0;
  }
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  const int runs = 3000;
  for (int run = 0; run < runs; ++run) {
    std::vector<std::uint8_t> bytes;
    std::size_t len = next() % 600;
    if (run % 2 == 0) bytes = {0xE0, 0x03, 0x00, 0x00};
    while (bytes.size() < len) {
      std::uint32_t r = next();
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
  std::printf("%d inputs read without a crash\n", runs);
  return 0;
}

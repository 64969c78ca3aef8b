/*
 * Compares rendered frames with reviewed PNG files, using a small zlib-based encoder and decoder.
 * EncodePng writes one 8-bit RGB IHDR, one IDAT of unfiltered rows and an IEND; DecodePng reads
 * back only that shape. MatchesGolden either rewrites the golden when MORVANE_UPDATE_GOLDEN is 1,
 * or loads and compares it, saving actual, expected and difference images under the out folder
 * when they disagree.
 */
#include "tests/support/gfx_golden.h"

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/testkit.h"

#ifndef MORVANE_GFX_GOLDEN_DIR
#error "MORVANE_GFX_GOLDEN_DIR must name the folder of the golden frames"
#endif
#ifndef MORVANE_GFX_OUT_DIR
#error "MORVANE_GFX_OUT_DIR must name the folder for failed comparisons"
#endif

namespace gfxtest {

namespace {
void Be32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(std::uint8_t(v >> s));
}
std::uint32_t ReadBe32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}
// The CRC covers the four type letters and the data, not the length word, as PNG requires.
void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  Be32(out, std::uint32_t(data.size()));
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  Be32(out, std::uint32_t(crc32(0, body.data(), uInt(body.size()))));
}
void Save(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
}  // namespace

std::vector<std::uint8_t> EncodePng(const platform::video::Frame& frame) {
  std::vector<std::uint8_t> raw;
  raw.reserve(std::size_t(frame.height) * (frame.width * 3 + 1));
  for (int y = 0; y < frame.height; ++y) {
    // Filter byte 0 (none) starts each row; alpha is dropped.
    raw.push_back(0);
    for (int x = 0; x < frame.width; ++x) {
      std::uint32_t c = frame.At(x, y);
      raw.push_back(std::uint8_t(c >> 16));
      raw.push_back(std::uint8_t(c >> 8));
      raw.push_back(std::uint8_t(c));
    }
  }
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<std::uint8_t> z(size);
  compress2(z.data(), &size, raw.data(), uLong(raw.size()), 9);
  z.resize(size);
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  Be32(ihdr, std::uint32_t(frame.width));
  Be32(ihdr, std::uint32_t(frame.height));
  // Bit depth 8, colour type 2 (RGB), then the default compression and filter methods and no
  // interlace.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  Chunk(out, "IHDR", ihdr);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return out;
}

std::optional<platform::video::Frame> DecodePng(const std::vector<std::uint8_t>& b) {
  // 8 signature bytes plus the smallest IHDR chunk: 12 bytes of length, type and CRC around 13
  // data bytes.
  if (b.size() < 8 + 25) return std::nullopt;
  std::size_t at = 8;
  int w = 0, h = 0;
  std::vector<std::uint8_t> z;
  while (at + 12 <= b.size()) {
    std::uint32_t len = ReadBe32(b, at);
    if (at + 12 + len > b.size()) return std::nullopt;
    std::string type(b.begin() + long(at) + 4, b.begin() + long(at) + 8);
    const std::uint8_t* data = b.data() + at + 8;
    // Chunks of other types, such as IEND, are stepped over; IDAT data is joined in file order.
    if (type == "IHDR") {
      w = int(ReadBe32(b, at + 8));
      h = int(ReadBe32(b, at + 12));
      if (data[8] != 8 || data[9] != 2 || w <= 0 || h <= 0 || w > 8192 || h > 8192) return std::nullopt;
    } else if (type == "IDAT") {
      z.insert(z.end(), data, data + len);
    }
    at += 12 + len;
  }
  // Without an IHDR, w stays 0 and nothing is returned; otherwise the inflated data must fill
  // exactly one filter byte plus 3 bytes per pixel for each row, e.g. 4 x 2 needs 2 * 13 = 26
  // bytes.
  std::vector<std::uint8_t> raw(std::size_t(h) * (w * 3 + 1));
  uLongf size = uLongf(raw.size());
  if (w == 0 || uncompress(raw.data(), &size, z.data(), uLong(z.size())) != Z_OK || size != raw.size())
    return std::nullopt;
  platform::video::Frame f;
  f.width = w;
  f.height = h;
  f.argb.resize(std::size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = &raw[std::size_t(y) * (w * 3 + 1)];
    // Only unfiltered rows are accepted, the only kind EncodePng writes.
    if (row[0] != 0) return std::nullopt;
    for (int x = 0; x < w; ++x)
      f.argb[std::size_t(y) * w + x] = 0xFF000000u | (std::uint32_t(row[1 + 3 * x]) << 16) |
                                       (std::uint32_t(row[2 + 3 * x]) << 8) | row[3 + 3 * x];
  }
  return f;
}

std::string GoldenOutDir() { return MORVANE_GFX_OUT_DIR; }

::testing::AssertionResult MatchesGolden(const platform::video::Frame& frame, const std::string& name) {
  std::filesystem::path golden = std::filesystem::path(MORVANE_GFX_GOLDEN_DIR) / (name + ".png");
  const char* update = std::getenv("MORVANE_UPDATE_GOLDEN");
  // Only the exact value 1 switches to writing: the frame becomes the golden and the check passes
  // without comparing.
  if (update && std::string(update) == "1") {
    Save(golden, EncodePng(frame));
    return ::testing::AssertionSuccess() << "golden written: " << golden;
  }
  std::filesystem::path out = std::filesystem::path(MORVANE_GFX_OUT_DIR);
  if (!std::filesystem::exists(golden)) {
    Save(out / (name + ".actual.png"), EncodePng(frame));
    return ::testing::AssertionFailure() << "no golden " << golden
                                         << " (review the actual image, then set MORVANE_UPDATE_GOLDEN=1)";
  }
  std::ifstream f(golden, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto expected = DecodePng(bytes);
  platform::video::Frame actual = frame;
  // Decoded frames are always opaque, so the actual frame is made opaque before comparing;
  // whatever alpha the renderer left does not count.
  for (auto& c : actual.argb) c |= 0xFF000000u;
  if (expected && *expected == actual) return ::testing::AssertionSuccess();
  // The actual image is saved on every failure, an unreadable golden included.
  Save(out / (name + ".actual.png"), EncodePng(actual));
  if (!expected) return ::testing::AssertionFailure() << "golden " << golden << " unreadable";
  Save(out / (name + ".expected.png"), EncodePng(*expected));
  int differing = 0;
  platform::video::Frame diff = actual;
  // A difference image is drawn only when the sizes match; otherwise the message reports 0
  // differing pixels.
  if (expected->width == actual.width && expected->height == actual.height) {
    for (std::size_t i = 0; i < diff.argb.size(); ++i) {
      bool same = diff.argb[i] == expected->argb[i];
      differing += !same;
      // Matching pixels are dimmed to a quarter per channel, e.g. 0xC08040 becomes 0x302010;
      // differing ones turn opaque magenta.
      diff.argb[i] = same ? 0xFF000000u | ((expected->argb[i] >> 2) & 0x3F3F3F) : 0xFFFF00FFu;
    }
    Save(out / (name + ".diff.png"), EncodePng(diff));
  }
  return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ; images in " << out;
}

}  // namespace gfxtest

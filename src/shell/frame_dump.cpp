/*
 * Turns a frame into an uncompressed 24-bit BMP held in memory: a 54-byte header, then bottom-up
 * pixel rows. The whole buffer then goes to the file in one atomic write.
 */
#include "shell/frame_dump.h"

#include <cstdint>
#include <vector>

#include "platform/fs.h"

bool WriteFrameBmp(const std::string& path, const platform::video::Frame& frame) {
  // Refuses an empty frame, or one whose pixel count is not width times height.
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.argb.size() != static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height)) {
    return false;
  }
  // Rows pad to a multiple of four bytes: width 5 gives 15 bytes, rounded to 16.
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(frame.width) * 3 + 3) & ~3u;
  const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(frame.height);
  std::vector<std::uint8_t> out;
  out.reserve(54 + imageBytes);
  auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  out.push_back('B');
  out.push_back('M');
  put(54 + imageBytes, 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(static_cast<std::uint32_t>(frame.width), 4);
  put(static_cast<std::uint32_t>(frame.height), 4);
  put(1, 2);
  put(24, 2);
  put(0, 4);
  put(imageBytes, 4);
  // 2835 pixels per metre, about 72 dots per inch.
  put(2835, 4);
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  // The BMP keeps its rows bottom-up, so the last row goes first.
  for (int y = frame.height - 1; y >= 0; --y) {
    std::size_t start = out.size();
    for (int x = 0; x < frame.width; ++x) {
      std::uint32_t p = frame.At(x, y);
      // The ARGB pixel's bytes go out as blue, green, red; alpha is dropped.
      out.push_back(static_cast<std::uint8_t>(p));
      out.push_back(static_cast<std::uint8_t>(p >> 8));
      out.push_back(static_cast<std::uint8_t>(p >> 16));
    }
    while (out.size() - start < rowBytes) out.push_back(0);
  }
  return platform::WriteFileAtomic(std::filesystem::path(path), out.data(), out.size());
}

#include "platform/video/frame_shrink.h"

#include <algorithm>
#include <vector>

namespace platform::video {
namespace {

// The source pixels a target pixel covers and how much of each: target i of
// `to` covers [i*from, (i+1)*from) in units of which each source pixel has
// `to`; the weights of one target pixel add up to `from`.
struct Tap {
  int source;
  int weight;
};
std::vector<std::vector<Tap>> Taps(int from, int to) {
  std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(to));
  for (int i = 0; i < to; ++i) {
    const long long begin = static_cast<long long>(i) * from, end = begin + from;
    for (long long j = begin / to; j * to < end && j < from; ++j) {
      const long long lo = std::max<long long>(begin, j * to), hi = std::min<long long>(end, (j + 1) * to);
      if (hi > lo) taps[static_cast<std::size_t>(i)].push_back({static_cast<int>(j), static_cast<int>(hi - lo)});
    }
  }
  return taps;
}

std::uint32_t Average(const std::uint32_t* px, std::size_t stride, const std::vector<Tap>& taps, int total) {
  std::uint64_t sum[4] = {0, 0, 0, 0};
  for (const Tap& t : taps) {
    const std::uint32_t c = px[static_cast<std::size_t>(t.source) * stride];
    for (int k = 0; k < 4; ++k) sum[k] += static_cast<std::uint64_t>((c >> (8 * k)) & 0xFF) * t.weight;
  }
  std::uint32_t out = 0;
  for (int k = 0; k < 4; ++k) out |= static_cast<std::uint32_t>((sum[k] + total / 2) / total) << (8 * k);
  return out;
}

}  // namespace

void ShrinkFrame(const Frame& from, int width, int height, Frame& to) {
  // Across: each row of the source to `width` pixels.
  Frame across;
  across.width = width;
  across.height = from.height;
  across.argb.resize(std::size_t(width) * from.height);
  const auto tapsX = Taps(from.width, width);
  for (int y = 0; y < from.height; ++y) {
    const std::uint32_t* row = from.argb.data() + std::size_t(y) * from.width;
    std::uint32_t* out = across.argb.data() + std::size_t(y) * width;
    if (width == from.width) {
      std::copy(row, row + width, out);
      continue;
    }
    for (int x = 0; x < width; ++x) out[x] = Average(row, 1, tapsX[std::size_t(x)], from.width);
  }
  // Down: each column to `height` pixels.
  to.width = width;
  to.height = height;
  to.argb.resize(std::size_t(width) * height);
  if (height == from.height) {
    std::copy(across.argb.begin(), across.argb.end(), to.argb.begin());
    return;
  }
  const auto tapsY = Taps(from.height, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      to.argb[std::size_t(y) * width + x] = Average(across.argb.data() + x, std::size_t(width), tapsY[std::size_t(y)], from.height);
}

}  // namespace platform::video

// The one pixel-buffer type both software devices draw into, and the fixed
// integer rules for moving colour between formats.
//
// Rules (every device and every test uses these and nothing else):
// - Expanding a 5- or 6-bit channel to 8 bits replicates the top bits into
//   the low bits: c5 -> (c5 << 3) | (c5 >> 2), c6 -> (c6 << 2) | (c6 >> 4).
//   A 1-bit alpha expands to 0 or 255.
// - Packing an 8-bit channel into a narrower one truncates: c8 >> (8 - bits).
//   So expand-then-pack gives back the same bits.
// - 32-bit pixels are stored B, G, R, A in memory (little-endian 0xAARRGGBB).
//   X formats read as alpha 255 and are written with alpha 255.
#pragma once
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace platform::video {

enum class PixelFormat : std::uint8_t { I8, R5G6B5, X1R5G5B5, A1R5G5B5, X8R8G8B8, A8R8G8B8 };

// Inline: every row address of every route goes through it.
inline int BytesPerPixel(PixelFormat f) {
  return f == PixelFormat::I8 ? 1 : (f == PixelFormat::X8R8G8B8 || f == PixelFormat::A8R8G8B8) ? 4 : 2;
}
inline int BitsPerPixel(PixelFormat f) { return BytesPerPixel(f) * 8; }
const char* FormatName(PixelFormat f);

// One palette entry as the system stores it: red, green, blue, flags.
struct PaletteEntry {
  std::uint8_t r = 0, g = 0, b = 0, flags = 0;
};

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
};

// An ARGB colour split into 8-bit channels.
struct Argb {
  std::uint8_t a = 0, r = 0, g = 0, b = 0;
  std::uint32_t Pack() const {
    return (std::uint32_t(a) << 24) | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
  }
  static Argb From(std::uint32_t v) {
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
  }
};

// Converts a raw pixel value of a format to ARGB by the rules above (I8 reads
// as an opaque grey of its index; use the palette for real colour).
Argb ExpandPixel(PixelFormat f, std::uint32_t raw);
// Packs ARGB into a raw pixel value (I8: the red channel is taken as index).
std::uint32_t PackPixel(PixelFormat f, Argb c);

inline std::uint8_t Expand5(std::uint32_t c) { return std::uint8_t(((c & 31) << 3) | ((c & 31) >> 2)); }
inline std::uint8_t Expand6(std::uint32_t c) { return std::uint8_t(((c & 63) << 2) | ((c & 63) >> 4)); }

// Zeroed storage for pixels and other large per-picture arrays. From 1 MiB
// up a block lies in memory mapped in whole 2 MiB steps (shared with other
// such blocks) that the system may back with large pages, so that a picture
// written whole costs a few page faults instead of one per 4 KiB. Both
// return or take what the other gave.
std::uint8_t* AllocateZeroedBytes(std::size_t size);  // nullptr when out of memory
void FreeZeroedBytes(std::uint8_t* p, std::size_t size);

// A standard allocator over the two above (the memory it hands out is zeroed).
template <class T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    auto* p = AllocateZeroedBytes(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return reinterpret_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) { FreeZeroedBytes(reinterpret_cast<std::uint8_t*>(p), n * sizeof(T)); }
  template <class U>
  bool operator==(const ZeroedAllocator<U>&) const {
    return true;
  }
};

// Pixel storage that comes zeroed from the allocator: a large buffer is
// fresh zero pages, which the system maps only where something is drawn
// (a work surface that is never drawn whole costs no memory there).
class ZeroedBytes {
 public:
  ZeroedBytes() = default;
  // `whole`: the bytes are about to be written whole (a back buffer, a
  // picture's texture). From 1 MiB up they then share large pages with
  // other such blocks and are brought in at once: one call instead of one
  // page fault per 4 KiB. Otherwise they lie in large pages of their own
  // that cost memory only where something is drawn.
  explicit ZeroedBytes(std::size_t size, bool whole = false);
  ZeroedBytes(const ZeroedBytes& other);
  ZeroedBytes& operator=(const ZeroedBytes& other);
  ZeroedBytes(ZeroedBytes&& other) noexcept : m_bytes(std::move(other.m_bytes)), m_size(other.m_size) {
    other.m_size = 0;
  }
  ZeroedBytes& operator=(ZeroedBytes&& other) noexcept {
    m_bytes = std::move(other.m_bytes);
    m_size = other.m_size;
    other.m_size = 0;
    return *this;
  }

  std::uint8_t* data() { return m_bytes.get(); }
  const std::uint8_t* data() const { return m_bytes.get(); }
  std::size_t size() const { return m_size; }

 private:
  struct Free {
    Free() : size(0) {}
    Free(std::size_t n, bool large) : size(n), large(large) {}
    void operator()(std::uint8_t* p) const;
    std::size_t size;
    bool large = false;  // written whole: in the shared large pages
  };
  std::unique_ptr<std::uint8_t[], Free> m_bytes;
  std::size_t m_size = 0;
};

class PixelBuffer {
 public:
  PixelBuffer() = default;
  // `whole`: the pixels are about to be written whole (see ZeroedBytes).
  PixelBuffer(int width, int height, PixelFormat format, bool whole = false);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  PixelFormat Format() const { return m_format; }
  int BytesPerPixel() const { return video::BytesPerPixel(m_format); }
  // Row pitch in bytes (rows are packed: width x bytes per pixel).
  int Pitch() const { return m_width * BytesPerPixel(); }

  std::uint8_t* Row(int y) { return m_bytes.data() + std::size_t(y) * Pitch(); }
  const std::uint8_t* Row(int y) const { return m_bytes.data() + std::size_t(y) * Pitch(); }
  std::uint8_t* Data() { return m_bytes.data(); }
  const std::uint8_t* Data() const { return m_bytes.data(); }

  // Raw pixel access (no bounds check beyond a debug assert; callers clip).
  std::uint32_t Get(int x, int y) const;
  void Set(int x, int y, std::uint32_t raw);
  // Brings in every page of the pixels at once, for a buffer that is about
  // to be drawn whole (a back buffer): one call instead of a page fault per
  // 4 KiB. The pixels are unchanged.
  void BringIn();
  // Fills every byte (used to mark lost contents with 0xCD).
  void FillBytes(std::uint8_t value);
  // Fills a rectangle (clipped to the buffer) with a raw value.
  void FillRect(Rect r, std::uint32_t raw);

 private:
  int m_width = 0;
  int m_height = 0;
  PixelFormat m_format = PixelFormat::X8R8G8B8;
  ZeroedBytes m_bytes;
};

// A finished frame for presentation: 0xAARRGGBB per pixel, alpha ignored.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t, ZeroedAllocator<std::uint32_t>> argb;
  std::uint32_t At(int x, int y) const { return argb[std::size_t(y) * width + x]; }
  bool operator==(const Frame&) const = default;
};

// Converts a buffer into `frame`, 8-bit buffers through the palette, reusing
// the frame's storage (a device presenting frame after frame of one size
// allocates once).
void ToFrame(const PixelBuffer& buffer, const PaletteEntry* palette256, Frame& frame);

}  // namespace platform::video

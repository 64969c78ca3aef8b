#include "platform/video/pixel_buffer.h"

#include <algorithm>
#include <cassert>
#include <compare>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <list>
#include <map>
#include <mutex>
#include <new>

#include <sys/mman.h>

#include "platform/pages.h"
#include "platform/video/pixel_rows.h"
#include "platform/video/rows16.h"

namespace platform::video {

const char* FormatName(PixelFormat f) {
  switch (f) {
    case PixelFormat::I8: return "P8";
    case PixelFormat::R5G6B5: return "R5G6B5";
    case PixelFormat::X1R5G5B5: return "X1R5G5B5";
    case PixelFormat::A1R5G5B5: return "A1R5G5B5";
    case PixelFormat::X8R8G8B8: return "X8R8G8B8";
    case PixelFormat::A8R8G8B8: return "A8R8G8B8";
  }
  return "?";
}

Argb ExpandPixel(PixelFormat f, std::uint32_t raw) {
  switch (f) {
    case PixelFormat::I8: {
      std::uint8_t i = std::uint8_t(raw);
      return {255, i, i, i};
    }
    case PixelFormat::R5G6B5:
      return {255, Expand5(raw >> 11), Expand6(raw >> 5), Expand5(raw)};
    case PixelFormat::X1R5G5B5:
      return {255, Expand5(raw >> 10), Expand5(raw >> 5), Expand5(raw)};
    case PixelFormat::A1R5G5B5:
      return {std::uint8_t((raw & 0x8000) ? 255 : 0), Expand5(raw >> 10), Expand5(raw >> 5), Expand5(raw)};
    case PixelFormat::X8R8G8B8: {
      Argb c = Argb::From(raw);
      c.a = 255;
      return c;
    }
    case PixelFormat::A8R8G8B8: return Argb::From(raw);
  }
  return {};
}

std::uint32_t PackPixel(PixelFormat f, Argb c) {
  switch (f) {
    case PixelFormat::I8: return c.r;
    case PixelFormat::R5G6B5: return (std::uint32_t(c.r >> 3) << 11) | (std::uint32_t(c.g >> 2) << 5) | (c.b >> 3);
    case PixelFormat::X1R5G5B5:
      return (std::uint32_t(c.r >> 3) << 10) | (std::uint32_t(c.g >> 3) << 5) | (c.b >> 3);
    case PixelFormat::A1R5G5B5:
      return (std::uint32_t(c.a >> 7) << 15) | (std::uint32_t(c.r >> 3) << 10) | (std::uint32_t(c.g >> 3) << 5) |
             (c.b >> 3);
    case PixelFormat::X8R8G8B8: c.a = 255; return c.Pack();
    case PixelFormat::A8R8G8B8: return c.Pack();
  }
  return 0;
}

namespace {
#if defined(__SANITIZE_ADDRESS__)
#define MORVANE_ADDRESS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVANE_ADDRESS_CHECKED 1
#endif
#endif
#ifdef MORVANE_ADDRESS_CHECKED
// The address checker watches the edges of heap blocks only: every size
// stays on the heap, so that a write past a surface is still caught.
constexpr std::size_t kMappedFrom = std::size_t(-1);
#else
constexpr std::size_t kMappedFrom = std::size_t(1) << 20;
#endif
constexpr std::size_t kPage = std::size_t(4) << 10;
constexpr std::size_t kLargePage = std::size_t(2) << 20;

// Large blocks are mapped in whole 2 MiB steps that start on a 2 MiB
// boundary, so that the system can back them with large pages: a surface
// drawn every frame then takes a few address-translation entries instead of
// one per 4 KiB (on a virtual machine each miss there walks two sets of
// tables), and is brought in with a few page faults instead of hundreds.
// Two ways, chosen by how a block is used:
// - written whole at once (the presented frames, decoded pictures, back
//   buffers and the textures pictures are loaded into): brought in at once,
//   and sharing large pages with other such blocks (see LargePagePool);
// - drawn on later, perhaps never (work surfaces and textures, which are
//   many and live long): a block of its own, brought in by the system a
//   large page at a time where something is first drawn; a surface never
//   drawn costs no memory.
enum class Use { Drawn, Whole };

std::size_t MappedSize(std::size_t size) { return (size + kLargePage - 1) / kLargePage * kLargePage; }

// `size` bytes (a whole number of large pages) that start on a large page,
// marked for large pages. Null when out of address space.
std::uint8_t* MapAligned(std::size_t size) {
  void* m = mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  // The unused ends go back at once.
  const std::uintptr_t raw = reinterpret_cast<std::uintptr_t>(m);
  const std::uintptr_t base = (raw + kLargePage - 1) / kLargePage * kLargePage;
  if (base > raw) munmap(m, base - raw);
  if (raw + kLargePage > base) munmap(reinterpret_cast<void*>(base + size), raw + kLargePage - base);
  madvise(reinterpret_cast<void*>(base), size, MADV_HUGEPAGE);
  return reinterpret_cast<std::uint8_t*>(base);
}

// Blocks written whole at once share large pages: they are laid one after
// another in a few reserved stretches of address space, so that (say) five
// blocks of 1.2 MB take three large pages instead of five. A large page the system
// brings in must be cleared whole first, and in a virtual machine that is
// much of the cost of a fresh block. A freed block's place is taken by the
// next block that fits there (cleared then, as it was written before); a
// stretch whose blocks are all freed goes back to the system.
class LargePagePool {
 public:
  std::uint8_t* Allocate(std::size_t size) {
    const std::size_t need = (size + kPage - 1) / kPage * kPage;
    if (need > kStretch / 2) return nullptr;  // a block of its own
    std::lock_guard lock(m_mutex);
    for (Stretch& s : m_stretches)
      if (std::uint8_t* p = Take(s, need)) return p;
    std::uint8_t* base = MapAligned(kStretch);
    if (!base) return nullptr;
    Stretch s;
    s.base = base;
    s.free[0] = kStretch;
    m_stretches.push_back(std::move(s));
    return Take(m_stretches.back(), need);
  }

  // False when p is none of the pool's blocks.
  bool Free(std::uint8_t* p, std::size_t size) {
    const std::size_t need = (size + kPage - 1) / kPage * kPage;
    std::lock_guard lock(m_mutex);
    for (auto it = m_stretches.begin(); it != m_stretches.end(); ++it) {
      Stretch& s = *it;
      if (p < s.base || p >= s.base + kStretch) continue;
      std::size_t at = std::size_t(p - s.base);
      std::size_t length = need;
      // Joined with the free places on both sides.
      auto next = s.free.lower_bound(at);
      if (next != s.free.end() && next->first == at + length) {
        length += next->second;
        next = s.free.erase(next);
      }
      if (next != s.free.begin()) {
        auto before = std::prev(next);
        if (before->first + before->second == at) {
          at = before->first;
          length += before->second;
          s.free.erase(before);
        }
      }
      s.free[at] = length;
      s.used -= need;
      if (s.used == 0) {
        munmap(s.base, kStretch);
        m_stretches.erase(it);
      }
      return true;
    }
    return false;
  }

 private:
  static constexpr std::size_t kStretch = std::size_t(64) << 20;  // address space, not memory
  struct Stretch {
    std::uint8_t* base = nullptr;
    std::map<std::size_t, std::size_t> free;  // offset -> length
    std::size_t written = 0;  // everything below was handed out before: not zero any more
    std::size_t used = 0;
  };

  // The lowest free place that fits (blocks stay packed at the start).
  std::uint8_t* Take(Stretch& s, std::size_t need) {
    for (auto it = s.free.begin(); it != s.free.end(); ++it) {
      if (it->second < need) continue;
      const std::size_t at = it->first, left = it->second - need;
      s.free.erase(it);
      if (left) s.free[at + need] = left;
      s.used += need;
      std::uint8_t* p = s.base + at;
      if (at < s.written) std::memset(p, 0, std::min(need, s.written - at));
      s.written = std::max(s.written, at + need);
      return p;
    }
    return nullptr;
  }

  std::mutex m_mutex;
  std::list<Stretch> m_stretches;
};

LargePagePool& Pool() {
  static LargePagePool* pool = new LargePagePool();  // never destroyed: blocks may outlive the statics
  return *pool;
}

std::uint8_t* MapZeroed(std::size_t size, Use use) {
  std::uint8_t* p = nullptr;
  if (size < kMappedFrom) {
    p = static_cast<std::uint8_t*>(std::calloc(size ? size : 1, 1));
  } else {
    if (size > std::size_t(-1) / 2) return nullptr;
    if (use == Use::Whole) p = Pool().Allocate(size);
    if (!p) p = MapAligned(MappedSize(size));
  }
  // A block written whole at once: its pages come in with one call (only
  // those of its size, not the unused end of its last large page).
  if (p && use == Use::Whole) platform::BringInPages(p, size);
  return p;
}

void UnmapZeroed(std::uint8_t* p, std::size_t size, Use use) {
  if (!p) return;
  if (size < kMappedFrom) std::free(p);
  else if (use != Use::Whole || !Pool().Free(p, size)) munmap(p, MappedSize(size));
}

// A block drawn on later that is about to be written from `from` to
// `to`: when its first page there has not been touched yet, all of its
// pages there are brought in with one call instead of one page fault each
// (a surface cleared or filled whole right after it was made). Pages that
// are in already are left as they are; nothing is written here.
void PrepareWrite(const std::uint8_t* block, std::size_t blockSize, const std::uint8_t* from,
                  const std::uint8_t* to) {
#if defined(MADV_POPULATE_WRITE)
  if (blockSize < kMappedFrom || std::size_t(to - from) < 16 * kPage) return;
  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(block);
  std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(from) + kPage - 1) / kPage * kPage;
  std::uintptr_t last = reinterpret_cast<std::uintptr_t>(to) / kPage * kPage;
  if (first < base || last <= first) return;
  unsigned char in = 1;
  if (mincore(reinterpret_cast<void*>(first), kPage, &in) != 0 || (in & 1)) return;
  madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)block, (void)blockSize, (void)from, (void)to;
#endif
}
}  // namespace

// The allocator's blocks: frames and decoded pictures.
std::uint8_t* AllocateZeroedBytes(std::size_t size) { return MapZeroed(size, Use::Whole); }
void FreeZeroedBytes(std::uint8_t* p, std::size_t size) { UnmapZeroed(p, size, Use::Whole); }

// Pixel buffers of surfaces and textures: brought in where they are drawn,
// unless they are written whole at once.
void ZeroedBytes::Free::operator()(std::uint8_t* p) const {
  UnmapZeroed(p, size, large ? Use::Whole : Use::Drawn);
}

ZeroedBytes::ZeroedBytes(std::size_t size, bool whole) : m_bytes(nullptr, Free{size, whole}), m_size(size) {
  if (size == 0) return;
  m_bytes.reset(MapZeroed(size, whole ? Use::Whole : Use::Drawn));
  if (!m_bytes) throw std::bad_alloc();
}

ZeroedBytes::ZeroedBytes(const ZeroedBytes& other) : ZeroedBytes(other.m_size, other.m_bytes.get_deleter().large) {
  if (!m_size) return;
  platform::BringInPages(m_bytes.get(), m_size);  // a copy writes every byte
  std::memcpy(m_bytes.get(), other.m_bytes.get(), m_size);
}

ZeroedBytes& ZeroedBytes::operator=(const ZeroedBytes& other) {
  if (this == &other) return *this;
  if (m_size != other.m_size) *this = ZeroedBytes(other);
  else if (m_size) std::memcpy(m_bytes.get(), other.m_bytes.get(), m_size);
  return *this;
}

PixelBuffer::PixelBuffer(int width, int height, PixelFormat format, bool whole)
    : m_width(width > 0 ? width : 0),
      m_height(height > 0 ? height : 0),
      m_format(format),
      m_bytes(std::size_t(m_width) * m_height * video::BytesPerPixel(format), whole) {}

std::uint32_t PixelBuffer::Get(int x, int y) const {
  assert(x >= 0 && y >= 0 && x < m_width && y < m_height);
  const std::uint8_t* p = Row(y) + std::size_t(x) * BytesPerPixel();
  switch (BytesPerPixel()) {
    case 1: return p[0];
    case 2: return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8);
    default: {
      std::uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

void PixelBuffer::Set(int x, int y, std::uint32_t raw) {
  assert(x >= 0 && y >= 0 && x < m_width && y < m_height);
  std::uint8_t* p = Row(y) + std::size_t(x) * BytesPerPixel();
  switch (BytesPerPixel()) {
    case 1: p[0] = std::uint8_t(raw); break;
    case 2: p[0] = std::uint8_t(raw); p[1] = std::uint8_t(raw >> 8); break;
    default: std::memcpy(p, &raw, 4); break;
  }
}

void PixelBuffer::BringIn() { platform::BringInPages(m_bytes.data(), m_bytes.size()); }

void PixelBuffer::FillBytes(std::uint8_t value) {
  if (m_bytes.size()) std::memset(m_bytes.data(), value, m_bytes.size());
}

void PixelBuffer::FillRect(Rect r, std::uint32_t raw) {
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, m_width);
  r.bottom = std::min(r.bottom, m_height);
  if (r.Empty()) return;
  int bpp = BytesPerPixel();
  // A value whose bytes are all alike (a clear to 0, a fill with white) is a
  // byte fill; whole rows are one run of bytes, as rows are packed.
  const std::uint32_t used = bpp == 4 ? raw : bpp == 2 ? (raw & 0xFFFFu) * 0x10001u : (raw & 0xFFu) * 0x1010101u;
  PrepareWrite(m_bytes.data(), m_bytes.size(), Row(r.top) + std::size_t(r.left) * bpp,
               Row(r.bottom - 1) + std::size_t(r.right) * bpp);
  if (used == (raw & 0xFFu) * 0x1010101u) {
    if (r.left == 0 && r.right == m_width) {
      std::memset(Row(r.top), int(raw & 0xFF), std::size_t(r.Height()) * std::size_t(Pitch()));
      return;
    }
    for (int y = r.top; y < r.bottom; ++y)
      std::memset(Row(y) + std::size_t(r.left) * bpp, int(raw & 0xFF), std::size_t(r.Width()) * bpp);
    return;
  }
  for (int y = r.top; y < r.bottom; ++y) {
    std::uint8_t* p = Row(y) + std::size_t(r.left) * bpp;
    if (bpp == 1) {
      std::memset(p, int(raw & 0xFF), std::size_t(r.Width()));
    } else if (bpp == 2) {
      std::uint16_t v = std::uint16_t(raw);
      for (int x = 0; x < r.Width(); ++x) std::memcpy(p + 2 * x, &v, 2);
    } else {
      for (int x = 0; x < r.Width(); ++x) std::memcpy(p + 4 * x, &raw, 4);
    }
  }
}

void ToFrame(const PixelBuffer& buffer, const PaletteEntry* palette256, Frame& frame) {
  frame.width = buffer.Width();
  frame.height = buffer.Height();
  const std::size_t n = std::size_t(frame.width) * std::size_t(frame.height);
  frame.argb.resize(n);
  std::uint32_t* out = frame.argb.data();
  const PixelFormat fmt = buffer.Format();
  if (fmt == PixelFormat::I8) {
    std::uint32_t lut[256];
    for (int i = 0; i < 256; ++i) {
      PaletteEntry e = palette256 ? palette256[i] : PaletteEntry{};
      lut[i] = 0xFF000000u | (std::uint32_t(e.r) << 16) | (std::uint32_t(e.g) << 8) | e.b;
    }
    ExpandIndexed(out, buffer.Data(), n, lut);
  } else if (fmt == PixelFormat::X8R8G8B8 || fmt == PixelFormat::A8R8G8B8) {
    OpaqueRow32(out, buffer.Data(), n);
  } else {
    // One row at a time keeps the count within an int for any buffer.
    for (int y = 0; y < frame.height; ++y)
      ExpandRow16(out + std::size_t(y) * std::size_t(frame.width), buffer.Row(y), frame.width, fmt);
  }
}

}  // namespace platform::video

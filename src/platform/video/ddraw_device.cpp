/*
 * Implements the software DirectDraw-like device: the device and every surface share one
 * DDraw_State, which holds weak references to each surface created and the bytes of video memory
 * not yet charged. Creating a video-memory surface charges its bytes, and the surface's destructor
 * gives them back, through the shared state, even after the device is gone. Init must run first,
 * because it sets the format every surface takes and the budget they are charged against. Blits
 * check loss, rectangles and format, then either copy same-size rectangles with the row kernels or
 * stretch by nearest neighbour one row at a time. Flip swaps pixel buffers, not surface objects,
 * and presents.
 */
#include "platform/video/ddraw_device.h"

#include <algorithm>
#include <cstring>

#include "platform/video/pixel_rows.h"
#include "platform/video/presenter.h"

namespace platform::video {

// Held by shared_ptr from the device and each surface; the weak_ptr list never keeps a surface
// alive.
struct DDraw_State {
  std::vector<std::weak_ptr<DDSurface>> surfaces;
  std::int64_t videoBytesLeft = 0;
};

DDSurface::DDSurface(std::shared_ptr<DDraw_State> device, int width, int height, PixelFormat format,
                     MemoryKind memory)
    : m_device(std::move(device)), m_pixels(width, height, format), m_memory(memory) {}

// Gives back exactly what CreateSurface charged, since the buffer was made with the same size and
// format.
DDSurface::~DDSurface() {
  if (m_memory == MemoryKind::Video)
    m_device->videoBytesLeft += std::int64_t(m_pixels.Width()) * m_pixels.Height() * m_pixels.BytesPerPixel();
}

// Only clears the flag: loss never gives video bytes back, so nothing is charged again, and the
// pixels keep the fill SimulateLoss wrote.
DDResult DDSurface::Restore() {
  m_lost = false;
  return DDResult::Ok;
}

DDrawDevice::DDrawDevice() : m_state(std::make_shared<DDraw_State>()) {}
DDrawDevice::~DDrawDevice() = default;

// An unknown bpp or a non-positive size fails before the budget or surfaces are touched. If the
// back buffer cannot be made, the primary already made stays and Init returns that error.
DDResult DDrawDevice::Init(const Config& config) {
  switch (config.bpp) {
    case 8: m_format = PixelFormat::I8; break;
    case 16: m_format = config.use555 ? PixelFormat::X1R5G5B5 : PixelFormat::R5G6B5; break;
    case 32: m_format = PixelFormat::X8R8G8B8; break;
    default: return DDResult::InvalidParams;
  }
  if (config.width <= 0 || config.height <= 0) return DDResult::InvalidParams;
  m_config = config;
  // The budget is reset here and the screen surfaces are charged to it; for example 640x480 at 32
  // bits takes 1,228,800 bytes each.
  m_state->videoBytesLeft = config.videoMemoryBytes;
  DDResult r;
  m_primary = CreateSurface(config.width, config.height, MemoryKind::Video, &r);
  if (!m_primary) return r;
  m_primary->m_pixels.BringIn();  // presented whole from the first frame on
  if (config.fullScreen) {
    m_back = CreateSurface(config.width, config.height, MemoryKind::Video, &r);
    if (!m_back) return r;
    m_back->m_pixels.BringIn();
  }
  return DDResult::Ok;
}

// I8 has no channels, so its masks are all zero.
std::array<std::uint32_t, 3> DDrawDevice::ChannelMasks() const {
  switch (m_format) {
    case PixelFormat::R5G6B5: return {0xF800, 0x07E0, 0x001F};
    case PixelFormat::X1R5G5B5:
    case PixelFormat::A1R5G5B5: return {0x7C00, 0x03E0, 0x001F};
    case PixelFormat::X8R8G8B8:
    case PixelFormat::A8R8G8B8: return {0xFF0000, 0x00FF00, 0x0000FF};
    case PixelFormat::I8: break;
  }
  return {0, 0, 0};
}

std::shared_ptr<DDSurface> DDrawDevice::CreateSurface(int width, int height, MemoryKind memory, DDResult* result) {
  auto fail = [&](DDResult r) {
    if (result) *result = r;
    return std::shared_ptr<DDSurface>();
  };
  // The 64-bit product below stays small: at most 16384*16384*4 bytes, 1 GiB.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return fail(DDResult::InvalidParams);
  std::int64_t bytes = std::int64_t(width) * height * BytesPerPixel(m_format);
  // Only video memory is charged; system-memory surfaces take nothing from the budget.
  if (memory == MemoryKind::Video) {
    if (bytes > m_state->videoBytesLeft) return fail(DDResult::OutOfVideoMemory);
    m_state->videoBytesLeft -= bytes;
  }
  auto s = std::make_shared<DDSurface>(m_state, width, height, m_format, memory);
  // Drop entries of surfaces already gone, then register.
  auto& list = m_state->surfaces;
  // Pruning on each create bounds the list by the live surfaces plus those freed since the last
  // create.
  list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) { return w.expired(); }), list.end());
  list.push_back(s);
  if (result) *result = DDResult::Ok;
  return s;
}

std::int64_t DDrawDevice::FreeVideoMemory() const { return m_state->videoBytesLeft; }

int DDrawDevice::LiveSurfaceCount() const {
  int n = 0;
  for (const auto& w : m_state->surfaces)
    if (!w.expired()) ++n;
  return n;
}

namespace {

// Right and bottom are exclusive; an empty rectangle is refused as well.
bool Inside(const Rect& r, const PixelBuffer& b) {
  return r.left >= 0 && r.top >= 0 && r.right <= b.Width() && r.bottom <= b.Height() && r.left < r.right &&
         r.top < r.bottom;
}

// The trailing return covers values outside the enumeration.
std::uint32_t ColourBits(PixelFormat f) {
  switch (f) {
    case PixelFormat::I8: return 0xFF;
    case PixelFormat::R5G6B5: return 0xFFFF;
    case PixelFormat::X1R5G5B5: return 0x7FFF;
    case PixelFormat::A1R5G5B5: return 0xFFFF;
    case PixelFormat::X8R8G8B8: return 0xFFFFFF;
    case PixelFormat::A8R8G8B8: return 0xFFFFFFFF;
  }
  return 0xFFFFFFFF;
}

// One destination row of a stretched blit, typed by pixel width: `cols`
// holds the source column of each destination column.
template <typename T>
void StretchRow(std::uint8_t* drow, const std::uint8_t* srow, const int* cols, int n, bool keyed, std::uint32_t mask,
                std::uint32_t key) {
  // Blt has already masked the key, so only the pixel needs masking here.
  const T m = T(mask), k = T(key);
  for (int j = 0; j < n; ++j) {
    T v;
    std::memcpy(&v, srow + std::size_t(cols[j]) * sizeof(T), sizeof(T));
    if (keyed && T(v & m) == k) continue;
    std::memcpy(drow + std::size_t(j) * sizeof(T), &v, sizeof(T));
  }
}

}  // namespace

// The destination is always the source size at x,y, so Blt takes its copy path; a rectangle
// reaching outside is refused, not clipped.
DDResult DDrawDevice::BltFast(DDSurface& dst, int x, int y, DDSurface& src, Rect sr, bool useKey) {
  Rect dr{x, y, x + sr.Width(), y + sr.Height()};
  return Blt(dst, dr, src, sr, useKey);
}

DDResult DDrawDevice::Blt(DDSurface& dst, Rect dr, DDSurface& src, Rect sr, bool useKey) {
  if (dst.IsLost() || src.IsLost()) return DDResult::SurfaceLost;
  if (!Inside(dr, dst.m_pixels) || !Inside(sr, src.m_pixels)) return DDResult::InvalidRect;
  if (dst.Format() != src.Format()) return DDResult::InvalidParams;
  const PixelBuffer& s = src.m_pixels;
  PixelBuffer& d = dst.m_pixels;
  const int bpp = d.BytesPerPixel();
  // Keyed only when the caller asks and the source has a key set.
  const bool keyed = useKey && src.m_key.has_value();
  const std::uint32_t mask = ColourBits(s.Format());
  const std::uint32_t key = keyed ? (*src.m_key & mask) : 0;
  const int dw = dr.Width(), dh = dr.Height(), sw = sr.Width(), sh = sr.Height();
  const bool sameSize = dw == sw && dh == sh;
  // Blitting a surface onto itself with overlap: work from a copy of the source.
  PixelBuffer copy;
  const PixelBuffer* from = &s;
  // Blitting a surface onto itself copies the whole source buffer, not just the rectangle.
  if (&src == &dst) {
    copy = s;
    from = &copy;
  }
  // Source columns are only needed when stretching.
  std::vector<int> cols;
  if (!sameSize) {
    cols.resize(static_cast<std::size_t>(dw));
    // Example: sw=3, dw=5 gives offsets j*3/5 = 0,0,1,1,2, each added to sr.left.
    for (int j = 0; j < dw; ++j) cols[std::size_t(j)] = sr.left + int(std::int64_t(j) * sw / dw);
  }
  // Same size: the rectangle kernels (pixel_rows.h), chosen once per blit.
  if (sameSize) {
    // Pointers to each rectangle's top-left pixel, with the pitches to step between rows.
    const RectRows rows{d.Row(dr.top) + std::size_t(dr.left) * bpp, std::size_t(d.Pitch()),
                        from->Row(sr.top) + std::size_t(sr.left) * bpp, std::size_t(from->Pitch()), dw, dh, bpp};
    if (keyed)
      KeyedRect(rows, mask, key);
    else
      CopyRect(rows);
    return DDResult::Ok;
  }
  for (int i = 0; i < dh; ++i) {
    // Rows follow the same rule as columns, with sh and dh.
    const std::uint8_t* srow = from->Row(sr.top + int(std::int64_t(i) * sh / dh));
    std::uint8_t* drow = d.Row(dr.top + i) + std::size_t(dr.left) * bpp;
    switch (bpp) {
      case 1: StretchRow<std::uint8_t>(drow, srow, cols.data(), dw, keyed, mask, key); break;
      case 2: StretchRow<std::uint16_t>(drow, srow, cols.data(), dw, keyed, mask, key); break;
      // Four-byte formats take the default case.
      default: StretchRow<std::uint32_t>(drow, srow, cols.data(), dw, keyed, mask, key); break;
    }
  }
  return DDResult::Ok;
}

DDResult DDrawDevice::ColorFill(DDSurface& dst, Rect r, std::uint32_t value) {
  if (dst.IsLost()) return DDResult::SurfaceLost;
  if (!Inside(r, dst.m_pixels)) return DDResult::InvalidRect;
  // The rectangle is already inside, so the clipping in FillRect changes nothing here.
  dst.m_pixels.FillRect(r, value);
  return DDResult::Ok;
}

void DDrawDevice::SetPalette(int first, int count, const PaletteEntry* entries) {
  // Indices outside 0..255 are skipped one by one; entries must still hold count items.
  for (int i = 0; i < count; ++i)
    if (first + i >= 0 && first + i < 256) m_palette[std::size_t(first + i)] = entries[i];
}

void DDrawDevice::ShowPrimary(bool vsync) {
  // The palette goes along whatever the format; m_shown is reused as the frame for the presenter.
  CurrentPresenter().ShowBuffer(m_primary->m_pixels, m_palette.data(), m_shown, vsync);
}

DDResult DDrawDevice::Flip(bool vsync) {
  // A windowed device has no back buffer, so Flip always fails there.
  if (!m_primary || !m_back) return DDResult::NotInitialised;
  if (m_primary->IsLost() || m_back->IsLost()) return DDResult::SurfaceLost;
  // Swapping the buffers keeps the surface objects, their keys and memory kinds, so Primary()
  // still returns the same object, now holding the newly drawn pixels.
  std::swap(m_primary->m_pixels, m_back->m_pixels);
  ShowPrimary(vsync);
  return DDResult::Ok;
}

DDResult DDrawDevice::PresentPrimary(bool vsync) {
  if (!m_primary) return DDResult::NotInitialised;
  if (m_primary->IsLost()) return DDResult::SurfaceLost;
  ShowPrimary(vsync);
  return DDResult::Ok;
}

// System-memory surfaces are untouched, and lock() skips surfaces already freed.
void DDrawDevice::SimulateLoss() {
  for (const auto& w : m_state->surfaces) {
    auto s = w.lock();
    if (s && s->m_memory == MemoryKind::Video) {
      s->m_lost = true;
      s->m_pixels.FillBytes(0xCD);
    }
  }
}

// Only the device's references go; surfaces still held elsewhere stay alive and are counted by
// LiveSurfaceCount.
void DDrawDevice::DropScreenSurfaces() {
  m_primary.reset();
  m_back.reset();
}

}  // namespace platform::video

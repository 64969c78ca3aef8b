// A DirectDraw-like software device: off-screen surfaces of the display's
// format (8, 16 or 32 bits), a primary surface with a back buffer, source
// colour keys, a 256-entry palette, BltFast / Blt / colour fill, locks,
// flip, and emulated surface loss.
//
// Rules:
// - Rectangles must lie inside their surfaces and must not be inverted;
//   anything else is refused with InvalidRect and draws nothing (the layer
//   above clips first).
// - The colour key is compared with the pixel's colour bits (the unused top
//   bits of X formats are ignored); the key pixel is left out of keyed blits.
// - Blt stretches by nearest neighbour: destination column j of a dw-wide
//   rectangle reads source column sx + (j * sw) / dw (integer division,
//   all values non-negative); rows likewise. Inverted rectangles are refused,
//   so this device never mirrors.
// - 8-bit surfaces hold palette indices; the palette applies only when a
//   frame is presented.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/video/pixel_buffer.h"

namespace platform::video {

enum class DDResult { Ok, InvalidRect, InvalidParams, SurfaceLost, OutOfVideoMemory, NotInitialised };
enum class MemoryKind { Video, System };

struct DDraw_State;

class DDSurface {
 public:
  DDSurface(std::shared_ptr<DDraw_State> device, int width, int height, PixelFormat format, MemoryKind memory);
  ~DDSurface();
  DDSurface(const DDSurface&) = delete;
  DDSurface& operator=(const DDSurface&) = delete;

  int Width() const { return m_pixels.Width(); }
  int Height() const { return m_pixels.Height(); }
  PixelFormat Format() const { return m_pixels.Format(); }

  void SetColorKey(std::uint32_t key) { m_key = key; }

  bool IsLost() const { return m_lost; }
  // Gives a lost surface its memory back; the contents stay lost (0xCD).
  DDResult Restore();
  // Direct access for locks; nullptr while lost.
  PixelBuffer* Lock() { return m_lost ? nullptr : &m_pixels; }
  void Unlock() {}
  // Reading the pixels without a lock (tests, presentation).
  const PixelBuffer& Pixels() const { return m_pixels; }

 private:
  friend class DDrawDevice;
  std::shared_ptr<DDraw_State> m_device;
  PixelBuffer m_pixels;
  MemoryKind m_memory;
  std::optional<std::uint32_t> m_key;
  bool m_lost = false;
};

class DDrawDevice {
 public:
  struct Config {
    int width = 640;
    int height = 480;
    int bpp = 32;             // 8, 16 or 32; anything else fails
    bool fullScreen = true;   // flip chain; a window has a primary of the client size and no flip
    bool use555 = false;      // 16 bits: X1R5G5B5 instead of R5G6B5
    std::int64_t videoMemoryBytes = 256LL * 1024 * 1024;
  };

  DDrawDevice();
  ~DDrawDevice();
  DDrawDevice(const DDrawDevice&) = delete;
  DDrawDevice& operator=(const DDrawDevice&) = delete;

  DDResult Init(const Config& config);
  PixelFormat Format() const { return m_format; }
  // Channel masks of the display format (red, green, blue).
  std::array<std::uint32_t, 3> ChannelMasks() const;

  std::shared_ptr<DDSurface> CreateSurface(int width, int height, MemoryKind memory, DDResult* result = nullptr);
  const std::shared_ptr<DDSurface>& Primary() const { return m_primary; }
  const std::shared_ptr<DDSurface>& BackBuffer() const { return m_back; }
  // Lets go of the primary surface and its back buffer (at shutdown).
  void DropScreenSurfaces();

  DDResult BltFast(DDSurface& dst, int x, int y, DDSurface& src, Rect srcRect, bool useKey);
  DDResult Blt(DDSurface& dst, Rect dstRect, DDSurface& src, Rect srcRect, bool useKey);
  DDResult ColorFill(DDSurface& dst, Rect rect, std::uint32_t value);

  void SetPalette(int first, int count, const PaletteEntry* entries);
  const std::array<PaletteEntry, 256>& Palette() const { return m_palette; }

  // Full screen: swaps the primary and the back buffer and presents.
  DDResult Flip(bool vsync);
  // Presents the primary surface as it is (after a blit into it).
  DDResult PresentPrimary(bool vsync);

  // Surfaces still alive (a release count above 0 at shutdown is a leak).
  int LiveSurfaceCount() const;
  // The video memory of the display in bytes, and what the video-memory
  // surfaces alive (primary and back buffer too) leave of it.
  std::int64_t TotalVideoMemory() const { return m_config.videoMemoryBytes; }
  std::int64_t FreeVideoMemory() const;

  // --- emulation of what the hardware does to us
  // Every video-memory surface (primary and back buffer too) is lost and its
  // bytes become 0xCD.
  void SimulateLoss();

 private:
  // Hands the primary surface to the presenter.
  void ShowPrimary(bool vsync);

  Config m_config;
  PixelFormat m_format = PixelFormat::X8R8G8B8;
  std::shared_ptr<DDraw_State> m_state;
  std::shared_ptr<DDSurface> m_primary;
  std::shared_ptr<DDSurface> m_back;
  std::array<PaletteEntry, 256> m_palette{};
  Frame m_shown;  // the frame handed to the presenter, reused from frame to frame
};

}  // namespace platform::video

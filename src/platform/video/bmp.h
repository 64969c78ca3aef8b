// Our own reader of Windows BMP files: 1/4/8-bit paletted (uncompressed,
// RLE8, RLE4), 16-bit (555, 565 or bit fields), 24 and 32-bit; bottom-up
// and top-down; rows padded to 4 bytes. Every header field is checked
// before anything is allocated, and a damaged file is refused with a reason.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/video/pixel_buffer.h"

namespace platform::video {

enum class BmpError {
  None,
  Missing,         // the file does not exist or cannot be read
  BadPath,         // the path cannot be resolved inside the working folder
  Truncated,       // the file ends before its headers, colour table or pixels
  NotBmp,          // no "BM" signature
  BadHeader,       // unknown header size, planes not 1
  BadSize,         // width or height outside 1..16384
  BadDepth,        // bits per pixel not 1, 4, 8, 16, 24 or 32
  BadCompression,  // compression unknown or not valid for the depth
  BadPalette,      // colour-table count larger than the depth allows
  BadData,         // compressed data runs outside the picture
  TooLarge,        // the decoded picture would be too large
};

// Limits of the reader.
inline constexpr int kBmpMaxSide = 16384;
// Compressed pictures may claim any size with few bytes; their pixel count is capped.
inline constexpr std::int64_t kBmpMaxRlePixels = 4096LL * 4096LL;
// Files larger than this are not read at all.
inline constexpr std::size_t kBmpMaxFileBytes = 1100u * 1024u * 1024u;

struct Bitmap {
  int width = 0;
  int height = 0;     // positive; rows below are top-down whatever the file's order
  int bitCount = 0;   // of the file
  // Paletted files: the colour table as stored (biClrUsed entries, or
  // 2^bits), flags 0; empty for 16/24/32-bit files.
  std::vector<PaletteEntry> colorTable;
  // Paletted files: one index per pixel, top-down. Indices past the colour
  // table are kept here and read as black in `pixels`.
  std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>> indices;
  // Every file: 0xFFRRGGBB per pixel, top-down (16-bit channels expanded by
  // bit replication; a 32-bit file's alpha byte is ignored).
  std::vector<std::uint32_t, ZeroedAllocator<std::uint32_t>> pixels;

  bool Paletted() const { return bitCount <= 8; }
  std::uint32_t Pixel(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
  std::uint8_t Index(int x, int y) const { return indices[std::size_t(y) * width + x]; }
};

struct BmpInfo {
  int width = 0;
  int height = 0;
  int bitCount = 0;
};

// The rows of a file held in memory, decoded one at a time on request,
// top-down, to the values a Bitmap holds: a picture can go straight into its
// surface without a decoded copy of the whole of it. Open checks the file as
// DecodeBmp does; the bytes must outlive the rows.
class BmpRows {
 public:
  static std::optional<BmpRows> Open(std::span<const std::uint8_t> bytes, BmpError* error = nullptr);
  BmpRows();
  ~BmpRows();
  BmpRows(BmpRows&&) noexcept;
  BmpRows& operator=(BmpRows&&) noexcept;

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int BitCount() const { return m_bitCount; }
  bool Paletted() const { return m_bitCount <= 8; }
  const std::vector<PaletteEntry>& ColorTable() const { return m_colorTable; }
  // Paletted files: 0xFFRRGGBB of each index (past the table: black).
  const std::uint32_t* IndexColours() const { return m_lut; }
  // Paletted files: the indices of row y; `scratch` (Width() bytes) holds
  // them where the file does not hold them as they are.
  const std::uint8_t* Indices(int y, std::uint8_t* scratch) const;
  // Row y as 0xFFRRGGBB per pixel into `out` (Width() values); `scratch`
  // as for Indices.
  void Argb(int y, std::uint32_t* out, std::uint8_t* scratch) const;

 private:
  struct Layout;
  std::unique_ptr<Layout> m_layout;
  std::span<const std::uint8_t> m_bytes;
  int m_width = 0, m_height = 0, m_bitCount = 0;
  std::vector<PaletteEntry> m_colorTable;
  std::uint32_t m_lut[256] = {};
  std::vector<std::uint8_t> m_rle;  // compressed files: indices, bottom-up
};

// Decodes a whole file held in memory.
std::optional<Bitmap> DecodeBmp(std::span<const std::uint8_t> bytes, BmpError* error = nullptr);
// Reads only the headers (validated as DecodeBmp does, pixels not read).
std::optional<BmpInfo> DecodeBmpInfo(std::span<const std::uint8_t> bytes, BmpError* error = nullptr);

// Loads a file named by a stored Shift-JIS path (resolved inside the
// working folder, case-insensitively).
std::optional<Bitmap> LoadBmp(const std::string& sjisPath, BmpError* error = nullptr);
// The bytes of such a file, for BmpRows (errors as LoadBmp gives them). The
// buffer goes back to a few spare ones when this ends, and the next file is
// read into one of them: pictures read one after another reuse the memory.
class BmpFileBytes {
 public:
  static std::optional<BmpFileBytes> Read(const std::string& sjisPath, BmpError* error = nullptr);
  BmpFileBytes(BmpFileBytes&&) noexcept = default;
  BmpFileBytes& operator=(BmpFileBytes&&) noexcept = default;
  ~BmpFileBytes();
  std::span<const std::uint8_t> Bytes() const { return m_bytes; }

 private:
  BmpFileBytes() = default;
  std::vector<std::uint8_t> m_bytes;
};
std::optional<BmpInfo> LoadBmpInfo(const std::string& sjisPath, BmpError* error = nullptr);

}  // namespace platform::video

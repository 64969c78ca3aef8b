/*
 * Reads Windows BMP data held in memory. ParseHeader checks every header field and works out
 * sizes, offsets and channel masks before anything is allocated. Its Header is then shared by
 * DecodeBmpInfo, BmpRows and DecodeBmp. BmpRows::Open builds the colour table, a 256-entry ARGB
 * lookup and, for RLE files, a fully decoded index buffer; Indices and Argb then decode one
 * top-down row at a time. BmpFileBytes reads files into buffers it gets back from, and returns to,
 * a small mutex-guarded process-wide list.
 */
#include "platform/video/bmp.h"

#include <bit>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/fs.h"

namespace platform::video {

namespace {

// Compression codes as stored at offset 30 of the info header.
enum : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

// Little-endian reads; the callers have already checked that the bytes up to at + 1 (or at + 3)
// lie inside the span.
std::uint32_t U16(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16) |
         (std::uint32_t(b[at + 3]) << 24);
}

// A channel given by a bit mask: shift of its lowest bit and its width.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  // Example: mask 0xF800 gives shift 11, down 0x1F, and 0x1F & 0x20 is 0, so bits is 5. Mask 0x05
  // gives down 5, and 5 & 6 is 4, so it is refused as not contiguous.
  bool Set(std::uint32_t m) {
    mask = m;
    if (m == 0) return true;  // channel absent: reads as 0
    shift = std::countr_zero(m);
    std::uint32_t down = m >> shift;
    if ((down & (down + 1)) != 0) return false;  // not contiguous
    bits = std::popcount(down);
    return true;
  }
  // The channel's value scaled to 8 bits by bit replication.
  std::uint8_t Read(std::uint32_t v) const {
    if (bits == 0) return 0;
    std::uint32_t c = (v & mask) >> shift;
    if (bits >= 8) return std::uint8_t(c >> (bits - 8));
    std::uint32_t out = 0;
    int filled = 0;
    while (filled < 8) {  // replicate the top bits downwards
      out = (out << bits) | c;
      filled += bits;
    }
    return std::uint8_t(out >> (filled - 8));
  }
};

// tableAt is where the colour table starts, and offBits is where the pixels start. tableEntrySize
// is 3 (B, G, R) for the 12-byte core header and 4 otherwise.
struct Header {
  int width = 0;
  int height = 0;
  bool topDown = false;
  int bitCount = 0;
  std::uint32_t compression = 0;
  std::size_t offBits = 0;
  std::size_t tableAt = 0;
  int tableEntrySize = 4;
  int tableCount = 0;
  Channel r, g, b;
};

// Records the error only when a pointer was given, and returns false so callers can return its
// result directly.
bool Fail(BmpError* error, BmpError e) {
  if (error) *error = e;
  return false;
}

bool ParseHeader(std::span<const std::uint8_t> bytes, Header& h, BmpError* error) {
  // Fewer than 26 bytes (the 14-byte file header plus the smallest, 12-byte, info header) is
  // Truncated when the data starts with "BM" or is shorter than 2 bytes, and NotBmp otherwise.
  if (bytes.size() < 14 + 12) return Fail(error, bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M'
                                                    ? BmpError::Truncated
                                                    : (bytes.size() < 2 ? BmpError::Truncated : BmpError::NotBmp));
  if (bytes[0] != 'B' || bytes[1] != 'M') return Fail(error, BmpError::NotBmp);
  h.offBits = U32(bytes, 10);
  std::uint32_t infoSize = U32(bytes, 14);
  if (infoSize != 12 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124)
    return Fail(error, BmpError::BadHeader);
  // The whole info header must be present; for the larger headers this also covers the clrUsed
  // field read at offset 46.
  if (14 + std::size_t(infoSize) > bytes.size()) return Fail(error, BmpError::Truncated);
  std::int64_t w, hgt;
  std::uint32_t planes;
  std::uint32_t clrUsed = 0;
  // The core header stores signed 16-bit sizes and has no compression field.
  if (infoSize == 12) {
    w = std::int16_t(U16(bytes, 18));
    hgt = std::int16_t(U16(bytes, 20));
    planes = U16(bytes, 22);
    h.bitCount = int(U16(bytes, 24));
    h.compression = kRgb;
    h.tableEntrySize = 3;
  } else {
    w = std::int32_t(U32(bytes, 18));
    hgt = std::int32_t(U32(bytes, 22));
    planes = U16(bytes, 26);
    h.bitCount = int(U16(bytes, 28));
    h.compression = U32(bytes, 30);
    clrUsed = U32(bytes, 46);
  }
  if (planes != 1) return Fail(error, BmpError::BadHeader);
  // Sizes are held in int64, so negating the smallest int32 height cannot overflow.
  h.topDown = hgt < 0;
  if (hgt < 0) hgt = -hgt;
  if (w < 1 || w > kBmpMaxSide || hgt < 1 || hgt > kBmpMaxSide) return Fail(error, BmpError::BadSize);
  h.width = int(w);
  h.height = int(hgt);
  switch (h.bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return Fail(error, BmpError::BadDepth);
  }
  switch (h.compression) {
    case kRgb: break;
    // RLE is only accepted bottom-up and only at its own depth.
    case kRle8: if (h.bitCount != 8 || h.topDown) return Fail(error, BmpError::BadCompression); break;
    case kRle4: if (h.bitCount != 4 || h.topDown) return Fail(error, BmpError::BadCompression); break;
    case kBitFields: if (h.bitCount != 16 && h.bitCount != 32) return Fail(error, BmpError::BadCompression); break;
    default: return Fail(error, BmpError::BadCompression);
  }
  // RLE data can claim a huge size in few bytes, so the pixel count is capped before DecodeRle's
  // buffer is sized.
  if ((h.compression == kRle8 || h.compression == kRle4) && std::int64_t(h.width) * h.height > kBmpMaxRlePixels)
    return Fail(error, BmpError::TooLarge);
  h.tableAt = 14 + infoSize;
  // Channel masks.
  if (h.compression == kBitFields) {
    // The masks sit at offset 54, just after a 40-byte info header. In the larger headers they are
    // fields of the header itself; only with the 40-byte header do they push the colour table back
    // by 12 bytes.
    std::size_t at = 14 + 40;
    if (infoSize == 40) h.tableAt += 12;  // masks follow the header
    if (at + 12 > bytes.size()) return Fail(error, BmpError::Truncated);
    if (!h.r.Set(U32(bytes, at)) || !h.g.Set(U32(bytes, at + 4)) || !h.b.Set(U32(bytes, at + 8)))
      return Fail(error, BmpError::BadHeader);
  } else if (h.bitCount == 16) {
    // Without bit fields, 16-bit pixels are 5-5-5, and 24- and 32-bit pixels use byte channels.
    h.r.Set(0x7C00); h.g.Set(0x03E0); h.b.Set(0x001F);
  } else {
    h.r.Set(0xFF0000); h.g.Set(0x00FF00); h.b.Set(0x0000FF);
  }
  if (h.bitCount <= 8) {
    // Example: a 4-bit file allows at most 16 entries, and a clrUsed of 0 means the full 16.
    std::uint32_t most = 1u << h.bitCount;
    if (clrUsed > most) return Fail(error, BmpError::BadPalette);
    h.tableCount = int(clrUsed ? clrUsed : most);
    if (h.tableAt + std::size_t(h.tableCount) * h.tableEntrySize > bytes.size())
      return Fail(error, BmpError::Truncated);
  }
  // Checked for RLE files too, so Open's subspan(h.offBits) is always in range.
  if (h.offBits >= bytes.size()) return Fail(error, BmpError::Truncated);
  if (h.compression == kRgb || h.compression == kBitFields) {
    // Example: width 3 at 24 bits is 72 bits, (72 + 31) / 32 * 4 gives a 12-byte stride, and need
    // is 12 * (height - 1) + 9.
    std::uint64_t stride = ((std::uint64_t(h.width) * h.bitCount + 31) / 32) * 4;
    // The last row need not carry its padding.
    std::uint64_t need = stride * std::uint64_t(h.height - 1) + (std::uint64_t(h.width) * h.bitCount + 7) / 8;
    if (h.offBits + need > bytes.size()) return Fail(error, BmpError::Truncated);
  }
  return true;
}

// Decodes RLE8/RLE4 data into bottom-up row order; false when a run or a
// move leaves the picture or the data ends early.
bool DecodeRle(std::span<const std::uint8_t> data, const Header& h, std::vector<std::uint8_t>& out) {
  // out must already hold width * height bytes set to zero; pixels the data never writes stay
  // index 0.
  bool four = h.compression == kRle4;
  std::size_t p = 0;
  int x = 0, y = 0;  // y counts bottom-up rows
  // Refuses any pixel past the end of a row or above the top row.
  auto put = [&](std::uint8_t v) {
    if (x >= h.width || y >= h.height) return false;
    out[std::size_t(y) * h.width + x] = v;
    ++x;
    return true;
  };
  while (true) {
    if (p + 2 > data.size()) return false;
    std::uint8_t n = data[p], v = data[p + 1];
    p += 2;
    if (n > 0) {
      for (int i = 0; i < n; ++i) {
        // RLE4 runs alternate the high nibble and then the low nibble of v.
        std::uint8_t px = four ? std::uint8_t((i & 1) ? (v & 0x0F) : (v >> 4)) : v;
        if (!put(px)) return false;
      }
      continue;
    }
    if (v == 0) {  // end of line
      x = 0;
      ++y;
      // y may reach height (an end of line after the last row), but put then refuses any further
      // pixel.
      if (y > h.height) return false;
    } else if (v == 1) {  // end of bitmap
      return true;
    } else if (v == 2) {  // move
      if (p + 2 > data.size()) return false;
      x += data[p];
      y += data[p + 1];
      p += 2;
      // A move may land exactly on the right or top edge; a later put there fails.
      if (x > h.width || y > h.height) return false;
    } else {  // absolute run of v pixels, padded to a 16-bit boundary
      // Example: RLE4 with v = 5 takes 3 bytes, and the padding adds 1 more, so p advances by 4.
      std::size_t len = four ? (std::size_t(v) + 1) / 2 : v;
      if (p + len > data.size()) return false;
      for (int i = 0; i < v; ++i) {
        std::uint8_t b = data[p + (four ? i / 2 : i)];
        std::uint8_t px = four ? std::uint8_t((i & 1) ? (b & 0x0F) : (b >> 4)) : b;
        if (!put(px)) return false;
      }
      p += len + (len & 1);
    }
  }
}

}  // namespace

std::optional<BmpInfo> DecodeBmpInfo(std::span<const std::uint8_t> bytes, BmpError* error) {
  // Cleared first so that a success leaves None.
  if (error) *error = BmpError::None;
  Header h;
  if (!ParseHeader(bytes, h, error)) return std::nullopt;
  return BmpInfo{h.width, h.height, h.bitCount};
}

struct BmpRows::Layout {
  Header h;
};

BmpRows::BmpRows() = default;
BmpRows::~BmpRows() = default;
BmpRows::BmpRows(BmpRows&&) noexcept = default;
BmpRows& BmpRows::operator=(BmpRows&&) noexcept = default;

std::optional<BmpRows> BmpRows::Open(std::span<const std::uint8_t> bytes, BmpError* error) {
  if (error) *error = BmpError::None;
  BmpRows r;
  // The Header lives behind a unique_ptr, so a moved BmpRows takes it along with it.
  r.m_layout = std::make_unique<Layout>();
  Header& h = r.m_layout->h;
  if (!ParseHeader(bytes, h, error)) return std::nullopt;
  r.m_bytes = bytes;
  r.m_width = h.width;
  r.m_height = h.height;
  r.m_bitCount = h.bitCount;
  if (h.bitCount <= 8) {
    r.m_colorTable.resize(std::size_t(h.tableCount));
    for (int i = 0; i < h.tableCount; ++i) {
      std::size_t at = h.tableAt + std::size_t(i) * h.tableEntrySize;
      // Table entries are stored as B, G, R (plus a reserved byte in 4-byte entries); flags are
      // set to 0.
      r.m_colorTable[std::size_t(i)] = PaletteEntry{bytes[at + 2], bytes[at + 1], bytes[at], 0};
    }
    // Indices past the colour table read as black.
    for (std::size_t i = 0; i < 256; ++i) {
      PaletteEntry e = i < r.m_colorTable.size() ? r.m_colorTable[i] : PaletteEntry{};
      r.m_lut[i] = 0xFF000000u | (std::uint32_t(e.r) << 16) | (std::uint32_t(e.g) << 8) | e.b;
    }
    if (h.compression == kRle8 || h.compression == kRle4) {
      r.m_rle.assign(std::size_t(h.width) * h.height, 0);
      // The compressed stream runs from offBits to the end of the file.
      if (!DecodeRle(bytes.subspan(h.offBits), h, r.m_rle)) {
        Fail(error, BmpError::BadData);
        return std::nullopt;
      }
    }
  }
  return r;
}

const std::uint8_t* BmpRows::Indices(int y, std::uint8_t* scratch) const {
  const Header& h = m_layout->h;
  const std::size_t w = std::size_t(h.width);
  // Compressed pictures are never top-down; their rows were decoded bottom-up.
  if (!m_rle.empty()) return m_rle.data() + std::size_t(h.height - 1 - y) * w;
  const std::size_t stride = ((w * h.bitCount + 31) / 32) * 4;
  // Bottom-up files store top-down row y at file row height - 1 - y.
  const std::uint8_t* row = m_bytes.data() + h.offBits + stride * std::size_t(h.topDown ? y : h.height - 1 - y);
  // 8-bit rows are returned in place, and scratch is not touched.
  if (h.bitCount == 8) return row;
  for (int x = 0; x < h.width; ++x) {
    // Bits are read from the most significant end. Example: 4-bit, x = 3 gives bitPos 12, byte 1
    // and shift 0, so the low nibble; 1-bit, x = 0 gives shift 7.
    int bitPos = x * h.bitCount;
    std::uint8_t b = row[bitPos / 8];
    int shift = 8 - h.bitCount - (bitPos % 8);
    scratch[std::size_t(x)] = std::uint8_t((b >> shift) & ((1 << h.bitCount) - 1));
  }
  return scratch;
}

void BmpRows::Argb(int y, std::uint32_t* out, std::uint8_t* scratch) const {
  const Header& h = m_layout->h;
  const std::size_t w = std::size_t(h.width);
  if (h.bitCount <= 8) {
    const std::uint8_t* idx = Indices(y, scratch);
    for (std::size_t x = 0; x < w; ++x) out[x] = m_lut[idx[x]];
    return;
  }
  const std::size_t stride = ((w * h.bitCount + 31) / 32) * 4;
  const std::uint8_t* row = m_bytes.data() + h.offBits + stride * std::size_t(h.topDown ? y : h.height - 1 - y);
  const int bpp = h.bitCount / 8;
  // 24-bit and plain 32-bit pixels are read byte by byte; the fourth byte of a 32-bit pixel is
  // skipped.
  if ((bpp == 3 || bpp == 4) && h.compression == kRgb) {
    // Byte channels: blue, green, red (and an unused byte).
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t* p = row + x * std::size_t(bpp);
      out[x] = 0xFF000000u | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
    }
    return;
  }
  for (std::size_t x = 0; x < w; ++x) {
    const std::uint8_t* p = row + x * std::size_t(bpp);
    std::uint32_t v = 0;
    // The pixel is assembled little-endian, then split by the header's masks (16-bit files without
    // bit fields use the 5-5-5 defaults).
    for (int k = 0; k < bpp; ++k) v |= std::uint32_t(p[k]) << (8 * k);
    out[x] = 0xFF000000u | (std::uint32_t(h.r.Read(v)) << 16) | (std::uint32_t(h.g.Read(v)) << 8) | h.b.Read(v);
  }
}

std::optional<Bitmap> DecodeBmp(std::span<const std::uint8_t> bytes, BmpError* error) {
  auto rows = BmpRows::Open(bytes, error);
  if (!rows) return std::nullopt;
  Bitmap bmp;
  bmp.width = rows->Width();
  bmp.height = rows->Height();
  bmp.bitCount = rows->BitCount();
  bmp.colorTable = rows->ColorTable();
  const std::size_t w = std::size_t(bmp.width);
  // With both sides at most 16384, count is at most 2^28, so the products fit.
  const std::size_t count = w * std::size_t(bmp.height);
  // Rows are appended as they are decoded (each byte of a picture is written
  // once: sizing the arrays first would write every byte twice).
  std::vector<std::uint8_t> scratch(w);
  std::vector<std::uint32_t> pixelRow(w);
  // Paletted pictures fill indices as well as pixels, which means their rows are read twice.
  if (rows->Paletted()) {
    bmp.indices.reserve(count);
    for (int y = 0; y < bmp.height; ++y) {
      const std::uint8_t* idx = rows->Indices(y, scratch.data());
      bmp.indices.insert(bmp.indices.end(), idx, idx + w);
    }
  }
  bmp.pixels.reserve(count);
  for (int y = 0; y < bmp.height; ++y) {
    rows->Argb(y, pixelRow.data(), scratch.data());
    bmp.pixels.insert(bmp.pixels.end(), pixelRow.begin(), pixelRow.end());
  }
  return bmp;
}

namespace {
// A path that cannot be resolved gives BadPath; any read failure gives Missing.
std::optional<std::vector<std::uint8_t>> ReadFileFor(const std::string& sjisPath, BmpError* error) {
  if (error) *error = BmpError::None;
  auto path = platform::ResolvePath(sjisPath);
  if (!path) {
    Fail(error, BmpError::BadPath);
    return std::nullopt;
  }
  auto bytes = platform::ReadWholeFile(*path, kBmpMaxFileBytes);
  if (!bytes) Fail(error, BmpError::Missing);
  return bytes;
}
}  // namespace

namespace {

// Spare buffers of pictures read before (a few, of moderate size): the next
// picture is read into one instead of into fresh memory.
struct SpareBuffers {
  // At most two buffers are kept, each with a capacity of at most 8 MiB.
  static constexpr std::size_t kKept = 2;
  static constexpr std::size_t kLargestKept = std::size_t(8) << 20;
  std::mutex mutex;
  std::vector<std::vector<std::uint8_t>> buffers;
};

SpareBuffers& Spares() {
  static SpareBuffers* spares = new SpareBuffers();  // never destroyed: threads may read to the end
  return *spares;
}

}  // namespace

std::optional<BmpFileBytes> BmpFileBytes::Read(const std::string& sjisPath, BmpError* error) {
  if (error) *error = BmpError::None;
  auto path = platform::ResolvePath(sjisPath);
  if (!path) {
    Fail(error, BmpError::BadPath);
    return std::nullopt;
  }
  BmpFileBytes file;
  {
    SpareBuffers& spares = Spares();
    std::lock_guard lock(spares.mutex);
    // The most recently returned buffer is reused, so its capacity is used again by the read.
    if (!spares.buffers.empty()) {
      file.m_bytes = std::move(spares.buffers.back());
      spares.buffers.pop_back();
    }
  }
  // On failure, the destructor of file still runs and hands the buffer back to the spares.
  if (!platform::ReadWholeFileInto(*path, kBmpMaxFileBytes, file.m_bytes)) {
    Fail(error, BmpError::Missing);
    return std::nullopt;
  }
  return file;
}

BmpFileBytes::~BmpFileBytes() {
  // Buffers with no capacity, such as one left behind by a move, and buffers above the cap are
  // simply freed.
  if (m_bytes.capacity() == 0 || m_bytes.capacity() > SpareBuffers::kLargestKept) return;
  SpareBuffers& spares = Spares();
  std::lock_guard lock(spares.mutex);
  // When two buffers are already kept, this one is freed instead.
  if (spares.buffers.size() < SpareBuffers::kKept) spares.buffers.push_back(std::move(m_bytes));
}

std::optional<Bitmap> LoadBmp(const std::string& sjisPath, BmpError* error) {
  // The Bitmap keeps no reference to the bytes, which are freed once decoding ends.
  auto bytes = ReadFileFor(sjisPath, error);
  if (!bytes) return std::nullopt;
  return DecodeBmp(*bytes, error);
}

std::optional<BmpInfo> LoadBmpInfo(const std::string& sjisPath, BmpError* error) {
  // The whole file is read even though only its headers are parsed.
  auto bytes = ReadFileFor(sjisPath, error);
  if (!bytes) return std::nullopt;
  return DecodeBmpInfo(*bytes, error);
}

}  // namespace platform::video

// The vector forms of the inner pixel routes (SSE2, AVX2) draw exactly what
// their one-pixel-at-a-time twins draw, over random tables of sizes, byte
// alignments, pitches, rectangles, keys and alphas, at every level this CPU
// has:
// - the DirectDraw-like rectangle kernels (copies, keyed copies) against
//   their scalar twins, whole buffers compared (so a write outside the
//   rectangle shows too);
// - whole DirectDraw-like blits, same-size and stretched, keyed or not, in
//   every depth, against the same blits drawn at the scalar level;
// - the 16-bit blend rows of the Direct3D-like device against their scalar
//   twin, in every pair of 16-bit formats;
// - the DirectDraw translucency row of the pixel routes against its scalar
//   twin;
// - presentation of every format against the per-pixel expansion rules;
// - the lens's rows (one square root for j and -j) against its point by
//   point reference.
// (The blend row and the quads of the Direct3D-like device are checked at
// every level in gfx5_blend_paths_test.cpp.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "gfx/route_rows.h"
#include "platform/video/blend_row.h"
#include "platform/video/rows16.h"
#include "platform/video/ddraw_device.h"
#include "platform/video/pixel_rows.h"
#include "platform/video/simd.h"
#include "simd_levels.h"
#include "tests/support/gfx_lens_reference.h"

using namespace platform::video;

namespace {

using Rng = std::mt19937;

int Below(Rng& rng, int n) { return int(rng() % std::uint32_t(n)); }

// The colour bits a key is compared on, per pixel width and layout.
std::uint32_t RandomMask(Rng& rng, int bytesPerPixel) {
  switch (bytesPerPixel) {
    case 1: return 0xFF;
    case 2: return Below(rng, 2) ? 0xFFFFu : 0x7FFFu;
    default: return Below(rng, 2) ? 0xFFFFFFu : 0xFFFFFFFFu;
  }
}

// Source pixels in runs: all key, none key, or mixed, so every kind of
// vector step (skip, plain store, blend with the target) is taken; a key
// pixel's bits outside the mask are random (they must not matter).
void FillKeyedSource(Rng& rng, std::uint8_t* row, int n, int bytesPerPixel, std::uint32_t mask, std::uint32_t key) {
  int kind = 0;
  for (int j = 0; j < n; ++j) {
    if (j % 4 == 0) kind = Below(rng, 3);
    const bool isKey = kind == 0 || (kind == 2 && Below(rng, 2) == 0);
    std::uint32_t v = rng();
    if (isKey)
      v = (v & ~mask) | key;
    else if ((v & mask) == key)
      v ^= 1;
    for (int b = 0; b < bytesPerPixel; ++b) row[std::size_t(j) * bytesPerPixel + b] = std::uint8_t(v >> (8 * b));
  }
}

}  // namespace

TEST(SimdRoutes, RectKernelsEqualTheirScalarTwins) {
  Rng rng(2601);
  long pixels = 0;
  for (SimdLevel level : SimdLevelsToTest()) {
    ScopedSimdLevel use(level);
    for (int round = 0; round < 3000; ++round) {
      static const int kBytes[] = {1, 2, 4};
      const int bpp = kBytes[Below(rng, 3)];
      // Widths around every step size (16 and 32 bytes), and wider rows; now
      // and then a large picture of whole rows (one long run).
      const bool longRun = round % 300 == 0;
      const int width = longRun ? 320 + Below(rng, 320) : Below(rng, 4) == 0 ? Below(rng, 200) : Below(rng, 40);
      const int rows = longRun ? 40 + Below(rng, 20) : 1 + Below(rng, 5);
      const int dstOff = Below(rng, 32), srcOff = Below(rng, 32);
      const std::size_t dstPitch = std::size_t(width * bpp + (longRun ? 0 : Below(rng, 24)));
      const std::size_t srcPitch = std::size_t(width * bpp + (longRun ? 0 : Below(rng, 24)));
      std::vector<std::uint8_t> src(dstOff + srcOff + srcPitch * rows + 8), fast(dstOff + dstPitch * rows + 8);
      for (auto& b : src) b = std::uint8_t(rng());
      for (auto& b : fast) b = std::uint8_t(rng());
      const bool keyed = Below(rng, 3) != 0;
      const std::uint32_t mask = RandomMask(rng, bpp);
      const std::uint32_t key = rng() & mask;
      if (keyed)
        for (int i = 0; i < rows; ++i) FillKeyedSource(rng, src.data() + srcOff + i * srcPitch, width, bpp, mask, key);
      std::vector<std::uint8_t> reference = fast;
      RectRows a{fast.data() + dstOff, dstPitch, src.data() + srcOff, srcPitch, width, rows, bpp};
      RectRows b{reference.data() + dstOff, dstPitch, src.data() + srcOff, srcPitch, width, rows, bpp};
      if (keyed) {
        KeyedRect(a, mask, key);
        KeyedRectScalar(b, mask, key);
      } else {
        CopyRect(a);
        CopyRectScalar(b);
      }
      ASSERT_EQ(fast, reference) << SimdLevelName(level) << " round " << round << " bpp " << bpp << " width " << width
                                 << " rows " << rows << " offsets " << dstOff << "/" << srcOff
                                 << (keyed ? " keyed" : " copy");
      pixels += width * rows;
    }
  }
  EXPECT_GT(pixels, 100000);
}

TEST(SimdRoutes, SixteenBitBlendRowsEqualTheirScalarTwin) {
  Rng rng(1616);
  const PixelFormat formats[] = {PixelFormat::R5G6B5, PixelFormat::X1R5G5B5, PixelFormat::A1R5G5B5};
  static const std::uint16_t kLevels[] = {255, 255, 255, 0, 1, 127, 128, 254};
  long pixels = 0;
  for (int round = 0; round < 4000; ++round) {
    const PixelFormat tf = formats[Below(rng, 3)], sf = formats[Below(rng, 3)];
    const int n = Below(rng, 4) == 0 ? Below(rng, 100) : Below(rng, 40);
    const int rows = 1 + Below(rng, 3);
    const bool blend = Below(rng, 4) != 0;
    std::uint16_t mul[4];
    const bool colourKept = Below(rng, 2) == 0;
    for (int c = 0; c < 4; ++c) mul[c] = Below(rng, 3) ? kLevels[Below(rng, 8)] : std::uint16_t(rng() & 0xFF);
    if (colourKept) mul[0] = mul[1] = mul[2] = 255;
    // Texels in groups of one kind (all clear, all opaque, mixed) so every
    // branch of the steps is taken; any byte offset.
    const int texOff = Below(rng, 8), dstOff = Below(rng, 8);
    const std::size_t pitch = std::size_t(2 * n + Below(rng, 9));
    std::vector<std::uint8_t> texels(std::size_t(texOff) + pitch * rows + 2);
    for (auto& b : texels) b = std::uint8_t(rng());
    for (std::size_t k = 1; k < texels.size(); k += 2) {
      const int kind = int((k / 16) % 3);
      if (kind == 0) texels[k] &= 0x7F;
      if (kind == 1) texels[k] |= 0x80;
    }
    std::vector<std::uint8_t> start(std::size_t(dstOff) + pitch * rows + 2);
    for (auto& b : start) b = std::uint8_t(rng());
    std::vector<const std::uint8_t*> rowPtrs;
    for (int i = 0; i < rows; ++i) rowPtrs.push_back(texels.data() + texOff + i * pitch);
    std::vector<std::uint8_t> reference = start;
    for (int i = 0; i < rows; ++i)
      BlendRow16Scalar(reference.data() + dstOff + i * pitch, tf, rowPtrs[std::size_t(i)], sf, n, blend, mul);
    for (SimdLevel level : SimdLevelsToTest()) {
      ScopedSimdLevel use(level);
      std::vector<std::uint8_t> got = start;
      BlendRows16(got.data() + dstOff, pitch, tf, rowPtrs.data(), sf, n, rows, blend, mul);
      ASSERT_EQ(got, reference) << SimdLevelName(level) << " round " << round << " " << FormatName(sf) << " onto "
                                << FormatName(tf) << " n " << n << (blend ? " blended" : "") << " mul " << mul[0]
                                << "," << mul[1] << "," << mul[2] << "," << mul[3];
    }
    pixels += n * rows;
  }
  EXPECT_GT(pixels, 50000);
}

TEST(SimdRoutes, DirectDrawHalfRowEqualsItsScalarTwin) {
  Rng rng(3232);
  long pixels = 0;
  for (int round = 0; round < 3000; ++round) {
    const int n = Below(rng, 4) == 0 ? Below(rng, 90) : Below(rng, 20);
    const std::uint32_t key = rng();  // its alpha byte must not matter
    const bool skip = Below(rng, 2) != 0;
    // Key pixels on either side now and then, with any alpha byte.
    auto pixel = [&] {
      const std::uint32_t v = rng();
      return Below(rng, 4) == 0 ? (v & 0xFF000000u) | (key & 0xFFFFFFu) : v;
    };
    std::vector<std::uint32_t> src(std::size_t(n) + 1), start(std::size_t(n) + 1);
    for (auto& v : src) v = pixel();
    for (auto& v : start) v = pixel();
    std::vector<std::uint32_t> reference = start;
    gfx_detail::HalfRowDD32Scalar(reference.data() + 1, src.data() + 1, n, key, skip);
    for (SimdLevel level : SimdLevelsToTest()) {
      ScopedSimdLevel use(level);
      std::vector<std::uint32_t> got = start;
      gfx_detail::HalfRowDD32(got.data() + 1, src.data() + 1, n, key, skip);
      ASSERT_EQ(got, reference) << SimdLevelName(level) << " round " << round << " n " << n;
    }
    pixels += n;
  }
  EXPECT_GT(pixels, 20000);
}

// Lenses of random radius and depth (flat, deep, and the rim where the
// depth is 0), rows clipped on either side of the centre or not at all.
TEST(SimdRoutes, LensRowsEqualTheirPointByPointReference) {
  Rng rng(1313);
  long points = 0;
  for (int round = 0; round < 400; ++round) {
    const int R = 1 + Below(rng, Below(rng, 8) == 0 ? 400 : 70);
    const int m = Below(rng, 3) == 0 ? 0 : Below(rng, Below(rng, 5) == 0 ? 100000 : 2 * R + 1);
    const std::int64_t K = std::int64_t(std::sqrt(double(m) * m + double(R) * R));
    if (m >= K) continue;
    const long double KK = (long double)K * (long double)K;
    const std::int64_t RR = std::int64_t(R) * R;
    std::int64_t j0 = -R, j1 = R;
    if (Below(rng, 2)) j0 = Below(rng, 2 * R + 1) - R;
    if (Below(rng, 2)) j1 = Below(rng, 2 * R + 1) - R;
    if (j1 < j0) std::swap(j0, j1);
    std::vector<gfx_detail::LensPoint> row(std::size_t(j1 - j0 + 1));
    for (int k = 0; k < 6; ++k) {
      const std::int64_t i = k == 0 ? 0 : k == 1 ? R : k == 2 ? -R : Below(rng, 2 * R + 1) - R;
      for (auto& p : row) p = gfx_detail::LensPoint{-7, -7, true};  // untouched outside the circle
      gfx_detail::LensRow(i, j0, j1, RR, m, KK, row);
      for (std::int64_t j = j0; j <= j1; ++j) {
        const gfx_detail::LensPoint& got = row[std::size_t(j - j0)];
        if (i * i + j * j > RR) {
          ASSERT_TRUE(got.ro == -7 && got.co == -7 && got.far) << "outside, " << i << "," << j;
          continue;
        }
        const gfx_detail::LensPoint want = testkit::LensPointAt(i, j, m, KK);
        ASSERT_EQ(got.far, want.far) << "R " << R << " m " << m << " at " << i << "," << j;
        if (!want.far) {
          ASSERT_EQ(got.ro, want.ro) << "R " << R << " m " << m << " at " << i << "," << j;
          ASSERT_EQ(got.co, want.co) << "R " << R << " m " << m << " at " << i << "," << j;
        }
        ++points;
      }
    }
  }
  EXPECT_GT(points, 50000);
}

// Every pair of channel values (source, target) in both 16-bit layouts, so
// each exact division of the wider forms meets every value it can get.
TEST(SimdRoutes, DirectDrawHalfRow16EqualsItsScalarTwinForEveryChannelPair) {
  Rng rng(1665);
  const int layouts[2][6] = {{11, 5, 0, 31, 63, 31}, {10, 5, 0, 31, 31, 31}};
  for (const auto& l : layouts) {
    const int shifts[3] = {l[0], l[1], l[2]}, masks[3] = {l[3], l[4], l[5]};
    auto pack = [&](int v) {
      std::uint32_t p = 0;
      for (int c = 0; c < 3; ++c) p |= std::uint32_t(v & masks[c]) << shifts[c];
      return std::uint16_t(p);
    };
    std::vector<std::uint16_t> src, start;
    for (int a = 0; a < 64; ++a)
      for (int b = 0; b < 64; ++b) {
        src.push_back(pack(a));
        start.push_back(std::uint16_t(pack(b) | (rng() & 0x8000)));
      }
    for (int round = 0; round < 8; ++round) {
      const std::uint32_t key = round < 2 ? 0xFFFFu : pack(int(rng()));
      const bool skip = round % 2 == 1;
      const int from = Below(rng, 16);
      std::vector<std::uint16_t> reference = start;
      gfx_detail::HalfRowDD16Scalar(reference.data() + from, src.data() + from, int(src.size()) - from, shifts, masks,
                                    key, skip);
      for (SimdLevel level : SimdLevelsToTest()) {
        ScopedSimdLevel use(level);
        std::vector<std::uint16_t> got = start;
        gfx_detail::HalfRowDD16(got.data() + from, src.data() + from, int(src.size()) - from, shifts, masks, key,
                                skip);
        ASSERT_EQ(got, reference) << SimdLevelName(level) << " layout " << shifts[0] << " round " << round;
      }
    }
  }
}

namespace {

struct DDMode {
  int bpp;
  bool use555;
};

// One device with a few surfaces of random content, drawn into by a list of
// random blits; the same seed gives the same pictures at every level.
std::vector<PixelBuffer> DrawRandomBlits(const DDMode& mode, std::uint32_t seed) {
  Rng rng(seed);
  DDrawDevice dd;
  DDrawDevice::Config c;
  c.width = 160;
  c.height = 96;
  c.bpp = mode.bpp;
  c.use555 = mode.use555;
  c.fullScreen = true;
  EXPECT_EQ(dd.Init(c), DDResult::Ok);
  std::vector<std::shared_ptr<DDSurface>> surfaces{dd.BackBuffer()};
  for (int i = 0; i < 3; ++i)
    surfaces.push_back(dd.CreateSurface(40 + Below(rng, 90), 20 + Below(rng, 60),
                                        Below(rng, 2) ? MemoryKind::Video : MemoryKind::System));
  const int bpp = dd.BackBuffer()->Pixels().BytesPerPixel();
  const std::uint32_t mask = bpp == 1 ? 0xFF : bpp == 4 ? 0xFFFFFF : mode.use555 ? 0x7FFF : 0xFFFF;
  for (auto& s : surfaces) {
    PixelBuffer& p = *s->Lock();
    const std::uint32_t key = rng() & mask;
    s->SetColorKey(key | (rng() & ~mask));  // bits outside the colour must not matter
    for (int y = 0; y < p.Height(); ++y) FillKeyedSource(rng, p.Row(y), p.Width(), bpp, mask, key);
  }
  for (int n = 0; n < 120; ++n) {
    DDSurface& dst = *surfaces[std::size_t(Below(rng, 4))];
    DDSurface& src = *surfaces[std::size_t(Below(rng, 4))];
    const int sw = 1 + Below(rng, src.Width()), sh = 1 + Below(rng, src.Height());
    const Rect sr{Below(rng, src.Width() - sw + 1), Below(rng, src.Height() - sh + 1), 0, 0};
    const Rect s{sr.left, sr.top, sr.left + sw, sr.top + sh};
    const bool key = Below(rng, 3) != 0;
    if (Below(rng, 3) == 0) {  // stretched
      const int dw = 1 + Below(rng, dst.Width()), dh = 1 + Below(rng, dst.Height());
      const int x = Below(rng, dst.Width() - dw + 1), y = Below(rng, dst.Height() - dh + 1);
      EXPECT_EQ(dd.Blt(dst, {x, y, x + dw, y + dh}, src, s, key), DDResult::Ok);
    } else if (sw <= dst.Width() && sh <= dst.Height()) {
      const int x = Below(rng, dst.Width() - sw + 1), y = Below(rng, dst.Height() - sh + 1);
      EXPECT_EQ(dd.BltFast(dst, x, y, src, s, key), DDResult::Ok);
    }
  }
  std::vector<PixelBuffer> out;
  for (auto& s : surfaces) out.push_back(s->Pixels());
  return out;
}

}  // namespace

TEST(SimdRoutes, DDrawBlitsEqualTheScalarLevelInEveryDepth) {
  const DDMode modes[] = {{8, false}, {16, false}, {16, true}, {32, false}};
  for (const DDMode& mode : modes)
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
      std::vector<PixelBuffer> reference;
      {
        ScopedSimdLevel use(SimdLevel::Scalar);
        reference = DrawRandomBlits(mode, seed);
      }
      for (SimdLevel level : SimdLevelsToTest()) {
        ScopedSimdLevel use(level);
        const std::vector<PixelBuffer> got = DrawRandomBlits(mode, seed);
        ASSERT_EQ(got.size(), reference.size());
        for (std::size_t i = 0; i < got.size(); ++i)
          for (int y = 0; y < got[i].Height(); ++y)
            ASSERT_EQ(std::memcmp(got[i].Row(y), reference[i].Row(y), std::size_t(got[i].Pitch())), 0)
                << SimdLevelName(level) << " bpp " << mode.bpp << (mode.use555 ? " 555" : "") << " seed " << seed
                << " surface " << i << " row " << y;
      }
    }
}

// Presentation turns every format into 0xFFRRGGBB by the expansion rules
// (8 bits through the palette), into a new frame or into one reused from
// an earlier frame of another size, at every level.
TEST(SimdRoutes, FramesOfEveryFormatFollowTheExpansionRules) {
  Rng rng(26);
  const PixelFormat formats[] = {PixelFormat::I8,       PixelFormat::R5G6B5,   PixelFormat::X1R5G5B5,
                                 PixelFormat::A1R5G5B5, PixelFormat::X8R8G8B8, PixelFormat::A8R8G8B8};
  std::vector<PaletteEntry> palette(256);
  for (auto& e : palette) e = {std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng())};
  Frame reused;
  for (SimdLevel level : SimdLevelsToTest()) {
    ScopedSimdLevel use(level);
    for (PixelFormat f : formats)
      for (int width : {1, 7, 37, 64}) {
        PixelBuffer b(width, 1 + Below(rng, 11), f);
        for (int y = 0; y < b.Height(); ++y)
          for (int x = 0; x < b.Width(); ++x) b.Set(x, y, rng());
        Frame made;
        ToFrame(b, palette.data(), made);
        ToFrame(b, palette.data(), reused);
        ASSERT_EQ(made, reused) << SimdLevelName(level) << " " << FormatName(f) << " width " << width;
        ASSERT_EQ(made.argb.size(), std::size_t(b.Width()) * std::size_t(b.Height()));
        for (int y = 0; y < b.Height(); ++y)
          for (int x = 0; x < b.Width(); ++x) {
            const std::uint32_t raw = b.Get(x, y);
            std::uint32_t want;
            if (f == PixelFormat::I8) {
              const PaletteEntry& e = palette[raw];
              want = 0xFF000000u | (std::uint32_t(e.r) << 16) | (std::uint32_t(e.g) << 8) | e.b;
            } else {
              want = ExpandPixel(f, raw).Pack() | 0xFF000000u;
            }
            ASSERT_EQ(made.At(x, y), want) << SimdLevelName(level) << " " << FormatName(f) << " at " << x << "," << y;
          }
      }
  }
}

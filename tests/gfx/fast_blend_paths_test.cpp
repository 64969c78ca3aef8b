// The fast paths of the fixed-function device draw exactly what its
// one-pixel-at-a-time rules draw:
// - the SIMD blend row against its scalar reference, over random rows of
//   texels, levels, targets and alignments;
// - DrawQuads (stage tables, raw copies, 16-bit rows, the SIMD row) against
//   DrawStrip, which runs the per-pixel rules alone, over random scenes in
//   every texture and target format;
// each at every level of vector instructions this CPU has (scalar, SSE2,
// AVX2: platform/video/simd.h).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/video/blend_row.h"
#include "platform/video/d3d_device.h"
#include "simd_levels.h"
#include "tests/support/d3d_pixels.h"

using namespace platform::video;

namespace {

using Rng = std::mt19937;

int Below(Rng& rng, int n) { return int(rng() % std::uint32_t(n)); }

// Texel alpha by groups of four, as sprites have it: opaque runs, clear runs,
// soft edges, and groups that mix all three (every branch of the fast row).
std::uint8_t GroupAlpha(Rng& rng, int kind) {
  switch (kind) {
    case 0: return 255;
    case 1: return 0;
    case 2: return std::uint8_t(rng());
    default: {
      const int pick = Below(rng, 3);
      return pick == 0 ? 0 : pick == 1 ? 255 : std::uint8_t(rng());
    }
  }
}

// A modulation level: 255 (no change) often, the edges, or anything.
std::uint16_t Level(Rng& rng) {
  static const std::uint16_t kLevels[] = {255, 255, 255, 0, 1, 127, 128, 254};
  const int pick = Below(rng, 10);
  return pick < 8 ? kLevels[pick] : std::uint16_t(rng() & 0xFF);
}

}  // namespace

// The fast row divides by 255 as ((v + 127) * 0x8081) >> 23 in 16-bit lanes
// (every sum it makes is at most 255 * 255).
TEST(FastBlendRow, DivideBy255IsExactForEverySum) {
  for (std::uint32_t v = 0; v + 127 <= 0xFFFFu; ++v)
    ASSERT_EQ(((v + 127) * 0x8081u) >> 23, (v + 127) / 255) << v;
}

TEST(FastBlendRow, FastRowEqualsScalarRules) {
  Rng rng(5);
  long pixels = 0;
  for (int round = 0; round < 6000; ++round) {
    const int n = Below(rng, 71);
    std::uint16_t mul[4];
    if (Below(rng, 2) == 0) {
      mul[0] = mul[1] = mul[2] = 255;  // a sprite at some opacity
    } else {
      for (int c = 0; c < 3; ++c) mul[c] = Level(rng);
    }
    mul[3] = Level(rng);
    const std::uint32_t force = Below(rng, 2) ? 0xFF000000u : 0u;
    // Any byte offset: neither row is aligned in general.
    const int texOff = Below(rng, 16), dstOff = Below(rng, 16);
    std::vector<std::uint8_t> texels(std::size_t(4 * n + texOff)), fast(std::size_t(4 * n + dstOff));
    for (auto& b : fast) b = std::uint8_t(rng());
    int kind = 0;
    for (int j = 0; j < n; ++j) {
      if (j % 4 == 0) kind = Below(rng, 4);
      std::uint8_t* t = texels.data() + texOff + 4 * j;
      t[0] = std::uint8_t(rng()), t[1] = std::uint8_t(rng()), t[2] = std::uint8_t(rng());
      t[3] = GroupAlpha(rng, kind);
    }
    std::vector<std::uint8_t> reference = fast;
    BlendRow32Scalar(reference.data() + dstOff, texels.data() + texOff, n, force, mul);
    for (SimdLevel level : SimdLevelsToTest()) {
      ScopedSimdLevel use(level);
      std::vector<std::uint8_t> got = fast;
      BlendRow32(got.data() + dstOff, texels.data() + texOff, n, force, mul);
      ASSERT_EQ(got, reference) << SimdLevelName(level) << " round " << round << " n " << n << " mul " << mul[0]
                                << "," << mul[1] << "," << mul[2] << "," << mul[3] << " force " << force;
    }
    pixels += n;
  }
  EXPECT_GT(pixels, 150000);
}

// Every texel alpha and colour value against every level of a few stages.
TEST(FastBlendRow, EveryTexelValueAtEachLevel) {
  Rng rng(55);
  const std::uint16_t kStages[][4] = {
      {255, 255, 255, 255}, {255, 255, 255, 128}, {255, 255, 255, 1}, {200, 100, 50, 255}, {17, 255, 90, 201}};
  for (const auto& mul : kStages)
    for (std::uint32_t force : {0u, 0xFF000000u})
      for (int alpha = 0; alpha < 256; ++alpha) {
        std::vector<std::uint8_t> texels(256 * 4), fast(256 * 4);
        for (int s = 0; s < 256; ++s) {
          texels[std::size_t(4 * s)] = std::uint8_t(s);
          texels[std::size_t(4 * s + 1)] = std::uint8_t(255 - s);
          texels[std::size_t(4 * s + 2)] = std::uint8_t(s ^ 0x5A);
          texels[std::size_t(4 * s + 3)] = std::uint8_t(alpha);
        }
        for (auto& b : fast) b = std::uint8_t(rng());
        std::vector<std::uint8_t> reference = fast;
        BlendRow32Scalar(reference.data(), texels.data(), 256, force, mul);
        for (SimdLevel level : SimdLevelsToTest()) {
          ScopedSimdLevel use(level);
          std::vector<std::uint8_t> got = fast;
          BlendRow32(got.data(), texels.data(), 256, force, mul);
          ASSERT_EQ(got, reference) << SimdLevelName(level) << " alpha " << alpha << " mul " << mul[0] << ","
                                    << mul[1] << "," << mul[2] << "," << mul[3];
        }
      }
}

namespace {

const PixelFormat kTextureFormats[] = {PixelFormat::A8R8G8B8, PixelFormat::X8R8G8B8, PixelFormat::R5G6B5,
                                       PixelFormat::X1R5G5B5, PixelFormat::A1R5G5B5};

// A target: the back buffer in one of its formats, or a render-target texture.
struct Target {
  PixelFormat back;
  bool texture;
  PixelFormat textureFormat;
};
const Target kTargets[] = {{PixelFormat::X8R8G8B8, false, PixelFormat::X8R8G8B8},
                           {PixelFormat::R5G6B5, false, PixelFormat::R5G6B5},
                           {PixelFormat::A1R5G5B5, false, PixelFormat::A1R5G5B5},
                           {PixelFormat::X8R8G8B8, true, PixelFormat::A8R8G8B8},
                           {PixelFormat::X8R8G8B8, true, PixelFormat::X1R5G5B5}};

// One device drawing into one target.
struct Canvas {
  D3DDevice dev;
  std::shared_ptr<Texture> rt;
  Texture* target = nullptr;
  explicit Canvas(const Target& t) {
    D3DDevice::Config c;
    c.width = 96;
    c.height = 48;
    c.backFormat = t.back;
    EXPECT_EQ(dev.Create(c), D3DResult::Ok);
    target = dev.BackBuffer();
    if (t.texture) {
      rt = dev.CreateTexture(c.width, c.height, TexUsage::RenderTarget, t.textureFormat, Pool::Default);
      dev.SetRenderTarget(rt.get());
      target = rt.get();
    }
  }
  PixelBuffer Pixels() { return d3dtest::ReadPixels(dev, *target); }
  void SetPixels(const PixelBuffer& p) { d3dtest::WritePixels(dev, *target, p); }
};

StageState RandomStage(Rng& rng) {
  StageState st;
  st.alphaBlend = Below(rng, 5) != 0;
  if (Below(rng, 2) == 0) {  // the sprite stage: modulate colour and alpha by the diffuse colour
    st.colorOp = st.alphaOp = kTopModulate;
    st.colorArg1 = st.alphaArg1 = StageArg::Texture;
    st.colorArg2 = st.alphaArg2 = StageArg::Diffuse;
    return st;
  }
  static const int kOps[] = {kTopDisable, kTopSelectArg1, kTopSelectArg2,      kTopModulate,
                             kTopAdd,     kTopSubtract,   kTopBlendFactorAlpha};
  static const StageArg kArgs[] = {StageArg::Texture, StageArg::Diffuse, StageArg::TFactor};
  st.colorOp = kOps[Below(rng, 7)];
  st.alphaOp = kOps[Below(rng, 7)];
  st.colorArg1 = kArgs[Below(rng, 3)];
  st.colorArg2 = kArgs[Below(rng, 3)];
  st.alphaArg1 = kArgs[Below(rng, 3)];
  st.alphaArg2 = kArgs[Below(rng, 3)];
  st.textureFactor = rng();
  return st;
}

std::uint32_t RandomDiffuse(Rng& rng) {
  switch (Below(rng, 5)) {
    case 0: return 0xFFFFFFFFu;
    case 1: return 0x80FFFFFFu;
    case 2: return (rng() & 0xFF000000u) | 0xFFFFFFu;
    case 3: return 0x00FFFFFFu;
    default: return rng();
  }
}

// A quad the way the sprite batch builds it: target rectangle (x, y, w, h)
// from source (sx, sy, sw, sh), sw or sh negative for a mirror.
void MakeQuad(Vertex* v, int x, int y, int w, int h, int sx, int sy, int sw, int sh, int texW, int texH,
              std::uint32_t diffuse) {
  const float l = float(x) - 0.5f, t = float(y) - 0.5f, r = float(x + w) - 0.5f, b = float(y + h) - 0.5f;
  const float u0 = float(sx) / float(texW), v0 = float(sy) / float(texH);
  const float u1 = float(sx + sw) / float(texW), v1 = float(sy + sh) / float(texH);
  v[0] = {l, t, 0.0f, 1.0f, diffuse, u0, v0};
  v[1] = {l, b, 0.0f, 1.0f, diffuse, u0, v1};
  v[2] = {r, t, 0.0f, 1.0f, diffuse, u1, v0};
  v[3] = {r, b, 0.0f, 1.0f, diffuse, u1, v1};
}

}  // namespace

TEST(FastDrawPaths, QuadsEqualPerPixelRulesInEveryFormat) {
  Rng rng(505);
  constexpr int kTexW = 64, kTexH = 32;
  int scenes = 0;
  for (const Target& target : kTargets)
    for (PixelFormat texFormat : kTextureFormats)
      for (int round = 0; round < 24; ++round) {
        Canvas reference(target);
        // A random start, kept for the fast draws.
        PixelBuffer rp = reference.Pixels();
        for (int y = 0; y < rp.Height(); ++y)
          for (int x = 0; x < rp.Width(); ++x) rp.Set(x, y, rng() & (rp.BytesPerPixel() == 2 ? 0xFFFFu : ~0u));
        reference.SetPixels(rp);
        const PixelBuffer start = rp;
        // Textures hold values the format can store (as a loaded picture does),
        // in runs of opaque, clear and soft texels.
        auto texB = reference.dev.CreateTexture(kTexW, kTexH, TexUsage::None, texFormat, Pool::Managed);
        PixelBuffer& tp = *reference.dev.Lock(*texB);
        int kind = 0;
        for (int y = 0; y < kTexH; ++y)
          for (int x = 0; x < kTexW; ++x) {
            if (x % 4 == 0) kind = Below(rng, 4);
            Argb c = Argb::From(rng());
            c.a = GroupAlpha(rng, kind);
            tp.Set(x, y, PackPixel(texFormat, c));
          }
        const bool textured = Below(rng, 8) != 0;
        const StageState st = RandomStage(rng);
        const int quads = 1 + Below(rng, 6);
        std::vector<Vertex> verts(std::size_t(4 * quads));
        for (int q = 0; q < quads; ++q) {
          const int w = 1 + Below(rng, 40), h = 1 + Below(rng, 12);
          const int x = Below(rng, 96 + 20) - 10, y = Below(rng, 48 + 10) - 5;
          int sw = w, sh = h;
          const int shape = Below(rng, 6);
          if (shape == 0) sw = -w;                  // mirrored
          if (shape == 1) sh = -h;                  // flipped
          if (shape == 2) sw = 1 + Below(rng, 40);  // stretched
          const int sx = Below(rng, kTexW), sy = Below(rng, kTexH);
          MakeQuad(&verts[std::size_t(4 * q)], x, y, w, h, sx, sy, sw, sh, kTexW, kTexH, RandomDiffuse(rng));
        }
        reference.dev.BeginScene();
        for (int q = 0; q < quads; ++q)
          ASSERT_EQ(reference.dev.DrawStrip(textured ? texB.get() : nullptr, &verts[std::size_t(4 * q)], st),
                    D3DResult::Ok);
        reference.dev.EndScene();
        const PixelBuffer b = reference.Pixels();
        for (SimdLevel level : SimdLevelsToTest()) {
          ScopedSimdLevel use(level);
          Canvas fast(target);
          fast.SetPixels(start);
          auto texA = fast.dev.CreateTexture(kTexW, kTexH, TexUsage::None, texFormat, Pool::Managed);
          *fast.dev.Lock(*texA) = tp;
          fast.dev.BeginScene();
          ASSERT_EQ(fast.dev.DrawQuads(textured ? texA.get() : nullptr, verts.data(), quads, st), D3DResult::Ok);
          fast.dev.EndScene();
          const PixelBuffer a = fast.Pixels();
          for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x)
              ASSERT_EQ(a.Get(x, y), b.Get(x, y))
                  << SimdLevelName(level) << " target " << FormatName(a.Format()) << " texture "
                  << FormatName(texFormat) << " round " << round << " at " << x << "," << y << " ops " << st.colorOp
                  << "/" << st.alphaOp << " blend " << st.alphaBlend;
        }
        ++scenes;
      }
  EXPECT_EQ(scenes, 5 * 5 * 24);
}

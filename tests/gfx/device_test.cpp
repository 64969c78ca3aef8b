// The integer rules of the two software devices, on tiny surfaces.
#include <gtest/gtest.h>

#include "platform/video/d3d_device.h"
#include "platform/video/ddraw_device.h"
#include "tests/support/d3d_pixels.h"

using namespace platform::video;

// Expand widens a channel by copying its top bits into the freed low bits: Expand5(0x10) is 0x10
// << 3 = 0x80 plus 0x10 >> 2 = 0x04, giving 0x84, and Expand6(0x20) is 0x80 | 0x02 = 0x82.
TEST(PixelRules, ExpandReplicatesAndPackTruncates) {
  EXPECT_EQ(Expand5(0x1F), 0xFF);
  EXPECT_EQ(Expand5(0x10), 0x84);
  EXPECT_EQ(Expand6(0x20), 0x82);
  // Packing keeps only each channel's top bits: red 0x87 >> 3 = 0x10, green 0x83 >> 2 = 0x20, blue
  // 0x07 >> 3 = 0, and alpha has no bits in 5-6-5.
  EXPECT_EQ(PackPixel(PixelFormat::R5G6B5, {255, 0x87, 0x83, 0x07}), (0x10u << 11) | (0x20u << 5) | 0x00u);
  // Expanding and packing again returns every packed value unchanged, because the copied low bits
  // are the ones packing drops; 0x8421 also carries the 1-bit alpha.
  for (std::uint32_t v : {0x0000u, 0x7FFFu, 0x1234u, 0x8421u})
    EXPECT_EQ(PackPixel(PixelFormat::A1R5G5B5, ExpandPixel(PixelFormat::A1R5G5B5, v)), v);
  for (std::uint32_t v : {0x0000u, 0xFFFFu, 0x1234u, 0xF81Fu})
    EXPECT_EQ(PackPixel(PixelFormat::R5G6B5, ExpandPixel(PixelFormat::R5G6B5, v)), v);
}

namespace {
// An 8 x 4 device with a managed tw x th source texture and an 8 x 4 default-pool render target
// that all draws go to.
struct D3DFixture {
  D3DDevice dev;
  std::shared_ptr<Texture> tex;
  std::shared_ptr<Texture> rt;
  explicit D3DFixture(int tw = 4, int th = 1) {
    D3DDevice::Config c;
    c.width = 8;
    c.height = 4;
    dev.Create(c);
    tex = dev.CreateTexture(tw, th, TexUsage::None, PixelFormat::A8R8G8B8, Pool::Managed);
    rt = dev.CreateTexture(8, 4, TexUsage::RenderTarget, PixelFormat::A8R8G8B8, Pool::Default);
    dev.SetRenderTarget(rt.get());
  }
  void Quad(int x, int y, int w, int h, float sx, float sy, float sw, float sh, std::uint32_t diffuse,
            const StageState& st) {
    // Edges sit half a pixel up and left, so exactly the pixel centres of columns x .. x+w-1 and
    // rows y .. y+h-1 fall inside the quad.
    float l = x - 0.5f, t = y - 0.5f, r = x + w - 0.5f, b = y + h - 0.5f;
    float tw = float(tex->Width()), th = float(tex->Height());
    // Texture coordinates are normalised by the texture size: on a 4-wide texture, sx 0 and sw 4
    // give u from 0 to 1.
    Vertex v[4] = {{l, t, 0, 1, diffuse, sx / tw, sy / th},
                   {l, b, 0, 1, diffuse, sx / tw, (sy + sh) / th},
                   {r, t, 0, 1, diffuse, (sx + sw) / tw, sy / th},
                   {r, b, 0, 1, diffuse, (sx + sw) / tw, (sy + sh) / th}};
    // Being an assertion in a void helper, a failure ends only this helper, not the calling test.
    ASSERT_EQ(dev.DrawQuads(tex.get(), v, 1, st), D3DResult::Ok);
  }
  // Reads the whole render target back on each call, so it sees every draw made before it.
  std::uint32_t At(int x, int y) { return d3dtest::ReadPixels(dev, *rt).Get(x, y); }
  void SetTexel(int x, int y, std::uint32_t v) { dev.Lock(*tex)->Set(x, y, v); }
};
}  // namespace

TEST(D3DDevice, StageOperationsAndBlendRounding) {
  // Each case draws one 1 x 1 texel with the given diffuse colour over dest; want is the resulting
  // render-target pixel.
  struct Case { int colorOp; StageArg arg2; std::uint32_t texel, diffuse, factor, dest, want; };
  const Case cases[] = {
      // modulate (a*b+127)/255: 0x80 * 0x80 -> 0x40; alpha 255 x 0x80
      {kTopModulate, StageArg::Diffuse, 0xFF808080, 0xFF80FF00, 0, 0xFF000000, 0xFF408000},
      {kTopAdd, StageArg::Diffuse, 0xFFF01010, 0xFF20F010, 0, 0, 0xFFFFFF20},
      {kTopSubtract, StageArg::Diffuse, 0xFF801010, 0xFF20F010, 0, 0, 0xFF600000},
      {kTopSelectArg2, StageArg::TFactor, 0xFF123456, 0xFFFFFFFF, 0xFFABCDEF, 0, 0xFFABCDEF},
      // blend-factor-alpha with factor alpha 0x40: (0xFF*64 + 0*191 + 127)/255 = 64
      {kTopBlendFactorAlpha, StageArg::Diffuse, 0xFFFFFFFF, 0xFF000000, 0x40000000, 0, 0xFF404040},
      // blending: source alpha 0x80 over 0xFF00FF00 destination with alpha:
      // a: (128*128 + 255*127 + 127)/255 = 191; r: (255*128 + 0 + 127)/255 = 128; g: (0 + 255*127+127)/255 = 127
      {kTopSelectArg1, StageArg::Diffuse, 0x80FF0000, 0xFFFFFFFF, 0, 0xFF00FF00, 0xBF807F00},
      // alpha 0 keeps the destination exactly
      {kTopSelectArg1, StageArg::Diffuse, 0x00FFFFFF, 0xFFFFFFFF, 0, 0x12345678, 0x12345678},
  };
  for (const Case& c : cases) {
    // A fresh fixture per case, so no texel, clear colour or stage state carries over to the next
    // case.
    D3DFixture f(1, 1);
    f.SetTexel(0, 0, c.texel);
    f.dev.Clear(nullptr, c.dest);
    StageState st;
    st.colorOp = c.colorOp;
    st.colorArg2 = c.arg2;
    // The select ops also choose alpha; every other case modulates alpha, and 0xFF times 0xFF
    // stays 0xFF.
    st.alphaOp = c.colorOp == kTopSelectArg2 ? kTopSelectArg2 : (c.colorOp == kTopSelectArg1 ? kTopSelectArg1 : kTopModulate);
    st.alphaArg2 = c.arg2;
    st.textureFactor = c.factor;
    f.Quad(0, 0, 1, 1, 0, 0, 1, 1, c.diffuse, st);
    EXPECT_EQ(f.At(0, 0), c.want) << "op " << c.colorOp << std::hex << " got " << f.At(0, 0);
  }
}

TEST(D3DDevice, NearestSamplingAtPixelCentres) {
  D3DFixture f(4, 1);
  // Texel i holds i + 1 in its low byte with full alpha, so blending leaves it as drawn and & 0xFF
  // reads back which texel was sampled.
  for (int i = 0; i < 4; ++i) f.SetTexel(i, 0, 0xFF000000u | std::uint32_t(i + 1));
  StageState st;
  // 2x stretch: texel floor((j + 0.5) / 2) -> 1 1 2 2 3 3 4 4
  f.Quad(0, 0, 8, 1, 0, 0, 4, 1, 0xFFFFFFFF, st);
  for (int j = 0; j < 8; ++j) EXPECT_EQ(f.At(j, 0) & 0xFF, std::uint32_t(j / 2 + 1));
  // Mirrored (negative source width): 4 3 2 1
  f.Quad(0, 1, 4, 1, 4, 0, -4, 1, 0xFFFFFFFF, st);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(f.At(j, 1) & 0xFF, std::uint32_t(4 - j));
  // Wrap addressing past the right edge; a quad that starts left of the target is clipped.
  f.Quad(-2, 2, 6, 1, 0, 0, 6, 1, 0xFFFFFFFF, st);
  // Destination column 0 is quad column 2, a 1:1 mapping, so it samples texel 2, whose value is 3.
  EXPECT_EQ(f.At(0, 2) & 0xFF, 3u);
  EXPECT_EQ(f.At(3, 2) & 0xFF, 2u);  // texel 5 wraps to 1 -> value 2
  // Non-axis-aligned quads are refused.
  Vertex skew[4] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {1, 3, 0, 1, 0xFFFFFFFF, 0, 1}, {3, 0, 0, 1, 0xFFFFFFFF, 1, 0},
                    {4, 3, 0, 1, 0xFFFFFFFF, 1, 1}};
  EXPECT_EQ(f.dev.DrawQuads(f.tex.get(), skew, 1, st), D3DResult::InvalidCall);
}

TEST(D3DDevice, LossNeedsDefaultPoolReleasedBeforeReset) {
  D3DFixture f;
  f.dev.SimulateLost(true);
  // Lost: the back buffer reads 0xCD bytes, a render target cannot be read back.
  EXPECT_EQ(f.dev.Lock(*f.dev.BackBuffer())->Get(0, 0), 0xCDCDCDCDu);
  auto copy = f.dev.CreateTexture(8, 4, TexUsage::None, PixelFormat::A8R8G8B8, Pool::SystemMem);
  EXPECT_EQ(f.dev.GetRenderTargetData(*f.rt, *copy), D3DResult::DeviceLost);
  EXPECT_EQ(f.dev.Present(false), D3DResult::DeviceLost);
  EXPECT_EQ(f.dev.TestCooperativeLevel(), D3DResult::DeviceNotReset);
  // Reset is refused while the default-pool render target is still alive and bound.
  EXPECT_EQ(f.dev.Reset(), D3DResult::InvalidCall);
  // Both the unbinding and dropping the last reference to the render target come before the Reset
  // that succeeds.
  f.dev.SetRenderTarget(f.dev.BackBuffer());
  f.rt.reset();
  EXPECT_EQ(f.dev.Reset(), D3DResult::Ok);
  EXPECT_EQ(f.dev.Present(false), D3DResult::Ok);
  // Lock: a default-pool render target cannot be locked; the back buffer can.
  auto rt = f.dev.CreateTexture(2, 2, TexUsage::RenderTarget, PixelFormat::A8R8G8B8, Pool::Default);
  EXPECT_EQ(f.dev.Lock(*rt), nullptr);
  EXPECT_NE(f.dev.Lock(*f.dev.BackBuffer()), nullptr);
}

TEST(D3DDevice, DefaultPoolTexturesShareTheVideoMemory) {
  D3DDevice dev;
  D3DDevice::Config c;
  c.width = 8;
  c.height = 4;
  // A 2 x 2 A8R8G8B8 texture takes 16 bytes, so a 4 x 4 (64) next to it would need 80 of the 64.
  c.videoMemoryBytes = 64;  // the back buffer is not counted
  ASSERT_EQ(dev.Create(c), D3DResult::Ok);
  D3DResult r;
  auto first = dev.CreateTexture(2, 2, TexUsage::RenderTarget, PixelFormat::A8R8G8B8, Pool::Default, &r);
  ASSERT_TRUE(first);
  EXPECT_FALSE(dev.CreateTexture(4, 4, TexUsage::RenderTarget, PixelFormat::A8R8G8B8, Pool::Default, &r));
  EXPECT_EQ(r, D3DResult::OutOfVideoMemory);
  // Other pools take none of it; a released texture gives its part back.
  auto system = dev.CreateTexture(8, 8, TexUsage::None, PixelFormat::A8R8G8B8, Pool::SystemMem, &r);
  auto second = dev.CreateTexture(2, 2, TexUsage::RenderTarget, PixelFormat::A8R8G8B8, Pool::Default, &r);
  EXPECT_TRUE(system && second);
  // First and second use 32 bytes; 4 x 3 needs 48 more, 80 in all, and after first is released it
  // is 64, which fits.
  EXPECT_FALSE(dev.CreateTexture(4, 3, TexUsage::RenderTarget, PixelFormat::A8R8G8B8, Pool::Default, &r));
  first.reset();
  EXPECT_TRUE(dev.CreateTexture(4, 3, TexUsage::RenderTarget, PixelFormat::A8R8G8B8, Pool::Default, &r));
}

TEST(DDrawDevice, KeysStretchAndInvalidRects) {
  DDrawDevice dd;
  DDrawDevice::Config c;
  c.width = 8;
  c.height = 4;
  c.bpp = 16;
  ASSERT_EQ(dd.Init(c), DDResult::Ok);
  auto src = dd.CreateSurface(4, 1, MemoryKind::System);
  auto dst = dd.CreateSurface(8, 2, MemoryKind::Video);
  auto* px = src->Lock();
  // Pixel 2 holds the key value 0xF81F; the others hold 1, 2 and 4.
  for (int i = 0; i < 4; ++i) px->Set(i, 0, std::uint32_t(i == 2 ? 0xF81F : i + 1));
  src->SetColorKey(0xF81F);
  dst->Lock()->FillRect({0, 0, 8, 2}, 0x7777);
  EXPECT_EQ(dd.BltFast(*dst, 0, 0, *src, {0, 0, 4, 1}, true), DDResult::Ok);
  EXPECT_EQ(dst->Pixels().Get(2, 0), 0x7777u);  // key pixel left out
  EXPECT_EQ(dst->Pixels().Get(3, 0), 4u);
  // Stretch 4 -> 8: column j reads j * 4 / 8.
  EXPECT_EQ(dd.Blt(*dst, {0, 1, 8, 2}, *src, {0, 0, 4, 1}, false), DDResult::Ok);
  const std::uint32_t want[8] = {1, 1, 2, 2, 0xF81F, 0xF81F, 4, 4};
  for (int j = 0; j < 8; ++j) EXPECT_EQ(dst->Pixels().Get(j, 1), want[j]);
  EXPECT_EQ(dd.BltFast(*dst, -1, 0, *src, {0, 0, 4, 1}, false), DDResult::InvalidRect);
  // Rectangles are left, top, right, bottom; a right of 0 below a left of 4 is refused.
  EXPECT_EQ(dd.Blt(*dst, {0, 0, 4, 1}, *src, {4, 0, 0, 1}, false), DDResult::InvalidRect);
  // Right edge 9 lies past the 8-wide surface.
  EXPECT_EQ(dd.ColorFill(*dst, {0, 0, 9, 1}, 1), DDResult::InvalidRect);
  dd.SimulateLoss();
  EXPECT_TRUE(dst->IsLost());
  EXPECT_FALSE(src->IsLost());  // system memory survives
  // A blit into a lost video surface fails even though its source survived.
  EXPECT_EQ(dd.BltFast(*dst, 0, 0, *src, {0, 0, 4, 1}, false), DDResult::SurfaceLost);
}

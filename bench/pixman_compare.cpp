// Draws the same work through our software devices and through pixman,
// checks that both give the same picture, then times both and prints the
// ratio (ours / pixman) per case. The target is 1.0 or less on every case:
// at least as fast as pixman.
//
//   bench_pixman_compare [--rounds=N] [--seconds=S] [--filter=TEXT] [--routes=LEVEL]
//
// Timing: each case is first calibrated to a number of runs that takes about
// S seconds (0.2 by default); then, for N rounds (5 by default), the case is
// timed through ours and through pixman back to back, alternating which goes
// first. Times are the thread's CPU time; the table gives the medians. On a
// busy machine pin it to one core (taskset -c 7). --routes=scalar, sse2 or
// avx2 narrows our routes to that level (default: the widest the CPU has).
//
// Exit status: 0 all cases agree and are within the target, 1 a case draws a
// different picture from pixman (nothing is timed then) or bad arguments, 2 a
// case is slower than the target.
//
// How each case is drawn through pixman (the way an engine built on it would
// do the same job):
// - opaque copies and tiles: PIXMAN_OP_SRC between x8r8g8b8 images;
// - colour-keyed sprites: pixman has no colour key, so the sheet is turned
//   once (outside the timing) into a8r8g8b8 with alpha 0 (and colour 0, as
//   pixman's colours are premultiplied) at the key and 255 elsewhere, then
//   drawn with PIXMAN_OP_OVER; alpha 0 or 255 gives exactly the keyed copy;
// - 50% alpha: PIXMAN_OP_OVER with a solid mask of alpha 128;
// - 565 target: PIXMAN_OP_OVER of an a1r5g5b5 sheet onto r5g6b5;
// - 8-to-32 expansion: PIXMAN_OP_SRC from an indexed c8 image to a8r8g8b8.
//
// Agreement rule: every case must match pixel for pixel except 50% alpha,
// where each of red, green and blue may differ by 1. Our device blends in
// one step, (s * a + d * (255 - a) + 127) / 255, while pixman first rounds
// s * a / 255 (source IN mask) and then d * (255 - a) / 255 (OVER) and adds
// the two; each rounding is off by at most one half, so the results differ
// by at most 1. Alpha is not compared on the x8r8g8b8 targets (pixman leaves
// the unused byte as it finds it; our device writes 255).
#include <pixman.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/video/d3d_device.h"
#include "platform/video/ddraw_device.h"
#include "platform/video/pixel_buffer.h"
#include "platform/video/simd.h"

namespace {

namespace video = platform::video;

constexpr int kScreenW = 640;
constexpr int kScreenH = 480;
constexpr int kSpriteCount = 200;
constexpr double kTargetRatio = 1.0;

// A small deterministic generator, so every run draws the same pictures.
struct Rng {
  std::uint32_t s = 0x12345678u;
  std::uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  int Below(int n) { return int(Next() % std::uint32_t(n)); }
};

// A pixman image over its own bytes.
class PixmanImage {
 public:
  PixmanImage(pixman_format_code_t format, int width, int height)
      : m_width(width), m_height(height), m_bpp(PIXMAN_FORMAT_BPP(format) / 8) {
    m_stride = (width * m_bpp + 3) / 4 * 4;
    m_bytes.assign(std::size_t(m_stride) * height, 0);
    m_image = pixman_image_create_bits(format, width, height, reinterpret_cast<std::uint32_t*>(m_bytes.data()),
                                       m_stride);
  }
  ~PixmanImage() { pixman_image_unref(m_image); }
  PixmanImage(const PixmanImage&) = delete;
  PixmanImage& operator=(const PixmanImage&) = delete;

  pixman_image_t* Get() const { return m_image; }
  std::uint8_t* Row(int y) { return m_bytes.data() + std::size_t(y) * m_stride; }
  std::uint32_t Raw(int x, int y) const {
    std::uint32_t v = 0;
    std::memcpy(&v, m_bytes.data() + std::size_t(y) * m_stride + std::size_t(x) * m_bpp, std::size_t(m_bpp));
    return v;
  }
  // Takes the raw pixels of one of our buffers (same size and pixel width).
  void CopyFrom(const video::PixelBuffer& b) {
    for (int y = 0; y < m_height; ++y) std::memcpy(Row(y), b.Row(y), std::size_t(b.Pitch()));
  }
  std::vector<std::uint32_t> RawPixels() const {
    std::vector<std::uint32_t> out;
    out.reserve(std::size_t(m_width) * m_height);
    for (int y = 0; y < m_height; ++y)
      for (int x = 0; x < m_width; ++x) out.push_back(Raw(x, y));
    return out;
  }

 private:
  int m_width, m_height, m_bpp, m_stride;
  std::vector<std::uint8_t> m_bytes;
  pixman_image_t* m_image;
};

std::vector<std::uint32_t> RawPixels(const video::PixelBuffer& b) {
  std::vector<std::uint32_t> out;
  out.reserve(std::size_t(b.Width()) * b.Height());
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) out.push_back(b.Get(x, y));
  return out;
}

// Compares two pictures byte lane by byte lane under `mask`; each lane may
// differ by `tolerance`. Returns "" when they agree.
std::string Compare(std::span<const std::uint32_t> ours, std::span<const std::uint32_t> theirs, int width,
                    std::uint32_t mask, int tolerance, long* offByOne) {
  if (ours.size() != theirs.size()) return "picture sizes differ";
  long bad = 0, near = 0;
  std::string first;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    std::uint32_t a = ours[i] & mask, b = theirs[i] & mask;
    if (a == b) continue;
    int worst = 0;
    for (int lane = 0; lane < 4; ++lane) {
      int d = int((a >> (8 * lane)) & 0xFF) - int((b >> (8 * lane)) & 0xFF);
      if (d < 0) d = -d;
      if (d > worst) worst = d;
    }
    if (worst <= tolerance) {
      ++near;
      continue;
    }
    if (bad++ == 0) {
      char buf[128];
      std::snprintf(buf, sizeof buf, "first at (%d,%d): ours %08X, pixman %08X", int(i % std::size_t(width)),
                    int(i / std::size_t(width)), a, b);
      first = buf;
    }
  }
  if (offByOne) *offByOne = near;
  if (bad == 0) return "";
  return std::to_string(bad) + " pixels differ; " + first;
}

// --- fixtures (raw 0xAARRGGBB unless said otherwise)

std::uint32_t Noise(Rng& rng) { return 0xFF000000u | (rng.Next() & 0xFFFFFF); }

// A background: gradients with noise, so copies of the wrong pixel show.
void FillScene(video::PixelBuffer& b, Rng& rng) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      video::Argb c{255, std::uint8_t(x * 255 / b.Width()), std::uint8_t(y * 255 / b.Height()),
                    std::uint8_t(rng.Next())};
      b.Set(x, y, video::PackPixel(b.Format(), c));
    }
}

// Whether texel (x, y) of a 64x64 sprite cell belongs to the sprite (a disc
// with a hole, so rows alternate between drawn and transparent runs).
bool InSprite(int x, int y, int cell) {
  int dx = x - 32, dy = y - 32, r2 = dx * dx + dy * dy;
  return r2 < (30 - cell * 2) * (30 - cell * 2) && r2 >= 36 + cell * 16;
}

constexpr std::uint32_t kKey = 0x00FF00FF;  // magenta

struct SpritePos {
  int x, y, cell;
};

std::vector<SpritePos> SpritePositions(Rng& rng) {
  std::vector<SpritePos> v;
  for (int i = 0; i < kSpriteCount; ++i)
    v.push_back({rng.Below(kScreenW - 64 + 1), rng.Below(kScreenH - 64 + 1), rng.Below(4)});
  return v;
}

// The quad our sprite batch builds for a same-size blit (pixel centres at
// integer co-ordinates, hence the half-pixel shift).
void Quad(video::Vertex* v, int x, int y, int w, int h, int sx, int sy, int texW, int texH, std::uint32_t diffuse) {
  float l = float(x) - 0.5f, t = float(y) - 0.5f, r = float(x + w) - 0.5f, b = float(y + h) - 0.5f;
  float u0 = float(sx) / float(texW), v0 = float(sy) / float(texH);
  float u1 = float(sx + w) / float(texW), v1 = float(sy + h) / float(texH);
  v[0] = {l, t, 0.0f, 1.0f, diffuse, u0, v0};
  v[1] = {l, b, 0.0f, 1.0f, diffuse, u0, v1};
  v[2] = {r, t, 0.0f, 1.0f, diffuse, u1, v0};
  v[3] = {r, b, 0.0f, 1.0f, diffuse, u1, v1};
}

video::StageState SpriteStage() {
  video::StageState st;  // modulate colour and alpha by the diffuse colour, blend on
  st.colorOp = video::kTopModulate;
  st.alphaOp = video::kTopModulate;
  st.colorArg1 = st.alphaArg1 = video::StageArg::Texture;
  st.colorArg2 = st.alphaArg2 = video::StageArg::Diffuse;
  st.alphaBlend = true;
  return st;
}

// --- cases

class Case {
 public:
  virtual ~Case() = default;
  // Puts both destinations back to the same starting picture.
  virtual void Reset() = 0;
  virtual void RunOurs() = 0;
  virtual void RunPixman() = 0;
  // "" when the two pictures agree by the case's rule.
  virtual std::string Check(long* offByOne) = 0;
};

// Shared by the DirectDraw-like 32-bit cases: a device with a back buffer
// holding a scene, and pixman's copy of that back buffer.
class DDraw32Case : public Case {
 public:
  DDraw32Case() : m_pmDst(PIXMAN_x8r8g8b8, kScreenW, kScreenH) {
    video::DDrawDevice::Config c;
    c.bpp = 32;
    c.fullScreen = true;
    if (m_dd.Init(c) != video::DDResult::Ok) std::abort();
    m_start = video::PixelBuffer(kScreenW, kScreenH, video::PixelFormat::X8R8G8B8);
    FillScene(m_start, m_rng);
  }
  void Reset() override {
    *m_dd.BackBuffer()->Lock() = m_start;
    m_pmDst.CopyFrom(m_start);
  }
  std::string Check(long* offByOne) override {
    return Compare(RawPixels(m_dd.BackBuffer()->Pixels()), m_pmDst.RawPixels(), kScreenW, 0xFFFFFF, 0, offByOne);
  }

 protected:
  Rng m_rng;
  video::DDrawDevice m_dd;
  video::PixelBuffer m_start;
  PixmanImage m_pmDst;
};

// One 640x480 opaque copy from an off-screen surface to the back buffer.
class OpaqueCopyCase : public DDraw32Case {
 public:
  OpaqueCopyCase() : m_pmSrc(PIXMAN_x8r8g8b8, kScreenW, kScreenH) {
    m_src = m_dd.CreateSurface(kScreenW, kScreenH, video::MemoryKind::System);
    video::PixelBuffer& p = *m_src->Lock();
    for (int y = 0; y < kScreenH; ++y)
      for (int x = 0; x < kScreenW; ++x) p.Set(x, y, Noise(m_rng));
    m_pmSrc.CopyFrom(p);
  }
  void RunOurs() override {
    m_dd.BltFast(*m_dd.BackBuffer(), 0, 0, *m_src, {0, 0, kScreenW, kScreenH}, false);
  }
  void RunPixman() override {
    pixman_image_composite32(PIXMAN_OP_SRC, m_pmSrc.Get(), nullptr, m_pmDst.Get(), 0, 0, 0, 0, 0, 0, kScreenW,
                             kScreenH);
  }

 private:
  std::shared_ptr<video::DDSurface> m_src;
  PixmanImage m_pmSrc;
};

// 300 opaque 32x32 tiles from a 256x256 sheet, a 20x15 screen of them.
class TilesCase : public DDraw32Case {
 public:
  TilesCase() : m_pmSrc(PIXMAN_x8r8g8b8, 256, 256) {
    m_src = m_dd.CreateSurface(256, 256, video::MemoryKind::System);
    video::PixelBuffer& p = *m_src->Lock();
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) p.Set(x, y, Noise(m_rng));
    m_pmSrc.CopyFrom(p);
    for (int i = 0; i < 300; ++i) {
      int t = (i * 37 + 11) % 64;
      m_tiles.push_back({(i % 20) * 32, (i / 20) * 32, (t % 8) * 32, (t / 8) * 32});
    }
  }
  void RunOurs() override {
    for (const Tile& t : m_tiles)
      m_dd.BltFast(*m_dd.BackBuffer(), t.x, t.y, *m_src, {t.sx, t.sy, t.sx + 32, t.sy + 32}, false);
  }
  void RunPixman() override {
    for (const Tile& t : m_tiles)
      pixman_image_composite32(PIXMAN_OP_SRC, m_pmSrc.Get(), nullptr, m_pmDst.Get(), t.sx, t.sy, 0, 0, t.x, t.y, 32,
                               32);
  }

 private:
  struct Tile {
    int x, y, sx, sy;
  };
  std::shared_ptr<video::DDSurface> m_src;
  PixmanImage m_pmSrc;
  std::vector<Tile> m_tiles;
};

// 200 colour-keyed 64x64 sprites from a 256x64 sheet of four.
class KeyedSpritesCase : public DDraw32Case {
 public:
  KeyedSpritesCase() : m_pmSrc(PIXMAN_a8r8g8b8, 256, 64) {
    m_src = m_dd.CreateSurface(256, 64, video::MemoryKind::System);
    m_src->SetColorKey(kKey);
    video::PixelBuffer& p = *m_src->Lock();
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 256; ++x) {
        std::uint32_t v = InSprite(x % 64, y, x / 64) ? Noise(m_rng) : (0xFF000000u | kKey);
        if ((v & 0xFFFFFF) == kKey) v ^= 1;  // noise that happens to hit the key
        p.Set(x, y, v);
        std::uint32_t pm = (v & 0xFFFFFF) == kKey ? 0u : v;
        std::memcpy(m_pmSrc.Row(y) + 4 * x, &pm, 4);
      }
    m_sprites = SpritePositions(m_rng);
  }
  void RunOurs() override {
    for (const SpritePos& s : m_sprites)
      m_dd.BltFast(*m_dd.BackBuffer(), s.x, s.y, *m_src, {s.cell * 64, 0, s.cell * 64 + 64, 64}, true);
  }
  void RunPixman() override {
    for (const SpritePos& s : m_sprites)
      pixman_image_composite32(PIXMAN_OP_OVER, m_pmSrc.Get(), nullptr, m_pmDst.Get(), s.cell * 64, 0, 0, 0, s.x,
                               s.y, 64, 64);
  }

 private:
  std::shared_ptr<video::DDSurface> m_src;
  PixmanImage m_pmSrc;
  std::vector<SpritePos> m_sprites;
};

// Shared by the Direct3D-like cases: 200 sprites of a 256x64 texture drawn
// as one batch of quads onto the back buffer.
class D3DSpritesCase : public Case {
 public:
  D3DSpritesCase(video::PixelFormat back, video::PixelFormat tex, pixman_format_code_t pmBack,
                 pixman_format_code_t pmTex, std::uint32_t diffuse)
      : m_pmDst(pmBack, kScreenW, kScreenH), m_pmSrc(pmTex, 256, 64) {
    video::D3DDevice::Config c;
    c.backFormat = back;
    if (m_d3d.Create(c) != video::D3DResult::Ok) std::abort();
    m_start = video::PixelBuffer(kScreenW, kScreenH, back);
    FillScene(m_start, m_rng);
    m_tex = m_d3d.CreateTexture(256, 64, video::TexUsage::None, tex, video::Pool::Managed);
    video::PixelBuffer& p = *m_d3d.Lock(*m_tex);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 256; ++x) {
        // Transparent texels are all zero (pixman reads colours as premultiplied).
        std::uint32_t v = InSprite(x % 64, y, x / 64) ? video::PackPixel(tex, video::Argb::From(Noise(m_rng))) : 0u;
        p.Set(x, y, v);
      }
    m_pmSrc.CopyFrom(p);
    m_sprites = SpritePositions(m_rng);
    m_verts.resize(m_sprites.size() * 4);
    for (std::size_t i = 0; i < m_sprites.size(); ++i)
      Quad(&m_verts[4 * i], m_sprites[i].x, m_sprites[i].y, 64, 64, m_sprites[i].cell * 64, 0, 256, 64, diffuse);
  }
  void Reset() override {
    *m_d3d.Lock(*m_d3d.BackBuffer()) = m_start;
    m_pmDst.CopyFrom(m_start);
  }
  void RunOurs() override {
    m_d3d.BeginScene();
    m_d3d.DrawQuads(m_tex.get(), m_verts.data(), int(m_sprites.size()), SpriteStage());
    m_d3d.EndScene();
  }

 protected:
  Rng m_rng;
  video::D3DDevice m_d3d;
  video::PixelBuffer m_start;
  PixmanImage m_pmDst;
  PixmanImage m_pmSrc;
  std::shared_ptr<video::Texture> m_tex;
  std::vector<SpritePos> m_sprites;
  std::vector<video::Vertex> m_verts;
};

// 200 sprites at 50% (diffuse alpha 128) on a 32-bit back buffer.
class Alpha50Case : public D3DSpritesCase {
 public:
  Alpha50Case()
      : D3DSpritesCase(video::PixelFormat::X8R8G8B8, video::PixelFormat::A8R8G8B8, PIXMAN_x8r8g8b8,
                       PIXMAN_a8r8g8b8, 0x80FFFFFF) {
    pixman_color_t half{0, 0, 0, 0x8080};
    m_mask = pixman_image_create_solid_fill(&half);
  }
  ~Alpha50Case() override { pixman_image_unref(m_mask); }
  void RunPixman() override {
    for (const SpritePos& s : m_sprites)
      pixman_image_composite32(PIXMAN_OP_OVER, m_pmSrc.Get(), m_mask, m_pmDst.Get(), s.cell * 64, 0, 0, 0, s.x, s.y,
                               64, 64);
  }
  std::string Check(long* offByOne) override {
    return Compare(RawPixels(*m_d3d.Lock(*m_d3d.BackBuffer())), m_pmDst.RawPixels(), kScreenW, 0xFFFFFF, 1, offByOne);
  }

 private:
  pixman_image_t* m_mask;
};

// 200 sprites of a 1-bit-alpha 16-bit texture on a 565 back buffer (the
// Direct3D 16-bit full-screen layout).
class Rgb565Case : public D3DSpritesCase {
 public:
  Rgb565Case()
      : D3DSpritesCase(video::PixelFormat::R5G6B5, video::PixelFormat::A1R5G5B5, PIXMAN_r5g6b5, PIXMAN_a1r5g5b5,
                       0xFFFFFFFF) {}
  void RunPixman() override {
    for (const SpritePos& s : m_sprites)
      pixman_image_composite32(PIXMAN_OP_OVER, m_pmSrc.Get(), nullptr, m_pmDst.Get(), s.cell * 64, 0, 0, 0, s.x, s.y,
                               64, 64);
  }
  std::string Check(long* offByOne) override {
    return Compare(RawPixels(*m_d3d.Lock(*m_d3d.BackBuffer())), m_pmDst.RawPixels(), kScreenW, 0xFFFF, 0, offByOne);
  }
};

// The 8-bit screen expanded through the palette into a 32-bit frame, as
// presentation does in 256-colour mode: into the frame the device keeps from
// one presentation to the next (pixman likewise writes into an image it
// already has).
class Expand8Case : public Case {
 public:
  Expand8Case() : m_pmSrc(PIXMAN_c8, kScreenW, kScreenH), m_pmDst(PIXMAN_a8r8g8b8, kScreenW, kScreenH) {
    video::DDrawDevice::Config c;
    c.bpp = 8;
    c.fullScreen = false;
    if (m_dd.Init(c) != video::DDResult::Ok) std::abort();
    video::PixelBuffer& p = *m_dd.Primary()->Lock();
    for (int y = 0; y < kScreenH; ++y)
      for (int x = 0; x < kScreenW; ++x) p.Set(x, y, m_rng.Next() & 0xFF);
    m_pmSrc.CopyFrom(p);
    std::vector<video::PaletteEntry> pal(256);
    m_indexed = std::make_unique<pixman_indexed_t>();
    std::memset(m_indexed.get(), 0, sizeof(pixman_indexed_t));
    for (int i = 0; i < 256; ++i) {
      std::uint32_t v = m_rng.Next();
      pal[std::size_t(i)] = {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), 0};
      m_indexed->rgba[i] = 0xFF000000u | (v & 0xFFFFFF);
    }
    m_dd.SetPalette(0, 256, pal.data());
    pixman_image_set_indexed(m_pmSrc.Get(), m_indexed.get());
  }
  void Reset() override {
    std::fill(m_frame.argb.begin(), m_frame.argb.end(), 0u);
    std::memset(m_pmDst.Row(0), 0, std::size_t(kScreenW) * kScreenH * 4);
  }
  void RunOurs() override {
    video::ToFrame(m_dd.Primary()->Pixels(), m_dd.Palette().data(), m_frame);
    asm volatile("" : : "g"(m_frame.argb.data()) : "memory");
  }
  void RunPixman() override {
    pixman_image_composite32(PIXMAN_OP_SRC, m_pmSrc.Get(), nullptr, m_pmDst.Get(), 0, 0, 0, 0, 0, 0, kScreenW,
                             kScreenH);
  }
  std::string Check(long* offByOne) override {
    return Compare(m_frame.argb, m_pmDst.RawPixels(), kScreenW, 0xFFFFFFFF, 0, offByOne);
  }

 private:
  Rng m_rng;
  video::DDrawDevice m_dd;
  PixmanImage m_pmSrc;
  PixmanImage m_pmDst;
  std::unique_ptr<pixman_indexed_t> m_indexed;
  video::Frame m_frame;
};

struct Entry {
  const char* name;
  const char* what;
  std::unique_ptr<Case> c;
  std::vector<double> ours, pixman;  // microseconds per run, one per round
};

// CPU time of this thread (steadier than wall time on a busy machine: time
// spent waiting for the processor is not counted).
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs `n` times; returns microseconds per run.
double TimeRuns(Case& c, bool ours, long n) {
  const double t0 = ThreadSeconds();
  for (long i = 0; i < n; ++i) {
    if (ours)
      c.RunOurs();
    else
      c.RunPixman();
  }
  return (ThreadSeconds() - t0) * 1e6 / double(n);
}

// How many runs of the slower side fill `seconds` (at least 1).
long Calibrate(Case& c, double seconds) {
  long n = 1;
  for (;;) {
    const double us = std::max(TimeRuns(c, true, n), TimeRuns(c, false, n));
    if (us * double(n) >= seconds * 1e6 * 0.25 || n >= (1L << 30)) {
      const double perRun = std::max(us, 1e-3);
      return std::max(1L, long(seconds * 1e6 / perRun));
    }
    n *= 4;
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t k = v.size() / 2;
  return v.size() % 2 ? v[k] : (v[k - 1] + v[k]) / 2;
}

struct Options {
  int rounds = 5;
  double seconds = 0.2;
  std::string filter;
  std::string level;  // "", "scalar", "sse2" or "avx2"
};

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      const std::size_t n = std::strlen(name);
      return a.compare(0, n, name) == 0 ? argv[i] + n : nullptr;
    };
    if (const char* v = value("--rounds=")) {
      o.rounds = std::atoi(v);
    } else if (const char* v = value("--seconds=")) {
      o.seconds = std::atof(v);
    } else if (const char* v = value("--filter=")) {
      o.filter = v;
    } else if (const char* v = value("--routes=")) {
      o.level = v;
    } else {
      std::fprintf(stderr,
                   "usage: bench_pixman_compare [--rounds=N (5)] [--seconds=S per timed run (0.2)] "
                   "[--filter=TEXT] [--routes=scalar|sse2|avx2]\n");
      return false;
    }
  }
  if (o.rounds < 1 || o.rounds > 1000 || !(o.seconds > 0) || o.seconds > 60) {
    std::fprintf(stderr, "rounds must be 1..1000 and seconds above 0 and at most 60\n");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  if (!ParseOptions(argc, argv, opt)) return 1;
  if (opt.level == "scalar") video::SetSimdLevel(video::SimdLevel::Scalar);
  if (opt.level == "sse2") video::SetSimdLevel(video::SimdLevel::Sse2);
  if (opt.level == "avx2") video::SetSimdLevel(video::SimdLevel::Avx2);
  std::printf("routes: %s (CPU: %s)\n", video::SimdLevelName(video::ActiveSimdLevel()),
              video::SimdLevelName(video::CpuSimdLevel()));

  std::vector<Entry> cases;
  auto add = [&](const char* name, const char* what, auto make) {
    if (opt.filter.empty() || std::string(name).find(opt.filter) != std::string::npos)
      cases.push_back({name, what, make(), {}, {}});
  };
  add("opaque_copy", "full-screen opaque copy, 640x480, 32-bit", [] { return std::make_unique<OpaqueCopyCase>(); });
  add("tiles_300", "300 tile blits, 32x32, 32-bit", [] { return std::make_unique<TilesCase>(); });
  add("keyed_sprites", "200 colour-keyed 64x64 sprites, 32-bit", [] { return std::make_unique<KeyedSpritesCase>(); });
  add("alpha_50", "200 64x64 sprites at 50% alpha, 32-bit", [] { return std::make_unique<Alpha50Case>(); });
  add("rgb565", "200 A1R5G5B5 64x64 sprites onto R5G6B5", [] { return std::make_unique<Rgb565Case>(); });
  add("expand_8_to_32", "8-bit screen through the palette to 32-bit", [] { return std::make_unique<Expand8Case>(); });

  // Same work, same picture: otherwise the times mean nothing.
  bool agree = true;
  for (Entry& e : cases) {
    e.c->Reset();
    e.c->RunOurs();
    e.c->RunPixman();
    long near = 0;
    std::string why = e.c->Check(&near);
    if (!why.empty()) {
      std::printf("DIFFERENT  %-15s %s\n", e.name, why.c_str());
      agree = false;
    } else if (near > 0) {
      std::printf("agree      %-15s (%ld pixels off by 1 in a channel: allowed)\n", e.name, near);
    } else {
      std::printf("agree      %-15s pixel for pixel\n", e.name);
    }
    e.c->Reset();
  }
  if (!agree) {
    std::printf("our devices and pixman draw different pictures; not timed\n");
    return 1;
  }

  // Alternating runs: in every round each case is timed through ours and
  // through pixman back to back (which goes first changes from round to
  // round), so a change in the machine's load hits both sides alike.
  std::vector<long> runs;
  for (Entry& e : cases) runs.push_back(Calibrate(*e.c, opt.seconds));
  for (int round = 0; round < opt.rounds; ++round) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      Entry& e = cases[i];
      const bool oursFirst = round % 2 == 0;
      const double first = TimeRuns(*e.c, oursFirst, runs[i]);
      const double second = TimeRuns(*e.c, !oursFirst, runs[i]);
      e.ours.push_back(oursFirst ? first : second);
      e.pixman.push_back(oursFirst ? second : first);
    }
    std::fprintf(stderr, "round %d of %d done\n", round + 1, opt.rounds);
  }

  bool within = true;
  std::printf("\nmedians of %d alternating rounds, thread CPU time per run\n", opt.rounds);
  std::printf("%-16s %-44s %12s %12s %7s\n", "case", "work", "ours us", "pixman us", "ratio");
  for (const Entry& e : cases) {
    const double o = Median(e.ours), p = Median(e.pixman);
    const double ratio = o / p;
    const bool over = ratio > kTargetRatio;
    if (over) within = false;
    std::printf("%-16s %-44s %12.1f %12.1f %7.2f%s\n", e.name, e.what, o, p, ratio, over ? "  ABOVE TARGET" : "");
  }
  std::printf("target: ours / pixman <= %.1f on every case: %s\n", kTargetRatio, within ? "met" : "NOT met");
  return within ? 0 : 2;
}

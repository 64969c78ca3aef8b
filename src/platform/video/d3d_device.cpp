#include "platform/video/d3d_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/video/blend_row.h"
#include "platform/video/rows16.h"
#include "platform/video/d3d_stage.h"
#include "platform/video/presenter.h"

namespace platform::video {

struct D3D_State {
  std::vector<std::weak_ptr<Texture>> defaultPool;
  std::int64_t videoBytesLeft = 0;
};

Texture::Texture(std::shared_ptr<D3D_State> device, int width, int height, PixelFormat format, Pool pool,
                 TexUsage usage, bool backBuffer, bool whole)
    : m_device(std::move(device)), m_pixels(width, height, format, whole), m_pool(pool), m_usage(usage),
      m_backBuffer(backBuffer) {}

Texture::~Texture() {
  if (m_pool == Pool::Default && !m_backBuffer)
    m_device->videoBytesLeft += std::int64_t(Width()) * Height() * m_pixels.BytesPerPixel();
}

D3DDevice::D3DDevice() : m_state(std::make_shared<D3D_State>()) {}
D3DDevice::~D3DDevice() = default;

D3DResult D3DDevice::Create(const Config& config) {
  if (config.width <= 0 || config.height <= 0) return D3DResult::InvalidCall;
  switch (config.backFormat) {
    case PixelFormat::X8R8G8B8: case PixelFormat::R5G6B5: case PixelFormat::A1R5G5B5: break;
    default: return D3DResult::InvalidCall;
  }
  m_config = config;
  m_state->videoBytesLeft = config.videoMemoryBytes;
  // Drawn and presented whole every frame.
  m_back = std::make_shared<Texture>(m_state, config.width, config.height, config.backFormat, Pool::Default,
                                     TexUsage::RenderTarget, true, true);
  m_target = m_back.get();
  m_devState = State::Ok;
  return D3DResult::Ok;
}

std::shared_ptr<Texture> D3DDevice::CreateTexture(int width, int height, TexUsage usage, PixelFormat format, Pool pool,
                                                  D3DResult* result, bool whole) {
  auto fail = [&](D3DResult r) {
    if (result) *result = r;
    return std::shared_ptr<Texture>();
  };
  if (width <= 0 || height <= 0 || width > m_config.caps.maxTextureWidth * 2 ||
      height > m_config.caps.maxTextureHeight * 2 || format == PixelFormat::I8)
    return fail(D3DResult::InvalidCall);
  if (usage == TexUsage::RenderTarget && pool != Pool::Default) return fail(D3DResult::InvalidCall);
  if (pool == Pool::Default) {
    if (m_devState != State::Ok) return fail(D3DResult::DeviceLost);
    std::int64_t bytes = std::int64_t(width) * height * BytesPerPixel(format);
    if (bytes > m_state->videoBytesLeft) return fail(D3DResult::OutOfVideoMemory);
    m_state->videoBytesLeft -= bytes;
  }
  auto t = std::make_shared<Texture>(m_state, width, height, format, pool, usage, false, whole);
  if (pool == Pool::Default) {
    auto& list = m_state->defaultPool;
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) { return w.expired(); }), list.end());
    list.push_back(t);
  }
  if (result) *result = D3DResult::Ok;
  return t;
}

std::int64_t D3DDevice::AvailableTextureMemory() const { return m_state->videoBytesLeft; }

int D3DDevice::LiveDefaultPoolCount() const {
  int n = 0;
  for (const auto& w : m_state->defaultPool)
    if (!w.expired()) ++n;
  return n;
}

D3DResult D3DDevice::SetRenderTarget(Texture* target) {
  if (!target || !target->IsRenderTarget()) return D3DResult::InvalidCall;
  m_target = target;
  return D3DResult::Ok;
}

D3DResult D3DDevice::Clear(const Rect* rect, std::uint32_t argb) {
  if (!m_target) return D3DResult::InvalidCall;
  if (m_devState != State::Ok) return D3DResult::Ok;  // a lost device ignores drawing
  Rect r = rect ? *rect : Rect{0, 0, m_target->Width(), m_target->Height()};
  m_target->m_pixels.FillRect(r, PackPixel(m_target->Format(), Argb::From(argb)));
  return D3DResult::Ok;
}

D3DResult D3DDevice::BeginScene() {
  if (m_inScene) return D3DResult::InvalidCall;
  m_inScene = true;
  return D3DResult::Ok;
}

D3DResult D3DDevice::EndScene() {
  if (!m_inScene) return D3DResult::InvalidCall;
  m_inScene = false;
  return D3DResult::Ok;
}

namespace {

using stage::CeilDiv;
using stage::FloorDiv;
using stage::Wrap;

// floor((n0 + k * step) / den) for k = 0, 1, 2, ... (den > 0), stepped
// without a division per step; the same values as FloorDiv of each sum.
struct FloorStepper {
  std::int64_t q, r, qs, rs, den;
  FloorStepper(std::int64_t n0, std::int64_t step, std::int64_t d)
      : q(FloorDiv(n0, d)), r(n0 - q * d), qs(FloorDiv(step, d)), rs(step - qs * d), den(d) {}
  void Next() {
    q += qs;
    r += rs;
    if (r >= den) {
      r -= den;
      ++q;
    }
  }
};

// 16-bit expansion by two byte tables. Every bit of the expanded pixel is a
// copy of one bit of the 16-bit value (or a constant), so the expansion is
// the OR of what the low byte and the high byte give on their own.
struct Expand16Tables {
  std::uint32_t lo[256], hi[256];
  explicit Expand16Tables(PixelFormat f) {
    for (std::uint32_t b = 0; b < 256; ++b) {
      lo[b] = ExpandPixel(f, b).Pack();
      hi[b] = ExpandPixel(f, b << 8).Pack();
    }
  }
  std::uint32_t operator()(std::uint32_t lowByte, std::uint32_t highByte) const { return lo[lowByte] | hi[highByte]; }
};
const Expand16Tables& ExpandTablesFor(PixelFormat f) {
  static const Expand16Tables k565(PixelFormat::R5G6B5), k555(PixelFormat::X1R5G5B5), k1555(PixelFormat::A1R5G5B5);
  return f == PixelFormat::R5G6B5 ? k565 : f == PixelFormat::X1R5G5B5 ? k555 : k1555;
}

// --- The row path of DrawQuads: the same rules as the per-pixel code below,
// a row at a time.
//
// Over one quad the diffuse colour and the texture factor are constant, so
// each output channel of the stage depends on one channel of the texel
// only: the stage becomes four 256-entry tables, built with the per-pixel
// rules themselves (exact by construction).
struct StageTables {
  std::uint8_t r[256], g[256], b[256], a[256];
  bool identity = false;  // the stage passes the texel through unchanged
  // Every channel is a modulate by a constant, (t * m + 127) / 255, with m
  // per channel in B, G, R, A order (the common sprite stage).
  bool constMul = false;
  std::uint16_t mul[4] = {255, 255, 255, 255};
};

void BuildStageTables(StageTables& t, const StageState& st, const Argb& diffuse, const Argb& factor) {
  t.identity = true;
  for (int v = 0; v < 256; ++v) {
    const std::uint8_t c = std::uint8_t(v);
    const Argb out = stage::RunStage(st, Argb{c, c, c, c}, diffuse, factor);
    t.r[v] = out.r; t.g[v] = out.g; t.b[v] = out.b; t.a[v] = out.a;
    if (out.r != c || out.g != c || out.b != c || out.a != c) t.identity = false;
  }
  const std::uint8_t* chan[4] = {t.b, t.g, t.r, t.a};
  t.constMul = true;
  for (int c = 0; c < 4; ++c) {
    const int m = chan[c][255];
    t.mul[c] = std::uint16_t(m);
    for (int v = 0; v < 256; ++v)
      if (chan[c][v] != (v * m + 127) / 255) t.constMul = false;
  }
}

// The tables of the last few stages drawn with. Most draws are single
// quads (one blit each) with one of a handful of stages, and building the
// tables costs far more than drawing a small quad; the tables depend only
// on the stage's operations and arguments, the texture factor and the
// diffuse colour.
class StageTableCache {
 public:
  const StageTables& Get(const StageState& st, std::uint32_t diffuse) {
    for (Entry& e : m_entries)
      if (e.valid && Same(e, st, diffuse)) return e.tables;
    Entry& e = m_entries[m_next];
    m_next = (m_next + 1) % kEntries;
    e.st = st;
    e.diffuse = diffuse;
    e.valid = true;
    BuildStageTables(e.tables, st, Argb::From(diffuse), Argb::From(st.textureFactor));
    return e.tables;
  }

 private:
  struct Entry {
    StageState st;
    std::uint32_t diffuse = 0;
    bool valid = false;
    StageTables tables;
  };
  static bool Same(const Entry& e, const StageState& st, std::uint32_t diffuse) {
    return e.diffuse == diffuse && e.st.colorOp == st.colorOp && e.st.colorArg1 == st.colorArg1 &&
           e.st.colorArg2 == st.colorArg2 && e.st.alphaOp == st.alphaOp && e.st.alphaArg1 == st.alphaArg1 &&
           e.st.alphaArg2 == st.alphaArg2 && e.st.textureFactor == st.textureFactor;
  }
  static constexpr int kEntries = 8;
  Entry m_entries[kEntries];
  int m_next = 0;
};

// Per thread: drawing runs on one thread at a time, but not always the same one.
StageTableCache& StageTablesCache() {
  thread_local StageTableCache cache;
  return cache;
}

// Texels of one row as ARGB (ExpandPixel's rules, written out per format).
// `run`: the columns are cols[0], cols[0] + 1, ... (a same-size, unmirrored row).
void FetchRow(std::uint32_t* o, const PixelBuffer* src, int ty, const int* cols, int n, bool run) {
  if (!src) {
    std::fill(o, o + n, 0xFFFFFFFFu);
    return;
  }
  const std::uint8_t* row = src->Row(ty);
  switch (src->Format()) {
    case PixelFormat::A8R8G8B8:
      if (run) {
        std::memcpy(o, row + 4 * std::size_t(cols[0]), 4 * std::size_t(n));
        break;
      }
      for (int j = 0; j < n; ++j) std::memcpy(o + j, row + 4 * std::size_t(cols[j]), 4);
      break;
    case PixelFormat::X8R8G8B8:
      for (int j = 0; j < n; ++j) {
        std::memcpy(o + j, row + 4 * std::size_t(cols[j]), 4);
        o[j] |= 0xFF000000u;
      }
      break;
    case PixelFormat::R5G6B5:
    case PixelFormat::X1R5G5B5:
    case PixelFormat::A1R5G5B5: {
      const Expand16Tables& ex = ExpandTablesFor(src->Format());
      if (run) {
        const std::uint8_t* p = row + 2 * std::size_t(cols[0]);
        for (int j = 0; j < n; ++j) o[j] = ex(p[2 * j], p[2 * j + 1]);
        break;
      }
      for (int j = 0; j < n; ++j) {
        const std::size_t at = 2 * std::size_t(cols[j]);
        o[j] = ex(row[at], row[at + 1]);
      }
      break;
    }
    default:
      for (int j = 0; j < n; ++j) o[j] = ExpandPixel(src->Format(), src->Get(cols[j], ty)).Pack();
      break;
  }
}

void ApplyStage(std::uint32_t* o, int from, int to, const StageTables& t) {
  if (t.identity) return;
  for (int j = from; j < to; ++j) {
    std::uint32_t v = o[j];
    o[j] = (std::uint32_t(t.a[v >> 24]) << 24) | (std::uint32_t(t.r[(v >> 16) & 0xFF]) << 16) |
           (std::uint32_t(t.g[(v >> 8) & 0xFF]) << 8) | t.b[v & 0xFF];
  }
}

// Local copies of the 16-bit rules of pixel_buffer.h, so the row loop needs no call.
inline Argb Expand16(PixelFormat f, std::uint32_t v) {
  switch (f) {
    case PixelFormat::R5G6B5: return {255, Expand5(v >> 11), Expand6(v >> 5), Expand5(v)};
    case PixelFormat::X1R5G5B5: return {255, Expand5(v >> 10), Expand5(v >> 5), Expand5(v)};
    default: return {std::uint8_t((v & 0x8000) ? 255 : 0), Expand5(v >> 10), Expand5(v >> 5), Expand5(v)};
  }
}
inline std::uint32_t Pack16(PixelFormat f, Argb c) {
  switch (f) {
    case PixelFormat::R5G6B5: return (std::uint32_t(c.r >> 3) << 11) | (std::uint32_t(c.g >> 2) << 5) | (c.b >> 3);
    case PixelFormat::X1R5G5B5: return (std::uint32_t(c.r >> 3) << 10) | (std::uint32_t(c.g >> 3) << 5) | (c.b >> 3);
    default:
      return (std::uint32_t(c.a >> 7) << 15) | (std::uint32_t(c.r >> 3) << 10) | (std::uint32_t(c.g >> 3) << 5) |
             (c.b >> 3);
  }
}

// Runs the stage on a row of texels and writes the results into the target,
// blending when asked (the per-pixel rules of DrawQuads).
void StoreRow(PixelBuffer& dst, int py, int x0, std::uint32_t* o, int n, const StageTables& tables,
              bool alphaBlend) {
  const PixelFormat f = dst.Format();
  const int bpp = dst.BytesPerPixel();
  const bool wide = f == PixelFormat::X8R8G8B8 || f == PixelFormat::A8R8G8B8;
  const bool narrow = f == PixelFormat::R5G6B5 || f == PixelFormat::X1R5G5B5 || f == PixelFormat::A1R5G5B5;
  const std::uint32_t force = f == PixelFormat::X8R8G8B8 ? 0xFF000000u : 0u;
  std::uint8_t* row = dst.Row(py) + std::size_t(x0) * bpp;
  // The scalar rules for pixels [from, to).
  auto scalar = [&](int from, int to) {
    ApplyStage(o, from, to, tables);
    for (int j = from; j < to; ++j) {
      Argb out = Argb::From(o[j]);
      std::uint8_t* p = row + std::size_t(j) * bpp;
      const bool drawn = !alphaBlend || stage::BlendOver(out, [&] {
        if (wide) {
          std::uint32_t raw;
          std::memcpy(&raw, p, 4);
          return Argb::From(raw | force);
        }
        if (narrow) return Expand16(f, std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8));
        return ExpandPixel(f, dst.Get(x0 + j, py));
      });
      if (!drawn) continue;
      if (wide) {
        std::uint32_t raw = out.Pack() | force;
        std::memcpy(p, &raw, 4);
      } else if (narrow) {
        std::uint32_t raw = Pack16(f, out);
        p[0] = std::uint8_t(raw);
        p[1] = std::uint8_t(raw >> 8);
      } else {
        dst.Set(x0 + j, py, PackPixel(f, out));
      }
    }
  };
  if (wide && alphaBlend && tables.constMul) {
    BlendRow32(row, reinterpret_cast<const std::uint8_t*>(o), n, force, tables.mul);
    return;
  }
  if (wide && alphaBlend) {
    // Any other stage: its output blended by the same row rules, through a
    // modulate that keeps every channel ((c * 255 + 127) / 255 is c).
    static constexpr std::uint16_t kKeep[4] = {255, 255, 255, 255};
    ApplyStage(o, 0, n, tables);
    BlendRow32(row, reinterpret_cast<const std::uint8_t*>(o), n, force, kKeep);
    return;
  }
  // 565 and A1R5G5B5 targets: expand a stretch of the row to ARGB, blend it
  // as a 32-bit row, pack it back. Expand-then-pack gives back the same bits
  // in these two formats, so pixels the blend leaves alone stay as they were.
  if ((f == PixelFormat::R5G6B5 || f == PixelFormat::A1R5G5B5) && alphaBlend && tables.constMul) {
    constexpr int kChunk = 256;
    std::uint32_t wideRow[kChunk];
    for (int j0 = 0; j0 < n; j0 += kChunk) {
      const int m = std::min(kChunk, n - j0);
      std::uint8_t* p = row + 2 * std::size_t(j0);
      const Expand16Tables& ex = ExpandTablesFor(f);
      for (int j = 0; j < m; ++j) wideRow[j] = ex(p[2 * j], p[2 * j + 1]);
      BlendRow32(reinterpret_cast<std::uint8_t*>(wideRow), reinterpret_cast<const std::uint8_t*>(o + j0), m, 0,
                 tables.mul);
      for (int j = 0; j < m; ++j) {
        std::uint32_t raw = Pack16(f, Argb::From(wideRow[j]));
        p[2 * j] = std::uint8_t(raw);
        p[2 * j + 1] = std::uint8_t(raw >> 8);
      }
    }
    return;
  }
  scalar(0, n);
}

}  // namespace

bool D3DDevice::BeginDraw(const Texture* texture, const StageState& st, DrawSetup& setup, D3DResult& result) {
  result = m_target ? D3DResult::Ok : D3DResult::InvalidCall;
  if (!m_target || m_devState != State::Ok) return false;
  setup.target = &m_target->m_pixels;
  setup.source = texture ? &texture->m_pixels : nullptr;
  if (texture == m_target) {
    setup.sourceCopy = m_target->m_pixels;
    setup.source = &setup.sourceCopy;
  }
  if (setup.source) {
    setup.texW = setup.source->Width();
    setup.texH = setup.source->Height();
  }
  setup.factor = Argb::From(st.textureFactor);
  return true;
}

D3DResult D3DDevice::DrawQuads(const Texture* texture, const Vertex* vertices, int quadCount, const StageState& st) {
  DrawSetup draw;
  D3DResult result;
  if (!BeginDraw(texture, st, draw, result)) return result;
  PixelBuffer& dst = *draw.target;
  const PixelBuffer* src = draw.source;
  const int texW = draw.texW, texH = draw.texH;
  const Argb factor = draw.factor;
  std::vector<int> cols;
  std::vector<std::uint32_t> rowBuf;
  std::vector<const std::uint8_t*> texelRows;
  std::vector<std::uint16_t> gathered;
  const StageTables* tablesOf = nullptr;
  std::uint32_t tablesDiffuse = 0;
  for (int k = 0; k < quadCount; ++k) {
    const Vertex* q = vertices + 4 * k;
    if (!(q[0].x == q[1].x && q[2].x == q[3].x && q[0].y == q[2].y && q[1].y == q[3].y && q[0].u == q[1].u &&
          q[2].u == q[3].u && q[0].v == q[2].v && q[1].v == q[3].v)) {
      result = D3DResult::InvalidCall;
      continue;
    }
    std::int64_t X0 = std::llround(double(q[0].x) * 16), X1 = std::llround(double(q[2].x) * 16);
    std::int64_t Y0 = std::llround(double(q[0].y) * 16), Y1 = std::llround(double(q[1].y) * 16);
    std::int64_t U0 = std::llround(double(q[0].u) * texW * 256), U1 = std::llround(double(q[2].u) * texW * 256);
    std::int64_t V0 = std::llround(double(q[0].v) * texH * 256), V1 = std::llround(double(q[1].v) * texH * 256);
    if (X1 < X0) { std::swap(X0, X1); std::swap(U0, U1); }
    if (Y1 < Y0) { std::swap(Y0, Y1); std::swap(V0, V1); }
    if (X0 == X1 || Y0 == Y1) continue;
    std::int64_t pxMin = std::max<std::int64_t>(CeilDiv(X0, 16), 0);
    std::int64_t pxMax = std::min<std::int64_t>(CeilDiv(X1, 16) - 1, dst.Width() - 1);
    std::int64_t pyMin = std::max<std::int64_t>(CeilDiv(Y0, 16), 0);
    std::int64_t pyMax = std::min<std::int64_t>(CeilDiv(Y1, 16) - 1, dst.Height() - 1);
    if (pxMin > pxMax || pyMin > pyMax) continue;
    cols.resize(std::size_t(pxMax - pxMin + 1));
    bool colsRun = true;
    {
      FloorStepper u(U0 * (X1 - X0) + (U1 - U0) * (16 * pxMin - X0), (U1 - U0) * 16, (X1 - X0) * 256);
      int* c = cols.data();
      const int n = int(cols.size());
      for (int j = 0; j < n; ++j, u.Next()) {
        c[j] = Wrap(u.q, texW);
        colsRun = colsRun && c[j] == c[0] + j;
      }
    }
    FloorStepper v(V0 * (Y1 - Y0) + (V1 - V0) * (16 * pyMin - Y0), (V1 - V0) * 16, (Y1 - Y0) * 256);
    const Argb diffuse = Argb::From(q[0].diffuse);
    // The common case: the stage passes the texel through unchanged.
    const bool colourIsTexel = (st.colorOp == kTopSelectArg1 && st.colorArg1 == StageArg::Texture) ||
                               (st.colorOp == kTopModulate && st.colorArg1 == StageArg::Texture &&
                                st.colorArg2 == StageArg::Diffuse && (q[0].diffuse & 0xFFFFFF) == 0xFFFFFF);
    const bool alphaIsTexel = (st.alphaOp == kTopSelectArg1 && st.alphaArg1 == StageArg::Texture) ||
                              (st.alphaOp == kTopModulate && st.alphaArg1 == StageArg::Texture &&
                               st.alphaArg2 == StageArg::Diffuse && diffuse.a == 255);
    const bool rawCopy = src && colourIsTexel && alphaIsTexel && src->Format() == dst.Format();
    // The row path gives the same pixels as the per-pixel loop, except that a
    // raw copy between X formats keeps the unused bits: leave that to the loop.
    const bool rowPath = !(rawCopy && (src->Format() == PixelFormat::X8R8G8B8 ||
                                       src->Format() == PixelFormat::X1R5G5B5));
    if (rowPath && (!tablesOf || q[0].diffuse != tablesDiffuse)) {
      tablesOf = &StageTablesCache().Get(st, q[0].diffuse);
      tablesDiffuse = q[0].diffuse;
    }
    static const StageTables kNoTables{};
    const StageTables& tables = tablesOf ? *tablesOf : kNoTables;
    // A same-size, unmirrored row of A8R8G8B8 texels blended into a 32-bit
    // target by a modulating stage (a sprite drawn with some opacity or tint).
    const bool texelsBlend32 = rowPath && src && src->Format() == PixelFormat::A8R8G8B8 && colsRun &&
                               st.alphaBlend && tables.constMul &&
                               (dst.Format() == PixelFormat::X8R8G8B8 || dst.Format() == PixelFormat::A8R8G8B8);
    // 16-bit texels into a 16-bit target by a modulating stage (every blit
    // and sprite of the 16-bit modes): the 16-bit row kernels, fed straight
    // from the texture's rows when the row is a plain run of texels.
    const bool texels16 = rowPath && src && tables.constMul && IsBlendRow16Format(src->Format()) &&
                          IsBlendRow16Format(dst.Format());
    if (texels16) {
      const int n = int(pxMax - pxMin + 1), rows = int(pyMax - pyMin + 1);
      texelRows.resize(std::size_t(rows));
      if (!colsRun) gathered.resize(std::size_t(n) * std::size_t(rows));
      FloorStepper rowStep = v;
      for (int i = 0; i < rows; ++i, rowStep.Next()) {
        const std::uint8_t* srow = src->Row(Wrap(rowStep.q, texH));
        if (colsRun) {
          texelRows[std::size_t(i)] = srow + 2 * std::size_t(cols[0]);
          continue;
        }
        std::uint16_t* g = gathered.data() + std::size_t(i) * std::size_t(n);
        for (int j = 0; j < n; ++j) std::memcpy(g + j, srow + 2 * std::size_t(cols[std::size_t(j)]), 2);
        texelRows[std::size_t(i)] = reinterpret_cast<const std::uint8_t*>(g);
      }
      BlendRows16(dst.Row(int(pyMin)) + 2 * std::size_t(pxMin), std::size_t(dst.Pitch()), dst.Format(),
                  texelRows.data(), src->Format(), n, rows, st.alphaBlend, tables.mul);
      continue;
    }
    if (texelsBlend32) {
      // The texels go into the blend straight from the texture's rows.
      const std::size_t dstPitch = std::size_t(dst.Pitch()), srcPitch = std::size_t(src->Pitch());
      const std::uint32_t force = dst.Format() == PixelFormat::X8R8G8B8 ? 0xFF000000u : 0u;
      const int n = int(pxMax - pxMin + 1);
      std::uint8_t* drow = dst.Data() + std::size_t(pyMin) * dstPitch + 4 * std::size_t(pxMin);
      const std::uint8_t* texels = src->Data() + 4 * std::size_t(cols[0]);
      const int rows = int(pyMax - pyMin + 1);
      texelRows.resize(std::size_t(rows));
      FloorStepper rowStep = v;
      for (int i = 0; i < rows; ++i, rowStep.Next())
        texelRows[std::size_t(i)] = texels + std::size_t(Wrap(rowStep.q, texH)) * srcPitch;
      BlendRows32(drow, dstPitch, texelRows.data(), n, rows, force, tables.mul);
      continue;
    }
    if (rowPath && !src) {
      // An untextured quad: every pixel comes out of the stage the same.
      std::uint32_t constant = 0xFFFFFFFFu;
      ApplyStage(&constant, 0, 1, tables);
      const std::uint32_t alpha = constant >> 24;
      if (st.alphaBlend && alpha == 0) continue;  // blended in, it draws nothing
      if (!st.alphaBlend || alpha == 255) {
        // It covers what is under it (a fill): every row is the first one.
        const int n = int(pxMax - pxMin + 1);
        rowBuf.resize(std::size_t(n));
        FetchRow(rowBuf.data(), nullptr, 0, cols.data(), n, colsRun);
        StoreRow(dst, int(pyMin), int(pxMin), rowBuf.data(), n, tables, false);
        const std::size_t at = std::size_t(pxMin) * std::size_t(dst.BytesPerPixel());
        const std::size_t bytes = std::size_t(n) * std::size_t(dst.BytesPerPixel());
        for (std::int64_t py = pyMin + 1; py <= pyMax; ++py)
          std::memcpy(dst.Row(int(py)) + at, dst.Row(int(pyMin)) + at, bytes);
        continue;
      }
    }
    for (std::int64_t py = pyMin; py <= pyMax; ++py) {
      int ty = Wrap(v.q, texH);
      v.Next();
      if (rowPath) {
        const int n = int(pxMax - pxMin + 1);
        rowBuf.resize(std::size_t(n));
        FetchRow(rowBuf.data(), src, ty, cols.data(), n, colsRun);
        StoreRow(dst, int(py), int(pxMin), rowBuf.data(), n, tables, st.alphaBlend);
        continue;
      }
      for (std::int64_t px = pxMin; px <= pxMax; ++px) {
        int tx = cols[std::size_t(px - pxMin)];
        Argb t = src ? ExpandPixel(src->Format(), src->Get(tx, ty)) : Argb{255, 255, 255, 255};
        if (rawCopy && (!st.alphaBlend || t.a == 255)) {
          dst.Set(int(px), int(py), src->Get(tx, ty));
          continue;
        }
        if (rawCopy && t.a == 0) continue;
        Argb out = stage::RunStage(st, t, diffuse, factor);
        const auto readDest = [&] { return ExpandPixel(dst.Format(), dst.Get(int(px), int(py))); };
        if (st.alphaBlend && !stage::BlendOver(out, readDest)) continue;
        dst.Set(int(px), int(py), PackPixel(dst.Format(), out));
      }
    }
  }
  return result;
}

D3DResult D3DDevice::Present(bool vsync) {
  if (m_devState != State::Ok) return D3DResult::DeviceLost;
  CurrentPresenter().ShowBuffer(m_back->m_pixels, nullptr, m_shown, vsync);
  return D3DResult::Ok;
}

D3DResult D3DDevice::TestCooperativeLevel() const {
  switch (m_devState) {
    case State::Ok: return D3DResult::Ok;
    case State::Lost: return m_resettable ? D3DResult::DeviceNotReset : D3DResult::DeviceLost;
    case State::NotReset: return D3DResult::DeviceNotReset;
  }
  return D3DResult::Ok;
}

D3DResult D3DDevice::Reset() {
  if (m_devState == State::Lost && !m_resettable) return D3DResult::DeviceLost;
  // As with the real thing, every default-pool resource must be released first.
  if (LiveDefaultPoolCount() > 0) return D3DResult::InvalidCall;
  m_back = std::make_shared<Texture>(m_state, m_config.width, m_config.height, m_config.backFormat, Pool::Default,
                                     TexUsage::RenderTarget, true, true);
  m_target = m_back.get();
  m_devState = State::Ok;
  m_inScene = false;
  return D3DResult::Ok;
}

PixelBuffer* D3DDevice::Lock(Texture& texture) {
  if (texture.m_pool == Pool::Default && !texture.m_backBuffer) return nullptr;
  return &texture.m_pixels;
}

D3DResult D3DDevice::GetRenderTargetData(const Texture& target, Texture& system) {
  if (!target.IsRenderTarget() || system.m_pool != Pool::SystemMem || target.Width() != system.Width() ||
      target.Height() != system.Height() || target.Format() != system.Format())
    return D3DResult::InvalidCall;
  if (m_devState != State::Ok) return D3DResult::DeviceLost;
  system.m_pixels = target.m_pixels;
  return D3DResult::Ok;
}

D3DResult D3DDevice::UpdateSurface(const Texture& system, Texture& destination) {
  if (system.m_pool != Pool::SystemMem || destination.m_pool != Pool::Default ||
      system.Width() != destination.Width() || system.Height() != destination.Height() ||
      system.Format() != destination.Format())
    return D3DResult::InvalidCall;
  if (m_devState != State::Ok) return D3DResult::Ok;
  destination.m_pixels = system.m_pixels;
  return D3DResult::Ok;
}

void D3DDevice::SimulateLost(bool resettable) {
  m_devState = State::Lost;
  m_resettable = resettable;
  for (const auto& w : m_state->defaultPool)
    if (auto t = w.lock()) t->m_pixels.FillBytes(0xCD);
  if (m_back) m_back->m_pixels.FillBytes(0xCD);
}

}  // namespace platform::video

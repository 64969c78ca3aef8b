#include "platform/video/d3d_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/video/presenter.h"

namespace platform::video {

struct D3D_State {
  std::vector<std::weak_ptr<Texture>> defaultPool;
  std::int64_t videoBytesLeft = 0;
  int failDefault = 0;
};

Texture::Texture(std::shared_ptr<D3D_State> device, int width, int height, PixelFormat format, Pool pool,
                 TexUsage usage, bool backBuffer)
    : m_device(std::move(device)), m_pixels(width, height, format), m_pool(pool), m_usage(usage),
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
  m_back = std::make_shared<Texture>(m_state, config.width, config.height, config.backFormat, Pool::Default,
                                     TexUsage::RenderTarget, true);
  m_target = m_back.get();
  m_devState = State::Ok;
  return D3DResult::Ok;
}

std::shared_ptr<Texture> D3DDevice::CreateTexture(int width, int height, TexUsage usage, PixelFormat format, Pool pool,
                                                  D3DResult* result) {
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
    if (m_state->failDefault > 0) {
      --m_state->failDefault;
      return fail(D3DResult::OutOfVideoMemory);
    }
    std::int64_t bytes = std::int64_t(width) * height * BytesPerPixel(format);
    if (bytes > m_state->videoBytesLeft) return fail(D3DResult::OutOfVideoMemory);
    m_state->videoBytesLeft -= bytes;
  }
  auto t = std::make_shared<Texture>(m_state, width, height, format, pool, usage, false);
  if (pool == Pool::Default) {
    auto& list = m_state->defaultPool;
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) { return w.expired(); }), list.end());
    list.push_back(t);
  }
  if (result) *result = D3DResult::Ok;
  return t;
}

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

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }
int Wrap(std::int64_t v, int n) {
  std::int64_t m = v % n;
  return int(m < 0 ? m + n : m);
}

inline int Op(int op, int a1, int a2, int f) {
  switch (op) {
    case kTopSelectArg1: return a1;
    case kTopSelectArg2: return a2;
    case kTopModulate: return (a1 * a2 + 127) / 255;
    case kTopAdd: return std::min(a1 + a2, 255);
    case kTopSubtract: return std::max(a1 - a2, 0);
    case kTopBlendFactorAlpha: return (a1 * f + a2 * (255 - f) + 127) / 255;
    default: return a1;
  }
}

inline Argb Pick(StageArg arg, const Argb& tex, const Argb& diffuse, const Argb& factor) {
  switch (arg) {
    case StageArg::Texture: return tex;
    case StageArg::Diffuse: return diffuse;
    case StageArg::TFactor: return factor;
  }
  return tex;
}

inline int Blend(int s, int d, int a) { return (s * a + d * (255 - a) + 127) / 255; }

}  // namespace

D3DResult D3DDevice::DrawQuads(const Texture* texture, const Vertex* vertices, int quadCount, const StageState& st) {
  if (!m_target) return D3DResult::InvalidCall;
  if (m_devState != State::Ok) return D3DResult::Ok;
  PixelBuffer& dst = m_target->m_pixels;
  // Sampling the target itself reads the picture as it was before the draw.
  PixelBuffer sourceCopy;
  const PixelBuffer* src = texture ? &texture->m_pixels : nullptr;
  if (texture == m_target) {
    sourceCopy = dst;
    src = &sourceCopy;
  }
  const int texW = src ? src->Width() : 1;
  const int texH = src ? src->Height() : 1;
  const Argb factor = Argb::From(st.textureFactor);
  D3DResult result = D3DResult::Ok;
  std::vector<int> cols;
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
    for (std::int64_t px = pxMin; px <= pxMax; ++px) {
      std::int64_t u = FloorDiv(U0 * (X1 - X0) + (U1 - U0) * (16 * px - X0), (X1 - X0) * 256);
      cols[std::size_t(px - pxMin)] = Wrap(u, texW);
    }
    const Argb diffuse = Argb::From(q[0].diffuse);
    // The common case: the stage passes the texel through unchanged.
    const bool colourIsTexel = (st.colorOp == kTopSelectArg1 && st.colorArg1 == StageArg::Texture) ||
                               (st.colorOp == kTopModulate && st.colorArg1 == StageArg::Texture &&
                                st.colorArg2 == StageArg::Diffuse && (q[0].diffuse & 0xFFFFFF) == 0xFFFFFF);
    const bool alphaIsTexel = (st.alphaOp == kTopSelectArg1 && st.alphaArg1 == StageArg::Texture) ||
                              (st.alphaOp == kTopModulate && st.alphaArg1 == StageArg::Texture &&
                               st.alphaArg2 == StageArg::Diffuse && diffuse.a == 255);
    const bool rawCopy = src && colourIsTexel && alphaIsTexel && src->Format() == dst.Format();
    for (std::int64_t py = pyMin; py <= pyMax; ++py) {
      std::int64_t v = FloorDiv(V0 * (Y1 - Y0) + (V1 - V0) * (16 * py - Y0), (Y1 - Y0) * 256);
      int ty = Wrap(v, texH);
      for (std::int64_t px = pxMin; px <= pxMax; ++px) {
        int tx = cols[std::size_t(px - pxMin)];
        Argb t = src ? ExpandPixel(src->Format(), src->Get(tx, ty)) : Argb{255, 255, 255, 255};
        if (rawCopy && (!st.alphaBlend || t.a == 255)) {
          dst.Set(int(px), int(py), src->Get(tx, ty));
          continue;
        }
        if (rawCopy && t.a == 0) continue;
        Argb out;
        if (st.colorOp == kTopDisable) {
          out.r = diffuse.r; out.g = diffuse.g; out.b = diffuse.b;
        } else {
          Argb c1 = Pick(st.colorArg1, t, diffuse, factor), c2 = Pick(st.colorArg2, t, diffuse, factor);
          out.r = std::uint8_t(Op(st.colorOp, c1.r, c2.r, factor.a));
          out.g = std::uint8_t(Op(st.colorOp, c1.g, c2.g, factor.a));
          out.b = std::uint8_t(Op(st.colorOp, c1.b, c2.b, factor.a));
        }
        if (st.alphaOp == kTopDisable) {
          out.a = diffuse.a;
        } else {
          Argb a1 = Pick(st.alphaArg1, t, diffuse, factor), a2 = Pick(st.alphaArg2, t, diffuse, factor);
          out.a = std::uint8_t(Op(st.alphaOp, a1.a, a2.a, factor.a));
        }
        if (st.alphaBlend) {
          if (out.a == 0) continue;
          if (out.a != 255) {
            Argb d = ExpandPixel(dst.Format(), dst.Get(int(px), int(py)));
            int a = out.a;
            out = Argb{std::uint8_t(Blend(out.a, d.a, a)), std::uint8_t(Blend(out.r, d.r, a)),
                       std::uint8_t(Blend(out.g, d.g, a)), std::uint8_t(Blend(out.b, d.b, a))};
          }
        }
        dst.Set(int(px), int(py), PackPixel(dst.Format(), out));
      }
    }
  }
  return result;
}

D3DResult D3DDevice::Present(bool vsync) {
  if (m_devState != State::Ok) return D3DResult::DeviceLost;
  ++m_presents;
  CurrentPresenter().Show(ToFrame(m_back->m_pixels, nullptr), vsync);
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
                                     TexUsage::RenderTarget, true);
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

void D3DDevice::SetResettable(bool resettable) { m_resettable = resettable; }
void D3DDevice::FailNextDefaultPool(int n) { m_state->failDefault = n; }

}  // namespace platform::video

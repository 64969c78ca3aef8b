// Turned and skewed quads of the fixed-function device: one quad drawn as a
// triangle strip, with the stage and blending rules of DrawQuads.
#include <algorithm>
#include <cmath>

#include "platform/video/d3d_device.h"

namespace platform::video {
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
}  // namespace platform::video

namespace platform::video {
namespace {

struct FixedVertex {
  std::int64_t x, y, u, v;  // 1/16 pixel, 1/256 texel
};

inline std::int64_t Edge(const FixedVertex& a, const FixedVertex& b, std::int64_t px, std::int64_t py) {
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// Whether a point exactly on the edge a->b belongs to the triangle (top or
// left edge of a triangle wound clockwise on the screen).
inline bool TopLeft(const FixedVertex& a, const FixedVertex& b) {
  std::int64_t dx = b.x - a.x, dy = b.y - a.y;
  return (dy == 0 && dx > 0) || dy < 0;
}

}  // namespace

D3DResult D3DDevice::DrawStrip(const Texture* texture, const Vertex* vertices, const StageState& st) {
  if (!m_target) return D3DResult::InvalidCall;
  if (m_devState != State::Ok) return D3DResult::Ok;
  PixelBuffer& dst = m_target->m_pixels;
  PixelBuffer sourceCopy;
  const PixelBuffer* src = texture ? &texture->m_pixels : nullptr;
  if (texture == m_target) {
    sourceCopy = dst;
    src = &sourceCopy;
  }
  const int texW = src ? src->Width() : 1;
  const int texH = src ? src->Height() : 1;
  const Argb factor = Argb::From(st.textureFactor);
  const Argb diffuse = Argb::From(vertices[0].diffuse);
  FixedVertex fv[4];
  for (int k = 0; k < 4; ++k) {
    const Vertex& q = vertices[k];
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.u) || !std::isfinite(q.v) ||
        std::fabs(q.x) > 1e6f || std::fabs(q.y) > 1e6f || std::fabs(q.u) > 1e4f || std::fabs(q.v) > 1e4f)
      return D3DResult::InvalidCall;
    fv[k] = {std::llround(double(q.x) * 16), std::llround(double(q.y) * 16), std::llround(double(q.u) * texW * 256),
             std::llround(double(q.v) * texH * 256)};
  }
  const int tris[2][3] = {{0, 1, 2}, {1, 3, 2}};
  for (const auto& t : tris) {
    FixedVertex a = fv[t[0]], b = fv[t[1]], c = fv[t[2]];
    std::int64_t area = Edge(a, b, c.x, c.y);
    if (area == 0) continue;
    if (area < 0) {
      std::swap(b, c);
      area = -area;
    }
    std::int64_t minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
    std::int64_t minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
    std::int64_t pxMin = std::max<std::int64_t>(CeilDiv(minX, 16), 0);
    std::int64_t pxMax = std::min<std::int64_t>(FloorDiv(maxX, 16), dst.Width() - 1);
    std::int64_t pyMin = std::max<std::int64_t>(CeilDiv(minY, 16), 0);
    std::int64_t pyMax = std::min<std::int64_t>(FloorDiv(maxY, 16), dst.Height() - 1);
    const bool tlAB = TopLeft(a, b), tlBC = TopLeft(b, c), tlCA = TopLeft(c, a);
    for (std::int64_t py = pyMin; py <= pyMax; ++py) {
      for (std::int64_t px = pxMin; px <= pxMax; ++px) {
        std::int64_t X = 16 * px, Y = 16 * py;
        std::int64_t wC = Edge(a, b, X, Y), wA = Edge(b, c, X, Y), wB = Edge(c, a, X, Y);
        if (wC < 0 || wA < 0 || wB < 0) continue;
        if ((wC == 0 && !tlAB) || (wA == 0 && !tlBC) || (wB == 0 && !tlCA)) continue;
        int tx = Wrap(FloorDiv(wA * a.u + wB * b.u + wC * c.u, area * 256), texW);
        int ty = Wrap(FloorDiv(wA * a.v + wB * b.v + wC * c.v, area * 256), texH);
        Argb tex = src ? ExpandPixel(src->Format(), src->Get(tx, ty)) : Argb{255, 255, 255, 255};
        Argb out;
        if (st.colorOp == kTopDisable) {
          out.r = diffuse.r; out.g = diffuse.g; out.b = diffuse.b;
        } else {
          Argb c1 = Pick(st.colorArg1, tex, diffuse, factor), c2 = Pick(st.colorArg2, tex, diffuse, factor);
          out.r = std::uint8_t(Op(st.colorOp, c1.r, c2.r, factor.a));
          out.g = std::uint8_t(Op(st.colorOp, c1.g, c2.g, factor.a));
          out.b = std::uint8_t(Op(st.colorOp, c1.b, c2.b, factor.a));
        }
        if (st.alphaOp == kTopDisable) {
          out.a = diffuse.a;
        } else {
          Argb a1 = Pick(st.alphaArg1, tex, diffuse, factor), a2 = Pick(st.alphaArg2, tex, diffuse, factor);
          out.a = std::uint8_t(Op(st.alphaOp, a1.a, a2.a, factor.a));
        }
        if (st.alphaBlend) {
          if (out.a == 0) continue;
          if (out.a != 255) {
            Argb d = ExpandPixel(dst.Format(), dst.Get(int(px), int(py)));
            int al = out.a;
            out = Argb{std::uint8_t(Blend(out.a, d.a, al)), std::uint8_t(Blend(out.r, d.r, al)),
                       std::uint8_t(Blend(out.g, d.g, al)), std::uint8_t(Blend(out.b, d.b, al))};
          }
        }
        dst.Set(int(px), int(py), PackPixel(dst.Format(), out));
      }
    }
  }
  return D3DResult::Ok;
}

}  // namespace platform::video

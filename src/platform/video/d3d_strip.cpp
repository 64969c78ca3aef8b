// Turned and skewed quads of the fixed-function device: one quad drawn as a
// triangle strip, with the stage and blending rules of DrawQuads.
#include <algorithm>
#include <cmath>

#include "platform/video/d3d_device.h"
#include "platform/video/d3d_stage.h"

namespace platform::video {
namespace {

using stage::CeilDiv;
using stage::FloorDiv;
using stage::Wrap;

// Rounded by DrawStrip from float coordinates that it has checked to be finite and bounded.
struct FixedVertex {
  std::int64_t x, y, u, v;  // 1/16 pixel, 1/256 texel
};

// Cross product of b-a and p-a: zero when p is on the line through a and b, otherwise its sign
// tells the side. Once DrawStrip makes the area positive, a point is inside when all three edge
// values are non-negative.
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
  DrawSetup draw;
  D3DResult result;
  if (!BeginDraw(texture, st, draw, result)) return result;
  PixelBuffer& dst = *draw.target;
  const PixelBuffer* src = draw.source;
  // Only the first vertex's diffuse colour is used, so the whole quad has one flat colour.
  const Argb diffuse = Argb::From(vertices[0].diffuse);
  FixedVertex fv[4];
  for (int k = 0; k < 4; ++k) {
    const Vertex& q = vertices[k];
    // Any bad vertex fails the whole call with InvalidCall before a pixel is drawn.
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.u) || !std::isfinite(q.v) ||
        std::fabs(q.x) > 1e6f || std::fabs(q.y) > 1e6f || std::fabs(q.u) > 1e4f || std::fabs(q.v) > 1e4f)
      return D3DResult::InvalidCall;
    // Example: x=10.5 becomes 168; u=0.5 on a 64-texel-wide texture becomes 0.5*64*256 = 8192,
    // that is texel 32.
    fv[k] = {std::llround(double(q.x) * 16), std::llround(double(q.y) * 16),
             std::llround(double(q.u) * draw.texW * 256), std::llround(double(q.v) * draw.texH * 256)};
  }
  // The two triangles share the edge from vertex 1 to vertex 2.
  const int tris[2][3] = {{0, 1, 2}, {1, 3, 2}};
  for (const auto& t : tris) {
    FixedVertex a = fv[t[0]], b = fv[t[1]], c = fv[t[2]];
    std::int64_t area = Edge(a, b, c.x, c.y);
    // A degenerate triangle covers no pixel, and area is used as a divisor below.
    if (area == 0) continue;
    // Swapping makes every triangle wound the same way, so one inside test and one top-left rule
    // serve either input order.
    if (area < 0) {
      std::swap(b, c);
      area = -area;
    }
    std::int64_t minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
    std::int64_t minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
    // Pixel px is sampled at 16*px. CeilDiv and FloorDiv stay exact for negative values: minX=-5
    // gives 0 and maxX=40 gives 2, both then clamped to the target.
    std::int64_t pxMin = std::max<std::int64_t>(CeilDiv(minX, 16), 0);
    std::int64_t pxMax = std::min<std::int64_t>(FloorDiv(maxX, 16), dst.Width() - 1);
    std::int64_t pyMin = std::max<std::int64_t>(CeilDiv(minY, 16), 0);
    std::int64_t pyMax = std::min<std::int64_t>(FloorDiv(maxY, 16), dst.Height() - 1);
    const bool tlAB = TopLeft(a, b), tlBC = TopLeft(b, c), tlCA = TopLeft(c, a);
    for (std::int64_t py = pyMin; py <= pyMax; ++py) {
      for (std::int64_t px = pxMin; px <= pxMax; ++px) {
        std::int64_t X = 16 * px, Y = 16 * py;
        // Each weight belongs to the vertex opposite its edge, and the three add up to area, so
        // they act as barycentric weights.
        std::int64_t wC = Edge(a, b, X, Y), wA = Edge(b, c, X, Y), wB = Edge(c, a, X, Y);
        if (wC < 0 || wA < 0 || wB < 0) continue;
        // A pixel exactly on the shared edge is drawn by just one of the two triangles, never
        // twice.
        if ((wC == 0 && !tlAB) || (wA == 0 && !tlBC) || (wB == 0 && !tlCA)) continue;
        // Coordinates are stored as texel*256 and the weights sum to area, so dividing by area*256
        // gives the texel; Wrap then brings it into the texture's range.
        int tx = Wrap(FloorDiv(wA * a.u + wB * b.u + wC * c.u, area * 256), draw.texW);
        int ty = Wrap(FloorDiv(wA * a.v + wB * b.v + wC * c.v, area * 256), draw.texH);
        // Without a texture the stage gets opaque white, so the diffuse colour alone shows.
        Argb tex = src ? ExpandPixel(src->Format(), src->Get(tx, ty)) : Argb{255, 255, 255, 255};
        Argb out = stage::RunStage(st, tex, diffuse, draw.factor);
        // The destination is read only if the blend step calls for it.
        const auto readDest = [&] { return ExpandPixel(dst.Format(), dst.Get(int(px), int(py))); };
        // With blending on, a false result from BlendOver leaves the pixel as it was.
        if (st.alphaBlend && !stage::BlendOver(out, readDest)) continue;
        dst.Set(int(px), int(py), PackPixel(dst.Format(), out));
      }
    }
  }
  return D3DResult::Ok;
}

}  // namespace platform::video

// The per-pixel rules of the fixed-function device, in one place for the
// quad path (d3d_device.cpp) and the strip path (d3d_strip.cpp): integer
// steps of the rasteriser, the texture-stage operations and the blend.
// The rules themselves are written out in d3d_device.h.
#pragma once
#include <algorithm>
#include <cstdint>

#include "platform/video/d3d_device.h"
#include "platform/video/pixel_buffer.h"

namespace platform::video::stage {

inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
inline std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// Wrap addressing: v mod n in 0..n-1.
inline int Wrap(std::int64_t v, int n) {
  if (v >= 0 && v < n) return int(v);  // the usual case, without a division
  std::int64_t m = v % n;
  return int(m < 0 ? m + n : m);
}

// One stage operation on one channel; f is the texture factor's alpha.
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

inline const Argb& Pick(StageArg arg, const Argb& tex, const Argb& diffuse, const Argb& factor) {
  switch (arg) {
    case StageArg::Texture: return tex;
    case StageArg::Diffuse: return diffuse;
    case StageArg::TFactor: return factor;
  }
  return tex;
}

// What the stage makes of one texel: the colour operation on red, green and
// blue, the alpha operation on alpha. Disable outputs the diffuse colour.
inline Argb RunStage(const StageState& st, const Argb& tex, const Argb& diffuse, const Argb& factor) {
  Argb out;
  if (st.colorOp == kTopDisable) {
    out.r = diffuse.r;
    out.g = diffuse.g;
    out.b = diffuse.b;
  } else {
    const Argb &c1 = Pick(st.colorArg1, tex, diffuse, factor), &c2 = Pick(st.colorArg2, tex, diffuse, factor);
    out.r = std::uint8_t(Op(st.colorOp, c1.r, c2.r, factor.a));
    out.g = std::uint8_t(Op(st.colorOp, c1.g, c2.g, factor.a));
    out.b = std::uint8_t(Op(st.colorOp, c1.b, c2.b, factor.a));
  }
  if (st.alphaOp == kTopDisable) {
    out.a = diffuse.a;
  } else {
    const Argb &a1 = Pick(st.alphaArg1, tex, diffuse, factor), &a2 = Pick(st.alphaArg2, tex, diffuse, factor);
    out.a = std::uint8_t(Op(st.alphaOp, a1.a, a2.a, factor.a));
  }
  return out;
}

// Source alpha, inverse source alpha, on one channel.
inline int Blend(int s, int d, int a) { return (s * a + d * (255 - a) + 127) / 255; }

// Blends `out` over the destination on all four channels. Returns false when
// the pixel is to be left alone (alpha 0). `readDest` gives the destination
// as ARGB; it is called only when alpha is neither 0 nor 255.
template <class ReadDest>
inline bool BlendOver(Argb& out, ReadDest&& readDest) {
  if (out.a == 0) return false;
  if (out.a != 255) {
    const Argb d = readDest();
    const int a = out.a;
    out = Argb{std::uint8_t(Blend(out.a, d.a, a)), std::uint8_t(Blend(out.r, d.r, a)),
               std::uint8_t(Blend(out.g, d.g, a)), std::uint8_t(Blend(out.b, d.b, a))};
  }
  return true;
}

}  // namespace platform::video::stage

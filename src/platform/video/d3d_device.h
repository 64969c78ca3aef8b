// A fixed-function Direct3D-like software device: textures in pools, render
// targets, rectangle clear, lock / read-back / update, textured quads with
// one texture stage, alpha blending that also writes destination alpha, a
// lockable back buffer, and emulated device loss and reset.
//
// Rules (fixed, so a headless frame equals a windowed one):
// - Positions: pixel (px, py) has its centre at integer co-ordinates (the
//   caller shifts quads by -0.5). Vertex positions are taken in 1/16 pixel
//   and texture co-ordinates in 1/256 texel (rounded to nearest). A pixel is
//   covered when X0 <= 16 px < X1 (left and top edges inclusive, right and
//   bottom exclusive).
// - Sampling is nearest texel with wrap addressing: the texel column is
//   floor(U(px) / 256) mod width, U interpolated linearly in exact integer
//   arithmetic from the quad's edges to the pixel centre.
// - Stage operations per channel (a1, a2 the two arguments, 0..255):
//   select a1 / a2; modulate (a1 * a2 + 127) / 255; add min(a1 + a2, 255);
//   subtract max(a1 - a2, 0); blend-factor-alpha
//   (a1 * f + a2 * (255 - f) + 127) / 255 with f the texture factor's alpha.
//   Disable at stage 0 outputs the diffuse colour (alpha: the diffuse alpha).
//   Without a texture the texture argument reads as opaque white.
// - Blending (source alpha, inverse source alpha) on all four channels:
//   (s * a + d * (255 - a) + 127) / 255; so alpha 0 keeps the destination and
//   alpha 255 writes the source exactly. Formats without alpha store 255.
// - DrawQuads takes only axis-aligned quads (the layout every blit and fill
//   makes) and refuses others with InvalidCall. DrawStrip draws one quad of
//   any shape as the triangle strip 0-1-2, 1-3-2: a pixel belongs to a
//   triangle when its centre is inside, or on a top or left edge (so shared
//   edges are drawn once); texture co-ordinates are interpolated affinely
//   (rhw is 1) in exact integer arithmetic and sampled as above.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/video/pixel_buffer.h"

namespace platform::video {

enum class D3DResult { Ok, DeviceLost, DeviceNotReset, OutOfVideoMemory, InvalidCall };
enum class Pool { Default, Managed, SystemMem };
enum class TexUsage { None, RenderTarget, Dynamic };

// Texture-stage operations, numbered as the system stores them.
enum TextureOp : int {
  kTopDisable = 1,
  kTopSelectArg1 = 2,
  kTopSelectArg2 = 3,
  kTopModulate = 4,
  kTopAdd = 7,
  kTopSubtract = 10,
  kTopBlendFactorAlpha = 14,
};
enum class StageArg { Texture, Diffuse, TFactor };

struct D3DCaps {
  bool pow2 = false;
  bool squareOnly = false;
  int maxTextureWidth = 8192;
  int maxTextureHeight = 8192;
  bool dynamicTextures = true;
  bool alphaFullscreenFlipOrDiscard = true;
};

struct D3D_State;

class Texture {
 public:
  // `whole`: its texels are about to be written whole (a back buffer, a
  // picture loaded into it; see PixelBuffer).
  Texture(std::shared_ptr<D3D_State> device, int width, int height, PixelFormat format, Pool pool, TexUsage usage,
          bool backBuffer, bool whole = false);
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  int Width() const { return m_pixels.Width(); }
  int Height() const { return m_pixels.Height(); }
  PixelFormat Format() const { return m_pixels.Format(); }
  Pool GetPool() const { return m_pool; }
  bool IsRenderTarget() const { return m_usage == TexUsage::RenderTarget || m_backBuffer; }

 private:
  friend class D3DDevice;
  std::shared_ptr<D3D_State> m_device;
  PixelBuffer m_pixels;
  Pool m_pool;
  TexUsage m_usage;
  bool m_backBuffer;
};

struct Vertex {
  float x, y, z, rhw;
  std::uint32_t diffuse;
  float u, v;
};
static_assert(sizeof(Vertex) == 28, "a vertex is seven 4-byte values");

struct StageState {
  int colorOp = kTopModulate;
  StageArg colorArg1 = StageArg::Texture;
  StageArg colorArg2 = StageArg::Diffuse;
  int alphaOp = kTopSelectArg1;
  StageArg alphaArg1 = StageArg::Texture;
  StageArg alphaArg2 = StageArg::Diffuse;
  std::uint32_t textureFactor = 0;
  bool alphaBlend = true;
};

class D3DDevice {
 public:
  struct Config {
    int width = 640;
    int height = 480;
    PixelFormat backFormat = PixelFormat::X8R8G8B8;
    bool windowed = true;
    bool vsync = false;
    D3DCaps caps;
    std::int64_t videoMemoryBytes = 512LL * 1024 * 1024;
  };

  D3DDevice();
  ~D3DDevice();
  D3DDevice(const D3DDevice&) = delete;
  D3DDevice& operator=(const D3DDevice&) = delete;

  D3DResult Create(const Config& config);

  Texture* BackBuffer() { return m_back.get(); }
  // `whole`: the caller writes every texel at once (a picture loaded into it).
  std::shared_ptr<Texture> CreateTexture(int width, int height, TexUsage usage, PixelFormat format, Pool pool,
                                         D3DResult* result = nullptr, bool whole = false);

  D3DResult SetRenderTarget(Texture* target);
  // Clears a rectangle (clipped to the target) of the current render target.
  D3DResult Clear(const Rect* rect, std::uint32_t argb);

  D3DResult BeginScene();
  D3DResult EndScene();
  // Draws quads of four vertices each ((x,y), (x,y+h), (x+w,y), (x+w,y+h))
  // into the current render target, sampling `texture` (may be null).
  D3DResult DrawQuads(const Texture* texture, const Vertex* vertices, int quadCount, const StageState& stage);
  // Draws four vertices as a triangle strip (a turned or skewed quad).
  D3DResult DrawStrip(const Texture* texture, const Vertex* vertices, const StageState& stage);

  D3DResult Present(bool vsync);
  D3DResult TestCooperativeLevel() const;
  D3DResult Reset();

  // Locks a lockable texture (not a default-pool render target; the back
  // buffer is lockable). nullptr when it cannot be locked.
  PixelBuffer* Lock(Texture& texture);
  // Copies a render target into a system-memory texture of the same size and format.
  D3DResult GetRenderTargetData(const Texture& target, Texture& system);
  // Copies a system-memory texture into a default-pool texture.
  D3DResult UpdateSurface(const Texture& system, Texture& destination);

  // Default-pool textures still alive (a reset needs none).
  int LiveDefaultPoolCount() const;
  // Bytes of video memory left for default-pool textures (the back buffer
  // is not counted).
  std::int64_t AvailableTextureMemory() const;

  // --- emulation
  // The device is lost: default-pool textures and the back buffer read 0xCD,
  // Present reports the loss, and a reset is possible when `resettable`.
  void SimulateLost(bool resettable = true);

 private:
  enum class State { Ok, Lost, NotReset };
  // What a draw call works on: the target's pixels and the pixels it samples
  // (the texture's, or a copy of the target when the texture is the target
  // itself, so sampling reads the picture as it was before the draw; null
  // without a texture, whose size then counts as 1 x 1).
  struct DrawSetup {
    PixelBuffer* target = nullptr;
    const PixelBuffer* source = nullptr;
    PixelBuffer sourceCopy;
    int texW = 1, texH = 1;
    Argb factor;
  };
  // Fills `setup` for a draw sampling `texture`; false when nothing is to be
  // drawn, with the call's result in `result` (no target: InvalidCall; a
  // lost device ignores drawing: Ok).
  bool BeginDraw(const Texture* texture, const StageState& st, DrawSetup& setup, D3DResult& result);

  Config m_config;
  std::shared_ptr<D3D_State> m_state;
  std::shared_ptr<Texture> m_back;
  Texture* m_target = nullptr;
  State m_devState = State::Ok;
  bool m_resettable = true;
  bool m_inScene = false;
  Frame m_shown;  // the frame handed to the presenter, reused from frame to frame
};

}  // namespace platform::video

// The pixels of a texture of the software fixed-function device, read and
// written the way the graphics layer does: a lockable texture through a
// lock, a render target in the default pool through a system-memory copy
// (GetRenderTargetData to read, UpdateSurface to write). Header only.
#pragma once
#include <gtest/gtest.h>

#include "platform/video/d3d_device.h"

namespace d3dtest {

using platform::video::D3DDevice;
using platform::video::D3DResult;
using platform::video::PixelBuffer;
using platform::video::Pool;
using platform::video::TexUsage;
using platform::video::Texture;

// A copy of the texture's pixels (empty when they cannot be read: a lost device).
inline PixelBuffer ReadPixels(D3DDevice& dev, Texture& t) {
  if (PixelBuffer* px = dev.Lock(t)) return *px;
  auto copy = dev.CreateTexture(t.Width(), t.Height(), TexUsage::None, t.Format(), Pool::SystemMem);
  if (!copy || dev.GetRenderTargetData(t, *copy) != D3DResult::Ok) {
    ADD_FAILURE() << "the texture cannot be read";
    return PixelBuffer();
  }
  return *dev.Lock(*copy);
}

// Replaces the texture's pixels with `pixels` (of its size and format).
inline void WritePixels(D3DDevice& dev, Texture& t, const PixelBuffer& pixels) {
  if (PixelBuffer* px = dev.Lock(t)) {
    *px = pixels;
    return;
  }
  auto copy = dev.CreateTexture(t.Width(), t.Height(), TexUsage::None, t.Format(), Pool::SystemMem);
  ASSERT_TRUE(copy);
  *dev.Lock(*copy) = pixels;
  ASSERT_EQ(dev.UpdateSurface(*copy, t), D3DResult::Ok);
}

}  // namespace d3dtest

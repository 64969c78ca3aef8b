// Nested draw batches of the fixed-function back-end: blits between Begin
// and End are queued and drawn at End, grouped into runs that share source,
// target and state; a merging batch also sorts them by texture.
#pragma once
#include <cstdint>
#include <vector>

#include "gfx/surface.h"

struct SpriteQuad {
  int nOrder = 0;
  int nKey = 0;
  DDSURFACEDATA* lpDst = nullptr;
  DDSURFACEDATA* lpSrc = nullptr;
  int x = 0, y = 0, w = 0, h = 0;
  int sx = 0, sy = 0, sw = 0, sh = 0;
  DWORD flags = 0;
  DWORD dwDiffuse = 0xFFFFFFFF;
  int nColorOp = 4;
  int nAlphaOp = 2;
  int nReserved = 0;
  int bCell = 0;
};

class SpriteBatch {
 public:
  static constexpr int kMaxOpen = 100;

  static void Begin(BOOL bMergeSameSource);
  static int End();
  static void Pause();
  static void Resume();

  // The innermost open batch, or null.
  static SpriteBatch* Current();
  static int OpenCount();
  // Queues a quad into the current batch (done by the blits).
  void Queue(const SpriteQuad& quad);

  int bEnabled = 1;
  std::vector<SpriteQuad> quads;
  int nSequence = 0;
  int bMerge = 0;
};

/*
 * Queues fixed-function blits into a stack of nested batches and draws them at End. Begin pushes a
 * batch. QueueQuad adds each quad, with the diffuse colour and stage ops of that moment, to the
 * innermost enabled batch. End sorts that batch by key when it merges, draws each run of quads
 * sharing source, target and state in one call, and pops it.
 */
#include "gfx/sprite_batch.h"

#include <algorithm>
#include <list>

#include "core/report.h"
#include "gfx/internal.h"

using namespace gfx_detail;

namespace {
// Open batches, innermost last. List nodes keep their address while others are added.
std::list<SpriteBatch>& Open() {
  static std::list<SpriteBatch> open;
  return open;
}
}  // namespace

SpriteBatch* SpriteBatch::Current() { return Open().empty() ? nullptr : &Open().back(); }
int SpriteBatch::OpenCount() { return int(Open().size()); }

void SpriteBatch::Begin(BOOL bMergeSameSource) {
  if (!lpDTCon) return;
  if (OpenCount() >= kMaxOpen) return;
  SpriteBatch& b = Open().emplace_back();
  b.bEnabled = 1;
  b.bMerge = bMergeSameSource ? 1 : 0;
}

void SpriteBatch::Pause() {
  if (auto* b = Current()) b->bEnabled = 0;
}

void SpriteBatch::Resume() {
  if (auto* b = Current()) b->bEnabled = 1;
}

void SpriteBatch::Queue(const SpriteQuad& in) {
  SpriteQuad q = in;
  q.nOrder = int(quads.size());
  bool joined = false;
  if (bMerge) {
    for (const auto& e : quads) {
      // A cell quad joins only a quad with the same source and source corner; any other quad joins
      // the first earlier quad of the same source. Example: sources A, B, A get keys 0, 1, 0.
      bool match = e.bCell ? (e.lpSrc == q.lpSrc && e.sx == q.sx && e.sy == q.sy) : e.lpSrc == q.lpSrc;
      if (match) {
        q.nKey = e.nKey;
        q.bCell = e.bCell;
        joined = true;
        break;
      }
    }
  }
  if (!joined) {
    q.nKey = nSequence++;
  }
  quads.push_back(q);
}

namespace gfx_detail {

bool QueueQuad(DDSURFACEDATA* dst, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy, int sw, int sh,
               DWORD flags) {
  SpriteBatch* b = SpriteBatch::Current();
  // False when no batch is open or the innermost one is paused, which means the quad was not
  // queued.
  if (!b || !b->bEnabled) return false;
  SpriteQuad q;
  q.lpDst = dst;
  q.lpSrc = src;
  q.x = x; q.y = y; q.w = w; q.h = h;
  q.sx = sx; q.sy = sy; q.sw = sw; q.sh = sh;
  q.flags = flags;
  // The state is copied now, so changes made before End do not alter quads already queued.
  q.dwDiffuse = lpDTCon->dwDiffuse;
  q.nColorOp = lpDTCon->nColorOp;
  q.nAlphaOp = lpDTCon->nAlphaOp;
  b->Queue(q);
  return true;
}

}  // namespace gfx_detail

int SpriteBatch::End() {
  if (g_bQuit.load()) return 0;
  SpriteBatch* b = Current();
  if (lpDTCon && b && !b->quads.empty()) {
    auto& qs = b->quads;
    if (b->bMerge)
      std::stable_sort(qs.begin(), qs.end(), [](const SpriteQuad& a, const SpriteQuad& c) {
        // Equal keys become neighbours and keep their queue order, so A, B, A (keys 0, 1, 0) is
        // drawn A, A, B.
        return a.nKey != c.nKey ? a.nKey < c.nKey : a.nOrder < c.nOrder;
      });
    std::vector<platform::video::Vertex> verts;
    std::size_t i = 0;
    while (i < qs.size()) {
      std::size_t j = i + 1;
      // A run is the longest stretch from i of quads that match the first in source, target,
      // flags, colour, ops and nReserved. Without merging, only neighbours in queue order can
      // share a run.
      auto same = [](const SpriteQuad& a, const SpriteQuad& c) {
        return a.lpSrc == c.lpSrc && a.lpDst == c.lpDst && a.flags == c.flags && a.dwDiffuse == c.dwDiffuse &&
               a.nColorOp == c.nColorOp && a.nAlphaOp == c.nAlphaOp && a.nReserved == c.nReserved;
      };
      while (j < qs.size() && same(qs[i], qs[j])) ++j;
      const SpriteQuad& first = qs[i];
      // A record released since its quads were queued draws nothing.
      if (HasDT(first.lpSrc) && HasDT(first.lpDst) && DDBeginScene()) {
        verts.assign((j - i) * 4, {});
        for (std::size_t k = i; k < j; ++k)
          BuildQuad(&verts[(k - i) * 4], qs[k].x, qs[k].y, qs[k].w, qs[k].h, qs[k].sx, qs[k].sy, qs[k].sw, qs[k].sh,
                    first.lpSrc->nTexWidth, first.lpSrc->nTexHeight, qs[k].dwDiffuse);
        SetTarget(first.lpDst);
        // A keyed source drawn with flags 0 first clears each destination rectangle to the
        // target's transmit clear value.
        if (first.flags == 0 && first.lpSrc->lpDT->bTransmit)
          for (std::size_t k = i; k < j; ++k) {
            platform::video::Rect r{qs[k].x, qs[k].y, qs[k].x + qs[k].w, qs[k].y + qs[k].h};
            D3D()->Clear(&r, TransmitClearValue(first.lpDst));
          }
        D3D()->DrawQuads(first.lpSrc->lpDT->lpSurface, verts.data(), int(j - i),
                         QuadStage(first.nColorOp, first.nAlphaOp));
        RestoreDefaultTarget();
      }
      i = j;
    }
  }
  if (b && !Open().empty()) Open().pop_back();
  return 1;
}

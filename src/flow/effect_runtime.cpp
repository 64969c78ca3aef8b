/*
 * Keeps a stage's overlays: short-lived effect animations and pictures, each drawn in its own
 * layer. EffectInstance takes its cell size and frame sequence from the project's effect record
 * and steps that sequence on each draw. PictureObject works out its screen position from its
 * placement type, its unit and the view's scroll. StageOverlays owns both lists and the pictures'
 * surfaces, and removes an entry once its Draw returns 1. Each StageOverlays registers itself
 * under its view in a locked process-wide map, so that Of can find it.
 */
#include "flow/effect_runtime.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "core/numeric.h"
#include "core/random.h"
#include "flow/compare.h"
#include "gfx/gfx.h"
#include "platform/fs.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "stage/chara.h"
#include "stage/stage_scene.h"
#include "stage/stage_view.h"

namespace {

// Sizes from a record are multiplied by a strength; keep them in range.
std::int32_t ClampedProduct(std::int64_t a, std::int64_t b) {
  // With the 32-bit values passed here, the product always fits in 64 bits before clamping. For
  // example, 2^20 × 2^12 = 2^32 saturates to INT32_MAX, while 3 × 64 stays 192.
  const std::int64_t p = a * b;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(p, INT32_MIN, INT32_MAX));
}

// Function-local statics are created on first use, so the lock and the map exist before any
// overlay constructor needs them.
std::mutex& RegistryLock() {
  static std::mutex m;
  return m;
}
std::map<const StageView*, StageOverlays*>& Registry() {
  static std::map<const StageView*, StageOverlays*> r;
  return r;
}

}  // namespace

// --- EffectInstance ------------------------------------------------------------

void EffectInstance::Init(int number, double x, double y, int w, int h, int layerKey, int animateInWait) {
  const Effect& e = g_ProjectDatabase.m_vecEffect.At(number);
  m_nNumber = number;
  m_dX = x;
  m_dY = y;
  m_nWidth = w;
  m_nHeight = h;
  // Only a width that differs from the cell width selects scaled drawing. A height that differs on
  // its own still draws at the cell size.
  m_bScaled = w != e.m_nCellWidth ? 1 : 0;
  m_nLayerKey = layerKey;
  m_bAnimateInWait = animateInWait;
  SetSequence(number);
}

void EffectInstance::InitForHit(int number, const RectD& a, const RectD& b, int strength) {
  const Effect& e = g_ProjectDatabase.m_vecEffect.At(number);
  m_nNumber = number;
  m_nLayerKey = 1;
  m_bAnimateInWait = 0;
  // Enlarging multiplies the cell size by the strength. For example, strength 3 on a 32×24 cell
  // gives 96×72.
  if (e.m_bEnlargeForHits && strength > 1) {
    m_nWidth = ClampedProduct(strength, e.m_nCellWidth);
    m_nHeight = ClampedProduct(strength, e.m_nCellHeight);
    m_bScaled = 1;
  } else {
    m_nWidth = e.m_nCellWidth;
    m_nHeight = e.m_nCellHeight;
    m_bScaled = 0;
  }
  // When the rectangles don't overlap, the area stays 0,0..0,0, so the effect is centred near the
  // map origin.
  double left = 0, right = 0, top = 0, bottom = 0;
  if (a.Overlaps(b)) {
    left = std::max(a.left, b.left);
    right = std::min(a.right, b.right);
    top = std::max(a.top, b.top);
    bottom = std::min(a.bottom, b.bottom);
  }
  // The effect is centred on the overlap using integer halves. For example, left 100 and right 131
  // give width 32 and half 16; with m_nWidth 64, x = 100 + 16 - 32 = 84.
  m_dX = left + TruncToInt(right - left + 1) / 2 - m_nWidth / 2;
  m_dY = top + TruncToInt(bottom - top + 1) / 2 - m_nHeight / 2;
  // A huge strength from data cannot overflow the jitter range.
  const std::int32_t j = ClampedProduct(4, std::clamp(strength, -(INT32_MAX / 4), INT32_MAX / 4));
  // Two random numbers are drawn per hit effect, x before y.
  m_dX += RandRange(-j, j);
  m_dY += RandRange(-j, j);
  SetSequence(number);
}

void EffectInstance::SetSequence(int number) {
  const Effect& e = g_ProjectDatabase.m_vecEffect.At(number);
  m_nFrameW = e.m_nCellWidth;
  m_nFrameH = e.m_nCellHeight;
  // Steps with a negative frame stay in the sequence but are not counted. A sequence with no
  // counted frame makes Draw return 1 on its first call.
  const FrameSequence& seq = g_EffectFrameTable.At(number);
  std::vector<AnimEntry> entries;
  entries.reserve(seq.size());
  m_nFrames = 0;
  for (const FrameStep& s : seq) {
    entries.push_back({s.frame, s.duration, s.lock});
    if (s.frame >= 0) ++m_nFrames;
  }
  m_Seq.LoadSequences({entries});
  m_Seq.SetSequence(0, 1);
}

int EffectInstance::Draw(DDSURFACEDATA* target, std::deque<DDSURFACEDATA>* surfaces, double scrollX, double scrollY,
                         int inWait, int firstForScaled) {
  if (m_nFrames <= 0) return 1;
  int f;
  // Inside a wait, an instance not set to animate in waits shows its current frame without
  // stepping.
  if (m_bAnimateInWait || !inWait) {
    f = m_Seq.Step();
    if (f <= kAnimEnded) return 1;
  } else {
    f = m_Seq.CurrentFrame();
    if (f <= kAnimEnded) return 1;
  }
  // A missing target or surface list keeps the instance alive; it still steps but draws nothing.
  if (!target || !surfaces) return 0;
  // Negative sizes (a negative percentage) draw nothing on either back-end.
  if (m_nWidth <= 0 || m_nHeight <= 0 || m_nFrameW <= 0 || m_nFrameH <= 0) return 0;
  const int first = EffectSurfaceIndex(m_nNumber);
  // Scaled effects read from the surface after the effect's first one, unless firstForScaled is
  // set.
  const int which = m_bScaled && !firstForScaled ? first + 1 : first;
  if (which < 0 || which >= static_cast<int>(surfaces->size())) return 0;
  DDSURFACEDATA* src = &(*surfaces)[static_cast<std::size_t>(which)];
  // Frame f starts at f × cell width in the strip. For example, frame 3 of a 48-wide strip starts
  // at x 144. The product is checked in 64 bits so that it fits an int.
  const std::int64_t cell = static_cast<std::int64_t>(f) * m_nFrameW;
  if (cell > INT32_MAX) return 0;
  const int x = TruncToInt(m_dX - scrollX), y = TruncToInt(m_dY - scrollY);
  if (!m_bScaled)
    DDBltFast(target, x, y, m_nFrameW, m_nFrameH, src, static_cast<int>(cell), 0, 1);
  else
    DDBlt3D(target, x, y, m_nWidth, m_nHeight, src, static_cast<int>(cell), 0, m_nFrameW, m_nFrameH, 1);
  return 0;
}

// --- PictureObject --------------------------------------------------------------

void PictureObject::Set(const Params& p) {
  m_nNumber = p.number;
  m_nType = p.type;
  m_nUnit = p.unit;
  m_nX = p.x;
  m_nY = p.y;
  m_nOfsX = p.ofsX;
  m_nOfsY = p.ofsY;
  // Sizes are percentages rounded half away from zero. For example, width 33 at size 150 is 49.5,
  // which becomes 50.
  m_nWidth = PercentOf(p.width, p.size, 1);
  m_nHeight = PercentOf(p.height, p.size, 1);
  m_bScaled = p.size != 100 ? 1 : 0;
  m_nLayerKey = p.layerKey;
  m_nMode = p.mode;
  m_nFramesLeft = p.frames;
  m_bCountInWait = p.countInWait;
  m_nOwnerId = p.ownerId;
  m_bFixed = p.fixed;
  m_bIdentified = p.identified;
  m_nId = p.id;
  // The stored position is cleared, so the next Draw takes it afresh.
  m_bPositionTaken = 0;
  m_nStoredX = m_nStoredY = 0;
}

void PictureObject::ComputePosition(StageView& view, int& x, int& y) {
  if (m_nType != 1 && m_nType != 2) return;
  // If the owner is not found, the last known centre is kept, so the picture stays where the owner
  // was last seen.
  if (Chara* o = view.FindStageObjectById(m_nOwnerId)) {
    m_dOwnerCX = (o->m_dX - o->m_nOfsX) + o->m_nDrawW / 2;
    m_dOwnerCY = (o->m_dY - o->m_nOfsY) + o->m_nDrawH / 2;
  }
  // For example, owner centre x 200, width 40 and offset 5 give 200 - 20 + 5 = 185.
  x = TruncToInt(m_dOwnerCX - m_nWidth / 2) + m_nOfsX;
  y = TruncToInt(m_dOwnerCY - m_nHeight / 2) + m_nOfsY;
}

int PictureObject::Draw(DDSURFACEDATA* target, DDSURFACEDATA* picture, StageView& view, int inWait) {
  // Mode 2 counts draws, skipping waits unless it counts in waits. With 3 frames the picture is
  // drawn three times and removed on the fourth call, when the count reaches -1.
  if (m_nMode == 2) {
    if (!(inWait && !m_bCountInWait)) --m_nFramesLeft;
    if (m_nFramesLeft < 0) return 1;
  }
  const int W = m_nWidth, H = m_nHeight;
  const double sx = view.m_AxisX.m_dPos, sy = view.m_AxisY.m_dPos;
  const int mx = view.m_AxisX.m_nMargin, my = view.m_AxisY.m_nMargin;
  const int px = m_nX, py = m_nY, ox = m_nOfsX, oy = m_nOfsY;
  int x = 0, y = 0;
  // Unit 0 means 32-pixel cells. Type 4 centres on the point, adding 16 to reach the cell centre:
  // px 2, W 64 gives 64 - 32 + 16 = 48. Types 5 and 6 are map positions with the margin added and
  // the scroll subtracted. The default case centres on 320,240 plus the offset.
  switch (m_nType) {
    case 3:
      x = m_nUnit == 0 ? ox + px * 32 : ox + px;
      y = m_nUnit == 0 ? oy + py * 32 : oy + py;
      break;
    case 4:
      x = m_nUnit == 0 ? px * 32 + ox - W / 2 + 16 : ox + px - W / 2;
      y = m_nUnit == 0 ? py * 32 + oy - H / 2 + 16 : oy + py - H / 2;
      break;
    case 5:
    case 6:
      x = m_nUnit == 0 ? TruncToInt((px + mx) * 32 + ox - sx) : TruncToInt(ox + mx * 32 + px - sx);
      y = m_nUnit == 0 ? TruncToInt((py + my) * 32 + oy - sy) : TruncToInt(oy + my * 32 + py - sy);
      if (m_nType == 6) {
        x -= W / 2;
        y -= H / 2;
        if (m_nUnit == 0) {
          x += 16;
          y += 16;
        }
      }
      break;
    case 1:
    case 2: {
      int wx = m_nWorldX, wy = m_nWorldY;
      // Only with m_bCompat833 are the world coordinates recomputed from the owner on each draw;
      // otherwise the stored m_nWorldX and m_nWorldY are used.
      if (view.Sys().m_bCompat833) ComputePosition(view, wx, wy);
      x = wx - TruncToInt(sx);
      y = wy - TruncToInt(sy);
      break;
    }
    default:
      x = ox - W / 2 + 320;
      y = oy - H / 2 + 240;
      break;
  }
  // The fixed rule, as for message windows.
  const bool screenType = m_nType == 0 || m_nType == 3 || m_nType == 4 || m_nType < 0 || m_nType > 6;
  if (screenType) {
    // A screen-type picture that is not fixed stores its map position on the first draw and later
    // subtracts the current scroll. For example, scroll 100 and x 50 store 150; at scroll 120 it
    // draws at 150 - 119.5, which truncates to 30.
    if (!m_bFixed) {
      if (!m_bPositionTaken) {
        m_bPositionTaken = 1;
        m_nStoredX = TruncToInt(sx + 0.5 + x);
        m_nStoredY = TruncToInt(sy + 0.5 + y);
      }
      x = TruncToInt(m_nStoredX - (sx - 0.5));
      y = TruncToInt(m_nStoredY - (sy - 0.5));
    }
  } else if (m_bFixed) {
    if (!m_bPositionTaken) {
      m_bPositionTaken = 1;
      m_nStoredX = x;
      m_nStoredY = y;
    }
    x = m_nStoredX;
    y = m_nStoredY;
  }
  // The drawn position is recorded even when nothing is blitted.
  m_nDrawnX = x;
  m_nDrawnY = y;
  if (!target || !picture || W <= 0 || H <= 0) return 0;
  if (m_bScaled)
    DDBlt3D(target, x, y, W, H, picture, 0, 0, picture->nWidth, picture->nHeight, 1);
  else
    DDBltFast(target, x, y, W, H, picture, 0, 0, 1);
  return 0;
}

// --- StageOverlays ----------------------------------------------------------------

StageOverlays::StageOverlays(StageView& view) : m_view(view) {
  // Only a StageScene supplies effect surfaces; other views get none from here.
  if (auto* scene = dynamic_cast<StageScene*>(&view)) m_pEffectSurfaces = &scene->m_EffectSurfaces;
  m_Load = [](DDSURFACEDATA& sd, const std::string& file, int ddMemory) {
    // The loader returns -1 when drawing is not initialised, the name is empty or the path does
    // not resolve; otherwise it returns the surface creation result.
    if (!bDDInit || file.empty() || !platform::ResolvePath(file, platform::PathOrigin::Data)) return -1;
    return DDCreateSurfaceFromFile(&sd, file, 1, nDDBpp, ddMemory, 0, 0, 0, 0, 0, 0);
  };
  std::lock_guard<std::mutex> lock(RegistryLock());
  // A second overlay for the same view replaces the entry. The destructor erases the entry only
  // while it still points to itself.
  Registry()[&view] = this;
}

StageOverlays::~StageOverlays() {
  ClearPictures();
  std::lock_guard<std::mutex> lock(RegistryLock());
  auto it = Registry().find(&m_view);
  if (it != Registry().end() && it->second == this) Registry().erase(it);
}

StageOverlays* StageOverlays::Of(const StageView& view) {
  std::lock_guard<std::mutex> lock(RegistryLock());
  auto it = Registry().find(&view);
  return it == Registry().end() ? nullptr : it->second;
}

DDSURFACEDATA* StageOverlays::Target() const {
  if (m_pTarget) return m_pTarget;
  // With no target set, drawing goes to the back buffer, or to null before drawing is initialised.
  return bDDInit ? &BackBuffer : nullptr;
}

void StageOverlays::DrawOverlays(int what, int key, int frozen) {
  if (what == 0) DrawPictures(key, frozen);
  else if (what == 1) DrawEffects(key, frozen);
}

void StageOverlays::DrawEffects(int key, int inWait) {
  const double sx = m_view.m_AxisX.m_dPos, sy = m_view.m_AxisY.m_dPos;
  const int firstForScaled = !lpDTCon && m_bVideoStretch;
  // The index is not advanced after an erase, so the element that moves into slot i is not
  // skipped.
  for (std::size_t i = 0; i < m_Effects.size();) {
    EffectInstance& e = m_Effects[i];
    // Only instances of this layer key are drawn or removed; others wait for their own pass.
    if (e.m_nLayerKey == key && e.Draw(Target(), m_pEffectSurfaces, sx, sy, inWait, firstForScaled) == 1) {
      m_Effects.erase(m_Effects.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
}

void StageOverlays::DrawPictures(int key, int inWait) {
  for (std::size_t i = 0; i < m_Pictures.size();) {
    PictureObject& p = m_Pictures[i];
    // A picture without a surface still counts down and positions itself, but draws nothing.
    DDSURFACEDATA* surface = i < m_PictureSurfaces.size() ? m_PictureSurfaces[i].get() : nullptr;
    if (p.m_nLayerKey == key && p.Draw(Target(), surface, m_view, inWait) == 1) {
      // RemovePicture erases the picture and the surface at the same index, keeping the two lists
      // aligned.
      RemovePicture(static_cast<int>(i));
      continue;
    }
    ++i;
  }
}

void StageOverlays::AddHitEffect(int effect, const RectD& a, const RectD& b, int strength) {
  EffectInstance e;
  e.InitForHit(effect, a, b, strength);
  // Hit effects always use layer key 1 and never animate in waits.
  m_Effects.push_back(std::move(e));
}

void StageOverlays::ClearPictures() {
  // Surfaces are released before the lists are cleared; the destructor relies on this.
  for (auto& s : m_PictureSurfaces)
    if (s) DDReleaseSurface(s.get());
  m_PictureSurfaces.clear();
  m_Pictures.clear();
}

void StageOverlays::RemovePicture(int i) {
  // An index out of range is ignored.
  if (i < 0 || i >= static_cast<int>(m_Pictures.size())) return;
  m_Pictures.erase(m_Pictures.begin() + i);
  if (i < static_cast<int>(m_PictureSurfaces.size())) {
    if (auto& s = m_PictureSurfaces[static_cast<std::size_t>(i)]) DDReleaseSurface(s.get());
    m_PictureSurfaces.erase(m_PictureSurfaces.begin() + i);
  }
}

int StageOverlays::FindSerial(int serial) const {
  // Returns the first matching index, or -1 when there is none.
  for (std::size_t i = 0; i < m_Pictures.size(); ++i)
    if (m_Pictures[i].m_nSerial == serial) return static_cast<int>(i);
  return -1;
}

int StageOverlays::FindId(int id) const {
  // Only identified pictures take part in the search.
  for (std::size_t i = 0; i < m_Pictures.size(); ++i)
    if (m_Pictures[i].m_bIdentified && m_Pictures[i].m_nId == id) return static_cast<int>(i);
  return -1;
}

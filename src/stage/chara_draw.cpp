// How a character is drawn: the frame, the cell on its sheet, the draw mode
// of the character effect running on it, its icon, its HP and SP gauges,
// and a defeated character until its defeat display is over.
#include <algorithm>
#include <optional>

#include "core/numeric.h"
#include "gfx/effects.h"
#include "gfx/gfx.h"
#include "gfx/sprite_batch.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "stage/stage_scene.h"

namespace {
constexpr int kGaugePicture = 50;
constexpr int kIconPicture = 43;
constexpr int kItemMiniPicture = 42;

bool Exists(const DDSURFACEDATA* sd) { return StageScene::HasPicture(sd) && sd->nWidth > 0 && sd->nHeight > 0; }
}  // namespace

void StageScene::SelectChipSurfaces() {
  const bool first = lpDDCon && m_Env.videoStretch;
  m_nChipBase = first ? 4 : 22;
  m_nWorkPic = first ? 68 : 69;
  m_nIconStretchPic = first ? 43 : 44;
}

int StageScene::CurrentFrame(Chara& c, int noAdvance) {
  auto& runs = c.m_lstAnimRuns;
  if (!noAdvance) {
    c.m_Anim.Step();
    // Each running animation steps its own sequence; one that reaches its
    // end code is over and leaves the list, the others count their
    // priority value down.
    for (auto it = runs.begin(); it != runs.end();) {
      if (it->paused) {
        ++it;
        continue;
      }
      if (it->seq.Step() <= kAnimEnded) {
        it = runs.erase(it);
        continue;
      }
      --it->length;
      ++it;
    }
  }
  // The run shown: among the runs with the priority flag the one with the
  // smallest value, except that once a run at 0 or below is chosen only a
  // later one at 0 or below with a larger value replaces it (the newest of
  // the runs that have played their length); a run without the flag only
  // when nothing else is chosen.
  const AnimRun* chosen = nullptr;
  std::int32_t smallest = INT32_MAX;
  for (const AnimRun& r : runs) {
    if (r.paused) continue;
    if (r.started) {
      if (chosen && chosen->started && chosen->length <= 0) {
        if (r.length <= 0 && r.length > chosen->length) chosen = &r;
      } else if (r.length < smallest) {
        chosen = &r;
      }
      smallest = std::min(smallest, r.length);
    } else if (!chosen) {
      chosen = &r;
    }
  }
  c.m_nShownFrame = std::max(0, chosen ? chosen->seq.CurrentFrame() : c.m_Anim.CurrentFrame());
  return c.m_nShownFrame;
}

int StageScene::GraphicNumber(Chara& c, GraphicSource& src) {
  int base = c.m_Def.m_sGraphicRow;
  const auto& sets = g_ProjectDatabase.m_vecAnimeSet;
  const int set = c.m_Def.m_sAnimeSet;
  if (set >= 0 && set < sets.Count()) {
    const AnimeSet& s = sets[static_cast<std::size_t>(set)];
    if (c.m_Def.m_byMoveType != 0) base += s.m_nFlyingOffset;
    if (c.IsBlockChara()) base += s.m_nBlockCharaOffset;
    if (c.m_Def.m_byInvincible != 0) base += s.m_nInvincibleOffset;
  }
  // While invincible, the fixed-function back-end flashes the character with
  // the colour-animation tint of its tint number (a project switch).
  src.tintOn = 0;
  const int t = c.m_Def.m_byInvincibleColor;
  if (c.IsInvincible() && lpDTCon && Sys().m_bCompat287 && t != 0) src.tintOn = DDGetTint(t, src.tint) ? 1 : 0;
  return base;
}

void StageScene::GetGraphicSource(GraphicSource& out, int withFacing, int kind, int a, int b, const StageObject* c,
                                  int frame) {
  // The tint chosen with the column base (GraphicNumber) stays.
  const GraphicSource tinted = out;
  out = GraphicSource{};
  out.tintOn = tinted.tintOn;
  out.tint[0] = tinted.tint[0];
  out.tint[1] = tinted.tint[1];
  const int dir = c ? c->m_nDir : 0;
  switch (kind) {
    case 0:
      if (a < 0) return;
      out.surface = Pic(2);
      out.sx = (a / 15) * 32;
      out.sy = (a % 15) * 32;
      break;
    case 1: {
      int sheet = a / 15, col = b;
      int mirrored = 0;
      if (withFacing) {
        mirrored = dir == 1;
        col = frame + b;
      } else if (b > 19) {
        col = b - 20;
        mirrored = 1;
      }
      // A graphic beyond the eight sheets draws nothing.
      if (a < 0 || sheet >= 8) return;
      DDSURFACEDATA* s = Pic(m_nChipBase + 2 * sheet + mirrored);
      const int sx = col * 32, sy = (a % 15) * 32;
      if (!Exists(s) || col < 0 || sx >= s->nWidth || sy >= s->nHeight) {
        // A cell outside its sheet shows the first cell of the first sheet;
        // a last cell the sheet only partly holds is drawn as far as it goes.
        out.surface = Pic(m_nChipBase);
        out.sx = out.sy = 0;
        return;
      }
      out.surface = s;
      out.sx = sx;
      out.sy = sy;
      // The same cell of the other copy of the sheet (mirrored cell by cell).
      out.mirrored = Pic(m_nChipBase + 2 * sheet + (1 - mirrored));
      break;
    }
    case 2:
      if (a < 0) return;
      out.surface = Pic(40);
      out.sx = (a / 15) * 64 + (withFacing ? frame * 32 : 0);
      out.sy = (a % 15) * 32;
      break;
    case 3:
      if (a < 0) return;
      // The work pictures hold each shot graphic's two frames side by side;
      // a sheet cell is the first of them, whatever the animation frame.
      out.surface = Pic(withFacing && dir == 1 ? 65 : 64);
      out.mirrored = Pic(withFacing && dir == 1 ? 64 : 65);
      out.sx = (a / 30) * 64;
      out.sy = (a % 30) * 32;
      break;
    case 4: {
      // Own bitmaps: entry a (from 1) holds four records at 4 (a - 1). A bad
      // entry, a missing picture, a cell size of 0 or a picture narrower than
      // a cell draw nothing.
      const auto& list = g_ProjectDatabase.m_vecBmpCharaExc;
      if (a < 1 || a >= list.Count()) return;
      const std::size_t at = 4 * static_cast<std::size_t>(a - 1) + (withFacing && dir == 1 ? 1 : 0);
      if (at >= m_ExcSurfaces.size() || !Exists(&m_ExcSurfaces[at])) return;
      DDSURFACEDATA* s = &m_ExcSurfaces[at];
      out.mirrored = &m_ExcSurfaces[at ^ 1];
      const Bmp_CharaExc& e = list[static_cast<std::size_t>(a)];
      const int col = withFacing ? b + frame : b;
      if (col < 0) return;
      int side = 32, perRow = 0;
      if (e.m_bCellSize) {
        if (e.m_nCellSize <= 0) return;
        side = e.m_nCellSize * 32;
        perRow = Sys().m_bCompat986 ? 16 / e.m_nCellSize : s->nWidth / side;
        out.ownScale = 1;
        out.cellScale = e.m_nCellSize;
      } else if (Sys().m_bCompat986) {
        out.surface = s;
        out.sx = (col & 15) * 32;
        out.sy = (col / 16) * 32;
        break;
      } else {
        perRow = s->nWidth / 32;
      }
      if (perRow <= 0) return;
      out.surface = s;
      out.side = side;
      out.sx = (col % perRow) * side;
      out.sy = (col / perRow) * side;
      break;
    }
    default: return;
  }
  if (!Exists(out.surface)) out.surface = nullptr;
  if (!Exists(out.mirrored)) out.mirrored = nullptr;
}

namespace {
// While it lives, blits draw at once even inside the characters' sprite
// batch (nothing to do when no batch queues). A drawing that reads the
// shared work picture must not wait for the batch's end, when a later
// character may have drawn into it; a frame drawn under a pixel-route
// effect must be on the screen before the effect reads or covers it.
class DrawAtOnce {
 public:
  DrawAtOnce() {
    SpriteBatch* b = SpriteBatch::Current();
    m_paused = b && b->bEnabled;
    if (m_paused) SpriteBatch::Pause();
  }
  ~DrawAtOnce() {
    if (m_paused) SpriteBatch::Resume();
  }
  DrawAtOnce(const DrawAtOnce&) = delete;
  DrawAtOnce& operator=(const DrawAtOnce&) = delete;

 private:
  bool m_paused = false;
};

// The cell's size on its sheet: an own bitmap's cell side, else the
// character's base drawn size.
void SourceSize(const Chara& c, const GraphicSource& src, int& sw, int& sh) {
  sw = src.ownScale ? src.side : (c.m_nBaseDrawW > 0 ? c.m_nBaseDrawW : 32);
  sh = src.ownScale ? src.side : (c.m_nBaseDrawH > 0 ? c.m_nBaseDrawH : 32);
}

// Whether the cell on the sheet is of another size than the drawn one.
bool ScaleDiffers(const Chara& c, const GraphicSource& src) {
  return src.ownScale ? src.cellScale != c.Scale() : c.Scale() > 1;
}

// The frame at the character's scale onto the screen rectangle.
void DrawPlain(Chara& c, DDSURFACEDATA* dst, const GraphicSource& src) {
  if (!dst || !src.surface) return;
  const int x = c.m_rcScreen[0], y = c.m_rcScreen[1];
  if (ScaleDiffers(c, src)) {
    int sw = 0, sh = 0;
    SourceSize(c, src, sw, sh);
    if (src.tintOn)
      DDBltEx(dst, x, y, c.m_nDrawW, c.m_nDrawH, src.surface, src.sx, src.sy, sw, sh, 1, src.tint);
    else
      DDBlt3D(dst, x, y, c.m_nDrawW, c.m_nDrawH, src.surface, src.sx, src.sy, sw, sh, 1);
  } else if (src.tintOn) {
    DDBltFastEx(dst, x, y, c.m_nDrawW, c.m_nDrawH, src.surface, src.sx, src.sy, 1, src.tint);
  } else {
    DDBltFast(dst, x, y, c.m_nDrawW, c.m_nDrawH, src.surface, src.sx, src.sy, 1);
  }
}
}  // namespace

bool StageScene::FrameAtDrawnSize(Chara& c, const GraphicSource& src, DDSURFACEDATA*& s, int& sx, int& sy) {
  if (!src.surface) return false;
  const bool scaled = ScaleDiffers(c, src);
  if (!scaled && !src.tintOn) {
    s = src.surface;
    sx = src.sx;
    sy = src.sy;
    return true;
  }
  // The distorting blits read a rectangle of the drawn size: a cell of
  // another size is first stretched into the work picture, and a tinted
  // frame (the invincible flash) copied there with its tint, transparent
  // pixels copied as they are.
  DDSURFACEDATA* work = Pic(m_nWorkPic);
  if (!work) return false;
  // Drawn at once even inside the characters' sprite batch: the effect reads
  // the work picture right after.
  {
    DrawAtOnce now;
    if (scaled) DrawScaledFrameTo(c, work, src);
    else DrawFrameTo(c, work, src);
  }
  s = work;
  sx = sy = 0;
  return true;
}

void StageScene::DrawScaledFrameTo(Chara& c, DDSURFACEDATA* work, const GraphicSource& src) {
  int sw = 0, sh = 0;
  SourceSize(c, src, sw, sh);
  if (src.tintOn) DDBltEx(work, 0, 0, c.m_nDrawW, c.m_nDrawH, src.surface, src.sx, src.sy, sw, sh, 0, src.tint);
  else DDBlt3D(work, 0, 0, c.m_nDrawW, c.m_nDrawH, src.surface, src.sx, src.sy, sw, sh, 0);
}

void StageScene::DrawFrameTo(Chara& c, DDSURFACEDATA* work, const GraphicSource& src) {
  if (src.tintOn) DDBltFastEx(work, 0, 0, c.m_nDrawW, c.m_nDrawH, src.surface, src.sx, src.sy, 0, src.tint);
  else DDBltFast(work, 0, 0, c.m_nDrawW, c.m_nDrawH, src.surface, src.sx, src.sy, 0);
}

int StageScene::RunDrawMode(Chara& c, DDSURFACEDATA* dst, const GraphicSource& src, int noAdvance, int draw) {
  CharaEffectState& e = c.m_Effect;
  const int kind = e.id ? e.kind : 0;
  const int x = c.m_rcScreen[0], y = c.m_rcScreen[1], w = c.m_nDrawW, h = c.m_nDrawH;
  const int scale = c.Scale();
  const int v = TruncToInt(e.value);
  DDSURFACEDATA* s = nullptr;
  int sx = 0, sy = 0;
  // An effect that reads the frame from the shared work picture draws it
  // at once (see DrawAtOnce).
  std::optional<DrawAtOnce> atOnce;
  // The distorting modes that read the frame at the drawn size; where it
  // cannot be had they draw the plain frame.
  auto frame = [&]() {
    if (!draw || !dst || !src.surface) return false;
    if (FrameAtDrawnSize(c, src, s, sx, sy)) {
      if (s != src.surface && !atOnce) atOnce.emplace();
      return true;
    }
    DrawPlain(c, dst, src);
    return false;
  };
  switch (kind) {
    case 0:
      if (draw) DrawPlain(c, dst, src);
      return 0;
    case 1:
      if (frame()) DDBltBurst(dst, x, y, w, h, s, sx, sy, v, 1);
      break;
    case 2:
    case 3: {
      // Band size: the drawn height over parameter 3, rounded up (also for the vertical split).
      const int parts = std::max(1, e.param3);
      const int band = std::max(1, (h + parts - 1) / parts);
      if (frame()) DDBltSplit(dst, x, y, w, h, band, v, s, sx, sy, 1, kind == 3);
      break;
    }
    case 4:
    case 5:
      // Parameter 4 is the roughness, the height of the bands; below 1 the
      // wave draws nothing while it runs.
      if (frame()) DDBltWave(dst, x, y, w, h, e.param3, e.value, e.phase, e.param4, s, sx, sy, 1, kind == 5);
      if (!noAdvance && ++e.phase >= 360) e.phase = 0;
      break;
    case 6:
      if (draw && e.toggle) DrawPlain(c, dst, src);
      if (!noAdvance && ++e.phase >= e.param1) {
        e.phase = 0;
        e.toggle = !e.toggle;
      }
      break;
    case 14:
      if (!e.toggle && frame()) DDBltHalf(dst, x, y, w, h, s, sx, sy, 1, BlendTable.data());
      if (!noAdvance && ++e.phase >= e.param1) {
        e.phase = 0;
        e.toggle = !e.toggle;
      }
      break;
    case 7:
    case 8:
      // Turned about the centre; the rotation keeps the whole turned picture,
      // so the square work picture of the DirectDraw form gives the same pixels.
      if (frame()) DDBltRotate(dst, x + (w >> 1), y + (h >> 1), w, h, w >> 1, h >> 1, v, s, sx, sy, 1);
      break;
    case 9:
      if (draw && dst && src.surface) {
        // Turned in depth: the stretch inside takes the cell at its own size;
        // the far side shows the mirrored cell.
        int sw = 0, sh = 0;
        SourceSize(c, src, sw, sh);
        DDSURFACEDATA* back = src.mirrored ? src.mirrored : src.surface;
        DDBltTurn(dst, x, y, w, h, src.surface, src.sx, src.sy, back, src.sx, src.sy, sw, sh, 1, v, 0);
      }
      break;
    case 10:
      // Parameter 3 is the circle's roughness, the height of its spans;
      // below 1 the circle draws nothing while it runs.
      if (frame())
        DDBltCircle(dst, x + w / 2, y + h / 2, w / 2, h / 2, v * scale, e.param3, s, sx + w / 2, sy + h / 2, 1);
      break;
    case 11:
      if (draw && dst && src.surface) {
        const int grow = TruncToInt((e.value - 32) * scale) / 2;
        int sw = 0, sh = 0;
        SourceSize(c, src, sw, sh);
        if (src.tintOn)
          DDBltEx(dst, x - grow, y - grow, w + 2 * grow, h + 2 * grow, src.surface, src.sx, src.sy, sw, sh, 1, src.tint);
        else
          DDBlt3D(dst, x - grow, y - grow, w + 2 * grow, h + 2 * grow, src.surface, src.sx, src.sy, sw, sh, 1);
      }
      break;
    case 12:
      // The lens is drawn by pixel access, at once, so that it lies over
      // what the batch drew before it. Only the disc shows: the lens writes
      // nothing outside its circle.
      if (draw && dst) atOnce.emplace();
      if (frame()) {
        const int ox = w / 2 + e.param3 * scale, oy = h / 2 + e.param4 * scale;
        DDBltLens(dst, x + ox, y + oy, std::max(1, std::min(w, h) / 2), std::max(0, v), s, sx + ox, sy + oy, 1, 0,
                  nullptr);
      }
      break;
    case 13:
      if (frame())
        DDBltColorBlend(dst, x, y, w, h, s, sx, sy, 1, DisplayPalette, BlendTable.data(), e.param3, v, nullptr);
      break;
    case 15:
      if (frame()) DDBltMosaic(dst, x, y, w, h, v, s, sx, sy, 1, nullptr);
      break;
    case 16:
      if (frame()) {
        if (nDDBpp == 8 && lpDDCon)
          DDBltColorBlend(dst, x, y, w, h, s, sx, sy, 1, DisplayPalette, BlendTable.data(), 0, 31, nullptr);
        else
          DDBltBlur(dst, x, y, w, h, v, v, s, sx, sy, 1, nullptr);
      }
      break;
    default:
      // An effect kind outside the table draws the plain frame.
      if (draw) DrawPlain(c, dst, src);
      return 0;
  }
  if (noAdvance) return 0;
  return Hooks().StepCharaEffect(c);
}

int StageScene::AdvanceCharaEffect(Chara& c, int noAdvance) {
  const int done = RunDrawMode(c, nullptr, GraphicSource{}, noAdvance, 0);
  if (done) c.m_Effect.id = 0;
  return done;
}

void StageScene::DrawCharaFrame(DDSURFACEDATA* dst, Chara& c, int noAdvance) {
  const int frame = CurrentFrame(c, noAdvance);
  if (c.m_Def.m_byTransparent) {
    AdvanceCharaEffect(c, noAdvance);
    return;
  }
  c.UpdateHitRect();
  if (c.m_bOverrideX) {
    c.m_rcScreen[0] = c.m_nOverrideX;
    c.m_rcScreen[2] = c.m_nOverrideX + c.m_nDrawW - 1;
  }
  if (c.m_bOverrideY) {
    c.m_rcScreen[1] = c.m_nOverrideY;
    c.m_rcScreen[3] = c.m_nOverrideY + c.m_nDrawH - 1;
  }
  GraphicSource src;
  const int column = GraphicNumber(c, src);
  GetGraphicSource(src, 1, c.m_Def.m_byGraphicKind, c.m_Def.m_sGraphic, column, &c, frame);
  if (RunDrawMode(c, dst, src, noAdvance, 1)) c.m_Effect.id = 0;
  if (c.m_Def.m_byIconShow == 1 && dst && c.m_Def.m_sIcon >= 0) {
    const int icon = c.m_Def.m_sIcon;
    const int sx = (icon / 15) * 32, sy = (icon % 15) * 32;
    // Stretched from the icon picture of the chosen chip set, else as it is.
    if (c.Scale() > 1) {
      if (DDSURFACEDATA* sheet = Pic(m_nIconStretchPic))
        DDBlt3D(dst, c.m_rcScreen[0], c.m_rcScreen[1], c.m_nDrawW, c.m_nDrawH, sheet, sx, sy, 32, 32, 1);
    } else if (DDSURFACEDATA* sheet = Pic(kIconPicture)) {
      DDBltFast(dst, c.m_rcScreen[0], c.m_rcScreen[1], 32, 32, sheet, sx, sy, 1);
    }
  }
}

int StageScene::DrawCharaDefeated(DDSURFACEDATA* dst, Chara& c, int noAdvance) {
  GraphicSource src;
  if (dst) {
    const int column = GraphicNumber(c, src);
    GetGraphicSource(src, 1, c.m_Def.m_byGraphicKind, c.m_Def.m_sGraphic, column, &c, 0);
  }
  if (c.m_Effect.id != 0) {
    if (RunDrawMode(c, dst, src, noAdvance, dst != nullptr)) {
      c.m_Effect.id = 0;
      return c.IsPlayer() ? 0 : 1;
    }
    return 0;
  }
  if (!c.IsPlayer()) return 1;
  if (!noAdvance) ++c.m_nDefeatFrames;
  return c.m_nDefeatFrames > std::max(1, SceneVals().fps) ? 1 : 0;
}

void StageScene::DrawGauge(DDSURFACEDATA* dst, Chara& c, StatusGauge& g, int isSp) {
  if (g.timer <= 0 || c.m_bDefeated) return;
  DDSURFACEDATA* pic = Pic(kGaugePicture);
  if (pic && dst) {
    const int base = pic->nHeight > 208 ? 208 : 128, step = pic->nHeight > 208 ? 2 : 16;
    const int sx = isSp ? 64 : 0;
    const int x = c.m_rcScreen[0] + c.m_nDrawW / 2 - 25, y = c.m_rcScreen[1] - (isSp ? 7 : 3);
    DDBltFast(dst, x, y, 50, 2, pic, sx, base, 1);
    const int value = isSp ? c.m_nSp : c.m_nHp, max = isSp ? c.m_Def.m_nMaxSp : c.m_Def.m_nMaxHp;
    const int low = CheckStatusThreshold(Sys(), isSp ? 3 : 2, value, max);
    const int len = std::clamp(g.length, 0, 50);
    if (len > 0) DDBltFast(dst, x, y, len, 2, pic, sx, base + (low ? 2 : 1) * step, 1);
    const int change = TruncToInt(g.change);
    if (change > 0) {
      const int wide = std::min(change, len);
      DDBltFast(dst, x + len - wide, y, wide, 2, pic, sx, base + 4 * step, 1);
    } else if (change < 0) {
      const int wide = std::min(-change, 50 - len);
      if (wide > 0) DDBltFast(dst, x + len, y, wide, 2, pic, sx, base + 3 * step, 1);
    }
  }
  --g.timer;
  if (g.timer < 60) g.change = 0;
  else g.change -= g.step;
}

void StageScene::DrawGraphicCell16(DDSURFACEDATA* dst, int x, int y, int kind, int cell, int column) {
  if (!dst) return;
  if (kind == 2) {
    // The item mini sheet: the item sheet at half size, two 16-pixel frames
    // side by side, 15 graphics to a column.
    if (cell < 0) return;
    if (DDSURFACEDATA* mini = Pic(kItemMiniPicture)) DDBltFast(dst, x, y, 16, 16, mini, (cell / 15) * 32, (cell % 15) * 16, 1);
    return;
  }
  GraphicSource src;
  GetGraphicSource(src, 0, kind, cell, column, nullptr, 0);
  if (src.surface) DDBlt3D(dst, x, y, 16, 16, src.surface, src.sx, src.sy, src.side, src.side, 1);
}

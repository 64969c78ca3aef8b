// One picture of the playing stage: backgrounds, blocks, the objects in
// their priority passes, message windows, the status bar, the time, the
// caption line and the screen colour; and the retirement of defeated
// characters and the hero's restart that follow from drawing.
#include <algorithm>
#include <cmath>

#include "core/numeric.h"
#include "core/report.h"
#include "core/timing.h"
#include "gfx/effects.h"
#include "gfx/font.h"
#include "gfx/gfx.h"
#include "gfx/sprite_batch.h"
#include "platform/text.h"
#include "progress/progress_data.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "stage/stage_scene.h"

namespace {
template <class... A>
std::string Fmt(const char* f, A... a) {
  std::string out;
  FormatString(out, f, a...);
  return out;
}
constexpr int kStatusPicture = 47;
constexpr int kAccessory = 50;
constexpr int kWord = 52;
constexpr int kBackgroundFirst = 56;
constexpr int kIconPicture = 43;

// Characters of a Shift-JIS text (a double-byte pair counts once).
int CountChars(const std::string& s) {
  int n = 0;
  for (std::size_t i = 0; i < s.size(); ++i, ++n)
    if (platform::IsSjisLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ++i;
  return n;
}

int PositiveMod(int a, int m) {
  if (m <= 0) return 0;
  const int r = a % m;
  return r < 0 ? r + m : r;
}
}  // namespace

void ScreenColorState::Set(int red, int green, int blue, int strengthPct, int back, int tenths, int blinkOn, int count,
                           int d3d, int palette8) {
  if (back) {
    if (d3d && !active) return;
    if (palette8 && !finished) return;
  }
  prevR = r, prevG = g, prevB = b;
  prevStrength = strength;
  prevLevel = level;
  r = static_cast<std::uint8_t>(red), g = static_cast<std::uint8_t>(green), b = static_cast<std::uint8_t>(blue);
  strength = strengthPct;
  returnToNormal = back;
  frames = tenths * 6;
  blink = blinkOn;
  blinkCount = count;
  active = 1;
  counter = blinkCounter = 0;
  if (!back) {
    level = 0;
    finished = 1;
  } else {
    r = prevR, g = prevG, b = prevB;
    strength = prevStrength;
    level = prevLevel;
  }
}

void StageScene::Draw(int playing, int frozen, int timeDisplay, int captionLine) {
  if (!bDDInit) {
    // Nothing to draw on; the logic drawing carries still runs (pictures and
    // effects retire, the screen effect advances, characters finish dying).
    Hooks().DrawOverlays(0, 0, frozen);
    Hooks().DrawOverlays(1, 0, frozen);
    if (!m_vecHero.empty()) DrawHero(frozen);
    for (auto& c : m_Charas)
      if (!c.m_bRemoved && DrawChara(c, frozen) == 1 && !frozen) RemoveChara(c);
    if (!frozen) PurgeRemoved();
    Hooks().DrawOverlays(0, 1, frozen);
    Hooks().DrawOverlays(1, 1, frozen);
    DrawMessages(frozen);
    Hooks().DrawOverlays(2, 0, frozen);
    DrawTime(nullptr, timeDisplay);
    return;
  }
  DDSURFACEDATA* bb = &BackBuffer;
  RebuildLostPictures();
  // While a screen effect runs the virtual back buffer is on, so that
  // everything below lands where the effect can read the finished picture:
  // its player switches it on when the effect starts and off when it ends,
  // and the set-up leaves it (an effect a flow of trigger 25 started goes
  // on here).
  if (lpDTCon && !lpDTCon->bVirtual && Hooks().ScreenEffectRunning()) DDSetVirBackBuffer(TRUE);
  SelectChipSurfaces();
  ScrollBackgrounds();
  DrawBackground(bb, 0);
  if (!playing && m_nState == 3 && Sys().m_bPauseDrawMode) {
    DrawBackground(bb, 1);
    ApplyScreenColor(frozen);
    return;
  }
  Hooks().DrawOverlays(0, 0, frozen);
  Hooks().DrawOverlays(1, 0, frozen);
  DrawBlocks(bb, 0);
  const int byPriority = St().m_nDrawByPriority;
  // The fixed-function back-end draws the items, the characters (unless the
  // project keeps the older drawing) and the shots in sprite batches keyed by
  // sheet: within a batch all quads of a sheet stack together, in the order
  // the sheets first appear.
  const bool batchCharas = !Sys().m_bCompat855;
  for (int pass = 0; pass < (byPriority ? 8 : 1); ++pass) {
    if (!m_vecHero.empty() && (!byPriority || TheHero().m_Def.m_byDrawPriority == pass)) DrawHero(frozen);
    SpriteBatch::Begin(TRUE);
    for (auto& i : m_Items) {
      if (i.m_bRemoved || !i.m_bOnScreen || i.m_Def.m_byHidden) continue;
      if (byPriority && i.m_Def.m_byReservedB != pass) continue;
      DrawItem(bb, i, frozen);
    }
    SpriteBatch::End();
    if (batchCharas) SpriteBatch::Begin(TRUE);
    for (auto& c : m_Charas) {
      if (c.m_bRemoved || (byPriority && c.m_Def.m_byDrawPriority != pass)) continue;
      // A frozen picture (a wait inside a defeat or a pass) never takes a
      // character out: the loops it froze still hold it. The next top-level
      // picture does.
      if (DrawChara(c, frozen) == 1 && !frozen) RemoveChara(c);
    }
    if (batchCharas) SpriteBatch::End();
    SpriteBatch::Begin(TRUE);
    for (auto& s : m_Shots) {
      if (s.m_bRemoved || !s.IsOnScreen() || (byPriority && s.m_Def.m_byDrawPriority != pass)) continue;
      DrawShot(bb, s, frozen);
    }
    SpriteBatch::End();
  }
  if (!frozen) PurgeRemoved();
  DrawBlocks(bb, 1);
  DrawBackground(bb, 1);
  DrawRangeOverlay(bb);
  DrawSightMask(bb);
  Hooks().DrawOverlays(0, 1, frozen);
  Hooks().DrawOverlays(1, 1, frozen);
  DrawMessages(frozen);
  Hooks().DrawOverlays(2, 0, frozen);
  DrawStatusBar(bb);
  DrawTime(bb, timeDisplay);
  if (captionLine) {
    const SceneValues& sv = SceneVals();
    if (sv.stageTest && !sv.directLaunch) DrawCaptionText(bb, 30);
    else if (sv.editorTest) DrawCaptionText(bb, 29);
  }
  Host().AnimatePalette();
  ApplyScreenColor(frozen);
}

void StageScene::DrawCaptionText(DDSURFACEDATA* dst, int textIndex) {
  const auto& texts = Sys().m_vecText;
  if (!m_Env.mainFont || textIndex < 0 || textIndex >= texts.Count()) return;
  const std::string& t = texts[static_cast<std::size_t>(textIndex)];
  m_Env.mainFont->Draw(dst, 320 - CountChars(t) * 16 / 2, 456, t, 0);
}

void StageScene::DrawMessages(int frozen) {
  for (auto it = m_Messages.begin(); it != m_Messages.end();) {
    if ((*it)->Draw(bDDInit ? &BackBuffer : nullptr, frozen) && !frozen) it = m_Messages.erase(it);
    else ++it;
  }
}

int StageScene::DrawHero(int frozen) {
  Hero& h = TheHero();
  h.UpdateScreenRect();
  DDSURFACEDATA* bb = bDDInit ? &BackBuffer : nullptr;
  if (!h.m_bDefeated) {
    if (bb) {
      DrawCharaFrame(bb, h, frozen);
      DrawHeroBoxes(bb, h);
      DrawGauge(bb, h, h.m_HpGauge, 0);
      DrawGauge(bb, h, h.m_SpGauge, 1);
    } else {
      CurrentFrame(h, frozen);
      AdvanceCharaEffect(h, frozen);
    }
    return 0;
  }
  if (!DrawCharaDefeated(bb, h, frozen)) return 0;
  // The restart replaces every object: never from inside a wait's frozen picture.
  if (frozen) return 0;
  SceneValues& sv = SceneVals();
  if (sv.gameMode == 4) {
    ChangeReplay(0, 0);
    Restart(1);
    return 1;
  }
  Host().AutoSaveReplay();
  if (!LoseLife()) {
    m_nState = 6;
    return 1;
  }
  if (St().m_nKeepHero) Progress().ClearCarryOverFlags();
  Progress().RestoreCommonValues(0, sv.playKind, sv.stageTest);
  if (sv.playKind == 0 && Sys().m_bMissChoiceStory) {
    m_nStep = 0;
    m_nState = 5;
    return 1;
  }
  Restart(0);
  return 1;
}

int StageScene::DrawChara(PlacedChara& c, int frozen) {
  DDSURFACEDATA* bb = bDDInit ? &BackBuffer : nullptr;
  if (c.m_bDefeated) {
    c.UpdateHitRect();
    return DrawCharaDefeated(bb, c, frozen);
  }
  if (!c.m_bOnScreen) {
    if (c.m_bActive) {
      c.UpdateHitRect();
      CurrentFrame(c, frozen);
      AdvanceCharaEffect(c, frozen);
    }
    return 0;
  }
  c.UpdateHitRect();
  if (c.m_Def.m_byTransparent || !bb) {
    CurrentFrame(c, frozen);
    AdvanceCharaEffect(c, frozen);
  } else {
    DrawCharaFrame(bb, c, frozen);
  }
  if (bb) {
    DrawGauge(bb, c, c.m_HpGauge, 0);
    DrawGauge(bb, c, c.m_SpGauge, 1);
    if (!c.m_Def.m_byTransparent) DrawItemBadge(bb, c);
  }
  return 0;
}

void StageScene::ScrollBackgrounds() {
  if (m_nState == 3) return;
  auto& layers = MutableSt().m_vecLayers;
  for (int j = 0; j < layers.Count() && j < 8; ++j) {
    BackgroundLayer& l = layers[static_cast<std::size_t>(j)];
    DDSURFACEDATA* p = Pic(kBackgroundFirst + j);
    if (!p) continue;
    if (l.m_nAutoX && p->nWidth > 0) {
      l.m_dOffsetX -= l.m_dAutoSpeedX;
      if (l.m_dOffsetX < 0) l.m_dOffsetX += p->nWidth;
      else if (l.m_dOffsetX >= p->nWidth) l.m_dOffsetX -= p->nWidth;
    }
    if (l.m_nAutoY && p->nHeight > 0) {
      l.m_dOffsetY -= l.m_dAutoSpeedY;
      if (l.m_dOffsetY < 0) l.m_dOffsetY += p->nHeight;
      else if (l.m_dOffsetY >= p->nHeight) l.m_dOffsetY -= p->nHeight;
    }
  }
}

void StageScene::DrawBackground(DDSURFACEDATA* dst, int key) {
  const auto& layers = St().m_vecLayers;
  bool anyVisible = false;
  for (const auto& l : layers) anyVisible = anyVisible || l.m_nVisible;
  if (key == 0 && !anyVisible) {
    DDFill(dst, 16);
    return;
  }
  int drawn = 0;
  for (int j = 0; j < layers.Count(); ++j) {
    const BackgroundLayer& l = layers[static_cast<std::size_t>(j)];
    if (!l.m_nVisible || l.m_nLayer != key) continue;
    if (l.m_nFillColor) {
      DDFill(dst, static_cast<DWORD>(l.m_nColor));
      ++drawn;
      continue;
    }
    DDSURFACEDATA* p = j < 8 ? Pic(kBackgroundFirst + j) : nullptr;
    if (!p || p->nWidth <= 0 || p->nHeight <= 0) continue;
    const int W = p->nWidth, H = p->nHeight;
    double px = l.m_dRateX * (TruncToInt(m_AxisX.m_dPos + 0.5) - 320);
    if (l.m_nAutoX) px += l.m_dOffsetX;
    double py = l.m_dRateY * (TruncToInt(m_AxisY.m_dPos) - 320);
    if (l.m_nAutoY) py += l.m_dOffsetY;
    const int sx0 = PositiveMod(TruncToInt(px), W), sy0 = PositiveMod(TruncToInt(py), H);
    const DWORD flags = (key == 0 && drawn == 0) ? 0 : 1;
    int y = 0;
    for (int row = 0; row < 1000 && y < 480; ++row) {
      const int sy = row == 0 ? sy0 : 0;
      const int h = H - sy;
      int x = 0;
      for (int col = 0; col < 1000 && x <= 639; ++col) {
        const int sx = col == 0 ? sx0 : 0;
        const int w = W - sx;
        DDBltFast(dst, x, y, w, h, p, sx, sy, flags);
        x += w;
      }
      y += h;
    }
    ++drawn;
  }
  if (key == 0 && drawn == 0) DDFill(dst, 16);
}

namespace {
// The stage's sheets for BlockDef::Draw: the character drawing's graphic
// sources (no facing, frame 0) and the overlay icons of picture 43.
class StageBlockPainter : public BlockPainter {
 public:
  explicit StageBlockPainter(StageScene& s) : m_s(s) {}
  bool CellSource(int kind, int number, int row, DDSURFACEDATA*& sheet, int& sx, int& sy) override {
    GraphicSource src;
    m_s.GetGraphicSource(src, 0, kind, number, row, nullptr, 0);
    sheet = src.surface;
    sx = src.sx;
    sy = src.sy;
    return sheet != nullptr;
  }
  DDSURFACEDATA* IconSheet() override { return m_s.Pic(kIconPicture); }
  void Blit(DDSURFACEDATA* dst, int x, int y, DDSURFACEDATA* sheet, int sx, int sy) override {
    DDBltFast(dst, x, y, 32, 32, sheet, sx, sy, 1);
  }

 private:
  StageScene& m_s;
};
}  // namespace

void StageScene::DrawBlocks(DDSURFACEDATA* dst, int key) {
  StageBlockPainter painter(*this);
  const int hx = TruncToInt(m_AxisX.m_dPos), hy = TruncToInt(m_AxisY.m_dPos);
  const int r0 = hy >> 5, c0 = hx >> 5;
  // The fixed-function back-end draws a layer's blocks in one batch, in the
  // order they are drawn (an icon stays over its own block).
  SpriteBatch::Begin(FALSE);
  for (int dr = 0; dr < 16; ++dr) {
    const int row = r0 + dr;
    if (row < 0 || row >= m_AxisY.m_nCells) continue;
    for (int dc = 0; dc < 21; ++dc) {
      const int col = c0 + dc;
      if (col < 0 || col >= m_AxisX.m_nCells) continue;
      BlockCell& cell = Cell(CellIndex(col, row));
      if (cell.m_sGraphic == 0 || cell.m_byDrawLayer != key) continue;
      // The condition is tested before the hidden flag: a hidden block in
      // view latches a once-only condition just as a shown one does.
      if (!TestBlockCondition(cell) || cell.m_byHidden) continue;
      cell.Draw(dst, dc * 32 - (hx & 31), dr * 32 - (hy & 31), painter);
    }
  }
  SpriteBatch::End();
}

int StageScene::CountMetBlockConditions() {
  int n = 0;
  const StageRecord& st = St();
  for (int row = 10; row < st.m_nHeight + 10; ++row)
    for (int col = 10; col < st.m_nWidth + 10; ++col) {
      BlockCell& cell = Cell(CellIndex(col, row));
      if (cell.m_sGraphic != 0 && TestBlockCondition(cell)) ++n;
    }
  return n;
}

void StageScene::DrawItem(DDSURFACEDATA* dst, ItemObject& item, int frozen) {
  item.UpdateHitRect();
  if (item.m_Def.m_byHidden) return;
  const int frame = std::max(0, frozen ? item.m_Anim.CurrentFrame() : item.m_Anim.Step());
  GraphicSource src;
  GetGraphicSource(src, 2, item.m_Def.m_byGraphicKind, item.m_nGraphic, item.m_Def.m_sGraphicRow, &item, frame);
  const int x = item.m_rcScreen[0], y = item.m_rcScreen[1];
  const int scale = item.Scale();
  if (src.surface) {
    // A cell of another size than the drawn one is stretched onto it.
    const bool stretch = src.ownScale ? src.cellScale != scale : scale > 1;
    if (stretch) {
      const int srcScale = src.ownScale ? src.cellScale : 1;
      DDBlt3D(dst, x, y, item.m_nDrawW, item.m_nDrawH, src.surface, src.sx, src.sy, item.m_nBaseDrawW * srcScale,
              item.m_nBaseDrawH * srcScale, 1);
    } else {
      DDBltFast(dst, x, y, item.m_nDrawW, item.m_nDrawH, src.surface, src.sx, src.sy, 1);
    }
  }
  if (item.m_Def.m_byIconShow != 1 || item.m_Def.m_sIcon < 0) return;
  const int n = item.m_Def.m_sIcon;
  const int sx = (n / 15) * 32, sy = (n % 15) * 32;
  if (item.m_Def.m_byScale > 1) {
    if (DDSURFACEDATA* icons = Pic(m_nIconStretchPic))
      DDBlt3D(dst, x, y, item.m_nDrawW, item.m_nDrawH, icons, sx, sy, item.m_nBaseDrawW, item.m_nBaseDrawH, 1);
  } else if (DDSURFACEDATA* icons = Pic(kIconPicture)) {
    DDBltFast(dst, x, y, 32, 32, icons, sx, sy, 1);
  }
}

void StageScene::DrawItemBadge(DDSURFACEDATA* dst, PlacedChara& c) {
  const ItemObject& item = c.m_Item;
  if (!item.m_bHeld || !c.m_bOnScreen || c.m_Def.m_byTransparent || item.m_Def.m_byHidden) return;
  // Shown in 33 of every 96 calls: timer values 64 to 96.
  if (++c.m_nItemBadgeTimer < 64) return;
  DrawGraphicCell16(dst, c.m_rcScreen[0] + c.m_nDrawW / 2 - item.m_nDrawW / 4, c.m_rcScreen[1] - item.m_nDrawH / 2,
                    item.m_Def.m_byGraphicKind, item.m_Def.m_sGraphic, item.m_Def.m_sGraphicRow);
  if (c.m_nItemBadgeTimer >= 96) c.m_nItemBadgeTimer = 0;
}

int StageScene::MapPictureIndex(int index, int flag) {
  // The partner 18 places later is a DirectDraw matter; the fixed-function
  // back-end shares one texture between the two.
  if (!lpDDCon) return index;
  if (flag) return Pic(index + 18) ? index + 18 : index;
  return Pic(index) ? index : index + 18;
}

void StageScene::DrawShot(DDSURFACEDATA* dst, ShotObject& shot, int frozen) {
  shot.UpdateHitRect();
  if (shot.m_Def.m_byInvisible) return;
  const int x = shot.m_rcScreen[0], y = shot.m_rcScreen[1], w = shot.m_nDrawW, h = shot.m_nDrawH;
  const bool scaled = shot.m_Def.m_byScale > 1;
  const bool firstSet = lpDDCon && m_Env.videoStretch;
  if (shot.m_bProjectile) {
    // A sheet of 16 x 16 cells: two frames per column pair, 30 graphics down.
    const int f = std::max(0, frozen ? shot.m_Anim.CurrentFrame() : shot.m_Anim.Step());
    const int g = shot.m_nGraphic;
    if (g < 0) return;
    const int sx = (f + (g / 30) * 2) * 16, sy = (g % 30) * 16;
    const int base = shot.m_nDir == 1 ? 21 : 20;
    if (scaled) {
      DDSURFACEDATA* sheet = Pic(MapPictureIndex(base, firstSet ? 0 : 1));
      if (sheet) DDBlt3D(dst, x, y, w, h, sheet, sx, sy, shot.m_nBaseDrawW, shot.m_nBaseDrawH, 1);
    } else if (DDSURFACEDATA* sheet = Pic(MapPictureIndex(base, 0))) {
      DDBltFast(dst, x, y, w, h, sheet, sx, sy, 1);
    }
    return;
  }
  // A sword: the rectangle of its current frame in the picture of its type
  // and facing.
  const int type = shot.m_Def.m_byTrajectory;
  const auto& types = g_ProjectDatabase.m_vecSwordType;
  if (type >= types.Count()) return;
  const auto& frames = types[static_cast<std::size_t>(type)].m_vecFrames;
  if (shot.m_nSwordFrame < 0 || shot.m_nSwordFrame >= frames.Count()) return;
  const SwordFrame& fr = frames[static_cast<std::size_t>(shot.m_nSwordFrame)];
  const std::size_t at = 4 * static_cast<std::size_t>(type) + (firstSet ? 0 : 2) + (shot.m_nDir == 1 ? 1 : 0);
  if (at >= m_SwordSurfaces.size()) return;
  DDSURFACEDATA* pic = &m_SwordSurfaces[at];
  if (!HasPicture(pic)) return;
  if (scaled) DDBlt3D(dst, x, y, w, h, pic, fr.m_nSrcX, fr.m_nSrcY, shot.m_nBaseDrawW, shot.m_nBaseDrawH, 1);
  else DDBltFast(dst, x, y, w, h, pic, fr.m_nSrcX, fr.m_nSrcY, 1);
}

void StageScene::DrawStatusBar(DDSURFACEDATA* dst) {
  if (!m_bShowStatus) return;
  const SystemData& sys = Sys();
  const auto& items = sys.m_vecStatusBar;
  int shown = 0, sum = 0;
  std::array<int, 5> width{};
  for (int i = 0; i < 5 && i < items.Count(); ++i) {
    const StatusBarItem& it = items[static_cast<std::size_t>(i)];
    if (!it.m_bShow) continue;
    int w = it.m_bIcon ? 16 : CountChars(it.m_strLabel) * 16;
    if (i == 2 || i == 3) w += 50;
    else w += it.m_nValueWidth * 16;
    width[static_cast<std::size_t>(i)] = w;
    sum += w;
    ++shown;
  }
  if (shown == 0) return;
  const int gap = (638 - sum) / (shown + 1);
  if (DDSURFACEDATA* band = Pic(kStatusPicture)) DDBltFast(dst, 0, 0, 640, 20, band, 0, 0, 1);
  DDSURFACEDATA* acc = Pic(kAccessory);
  Font* font = m_Env.mainFont;
  Font* small = m_Env.smallFont ? m_Env.smallFont : font;
  const ProgressData& pg = Progress();
  int x = gap;
  for (int i = 0; i < 5 && i < items.Count(); ++i) {
    const StatusBarItem& it = items[static_cast<std::size_t>(i)];
    if (!it.m_bShow) continue;
    auto icon = [&](int sx) {
      if (acc) DDBltFast(dst, x, 3, 16, 16, acc, sx, 32, 1);
    };
    auto number = [&](int sx, int value, bool unlimited) {
      if (it.m_bIcon) {
        icon(sx);
        if (font) font->Draw(dst, x + 16, 3, unlimited ? std::string("-") : Fmt("%d", value), 0);
      } else if (font) {
        font->Draw(dst, x, 3,
                   unlimited ? Fmt("%s-", it.m_strLabel.c_str())
                             : Fmt("%s%d", it.m_strLabel.c_str(), value),
                   0);
      }
    };
    auto gauge = [&](int item, int sx, int value, int max) {
      int gx = x;
      if (it.m_bIcon) {
        icon(sx);
        gx += 16;
      } else {
        if (font) font->Draw(dst, x, 3, it.m_strLabel, 0);
        gx += CountChars(it.m_strLabel) * 16;
      }
      const int fx = item == 2 ? 0 : 64;
      if (acc) {
        DDBltFast(dst, gx, 3, 50, 16, acc, fx, 128, 1);
        const int len = max > 0 ? static_cast<int>(static_cast<long long>(value) * 50 / max) : 0;
        const int fy = CheckStatusThreshold(sys, item, value, max) ? 160 : 144;
        if (len > 0) DDBltFast(dst, gx, 3, std::min(len, 50), 16, acc, fx, fy, 1);
      }
      if (it.m_bShowValue && small) small->Draw(dst, gx, 6, Fmt("%d", value), 0);
    };
    const Hero* h = m_vecHero.empty() ? nullptr : m_vecHero.front().get();
    switch (i) {
      case 0: number(0, pg.m_nScore, false); break;
      case 1: number(16, m_nScore, false); break;
      case 2: gauge(2, 32, h ? h->m_nHp : 0, h ? h->m_Def.m_nMaxHp : 0); break;
      case 3: gauge(3, 48, h ? h->m_nSp : 0, h ? h->m_Def.m_nMaxSp : 0); break;
      case 4: number(64, pg.m_nLives, pg.m_nLives == kUnlimitedLives); break;
      default: break;
    }
    x += width[static_cast<std::size_t>(i)] + gap;
  }
}

void StageScene::DrawTime(DDSURFACEDATA* dst, int beep) {
  if (m_bNoTimeLimit) return;
  if (DDSURFACEDATA* word = dst ? Pic(kWord) : nullptr) DDDrawNumber(dst, 272, 24, 32, 32, word, 0, 160, 1, m_nTimeLimit, 3, 0);
  if (beep && m_nTimeLimit >= 1 && m_nTimeLimit <= St().m_nTimeWarning && FrameCounter(2, 60)) Audio().PlaySystemSe(14);
}

void StageScene::ApplyScreenColor(int frozen) {
  ScreenColorState& s = m_ScreenColor;
  if (!s.active) return;
  const double c = s.counter, F = s.frames;
  bool useColour = true;
  double level = 255;
  if (s.blink) {
    if (s.counter < s.frames) {
      level = 255 - (F > 0 ? c / F : 1) * s.strength * 2.55;
      if (!frozen) ++s.counter;
    } else {
      level = 255 - s.strength * 2.55;
      if (!frozen) {
        s.counter = 0;
        if (++s.blinkCounter >= s.blinkCount) s.active = 0;
      }
    }
  } else if (s.returnToNormal) {
    level = F > 0 ? c / F * (255 - s.prevLevel) + s.prevLevel : 255;
    useColour = false;
    if (s.counter >= s.frames) s.active = 0;
    else if (!frozen) ++s.counter;
  } else {
    level = 255 - (F > 0 ? c / F : 1) * s.strength * 2.55;
    if (s.counter >= s.frames) {
      if (s.strength == 0) s.active = 0;
    } else if (!frozen) {
      ++s.counter;
    }
  }
  s.level = std::clamp(TruncToInt(level), 0, 255);
  const std::uint8_t r = useColour ? s.r : s.prevR, g = useColour ? s.g : s.prevG, b = useColour ? s.b : s.prevB;
  if (lpDTCon) {
    // Level 255 leaves the screen as it is.
    if (s.level >= 255) return;
    if (lpDTCon->bVirtual) {
      // While a screen effect draws through the virtual back buffer the
      // colour is laid over the whole picture: (255 - level) / 255 of the
      // colour over level / 255 of the picture.
      DDSURFACEDATA& fill = m_ScreenColourFill;
      if (!HasPicture(&fill)) {
        DDReleaseSurface(&fill);
        if (!DDCreateSurface(&fill, 640, 480, 0, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0)) return;
        fill.szName = "ScreenColour";
      }
      DDFillColor(&fill, 0xFF000000u | (DWORD(r) << 16) | (DWORD(g) << 8) | DWORD(b));
      DDBltAlpha(&BackBuffer, 0, 0, 640, 480, &fill, 0, 0, 0, BlendTable.data(), s.level);
    } else {
      // The tint keeps (level / 255) of the picture and multiplies the rest
      // by the colour.
      DDChangeColor(&BackBuffer, 0, 0, 640, 480, s.level, r, g, b);
    }
  } else if (nDDBpp == 8) {
    // The palette on screen is blended: the groups the palette animation
    // turns keep turning under the colour.
    Palette256 out{};
    DDBlendPalette(out, 0, 255, s.level, r, g, b, DisplayPalette);
    DDApplyScreenPalette(out);
  } else {
    // Other DirectDraw depths have no screen colour.
    s.active = 0;
  }
}

// Pictures a stage needs on top of the built-in ones: the background
// layers' files, the two work pictures with the shot graphics in 32-pixel
// cells, the project's own character bitmaps, the sword and effect
// pictures, and the darkness mask of the hero's limited sight.
#include <algorithm>

#include "core/report.h"
#include "gfx/effects.h"
#include "gfx/gfx.h"
#include "platform/fs.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "stage/stage_scene.h"

namespace {
constexpr int kBackgroundFirst = 56;
constexpr int kWorkA = 64, kWorkB = 65;
constexpr int kMaskA = 66, kMaskB = 67;
// The widest sight that still changes the picture: the screen's diagonal.
constexpr int kMaxSight = 800;

// A picture named by stage or project data: only paths inside the working
// folder are loaded, in video memory (0) or system memory (1). 0 on success.
int LoadDataPicture(DDSURFACEDATA* sd, const std::string& file, int mirrorW, int memory = 0) {
  if (file.empty() || !platform::ResolvePath(file, platform::PathOrigin::Data)) return -1;
  return DDCreateSurfaceFromFile(sd, file, 1, nDDBpp, memory, 0, 0, 0, mirrorW, 0, 0);
}

}  // namespace

bool StageScene::HasPicture(const DDSURFACEDATA* sd) {
  // Under the fixed-function back-end an alias record (a character sheet's
  // mirrored copy, the second work picture) holds no texture of its own: it
  // draws from its partner's, so it is there when the partner is.
  if (sd && lpDTCon && sd->lpAlias) sd = sd->lpAlias;
  return sd && ((sd->lpDD && sd->lpDD->lpSurface) || (sd->lpDT && sd->lpDT->lpSurface));
}

DDSURFACEDATA* StageScene::Pic(int index) {
  if (!m_Env.builtins || index < 0 || index >= m_Env.builtinCount) return nullptr;
  DDSURFACEDATA* sd = &m_Env.builtins[index];
  return HasPicture(sd) ? sd : nullptr;
}

void StageScene::SetBackgroundPictures() {
  if (!bDDInit || !m_Env.builtins || m_Env.builtinCount < kBackgroundFirst + 8) return;
  const auto& layers = St().m_vecLayers;
  for (int i = 0; i < 8; ++i) {
    DDSURFACEDATA* sd = &m_Env.builtins[kBackgroundFirst + i];
    DDReleaseSurface(sd);
    if (i >= layers.Count()) continue;
    const BackgroundLayer& l = layers[static_cast<std::size_t>(i)];
    if (l.m_nFillColor || l.m_strPicture.empty()) continue;
    // Under DirectDraw a background larger than the screen goes to system
    // memory, leaving the video memory to the pictures drawn every frame.
    int tooLarge = 0;
    if (platform::ResolvePath(l.m_strPicture, platform::PathOrigin::Data))
      DDCheckBitmapSize(&tooLarge, l.m_strPicture, 640, 480);
    if (LoadDataPicture(sd, l.m_strPicture, 0, tooLarge ? 1 : 0) != 0) {
      DDReleaseSurface(sd);
      ReportPrintf("背景 %s 読み込み失敗！", l.m_strPicture.c_str());
    }
  }
}

void StageScene::BuildWorkPictures() {
  if (!bDDInit || !m_Env.builtins || m_Env.builtinCount <= kWorkB) return;
  for (int w : {kWorkA, kWorkB}) {
    DDSURFACEDATA* sd = &m_Env.builtins[w];
    if (!HasPicture(sd) && !DDCreateSurface(sd, 256, 960, 1, 0, 0, 0, 0)) {
      ReportPrintf("work picture %d could not be made", w);
      return;
    }
    DDFill(sd, 0);
  }
  const int pairs[2][2] = {{20, kWorkA}, {21, kWorkB}};
  for (const auto& p : pairs) {
    DDSURFACEDATA* src = Pic(p[0]);
    DDSURFACEDATA* dst = Pic(p[1]);
    if (!src || !dst) continue;
    for (int c = 0; c < 30; ++c)
      for (int d = 0; d < 4; ++d) {
        DDBltFast(dst, 8 + 64 * d, 8 + 32 * c, 16, 16, src, 32 * d, 16 * c, 1);
        DDBltFast(dst, 40 + 64 * d, 8 + 32 * c, 16, 16, src, 16 + 32 * d, 16 * c, 1);
      }
  }
}

void StageScene::RebuildLostPictures() {
  if (!bDDInit || !m_Env.builtins || m_Env.builtinCount <= kMaskB) return;
  DDSURFACEDATA* b = m_Env.builtins;
  // A device recovery re-creates blank pictures empty and marks them.
  if (b[kWorkA].bLost || b[kWorkB].bLost) {
    BuildWorkPictures();
    b[kWorkA].bLost = b[kWorkB].bLost = 0;
  }
  // The darkness mask too: left empty it would lift the darkness.
  if (b[kMaskA].bLost || b[kMaskB].bLost) {
    b[kMaskA].bLost = b[kMaskB].bLost = 0;
    if (m_bSightMask && !m_vecHero.empty()) BuildSightMask(TheHero().m_nSight, m_nSightShape);
  }
}

void StageScene::LoadStageBitmaps() {
  m_ExcSurfaces.clear();
  if (!bDDInit) return;
  const auto& list = g_ProjectDatabase.m_vecBmpCharaExc;
  for (int i = 1; i < list.Count(); ++i) {
    const Bmp_CharaExc& e = list[static_cast<std::size_t>(i)];
    const int mirror = e.m_bCellSize ? std::max(1, e.m_nCellSize) * 32 : 32;
    bool failed = false;
    for (int k = 0; k < 4; ++k) {
      m_ExcSurfaces.emplace_back();
      if (LoadDataPicture(&m_ExcSurfaces.back(), e.m_strFile, k % 2 ? mirror : 0) != 0) {
        failed = true;
        ReportPrintf("専用bmp %s 読み込み失敗！", e.m_strFile.c_str());
      }
    }
    // The four records stay (the drawing finds entry i at 4 (i - 1)) but hold nothing.
    if (failed)
      for (int k = 1; k <= 4; ++k) DDReleaseSurface(&m_ExcSurfaces[m_ExcSurfaces.size() - k]);
  }
}

// Each surface that cannot be made (an empty file name too) writes its line,
// and the loading goes on without it.
void StageScene::LoadSwordPictures() {
  m_SwordSurfaces.clear();
  if (!bDDInit) return;
  for (const SwordType& t : g_ProjectDatabase.m_vecSwordType) {
    for (int k = 0; k < 4; ++k) {
      const std::string& file = k % 2 ? t.m_strFileRight : t.m_strFileLeft;
      m_SwordSurfaces.emplace_back();
      if (LoadDataPicture(&m_SwordSurfaces.back(), file, 0) != 0) {
        DDReleaseSurface(&m_SwordSurfaces.back());
        ReportPrintf("ソード %s 読み込み失敗！", file.c_str());
      }
    }
  }
}

// Entry 0 is the reserved "none" entry: its two records stay empty (entry i
// keeps its place at 2 i) and nothing is loaded or reported for it.
void StageScene::LoadEffectPictures() {
  m_EffectSurfaces.clear();
  if (!bDDInit) return;
  const auto& list = g_ProjectDatabase.m_vecEffect;
  for (int i = 0; i < list.Count(); ++i) {
    const Effect& e = list[static_cast<std::size_t>(i)];
    for (int k = 0; k < 2; ++k) {
      m_EffectSurfaces.emplace_back();
      if (i == 0) continue;
      if (LoadDataPicture(&m_EffectSurfaces.back(), e.m_strFile, 0) != 0) {
        DDReleaseSurface(&m_EffectSurfaces.back());
        ReportPrintf("エフェクト %s 読み込み失敗！", e.m_strFile.c_str());
      }
    }
  }
}

void StageScene::FreeStagePictures() { m_Messages.clear(); }

bool StageScene::BuildSightMask(int sight, int shape) {
  m_bSightMask = 0;
  m_nSightShape = shape;
  if (!bDDInit || !m_Env.builtins || m_Env.builtinCount <= kMaskB) return true;
  DDSURFACEDATA* a = &m_Env.builtins[kMaskA];
  DDSURFACEDATA* b = &m_Env.builtins[kMaskB];
  DDReleaseSurface(a);
  DDReleaseSurface(b);
  // A negative or huge sight (a flow may set up to 999999) is held to the
  // screen; the sizes are worked out in 64 bits before anything is made.
  const int n = std::clamp(sight, 0, kMaxSight);
  const long long w = 1280LL + 2LL * n, h = 960LL + 2LL * n;
  if (w * h * 4 > (1LL << 31) || !DDCreateSurface(a, static_cast<int>(w), static_cast<int>(h), 1, 0, 0, 0, 0)) {
    ReportPrintf("sight mask %lld x %lld could not be made", w, h);
    RequestFatalClose();
    Host().PostClose();
    return false;
  }
  DDFill(a, 16);
  m_bSightMask = 1;
  if (n == 0) return true;
  const int cx = static_cast<int>(w / 2), cy = static_cast<int>(h / 2);
  if (shape != 1 && shape != 2) {
    DDFillRect(a, cx - n, cy - n, 2 * n, 2 * n, 0);
    return true;
  }
  if (!DDCreateSurface(b, 2 * n, 2 * n, 1, 0, 0, 0, 0)) {
    ReportPrintf("sight mask %d x %d could not be made", 2 * n, 2 * n);
    RequestFatalClose();
    Host().PostClose();
    return false;
  }
  if (Sys().m_bTransColour) DDFillRect3D(b, 0, 0, 2 * n, 2 * n, dwTransmitPixel);
  else DDFill(b, 0);
  DDBltCircle(a, cx, cy, n, n, n, 1, b, n, n, 0);
  return true;
}

void StageScene::DrawSightMask(DDSURFACEDATA* dst) {
  if (!m_bSightMask || m_vecHero.empty() || m_nSightShape == 0) return;
  DDSURFACEDATA* a = Pic(kMaskA);
  if (!a) return;
  const Hero& h = TheHero();
  const int W = a->nWidth, H = a->nHeight;
  // The mask's window is at its centre; the part of the mask that puts the
  // window on the hero (ahead of it for the shapes in front) covers the screen.
  int sx = W / 2 - h.m_nDrawW / 2 - h.m_rcScreen[0];
  if (m_nSightShape == 2 || m_nSightShape == 4) {
    const int sight = std::clamp(h.m_nSight, 0, kMaxSight);  // as the mask was built
    sx += h.FacingSign() * (h.m_nDrawW / 2) - h.FacingSign() * sight;
  }
  sx = std::clamp(sx, 0, std::max(0, W - 640));
  const int sy = std::clamp(H / 2 - h.m_nDrawH / 2 - h.m_rcScreen[1], 0, std::max(0, H - 480));
  DDBltFast(dst, 0, 0, 640, 480, a, sx, sy, 1);
}

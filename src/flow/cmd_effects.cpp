// Chara commands 29 (effect) and 32 (picture): they place run-time effects
// and pictures in the stage's overlay lists and may wait for them; 30 and
// 31 start a character effect and the screen effect.
#include <algorithm>
#include <memory>

#include "core/report.h"
#include "flow/cmd_common.h"
#include "flow/cmd_env.h"
#include "flow/compare.h"
#include "flow/effect_runtime.h"
#include "flow/screen_effects.h"
#include "gfx/gfx.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "stage/hero.h"

namespace {

// World position of an effect's top-left corner of drawn size w x h.
bool EffectPosition(CommandContext& ctx, StageView& v, int type, int unit, int px, int py, int ox, int oy, int w,
                    int h, double& x, double& y) {
  const double sx = v.m_AxisX.m_dPos, sy = v.m_AxisY.m_dPos;
  const int mx = v.m_AxisX.m_nMargin, my = v.m_AxisY.m_nMargin;
  switch (type) {
    case 1:
    case 2: {
      Chara* c = type == 1 ? &ctx.chara : static_cast<Chara*>(v.PlayingHero());
      if (!c) return false;
      x = c->ScreenCentreX() + sx - w / 2 + ox;
      y = c->ScreenCentreY() + sy - h / 2 + oy;
      return true;
    }
    case 3:
    case 4:
      x = (unit == 0 ? px * 32 : px) + sx + ox;
      y = (unit == 0 ? py * 32 : py) + sy + oy;
      break;
    case 5:
    case 6:
      x = (unit == 0 ? (mx + px) * 32 : mx * 32 + px) + ox;
      y = (unit == 0 ? (my + py) * 32 : my * 32 + py) + oy;
      break;
    default:
      x = sx + 320 - w / 2 + ox;
      y = sy + 240 - h / 2 + oy;
      return true;
  }
  if (type == 4 || type == 6) {
    if (unit == 0) {
      x += 16 - w / 2;
      y += 16 - h / 2;
    } else {
      x -= w / 2;
      y -= h / 2;
    }
  }
  return true;
}

bool Quitting(StageView& v) {
  auto* scene = dynamic_cast<StageScene*>(&v);
  return scene && scene->m_bQuit;
}

int CmdRunEffect(CommandContext& ctx) {
  StageView& v = *ctx.chara.m_pView;
  StageOverlays* ov = StageOverlays::Of(v);
  if (!ov || Quitting(v)) return 0;
  const int number = static_cast<std::int16_t>(ctx.Param(0));
  if (number == 0) {
    ov->ClearEffects();
    return 0;
  }
  const Effect& e = g_ProjectDatabase.m_vecEffect.At(number);
  const int size = ctx.Param(7);
  const int w = PercentOf(e.m_nCellWidth, size, 1), h = PercentOf(e.m_nCellHeight, size, 1);
  double x = 0, y = 0;
  if (!EffectPosition(ctx, v, ctx.Param(1), ctx.Param(9), ctx.Param(2), ctx.Param(3), ctx.Param(4), ctx.Param(5), w, h,
                      x, y))
    return 0;
  const int wait = ctx.Param(8);
  EffectInstance inst;
  inst.Init(number, x, y, w, h, ctx.Param(6), wait);
  ov->m_Effects.push_back(std::move(inst));
  if (!wait) return 0;
  auto* scene = dynamic_cast<StageScene*>(&v);
  CommandEnv* env = CommandEnv::Of(v);
  if (!scene || !env) return 0;
  // The time the whole animation takes: six frames per tenth of each frame.
  std::int64_t frames = 0;
  for (const FrameRecord& f : e.m_vecFrames) frames += static_cast<std::int64_t>(f.m_nTime) * 6;
  frames = std::clamp<std::int64_t>(frames, 0, INT32_MAX);
  InitDisplayRequest(scene->m_Display, 2, 0, static_cast<int>(frames), 1, nullptr);
  env->RunBlockingWait();
  return 0;
}

int CmdShowPicture(CommandContext& ctx) {
  StageView& v = *ctx.chara.m_pView;
  StageOverlays* ov = StageOverlays::Of(v);
  if (!ov || Quitting(v)) return 0;
  const int number = ctx.Param(0), identified = ctx.Param(12);
  if (number == 0 && !identified) {
    ov->ClearPictures();
    return 0;
  }
  int replace = -1;
  if (identified) {
    replace = ov->FindId(ctx.Param(13));
    if (number == 0) {
      ov->RemovePicture(replace);
      return 0;
    }
  }
  const Picture& rec = g_ProjectDatabase.m_vecPicture.At(number);
  auto surface = std::make_unique<DDSURFACEDATA>();
  // DirectDraw keeps a picture drawn at another size in system memory unless
  // the video card is to stretch it, and any picture once less than a fifth
  // of the video memory is free.
  const int stretched = ctx.Param(7) != 100 && !ov->m_bVideoStretch;
  const int ddMemory = !lpDTCon && (stretched || VideoMemoryLow()) ? 1 : 0;
  if (!ov->m_Load || ov->m_Load(*surface, rec.m_strFile, ddMemory) != 0) {
    DDReleaseSurface(surface.get());
    ErrorBox("%s 読み込み失敗！", rec.m_strFile.c_str());
    ReportPrintf("%s 読み込み失敗！", rec.m_strFile.c_str());
    if (auto* scene = dynamic_cast<StageScene*>(&v)) scene->m_bQuit = 1;
    RequestFatalClose();
    return 0;
  }
  const int type = ctx.Param(1), mode = ctx.Param(8), wait = ctx.Param(10);
  const int frames = ctx.Param(14) ? 1 : static_cast<int>(std::clamp<std::int64_t>(
                                             static_cast<std::int64_t>(ctx.Param(9)) * 6, INT32_MIN, INT32_MAX));
  Chara* owner = type == 1 ? &ctx.chara : type == 2 ? static_cast<Chara*>(v.PlayingHero()) : nullptr;
  PictureObject::Params p;
  p.number = number;
  p.type = type;
  p.unit = ctx.Param(15);
  p.x = ctx.Param(2);
  p.y = ctx.Param(3);
  p.ofsX = ctx.Param(4);
  p.ofsY = ctx.Param(5);
  p.width = surface->nWidth;
  p.height = surface->nHeight;
  p.fixed = ctx.Param(11);
  p.layerKey = ctx.Param(6);
  p.size = ctx.Param(7);
  p.mode = mode;
  p.frames = frames;
  p.countInWait = wait;
  p.ownerId = owner ? owner->m_nId : 0;
  p.identified = identified;
  p.id = ctx.Param(13);
  PictureObject pic;
  pic.Set(p);
  pic.m_nSerial = ov->m_nNextSerial++;
  if (owner) {
    pic.m_dOwnerCX = (owner->m_dX - owner->m_nOfsX) + owner->m_nDrawW / 2;
    pic.m_dOwnerCY = (owner->m_dY - owner->m_nOfsY) + owner->m_nDrawH / 2;
    if (!v.Sys().m_bCompat833) pic.ComputePosition(v, pic.m_nWorldX, pic.m_nWorldY);
  }
  const int serial = pic.m_nSerial;
  if (replace >= 0) {
    // The replaced picture's surface goes with it, so both lists stay aligned.
    auto& old = ov->m_PictureSurfaces[static_cast<std::size_t>(replace)];
    if (old) DDReleaseSurface(old.get());
    old = std::move(surface);
    ov->m_Pictures[static_cast<std::size_t>(replace)] = pic;
  } else {
    ov->m_Pictures.push_back(pic);
    ov->m_PictureSurfaces.push_back(std::move(surface));
  }
  if (!wait) return 0;
  auto* scene = dynamic_cast<StageScene*>(&v);
  CommandEnv* env = CommandEnv::Of(v);
  if (!scene || !env) return 0;
  if (mode == 0) InitDisplayRequest(scene->m_Display, 3, 1, 0, 1, nullptr);
  else if (mode == 2) InitDisplayRequest(scene->m_Display, 3, 0, frames, 1, nullptr);
  env->RunBlockingWait();
  // Exactly this picture goes (it may have retired itself meanwhile).
  ov->RemovePicture(ov->FindSerial(serial));
  return 0;
}

// Chara effect (30): the character's runner starts effect parameter 0
// (a 16-bit id) in mode parameter 1, looping by parameter 2.
int CmdRunCharaEffect(CommandContext& ctx) {
  ctx.engine.StartCharaEffect(ctx.chara, static_cast<std::int16_t>(ctx.Param(0)), ctx.Param(1), ctx.Param(2));
  return 0;
}

// Screen effect (31): the stage's runner, with the same three parameters.
// Starting none switches the virtual back buffer off.
int CmdRunScreenEffect(CommandContext& ctx) {
  ctx.engine.ScreenEffects().Start(static_cast<std::int16_t>(ctx.Param(0)), ctx.Param(1), ctx.Param(2));
  return 0;
}

}  // namespace

void RegisterEffectCommands() {
  RegisterCharaCommand(kFlowCmdRunEffect, &CmdRunEffect);
  RegisterCharaCommand(kFlowCmdShowPicture, &CmdShowPicture);
  RegisterCharaCommand(kFlowCmdRunCharaEffect, &CmdRunCharaEffect);
  RegisterCharaCommand(kFlowCmdRunScreenEffect, &CmdRunScreenEffect);
}

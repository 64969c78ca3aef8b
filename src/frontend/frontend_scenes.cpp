/*
 * Builds the front-end scenes from one shared context and gives them a drawing surface.
 * SetFrontendContext must be called before CreateFrontendScene, which reads the stored pointer on
 * every call and passes the context by reference to each scene it makes. FrontendCanvas maps menu
 * drawing onto the context's fonts and built-in pictures. It ignores font or picture numbers
 * outside the tables instead of drawing.
 */
#include "frontend/frontend_scenes.h"

#include "frontend/map_menu_scene.h"
#include "frontend/options_scene.h"
#include "frontend/replay_select_scene.h"
#include "frontend/select_scenes.h"
#include "frontend/title_scene.h"
#include "frontend/world_map_scene.h"
#include "gfx/font.h"
#include "gfx/gfx.h"

namespace {
// Not owned; stays null until SetFrontendContext is called, and the factory returns nullptr until
// then.
FrontendContext* g_ctx = nullptr;
}

void SetFrontendContext(FrontendContext* ctx) { g_ctx = ctx; }

std::unique_ptr<SceneBase> CreateFrontendScene(int id) {
  // No scene is made without system data; the world map also needs the map and progress, and the
  // challenge list and map menu need progress.
  if (!g_ctx || !g_ctx->system) return nullptr;
  switch (id) {
    case SceneTitle: return std::make_unique<TitleScene>(*g_ctx);
    case SceneOptions: return CreateOptionsScene(*g_ctx);
    case SceneWorldMap:
      if (!g_ctx->worldMap || !g_ctx->progress) return nullptr;
      return std::make_unique<WorldMapScene>(*g_ctx);
    case SceneChallengeSelect:
      if (!g_ctx->progress) return nullptr;
      return std::make_unique<ChallengeSelectScene>(*g_ctx);
    case SceneFreeSelect: return std::make_unique<FreeStageSelectScene>(*g_ctx);
    case SceneReplaySelect: return std::make_unique<ReplaySelectScene>(*g_ctx);
    case SceneMapMenu:
      if (!g_ctx->progress) return nullptr;
      return std::make_unique<MapMenuScene>(*g_ctx);
    default: return nullptr;
  }
}

FrontendCanvas::FrontendCanvas(const FrontendContext& ctx, DDSURFACEDATA* target)
    : m_ctx(ctx), m_target(target ? target : &BackBuffer) {}

Font* FrontendCanvas::FontOf(int font) const {
  // A font number outside 0..2 gives null, so the draw calls that use it do nothing.
  if (font < 0 || font >= static_cast<int>(m_ctx.fonts.size())) return nullptr;
  return m_ctx.fonts[static_cast<std::size_t>(font)];
}

void FrontendCanvas::DrawWindow(int font, int x, int y, int w, int h) {
  if (Font* f = FontOf(font)) f->DrawWindow(m_target, x, y, w, h);
}

void FrontendCanvas::DrawText(int font, int x, int y, const std::string& text) {
  if (Font* f = FontOf(font)) f->Draw(m_target, x, y, text, 0);
}

void FrontendCanvas::FillRect(int x, int y, int w, int h, int color) {
  DDFillRect(m_target, x, y, w, h, static_cast<DWORD>(color));
}

int FrontendCanvas::BltCell(int picture, int sx, int sy, int w, int h, int x, int y) {
  // A bad picture number or a missing table returns 0 without drawing; otherwise the blit's own
  // result is returned.
  if (!m_ctx.builtins || picture < 0 || picture >= m_ctx.builtinCount) return 0;
  return DDBltFast(m_target, x, y, w, h, &m_ctx.builtins[picture], sx, sy, 1);
}

void FrontendCanvas::SetPictureNumbers(int font, bool on) {
  // The font objects are shared through the context, so this flag stays set for every later draw
  // with that font until it is switched off.
  if (Font* f = FontOf(font)) f->m_bSymbol = on ? 1 : 0;
}

// The front end's scene factory and the drawing adapter its scenes share.
//
// Installing it (the shell): fill one FrontendContext (frontend_context.h)
// with the program's input devices, fonts, built-in pictures, system data,
// progress record and the scene manager's members and callbacks, call
// SetFrontendContext(&ctx) once, then install CreateFrontendScene as the
// scene factory. The context must live as long as any front-end scene.
#pragma once
#include <memory>

#include "core/scene_base.h"
#include "frontend/frontend_context.h"
#include "progress/menu_canvas.h"

void SetFrontendContext(FrontendContext* ctx);

// The front-end scene of an id (every id but the stage's, 6); nullptr for
// the stage, when no context is installed, or when the context lacks a
// record the scene needs (the world map, the progress, the options).
std::unique_ptr<SceneBase> CreateFrontendScene(int id);

struct DDSURFACEDATA;

// MenuCanvas over the graphics layer: the context's global fonts and
// built-in pictures, drawn onto a surface (the back buffer by default).
class FrontendCanvas : public MenuCanvas {
 public:
  explicit FrontendCanvas(const FrontendContext& ctx, DDSURFACEDATA* target = nullptr);
  void DrawWindow(int font, int x, int y, int w, int h) override;
  void DrawText(int font, int x, int y, const std::string& text) override;
  void FillRect(int x, int y, int w, int h, int color) override;
  int BltCell(int picture, int sx, int sy, int w, int h, int x, int y) override;
  void SetPictureNumbers(int font, bool on) override;

 private:
  class Font* FontOf(int font) const;
  const FrontendContext& m_ctx;
  DDSURFACEDATA* m_target;
};

// The front end's list drawing (ranking lists, the result panel) onto the
// graphics layer: fonts of the stage's environment, built-in pictures, fills.
#pragma once
#include "progress/menu_canvas.h"
#include "stage/stage_env.h"

class Font;

class GfxMenuCanvas : public MenuCanvas {
 public:
  explicit GfxMenuCanvas(const StageEnv& env, DDSURFACEDATA* target = nullptr);
  void DrawWindow(int font, int x, int y, int w, int h) override;
  void DrawText(int font, int x, int y, const std::string& text) override;
  void FillRect(int x, int y, int w, int h, int color) override;
  int BltCell(int picture, int sx, int sy, int w, int h, int x, int y) override;
  void SetPictureNumbers(int font, bool on) override;

 private:
  Font* FontOf(int font) const;
  const StageEnv& m_env;
  DDSURFACEDATA* m_target;
};

/*
 * Draws the front end's lists onto a target surface, or the back buffer when none is given.
 * Windows and text go through a font picked by number; fills and built-in picture cells go
 * straight to the graphics layer. A font number that resolves to no font draws nothing.
 */
#include "stage/gfx_menu_canvas.h"

#include "gfx/font.h"
#include "gfx/gfx.h"

GfxMenuCanvas::GfxMenuCanvas(const StageEnv& env, DDSURFACEDATA* target)
    : m_env(env), m_target(target ? target : &BackBuffer) {}

Font* GfxMenuCanvas::FontOf(int font) const {
  // The global fonts by number: 0 the small one, 1 (and the large one,
  // which the stage does not hold) the main one.
  if (font == 0) return m_env.smallFont ? m_env.smallFont : m_env.mainFont;
  return m_env.mainFont;
}

void GfxMenuCanvas::DrawWindow(int font, int x, int y, int w, int h) {
  if (Font* f = FontOf(font)) f->DrawWindow(m_target, x, y, w, h);
}

void GfxMenuCanvas::DrawText(int font, int x, int y, const std::string& text) {
  if (Font* f = FontOf(font)) f->Draw(m_target, x, y, text, 0);
}

void GfxMenuCanvas::FillRect(int x, int y, int w, int h, int color) {
  DDFillRect(m_target, x, y, w, h, static_cast<DWORD>(color));
}

int GfxMenuCanvas::BltCell(int picture, int sx, int sy, int w, int h, int x, int y) {
  // Returns 0 without drawing when no built-in pictures are held or the number falls outside their
  // count. Otherwise it returns what the blit returns.
  if (!m_env.builtins || picture < 0 || picture >= m_env.builtinCount) return 0;
  return DDBltFast(m_target, x, y, w, h, &m_env.builtins[picture], sx, sy, 1);
}

void GfxMenuCanvas::SetPictureNumbers(int font, bool on) {
  if (Font* f = FontOf(font)) f->m_bSymbol = on ? 1 : 0;
}

// Where the front end's lists draw: the slot list, the ranking lists and the
// result panel describe what goes where, and the graphics layer's adapter
// turns each call into its surface operations. Tests record the calls.
#pragma once
#include <string>

class MenuCanvas {
 public:
  virtual ~MenuCanvas() = default;
  // The window picture of global font `font` at (x, y), w x h pixels.
  virtual void DrawWindow(int font, int x, int y, int w, int h) = 0;
  // Text in global font `font` with its top-left corner at (x, y).
  virtual void DrawText(int font, int x, int y, const std::string& text) = 0;
  // A filled rectangle of a palette colour.
  virtual void FillRect(int x, int y, int w, int h, int color) = 0;
  // A w x h cell at (sx, sy) of a built-in picture, with the transparent
  // colour, at (x, y); the blit's result.
  virtual int BltCell(int picture, int sx, int sy, int w, int h, int x, int y) = 0;
  // The font's picture-number option (digits drawn from the picture letters).
  virtual void SetPictureNumbers(int font, bool on) = 0;
};

// A tiny 5 x 7 dot font of our own for the labels of the generated pictures:
// capital letters, digits and a few signs. Lower-case letters draw as
// capitals; unknown characters draw as blanks.
#pragma once
#include <cstdint>
#include <string_view>

namespace demo {

class Canvas;

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;

// Draws text with its top-left corner at (x, y); each dot is scale x scale
// pixels and letters advance by 6 dots. With shadow >= 0 every dot is first
// drawn one pixel down and right in that colour.
void DrawText(Canvas& canvas, int x, int y, std::string_view text, std::uint8_t colour, int scale = 1,
              int shadow = -1);
// Width in pixels of the text as DrawText draws it.
int TextWidth(std::string_view text, int scale = 1);
// Draws the text centred horizontally in [x, x + w).
void DrawTextCentred(Canvas& canvas, int x, int w, int y, std::string_view text, std::uint8_t colour, int scale = 1,
                     int shadow = -1);

}  // namespace demo

// Every picture of the demo, drawn in code on one shared 256-colour palette:
// the palette picture (its top-left pixel is the transparent colour), the
// built-in pictures the system loads (blocks, characters, shots, items,
// marks, window, status band, title, title menu, accessory icons, picture letters,
// captions, world-map chips and points), and the pictures the database
// names (hit effect, sword, own bitmap, sign). Labels use the tiny font.
#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "tools/make_demo_project/bmp_writer.h"
#include "tools/make_demo_project/demo_project.h"
#include "tools/make_demo_project/tiny_font.h"

namespace demo {
namespace {

// Fixed palette numbers.
enum Colour : std::uint8_t {
  kClear = 0, kBlack, kWhite, kDarkGrey, kGrey, kLightGrey, kRed, kDarkRed, kGreen, kDarkGreen, kBlue, kDarkBlue,
  kYellow, kOrange, kBrown, kDarkBrown, kSky, kDusk, kCyan, kPink, kPurple, kLightGreen, kSkin, kLightBlue, kSea,
  kSand, kLightBrown, kGold,
  kRampBase = 28,  // 11 ramps of 16 shades, dark to light
  kFrameColour = 240, kTextColour = 241
};
enum Ramp { kRampBlue, kRampGreen, kRampRed, kRampGold, kRampGrey, kRampPurple, kRampBrown, kRampCyan, kRampOrange,
            kRampPink, kRampSky, kRampCount };

std::uint8_t Shade(Ramp ramp, int step) {
  return static_cast<std::uint8_t>(kRampBase + 16 * ramp + std::clamp(step, 0, 15));
}

Palette256 MakePalette() {
  Palette256 p{};
  const Rgb fixed[28] = {
      {255, 0, 255},   {16, 16, 24},    {248, 248, 248}, {72, 72, 80},    {136, 136, 144}, {200, 200, 208},
      {216, 40, 40},   {128, 16, 24},   {56, 176, 64},   {24, 104, 40},   {48, 96, 216},   {24, 40, 112},
      {248, 216, 48},  {240, 136, 32},  {136, 80, 40},   {88, 48, 24},    {112, 176, 240}, {88, 64, 120},
      {64, 208, 216},  {248, 152, 184}, {144, 72, 200},  {144, 224, 112}, {248, 200, 152}, {176, 216, 248},
      {40, 88, 184},   {232, 208, 144}, {184, 128, 72},  {184, 144, 24}};
  for (int i = 0; i < 28; ++i) p[static_cast<std::size_t>(i)] = fixed[i];
  const Rgb base[kRampCount] = {{48, 96, 216},  {56, 176, 64}, {216, 40, 40},  {232, 184, 40}, {128, 128, 136}, {144, 72, 200},
                                {150, 96, 48},  {48, 192, 208}, {240, 128, 32}, {232, 112, 160}, {96, 160, 232}};
  for (int r = 0; r < kRampCount; ++r)
    for (int s = 0; s < 16; ++s) {
      // Steps 0..7 rise from a quarter of the base colour to the base,
      // steps 8..15 from the base towards white.
      auto mix = [&](std::uint8_t c) {
        const int v = c;
        if (s < 8) return static_cast<std::uint8_t>(v / 4 + (v - v / 4) * s / 7);
        return static_cast<std::uint8_t>(v + (240 - std::min(v, 240)) * (s - 7) / 9);
      };
      const Rgb& b = base[r];
      p[static_cast<std::size_t>(kRampBase + 16 * r + s)] = {mix(b.r), mix(b.g), mix(b.b)};
    }
  // Overlay colours of the box display: eight groups of four.
  const Rgb overlay[8] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {248, 0, 248}, {0, 255, 255}, {0, 0, 0}, {255, 255, 255}};
  // (Magenta is 248 here: 255, 0, 255 is the transparent colour of entry 0.)
  for (int g = 0; g < 8; ++g)
    for (int k = 0; k < 4; ++k) {
      const Rgb& o = overlay[g];
      p[static_cast<std::size_t>(208 + 4 * g + k)] = {static_cast<std::uint8_t>(o.r * (4 - k) / 4),
                                                      static_cast<std::uint8_t>(o.g * (4 - k) / 4),
                                                      static_cast<std::uint8_t>(o.b * (4 - k) / 4)};
    }
  p[kFrameColour] = {232, 232, 240};
  p[kTextColour] = {255, 255, 255};
  for (int i = 242; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>((i - 242) * 255 / 13);
    p[static_cast<std::size_t>(i)] = {v, v, v};
  }
  return p;
}

// --- Blocks --------------------------------------------------------------

void DrawBlock(Canvas& c, int x, int y, int graphic) {
  switch (graphic) {
    case kGfxGround:
      c.FillRect(x, y, 32, 32, kBrown);
      for (int i = 0; i < 6; ++i) c.FillRect(x + (i * 11) % 28 + 1, y + (i * 7) % 26 + 3, 3, 2, kDarkBrown);
      break;
    case kGfxGrassTop:
      c.FillRect(x, y, 32, 32, kBrown);
      c.FillRect(x, y, 32, 9, kGreen);
      for (int i = 0; i < 32; i += 4) c.FillRect(x + i, y + 9, 2, 2, kGreen);
      c.FillRect(x, y, 32, 2, kLightGreen);
      c.FillRect(x + 6, y + 18, 3, 2, kDarkBrown);
      c.FillRect(x + 20, y + 24, 3, 2, kDarkBrown);
      break;
    case kGfxBrick:
      c.FillRect(x, y, 32, 32, kDarkRed);
      for (int row = 0; row < 4; ++row) {
        const int off = (row % 2) * 8;
        for (int col = -1; col < 2; ++col) {
          const int bx = std::max(x, x + off + col * 16 + 1), ex = std::min(x + 31, x + off + col * 16 + 14);
          if (ex > bx) c.FillRect(bx, y + row * 8 + 1, ex - bx + 1, 6, kRed);
        }
      }
      break;
    case kGfxPlatform:
      c.FillRect(x, y, 32, 12, kLightBrown);
      c.FillRect(x, y, 32, 2, kSand);
      c.FillRect(x, y + 10, 32, 2, kDarkBrown);
      c.FillRect(x + 15, y + 2, 2, 8, kBrown);
      break;
    case kGfxSpikes:
      for (int i = 0; i < 4; ++i) c.FillTriangle(x + i * 8, y + 31, x + i * 8 + 7, y + 31, x + i * 8 + 3, y + 12, kLightGrey);
      for (int i = 0; i < 4; ++i) c.Line(x + i * 8 + 3, y + 13, x + i * 8 + 3, y + 30, kGrey);
      c.FillRect(x, y + 29, 32, 3, kDarkGrey);
      break;
    case kGfxStone:
      c.FillRect(x, y, 32, 32, kGrey);
      c.FrameRect(x, y, 32, 32, kDarkGrey);
      c.Line(x + 1, y + 1, x + 30, y + 1, kLightGrey);
      c.Line(x + 1, y + 1, x + 1, y + 30, kLightGrey);
      c.Line(x + 10, y + 12, x + 20, y + 18, kDarkGrey);
      break;
    case kGfxFlagPole:
      c.FillRect(x + 14, y, 4, 32, kLightGrey);
      c.FillCircle(x + 16, y + 3, 3, kGold);
      break;
    case kGfxBush:
      c.FillEllipse(x + 10, y + 22, 10, 9, kDarkGreen);
      c.FillEllipse(x + 22, y + 21, 9, 10, kGreen);
      c.FillEllipse(x + 16, y + 17, 8, 8, kLightGreen);
      break;
    case kGfxCloud:
      c.FillEllipse(x + 16, y + 20, 15, 8, kWhite);
      c.FillEllipse(x + 12, y + 14, 8, 7, kWhite);
      c.FillEllipse(x + 21, y + 13, 7, 7, kWhite);
      break;
    default: {
      // A numbered tile, so that every block number shows something.
      c.FillRect(x + 1, y + 1, 30, 30, kDarkGrey);
      c.FrameRect(x, y, 32, 32, kGrey);
      const std::string n = std::to_string(graphic);
      DrawTextCentred(c, x, 32, y + 12, n, kLightGrey);
      break;
    }
  }
}

Canvas BlockSheet() {
  Canvas c(256, 480, kClear);
  for (int a = 1; a < 120; ++a) DrawBlock(c, (a / 15) * 32, (a % 15) * 32, a);
  return c;
}

// --- Characters ----------------------------------------------------------

// Draws one 32 x 32 cell of a character facing left. pose 0-1 standing,
// 2-3 walking; bright draws the invincible look (white outline).
void DrawCharacter(Canvas& c, int x, int y, int graphic, int pose, bool bright) {
  Canvas cell(32, 32, kClear);
  const int bob = pose % 2;        // up and down between frames
  const bool walk = pose >= 2;
  const int step = walk ? (pose == 2 ? 3 : -3) : 0;
  switch (graphic) {
    case kGfxHero:
      cell.FillRect(12 + step, 26, 5, 5, kDarkBrown);  // boots
      cell.FillRect(17 - step, 26, 5, 5, kDarkBrown);
      cell.FillRect(10, 15 + bob, 14, 12 - bob, kBlue);  // body
      cell.FillRect(10, 21, 14, 2, kBrown);               // belt
      cell.FillRect(11, 5 + bob, 12, 10, kSkin);          // face
      cell.FillRect(13, 8 + bob, 2, 3, kBlack);           // eye (looking left)
      cell.FillRect(9, 2 + bob, 15, 4, kRed);             // cap
      cell.FillRect(6, 5 + bob, 8, 2, kRed);              // peak towards the front
      cell.FillRect(7 - step / 2, 17 + bob, 4, 6, kSkin); // arm
      break;
    case kGfxWalker:
      cell.FillEllipse(16, 23 + bob, 13 + bob, 8 - bob, kGreen);
      cell.FillEllipse(16, 20 + bob, 9, 6, kLightGreen);
      cell.FillRect(9, 18 + bob, 3, 4, kBlack);
      cell.FillRect(16, 18 + bob, 3, 4, kBlack);
      cell.FillRect(9, 18 + bob, 1, 1, kWhite);
      cell.FillRect(16, 18 + bob, 1, 1, kWhite);
      break;
    case kGfxHopper:
      cell.FillEllipse(16, 18 + bob, 11, 9, kPurple);
      cell.FillRect(7 + step, 25, 6, 6, kPurple);
      cell.FillRect(19 - step, 25, 6, 6, kPurple);
      cell.FillCircle(10, 11 + bob, 4, kWhite);
      cell.FillCircle(20, 11 + bob, 4, kWhite);
      cell.FillRect(8, 10 + bob, 3, 3, kBlack);
      cell.FillRect(18, 10 + bob, 3, 3, kBlack);
      cell.FillRect(8, 21 + bob, 10, 2, kDarkRed);
      break;
    case kGfxShooter:
      cell.FillRect(8, 12, 18, 16, kGrey);
      cell.FrameRect(8, 12, 18, 16, kDarkGrey);
      cell.FillRect(1, 16 + bob, 9, 6, kDarkGrey);  // barrel to the front
      cell.FillRect(12, 6, 10, 7, kLightGrey);
      cell.FillRect(13, 8, 4, 3, kRed);             // sensor
      cell.FillRect(9, 28, 5, 3, kDarkGrey);
      cell.FillRect(20, 28, 5, 3, kDarkGrey);
      break;
    case kGfxGuide:
      cell.FillRect(9, 17, 15, 15, kBrown);           // robe
      cell.FillRect(11, 8 + bob, 11, 9, kSkin);
      cell.FillRect(10, 14 + bob, 13, 8, kWhite);     // beard
      cell.FillRect(13, 10 + bob, 2, 2, kBlack);
      cell.FillTriangle(8, 8 + bob, 25, 8 + bob, 17, 0, kPurple);  // hat
      cell.FillRect(4, 6, 2, 25, kLightBrown);         // staff
      break;
    default:
      cell.FillEllipse(16, 17 + bob, 11, 13, kGrey);
      DrawTextCentred(cell, 0, 32, 13 + bob, std::to_string(graphic), kWhite);
      break;
  }
  if (bright) {
    // Outline every drawn pixel's empty neighbours in white.
    Canvas outlined = cell;
    for (int j = 0; j < 32; ++j)
      for (int i = 0; i < 32; ++i)
        if (cell.At(i, j) == kClear &&
            (cell.At(i - 1, j) != kClear || cell.At(i + 1, j) != kClear || cell.At(i, j - 1) != kClear || cell.At(i, j + 1) != kClear))
          outlined.Set(i, j, kWhite);
    cell = outlined;
  }
  c.Blit(cell, 0, 0, 32, 32, x, y);
}

Canvas CharacterSheet() {
  Canvas c(640, 480, kClear);
  for (int g = 1; g < 15; ++g)
    for (int col = 0; col < 20; ++col) {
      const int pose = col % 4;
      const bool bright = (col / 4) % 3 == 1;  // columns 4-7 and 16-19: invincible look
      DrawCharacter(c, col * 32, g * 32, g, pose, bright);
    }
  return c;
}

// --- Shots, items, marks ---------------------------------------------------

Canvas ShotSheet() {
  Canvas c(128, 480, kClear);
  for (int g = 1; g < 120; ++g)
    for (int f = 0; f < 2; ++f) {
      const int x = ((g / 30) * 2 + f) * 16, y = (g % 30) * 16;
      if (g == kGfxHeroShot) {
        c.FillCircle(x + 8, y + 8, 5 + f, kYellow);
        c.FillCircle(x + 7, y + 7, 2, kWhite);
      } else if (g == kGfxEnemyShot) {
        c.FillCircle(x + 8, y + 8, 5, f ? kOrange : kRed);
        c.FillCircle(x + 8, y + 8, 2, kYellow);
      } else {
        c.FillCircle(x + 8, y + 8, 3 + f, Shade(kRampCyan, 6 + (g % 8)));
      }
    }
  return c;
}

void DrawItem(Canvas& c, int x, int y, int graphic, int frame) {
  switch (graphic) {
    case kGfxCoin: {
      const int rx = frame ? 5 : 10;
      c.FillEllipse(x + 16, y + 16, rx, 11, kGold);
      c.FillEllipse(x + 16, y + 16, std::max(1, rx - 2), 9, kYellow);
      c.FillRect(x + 15, y + 11, 2, 10, kGold);
      break;
    }
    case kGfxHeart:
      c.FillCircle(x + 11, y + 12, 6 + frame, kRed);
      c.FillCircle(x + 21, y + 12, 6 + frame, kRed);
      c.FillTriangle(x + 5 - frame, y + 14, x + 27 + frame, y + 14, x + 16, y + 27 + frame, kRed);
      c.FillRect(x + 9, y + 9, 3, 3, kPink);
      break;
    case kGfxGoalFlag:
      c.FillRect(x + 14, y, 4, 32, kLightGrey);
      c.FillTriangle(x + 18, y + 2, x + 18, y + 16, x + 31 - frame * 2, y + 9, frame ? kOrange : kRed);
      DrawText(c, x + 20, y + 6, "G", kWhite);
      c.FillRect(x + 10, y + 29, 12, 3, kDarkGrey);
      break;
    default:
      c.FillRect(x + 8, y + 8, 16, 16, Shade(kRampGold, 8 + frame * 3));
      DrawTextCentred(c, x, 32, y + 12, std::to_string(graphic), kBlack);
      break;
  }
}

Canvas ItemSheet() {
  Canvas c(512, 480, kClear);
  for (int a = 1; a < 120; ++a)
    for (int f = 0; f < 2; ++f) DrawItem(c, (a / 15) * 64 + f * 32, (a % 15) * 32, a, f);
  return c;
}

// Half-size copy (every second pixel).
Canvas HalfSize(const Canvas& src) {
  Canvas c(src.Width() / 2, src.Height() / 2, kClear);
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) c.Set(x, y, src.At(x * 2, y * 2));
  return c;
}

Canvas MarkSheet() {
  Canvas c(256, 480, kClear);
  for (int n = 1; n < 120; ++n) {
    const int x = (n / 15) * 32, y = (n % 15) * 32;
    c.FillCircle(x + 16, y + 16, 9, Shade(static_cast<Ramp>(n % kRampCount), 7));
    c.FillCircle(x + 16, y + 16, 7, kWhite);
    DrawTextCentred(c, x, 32, y + 13, std::to_string(n), kBlack);
  }
  return c;
}

// --- Screens and frames ----------------------------------------------------

Canvas Gradient(int w, int h, Ramp ramp, int from, int to) {
  Canvas c(w, h, kBlack);
  for (int y = 0; y < h; ++y) c.FillRect(0, y, w, 1, Shade(ramp, from + (to - from) * y / std::max(1, h - 1)));
  return c;
}

Canvas WindowPicture() {
  Canvas c = Gradient(640, 480, kRampBlue, 2, 6);
  for (int y = 0; y < 480; y += 4) c.FillRect(0, y, 640, 1, Shade(kRampBlue, 3));
  return c;
}

Canvas StatusBand() {
  Canvas c(640, 20, Shade(kRampBlue, 2));
  c.FillRect(0, 18, 640, 2, Shade(kRampBlue, 8));
  return c;
}

void DrawHills(Canvas& c, int baseY, std::uint8_t near, std::uint8_t far) {
  for (int i = 0; i < 5; ++i) c.FillEllipse(i * 160 + 40, baseY, 120, 70, far);
  for (int i = 0; i < 6; ++i) c.FillEllipse(i * 130 - 20, baseY + 40, 100, 60, near);
  c.FillRect(0, baseY + 40, c.Width(), c.Height() - baseY - 40, near);
}

Canvas TitlePicture() {
  Canvas c = Gradient(640, 480, kRampSky, 4, 12);
  c.FillCircle(560, 210, 30, kYellow);
  for (int i = 0; i < 4; ++i) c.FillEllipse(70 + i * 150, 200 + (i % 2) * 24, 40, 14, kWhite);
  DrawHills(c, 330, kGreen, kDarkGreen);
  // The title in large letters with a shadow, and its subtitle.
  DrawTextCentred(c, 0, 640, 70, "TINY ADVENTURE", kWhite, 6, kDarkBlue);
  DrawTextCentred(c, 0, 640, 130, "- DEMO -", kYellow, 4, kDarkBlue);
  // The hero and a slime on the hill.
  Canvas cell(32, 32, kClear);
  DrawCharacter(cell, 0, 0, kGfxHero, 0, false);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (cell.At(31 - x, y) != kClear) c.FillRect(40 + x * 3, 300 + y * 3, 3, 3, cell.At(31 - x, y));
  Canvas slime(32, 32, kClear);
  DrawCharacter(slime, 0, 0, kGfxWalker, 0, false);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (slime.At(x, y) != kClear) c.FillRect(440 + x * 3, 318 + y * 3, 3, 3, slime.At(x, y));
  DrawTextCentred(c, 0, 640, 470, "ARROWS: MOVE   Z: JUMP / OK   X: SHOT / BACK", kWhite, 1, kBlack);
  return c;
}

// Sheets 2 to 8 hold the graphics from 15 on, which no character of the
// demo uses: each is one empty cell, so that the stage finds every sheet it
// loads.
Canvas EmptySheet() { return Canvas(32, 32, kClear); }

Canvas LoadingPicture() {
  Canvas c(640, 480, kBlack);
  DrawTextCentred(c, 0, 640, 220, "NOW LOADING...", kWhite, 3);
  return c;
}

Canvas WorldBackPicture() {
  Canvas c(640, 480, kSea);
  for (int y = 8; y < 480; y += 24)
    for (int x = (y / 24 % 2) * 20; x < 640; x += 40) c.FillRect(x, y, 10, 2, kLightBlue);
  return c;
}

// Accessory: cursors, status icons, gauges, the hero on the world map.
Canvas AccessoryPicture() {
  Canvas c(128, 192, kClear);
  // (0, 0) title cursor: an arrow pointing right.
  c.FillTriangle(6, 4, 6, 27, 26, 16, kYellow);
  c.FillTriangle(9, 9, 9, 22, 20, 16, kOrange);
  // (64, 0) menu cursor 16 x 16, (80, 0) a second look, (80, 16) scroll track.
  c.FillTriangle(66, 2, 66, 13, 76, 8, kYellow);
  c.FillTriangle(82, 2, 82, 13, 92, 8, kOrange);
  c.FillRect(86, 16, 4, 16, kGrey);
  c.FillRect(64, 16, 16, 16, kLightGrey);
  // (96, 0) the cleared sign of the challenge list, 32 x 32: a gold medal.
  c.FillCircle(112, 16, 13, kGold), c.FillCircle(112, 16, 11, kYellow);
  DrawText(c, 105, 13, "OK", kDarkBrown);
  // Row 32: score, stage score, HP, SP and lives icons (16 x 16).
  c.FillCircle(8, 40, 6, kGold), c.FillCircle(8, 40, 4, kYellow);
  c.FillCircle(24, 40, 6, kGold), DrawText(c, 22, 37, "S", kBlack);
  c.FillCircle(37, 38, 3, kRed), c.FillCircle(43, 38, 3, kRed), c.FillTriangle(34, 39, 46, 39, 40, 46, kRed);
  c.FillTriangle(56, 33, 50, 41, 62, 41, kCyan), c.FillTriangle(50, 41, 62, 41, 56, 47, kBlue);
  c.FillRect(69, 34, 6, 6, kSkin), c.FillRect(68, 33, 8, 2, kRed), c.FillRect(68, 40, 8, 6, kBlue);
  // Row 48: life icon and new-record sign.
  c.FillRect(5, 50, 6, 6, kSkin), c.FillRect(4, 49, 8, 2, kRed), c.FillRect(4, 56, 8, 6, kBlue);
  // The sign is a 16 x 16 cell: "NEW" in letters of its own, narrower than
  // the tiny font's, on a red badge.
  c.FillRect(16, 50, 16, 11, kRed);
  static const char* const kNew[7] = {"1001 111 10001", "1101 100 10001", "1101 100 10001", "1011 110 10101",
                                      "1011 100 10101", "1001 100 11011", "1001 111 10001"};
  for (int row = 0; row < 7; ++row)
    for (int col = 0; kNew[row][col]; ++col)
      if (kNew[row][col] == '1') c.Set(17 + col, 52 + row, kYellow);
  // Rows 64 and 96: the hero walking down, up, right, left (two steps each).
  const int looks[4][2] = {{0, 64}, {64, 64}, {0, 96}, {64, 96}};
  for (int d = 0; d < 4; ++d)
    for (int s = 0; s < 2; ++s) {
      const int x = looks[d][0] + s * 32, y = looks[d][1];
      Canvas hero(32, 32, kClear);
      DrawCharacter(hero, 0, 0, kGfxHero, 2 + s, false);
      if (d == 2) {
        c.Blit(hero, 0, 0, 32, 32, x, y, kClear, true);  // right: the left-facing cell mirrored
      } else {
        c.Blit(hero, 0, 0, 32, 32, x, y, kClear);
        if (d == 1) c.FillRect(x + 11, y + 5, 12, 10, kDarkBrown);  // up: the back of the head
        if (d == 0) c.FillRect(x + 13, y + 10, 8, 1, kBlack);       // down: a smile
      }
    }
  // Row 128: gauge frames (50 x 16), HP at x 0, SP at x 64; fills below.
  for (int g = 0; g < 2; ++g) {
    const int x = g * 64;
    c.FillRect(x, 128, 50, 16, kBlack);
    c.FrameRect(x, 128, 50, 16, kWhite);
    c.FillRect(x, 148, 50, 12, g ? kCyan : kGreen);           // (x, 144) normal fill
    c.FillRect(x, 146, 50, 2, g ? kLightBlue : kLightGreen);
    c.FillRect(x, 164, 50, 12, g ? kPurple : kRed);           // (x, 160) low fill
    c.FillRect(x, 162, 50, 2, g ? kPink : kOrange);
  }
  return c;
}

// Picture letters: 26 cells of 32 x 32 for the letters a to z: simple
// symbols (coin, heart, star, key, arrows...) with the letter in a corner.
Canvas SymbolPicture() {
  Canvas c(26 * 32, 32, kClear);
  for (int i = 0; i < 26; ++i) {
    const int x = i * 32;
    switch (i % 8) {
      case 0: c.FillCircle(x + 16, 16, 10, kGold), c.FillCircle(x + 16, 16, 7, kYellow); break;
      case 1: DrawItem(c, x, 0, kGfxHeart, 0); break;
      case 2:
        c.FillTriangle(x + 16, 3, x + 5, 27, x + 27, 27, kYellow);
        c.FillTriangle(x + 16, 29, x + 5, 10, x + 27, 10, kYellow);
        break;
      case 3: c.FillCircle(x + 10, 16, 6, kGold), c.FillRect(x + 14, 14, 14, 4, kGold), c.FillRect(x + 24, 18, 3, 5, kGold); break;
      case 4: c.FillTriangle(x + 4, 16, x + 16, 5, x + 16, 27, kCyan), c.FillRect(x + 16, 12, 12, 8, kCyan); break;
      case 5: c.FillTriangle(x + 28, 16, x + 16, 5, x + 16, 27, kCyan), c.FillRect(x + 4, 12, 12, 8, kCyan); break;
      case 6: c.FillRect(x + 6, 6, 20, 20, kGreen), c.FrameRect(x + 6, 6, 20, 20, kDarkGreen); break;
      default: c.FillCircle(x + 16, 16, 10, kPurple), c.FillCircle(x + 16, 16, 4, kPink); break;
    }
    DrawText(c, x + 1, 1, std::string(1, static_cast<char>('A' + i)), kWhite, 1, kBlack);
  }
  return c;
}

// Captions and digits: "STAGE" (0, 0), "START" (160, 0), "REPLAY" (0, 32),
// "CLEAR!" (0, 64), "GAME OVER?" (0, 96), stage digits (0, 128), time
// digits (0, 160), each digit 32 x 32.
Canvas WordPicture() {
  Canvas c(320, 192, kClear);
  auto caption = [&](int x, int y, int w, const char* text, std::uint8_t colour) {
    DrawTextCentred(c, x, w, y + 5, text, colour, 3, kBlack);
  };
  caption(0, 0, 128, "STAGE", kWhite);
  caption(160, 0, 80, "GO!", kYellow);
  caption(0, 32, 128, "REPLAY", kCyan);
  caption(0, 64, 128, "CLEAR!", kYellow);
  caption(0, 96, 144, "RETRY?", kWhite);
  for (int d = 0; d < 10; ++d) {
    const std::string digit(1, static_cast<char>('0' + d));
    DrawTextCentred(c, d * 32, 32, 128 + 5, digit, kWhite, 3, kBlack);
    DrawTextCentred(c, d * 32, 32, 160 + 5, digit, kYellow, 3, kBlack);
  }
  return c;
}

// The picture menu of the title: one 32-pixel row per title item kind, in
// the order of the title's command list (new game, continue, challenge,
// free play, replay, options, quit). The title copies row (kind x 32) of
// the whole width for each enabled item, left of which it draws the cursor.
Canvas GameModePicture() {
  static const char* const kCaptions[7] = {"NEW GAME", "CONTINUE", "CHALLENGE", "FREE PLAY", "REPLAY", "OPTIONS", "QUIT"};
  Canvas c(192, 7 * 32, kClear);
  for (int kind = 0; kind < 7; ++kind) {
    const int y = kind * 32;
    c.FillRect(2, y + 3, 188, 26, kBlack);
    c.FillRect(4, y + 5, 184, 22, Shade(kRampBlue, 4));
    c.FillRect(4, y + 5, 184, 2, Shade(kRampBlue, 9));
    DrawText(c, 12, y + 5, kCaptions[kind], kWhite, 3, kBlack);
  }
  return c;
}

Canvas DebugPicture() {
  Canvas c(160, 16, kClear);
  for (int d = 0; d < 10; ++d) DrawTextCentred(c, d * 16, 16, 4, std::string(1, static_cast<char>('0' + d)), kWhite, 1, kBlack);
  return c;
}

// World-map chips, five to a row: grass, road, sea, mountain, forest, bridge.
Canvas WorldMapChips() {
  Canvas c(160, 96, kClear);
  for (int n = 0; n < 15; ++n) {
    const int x = (n % 5) * 32, y = (n / 5) * 32;
    switch (n) {
      case 0:
        c.FillRect(x, y, 32, 32, kGreen);
        c.FillRect(x + 6, y + 8, 2, 3, kDarkGreen), c.FillRect(x + 22, y + 20, 2, 3, kDarkGreen);
        break;
      case 1:
        c.FillRect(x, y, 32, 32, kGreen);
        c.FillRect(x + 4, y + 4, 24, 24, kSand);
        break;
      case 2:
        c.FillRect(x, y, 32, 32, kSea);
        c.FillRect(x + 4, y + 10, 10, 2, kLightBlue), c.FillRect(x + 18, y + 22, 10, 2, kLightBlue);
        break;
      case 3:
        c.FillRect(x, y, 32, 32, kGreen);
        c.FillTriangle(x + 2, y + 30, x + 30, y + 30, x + 16, y + 3, kLightBrown);
        c.FillTriangle(x + 11, y + 12, x + 21, y + 12, x + 16, y + 3, kWhite);
        break;
      case 4:
        c.FillRect(x, y, 32, 32, kGreen);
        c.FillTriangle(x + 4, y + 26, x + 16, y + 26, x + 10, y + 6, kDarkGreen);
        c.FillTriangle(x + 16, y + 30, x + 28, y + 30, x + 22, y + 10, kDarkGreen);
        break;
      case 5:
        c.FillRect(x, y, 32, 32, kSea);
        c.FillRect(x, y + 6, 32, 20, kLightBrown);
        for (int i = 0; i < 32; i += 6) c.FillRect(x + i, y + 6, 1, 20, kDarkBrown);
        break;
      default:
        c.FillRect(x, y, 32, 32, kDarkGrey);
        DrawTextCentred(c, x, 32, y + 12, std::to_string(n), kWhite);
        break;
    }
  }
  return c;
}

// World-map points: one row per icon, the uncleared look at x 0 and the
// cleared one (with a star) at x 32.
Canvas WorldEvents() {
  Canvas c(64, 96, kClear);
  for (int row = 0; row < 3; ++row) {
    for (int cleared = 0; cleared < 2; ++cleared) {
      const int x = cleared * 32, y = row * 32;
      c.FillCircle(x + 16, y + 16, 12, kBlack);
      c.FillCircle(x + 16, y + 16, 10, cleared ? kYellow : kRed);
      DrawTextCentred(c, x, 32, y + 13, std::to_string(row + 1), cleared ? kBlack : kWhite);
    }
  }
  return c;
}

// --- Pictures the database names ------------------------------------------

Canvas HitEffect() {
  Canvas c(128, 32, kClear);
  for (int f = 0; f < 4; ++f) {
    const int x = f * 32, r = 4 + f * 3;
    for (int k = 0; k < 8; ++k) {
      static const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1}, dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
      c.Line(x + 16, 16, x + 16 + dx[k] * r, 16 + dy[k] * r, f < 2 ? kYellow : kOrange);
    }
    c.FillCircle(x + 16, 16, std::max(1, 6 - f * 2), kWhite);
  }
  return c;
}

Canvas SwordPicture(bool right) {
  Canvas c(32, 32, kClear);
  c.FillRect(4, 14, 20, 4, kLightGrey);
  c.FillTriangle(24, 14, 24, 17, 30, 16, kLightGrey);
  c.FillRect(2, 11, 3, 10, kGold);
  c.FillRect(0, 14, 3, 4, kBrown);
  if (right) return c;
  Canvas left(32, 32, kClear);
  left.Blit(c, 0, 0, 32, 32, 0, 0, -1, true);
  return left;
}

Canvas OwnBitmap() {
  Canvas c(128, 32, kClear);
  for (int f = 0; f < 4; ++f) {
    c.FillEllipse(f * 32 + 16, 18 + f % 2, 12, 10, kOrange);
    c.FillRect(f * 32 + 9, 14, 3, 3, kBlack);
    c.FillRect(f * 32 + 18, 14, 3, 3, kBlack);
  }
  return c;
}

Canvas SignPicture() {
  Canvas c(160, 96, kClear);
  c.FillRect(74, 60, 12, 36, kDarkBrown);
  c.FillRect(0, 0, 160, 64, kLightBrown);
  c.FrameRect(0, 0, 160, 64, kDarkBrown);
  DrawTextCentred(c, 0, 160, 12, "DEMO", kDarkBrown, 3);
  DrawTextCentred(c, 0, 160, 44, "GOAL >>>", kBlack);
  return c;
}

// The palette picture: the transparent colour at the top left, the 256
// entries as a 16 x 16 block below the first eight rows (entry 16r + c at
// column c, row 8 + r), where the true-colour modes read them.
Canvas PalettePicture() {
  Canvas c(16, 24, kClear);
  for (int i = 0; i < 256; ++i) c.Set(i % 16, 8 + i / 16, static_cast<std::uint8_t>(i));
  return c;
}

// The palette of colour option n as the 8-bit mode shows it: entries 16 to
// 207 turned by 16 n places for n below 12, else twelve copies of the 16
// entries from (n - 11) x 16.
Palette256 OptionPalette(const Palette256& base, int n) {
  Palette256 p = base;
  for (int i = 0; i < 192; ++i) {
    const int from = n < 12 ? 16 + (i + 16 * n) % 192 : (n - 11) * 16 + i % 16;
    p[static_cast<std::size_t>(16 + i)] = base[static_cast<std::size_t>(from)];
  }
  return p;
}

// The 8-bit blend table of a palette: entry a x 256 + b is the entry
// nearest to the half-and-half mix of colours a and b (a mix that is a
// palette colour gives that colour's first entry). Other mixes search once
// per 5-bit colour cell, which is plenty for a mix.
std::vector<std::uint8_t> BlendTable(const Palette256& p) {
  auto key = [](int r, int g, int b) { return static_cast<std::uint32_t>(r << 16 | g << 8 | b); };
  // Entry 0 is the transparent colour and never a mix.
  std::unordered_map<std::uint32_t, std::uint8_t> exact;
  for (int i = 255; i >= 1; --i) {
    const Rgb& c = p[static_cast<std::size_t>(i)];
    exact[key(c.r, c.g, c.b)] = static_cast<std::uint8_t>(i);
  }
  std::vector<std::int16_t> nearest(32768, -1);
  auto mixOf = [&](int r, int g, int b) -> std::uint8_t {
    if (auto it = exact.find(key(r, g, b)); it != exact.end()) return it->second;
    const int cell = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    std::int16_t& found = nearest[static_cast<std::size_t>(cell)];
    if (found < 0) {
      int bestDistance = 1 << 30;
      for (int i = 1; i < 256; ++i) {
        const Rgb& c = p[static_cast<std::size_t>(i)];
        const int d = (c.r - r) * (c.r - r) + (c.g - g) * (c.g - g) + (c.b - b) * (c.b - b);
        if (d < bestDistance) found = static_cast<std::int16_t>(i), bestDistance = d;
      }
    }
    return static_cast<std::uint8_t>(found);
  };
  std::vector<std::uint8_t> table(65536);
  for (int a = 0; a < 256; ++a)
    for (int b = a; b < 256; ++b) {
      const Rgb& x = p[static_cast<std::size_t>(a)];
      const Rgb& y = p[static_cast<std::size_t>(b)];
      const std::uint8_t v = mixOf((x.r + y.r) / 2, (x.g + y.g) / 2, (x.b + y.b) / 2);
      table[static_cast<std::size_t>(a * 256 + b)] = v;
      table[static_cast<std::size_t>(b * 256 + a)] = v;
    }
  return table;
}

}  // namespace

std::vector<MediaFile> MakePictures() {
  const Palette256 palette = MakePalette();
  std::vector<MediaFile> files;
  auto add = [&](const char* path, const Canvas& canvas) { files.push_back({path, EncodeBmp8(canvas, palette)}); };
  add("bmp\\plt\\Palette.bmp", PalettePicture());
  add("bmp\\Debug.bmp", DebugPicture());
  add("bmp\\Block.bmp", BlockSheet());
  add("bmp\\Character1.bmp", CharacterSheet());
  for (int n = 2; n <= 8; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "bmp\\Character%d.bmp", n);
    files.push_back({name, EncodeBmp8(EmptySheet(), palette)});
  }
  add("bmp\\Shot.bmp", ShotSheet());
  const Canvas items = ItemSheet();
  add("bmp\\Item.bmp", items);
  add("bmp\\Item_Mini.bmp", HalfSize(items));
  add("bmp\\Mark.bmp", MarkSheet());
  add("bmp\\Loading.bmp", LoadingPicture());
  add("bmp\\Window.bmp", WindowPicture());
  add("bmp\\StatusWindow.bmp", StatusBand());
  add("bmp\\Title.bmp", TitlePicture());
  add("bmp\\GameMode.bmp", GameModePicture());
  add("bmp\\Accessory.bmp", AccessoryPicture());
  add("bmp\\Symbol.bmp", SymbolPicture());
  add("bmp\\Word.bmp", WordPicture());
  add("bmp\\WorldMapChip.bmp", WorldMapChips());
  add("bmp\\WorldEvent.bmp", WorldEvents());
  add("bmp\\WorldBack.bmp", WorldBackPicture());
  add("bmp\\effect\\Hit.bmp", HitEffect());
  add("bmp\\sword\\Sword_L.bmp", SwordPicture(false));
  add("bmp\\sword\\Sword_R.bmp", SwordPicture(true));
  add("bmp\\chara_sp\\Own.bmp", OwnBitmap());
  add("bmp\\picture\\Sign.bmp", SignPicture());
  // The 8-bit mode's blend tables, one per colour option.
  for (int n = 0; n < 24; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "bmp\\hbt\\hbt%02d.dat", n);
    files.push_back({name, BlendTable(OptionPalette(palette, n))});
  }
  return files;
}

}  // namespace demo

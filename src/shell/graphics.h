// The shell's side of the graphics layer: the built-in surfaces, the three
// global fonts and their digit pictures, and the start-up, frame and
// shutdown steps that drive the layer (set-up, palette and transmit colour,
// loading picture, fonts, restoring lost surfaces, presentation, the
// frame-rate text, release).
#pragma once
#include <array>
#include <cstdint>

#include "gfx/font.h"
#include "gfx/gfx.h"
#include "platform/video/pixel_buffer.h"
#include "shell/builtin_tables.h"

// Surface records of the 72 built-in pictures and their descriptors (made
// from g_BuiltinPictures when the layer starts).
extern std::array<DDSURFACEDATA, BuiltinPictureCount> g_BuiltinSurfaces;
extern std::array<PictureDesc, BuiltinPictureCount> g_BuiltinDescs;
// The three global fonts (small, medium, large) and their digit pictures.
extern std::array<Font, GlobalFontCount>& g_Fonts;
extern std::array<DDSURFACEDATA, GlobalFontCount> g_DigitSurfaces;

PictureDesc ToPictureDesc(const BuiltinPictureRow& row);
FontDesc ToFontDesc(const FontRow& row);

// What the display offers, as the window host reports it (before start-up).
struct DisplayOffer {
  int desktopDepth = 32;
  int refreshRate = 60;
};
void SetDisplayOffer(const DisplayOffer& offer);
const DisplayOffer& GetDisplayOffer();

// Start-up: the layer's platform options and frame pacer, then DDInit with
// the built-in tables. A failed Direct3D start releases the layer, turns
// *direct3D off, calls showWindow and starts DirectDraw instead. False
// (after the "DDInit失敗" debug line) when no back-end starts.
bool StartGraphics(int* direct3D, int colorBits, int vsync, int windowed, void (*showWindow)());
// With Direct3D: the surface record of each aliased built-in picture points
// at its partner's. Without Direct3D the links stay unset.
void LinkAliasPictures();
// Palette and transmit colour from the palette picture (built-in 0), with
// the system data's true-colour override; false after the debug line.
bool LoadPaletteAndTransmit();
// Loading picture (45) shown once, then built-ins 1, 51 and 45 loaded.
bool LoadStartupPictures();
// The three fonts from the font table and the system data, then the digit pictures.
bool CreateGlobalFonts();
// Releases fonts, digit pictures and the layer (shutdown, also after a failed start).
void ReleaseGraphics();

bool GraphicsRunning();
bool GraphicsDirect3D();
// What the display report says of the running devices: DirectDraw's video
// memory and what its surfaces leave of it, the texture memory Direct3D has
// left (bytes), the display's refresh rate.
struct GraphicsCaps {
  double vramTotal = 0;
  double vramFree = 0;
  double textureMemFree = 0;
  unsigned refreshRate = 60;
};
GraphicsCaps GetGraphicsCaps();

// Frame step, before the frame draws: DirectDraw's lost primary surface
// restores the layer's surfaces, redraws the digit pictures and restores the
// surfaces the scenes and the stage keep themselves (pictures reloaded, blank
// ones marked lost for their owner); 0 when that fails. Direct3D carries out
// the device reset the window asked for (1 whether or not it could).
int RestoreLostSurfaces();
// Frame step: present the back buffer. Direct3D through its present, at the
// display's first refresh after the frame is ready with VSync on (a lost
// device in a window asks the main window for a reset); DirectDraw by
// copying or flipping, at that refresh when waitForDisplay. A frame shown at
// a refresh adds a `shown` line to the trace. Headless nothing waits here.
void PresentFrame(int fps, bool copy, bool waitForDisplay);
// The frames a second the game runs at when the scene asks for fps: the
// display's 60 Hz under Direct3D with VSync on, else fps itself.
unsigned FramePacingRate(int fps);
// The "FPS%2d(%2d)" text: mode 2 plain in font 0 at (549, 469), else a
// text window in font 1 at (495, 463).
void DrawFpsText(int mode, int fps, int average);
// Copies the loading picture (when it has a surface) over the back buffer.
void DrawLoadingPicture();
// The frame the current presenter was last handed in a headless run.
platform::video::Frame LastHeadlessFrame();

// ---- colour option and animated colours

// One entry of the animated colours (index 1..9; 0 means none): an ARGB
// colour and the draw kind stage objects use it with.
struct AnimatedColor {
  std::uint32_t argb = 0;
  int drawKind = 0;
};
extern std::array<AnimatedColor, 10> g_AnimatedColors;

// 8-bit DirectDraw only (otherwise 1): the blend table "bmp\hbt\hbt%02d.dat"
// of the colour option and the palette variant (option below 12: entries
// 16-207 rotated by option x 16; 12 and above: twelve copies of the 16
// entries from (option - 11) x 16). 0 after an error box (missing table)
// or the debug line (palette).
int LoadHbtPalette(int colourOption);
// The same at start-up: a chosen option's table that does not load is
// reported (no box) and the plain palette with option 0's table is taken.
// false after the error box when option 0's own table is missing.
bool LoadStartupColourOption(int colourOption);
// One step of the animated colours, once per drawn frame: 8-bit DirectDraw
// rotates the groups of four entries 208-239 every 6th call (when the
// project switches it on); Direct3D pulses the nine table colours.
void AnimatePalette();
// Back to the first step (a new run of the layer; tests).
void ResetAnimatePalette();
// value moves by step between minimum and maximum, turning at either end
// (the step that reaches an end is undone); 1 when a falling run ends.
int PingPong(int& value, int& rising, int step, int minimum, int maximum);

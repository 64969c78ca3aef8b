// Frame timing: the frame stopwatch, the measured frame time, the frame-rate
// meter, the one-second tick counter and the two frame pacers. All times are
// milliseconds of the wrapping 32-bit clock; every comparison is made on a
// difference of two clock readings, so the wrap never stops the game.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

std::uint32_t TimerReset();
std::uint32_t TimerStart();
std::uint32_t TimerElapsed(bool bRestart);
std::uint32_t GetFrameTime(bool bMeasure);

// mode 0: reset, false; mode 2: whether the counter is 0; otherwise count one
// and answer true (resetting) when n calls have been counted.
bool FrameCounter(int mode, unsigned n);
// Counts a frame (bCount) and returns the number of frames of the last
// completed window of at least 1000 ms (0 until one has completed).
int FpsCounter(bool bCount);
// The DirectDraw pacer: true when fps is 0 or the deadline has passed, the
// next deadline then being now + 1000 / fps.
bool IsFrameTime(unsigned fps);
// The Direct3D pacer: true at once unless the Direct3D back-end runs and fps
// is not 0; frame k of the current second is due at the second's start +
// k * 1000 / fps; after fps frames the second starts again. With show and a
// glyph sheet it also draws the pacing figures on the back buffer.
bool FramePacer(unsigned fps, bool show = false, const void* glyphSheet = nullptr);

// The pacer of a run on frame time (headless), the same for every back-end:
// true when fps is 0 or frame k of the current second is due (the second's
// start + k * 1000 / fps, as the Direct3D pacer counts); after fps frames
// the second starts again. A change of fps starts a new second.
bool FrameTimeDue(unsigned fps);

// What the graphics layer lends the Direct3D pacer: whether that back-end
// runs, and a drawing of text with a glyph sheet at (x, y) in 8 x 16 cells.
struct FramePacerHooks {
  std::function<bool()> direct3dActive;
  std::function<void(const void* glyphSheet, int x, int y, const std::string& text)> drawText;
};
void SetFramePacerHooks(FramePacerHooks hooks);

// Returns every pacer, meter and counter to its state before first use.
void ResetFrameTiming();

inline constexpr double SqrtTwo = 1.4142135623730951;
// The double nearest to 1/sqrt(2) (sqrt(0.5)); 1.0 / SqrtTwo is one unit smaller.
inline constexpr double HalfSqrtTwo = 0.7071067811865476;

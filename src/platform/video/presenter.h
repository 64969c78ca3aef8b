// Where finished frames go. The devices hand every presented frame to the
// current presenter: headless (keeps the last frame, for tests and for runs
// without a display) or the SDL window (sdl_presenter.h).
#pragma once
#include <cstdint>
#include <mutex>

#include "platform/video/pixel_buffer.h"

namespace platform::video {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Called on the drawing thread with a finished frame. With vsync the call
  // may wait until the frame has been shown. The presenter may take the
  // frame's pixels and leave its own in their place: the caller fills the
  // frame anew before every call.
  virtual void Show(Frame& frame, bool vsync) = 0;
  // The same for a finished buffer (8-bit ones through the palette), made
  // into a frame in `scratch` (the caller's, kept from call to call) and shown.
  virtual void ShowBuffer(const PixelBuffer& buffer, const PaletteEntry* palette256, Frame& scratch, bool vsync) {
    ToFrame(buffer, palette256, scratch);
    Show(scratch, vsync);
  }
};

class HeadlessPresenter : public Presenter {
 public:
  void Show(Frame& frame, bool vsync) override;
  // Made into the kept frame itself: no second frame's memory.
  void ShowBuffer(const PixelBuffer& buffer, const PaletteEntry* palette256, Frame& scratch, bool vsync) override;
  Frame LastFrame() const;

 private:
  mutable std::mutex m_mutex;
  Frame m_last;
};

// The current presenter; a process-wide headless one until another is set.
Presenter& CurrentPresenter();
// Installs a presenter (not owned); nullptr restores the built-in headless one.
void SetPresenter(Presenter* presenter);
// The built-in headless presenter.
HeadlessPresenter& DefaultHeadlessPresenter();

}  // namespace platform::video

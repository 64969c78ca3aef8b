// Shows finished frames in an SDL2 window: a streaming ARGB texture scaled
// with nearest filtering over the area picture_area.h gives (the whole
// client area in a window, the largest area of the picture's shape full
// screen), VSync when asked. Every SDL call runs on the thread that opened
// the window (the process main thread); other threads hand frames over
// under a lock and wake it with an event.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/video/picture_area.h"
#include "platform/video/presenter.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform::video {

// Main thread: whether the window keeps the picture's shape (full screen)
// rather than stretching it over the whole window.
bool KeepsShape(SDL_Window* window);
// Main thread: where a picture of picW x picH stands in the window, in
// window coordinates (those of its mouse events).
PictureArea WindowPictureArea(SDL_Window* window, int picW, int picH);

class SdlPresenter : public Presenter {
 public:
  SdlPresenter() = default;
  ~SdlPresenter() override;
  SdlPresenter(const SdlPresenter&) = delete;
  SdlPresenter& operator=(const SdlPresenter&) = delete;

  // Main thread: presents into a window somebody else opened (the window
  // host's); the presenter makes its own renderer and texture but never
  // destroys the window. False, with the reason, when no renderer starts.
  bool Attach(SDL_Window* window, int width, int height, bool vsync, std::string* error = nullptr);
  // Releases the renderer and the texture; the window stays its host's.
  void Close();
  // Any thread: the display has gone away. From now on nothing is drawn and
  // no SDL call is made (the window system's connection is broken); frames
  // handed over are dropped and nobody waits for one.
  void Abandon();

  // Any thread: hands a frame over. On the window's thread it is shown at
  // once; from another thread it waits (with vsync) until shown.
  void Show(Frame& frame, bool vsync) override;
  // Main thread: shows the newest handed-over frame; true when one was shown.
  bool PresentPending();
  // Main thread: shows the last frame again (the window was exposed or resized).
  bool Redraw();
  // Main thread: while held (holds nest), the window shows only what the
  // main thread draws (its dialogs): frames other threads hand over are not
  // shown and nobody waits for them; one handed over but not yet shown when
  // the hold starts is dropped.
  void HoldHandedFrames(bool hold);
  // Keeps a copy of the whole window output at each drawing (read back
  // before it is shown), for a dump of what the window showed.
  void EnableCapture(bool on) { m_capture = on; }
  Frame CapturedFrame() const;

 private:
  bool ShowNow(const Frame& frame);
  bool CreateRenderer();
  void Capture();
  // The window is set and cleared under m_mutex: Show reads it on other threads.
  void SetWindow(SDL_Window* window);

  SDL_Window* m_window = nullptr;
  SDL_Renderer* m_renderer = nullptr;
  SDL_Texture* m_texture = nullptr;
  // The frame reduced for a window smaller than the picture, and its texture.
  Frame m_shrunk;
  SDL_Texture* m_small = nullptr;
  int m_smallW = 0;
  int m_smallH = 0;
  int m_width = 0;
  int m_height = 0;
  bool m_vsync = false;
  std::uint32_t m_eventType = 0;
  std::thread::id m_owner;
  bool m_capture = false;
  std::atomic<bool> m_abandoned{false};
  Frame m_last;  // the frame shown last (main thread)

  mutable std::mutex m_mutex;
  std::condition_variable m_shown;
  Frame m_pending;
  // The frame being shown on the main thread; it and m_pending trade their
  // pixels, so that handing over a frame allocates nothing.
  Frame m_showing;
  bool m_hasPending = false;
  int m_holds = 0;
  std::uint64_t m_handed = 0;
  std::uint64_t m_presented = 0;

  mutable std::mutex m_captureMutex;
  Frame m_captured;
};

}  // namespace platform::video

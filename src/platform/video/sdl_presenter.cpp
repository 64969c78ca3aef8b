#include "platform/video/sdl_presenter.h"

#include "platform/sdl_api/sdl_api.h"
#include "platform/thread_queue.h"
#include "platform/video/frame_shrink.h"
#include "platform/video/picture_area.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace platform::video {
using sdl_api::Sdl;

bool KeepsShape(SDL_Window* window) {
  return window && (Sdl().SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

PictureArea WindowPictureArea(SDL_Window* window, int picW, int picH) {
  int w = 0, h = 0;
  if (window) Sdl().SDL_GetWindowSize(window, &w, &h);
  return PictureAreaIn(w, h, picW, picH, KeepsShape(window));
}

SdlPresenter::~SdlPresenter() { Close(); }

bool SdlPresenter::Attach(SDL_Window* window, int width, int height, bool vsync, std::string* error) {
  Close();
  if (!window) {
    if (error) *error = "no window";
    return false;
  }
  SetWindow(window);
  m_width = width;
  m_height = height;
  m_vsync = vsync;
  if (!CreateRenderer()) {
    if (error) *error = Sdl().SDL_GetError();
    Close();
    return false;
  }
  m_owner = std::this_thread::get_id();
  if (m_eventType == 0) m_eventType = Sdl().SDL_RegisterEvents(1);
  Sdl().SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
  Sdl().SDL_RenderClear(m_renderer);
  return true;
}

void SdlPresenter::Close() {
  // Show on another thread looks at the window under the lock: the window is
  // taken away under it first, so that no frame is handed to a window that
  // is going, and whoever waits for a frame to be shown is let go.
  {
    std::lock_guard lock(m_mutex);
    m_window = nullptr;
    m_hasPending = false;
    m_presented = m_handed;  // nobody waits for a closed window
    m_shown.notify_all();
  }
  if (m_abandoned.load()) {
    // What the broken connection held goes with the process.
    m_small = nullptr;
    m_smallW = m_smallH = 0;
    m_texture = nullptr;
    m_renderer = nullptr;
    return;
  }
  if (m_small) Sdl().SDL_DestroyTexture(m_small);
  if (m_texture) Sdl().SDL_DestroyTexture(m_texture);
  if (m_renderer) Sdl().SDL_DestroyRenderer(m_renderer);
  m_small = nullptr;
  m_smallW = m_smallH = 0;
  m_texture = nullptr;
  m_renderer = nullptr;
}

void SdlPresenter::SetWindow(SDL_Window* window) {
  std::lock_guard lock(m_mutex);
  m_window = window;
}

bool SdlPresenter::CreateRenderer() {
  m_renderer = Sdl().SDL_CreateRenderer(m_window, -1, m_vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  if (!m_renderer) m_renderer = Sdl().SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
  if (!m_renderer) return false;
  Sdl().SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  m_texture = Sdl().SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, m_width, m_height);
  if (!m_texture) return false;
  Sdl().SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
  return true;
}

void SdlPresenter::Abandon() {
  m_abandoned.store(true);
  std::lock_guard lock(m_mutex);
  m_hasPending = false;
  m_presented = m_handed;
  m_shown.notify_all();
}

bool SdlPresenter::ShowNow(const Frame& frame) {
  if (m_abandoned.load() || !m_texture || frame.width != m_width || frame.height != m_height) return false;
  Sdl().SDL_UpdateTexture(m_texture, nullptr, frame.argb.data(), frame.width * 4);
  Sdl().SDL_RenderClear(m_renderer);
  int w = 0, h = 0;
  if (Sdl().SDL_GetRendererOutputSize(m_renderer, &w, &h) != 0) Sdl().SDL_GetWindowSize(m_window, &w, &h);
  const PictureArea area = PictureAreaIn(w, h, m_width, m_height, KeepsShape(m_window));
  const SDL_Rect to{area.x, area.y, area.width, area.height};
  // Enlarged, each pixel of the picture becomes a block of the window's
  // (nearest: sharp edges). Along an axis on which the window is smaller
  // than the picture, the frame is first reduced here by averaging, so that
  // one-pixel lines are not dropped; the rest is enlarged as above.
  SDL_Texture* texture = m_texture;
  if (area.width > 0 && area.height > 0 && (area.width < m_width || area.height < m_height)) {
    const int sw = std::min(area.width, m_width), sh = std::min(area.height, m_height);
    ShrinkFrame(frame, sw, sh, m_shrunk);
    if (!m_small || m_smallW != sw || m_smallH != sh) {
      if (m_small) Sdl().SDL_DestroyTexture(m_small);
      m_small = Sdl().SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, sw, sh);
      m_smallW = sw;
      m_smallH = sh;
    }
    if (m_small) {
      Sdl().SDL_UpdateTexture(m_small, nullptr, m_shrunk.argb.data(), sw * 4);
      texture = m_small;
    }
  }
  Sdl().SDL_RenderCopy(m_renderer, texture, nullptr, &to);
  if (m_capture) Capture();
  Sdl().SDL_RenderPresent(m_renderer);
  if (&frame != &m_last) m_last = frame;
  return true;
}

bool SdlPresenter::Redraw() {
  if (m_last.width <= 0) return false;
  return ShowNow(m_last);
}

void SdlPresenter::Capture() {
  int w = 0, h = 0;
  if (Sdl().SDL_GetRendererOutputSize(m_renderer, &w, &h) != 0 || w <= 0 || h <= 0) return;
  Frame f;
  f.width = w;
  f.height = h;
  f.argb.resize(std::size_t(w) * std::size_t(h));
  if (Sdl().SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, f.argb.data(), w * 4) != 0) return;
  std::lock_guard lock(m_captureMutex);
  m_captured = std::move(f);
}

Frame SdlPresenter::CapturedFrame() const {
  std::lock_guard lock(m_captureMutex);
  return m_captured;
}

void SdlPresenter::Show(Frame& frame, bool vsync) {
  if (std::this_thread::get_id() == m_owner) {
    ShowNow(frame);
    return;
  }
  std::unique_lock lock(m_mutex);
  if (!m_window || m_holds > 0 || m_abandoned.load()) return;
  m_pending = frame;
  m_hasPending = true;
  std::uint64_t mine = ++m_handed;
  SDL_Event e{};
  e.type = m_eventType;
  Sdl().SDL_PushEvent(&e);  // thread-safe; wakes the main loop
  // A thread asked to stop (the window is closing, its UI thread shows no
  // more frames) does not wait for this one.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
       vsync && m_presented < mine && !StopRequested() && std::chrono::steady_clock::now() < until;)
    m_shown.wait_for(lock, std::chrono::milliseconds(1));
}

void SdlPresenter::HoldHandedFrames(bool hold) {
  std::lock_guard lock(m_mutex);
  m_holds = std::max(0, m_holds + (hold ? 1 : -1));
  if (m_holds == 0) return;
  m_hasPending = false;
  m_presented = m_handed;
  m_shown.notify_all();
}

bool SdlPresenter::PresentPending() {
  std::uint64_t handed;
  {
    std::lock_guard lock(m_mutex);
    if (!m_hasPending) return false;
    std::swap(m_showing, m_pending);
    m_hasPending = false;
    handed = m_handed;
  }
  bool ok = ShowNow(m_showing);
  std::lock_guard lock(m_mutex);
  m_presented = handed;
  m_shown.notify_all();
  return ok;
}

}  // namespace platform::video

/*
 * The headless presenter keeps only the last frame, under one mutex so LastFrame may run on
 * another thread; an atomic pointer picks the process-wide presenter, falling back to a built-in
 * headless one.
 */
#include "platform/video/presenter.h"

#include <atomic>
#include <utility>

namespace platform::video {

void HeadlessPresenter::Show(Frame& frame, bool) {
  std::lock_guard lock(m_mutex);
  // Only the last frame is kept: an exchange, not a copy of every frame.
  std::swap(m_last, frame);
}

void HeadlessPresenter::ShowBuffer(const PixelBuffer& buffer, const PaletteEntry* palette256, Frame&, bool) {
  std::lock_guard lock(m_mutex);
  // Converts straight into m_last, so the caller's scratch frame is left unused.
  ToFrame(buffer, palette256, m_last);
}

Frame HeadlessPresenter::LastFrame() const {
  std::lock_guard lock(m_mutex);
  return m_last;
}

namespace {
std::atomic<Presenter*> g_presenter{nullptr};
}

HeadlessPresenter& DefaultHeadlessPresenter() {
  static HeadlessPresenter presenter;
  return presenter;
}

Presenter& CurrentPresenter() {
  Presenter* p = g_presenter.load();
  return p ? *p : DefaultHeadlessPresenter();
}

void SetPresenter(Presenter* presenter) { g_presenter.store(presenter); }

}  // namespace platform::video

// The headless window host on a desktop a test or fuzz target arranges: a
// work area other than the screen, a window the user has minimised, and
// window decorations (the outer rectangle is the client grown by insets),
// as a desktop with a window manager has them. Its boxes are recorded.
#pragma once
#include <atomic>
#include <mutex>
#include <optional>

#include "platform/window_host.h"
#include "tests/support/recording_host.h"

namespace testkit {

class DesktopHost : public platform::HeadlessWindowHost {
 public:
  using HeadlessWindowHost::HeadlessWindowHost;

  void SetWorkArea(const platform::Rect& r) {
    std::lock_guard lock(m_mutex);
    m_work = r;
  }
  void SetMinimised(bool m) { m_minimised = m; }
  // The boxes shown and their scripted answers.
  RecordingHost& Boxes() { return m_boxes; }
  int MessageBox(platform::WindowHandle owner, const std::string& text, const std::string& caption,
                 std::uint32_t type) override {
    return m_boxes.MessageBox(owner, text, caption, type);
  }
  void SetFrameInsets(int left, int top, int right, int bottom) {
    std::lock_guard lock(m_mutex);
    m_insets = {left, top, right, bottom};
  }

  platform::Rect WorkArea() override {
    {
      std::lock_guard lock(m_mutex);
      if (m_work) return *m_work;
    }
    return HeadlessWindowHost::WorkArea();
  }
  bool IsMinimised() override { return m_minimised; }
  void Restore() override {
    m_minimised = false;
    HeadlessWindowHost::Restore();
  }
  // The headless host's rectangles are the window's position and client
  // size: the decorations go around the client.
  platform::Rect WindowRect() override {
    const platform::Rect r = HeadlessWindowHost::WindowRect();
    const platform::Rect in = Insets();
    return {r.left, r.top, r.right + in.left + in.right, r.bottom + in.top + in.bottom};
  }
  platform::Rect ClientRect() override {
    const platform::Rect r = HeadlessWindowHost::ClientRect();
    const platform::Rect in = Insets();
    return {r.left + in.left, r.top + in.top, r.right + in.left, r.bottom + in.top};
  }

 private:
  platform::Rect Insets() {
    std::lock_guard lock(m_mutex);
    return m_insets;
  }
  std::mutex m_mutex;
  RecordingHost m_boxes;
  std::optional<platform::Rect> m_work;
  platform::Rect m_insets{};
  std::atomic<bool> m_minimised{false};
};

}  // namespace testkit

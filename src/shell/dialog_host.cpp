#include "shell/dialog_host.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/report.h"
#include "platform/sdl/sdl_host.h"
#include "platform/video/presenter.h"
#include "platform/window_host.h"
#include "shell/graphics.h"
#include "shell/main_window.h"
#include "ui/dialog.h"
#include "ui/message_box.h"
#include "ui/file_browser.h"
#include "ui/ui_script.h"

using namespace platform;

namespace {

class ShellModalHost : public ui::ModalHost {
 public:
  ShellModalHost(WindowHost* host, SdlWindowHost* sdl) : m_host(host), m_sdl(sdl) {}

  bool Interactive() const override { return m_sdl != nullptr; }

  bool NextEvent(ui::UiEvent& e, int ms) override {
    m_host->PumpEvents();
    // A quit signal ends the dialog as its own close does (Cancel, No); the
    // main window then closes as the signal asks.
    if (WindowHost::QuitSignalled()) {
      e.type = ui::UiEvent::Close;
      return true;
    }
    // The game side's sends (sounds, music) are served; it waits otherwise.
    m_host->Queue().ServeSent([](const Message& m) { return g_MainWindow.WndProc(m); });
    // The user's close of the window closes the dialog in it; other close
    // requests of the main window wait until the dialog ends.
    Message m;
    auto wanted = [](const Message& msg) {
      switch (msg.message) {
        case WM_CLOSE:
          return msg.lParam == kCloseByUser;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE:
        case WM_MOUSEWHEEL:
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_RBUTTONDOWN:
        case WM_PAINT:
        case WM_MOVE:
        case WM_SIZE:
        case WM_ACTIVATEAPP:
        case SdlWindowHost::TextInputMessage:
          return true;
        default:
          return false;
      }
    };
    // Typed text is taken where its message stands among the keys and
    // clicks: a BackSpace or a click that moves the caret in the middle of a
    // quick burst acts between the letters typed before and after it.
    if (m_host->Queue().TakePostedIf(m, wanted)) {
      if (m.message == SdlWindowHost::TextInputMessage) return TakeText(m.wParam, e);
      return Translate(m, e);
    }
    m_host->WaitEvents(ms);
    return false;
  }

  bool TakeText(std::intptr_t number, ui::UiEvent& e) {
    SdlWindowHost::TextEvent t;
    if (!m_sdl || !m_sdl->TakeTextEvent(number, t)) return false;
    e.type = t.composing ? ui::UiEvent::Composition : ui::UiEvent::Text;
    e.text = ui::InputToSjis(t.utf8);
    return true;
  }

  // A message of the window as the dialog's event; false when it is none
  // (the message is served or dropped here).
  static bool Translate(const Message& m, ui::UiEvent& e) {
    switch (m.message) {
      case WM_LBUTTONDOWN: return Pointer(m, ui::UiEvent::Click, e);
      case WM_LBUTTONDBLCLK: return Pointer(m, ui::UiEvent::DoubleClick, e);
      case WM_LBUTTONUP: return Pointer(m, ui::UiEvent::ButtonUp, e);
      case WM_MOUSEMOVE: return Pointer(m, ui::UiEvent::Drag, e);
      case WM_MOUSEWHEEL:
        e.type = ui::UiEvent::Wheel;
        e.wheel = static_cast<int>(m.wParam) / 120;
        return e.wheel != 0;
      case WM_CLOSE:
        e.type = ui::UiEvent::WindowClose;
        return true;
      case WM_KEYDOWN:
        e.type = ui::UiEvent::Key;
        e.key = static_cast<int>(m.wParam);
        return true;
      case WM_KEYUP:
        e.type = ui::UiEvent::KeyUp;
        e.key = static_cast<int>(m.wParam);
        return true;
      case WM_RBUTTONDOWN:
      case WM_PAINT:
      case WM_MOVE:
      case WM_SIZE:
      case WM_ACTIVATEAPP:
      default:
        // The main window's own; it is disabled meanwhile: it drops the
        // zoom click.
        g_MainWindow.WndProc(m);
        return false;
    }
  }

  // A pointer message: the point is in the low and high words of lParam.
  static bool Pointer(const Message& m, ui::UiEvent::Type type, ui::UiEvent& e) {
    e.type = type;
    e.x = static_cast<std::int16_t>(m.lParam & 0xFFFF);
    e.y = static_cast<std::int16_t>((m.lParam >> 16) & 0xFFFF);
    return true;
  }

  video::Frame Background() override {
    // A dialog over another one is drawn over what that one shows.
    video::Frame f = m_dialogs > 0 ? m_shown : m_sdl ? m_sdl->LastFrame() : LastHeadlessFrame();
    if (f.width != ui::kScreenWidth || f.height != ui::kScreenHeight) {
      f.width = ui::kScreenWidth;
      f.height = ui::kScreenHeight;
      f.argb.assign(std::size_t(f.width) * f.height, 0xFF000000u);
    }
    return f;
  }

  void DialogOnScreen(bool on) override {
    m_dialogs = std::max(0, m_dialogs + (on ? 1 : -1));
    if (m_sdl) m_sdl->HoldHandedFrames(on);
  }

  void Present(const video::Frame& frame) override {
    if (m_dialogs > 0) m_shown = frame;
    video::Frame shown = frame;  // a presenter may keep the pixels it is given
    if (m_sdl) {
      m_sdl->Show(shown, false);
      m_sdl->PumpEvents();
    } else {
      video::CurrentPresenter().Show(shown, false);
    }
  }

  void SetTextInput(bool on) override {
    if (m_sdl) m_sdl->SetTextInput(on);
  }

  void WarpPointer(int x, int y) override {
    if (m_sdl) m_sdl->WarpPointer(x, y);
  }

 private:
  WindowHost* m_host;
  SdlWindowHost* m_sdl;
  int m_dialogs = 0;      // dialogs on the screen
  video::Frame m_shown;   // what the last of them showed
};

std::unique_ptr<ShellModalHost> g_modalHost;

}  // namespace

void InstallDialogHost(WindowHost* host, SdlWindowHost* sdl) {
  ui::SetModalHost(nullptr);
  if (sdl) sdl->SetBoxHandler({});
  ui::SetFileBrowserLauncher({});
  g_modalHost.reset();
  if (!host) return;
  g_modalHost = std::make_unique<ShellModalHost>(host, sdl);
  ui::SetModalHost(g_modalHost.get());
  // Every box once the window exists is one of ours (the full-screen one included).
  // With a real window the file browser starts; headless it is only recorded.
  // The launcher owns its spawner: replacing it (here, or when the host is
  // taken down) ends the spawner's helpers with it.
  if (sdl) {
    ui::SetFileBrowserLauncher([spawner = std::make_shared<ui::FileBrowserSpawner>()](
                                   const std::vector<std::vector<std::string>>& commands,
                                   const std::string& sjisWhat) { return spawner->Launch(commands, sjisWhat); });
  }
  if (sdl) {
    sdl->SetBoxHandler([](const std::string& text, const std::string& caption, std::uint32_t type) {
      return ui::ShowMessageBox(text, caption, type);
    });
  }
}

bool LoadUiScriptFile(const std::string& utf8Path, std::string* error) {
  auto script = std::make_shared<ui::UiScript>();
  if (!script->Load(utf8Path, error)) return false;
  ui::SetUiScript(script);
  return true;
}

bool ReportUnusedUiScript() {
  ui::UiScript* s = ui::CurrentUiScript();
  if (!s || s->Empty()) return true;
  ui::RecordScriptFailure(std::to_string(s->Size()) + " step(s) left, first for dialog " +
                          std::to_string(s->Front().dialog));
  return false;
}

void WarpDialogPointer(int x, int y) { ui::CurrentModalHost().WarpPointer(x, y); }

#include "platform/sdl/sdl_host.h"

#include "platform/video/sdl_presenter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "platform/joystick.h"
#include "platform/sdl_api/sdl_api.h"
#include "platform/key_state.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/x11_connection.h"
#include "platform/text.h"
#include "platform/thread_queue.h"

namespace platform {
using sdl_api::Sdl;
namespace {

struct BoxRequest {
  std::string text, caption;  // Shift-JIS
  std::uint32_t type = 0;
  int result = IDOK;
  bool done = false;
};

// The answer of a box nobody can answer (Cancel, No, OK).
int UnansweredBox(std::uint32_t type) {
  return (type & 0xF) == MB_OK ? IDOK : ((type & 0xF) == MB_YESNO ? IDNO : IDCANCEL);
}

int RunBox(SDL_Window* owner, const std::string& text, const std::string& caption, std::uint32_t type) {
  std::vector<SDL_MessageBoxButtonData> buttons;
  switch (type & 0xF) {
    case MB_YESNO:
      // Without a Cancel button Escape answers nothing: the box stays open
      // (a held Escape that asked the question must not answer it too).
      buttons = {{0, IDNO, "No"}, {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"}};
      break;
    case MB_YESNOCANCEL:
      buttons = {{SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"},
                 {0, IDNO, "No"},
                 {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"}};
      break;
    case MB_OKCANCEL:
      buttons = {{SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"},
                 {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"}};
      break;
    default:
      buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"}};
      break;
  }
  Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
  if ((type & 0xF0) == MB_ICONERROR) flags = SDL_MESSAGEBOX_ERROR;
  if ((type & 0xF0) == MB_ICONWARNING) flags = SDL_MESSAGEBOX_WARNING;
  SDL_MessageBoxData data{flags, owner, caption.c_str(), text.c_str(), static_cast<int>(buttons.size()),
                          buttons.data(), nullptr};
  int pressed = -1;
  if (Sdl().SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0) return UnansweredBox(type);
  return pressed;
}

}  // namespace

struct SdlWindowHost::Impl {
  // The display went away: no SDL call reaches the window system any more.
  std::atomic<bool> lost{false};
  bool lostHandlerRunning = false;
  std::function<void()> lostHandler;
  // What the window system last told (read again while it is there).
  std::uint64_t nativeId = 0;
  int borderTop = 0, borderLeft = 0, borderBottom = 0, borderRight = 0;
  Rect screen{0, 0, 640, 480}, work{0, 0, 640, 480};
  int depth = 32, refresh = 60;
  bool Live() const { return sdlStarted && !lost.load(); }
  void ReadBorders() {
    if (window && Live()) Sdl().SDL_GetWindowBordersSize(window, &borderTop, &borderLeft, &borderBottom, &borderRight);
  }

  bool assumeActive = false;
  bool sdlStarted = false;
  // The game has given the main window its title.
  bool titled = false;
  std::thread::id uiThread;
  SDL_Window* window = nullptr;
  // The back buffer's size: the picture the window shows stretched.
  int pictureWidth = 640, pictureHeight = 480;
  // Draws the frames into the window (its own renderer; the window stays ours).
  video::SdlPresenter presenter;

  // A point of the window as the back buffer's pixel under it, packed as a
  // mouse message carries it (low word x, high word y, each signed).
  std::intptr_t PicturePoint(int x, int y) const {
    int px = x, py = y;
    if (window)
      video::OutputToPicture(video::WindowPictureArea(window, pictureWidth, pictureHeight), pictureWidth,
                             pictureHeight, x, y, &px, &py);
    return static_cast<std::intptr_t>(px & 0xFFFF) | (static_cast<std::intptr_t>(py & 0xFFFF) << 16);
  }
  bool capture = false;
  Uint32 wakeEvent = 0;
  std::vector<SDL_Joystick*> joysticks;
  // The codes each held key set when it went down: its release clears
  // those, whatever Num Lock or the layout became meanwhile.
  std::array<KeyCodes, SDL_NUM_SCANCODES> heldKeys{};

  KeyCodes CodesOf(const SDL_Keysym& ks) const {
    KeyLayout layout;
    layout.numLock = (ks.mod & KMOD_NUM) != 0;
    layout.japanese = IsJapaneseLayout(Sdl().SDL_GetKeyFromScancode(SDL_SCANCODE_LEFTBRACKET),
                                       Sdl().SDL_GetKeyFromScancode(SDL_SCANCODE_APOSTROPHE));
    return VirtualKeysOf(ks.scancode, ks.sym, layout);
  }
  void ReleaseAllKeys() {
    for (auto& k : heldKeys) k = KeyCodes{};
    ClearKeys();
  }

  // The pointer's wanted visibility (-1 unchanged), applied by the UI thread.
  std::atomic<int> pointerWanted{-1};
  void ApplyPointer() {
    const int want = pointerWanted.exchange(-1);
    if (want >= 0 && Live()) Sdl().SDL_ShowCursor(want ? SDL_ENABLE : SDL_DISABLE);
  }

  mutable std::mutex frameMutex;
  video::Frame lastFrame;
  bool textInput = false;
  std::deque<TextEvent> texts;
  std::intptr_t textNumber = 0;  // of the last text kept
  BoxHandler boxHandler;

  int Box(const std::string& sjisText, const std::string& sjisCaption, std::uint32_t type) {
    if (lost.load()) return UnansweredBox(type);
    if (!boxHandler) return RunBox(window, SjisToUtf8(sjisText), SjisToUtf8(sjisCaption), type);
    if (window) {
      // A box while the main window is still hidden (a start that fails
      // before the game shows it) shows the window: a box in a window
      // nobody sees could never be answered.
      if (Sdl().SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN) {
        if (!titled) Sdl().SDL_SetWindowTitle(window, SjisToUtf8(sjisCaption).c_str());
        Sdl().SDL_ShowWindow(window);
        Sdl().SDL_RaiseWindow(window);
      }
      return boxHandler(sjisText, sjisCaption, type);
    }
    // Before the main window exists (the second start's question) the box
    // has a window of its own, titled with its caption, gone once answered.
    SDL_Window* own = Sdl().SDL_CreateWindow(SjisToUtf8(sjisCaption).c_str(), SDL_WINDOWPOS_CENTERED,
                                             SDL_WINDOWPOS_CENTERED, 640, 480, 0);
    if (!own) return RunBox(nullptr, SjisToUtf8(sjisText), SjisToUtf8(sjisCaption), type);
    if (!presenter.Attach(own, 640, 480, false)) {
      Sdl().SDL_DestroyWindow(own);
      return RunBox(nullptr, SjisToUtf8(sjisText), SjisToUtf8(sjisCaption), type);
    }
    Sdl().SDL_RaiseWindow(own);
    window = own;
    const int answer = boxHandler(sjisText, sjisCaption, type);
    presenter.Close();
    Sdl().SDL_DestroyWindow(own);
    window = nullptr;
    {
      // What the box showed is not the game's last frame.
      std::lock_guard lock(frameMutex);
      lastFrame = video::Frame{};
    }
    return answer;
  }

  std::mutex boxMutex;
  std::condition_variable boxCv;
  std::deque<std::shared_ptr<BoxRequest>> boxes;

  void Wake() {
    if (!Live() || !wakeEvent) return;
    SDL_Event e{};
    e.type = wakeEvent;
    Sdl().SDL_PushEvent(&e);
  }

  void OpenJoysticks() {
    for (auto* j : joysticks) Sdl().SDL_JoystickClose(j);
    joysticks.clear();
    int n = Sdl().SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) joysticks.push_back(Sdl().SDL_JoystickOpen(i));
  }

  void SnapshotJoysticks() {
    JoystickTable& table = Joysticks();
    table.SetCount(static_cast<int>(joysticks.size()));
    for (std::size_t i = 0; i < joysticks.size(); ++i) {
      SDL_Joystick* j = joysticks[i];
      if (!j || !Sdl().SDL_JoystickGetAttached(j)) {
        table.Remove(static_cast<int>(i));
        continue;
      }
      JoystickPos pos;
      pos.x = AxisToPos(Sdl().SDL_JoystickNumAxes(j) > 0 ? Sdl().SDL_JoystickGetAxis(j, 0) : 0);
      pos.y = AxisToPos(Sdl().SDL_JoystickNumAxes(j) > 1 ? Sdl().SDL_JoystickGetAxis(j, 1) : 0);
      int buttons = Sdl().SDL_JoystickNumButtons(j);
      for (int b = 0; b < buttons && b < 32; ++b) {
        if (Sdl().SDL_JoystickGetButton(j, b)) pos.buttons |= 1u << b;
      }
      JoystickCaps caps;
      caps.hasPov = Sdl().SDL_JoystickNumHats(j) > 0;
      if (caps.hasPov) {
        static constexpr struct {
          Uint8 hat;
          std::uint32_t angle;
        } kHat[] = {{SDL_HAT_UP, 0},         {SDL_HAT_RIGHTUP, 4500},  {SDL_HAT_RIGHT, 9000},
                    {SDL_HAT_RIGHTDOWN, 13500}, {SDL_HAT_DOWN, 18000}, {SDL_HAT_LEFTDOWN, 22500},
                    {SDL_HAT_LEFT, 27000},   {SDL_HAT_LEFTUP, 31500}};
        Uint8 h = Sdl().SDL_JoystickGetHat(j, 0);
        for (const auto& k : kHat) {
          if (h == k.hat) pos.pov = k.angle;
        }
      }
      table.Set(static_cast<int>(i), pos, caps);
    }
  }

  void ServeBoxes() {
    for (;;) {
      std::shared_ptr<BoxRequest> req;
      {
        std::lock_guard lock(boxMutex);
        if (boxes.empty()) return;
        req = boxes.front();
        boxes.pop_front();
      }
      int r = Box(req->text, req->caption, req->type);
      {
        std::lock_guard lock(boxMutex);
        req->result = r;
        req->done = true;
      }
      boxCv.notify_all();
    }
  }
};

SdlWindowHost::SdlWindowHost(bool assumeActive) : m(std::make_unique<Impl>()) {
  m->assumeActive = assumeActive;
  m->uiThread = std::this_thread::get_id();
}

namespace {
// The host whose window the X connection serves.
std::atomic<SdlWindowHost*> g_displayHost{nullptr};
}  // namespace

SdlWindowHost::~SdlWindowHost() {
  SdlWindowHost* self = this;
  g_displayHost.compare_exchange_strong(self, nullptr);
  if (m->lost.load()) return;
  DestroyMainWindow();
  for (auto* j : m->joysticks) Sdl().SDL_JoystickClose(j);
  m->joysticks.clear();
  if (m->sdlStarted) Sdl().SDL_Quit();
}

bool SdlWindowHost::Init(std::string* error) {
  if (!sdl_api::LoadSdl(error)) return false;
  Sdl().SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  Sdl().SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  Sdl().SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // The close button gives one close request (the window's), not a second
  // one for the program. SDL before 2.0.22 (or this hint set to 1 in the
  // environment) adds a quit request when the last window closes: PumpEvents
  // takes that as the same close.
  Sdl().SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // SIGTERM and SIGINT are the program's own (CloseOnQuitSignals): SDL keeps
  // its hands off them, whatever its version, and sends no quit request for
  // them.
  Sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (Sdl().SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_JOYSTICK) != 0) {
    if (error) *error = Sdl().SDL_GetError();
    return false;
  }
  m->sdlStarted = true;
  // Without a display SDL falls back to drivers that show nothing; a player
  // that nobody can see runs headless instead (unless asked for by name).
  const char* driver = Sdl().SDL_GetCurrentVideoDriver();
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      !(chosen && *chosen)) {
    if (error) *error = std::string("no display (SDL video driver ") + driver + ")";
    Sdl().SDL_Quit();
    m->sdlStarted = false;
    return false;
  }
  // A display that goes away ends the run through this host, not through
  // the X library's exit().
  if (std::strcmp(driver ? driver : "", "x11") == 0) {
    g_displayHost.store(this);
    std::string why;
    if (!WatchX11Connection(&SdlWindowHost::ConnectionLost, &why))
      std::fprintf(stderr, "morvane-player: %s: a display that goes away ends the player at once\n", why.c_str());
  }
  // Text input runs only while a dialog's edit wants it.
  Sdl().SDL_StopTextInput();
  m->wakeEvent = Sdl().SDL_RegisterEvents(1);
  m->OpenJoysticks();
  return true;
}

int SdlWindowHost::MessageBox(WindowHandle, const std::string& text, const std::string& caption,
                              std::uint32_t type) {
  if (m->lost.load()) return UnansweredBox(type);
  const std::string& t = text;
  const std::string& c = caption;
  if (std::this_thread::get_id() == m->uiThread) return m->Box(t, c, type);
  // Another thread: the UI thread shows the box; a stop request ends the wait.
  auto req = std::make_shared<BoxRequest>();
  req->text = t;
  req->caption = c;
  req->type = type;
  {
    std::lock_guard lock(m->boxMutex);
    m->boxes.push_back(req);
  }
  m->Wake();
  std::unique_lock lock(m->boxMutex);
  while (!req->done) {
    if (StopRequested() || m->lost.load()) return (type & 0xF) == MB_OK ? IDOK : IDCANCEL;
    m->boxCv.wait_for(lock, std::chrono::milliseconds(5));
  }
  return req->result;
}

bool SdlWindowHost::CreateMainWindow(int clientWidth, int clientHeight) {
  ReopenQueue();
  m->titled = false;
  m->window = Sdl().SDL_CreateWindow("", 100, 100, clientWidth, clientHeight, SDL_WINDOW_HIDDEN);
  if (!m->window) return false;
  m->pictureWidth = clientWidth;
  m->pictureHeight = clientHeight;
  // The frame's pacing is the game's: the renderer does not wait for the display.
  std::string why;
  if (!m->presenter.Attach(m->window, clientWidth, clientHeight, false, &why)) {
    Sdl().SDL_DestroyWindow(m->window);
    m->window = nullptr;
    return false;
  }
  m->presenter.EnableCapture(m->capture);
  m->nativeId = 0;
  m->nativeId = NativeId();
  return true;
}

void SdlWindowHost::DestroyMainWindow() {
  if (m->lost.load()) {
    // Nothing can be shown or taken down any more.
    m->presenter.Close();
    m->window = nullptr;
    return;
  }
  // The last frame handed over is shown (and captured) before the window goes.
  m->presenter.PresentPending();
  m->presenter.Close();
  if (m->window) Sdl().SDL_DestroyWindow(m->window);
  m->window = nullptr;
}

bool SdlWindowHost::HasWindow() const { return m->window != nullptr; }

std::uint64_t SdlWindowHost::NativeId() const {
  if (!m->window) return 0;
  if (m->nativeId || m->lost.load()) return m->nativeId;
  SDL_SysWMinfo info{};
  // The older of the headers' version and the library's: an SDL older than
  // the headers refuses a newer version (the X11 part of the answer is laid
  // out alike in every version).
  SDL_VERSION(&info.version);
  const SDL_version loaded = sdl_api::LoadedSdlVersion();
  if (SDL_VERSIONNUM(loaded.major, loaded.minor, loaded.patch) <
      SDL_VERSIONNUM(info.version.major, info.version.minor, info.version.patch))
    info.version = loaded;
  if (!Sdl().SDL_GetWindowWMInfo(m->window, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (info.subsystem == SDL_SYSWM_X11) return static_cast<std::uint64_t>(info.info.x11.window);
#endif
  return 0;
}

void SdlWindowHost::SetTitle(const std::string& sjis) {
  if (!m->window || !m->Live()) return;
  Sdl().SDL_SetWindowTitle(m->window, SjisToUtf8(sjis).c_str());
  m->titled = true;
}

void SdlWindowHost::Hide() {
  if (m->window && m->Live()) Sdl().SDL_HideWindow(m->window);
}

void SdlWindowHost::Show(ShowMode mode) {
  if (!m->window || !m->Live()) return;
  Sdl().SDL_ShowWindow(m->window);
  if (mode == ShowMode::Maximised) Sdl().SDL_MaximizeWindow(m->window);
  if (mode == ShowMode::FullScreen) Sdl().SDL_SetWindowFullscreen(m->window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  Sdl().SDL_RaiseWindow(m->window);
  if (m->assumeActive) m_queue.Post({MainWindowHandle, WM_ACTIVATEAPP, 1, 0});
}

Rect SdlWindowHost::ScreenRect() {
  if (!m->Live()) return m->screen;
  SDL_Rect r{0, 0, 640, 480};
  Sdl().SDL_GetDisplayBounds(0, &r);
  return m->screen = {r.x, r.y, r.x + r.w, r.y + r.h};
}

Rect SdlWindowHost::WorkArea() {
  if (!m->Live()) return m->work;
  SDL_Rect r{0, 0, 640, 480};
  if (Sdl().SDL_GetDisplayUsableBounds(0, &r) != 0) Sdl().SDL_GetDisplayBounds(0, &r);
  return m->work = {r.x, r.y, r.x + r.w, r.y + r.h};
}

int SdlWindowHost::DesktopDepth() {
  if (!m->Live()) return m->depth;
  SDL_DisplayMode mode{};
  if (Sdl().SDL_GetDesktopDisplayMode(0, &mode) != 0) return m->depth = 32;
  int bits = SDL_BITSPERPIXEL(mode.format);
  // X displays of 24 bits keep 32-bit pixels.
  return m->depth = bits == 24 ? 32 : bits;
}

int SdlWindowHost::RefreshRate() {
  if (!m->Live()) return m->refresh;
  SDL_DisplayMode mode{};
  if (Sdl().SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.refresh_rate <= 0) return m->refresh = 60;
  return m->refresh = mode.refresh_rate;
}

Rect SdlWindowHost::ClientRect() {
  // SDL keeps the window's place and size itself: read after the display
  // went away, they are the last it was told.
  if (!m->window) return {};
  int x = 0, y = 0, w = 0, h = 0;
  Sdl().SDL_GetWindowPosition(m->window, &x, &y);
  Sdl().SDL_GetWindowSize(m->window, &w, &h);
  return {x, y, x + w, y + h};
}

Rect SdlWindowHost::WindowRect() {
  Rect c = ClientRect();
  // Older SDLs ask the window system for the frame: after the display went
  // away the frame is the last one read.
  m->ReadBorders();
  return {c.left - m->borderLeft, c.top - m->borderTop, c.right + m->borderRight, c.bottom + m->borderBottom};
}

void SdlWindowHost::SetWindowGeometry(int x, int y, int clientWidth, int clientHeight) {
  if (!m->window || !m->Live()) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  Sdl().SDL_GetWindowBordersSize(m->window, &top, &left, &bottom, &right);
  Sdl().SDL_SetWindowSize(m->window, clientWidth, clientHeight);
  Sdl().SDL_SetWindowPosition(m->window, x + left, y + top);
}

bool SdlWindowHost::IsMaximised() { return m->window && (Sdl().SDL_GetWindowFlags(m->window) & SDL_WINDOW_MAXIMIZED); }
bool SdlWindowHost::IsMinimised() { return m->window && (Sdl().SDL_GetWindowFlags(m->window) & SDL_WINDOW_MINIMIZED); }

void SdlWindowHost::Restore() {
  if (m->window && m->Live()) Sdl().SDL_RestoreWindow(m->window);
}

void SdlWindowHost::AddSizingBorder() {
  if (m->window && m->Live()) Sdl().SDL_SetWindowResizable(m->window, SDL_TRUE);
}

void SdlWindowHost::ShowPointer(bool show) {
  m->pointerWanted.store(show ? 1 : 0);
  if (std::this_thread::get_id() == m->uiThread)
    m->ApplyPointer();
  else
    m->Wake();
}

void SdlWindowHost::PumpEvents() {
  if (m->lost.load()) {
    // Another thread met the display's loss: the end is this thread's (it
    // runs already when a dialog of the end turns here).
    EndOnLostDisplay();
    PostSignalClose();
    m->ServeBoxes();
    return;
  }
  PostSignalClose();
  m->ApplyPointer();
  m->ServeBoxes();
  SDL_Event e;
  auto post = [&](std::uint32_t msg, std::intptr_t w = 0, std::intptr_t l = 0) {
    m_queue.Post({MainWindowHandle, msg, w, l});
  };
  bool redraw = false;
  // A window's close seen in this turn: a quit request after it is the same close.
  bool closed = false;
  while (Sdl().SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        // SDL's own signal handlers are off (see Init): this is the user's
        // close of the last window (SDL before 2.0.22 adds it to the
        // window's own close) or of the program by the desktop.
        if (!closed) post(WM_CLOSE, 0, kCloseByUser);
        closed = false;
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            post(WM_CLOSE, 0, kCloseByUser);
            closed = true;
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: post(WM_ACTIVATEAPP, 1); break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            m->ReleaseAllKeys();
            if (!m->assumeActive) post(WM_ACTIVATEAPP, 0);
            break;
          case SDL_WINDOWEVENT_MOVED: post(WM_MOVE); break;
          case SDL_WINDOWEVENT_SIZE_CHANGED: post(WM_SIZE); redraw = true; break;
          case SDL_WINDOWEVENT_EXPOSED: post(WM_PAINT); redraw = true; break;
          default: break;
        }
        break;
      case SDL_KEYDOWN: {
        const SDL_Scancode sc = e.key.keysym.scancode;
        if (sc < 0 || sc >= SDL_NUM_SCANCODES) break;
        // Keys of no known position share no slot: each names its own codes.
        KeyCodes unplaced;
        KeyCodes& held = sc == SDL_SCANCODE_UNKNOWN ? unplaced : m->heldKeys[sc];
        if (held.count == 0) held = m->CodesOf(e.key.keysym);
        for (int i = 0; i < held.count; ++i) SetKeyDown(held.codes[i], true);
        if (held.count > 0) post(WM_KEYDOWN, MessageKeyOf(held.codes[0]));
        break;
      }
      case SDL_KEYUP: {
        const SDL_Scancode sc = e.key.keysym.scancode;
        if (sc < 0 || sc >= SDL_NUM_SCANCODES) break;
        KeyCodes held = sc == SDL_SCANCODE_UNKNOWN ? KeyCodes{} : m->heldKeys[sc];
        if (held.count == 0) held = m->CodesOf(e.key.keysym);
        m->heldKeys[sc] = KeyCodes{};
        for (int i = 0; i < held.count; ++i) SetKeyDown(held.codes[i], false);
        if (held.count > 0) post(WM_KEYUP, MessageKeyOf(held.codes[0]));
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // The side buttons have codes of their own too: a key
        // configuration can name them as it names any key.
        int vk = e.button.button == SDL_BUTTON_LEFT ? VK_LBUTTON
                 : e.button.button == SDL_BUTTON_RIGHT ? VK_RBUTTON
                 : e.button.button == SDL_BUTTON_MIDDLE ? VK_MBUTTON
                 : e.button.button == SDL_BUTTON_X1 ? VK_XBUTTON1
                 : e.button.button == SDL_BUTTON_X2 ? VK_XBUTTON2
                                                     : -1;
        if (vk >= 0) SetKeyDown(vk, down);
        const std::intptr_t pos = m->PicturePoint(e.button.x, e.button.y);
        if (down && vk == VK_RBUTTON) post(WM_RBUTTONDOWN, 0, pos);
        // Every second press of a quick run is a double-click.
        if (down && vk == VK_LBUTTON) post(e.button.clicks % 2 == 0 ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, 0, pos);
        if (!down && vk == VK_LBUTTON) post(WM_LBUTTONUP, 0, pos);
        break;
      }
      case SDL_MOUSEMOTION:
        // Only drags (a dialog's scroll bar) need the pointer's way.
        if (e.motion.state & SDL_BUTTON_LMASK)
          post(WM_MOUSEMOVE, 1, m->PicturePoint(e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEWHEEL: {
        const int turn = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (turn != 0) post(WM_MOUSEWHEEL, turn * 120);
        break;
      }
      case SDL_TEXTINPUT:
      case SDL_TEXTEDITING:
        if (m->textInput) {
          const bool composing = e.type == SDL_TEXTEDITING;
          m->texts.push_back({composing, composing ? e.edit.text : e.text.text, ++m->textNumber});
          post(TextInputMessage, m->textNumber);
        }
        break;
      case SDL_JOYDEVICEADDED:
      case SDL_JOYDEVICEREMOVED:
        m->OpenJoysticks();
        break;
      default:
        break;
    }
  }
  m->SnapshotJoysticks();
  // The frame as it is now, for the window's place should the display go.
  if (redraw) m->ReadBorders();
  if (!m->presenter.PresentPending() && redraw) m->presenter.Redraw();
  m->ServeBoxes();
}

void SdlWindowHost::WaitEvents(int ms) {
  if (m->lost.load()) {
    m_queue.WaitFor(ms);
    return;
  }
  // Messages already queued do not end the wait: a modal loop leaves those
  // it does not take (a close that waits for the dialog) in the queue, and
  // would otherwise turn round without rest until the dialog ends.
  Sdl().SDL_WaitEventTimeout(nullptr, ms);
}

void SdlWindowHost::Show(video::Frame& frame, bool vsync) {
  {
    std::lock_guard lock(m->frameMutex);
    m->lastFrame = frame;
  }
  // The presenter draws at once on the UI thread; from another thread it
  // hands the frame over and wakes the UI loop with its own event.
  m->presenter.Show(frame, vsync);
}

void SdlWindowHost::EnableCapture(bool on) {
  m->capture = on;
  m->presenter.EnableCapture(on);
}

video::Frame SdlWindowHost::CapturedFrame() const { return m->presenter.CapturedFrame(); }

void SdlWindowHost::HoldHandedFrames(bool hold) { m->presenter.HoldHandedFrames(hold); }

video::Frame SdlWindowHost::LastFrame() const {
  std::lock_guard lock(m->frameMutex);
  return m->lastFrame;
}

void SdlWindowHost::SetTextInput(bool on) {
  m->textInput = on;
  m->texts.clear();
  if (!m->Live()) return;
  if (on) {
    Sdl().SDL_StartTextInput();
  } else {
    Sdl().SDL_StopTextInput();
  }
}

bool SdlWindowHost::TakeTextEvent(std::intptr_t number, TextEvent& out) {
  // Texts whose messages went elsewhere are dropped with them.
  while (!m->texts.empty() && m->texts.front().number < number) m->texts.pop_front();
  if (m->texts.empty() || m->texts.front().number != number) return false;
  out = std::move(m->texts.front());
  m->texts.pop_front();
  return true;
}

void SdlWindowHost::WarpPointer(int x, int y) {
  if (!m->window || !m->Live()) return;
  int wx = x, wy = y;
  video::PictureToOutput(video::WindowPictureArea(m->window, m->pictureWidth, m->pictureHeight), m->pictureWidth,
                         m->pictureHeight, x, y, &wx, &wy);
  Sdl().SDL_WarpMouseInWindow(m->window, wx, wy);
}

void SdlWindowHost::SetBoxHandler(BoxHandler handler) { m->boxHandler = std::move(handler); }

void SdlWindowHost::SetDisplayLostHandler(std::function<void()> handler) { m->lostHandler = std::move(handler); }

bool SdlWindowHost::DisplayLost() const { return m->lost.load(); }

void SdlWindowHost::ConnectionLost() {
  SdlWindowHost* self = g_displayHost.load();
  if (!self) return;
  self->m->lost.store(true);
  self->m->presenter.Abandon();
  if (std::this_thread::get_id() != self->m->uiThread) {
    // The UI thread ends the run at its next turn; this thread (held by the
    // X library, which must not get control back) waits for that end.
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  self->EndOnLostDisplay();
}

void SdlWindowHost::EndOnLostDisplay() {
  // A second break met while the end runs ends the process at once.
  if (m->lostHandlerRunning) return;
  m->lostHandlerRunning = true;
  if (m->lostHandler) m->lostHandler();
  std::fprintf(stderr, "morvane-player: the display went away\n");
  std::fflush(nullptr);
  ::_exit(1);
}

}  // namespace platform

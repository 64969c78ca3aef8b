// "user_data\Window.dat" on hostile bytes: loaded and used as start-up uses
// it, the main window placed from it on a headless screen. The first input
// byte picks the window mode (1: sizes in whole multiples of 640 x 480, 2:
// freely sized), the work area and the window's frame; the rest is the file
// as it stands. Whatever the file says, the window ends up inside the work
// area at a size the screen can hold (checked: a placement outside aborts).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tests/support/desktop_host.h"
#include "shell/boot_records.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "shell/system_ini.h"

namespace {

std::vector<std::uint8_t> Encoded(int x, int y, int w, int h, int maximised) {
  WindowPlacement p;
  p.m_nX = x;
  p.m_nY = y;
  p.m_nWidth = w;
  p.m_nHeight = h;
  p.m_bMaximised = maximised;
  return fuzzkit::RecordFileBytes(p);
}

std::vector<std::uint8_t> Picked(std::uint8_t pick, std::vector<std::uint8_t> file) {
  file.insert(file.begin(), pick);
  return file;
}

}  // namespace

std::vector<fuzzkit::Seed> fuzzkit::TargetSeeds() {
  fuzzkit::Init();
  auto cut = Encoded(100, 80, 1280, 960, 0);
  cut.resize(10);
  return {
      {"whole.dat", Picked(0x00, Encoded(100, 80, 1280, 960, 0))},
      {"free.dat", Picked(0x01, Encoded(30, 40, 1000, 750, 1))},
      {"huge.dat", Picked(0x02, Encoded(0x7FFFFFFF, -1, 640 * 4000, 480 * 4000, 0))},
      {"cut.dat", Picked(0x03, cut)},
  };
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzkit::Init();
  static testkit::DesktopHost* host = [] {
    static testkit::DesktopHost h(1920, 1080, 32);
    h.CreateMainWindow(640, 480);
    g_MainWindow.Attach(&h);
    return &h;
  }();
  const std::uint8_t pick = size > 0 ? data[0] : 0;
  g_SystemSettings.windowMode = (pick & 1) ? 2 : 1;
  // Work areas from smaller than one 640 x 480 window to a large desktop.
  static const platform::Rect kWork[4] = {{0, 0, 1920, 1040}, {0, 0, 600, 400}, {100, 50, 3940, 2210}, {0, 0, 1366, 738}};
  const platform::Rect work = kWork[(pick >> 1) & 3];
  host->SetWorkArea(work);
  const int inset = (pick >> 3) & 7;
  host->SetFrameInsets(inset, inset * 4, inset, inset);
  host->SetWindowGeometry(work.left, work.top, 640, 480);
  const std::string path = fuzzkit::WriteInput(size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0, "Window.dat");
  g_WindowPlacement = WindowPlacement();
  WindowPlacement::SetScreenLimits(work.right, work.bottom);
  PlaceMainWindow(g_WindowPlacement.Load(path.c_str()));
  const platform::Rect client = host->ClientRect();
  const platform::Rect outer = host->WindowRect();
  // The window is never larger than the work area allows (a 640 x 480 window
  // at the least) and never placed left of or above it.
  if (client.Width() <= 0 || client.Height() <= 0) std::abort();
  if (client.Width() > std::max(work.Width(), 640) || client.Height() > std::max(work.Height(), 480)) std::abort();
  if (outer.left < work.left || outer.top < work.top) std::abort();
  fuzzkit::Reset();
  return 0;
}

/*
 * Keeps the game's frame clocks as file-scope atomics that each function reads and advances. They
 * hold a stopwatch (TimerReset sets its start, TimerElapsed and GetFrameTime measure from it), a
 * call counter, a one-second frame-rate window, and three pacers, each starting its own schedule
 * on its first call. FramePacer works on a copy of the graphics hooks that SetFramePacerHooks
 * installs. ResetFrameTiming returns every clock and counter, but not the hooks, to its starting
 * state.
 */
#include "core/timing.h"

#include <atomic>
#include <mutex>

#include "core/report.h"
#include "platform/clock.h"

namespace {

// Pacing runs on one thread at a time (the game thread or a wait thread's
// nested frame loop while the game thread waits), so relaxed atomics suffice.
std::atomic<std::uint32_t> g_frameStart{0};
// Starts at 1, so GetFrameTime(false) before any measuring answers 1.
std::atomic<std::uint32_t> g_frameTime{1};
std::atomic<unsigned> g_tickCounter{0};

std::atomic<bool> g_fpsStarted{false};
std::atomic<std::uint32_t> g_fpsWindowStart{0};
std::atomic<int> g_fpsCalls{0};
std::atomic<int> g_fpsLast{0};

std::atomic<bool> g_dueStarted{false};
std::atomic<std::uint32_t> g_nextDue{0};

std::atomic<bool> g_secondStarted{false};
std::atomic<std::uint32_t> g_secondStart{0};
std::atomic<unsigned> g_secondFrames{0};
std::atomic<std::uint32_t> g_lastSecondMs{0};
std::atomic<unsigned> g_lastSecondFrames{0};

std::atomic<bool> g_scheduleStarted{false};
std::atomic<std::uint32_t> g_scheduleStart{0};
std::atomic<unsigned> g_scheduleFrames{0};
std::atomic<unsigned> g_scheduleFps{0};

std::mutex g_hooksMutex;
// Function-local, so the hooks exist at first use; every read and write of them here holds
// g_hooksMutex.
FramePacerHooks& Hooks() {
  static FramePacerHooks hooks;
  return hooks;
}

}  // namespace

std::uint32_t TimerReset() {
  std::uint32_t now = platform::NowMs();
  g_frameStart.store(now);
  return now;
}

std::uint32_t TimerStart() { return TimerReset(); }

std::uint32_t TimerElapsed(bool bRestart) {
  std::uint32_t now = platform::NowMs();
  std::uint32_t elapsed = now - g_frameStart.load();
  if (bRestart) g_frameStart.store(now);
  return elapsed;
}

std::uint32_t GetFrameTime(bool bMeasure) {
  if (bMeasure) g_frameTime.store(platform::NowMs() - g_frameStart.load());
  return g_frameTime.load();
}

// Example with n = 3: counting calls answer false, false, true, and the fourth counts from 1
// again. With n of 0 or 1, every counting call answers true.
bool FrameCounter(int mode, unsigned n) {
  if (mode == 0) {
    g_tickCounter.store(0);
    return false;
  }
  if (mode == 2) return g_tickCounter.load() == 0;
  unsigned c = g_tickCounter.load() + 1;
  if (c < n) {
    g_tickCounter.store(c);
    return false;
  }
  g_tickCounter.store(0);
  return true;
}

int FpsCounter(bool bCount) {
  // The first call of any kind opens the window, so the first rate comes at least 1000 ms later.
  if (!g_fpsStarted.exchange(true)) g_fpsWindowStart.store(platform::NowMs());
  if (bCount) {
    std::uint32_t now = platform::NowMs();
    // The call that closes the window returns the count without adding itself, and the next window
    // starts from 0.
    if (now - g_fpsWindowStart.load() >= 1000u) {
      int rate = g_fpsCalls.load();
      g_fpsLast.store(rate);
      g_fpsWindowStart.store(now);
      g_fpsCalls.store(0);
      return rate;
    }
    g_fpsCalls.fetch_add(1);
  }
  return g_fpsLast.load();
}

bool IsFrameTime(unsigned fps) {
  // The first call sets the deadline to now, so it always answers true.
  if (!g_dueStarted.exchange(true)) g_nextDue.store(platform::NowMs());
  std::uint32_t now = platform::NowMs();
  if (fps == 0) return true;
  // Signed difference: a deadline set just before the clock wraps is still
  // in the past a moment after it.
  if (static_cast<std::int32_t>(now - g_nextDue.load()) < 0) return false;
  // Integer step: fps 60 gives 16 ms, about 62 frames a second. Above 1000 fps the step is 0, and
  // every call is due.
  g_nextDue.store(now + 1000u / fps);
  return true;
}

bool FramePacer(unsigned fps, bool show, const void* glyphSheet) {
  FramePacerHooks hooks;
  {
    // The hooks are copied under the lock and called outside it, so installing new hooks does not
    // wait for a drawing in progress.
    std::lock_guard lock(g_hooksMutex);
    hooks = Hooks();
  }
  if (!hooks.direct3dActive || !hooks.direct3dActive() || fps == 0) return true;
  if (!g_secondStarted.exchange(true)) g_secondStart.store(platform::NowMs());
  std::uint32_t now = platform::NowMs();
  std::uint32_t elapsed = now - g_secondStart.load();
  // Frame k is due k * 1000 / fps after the second's start, and frame 0 is due at once. With fps
  // 60, frame 3 is due at 50 ms.
  double due = static_cast<double>(g_secondFrames.load()) * 1000.0 / static_cast<double>(fps);
  if (due > static_cast<double>(elapsed)) return false;
  unsigned frames = g_secondFrames.load() + 1;
  // The fps-th frame closes the second: its length and frame count are kept for the figures, and
  // the next second starts at this frame.
  if (frames >= fps) {
    g_lastSecondMs.store(elapsed);
    g_lastSecondFrames.store(frames);
    g_secondFrames.store(0);
    g_secondStart.store(now);
  } else {
    g_secondFrames.store(frames);
  }
  if (show && glyphSheet && hooks.drawText) {
    std::uint32_t ms = g_lastSecondMs.load();
    // Frames over the last second's length: 60 frames in 1000 ms give 60. Before any second has
    // closed the length is 0, and so is the average.
    unsigned average = ms ? static_cast<unsigned>(g_lastSecondFrames.load() * 1000ull / ms) : 0u;
    std::string text = Format("FPS-Ave %u(%u)\ndwTime_OneSec %u\nnFrameCt_OneSec %u", average, fps,
                              static_cast<unsigned>(ms), g_secondFrames.load());
    hooks.drawText(glyphSheet, 0, 16, text);
  }
  return true;
}

bool FrameTimeDue(unsigned fps) {
  if (fps == 0) return true;
  const std::uint32_t now = platform::NowMs();
  if (!g_scheduleStarted.exchange(true) || g_scheduleFps.load() != fps) {
    g_scheduleFps.store(fps);
    g_scheduleStart.store(now);
    g_scheduleFrames.store(0);
  }
  // Frame 0 of a second is the one released at its start: the wait is for
  // the frames after it.
  const unsigned next = g_scheduleFrames.load() + 1;
  // The frame waited for is next, not the current count. With fps 50 the first true comes 20 ms
  // after the start, and the fiftieth, near 1000 ms, starts the next second at that moment.
  const double due = static_cast<double>(next) * 1000.0 / static_cast<double>(fps);
  if (due > static_cast<double>(now - g_scheduleStart.load())) return false;
  if (next >= fps) {
    g_scheduleFrames.store(0);
    g_scheduleStart.store(now);
  } else {
    g_scheduleFrames.store(next);
  }
  return true;
}

void SetFramePacerHooks(FramePacerHooks hooks) {
  std::lock_guard lock(g_hooksMutex);
  Hooks() = std::move(hooks);
}

void ResetFrameTiming() {
  g_frameStart.store(0);
  g_frameTime.store(1);
  g_tickCounter.store(0);
  g_fpsStarted.store(false);
  g_fpsWindowStart.store(0);
  g_fpsCalls.store(0);
  g_fpsLast.store(0);
  g_dueStarted.store(false);
  g_nextDue.store(0);
  g_secondStarted.store(false);
  g_secondStart.store(0);
  g_secondFrames.store(0);
  g_lastSecondMs.store(0);
  g_lastSecondFrames.store(0);
  g_scheduleStarted.store(false);
  g_scheduleStart.store(0);
  g_scheduleFrames.store(0);
  g_scheduleFps.store(0);
}

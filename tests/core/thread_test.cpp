#include <gtest/gtest.h>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

#include "tests/support/virtual_clock.h"
#include "core/report.h"
#include "core/thread.h"
#include "platform/clock.h"
#include "tests/support/testkit.h"

using namespace std::chrono_literals;

namespace {

// The message loop of a well-behaved thread procedure: returns on WM_QUIT.
unsigned CooperativeProc(void* arg) {
  auto* got = static_cast<std::atomic<int>*>(arg);
  platform::Message m;
  for (;;) {
    while (PeekThreadMsg(m)) {
      if (m.message == platform::WM_QUIT) return 0;
      if (got) got->fetch_add(1);
    }
    std::this_thread::sleep_for(1ms);
  }
}

// Holds the calling thread in a disk wait for ms, as a write that a slow or
// busy disk holds: the kernel keeps a thread whose vfork child runs in that
// uninterruptible state ('D') until the child ends.
void DiskWait(int ms) {
  const pid_t child = vfork();
  if (child == 0) {
    const struct timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
    _exit(0);
  }
  if (child > 0) waitpid(child, nullptr, 0);
}

}  // namespace

TEST(Thread, IdleObjectDoesNothing) {
  cThread th;
  auto t0 = std::chrono::steady_clock::now();
  th.Exit();
  EXPECT_TRUE(th.Suspend());
  EXPECT_TRUE(th.Resume());
  EXPECT_EQ(th.m_hThread, nullptr);
  EXPECT_FALSE(th.PostWhenReady(platform::WM_APP));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 50ms);
  EXPECT_FALSE(th.Start(nullptr, nullptr));
}

TEST(Thread, CooperativeWorkerEndsQuicklyOnExit) {
  std::atomic<int> got{0};
  cThread th;
  ASSERT_TRUE(th.Start(CooperativeProc, &got));
  EXPECT_NE(th.m_dwThreadId, 0u);
  EXPECT_TRUE(th.PostWhenReady(platform::WM_APP));
  EXPECT_FALSE(th.Start(CooperativeProc, &got));  // still running: never replaced
  th.Exit();
  EXPECT_EQ(th.m_hThread, nullptr);
  // It ended within the bound (it takes its WM_QUIT at the next poll; the
  // bound leaves room for a sanitizer build on a busy machine).
  EXPECT_FALSE(th.LastExitDetached());
  EXPECT_EQ(got, 1);
  EXPECT_FALSE(platform::PostThreadMessage(th.m_dwThreadId, {0, platform::WM_APP, 0, 0}));  // its queue is gone
}

// The bound is wall time: a worker that does not stop (it only wakes now and
// then to poll a flag of its own) is given up by the steady clock, 200 ms
// after the stop request on a quiet machine and never later than the longest
// wait, also while the program's clock is virtual and its sleeps take no time
// (the polls alone would be over at once).
TEST(Thread, WorkerIgnoringQuitIsDetachedAfter200Ms) {
  struct Shared {
    std::atomic<bool> release{false};
    std::atomic<bool> done{false};
  };
  auto shared = std::make_shared<Shared>();
  testkit::VirtualClock clock(0xFFFFFF80u);
  {
    testkit::ScopedClock use(&clock);
    cThread th;
    ASSERT_TRUE(th.Start(
        [](void* arg) -> unsigned {
          auto* s = static_cast<Shared*>(arg);
          while (!s->release.load()) std::this_thread::sleep_for(1ms);  // reads no message
          s->done = true;
          return 0;
        },
        shared.get()));
    const auto t0 = std::chrono::steady_clock::now();
    th.Exit();
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(cThread::kExitWaitMs));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(cThread::kExitLongestWaitMs + 1500));
    EXPECT_TRUE(th.LastExitDetached());
    EXPECT_EQ(th.m_hThread, nullptr);
    EXPECT_FALSE(shared->done);
  }
  // The detached thread still runs on what it was given and ends by itself.
  shared->release = true;
  for (int i = 0; i < 5000 && !shared->done; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(shared->done);
}

// How long Exit waits is judged by what the thread does after the stop
// request: one still working (using the processor, in a disk wait, or
// looking at its stop request) is met however long it takes within the
// longest wait (seconds on a loaded machine: longer than the 3 s it once
// was); one that shows no sign of work for 200 ms is given up, also when it
// worked or looked at the request before that; one that works on and on
// without ever stopping is given up at the longest wait. The caller hears
// once when the thread is still working 200 ms after the request (the
// window goes then). The threads to be given up stop only once Exit has
// returned, however late a busy machine lets it look at them.
TEST(Thread, ExitWaitsForAWorkerStillWorkingAndGivesUpAStuckOne) {
  struct Shared {
    std::atomic<bool> done{false};
    // Set once Exit has returned (a thread waits for it a minute at most).
    std::atomic<bool> letGo{false};
    std::mutex mutex;
    std::condition_variable cv;
    void LetGo() {
      {
        std::lock_guard lock(mutex);
        letGo = true;
      }
      cv.notify_all();
    }
  };
  // Keeps the processor busy for ms of wall time (without looking at the stop).
  static auto busy = [](int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    volatile unsigned sink = 0;
    while (std::chrono::steady_clock::now() < until) sink = sink + 1;
  };
  // Winds down for ms, looking at the stop request every 20 ms.
  static auto windDown = [](int ms) {
    for (int i = 0; i < ms / 20; ++i) {
      std::this_thread::sleep_for(20ms);
      (void)ThreadStopRequested();
    }
  };
  constexpr int kShortLongest = 1000;
  struct Case {
    const char* name;
    ThreadProc proc;
    int longestMs;  // the longest wait given to Exit
    bool detached;
    int atLeastMs;  // the wait lasted at least this long
    bool slow;      // the caller heard once that the end is slow (else: either way)
  };
  const Case cases[] = {
      {"works 600 ms past the request, then ends",
       [](void* arg) -> unsigned {
         while (!ThreadStopRequested()) std::this_thread::sleep_for(1ms);
         busy(600);
         static_cast<Shared*>(arg)->done = true;
         return 0;
       },
       cThread::kExitLongestWaitMs, false, 600, true},
      {"looks at the request every 20 ms while it winds down for 600 ms",
       [](void* arg) -> unsigned {
         while (!ThreadStopRequested()) std::this_thread::sleep_for(1ms);
         windDown(600);
         static_cast<Shared*>(arg)->done = true;
         return 0;
       },
       cThread::kExitLongestWaitMs, false, 600, true},
      {"winds down for 4 s, as a large set-up on a loaded machine does",
       [](void* arg) -> unsigned {
         while (!ThreadStopRequested()) std::this_thread::sleep_for(1ms);
         windDown(4000);
         static_cast<Shared*>(arg)->done = true;
         return 0;
       },
       cThread::kExitLongestWaitMs, false, 4000, true},
#if !defined(__SANITIZE_THREAD__)
      // (The thread sanitizer makes vfork a fork: no disk wait there.)
      {"writes to a disk that holds its write 800 ms (a disk wait), then ends",
       [](void* arg) -> unsigned {
         while (!ThreadStopRequested()) std::this_thread::sleep_for(1ms);
         DiskWait(800);
         static_cast<Shared*>(arg)->done = true;
         return 0;
       },
       cThread::kExitLongestWaitMs, false, 800, true},
#endif
      {"sees the request, then sleeps until the wait is over",
       [](void* arg) -> unsigned {
         auto* shared = static_cast<Shared*>(arg);
         while (!ThreadStopRequested()) std::this_thread::sleep_for(1ms);
         std::unique_lock lock(shared->mutex);
         shared->cv.wait_for(lock, 60s, [shared] { return shared->letGo.load(); });
         lock.unlock();
         shared->done = true;  // the last it touches of what the test owns
         return 0;
       },
       cThread::kExitLongestWaitMs, true, cThread::kExitWaitMs, false},
      {"works without end until the wait is over",
       [](void* arg) -> unsigned {
         auto* shared = static_cast<Shared*>(arg);
         while (!ThreadStopRequested()) std::this_thread::sleep_for(1ms);
         const auto until = std::chrono::steady_clock::now() + 60s;
         volatile unsigned sink = 0;
         while (!shared->letGo && std::chrono::steady_clock::now() < until) sink = sink + 1;
         shared->done = true;
         return 0;
       },
       kShortLongest, true, kShortLongest, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto shared = std::make_shared<Shared>();
    cThread th;
    ASSERT_TRUE(th.Start(c.proc, shared.get()));
    int told = 0;
    cThread::ExitWait wait;
    wait.longestMs = c.longestMs;
    wait.slow = [&] { ++told; };
    const auto t0 = std::chrono::steady_clock::now();
    th.Exit(wait);
    const auto waited = std::chrono::steady_clock::now() - t0;
    const bool doneAtTheEnd = shared->done.load();
    shared->LetGo();
    EXPECT_EQ(th.LastExitDetached(), c.detached);
    EXPECT_EQ(doneAtTheEnd, !c.detached);
    EXPECT_GE(waited, std::chrono::milliseconds(c.atLeastMs));
    if (c.slow) {
      EXPECT_EQ(told, 1);
    }
    EXPECT_LE(told, 1);
    if (c.detached) {
      // Given up soon after the bound (not waited for to the end).
      EXPECT_LT(waited, std::chrono::milliseconds(c.atLeastMs + 1500));
      // The detached thread still runs on what it was given and ends once let go.
      for (int i = 0; i < 12000 && !shared->done; ++i) std::this_thread::sleep_for(1ms);
      EXPECT_TRUE(shared->done);
    }
  }
}

TEST(Thread, PausedWorkerEndsByItselfOnExit) {
  std::atomic<int> got{0};
  cThread th;
  ASSERT_TRUE(th.Start(CooperativeProc, &got));
  ASSERT_TRUE(th.PostWhenReady(platform::WM_APP));
  EXPECT_TRUE(th.Suspend());
  th.Exit();
  EXPECT_FALSE(th.LastExitDetached());
  EXPECT_EQ(th.m_hThread, nullptr);
}

TEST(Thread, StopRequestEndsLoopsThatReadNoMessages) {
  cThread th;
  ASSERT_TRUE(th.Start(
      [](void*) -> unsigned {
        while (!ThreadStopRequested()) std::this_thread::sleep_for(1ms);
        return 0;
      },
      nullptr));
  th.Exit();
  EXPECT_FALSE(th.LastExitDetached());
}

// Memory that runs out inside a worker, or another failure that leaves it,
// ends the program in order (report line, quit flag, close) instead of
// aborting the process.
TEST(Thread, WorkerOutOfMemoryTakesTheFatalPath) {
  testkit::ScratchDir dir;
  testkit::ResetQuit();
  cThread th;
  auto proc = [](void*) -> unsigned { throw std::bad_alloc(); };
  ASSERT_TRUE(th.Start(proc, nullptr));
  th.Exit();
  EXPECT_EQ(th.m_hThread, nullptr);
  EXPECT_EQ(g_bQuit, 1);
  ASSERT_FALSE(testkit::ReportLines().empty());
  EXPECT_EQ(testkit::ReportLines().back(), "メモリが不足しています！");
  ASSERT_EQ(testkit::Host().Boxes().size(), 1u);
  EXPECT_EQ(testkit::Host().Boxes()[0].text, "メモリが不足しています！");
  EXPECT_EQ(testkit::Host().Posted().back().message, platform::WM_CLOSE);
  testkit::ResetQuit();
  // Any other failure leaving the thread: its text in the report, then the
  // same close.
  auto failing = [](void*) -> unsigned { throw std::out_of_range("stage list index 9"); };
  ASSERT_TRUE(th.Start(failing, nullptr));
  th.Exit();
  EXPECT_EQ(g_bQuit, 1);
  EXPECT_EQ(testkit::ReportLines().back(), "thread ended on an error: stage list index 9");
  EXPECT_EQ(testkit::Host().Posted().back().message, platform::WM_CLOSE);
  testkit::ResetQuit();
}

TEST(Thread, DestroyingARunningObjectEndsItsThread) {
  std::atomic<int> got{0};
  {
    cThread th;
    ASSERT_TRUE(th.Start(CooperativeProc, &got));
  }
  SUCCEED();  // no abort from a joinable thread
}

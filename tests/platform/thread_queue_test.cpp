/*
 * Tests thread message queues and WorkerThread. A thread's queue exists only after
 * EnsureMessageQueue, or once a worker has looked at its queue. Posts to a thread without a queue,
 * or to one that has ended, fail. The threads line up by polling atomics through WaitFor, not by
 * sleeping a fixed time. The tests cover a worker's stop request, which its function reads through
 * StopRequested, and its pause gate, which nests.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/thread_queue.h"

using namespace std::chrono_literals;

namespace {
// Returns true at the first check where cond holds, and false after 5000 checks with 1 ms sleeps
// between them, so a failure takes at least five seconds.
template <class F>
bool WaitFor(F cond) {
  for (int i = 0; i < 5000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}
}  // namespace

TEST(ThreadQueue, PostsFailUntilTheQueueExistsAndAfterTheThreadEnds) {
  // An id of 0 means the thread has not yet stored its id, so the main thread waits for it to
  // become nonzero.
  std::atomic<platform::ThreadId> id{0};
  std::atomic<int> step{0};
  std::atomic<int> got{0};
  std::thread t([&] {
    id = platform::CurrentThreadId();
    // The thread stays without a queue until the main thread has tried its failing post.
    WaitFor([&] { return step.load() == 1; });
    platform::EnsureMessageQueue();
    step = 2;
    platform::Message m;
    WaitFor([&] { return platform::PeekThreadMessage(m); });
    got = static_cast<int>(m.wParam);
  });
  ASSERT_TRUE(WaitFor([&] { return id.load() != 0; }));
  EXPECT_FALSE(platform::PostThreadMessage(id, {0, platform::WM_APP, 1, 0}));
  step = 1;
  ASSERT_TRUE(WaitFor([&] { return step.load() == 2; }));
  EXPECT_TRUE(platform::PostThreadMessage(id, {0, platform::WM_APP, 7, 0}));
  t.join();
  EXPECT_EQ(got, 7);
  EXPECT_FALSE(platform::PostThreadMessage(id, {0, platform::WM_APP, 1, 0}));
  EXPECT_NE(platform::CurrentThreadId(), id.load());
}

TEST(ThreadQueue, WorkerReadsInOrderAndSeesItsStopRequest) {
  std::vector<std::uint32_t> seen;
  platform::WorkerThread w;
  ASSERT_TRUE(w.Start([&] {
    platform::Message m;
    for (;;) {
      bool stop = platform::StopRequested();  // messages posted before the request are still read
      while (platform::PeekThreadMessage(m)) {
        if (m.message == platform::WM_QUIT) return 3u;
        seen.push_back(m.message);
      }
      if (stop) return 4u;
      std::this_thread::sleep_for(1ms);
    }
  }));
  // A second Start on an object whose thread is running fails.
  EXPECT_FALSE(w.Start([] { return 0u; }));  // one thread per object
  // The post is retried because the worker's queue may not exist yet when Start returns.
  ASSERT_TRUE(WaitFor([&] { return platform::PostThreadMessage(w.Id(), {0, platform::WM_APP + 1, 0, 0}); }));
  EXPECT_TRUE(platform::PostThreadMessage(w.Id(), {0, platform::WM_APP + 2, 0, 0}));
  // The stop comes after both posts, so the worker's loop must still read both before it returns.
  w.RequestStop();
  ASSERT_TRUE(WaitFor([&] { return w.Ended(); }));
  w.Join();
  // seen is written only by the worker, so it is read after Join.
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{platform::WM_APP + 1, platform::WM_APP + 2}));
  EXPECT_FALSE(platform::StopRequested());  // outside a worker
}

TEST(ThreadQueue, PauseGateHoldsTheWorkerUntilResumeOrStop) {
  std::atomic<int> taken{0};
  platform::WorkerThread w;
  ASSERT_TRUE(w.Start([&] {
    platform::Message m;
    while (!platform::StopRequested()) {
      if (platform::PeekThreadMessage(m)) taken.fetch_add(1);
      std::this_thread::sleep_for(1ms);
    }
    return 0u;
  }));
  // The queue exists once the worker has looked at it.
  ASSERT_TRUE(WaitFor([&] { return platform::PostThreadMessage(w.Id(), {0, platform::WM_APP, 0, 0}); }));
  ASSERT_TRUE(WaitFor([&] { return taken.load() == 1; }));
  // Two Pauses need two Resumes. A Resume with no pause left returns false.
  w.Pause();
  w.Pause();
  // A look that began before the pause may still take a message: post once
  // the worker waits at the gate.
  ASSERT_TRUE(WaitFor([&] { return w.Progress().heldAtGate; }));
  ASSERT_TRUE(platform::PostThreadMessage(w.Id(), {0, platform::WM_APP, 0, 0}));
  // While the worker is held at the gate, the message posted just before must stay unread.
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(taken, 1);
  EXPECT_TRUE(w.Resume());
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(taken, 1);  // pauses nest
  EXPECT_TRUE(w.Resume());
  EXPECT_FALSE(w.Resume());
  ASSERT_TRUE(WaitFor([&] { return taken.load() == 2; }));
  // A stop request opens the gate of a paused worker.
  w.Pause();
  // The worker is paused here, yet the stop request lets its loop see the stop and end.
  w.RequestStop();
  ASSERT_TRUE(WaitFor([&] { return w.Ended(); }));
  w.Join();
}

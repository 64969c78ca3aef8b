// Threads of the system: every thread has an id and, once it asked for one,
// a message queue that other threads post to. A worker thread also carries a
// cooperative stop request and a pause gate; nothing is ever killed or
// suspended from outside.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "platform/messages.h"

namespace platform {

using ThreadId = std::uint32_t;  // never 0

// The calling thread's id (assigned on first use).
ThreadId CurrentThreadId();

// Creates the calling thread's message queue when it has none yet. Until
// then posts to the thread fail; a worker's queue exists from the moment
// its procedure starts running.
void EnsureMessageQueue();

// Queues a message for a thread. False when the thread has no queue (not
// started yet, or ended) or its queue is full.
bool PostThreadMessage(ThreadId thread, const Message& msg);

// Takes (or with remove false, looks at) the oldest message of the calling
// thread's queue, creating the queue. A paused worker waits here first.
bool PeekThreadMessage(Message& out, bool remove = true);

// Whether the calling thread was asked to stop (false outside workers).
bool StopRequested();

// Waits while the calling worker is paused and not asked to stop. Frame and
// poll loops call it (PeekThreadMessage does).
void PauseGate();

// One worker thread. The procedure runs with its own queue, stop request and
// pause gate; its shared state outlives a detached thread, so detaching never
// frees what the thread still uses.
class WorkerThread {
 public:
  using Procedure = std::function<unsigned()>;

  WorkerThread() = default;
  // Detaches a thread that is still running (never blocks, never kills).
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts the procedure on a new thread; false when no thread could be
  // created or this object already holds one.
  bool Start(Procedure proc);
  ThreadId Id() const;
  // Waits (at most ms) until the thread has its message queue, so that posts
  // to it can succeed; when it has one already, only gives way to other
  // threads.
  void WaitForQueue(int ms);
  // True once the procedure has returned.
  bool Ended() const;

  // Blocks until the thread has ended and releases it.
  void Join();
  // Lets the thread run on by itself; its shared state stays alive until it ends.
  void Detach();

  void RequestStop();

  // What the thread has done so far, for telling a thread that is working
  // from one that is stuck: how often it has looked at its stop request,
  // how long it has run on a processor or waited, ready to run, for one
  // (nanoseconds, as the system last counted them: a thread asleep or
  // blocked adds to neither; the wait is 0 where the system does not tell
  // it), and whether it is running or ready to run now.
  struct Activity {
    std::uint64_t stopLooks = 0;
    std::int64_t runNs = 0;
    std::int64_t readyNs = 0;
    // The system's state of the thread now: 'R' running or ready to run,
    // 'S' asleep or blocked, 'D' waiting for a device, ...; '?' unknown.
    char state = '?';
    // Whether it waits at its pause gate now.
    bool heldAtGate = false;
  };
  // Only while the thread is held (before Join or Detach).
  Activity Progress();
  // The pause gate: Pause never waits for the thread to reach the gate.
  // Pauses nest; Resume returns false when the gate was open already.
  void Pause();
  bool Resume();
  // Opens the gate whatever the nesting.
  void ResumeAll();

  struct State;

 private:
  std::shared_ptr<State> m_state;
  std::thread m_thread;
};

}  // namespace platform

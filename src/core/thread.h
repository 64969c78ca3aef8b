// The owner of one worker thread of the program (the game loop, the stage's
// blocking waits, the ranking view, the stage loader). Threads are never
// killed: Exit asks the thread to stop (WM_QUIT and a stop request) and, when
// it does not end in time, lets it run on detached; nothing it uses is freed.
// "In time" is judged by what the thread does: one that is still working
// (running, or ready to run and waiting for a processor on a busy machine,
// or in a disk wait, or looking at its stop request) is waited for; one that
// shows no sign of work for a while (asleep, blocked) is stuck and is given up.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/messages.h"
#include "platform/thread_queue.h"

// A thread procedure: takes the one argument and returns an exit code.
using ThreadProc = unsigned (*)(void* arg);

class cThread {
 public:
  // How long Exit waits for a thread that shows no sign of work (wall time,
  // milliseconds): it ran or waited ready to run for less than kExitWorkMs
  // in all, was not found running, ready or in a disk wait at two looks in
  // a row, and did not look at its stop request in that time.
  static constexpr int kExitWaitMs = 200;
  static constexpr int kExitWorkMs = 10;
  // How long Exit waits at most for a thread that keeps working: a thread
  // that does not stop for all that is stuck in a loop. Generous: a thread
  // in the middle of a large set-up on a machine loaded many times over
  // takes seconds to reach its stop, and the program is not to lose the
  // saves of its end for it.
  static constexpr int kExitLongestWaitMs = 30000;

  // How Exit waits: its longest wait, and what the caller does once the
  // thread has kept working kExitWaitMs past the stop request (the end
  // will take a while: the window goes meanwhile).
  struct ExitWait {
    int longestMs = kExitLongestWaitMs;
    std::function<void()> slow;
  };

  cThread() = default;
  ~cThread();
  cThread(const cThread&) = delete;
  cThread& operator=(const cThread&) = delete;

  // Starts the procedure on a new thread; false when it cannot be created,
  // or when this object still holds a thread that has not ended.
  bool Start(ThreadProc proc, void* arg);
  // The pause gate: the thread stops at its next message poll or frame
  // boundary. Both answer true (an idle object does nothing).
  bool Suspend();
  bool Resume();
  // Ends the thread for good: opens the pause gate, asks it to stop, then
  // polls every 1 ms, posting WM_QUIT again at each poll. The thread is
  // detached when it has shown no sign of work for kExitWaitMs, or has not
  // ended the longest wait after the stop request (by the steady clock).
  // Nothing happens on an idle object.
  void Exit() { Exit(ExitWait{}); }
  void Exit(const ExitWait& wait);

  // Posts a message to the thread until it is accepted (the thread's queue
  // exists once it runs), giving up the time slice between tries. False when
  // no thread runs or it ended before accepting.
  bool PostWhenReady(std::uint32_t msg, std::intptr_t wParam = 0, std::intptr_t lParam = 0);

  // Whether the last Exit detached the thread, and how long it waited.
  bool LastExitDetached() const { return m_bLastExitDetached; }
  int LastExitWaitMs() const { return m_nLastExitWaitMs; }
  // The system's state of the thread when the last Exit last looked ('R'
  // running or ready, 'S' asleep or blocked, ...; '?' unknown).
  char LastExitState() const { return m_cLastExitState; }
  // Id of the thread, the target of its thread messages (0 before the first start).
  platform::ThreadId m_dwThreadId = 0;
  // The thread; null while no thread runs or after it was waited for or ended.
  std::unique_ptr<platform::WorkerThread> m_hThread;
  // The thread the last Exit detached, still running or ended (only its ended
  // state can be read): a process that goes on after a shutdown frees what
  // that thread uses only once it has ended.
  std::unique_ptr<platform::WorkerThread> m_pLeft;

 private:
  bool m_bLastExitDetached = false;
  int m_nLastExitWaitMs = 0;
  char m_cLastExitState = '?';
};

// Thread messages of the calling thread, as the thread procedures use them:
// takes the oldest message of the calling thread's queue (waits first while
// the thread is paused); false when none waits.
bool PeekThreadMsg(platform::Message& out);
// Whether the calling thread was asked to stop; long loops of a worker check it.
bool ThreadStopRequested();

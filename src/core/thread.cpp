#include "core/thread.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <thread>

#include "core/report.h"
#include "platform/task_account.h"

cThread::~cThread() { Exit(); }

bool cThread::Start(ThreadProc proc, void* arg) {
  if (m_hThread) {
    if (!m_hThread->Ended()) return false;  // a running thread is never replaced
    m_hThread->Join();
    m_hThread.reset();
  }
  auto worker = std::make_unique<platform::WorkerThread>();
  // Memory that runs out inside a thread ends the program as every failed
  // allocation does (box, report line, quit flag, close), and any other
  // failure that leaves the thread takes the fatal path with its text: the
  // program closes in order instead of aborting.
  auto run = [proc, arg]() -> unsigned {
    try {
      return proc(arg);
    } catch (const std::bad_alloc&) {
      OutOfMemoryExit();
    } catch (const std::exception& e) {
      FatalReport(std::string("thread ended on an error: ") + e.what());
    }
    return 0;
  };
  if (!proc || !worker->Start(run)) return false;
  m_dwThreadId = worker->Id();
  m_hThread = std::move(worker);
  return true;
}

bool cThread::Suspend() {
  if (m_hThread) m_hThread->Pause();
  return true;
}

bool cThread::Resume() {
  if (m_hThread) m_hThread->Resume();
  return true;
}

void cThread::Exit(const ExitWait& wait) {
  if (!m_hThread) return;
  if (m_dwThreadId == platform::CurrentThreadId()) {
    // Called from the thread itself: it ends when its procedure returns.
    m_hThread->RequestStop();
    m_hThread->Detach();
    m_hThread.reset();
    return;
  }
  m_hThread->ResumeAll();
  EcLogPuts("Exit A");
  m_hThread->RequestStop();
  platform::PostThreadMessage(m_dwThreadId, {0, platform::WM_QUIT, 0, 0});
  EcLogPuts("Exit B");
  EcLogPuts("Exit C");
  // The bounds are wall time read from the steady clock, not counts of 1 ms
  // sleeps: on a busy machine such a count lasts far longer, and where the
  // program's clock is virtual its sleeps take no time at all. A thread that
  // is still working (a large stage's set-up on a busy machine) is met,
  // however slow, also while the machine keeps it waiting for a processor;
  // one asleep, blocked or gone astray is not waited for.
  using Clock = std::chrono::steady_clock;
  const auto asked = Clock::now();
  const auto giveUp = asked + std::chrono::milliseconds(wait.longestMs);
  const auto slowAt = asked + std::chrono::milliseconds(kExitWaitMs);
  bool toldSlow = false;
  auto look = [](const platform::WorkerThread::Activity& a) {
    return platform::WorkLook{a.runNs + a.readyNs, platform::BusyState(a.state), a.stopLooks};
  };
  // A look at its stop request is a sign as well, and so is kExitWorkMs of
  // work; running, ready or in a disk wait at two looks in a row counts at
  // once (a save that a slow or busy disk holds in its write is on its way
  // to the end, and giving it up would lose that save and the saves of the
  // end).
  platform::WorkWatch watch(look(m_hThread->Progress()), std::int64_t{kExitWorkMs} * 1000000, asked);
  bool detached = false;
  while (!m_hThread->Ended()) {
    const auto now = Clock::now();
    const platform::WorkerThread::Activity a = m_hThread->Progress();
    watch.Look(look(a), now);
    m_cLastExitState = a.state;
    if (watch.Quiet(now) >= std::chrono::milliseconds(kExitWaitMs) || now >= giveUp) {
      // Killing it could leave a lock held for ever; let it run on alone.
      m_hThread->Detach();
      detached = true;
      break;
    }
    if (!toldSlow && now >= slowAt) {
      toldSlow = true;
      if (wait.slow) {
        // The caller's time is not the thread's: it does not count as a
        // time without a sign of work.
        wait.slow();
        watch.Excuse(Clock::now() - now);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    platform::PostThreadMessage(m_dwThreadId, {0, platform::WM_QUIT, 0, 0});
  }
  m_nLastExitWaitMs =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count());
  EcLogPuts("Exit D");
  if (!detached) m_hThread->Join();
  if (detached) m_pLeft = std::move(m_hThread);
  m_hThread.reset();
  m_bLastExitDetached = detached;
  EcLogPuts("Exit E");
}

bool cThread::PostWhenReady(std::uint32_t msg, std::intptr_t wParam, std::intptr_t lParam) {
  if (!m_hThread) return false;
  for (;;) {
    if (platform::PostThreadMessage(m_dwThreadId, {0, msg, wParam, lParam})) return true;
    if (m_hThread->Ended()) return false;
    // Until the thread has made its queue (without spinning meanwhile).
    m_hThread->WaitForQueue(1);
  }
}

bool PeekThreadMsg(platform::Message& out) { return platform::PeekThreadMessage(out, true); }

bool ThreadStopRequested() { return platform::StopRequested(); }


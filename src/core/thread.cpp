#include "core/thread.h"

#include <chrono>
#include <exception>
#include <new>
#include <string>
#include <thread>

#include "core/report.h"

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

void cThread::Exit() {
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
  // The bound is wall time read from the steady clock, not a count of 1 ms
  // sleeps: on a busy machine such a count lasts far longer, and where the
  // program's clock is virtual its sleeps take no time at all.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExitWaitMs);
  bool detached = false;
  while (!m_hThread->Ended()) {
    if (std::chrono::steady_clock::now() >= giveUp) {
      // Killing it could leave a lock held for ever; let it run on alone.
      m_hThread->Detach();
      detached = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    platform::PostThreadMessage(m_dwThreadId, {0, platform::WM_QUIT, 0, 0});
  }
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


/*
 * Defines the flags shared by the UI thread, the game thread and the workers, and the two worker
 * threads, with helpers to end, pause and resume the workers and to run the game side's request
 * handshake.
 */
#include "shell/shell_state.h"

#include "core/report.h"
#include "platform/clock.h"

std::string g_strCmdLine;
AtomicFlag g_bGameRunning{0};
AtomicFlag g_bAppActive{0};
AtomicFlag g_bWindowed{0};
AtomicFlag g_nColorBits{0};
AtomicFlag g_bStartStage{0};
AtomicFlag g_bFullScreenCopy{0};
AtomicFlag g_bFreeStageOnly{0};

AtomicFlag g_bReqOpenStage{0};
AtomicFlag g_bReqOpenReplay{0};
AtomicFlag g_bReqSaveReplay{0};
AtomicFlag g_nReqSaveReplayKind{0};
AtomicFlag g_bReqResult{0};
AtomicFlag g_bReqDone{0};
AtomicFlag g_bRankingNameDone{0};
AtomicFlag g_bReplayDialogDone{0};
AtomicFlag g_bQuitting{0};
AtomicFlag g_bWorkerLeftRunning{0};

cThread thGame, thLoad;

void EndWorker(cThread& worker, const char* name, std::function<void()> slow) {
  cThread::ExitWait wait;
  wait.slow = std::move(slow);
  worker.Exit(wait);
  // Only a worker that Exit gave up on is reported and marked; one that stopped in time returns
  // here.
  if (!worker.LastExitDetached()) return;
  ReportPrintf("%s did not stop (given up %d ms after the stop request, state %c: no work for %d ms, or still running "
               "after %d ms): left running, nothing it uses is released",
               name, worker.LastExitWaitMs(), worker.LastExitState(), cThread::kExitWaitMs, cThread::kExitLongestWaitMs);
  g_bWorkerLeftRunning = 1;
}

void SuspendAllThreads() {
  thGame.Suspend();
  thLoad.Suspend();
}

void ResumeAllThreads() {
  thGame.Resume();
  thLoad.Resume();
}

int RequestAndWait(AtomicFlag& request) {
  // Clearing done before raising the request keeps a done left by an earlier request from ending
  // this wait at once.
  g_bReqDone.store(0, std::memory_order_relaxed);
  request.store(1, std::memory_order_release);
  while (g_bReqDone.load(std::memory_order_acquire) != 1) {
    // A stop request ends the wait with 0, not the handler's result.
    if (ThreadStopRequested()) return 0;
    platform::SleepMs(1);
  }
  // A relaxed read is enough: the acquire load that saw done pairs with the handler's release,
  // which came after it wrote the result.
  return g_bReqResult.load(std::memory_order_relaxed);
}

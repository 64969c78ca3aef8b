// Process-wide state of the shell: the flags the UI thread, the game thread
// and the workers share (all atomics), the request handshake of the game
// side, and the worker threads.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "core/thread.h"

using AtomicFlag = std::atomic<std::int32_t>;

// The editor started a test play (a stage file given on the command line).
// Defined with the stage data, which reads it; declared here for the shell.
extern std::atomic<std::int32_t> g_bTestPlay;
// The command line kept in a test play (Shift-JIS).
extern std::string g_strCmdLine;
extern AtomicFlag g_bGameRunning;  // start-up succeeded and the game thread runs
extern AtomicFlag g_bAppActive;    // wParam of the last WM_ACTIVATEAPP
extern AtomicFlag g_bWindowed;     // 1 window, 0 full screen
extern AtomicFlag g_nColorBits;    // colour depth in use: 8, 16 or 32
extern AtomicFlag g_bStartStage;   // start-up went straight into the start stage
extern AtomicFlag g_bFullScreenCopy;
extern AtomicFlag g_bFreeStageOnly; // a start stage played as a direct launch (the title follows it)

// Requests of the game side, served by the UI loop one per idle turn. The
// requester clears the done flag before it raises its request (release);
// the poll takes a flag with exchange; the handler writes its result before
// it sets the done flag (release).
extern AtomicFlag g_bReqOpenStage;
extern AtomicFlag g_bReqOpenReplay;
extern AtomicFlag g_bReqSaveReplay;
extern AtomicFlag g_nReqSaveReplayKind;  // 0 current play, 1 previous play
extern AtomicFlag g_bReqResult;
extern AtomicFlag g_bReqDone;
extern AtomicFlag g_bRankingNameDone;
extern AtomicFlag g_bReplayDialogDone;
extern AtomicFlag g_bQuitting;  // the window has been asked to close
// A worker did not stop within the time limit at shutdown: what it may still
// touch is left as it is, and the process ends without freeing it.
extern AtomicFlag g_bWorkerLeftRunning;

// The workers of the program: the game thread (which also runs the stage's
// waits) and the stage loader.
extern cThread thGame, thLoad;
// Ends a worker at shutdown (cThread::Exit); one that Exit gives up (no sign
// of work for cThread::kExitWaitMs, or still running after
// cThread::kExitLongestWaitMs) is reported by name and marks the process as
// leaving it running. `slow` runs once the worker is still working
// cThread::kExitWaitMs after the stop request.
void EndWorker(cThread& worker, const char* name, std::function<void()> slow = {});

// Pause and resume the workers around a modal box (in this order both times).
void SuspendAllThreads();
void ResumeAllThreads();

// The game side's half of a flagged request: clears the done flag, raises
// the request, waits in 1 ms steps until it is done (or the thread is asked
// to stop) and returns the result.
int RequestAndWait(AtomicFlag& request);

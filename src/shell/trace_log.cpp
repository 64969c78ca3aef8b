/*
 * Keeps one shared trace file behind a mutex, with an atomic flag so that TraceLine can return
 * without locking while no trace is open.
 */
#include "shell/trace_log.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace {

std::mutex g_traceMutex;
std::FILE* g_trace = nullptr;
std::atomic<bool> g_traceOn{false};
// Set when this file's statics are initialised, not by OpenTrace, so TraceWallMs counts from then.
const auto g_traceStart = std::chrono::steady_clock::now();

}  // namespace

bool OpenTrace(const std::string& path) {
  std::lock_guard lock(g_traceMutex);
  // Reopening closes any earlier trace first; an empty path leaves tracing off and still returns
  // true.
  if (g_trace) std::fclose(g_trace);
  g_trace = nullptr;
  g_traceOn = false;
  if (path.empty()) return true;
  // The path comes from the command line (UTF-8, relative to where the player was started).
  g_trace = std::fopen(path.c_str(), "w");
  g_traceOn = g_trace != nullptr;
  return g_trace != nullptr;
}

void CloseTrace() {
  std::lock_guard lock(g_traceMutex);
  if (g_trace) std::fclose(g_trace);
  g_trace = nullptr;
  g_traceOn = false;
}

bool TraceOn() { return g_traceOn.load(std::memory_order_relaxed); }

void TraceLine(const std::string& line) {
  if (!TraceOn()) return;
  std::lock_guard lock(g_traceMutex);
  // Checked again under the lock because CloseTrace may run between the flag test and the lock.
  if (!g_trace) return;
  std::fputs(line.c_str(), g_trace);
  std::fputc('\n', g_trace);
  // Flushed after every line so the file holds each complete line even if the process ends
  // suddenly.
  std::fflush(g_trace);
}

long long TraceWallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_traceStart).count();
}

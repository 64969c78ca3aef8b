// The trace of a run (the testing option --trace FILE): one line per event
// the whole-program checks read back: stage set-ups, frames of play with
// their state hash and time, and the music requests the window served.
// Lines come from the game thread and the window thread; each is written
// whole and flushed.
#pragma once
#include <string>

// Opens the trace file (empty: no trace). False when it cannot be made.
bool OpenTrace(const std::string& path);
void CloseTrace();
bool TraceOn();
// Appends one line (a newline is added).
void TraceLine(const std::string& line);
// Milliseconds of the wall clock since the trace was opened (a headless
// run's game time follows its frames, not the wall clock).
long long TraceWallMs();

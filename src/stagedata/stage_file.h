// The stage file: damage check by its trailer and the loader that reads a
// stage into the working stage record on the loading thread.
#pragma once
#include <functional>
#include <string>

class StageRecord;
class CharaDef;

// 1 unless the file (version 174 or later) lacks its trailer 123456789; a
// damaged file is reported, the quit flag raised and the main window asked
// to close.
int CheckStageTrailer(const char* path);

// Loads a stage into the working stage record on a loading thread while
// the caller keeps taking its messages through the installed pump. findLatest
// non-zero takes the newest numbered file of path. 1 when the stage was
// loaded and holds a hero; then settingsOut (when given) receives its
// settings part and heroOut (when given) the hero's definition.
int LoadStageFile(const char* path, int findLatest, StageRecord* settingsOut, CharaDef* heroOut);
// Whether the last LoadStageFile of the calling thread returned 0 because
// its pump took the quit (the program is closing): such a load reports
// nothing and is no failure of the stage file.
bool StageLoadStopped();

// What the waiting thread does between polls of the loading thread: take
// and dispatch its waiting messages, returning 0 when it took WM_QUIT (the
// load then stops and fails). Empty: nothing to pump.
using StageLoadPump = std::function<int()>;
void SetStageLoadPump(StageLoadPump pump);

// Newest existing "<path with the stage extension>_NNN" (999 down to 0);
// empty when none exists.
std::string FindLatestStageFile(const std::string& path);

// The --state-hashes option: after every frame the run writes a line
// "FRAME HASH", the hash of the stage's play state (16 hex digits) or "-"
// while no stage exists, so two runs can be compared frame by frame.
#pragma once
#include <cstdint>
#include <string>

// path: UTF-8, absolute or relative to the current folder. False when the
// file cannot be created.
bool OpenStateHashLog(const std::string& path);
// The line of frame `frame` (the frames counted since start-up); nothing
// while no log is open.
void LogFrameState(std::int64_t frame);
void CloseStateHashLog();

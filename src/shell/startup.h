// Start-up and shutdown: InitGame takes the process from a created, hidden
// main window to a game ready for its first frame; ExitGame saves the
// selection records and releases everything in reverse. Both run on the UI
// thread while no worker runs.
#pragma once
#include <string>

#include "platform/window_host.h"

// true when the game can start; false ends the program.
bool InitGame(platform::ShowMode showMode);
void ExitGame();

// The start stage as start-up settled it (the stage scene reads it).
const std::string& StartStagePath();

// Window placement at start-up, from Window.dat when loaded: a position
// inside the work area; mode 1 only whole zooms that fit, mode 2 a size
// that fits. Without a placement: the largest zoom, centred.
void PlaceMainWindow(bool loaded);

// Start-up and shutdown: InitGame takes the process from a created, hidden
// main window to a game ready for its first frame; ExitGame saves the
// selection records and releases everything in reverse. Both run on the UI
// thread while no worker runs.
#pragma once
#include <cstdint>
#include <string>

#include "platform/window_host.h"

// true when the game can start; false ends the program.
bool InitGame(platform::ShowMode showMode);
void ExitGame();
// Whether ExitGame has begun (the end's saves are made, or being made).
bool ExitGameStarted();

// Told at the end of every frame: the first frame makes the first scene, and
// a game that ended on an error there never started (ExitGame says so).
void NoteFrameEnd(std::int64_t frame, bool quit);

// The start stage as start-up settled it (the stage scene reads it).
const std::string& StartStagePath();

// What a refused start stopped at, as its report line "start-up refused: ..."
// names it, followed by the reason in parentheses where the reader of that
// file gave one (Shift-JIS); empty while no start was refused.
const std::string& StartRefusal();

// Window placement at start-up, from Window.dat when loaded: a position
// inside the work area; mode 1 only whole zooms that fit, mode 2 a size
// that fits, any other mode the size the window has. Without a placement:
// the largest zoom, centred.
void PlaceMainWindow(bool loaded);
// Window placement on closing: the window's place and size go to
// Window.dat, unless a Window.dat refused at start-up would only be replaced
// by the placement start-up chose in its stead.
void SaveWindowPlacement(platform::WindowHost& host);

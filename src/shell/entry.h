// The program entry: the command line, the single-instance rule, the main
// window, start-up, the game thread, the UI loop and the orderly end.
#pragma once

// The exit status of the process. The game's own result (the quit
// message's code) is 0; a start that does not get as far as the game, or a
// run that a fatal error ended, is told apart by its status.
enum PlayerExit : int {
  ExitNormal = 0,         // the game ran and ended in order
  ExitFailed = 1,         // start-up refused (the report names the file or step) or a fatal error
  ExitUsage = 2,          // a wrong command line or game folder
  ExitOtherInstance = 3,  // another instance runs and this start gave way to it
};

// SIGTERM and SIGINT close the game in order, headless and in a window
// alike (see platform::WindowHost::CloseOnQuitSignals). Called first thing
// in main, so that a signal that comes while the player starts is its own.
void CatchQuitSignals();

int RunPlayer(int argc, char** argv);

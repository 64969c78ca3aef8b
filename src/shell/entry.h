// The program entry: the command line, the single-instance rule, the main
// window, start-up, the game thread, the UI loop and the orderly end.
#pragma once

int RunPlayer(int argc, char** argv);

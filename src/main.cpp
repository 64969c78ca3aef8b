// The player's entry point: hands the command line to the shell.
#include <cstdio>
#include <cstring>

#ifdef MORVANE_HAVE_SHELL
#include "shell/entry.h"
#endif

int main(int argc, char** argv) {
#ifdef MORVANE_HAVE_SHELL
  CatchQuitSignals();
  return RunPlayer(argc, argv);
#else
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("morvane-player %s (data version 992)\n", MORVANE_VERSION);
    return 0;
  }
  std::printf("morvane-player %s: the shell is not built yet\n", MORVANE_VERSION);
  return 0;
#endif
}

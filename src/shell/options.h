// The command line: "morvane-player [options] [STAGEFILE]". A stage file
// makes the run a test play of that stage. The testing options:
//   -C DIR            the game folder (default: the current folder)
//   --headless        no window and no sound device
//   --frames N        close after N frames
//   --unpaced         headless: run the frames without waiting for the wall clock
//   --state-hashes FILE  write the stage's state hash after every frame
//   --keys FILE       scripted key states per frame (read at start: one
//                     that cannot be read refuses the run)
//   --dump-frame FILE write the last frame as a BMP image
//   --assume-active   count the window as active once shown
//   --trace FILE      write set-ups, frames of play (state hash, time) and
//                     music requests to FILE, one line each
//   --help            print the usage and end (status 0)
// An option that takes a value refuses a next argument that is an option.
// Files are named from the current folder, also with -C.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

struct PlayerOptions {
  bool help = false;           // --help: print the usage, run nothing
  std::string gameFolder;      // UTF-8, empty: the current folder
  bool headless = false;
  std::int64_t frames = 0;     // 0: no limit
  bool unpaced = false;
  std::string stateHashFile;   // UTF-8
  std::string keysFile;        // UTF-8
  bool keysGiven = false;      // --keys was given (its name may be empty)
  std::string dumpFrameFile;   // UTF-8
  bool assumeActive = false;
  std::string traceFile;       // UTF-8
  bool testPlay = false;       // a stage argument was given (even empty)
  std::string stageFile;       // UTF-8
};

// The options, or nothing with the reason in *error.
std::optional<PlayerOptions> ParsePlayerOptions(int argc, char** argv, std::string* error);
const char* PlayerUsage();

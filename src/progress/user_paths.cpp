/*
 * Maps each kind of user path to its entry in the program's path table, and gives the file-kind
 * tags used to match replay and ranking files.
 */
#include "progress/user_paths.h"

#include "core/tables.h"

const char* UserDataPath(UserPath which) {
  switch (which) {
    case UserPath::StoryFolder: return PathTable[43].c_str();
    case UserPath::ChallengeFolder: return PathTable[44].c_str();
    case UserPath::FreeFolder: return PathTable[45].c_str();
    case UserPath::ReplayFolder: return PathTable[46].c_str();
    case UserPath::StorySlotStem: return PathTable[47].c_str();
    case UserPath::ChallengeFile: return PathTable[48].c_str();
    case UserPath::FreeFile: return PathTable[49].c_str();
    case UserPath::ReplaySelectFile: return PathTable[50].c_str();
  }
  // A value outside the enumerators gives an empty path.
  return "";
}

const char* ReplayKindTag() { return FileKindTable[3].c_str(); }
const char* RankingKindTag() { return FileKindTable[4].c_str(); }

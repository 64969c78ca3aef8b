// The fixed paths and file-kind tags the front end's records live under,
// taken from the core's path table (PathTable, FileKindTable); this one function
// keeps the front end's use of them in one place.
#pragma once

enum class UserPath {
  StoryFolder,      // "user_data\story\"
  ChallengeFolder,  // "user_data\challenge\"
  FreeFolder,       // "user_data\free\"
  ReplayFolder,     // "user_data\rcdx\"
  StorySlotStem,    // "user_data\story\Story"
  ChallengeFile,    // "user_data\challenge\Challenge.dat"
  FreeFile,         // "user_data\Free.dat"
  ReplaySelectFile, // "user_data\Replay.dat"
};

const char* UserDataPath(UserPath which);

// File-kind tags: "rcdx" replays, "rkg" ranking files.
const char* ReplayKindTag();
const char* RankingKindTag();

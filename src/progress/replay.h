// Replays: the keys of input device 0 recorded run-length per frame, the
// stage's random seed, the choices taken in message windows and whether the
// attempt ended in a clear; saved with the stage itself and a snapshot of the
// progress record into "user_data\rcdx\", read-only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/checked.h"
#include "core/record.h"
#include "progress/progress_data.h"

class ReplayRecord : public DataRecord {
 public:
  ReplayRecord();
  void RegisterFields(int version) override;
  void Read(RecordFile& f) override;
  void Write(RecordFile& f) override;

  // Empty channels and choices, seed and cleared 0, play position at the start.
  void Reset();
  // Copies the recording (channels, choices, seed, cleared), not the play position.
  void Assign(const ReplayRecord& src);
  // Appends one frame: keys[0] direction word, keys[1] button word.
  void RecordFrame(const std::int16_t* keys);
  // Produces the next frame into keys; 0 = a frame, 1 = the end of the recording.
  int PlayFrame(std::int16_t* keys);
  // Rewinds the play position.
  void Rewind();
  void PushValue(std::int32_t value);
  // The next recorded choice, 0 once all are used.
  std::int32_t PopValue();

  CheckedArray<std::int16_t> m_vecDirValues;
  CheckedArray<std::int16_t> m_vecButtonValues;
  CheckedArray<std::int32_t> m_vecDirRuns;
  CheckedArray<std::int32_t> m_vecButtonRuns;
  CheckedArray<std::int32_t> m_vecChoices;
  std::int32_t m_nSeed = 0;
  std::int32_t m_nCleared = 0;
  // The data version of the file the recording was read from; 0 for a
  // recording made by this program (not stored: the file's version word).
  std::int32_t m_nFileVersion = 0;
  // Play position (not stored).
  std::int32_t m_nDirIndex = 0;
  std::int32_t m_nButtonIndex = 0;
  std::int32_t m_nChoiceIndex = 0;
  std::int32_t m_nDirCounter = 0;
  std::int32_t m_nButtonCounter = 0;
};

// The stage part of a replay file: the stage record's sections and their
// trailer. The stage data model owns that format; its adapter writes the
// working stage (with the as-loaded copy) and reads a stage back into both.
class ReplayStagePart {
 public:
  virtual ~ReplayStagePart() = default;
  virtual void WriteForReplay(RecordFile& f) = 0;
  // Reads the stage; damage is marked on the file. A read that is not
  // committed leaves the stage records as they were.
  virtual void Read(RecordFile& f) = 0;
  // Keeps the stage read (the working record and its as-loaded copy).
  virtual void Commit() = 0;
};

// Writes "<version> <stage part> <replay record> <progress snapshot>" to
// path, atomically, then marks the file read-only. False when the file could
// not be written (the quit flag, a read-only folder, a full disk).
bool SaveReplayFile(const std::string& path, ReplayRecord& replay, ReplayStagePart& stage, ProgressData& snapshot);
// Reads a replay file. On success the record, the stage and the progress
// (for files of version 173 and above) take its contents; on failure
// (missing, newer, damaged) nothing changes.
bool LoadReplayFile(const std::string& path, ReplayRecord& replay, ReplayStagePart& stage, ProgressData& progress);

// What names a replay file besides the stage path and the cleared flag.
struct ReplayNameInput {
  int nameStyle = 0;       // 1: by the stage title
  std::string stageTitle;  // the working stage's first text
  int varOn = 0;           // the live progress record's variation
  int varVariable = 0;
  int varValue = 0;
};

// Makes a stored or typed name safe as one file name: characters that
// cannot stand in a name become "_", no ".." remains and double-byte pairs
// stay whole.
std::string SanitizeReplayName(const std::string& sjisName);

// "user_data\rcdx\<yyyy_mmdd_hhmmss>_<name>[_CLEAR_].rcdx_992", numbered
// " (2)" to " (999)" while the name exists. Empty when the stage path is.
// The name part is cut to 60 bytes before the variation is appended.
bool MakeReplayFileName(std::string& out, const std::string& stagePath, int cleared, const ReplayNameInput& input);

// One play kept in memory: its recording and the progress at its start.
struct ReplayPlay {
  ReplayRecord record;
  ProgressData snapshot;
};

// Conditions of the automatic save at the end of a play.
struct AutoSaveContext {
  int playback = 0;          // play mode 4
  int projectRecording = 0;  // the project records replays
  int startStageDirect = 0;  // started straight into a stage (not the editor)
  int testPlay = 0;          // the editor's test play
  int stageAllowsReplay = 0; // the stage's own replay permission
  int replayOnForced = 0;    // "Replay_On" given with value 2
  int userAutoSave = 0;      // option: 0 never, 1 cleared plays, 2 every play
  std::string stagePath;
  ReplayNameInput name;
  // Free bytes of the drive of the working folder (empty: asked of the file system).
  std::function<std::uint64_t()> freeBytes;
};

// What F1 (the current play) and F2 (the previous play) may do in a stage.
struct ReplayKeysContext {
  int playback = 0;           // play mode 4
  int projectRecording = 0;   // the project records replays
  int projectKeySave = 0;     // the project lets F1/F2 save replays
  int stageAllowsReplay = 0;  // the stage's own replay permission
  int replayOnForced = 0;     // "Replay_On" given with value 2
  int f1Held = 0;
  int f2Held = 0;
};

// The answer to the keys: nothing, a refusal (the caller buzzes), or a save
// of the current (kind 0) or previous (kind 1) play to ask for.
struct ReplayKeysResult {
  enum Action { None, Refused, Save } action = None;
  int kind = 0;
};

// Calls between two refusals of a held key: a refused key buzzes once in
// this many calls. A permitted key is not held back.
inline constexpr int kReplayKeyCooldown = 60;

// The current and the previous play, and the once-per-attempt state.
class ReplaySession {
 public:
  // Stage set-up outside playback while the project records: the current
  // play moves to the previous one and a new recording starts with the seed
  // and a snapshot of the live progress.
  void BeginRecording(const ProgressData& live, std::int32_t seed);
  // 1 when a save was attempted.
  int AutoSave(const AutoSaveContext& ctx, ReplayStagePart& stage);
  // One call per stage step that offers F1/F2: counts the cooldown down and
  // answers the held keys.
  ReplayKeysResult SaveKeys(const ReplayKeysContext& ctx);

  ReplayPlay& Current() { return m_current; }
  ReplayPlay& Previous() { return m_previous; }

 private:
  ReplayPlay m_current;
  ReplayPlay m_previous;
  int m_nAutoSaved = 0;
  int m_nKeyCooldown = 0;
};

// Free space the automatic save needs: more than this many bytes.
inline constexpr std::uint64_t kReplayMinFreeBytes = 123289599;

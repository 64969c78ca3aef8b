// The demo's challenge, free-play and replay lists played through the
// whole program, headless with scripted keys: copies of the demo set up to
// save every play and to rank under the options' name, key plans from the
// title into a list, and the plays the lists are checked with (a challenge
// stage and a free-play stage cleared and ranked, an uncleared challenge
// play, the free list's last entry), run side by side once per test program
// and read back by name.
#pragma once
#include <filesystem>
#include <string>

#include "platform/fs.h"
#include "progress/project_settings.h"
#include "tests/support/player_runs.h"

namespace listplays {

namespace fs = std::filesystem;
using e2e::Frame;
using e2e::KeyPlan;
using shelltest::ProcessResult;

// Title rows: new game, continue, challenge, free play, replay, options, quit.
inline constexpr int kChallengeRow = 2, kFreeRow = 3, kReplayRow = 4;
// The frame a list is ready for its first key when the title's choice was
// made by frame 120.
inline constexpr int kListReady = 200;
// From the press of button 1 that starts a stage in a list to the frame the
// stage's key script counts from: the list fades out and the stage fades in
// (11 frames), then "STAGE 1" and "GO!" hold the play still for 160 frames.
// The command-line test play skips the captions; with this offset run frame
// origin + k shows what the command-line run shows at its frame k (found by
// matching the dumped frames of both runs: the coins start turning on the
// same frame).
inline constexpr int kStageStartDelay = 171;

// The ranking name the options give (ranking registration by F3 under the
// options' name, so that no name entry is asked for).
inline const char* const kRankingName = "ZED";

// Runs `f` with the work root at `root` and the demo's project settings
// (two challenge stages, every ranking list on), as the player has them.
template <class F>
void AtRoot(const fs::path& root, F f) {
  FrontProjectSettings settings;
  settings.challengeCount = 2;
  for (auto& kind : settings.rankingEnabled) kind.fill(1);
  SetFrontProjectSettings(settings);
  const fs::path previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  f();
  platform::SetWorkRoot(previous);
  SetFrontProjectSettings(FrontProjectSettings{});
}

// A copy of the demo set up for these plays. "System.ini" saves every play
// as a replay ("Replay_AutomaticSave=2"). "Option.dat" registers rankings
// by F3 under kRankingName and sets the playback order option (1: the
// replay list keeps the cleared plays only).
void PrepareCopy(const fs::path& root, int replayOrder = 0);
// From the title to the list on title row `row`.
KeyPlan FromTitle(int row);
// A headless, unpaced run of the copy at root with the plan's keys, its last
// frame dumped to root/last.bmp.
e2e::Run PlayerRun(const fs::path& root, const KeyPlan& plan, int frames);
// Every run ended by its frame count, with a report and no checked-index or
// loading fault in it.
void ExpectCleanRun(const fs::path& root, const ProcessResult& r);
// True when the w x h rectangle at (x, y) is the same in both frames.
bool SameRect(const Frame& a, const Frame& b, int x, int y, int w, int h);

// c01-1, the challenge list's first row; the frame its clear is on screen
// when it is started from the list at kListReady.
const e2e::StagePlay& C01();
int ChallengeClear();

// ---- the plays, run once per test program ---------------------------------------
// "challenge_before": the challenge list before any play, its ranking panel
//   shown (C); "challenge_plain": the same frame without C;
// "challenge": c01-1 from the challenge list cleared, ranked by F3, back on
//   the list with the ranking panel shown; "challenge_clear": the same play
//   stopped on the frame its clear is on screen;
// "challenge2": the second challenge stage walked without its jumps (the
//   hero falls into the first pit, the play is saved uncleared);
// "free_clear", "free": Stage01 from the free list cleared, then ranked;
// "free_last": the free list's last entry, reached by wrapping up from the
//   first, started.

// The copy of the demo a play ran in (other names: a folder beside them).
fs::path Root(const std::string& name);
const ProcessResult& Result(const std::string& name);
Frame LastFrame(const std::string& name);

}  // namespace listplays

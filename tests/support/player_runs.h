// Whole-program runs on the bundled demo project: the demo written once per
// test program, cheap copies of it per run, runs of the player several at a
// time, and what a run leaves behind (report lines, the dumped frame).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/shell_process.h"

class ProgressData;
class SystemData;

namespace e2e {

// The demo project as make_demo_project writes it, made once per test
// program in a folder of its own.
const std::filesystem::path& DemoMaster();
// A copy of the demo at root (hard links where possible: a run replaces
// files, it never writes into them).
void CopyDemo(const std::filesystem::path& root);
// Writes bytes over a file of a copy, breaking its link to the master.
void ReplaceFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
// Lines added to the copy's "System.ini" before its "Exit" line.
void AddIniLines(const std::filesystem::path& root, const std::string& lines);

// The environment entry giving a run a runtime folder of its own under
// root, so that no other player's single-instance lock interferes.
std::string RuntimeEnv(const std::filesystem::path& root);

struct Run {
  std::vector<std::string> args;
  std::vector<std::string> env;
  int timeoutMs = 60000;
  // A paced run mostly sleeps between frames: it does not count against the
  // processors (it still counts against `parallel`).
  bool paced = false;
};
// Runs every job, at most `parallel` at a time (and no more unpaced runs than
// there are processors); the results in job order. A job's time limit only guards
// against a hang: a sanitizer build runs several times slower than real time.
std::vector<shelltest::ProcessResult> RunAll(const std::vector<Run>& runs, int parallel);
// How a run ended, for a failure message.
std::string Describe(const shelltest::ProcessResult& r);

// A headless run of the game at root (the player at `player`) for `frames`
// frames with its trace in root/trace.txt, unpaced unless `paced`: the keys
// (if any) written to root/keys.txt, `extra` arguments last, a runtime
// folder of its own and then `env` in its environment. Its time limit only
// guards against a hang (a thread-sanitizer build plays a few frames a
// second).
Run TracedRun(const std::string& player, const std::filesystem::path& root, const std::string& keys, int frames,
              const std::vector<std::string>& extra = {}, const std::vector<std::string>& env = {},
              bool paced = false);

// Rewrites the system data of the game at root with a change.
void ChangeSystemData(const std::filesystem::path& root, const std::function<void(SystemData&)>& change);

// The lines of a game folder's "Report_Game.txt", without their CR LF.
std::vector<std::string> ReportLinesOf(const std::filesystem::path& root);
// Lines that tell of a checked index or a loading fault ("err V", "err L").
std::vector<std::string> ErrorLines(const std::vector<std::string>& lines);
// Expects the run to have ended by itself with status 0 and its report to
// hold no checked-index or loading fault.
void ExpectCleanRun(const std::filesystem::path& root, const shelltest::ProcessResult& r);

// A frame the player dumped (--dump-frame), 0xRRGGBB per pixel, top-down.
struct Frame {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFFu; }
};
bool LoadFrame(const std::filesystem::path& path, Frame& out);
// Distinct colours of the frame.
int ColourCount(const Frame& f);
// True when every opaque pixel of the w x h part at (sx, sy) of the demo's
// picture (top-left colour transparent) shows at (dx, dy) of the frame.
bool ShowsPicturePart(const Frame& f, const std::string& picture, int sx, int sy, int w, int h, int dx, int dy);
// "CLEAR!" of the caption picture, drawn at (256, 192) while a stage's clear
// is shown; the stage stays there until button 1 is pressed again.
bool ShowsClear(const Frame& f);

// Reads a story slot ("Story01.dat"...) of the game at root as the player
// wrote it, for a project with a 20 x 15 world map (positions are kept
// inside the map).
bool LoadStorySlot(const std::filesystem::path& root, const char* name, ProgressData& out);

// ---- key scripts (lines "FRAME KEY..." hold the keys to the next line) ----

// The demo's stages with the walk that clears each: jumps a column before
// each gap or step, the goal's column; `twice` when the stage's play is run
// a second time to end on the same frame.
struct StagePlay {
  const char* file;
  std::vector<int> jumpColumns;
  int goalColumn;
  bool twice;
};
const std::vector<StagePlay>& StagePlays();
const StagePlay* FindStagePlay(const std::string& file);

// The keys clearing `play` for a stage whose first frame is frame
// `origin + 1` of the run (origin 0: the stage started from the command
// line); the walk itself starts 240 frames in. A stage started from a
// scene shows its start captions first, which hold the play: the origin
// then counts from the end of the captions. Nothing is held after the
// goal, so the clear caption stays on screen.
std::string StageClearKeys(const StagePlay& play, int origin);
// The frame, counted from origin, by which the clear is on screen.
int StageClearEnd(const StagePlay& play);

// Key presses one after another: "FRAME KEY" then "FRAME+1" (released),
// each press `gap` frames after the one before.
class KeyPlan {
 public:
  KeyPlan& At(int frame);
  KeyPlan& Press(const char* key, int gap = 15);
  // Appends lines made elsewhere (their frames from Frame() on) and goes
  // on at `next`.
  KeyPlan& Append(const std::string& lines, int next);
  int Frame() const { return m_frame; }
  const std::string& Text() const { return m_text; }

 private:
  std::string m_text;
  int m_frame = 0;
};

// A headless, unpaced run of the copy at root (the player at `player`)
// that plays one stage: its keys ("FRAME KEY..." lines) written to
// root/keys.txt, its stage trace to root/trace.txt, its last frame dumped
// to root/last.bmp. With an empty `stage` the stage is the third entry
// (Stage01) of the title's free-play list, and the keys and `frames` count
// from the press that starts it; otherwise `stage` (a path in the game
// folder) is test-played from the command line.
Run StageTraceRun(const std::string& player, const std::filesystem::path& root, const std::string& keys, int frames,
                  const std::string& stage);

}  // namespace e2e

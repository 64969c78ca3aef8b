// Whole-program runs of the player: the bundled demo project written once
// per test program and cheap copies of it per run, runs of the player
// several at a time, key scripts, tables of runs, and what a run leaves
// behind (report lines, files, logged sounds, the dumped frame).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "progress/project_settings.h"
#include "progress/stage_adapters.h"
#include "tests/support/shell_process.h"

class ProgressData;
class ProjectDatabase;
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

// Runs f with the work root at the copy of the demo at root and the demo's
// project settings (a 20 x 15 map, two challenge stages), records carrying
// whole character definitions as the player writes them.
template <class F>
void AtDemoRoot(const std::filesystem::path& root, F f) {
  FrontProjectSettings settings;
  settings.mapWidth = 20;
  settings.mapHeight = 15;
  settings.challengeCount = 2;
  SetFrontProjectSettings(settings);
  UseCharaDefForCarriedCharacters();
  const std::filesystem::path previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  f();
  platform::SetWorkRoot(previous);
  SetFrontProjectSettings(FrontProjectSettings{});
}
// The system data of the copy of the demo at root changed and written back
// as a file of its own (not through the link to the master).
void ChangeDemoSystemData(const std::filesystem::path& root, const std::function<void(SystemData&)>& change);
// An int32 of a copy's file replaced (after checking what it held).
void PatchInt(const std::filesystem::path& file, std::size_t offset, std::int32_t expected, std::int32_t value);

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

// TracedRun of the test program's player.
Run PlayerRun(const std::filesystem::path& root, const std::string& keys, int frames,
              const std::vector<std::string>& extra = {}, const std::vector<std::string>& env = {});
// The same, run by itself to its end.
shelltest::ProcessResult RunPlayer(const std::filesystem::path& root, const std::string& keys, int frames,
                                   const std::vector<std::string>& extra = {},
                                   const std::vector<std::string>& env = {}, bool paced = false);

// A headless run of the game at root for `frames` frames with its trace
// (as TracedRun) and stage trace (root/stage.txt), the last frame dumped to
// root/frame.bmp, `extra` arguments last.
Run FrameDumpRun(const std::filesystem::path& root, int frames, const std::vector<std::string>& extra = {},
                 const std::string& keys = "");
// Runs every job (four at a time); each must end cleanly.
void RunAllClean(const std::vector<std::filesystem::path>& roots, const std::vector<Run>& runs);

// A headless run of the game at root for `frames` frames (as TracedRun)
// with its stage trace in root/stage-trace.txt, its last frame dumped to
// root/last.bmp, `extra` arguments last and its dialogs answered by the UI
// script `ui`.
Run TracedGameRun(const std::filesystem::path& root, const std::string& keys, int frames,
                  const std::vector<std::string>& extra = {}, const std::string& ui = "");

// A headless run of the stage file rel of the game at root for `frames`
// frames with its stage trace (root/stage-trace.txt) and its last frame
// dumped (root/frame.bmp), every font drawing box glyphs.
Run StageFileRun(const std::filesystem::path& root, const std::string& rel, int frames);

// The player in a window on an X server of its own (Xvfb, 800 x 600: the
// window opens at zoom 1, so what it shows is the 640 x 480 frame itself),
// test-playing stage 1 of the game at root, `extra` arguments before the
// stage; SDL's software renderer draws the window and its dummy audio
// driver takes the sound, so sounds and music are read as with a sound
// card. A result of a run that did not start when there is no server.
shelltest::ProcessResult RunWindowed(const std::filesystem::path& root, const std::vector<std::string>& extra);

// A headless, unpaced run of the game at root for `frames` frames (as
// TracedRun) with its sound log (root/sounds.txt) and its dialogs answered by
// the UI script.
Run SoundLoggedRun(const std::filesystem::path& root, const std::string& keys, int frames,
                   const std::vector<std::string>& extraArgs = {}, const std::string& uiScript = "");

// A headless, unpaced run of the game at root with the keys, its trace,
// sound log (root/sounds.txt) and stage trace (root/stage.txt); the quit
// question answered as `answer` (MORVANE_HEADLESS_ANSWERS) and the dialogs
// by the UI script.
Run AnsweredRun(const std::filesystem::path& root, const std::string& keys, int frames, const std::string& answer,
                const std::string& uiScript = "");

// A headless, unpaced run of the copy at root for `frames` frames with the
// keys and, when given, the UI script; it logs the sounds asked for
// (root/sounds.txt) and dumps its last frame (root/last.bmp).
Run DemoRun(const std::filesystem::path& root, const std::string& keys, int frames, const std::string& uiScript = "",
            const std::vector<std::string>& extraArgs = {});

// Rewrites the system data of the game at root with a change.
void ChangeSystemData(const std::filesystem::path& root, const std::function<void(SystemData&)>& change);
// Rewrites the project database of the game at root with a change.
void ChangeProjectDatabase(const std::filesystem::path& root, const std::function<void(ProjectDatabase&)>& change);

// The lines of a game folder's "Report_Game.txt", without their CR LF.
std::vector<std::string> ReportLinesOf(const std::filesystem::path& root);
// Lines that tell of a checked index or a loading fault ("err V", "err L").
std::vector<std::string> ErrorLines(const std::vector<std::string>& lines);
// Lines that tell of any failure: a checked index, a loading fault, a
// picture, sound or file that could not be read or made, a refusal ("Err",
// "err ", "失敗", "エラー", "ません", "破損", "不正", "不足", "！", "cannot",
// "failed", "refused", "did not"). The start-up report of the machine and
// the drawing device holds none of them.
std::vector<std::string> FailureLines(const std::vector<std::string>& lines);
// Expects the run to have ended by itself with status 0 and its report to
// hold no checked-index or loading fault.
void ExpectCleanRun(const std::filesystem::path& root, const shelltest::ProcessResult& r);
// The same, and no dialog came that the run's UI script did not expect.
void ExpectCleanScriptedRun(const std::filesystem::path& root, const shelltest::ProcessResult& r);
// True when a line of the report of the game at root holds `part`.
bool ReportHas(const std::filesystem::path& root, const std::string& part);

// ---- what a run leaves ----------------------------------------------------

// The names in a folder, sorted (none when it does not exist).
std::vector<std::string> FilesIn(const std::filesystem::path& folder);
// The replay files of the game at root ("user_data/rcdx"), sorted.
std::vector<std::string> ReplayFiles(const std::filesystem::path& root);
// True when a line holds text.
bool AnyLineHas(const std::vector<std::string>& lines, const std::string& text);
// True when s starts with prefix.
bool StartsWith(const std::string& s, const char* prefix);

// The environment entries with which the dynamic loader logs what a run
// loads into files root/loader.*; LoaderLog reads them back as one text (""
// when nothing was logged).
std::vector<std::string> LoaderLogEnv(const std::filesystem::path& root);
std::string LoaderLog(const std::filesystem::path& root);

// The lines of a text file.
std::vector<std::string> LinesOf(const std::filesystem::path& file);

// The files of the stages set up in a run (its --trace's "setup" lines).
std::vector<std::string> StagesSetUp(const std::filesystem::path& trace);

// The sound log of a run (MORVANE_SOUND_LOG: "FRAME NUMBER" lines).
struct Sound {
  long long frame;
  int number;
};
// The sound numbers the log holds for frames from..to.
std::vector<int> SoundsIn(const std::filesystem::path& log, long long from, long long to);
// The sounds of the given numbers the log holds for frames from..to.
std::vector<Sound> SoundsOf(const std::filesystem::path& log, long long from, long long to,
                            std::initializer_list<int> numbers);
// The frames of the sounds of one number.
std::vector<long long> FramesOf(const std::vector<Sound>& sounds, int number);

// A frame the player dumped (--dump-frame), 0xRRGGBB per pixel, top-down.
struct Frame {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFFu; }
};
bool LoadFrame(const std::filesystem::path& path, Frame& out);
// The pixels whose colours differ between two frames (-1 when their sizes
// differ).
int DifferingPixels(const Frame& a, const Frame& b);
// How many of the lines hold text.
int CountLinesWith(const std::vector<std::string>& lines, const std::string& text);
// The whole 640 x 480 frame dumped to root/name (a failure and a black
// frame when there is none).
Frame WholeFrameOf(const std::filesystem::path& root, const std::string& name = "frame.bmp");
// The pixels of the frame of the colour 0xRRGGBB.
int PixelsOfColour(const Frame& f, std::uint32_t colour);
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

// A table of runs: each row writes its game folder(s) under its own folder
// and gives its runs; all the rows' runs go side by side (`parallel` at a
// time), then each row checks its own results.
struct Row {
  const char* name;
  std::function<std::vector<Run>(const std::filesystem::path& dir)> prepare;
  std::function<void(const std::filesystem::path& dir, const std::vector<shelltest::ProcessResult>& results)> check;
};
void RunRows(const std::filesystem::path& dir, const std::vector<Row>& rows, int parallel = 4);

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

// The keys from the title's free-play row to the free list's row `row` (its
// stages in name order) and the press that starts that stage, then the
// lines of `after` ("FRAME KEY..."), their frames counted from that press;
// *start, when given, is the press's own frame.
std::string FreePlayKeys(int row, const std::string& after = "", int* start = nullptr);
// Key lines whose frames count from `origin` ("FRAME KEY..." lines, FRAME
// relative), as a key file's lines.
std::string ShiftedKeys(const std::string& lines, int origin);

// A headless, unpaced run of the copy at root (the player at `player`)
// that plays one stage: its keys ("FRAME KEY..." lines) written to
// root/keys.txt, its stage trace to root/trace.txt, its last frame dumped
// to root/last.bmp. With an empty `stage` the stage is the third entry
// (Stage01) of the title's free-play list, and the keys and `frames` count
// from the press that starts it; otherwise `stage` (a path in the game
// folder) is test-played from the command line.
Run StageTraceRun(const std::string& player, const std::filesystem::path& root, const std::string& keys, int frames,
                  const std::string& stage);

// ---- keys through the front end of the small story projects ----------------
// (story_project.h, room_project.h: the map's start cell with a point to
// its right, entered with button 1)

// New game on slot 1, onto the map's point right of the start, "ステージに挑む".
KeyPlan NewGameIntoTheStage();
// Title row 4 "リプレイ", then the given row of the replay list.
KeyPlan ReplayListPlan(int row);
std::string ReplayListRow(int row);
// The first replay of the list.
KeyPlan FirstReplay();

}  // namespace e2e

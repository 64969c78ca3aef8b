// Small stages of the demo's look played by the real player: each written
// by a test into a copy of the demo and test-played headless with scripted
// keys (or played from the title's free list), side by side, each run
// leaving its stage trace and its last frame; and the flow commands those
// stages are made of.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "project/project_database.h"
#include "project/system_data.h"
#include "stagedata/flow.h"
#include "tests/support/demo_stage.h"
#include "tests/support/room_project.h"
#include "tests/support/stage_trace.h"
#include "tests/support/testkit.h"

namespace demostage {

using roomproject::Flow;

// ---- flow commands ------------------------------------------------------------

// A chara command of a kind with its use time (tenths of a second) and
// parameters (the rest 0).
FlowCommand Command(int kind, int useTime, std::vector<std::int32_t> params = {});
// The same as an item's take command.
FlowCommand ItemCommand(int kind, std::vector<std::int32_t> params = {});

// Status operation: status `selector` of the subject (0 itself, 1..4 its
// targets) := value; `skipInvincible` is the option that leaves a character
// in an invincibility state alone.
FlowCommand SetStatus(int subject, int selector, int value, bool skipInvincible = false);
// A status operation setting a status of the character itself (selector) or,
// with flowVar, its flow variable A.
FlowCommand SetOwnStatus(int selector, int value, bool flowVar = false);
// Status operation 2 on the character itself: `what` := value.
FlowCommand SetState(int what, int value);
// Status operation 2 on the character in target slot 1: it dies.
FlowCommand KillTarget();
// Set target: slot 1 := the hero.
FlowCommand TargetHero();
// Stops the running flow for good.
FlowCommand StopFlow();
// A state condition of the character itself: kind 5 (a state value compared
// with `value`) or kind 6 (a yes/no state, inverted by operator 1).
Condition StateIs(int kind, int selector, int value, int op = 0);

// The character effect a test may add to the demo's list (AddQuickBlink): a
// blink turning every 4 frames over a pass of a tenth of a second (7 drawn
// frames).
inline constexpr int kQuickBlink = 2;
void AddQuickBlink(ProjectDatabase& db);

// The id of the character a stage places after the hero.
inline constexpr int kEnemyId = 1;

// ---- plays ------------------------------------------------------------------------

struct Play {
  Play(std::string n, std::function<void(TestStage&)> m, std::string k, int f, bool free = false,
       std::string ui = "", std::function<void(SystemData&)> sys = {})
      : name(std::move(n)), make(std::move(m)), keys(std::move(k)), frames(f), freePlay(free),
        uiScript(std::move(ui)), system(std::move(sys)) {}
  std::string name;
  std::function<void(TestStage&)> make;
  std::string keys;  // key script lines, counted from the stage's first frame
  int frames = 0;
  // Played from the title's free list in place of the demo's Stage01, with
  // five lives (a stage given on the command line has unlimited lives): the
  // result screen and its ranking follow a clear, and the keys and frames
  // count from the press that picks the stage. Otherwise the stage is
  // test-played from the command line.
  bool freePlay = false;
  std::string uiScript;                     // answers to the dialogs
  std::function<void(SystemData&)> system;  // a change to the system data
  std::filesystem::path root;
};

// Writes each play's stage into a copy of the demo under dir (with the
// demo's records, changed by `database` whose character effects are then
// written too) and runs them all side by side; each must end cleanly. Each
// run's stage trace is root/trace.txt and its last frame root/last.bmp.
void RunPlays(const testkit::ScratchDir& dir, std::vector<Play>& plays,
              const std::function<void(ProjectDatabase&)>& database = {});

// True when the character is drawn at its place in the dumped frame of the
// play at root: every opaque pixel of its standing cell shows.
bool Drawn(const std::filesystem::path& root, const e2e::TraceFrame& last, int id, int graphic);

// Saves at root/rel (a path of the game folder) a replay of `stage`, made
// the working stage, whose 400 frames all hold the direction word dirWord,
// in the file layout of data version `version`; the program's own version
// is restored afterwards. False when the save fails.
bool SaveReplayOfVersion(const std::filesystem::path& root, const std::string& rel, const StageRecord& stage,
                         std::int16_t dirWord, int version);

}  // namespace demostage

// Small projects for whole-program runs, written with the project's own
// writers: the shell's mini project with a database that has music and
// pictures, system data with the story switches the runs need, a world map
// whose start cell (9, 7) has points beside it, stages built from a room
// with flows (and the flow commands they are made of), two replays recorded
// on them, and the reading of what a run left (its slots and replays).
// Header-only, so every test program can use it.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/record.h"
#include "core/tables.h"
#include "platform/fs.h"
#include "progress/progress_data.h"
#include "progress/project_settings.h"
#include "progress/replay.h"
#include "progress/stage_adapters.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "project/world_map.h"
#include "stagedata/flow.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_record.h"
#include "tests/support/run_trace.h"
#include "tests/support/shell_harness.h"
#include "tests/support/stage_builder.h"
#include "tests/support/story_project.h"
#include "tests/support/testkit.h"

namespace roomproject {

// ---- flows ----------------------------------------------------------------

// A chara command of a kind with its parameters (the rest 0), its text and
// its use time in tenths of a second.
inline FlowCommand Cmd(int kind, std::vector<std::int32_t> params, const std::string& code = "", int useTime = 0) {
  FlowCommand c;
  c.m_byKind = static_cast<std::uint8_t>(kind);
  c.m_vecParams.assign(params.begin(), params.end());
  c.m_strCode = code;
  c.m_sUseTime = static_cast<std::int16_t>(useTime);
  return c;
}
// A command that runs alongside the next one, taking no time (the only
// kind a flow of trigger 25 runs, at once, before the stage starts).
inline FlowCommand Parallel(FlowCommand c) {
  c.m_byZeroUseTime = 1;
  return c;
}
// The same as an item's take command.
inline FlowCommand ItemCmd(int kind, std::vector<std::int32_t> params, const std::string& code = "") {
  FlowCommand c = Cmd(kind, std::move(params), code);
  c.m_byItemFlag = 1;
  return c;
}
// A flow of the trigger running the commands while the conditions hold.
inline FlowDef Flow(int trigger, std::vector<FlowCommand> commands, std::vector<Condition> conditions = {}) {
  FlowDef f;
  f.m_byTrigger = static_cast<std::uint8_t>(trigger);
  for (auto& c : commands) f.m_vecCommands.push_back(c);
  for (auto& c : conditions) f.m_vecConditions.push_back(c);
  return f;
}

// Chara command kinds used here.
inline constexpr int kWait = 1, kFlowOperation = 16, kStageClear = 17, kMessage = 19, kShowPicture = 32,
                     kScreenColor = 33, kPlayBgm = 36, kRunCode = 37;
// Item command kinds: stage clear (the chara body of kind 17).
inline constexpr int kItemStageClear = 2;
// Triggers: every sub-step, before the stage starts.
inline constexpr int kTrigAlways = 0, kTrigBeforeStart = 25;

// The last command of a flow that runs once per attempt: it ends its own flow for good.
inline FlowCommand EndThisFlow() { return Cmd(kFlowOperation, {5, 0, 0, 0, 0}); }
// A stage clear to the next stage of the chain (parameter 0: current + 1), saved after the clear.
inline std::vector<std::int32_t> ClearToNext(int saveAfterClear) {
  std::vector<std::int32_t> p(11, 0);
  p[9] = saveAfterClear;
  return p;
}

// ---- stages -----------------------------------------------------------------

// A room `width` blocks wide and 15 high with a floor along row 14 from
// column `floorFrom` to the right edge (the columns left of it are a pit),
// the hero standing at (heroX, 13), 60 frames per second.
inline StageRecord Room(int width, int heroX, int floorFrom = 0) {
  StageRecord stage;
  stage.m_nWidth = width;
  stage.m_nHeight = 15;
  stage.m_nScrollLimitRight = width - 1;
  stage.m_nScrollLimitBottom = 14;
  stage.m_nGameSpeed = 10;
  stage.m_nFps = 60;
  stage.m_nReplayOn = 1;
  stage.m_vecBlockPalette.resize(2);
  BlockDef& floor = stage.m_vecBlockPalette[1];
  floor.m_sGraphic = 1;
  floor.m_byHit = 1;
  for (int x = floorFrom; x < width; ++x) {
    BlockDef b = floor;
    b.m_sX = static_cast<std::int16_t>(x);
    b.m_sY = 14;
    stage.m_vecPlacedBlocks.push_back(b);
  }
  CharaDef hero;
  hero.m_sGraphic = 1;
  hero.m_byController = 0;
  hero.m_sX = static_cast<std::int16_t>(heroX);
  hero.m_sY = 13;
  stage.m_vecPlacedCharas.push_back(hero);
  return stage;
}
// A room (Room) whose play begins at once, without start captions.
inline StageRecord QuietRoom(int width, int heroX) {
  StageRecord st = Room(width, heroX);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  return st;
}
inline CharaDef& HeroOf(StageRecord& stage) { return stage.m_vecPlacedCharas.At(stage.FindHeroIndex()); }
// A goal item at (x, 13) whose taking runs the given commands.
inline void AddGoal(StageRecord& stage, int x, std::vector<FlowCommand> take) {
  ItemDef goal;
  goal.m_sGraphic = 1;  // an item without a graphic is never taken
  goal.m_byGraphicKind = 2;
  goal.m_sX = static_cast<std::int16_t>(x);
  goal.m_sY = 13;
  for (auto& c : take) goal.m_vecTakeCommands.push_back(c);
  stage.m_vecPlacedItems.push_back(goal);
}

// A straight move to the right at `speed` for `tenths` tenths of a second.
inline FlowCommand StraightMoveRight(int speed, int tenths) {
  FlowCommand run = Cmd(2, {}, "", tenths);
  cEdMove& m = run.m_Move.Create();
  m.m_byDirection = 3;
  m.m_sTime = static_cast<std::int16_t>(speed);
  m.m_byAnimation = 0;
  return run;
}

// A warp (command 20) to the screen point x, in dots; y is left as it is.
inline FlowCommand WarpToScreenX(int x) {
  FlowCommand warp = Cmd(20, {});
  cEdMove& m = warp.m_Move.Create();
  m.m_byMoveMode = 5;
  m.m_byCoordSystem = 2;
  m.m_byUnit = 1;
  m.m_byUseX = 1;
  m.m_byUseY = 0;
  m.m_sTargetX = static_cast<std::int16_t>(x);
  return warp;
}

// A message command that holds the game until button 1 (parallel: a flow of
// trigger 25 runs only those).
inline FlowCommand KeyMessage() {
  std::vector<std::int32_t> message(21, 0);
  message[1] = 160;
  message[2] = 200;
  message[8] = 1;
  return Parallel(Cmd(kMessage, message, "HELLO"));
}

// A character that stands at (x, 13) and runs the commands once.
inline CharaDef Stander(int x, std::vector<FlowCommand> commands) {
  CharaDef c;
  c.m_sGraphic = 1;
  c.m_byController = 1;
  c.m_byActivationArea = 3;
  c.m_sX = static_cast<std::int16_t>(x);
  c.m_sY = 13;
  c.m_nHeldItem = -1;
  commands.push_back(EndThisFlow());
  c.m_vecFlows.push_back(Flow(kTrigAlways, commands));
  return c;
}

// Writes a stage file of the game at root ("data\levx\Name.levx_001").
inline void SaveStage(const std::filesystem::path& root, StageRecord stage, const std::string& rel) {
  const auto previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  testkit::ResetStageGlobals();
  if (!testkit::SaveStage(stage, rel)) ADD_FAILURE() << "the stage " << rel << " could not be written";
  platform::SetWorkRoot(previous);
}

// ---- the project --------------------------------------------------------------

// A point of the world map: `dx` cells right of the start cell (9, 7),
// entered with button 1, with its stage file and its stage variation.
struct MapPoint {
  int dx = 1;
  std::string stage;
  int variation = 0, variable = 1, value = 0;
};

inline constexpr const char* kWindowIni =
    "Direct3D=0\nWindowMode=1\nShowFps=0\nReplay_AutomaticSave=2\nExit\n";

// Music numbers 1..3 and picture 1 exist; story play has 5 lives (not
// unlimited), a retry choice after a miss only when asked, the hero's HP
// (item 11) carried besides the factory items (its maximum HP among them),
// but not its flows (item 21: each stage's hero keeps its own); the world
// map (40 x 20) has at its start cell (9, 7) the given points (by default
// one to its right, "Life-1.levx" with the variation common value 7 = 42).
inline void WriteProject(const std::filesystem::path& root,
                         const std::vector<MapPoint>& points = {{1, "Life-1.levx", 1, 7, 42}},
                         const std::string& ini = kWindowIni, int missChoice = 0) {
  shelltest::WriteMiniProject(root, ini);
  storyproject::WriteFlatPicture(root / "bmp" / "WorldMapChip.bmp", 160, 64, 60);
  storyproject::WriteFlatPicture(root / "bmp" / "WorldEvent.bmp", 64, 64, 90);
  storyproject::WriteFlatPicture(root / "bmp" / "Title.bmp", 640, 480, 40);
  storyproject::WriteFlatPicture(root / "bmp" / "Sign.bmp", 64, 64, 120);
  const auto previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  CreateFolderList();
  ProjectDatabase db;
  db.m_vecBgm.resize(4);
  for (int i = 1; i < 4; ++i) {
    db.m_vecBgm.At(i).m_strName = "m" + std::to_string(i);
    db.m_vecBgm.At(i).m_strFile = "bgm\\m" + std::to_string(i) + ".ogg";
  }
  db.m_vecPicture.At(1).m_strName = "sign";
  db.m_vecPicture.At(1).m_strFile = "bmp\\Sign.bmp";
  if (!SaveProjectDatabase(db)) ADD_FAILURE() << "the database could not be written";
  SystemData sys;
  sys.m_vecUnlimitedLives.assign({0, 0, 0, 1});
  sys.m_vecStartLives.assign({5, 5, 5, 99});
  sys.m_bMissChoiceStory = missChoice;
  sys.m_vecCarryOver.At(11) = 1;
  sys.m_vecCarryOver.At(21) = 0;
  if (!sys.Save(kSystemDataPath)) ADD_FAILURE() << "the system data could not be written";
  WorldMapData map;
  map.SetSize(40, 20);
  map.m_vecChips.resize(2);
  map.m_vecChips.At(1).m_bImpassable = 1;
  map.m_vecChips.At(1).m_nCell = 1;
  for (const MapPoint& p : points) {
    WorldMapPoint point;
    point.m_nX = map.m_nStartX + p.dx;
    point.m_nY = map.m_nStartY;
    WorldMapStageEntry& e = point.m_vecEntries.At(0);
    e.m_nClearedFlag = static_cast<std::int32_t>(map.m_vecPoints.size()) + 1;
    e.m_bReplayable = 1;
    e.m_bButtonOnly = 1;
    e.m_strCaption = "life";
    e.m_strStageFile = p.stage;
    e.m_bVariation = p.variation;
    e.m_nVariationVariable = p.variable;
    e.m_nVariationValue = p.value;
    map.m_vecPoints.push_back(point);
  }
  if (!map.Save(kWorldMapPath)) ADD_FAILURE() << "the world map could not be written";
  platform::SetWorkRoot(previous);
}

// ---- replays ---------------------------------------------------------------------

// Two stages whose placed enemy takes its maximum HP from entry 1 of the
// stage's own palette (5 in Reps-A, 30 in Reps-B) and draws random numbers;
// two seconds in, the hero's HP drops to 0.
inline StageRecord ReplayStage(int paletteHp) {
  StageRecord st = Room(20, 3);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  st.m_vecCharaPalette.resize(2);
  CharaDef& pal = st.m_vecCharaPalette.At(1);
  pal.m_sGraphic = 1;
  pal.m_nMaxHp = paletteHp;
  CharaDef enemy;
  enemy.m_sGraphic = 1;
  enemy.m_sX = 12;
  enemy.m_sY = 13;
  enemy.m_byTemplateKind = 2;
  enemy.m_sTemplateIndex = 1;
  enemy.m_vecInherit.assign(CharaDef::kInheritGroups, 0);
  enemy.m_vecInherit.At(23) = 1;
  enemy.m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kRunCode, {}, "v1 = rand(1, 100)", 1)}));
  st.m_vecPlacedCharas.push_back(enemy);
  HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kWait, {}, "", 20), Cmd(kRunCode, {}, "hp = 0"), EndThisFlow()}));
  return st;
}

// Plays Reps-A (right of the start) and Reps-B (left of it) from the world
// map, each until its miss (which saves the play), back to the map from
// the retry choice.
inline void RecordTwoReplays(const std::filesystem::path& root) {
  WriteProject(root, {{1, "Reps-A.levx"}, {-1, "Reps-B.levx"}}, kWindowIni, 1);
  SaveStage(root, ReplayStage(5), "data\\levx\\Reps-A.levx_001");
  SaveStage(root, ReplayStage(30), "data\\levx\\Reps-B.levx_001");
  e2e::KeyPlan plan = e2e::NewGameIntoTheStage();
  plan.At(480).Press("DOWN").Press("Z", 150);                                     // the map
  plan.Press("LEFT", 20).Press("Z").Press("UP").Press("Z");                        // Reps-B
  plan.At(plan.Frame() + 300).Press("DOWN").Press("Z", 150);                       // the map
  shelltest::ProcessResult r = e2e::RunPlayer(root, plan.Text(), plan.Frame());
  ASSERT_TRUE(r.exited) << e2e::Describe(r);
  EXPECT_EQ(r.exitCode, 0);
}

// ---- what a run leaves ----------------------------------------------------------

// The trace's lines and fields (run_trace.h).
using e2e::Field;
using e2e::Starting;
using e2e::TraceLines;

// The project settings a progress record reads against (a 40 x 20 map,
// the carry-over items of WriteProject), with carried definitions.
inline void UseProjectSettings() {
  FrontProjectSettings s;
  s.mapWidth = 40;
  s.mapHeight = 20;
  s.mapStartX = 9;
  s.mapStartY = 7;
  SystemData sys;
  for (int i = 0; i < kCarryOverItems && i < sys.m_vecCarryOver.Count(); ++i)
    s.carryOverEnabled[static_cast<std::size_t>(i)] = sys.m_vecCarryOver.At(i);
  s.carryOverEnabled[11] = 1;
  s.carryOverEnabled[21] = 0;
  SetFrontProjectSettings(s);
  UseCharaDefForCarriedCharacters();
}

// Reads a record file of the game at root.
inline bool LoadRecord(const std::filesystem::path& root, DataRecord& record, const std::string& rel) {
  const auto previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  testkit::ResetStageGlobals();
  const bool ok = record.Load(rel.c_str());
  platform::SetWorkRoot(previous);
  return ok;
}

// Reads a replay file of the game at root: its record and progress snapshot.
inline bool LoadReplay(const std::filesystem::path& root, const std::string& rel, ReplayRecord& replay,
                       ProgressData& snapshot) {
  const auto previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  testkit::ResetStageGlobals();
  StageRecordReplayPart stage(WorkingStage(), LoadedStage());
  const bool ok = LoadReplayFile(rel, replay, stage, snapshot);
  platform::SetWorkRoot(previous);
  return ok;
}

// Saves at root/rel a replay of a small room without captions: 60 frames of
// no key; with `clears`, the hero's flow clears the stage after half a
// second.
inline void WriteRoomReplay(const std::filesystem::path& root, const std::string& rel, bool clears = false) {
  const auto previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  testkit::ResetStageGlobals();
  UseProjectSettings();
  StageRecord st = Room(20, 3);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  if (clears) HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(kWait, {}, "", 5), Cmd(kStageClear, ClearToNext(0))}));
  ReplayRecord rec;
  const std::int16_t keys[2] = {0, 0};
  for (int i = 0; i < 60; ++i) rec.RecordFrame(keys);
  ProgressData snapshot;
  StageRecordReplayPart part(st, st);
  EXPECT_TRUE(SaveReplayFile(rel, rec, part, snapshot));
  platform::SetWorkRoot(previous);
}

// The carried character definition of a progress record (null when none).
inline const CharaDef* CarriedDefinitionOf(const ProgressData& p) {
  if (p.m_vecCharas.Count() < 1) return nullptr;
  const auto* d = dynamic_cast<const CarriedCharaDef*>(p.m_vecCharas.At(0).m_pDef.get());
  return d ? &d->m_def : nullptr;
}

}  // namespace roomproject

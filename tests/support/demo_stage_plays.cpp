/*
 * Helpers for tests that play a made-over demo stage through the whole program. The Command,
 * SetStatus and StateIs builders fill flow commands and conditions for the stage's characters, and
 * AddQuickBlink adds a character effect to the database. RunPlays gives each play its own copy of
 * the demo and writes the play's stage, effect list and system data into it, with the work root
 * switched to that copy. It then runs every play side by side and checks each run. Drawn reads a
 * traced character's picture back from the dumped last frame, and SaveReplayOfVersion writes a
 * replay file in the layout of a given data version.
 */
#include "tests/support/demo_stage_plays.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/tables.h"
#include "platform/fs.h"
#include "progress/progress_data.h"
#include "progress/replay.h"
#include "progress/stage_adapters.h"
#include "stagedata/database_sizes.h"
#include "stagedata/stage_context.h"
#include "tests/support/player_runs.h"
#include "tools/make_demo_project/demo_palette.h"

namespace fs = std::filesystem;

namespace demostage {

// The casts keep only the low bits, so kind must fit 0..255 and useTime must fit int16.
FlowCommand Command(int kind, int useTime, std::vector<std::int32_t> params) {
  FlowCommand c;
  c.m_byKind = static_cast<std::uint8_t>(kind);
  c.m_sUseTime = static_cast<std::int16_t>(useTime);
  c.m_vecParams.assign(params.begin(), params.end());
  return c;
}

FlowCommand ItemCommand(int kind, std::vector<std::int32_t> params) {
  FlowCommand c = Command(kind, 0, std::move(params));
  c.m_byItemFlag = 1;
  return c;
}

// Kind 22 takes 25 parameters; only slots 3, 4, 8 and 19 are set here, and every other slot stays
// 0.
FlowCommand SetStatus(int subject, int selector, int value, bool skipInvincible) {
  std::vector<std::int32_t> p(25, 0);
  p[3] = subject;
  p[4] = selector;
  p[8] = value;
  p[19] = skipInvincible ? 1 : 0;
  return Command(22, 0, p);
}

// Same kind and layout as SetStatus but with no subject; with flowVar, slot 0 becomes 2 and slot 5
// becomes 1.
FlowCommand SetOwnStatus(int selector, int value, bool flowVar) {
  std::vector<std::int32_t> p(25, 0);
  p[0] = flowVar ? 2 : 0;
  p[4] = selector;
  p[5] = flowVar ? 1 : 0;
  p[8] = value;
  return Command(22, 0, p);
}

FlowCommand SetState(int what, int value) { return Command(23, 0, {0, what, value, 0, 0, 0}); }

FlowCommand KillTarget() { return Command(23, 0, {1, 0, 0, 0, 0, 0}); }

FlowCommand TargetHero() { return Command(21, 0, std::vector<std::int32_t>(17, 0)); }

FlowCommand StopFlow() { return Command(16, 0, {5, 0, 0, 0, 0}); }

Condition StateIs(int kind, int selector, int value, int op) {
  Condition c;
  c.m_byKind = static_cast<std::uint8_t>(kind);
  c.m_byLeftWhose = 0;
  c.m_byLeftItem = static_cast<std::uint8_t>(selector);
  c.m_sLeftVarIndex = static_cast<std::int16_t>(value);
  c.m_byCompare = static_cast<std::uint8_t>(op);
  return c;
}

// The list is resized first so that At(kQuickBlink) is in range.
void AddQuickBlink(ProjectDatabase& db) {
  db.m_vecCharaEffect.resize(kQuickBlink + 1);
  CharaEffect& blink = db.m_vecCharaEffect.At(kQuickBlink);
  blink.m_strName = "quick";
  blink.m_nKind = 6;
  blink.m_nParam = {1, 4, 0, 0, 0};
}

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// Stored paths use backslashes: "data\\levx\\play.levx_001" becomes root/data/levx/play.levx_001.
fs::path Native(const fs::path& root, const char* stored) {
  std::string s = stored;
  std::replace(s.begin(), s.end(), '\\', '/');
  return root / s;
}

}  // namespace

void RunPlays(const testkit::ScratchDir& dir, std::vector<Play>& plays,
              const std::function<void(ProjectDatabase&)>& database) {
  std::vector<e2e::Run> runs;
  for (Play& p : plays) {
    p.root = dir / p.name;
    e2e::CopyDemo(p.root);
    // The starts-with test removes every Stage01.levx_ variant, so the free list holds only the
    // Stage01.levx_001 written below.
    if (p.freePlay)
      for (const auto& e : fs::directory_iterator(p.root / "data" / "levx"))
        if (e.path().filename().string().rfind("Stage01.levx_", 0) == 0) fs::remove(e.path());
    {
      // The globals hold the demo's records only inside this scope, so each play starts again from
      // the demo's records plus `database`.
      DemoRecords records(database);
      TestStage stage;
      p.make(stage);
      // Stored relative paths resolve under the copy's root while this is set.
      const fs::path previous = platform::WorkRoot();
      platform::SetWorkRoot(p.root);
      // Each later save is chained with &&, so it is skipped once any save has failed.
      bool saved = true;
      if (database) {
        // Files of the copy are links to the demo's: a file written is removed first.
        fs::remove(Native(p.root, g_DatabaseFilePaths[5]));
        saved = SaveDatabaseList(g_DatabaseFilePaths[5], g_ProjectDatabase.m_vecCharaEffect);
      }
      WorkingStage() = stage.st;
      saved = saved && WorkingStage().Save(p.freePlay ? "data\\levx\\Stage01.levx_001" : "data\\levx\\play.levx_001");
      if (p.freePlay || p.system) {
        SystemData sys;
        saved = saved && sys.Load(kSystemDataPath);
        if (p.freePlay) {
          sys.m_vecUnlimitedLives.At(kPlayFree) = 0;
          sys.m_vecStartLives.At(kPlayFree) = 5;
        }
        if (p.system) p.system(sys);
        fs::remove(Native(p.root, kSystemDataPath));
        saved = saved && sys.Save(kSystemDataPath);
      }
      // The root is restored before the assertion, because a failing ASSERT returns and would
      // otherwise leave the copy as the work root.
      platform::SetWorkRoot(previous);
      ASSERT_TRUE(saved) << p.name;
    }
    // Free plays pass an empty stage path, and the rest start data/levx/play.levx.
    runs.push_back(e2e::StageTraceRun(kPlayer, p.root, p.keys, p.frames, p.freePlay ? "" : "data/levx/play.levx"));
    if (!p.uiScript.empty()) {
      testkit::WriteText(p.root / "ui.txt", p.uiScript);
      runs.back().env.push_back("MORVANE_UI_SCRIPT=" + (p.root / "ui.txt").string());
    }
  }
  // The results come back in the order of the runs, so index i belongs to plays[i].
  const auto results = e2e::RunAll(runs, static_cast<int>(runs.size()));
  for (std::size_t i = 0; i < plays.size(); ++i) e2e::ExpectCleanRun(plays[i].root, results[i]);
}

bool Drawn(const fs::path& root, const e2e::TraceFrame& last, int id, int graphic) {
  e2e::Frame frame;
  if (!e2e::LoadFrame(root / "last.bmp", frame)) return false;
  const e2e::TracedChara& c = last.charas.at(id);
  // The source cell is 32x32 at (shown*32, graphic*32); for example, shown 2 and graphic 1 gives
  // (64, 32), expected at the traced left and top. at() throws when id was not traced.
  return e2e::ShowsPicturePart(frame, "bmp/Character1.bmp", c.shown * 32, graphic * 32, 32, 32, c.left, c.top);
}

// The replay holds 400 frames of {dirWord, 0}. The global data version and every record's fields
// are switched to `version` only while the file is written, then set back; WorkingStage keeps
// `stage` afterwards.
bool SaveReplayOfVersion(const fs::path& root, const std::string& rel, const StageRecord& stage,
                         std::int16_t dirWord, int version) {
  WorkingStage() = stage;
  StageRecord asLoaded = stage;
  ReplayRecord record;
  record.Reset();
  const std::int16_t keys[2] = {dirWord, 0};
  for (int f = 0; f < 400; ++f) record.RecordFrame(keys);
  ProgressData snapshot;
  const std::int32_t saved = g_nDataVersion;
  g_nDataVersion = version;
  WorkingStage().RegisterFields(version);
  asLoaded.RegisterFields(version);
  record.RegisterFields(version);
  snapshot.RegisterFields(version);
  const fs::path previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  StageRecordReplayPart part(WorkingStage(), asLoaded);
  const bool ok = SaveReplayFile(rel, record, part, snapshot);
  platform::SetWorkRoot(previous);
  g_nDataVersion = saved;
  WorkingStage().RegisterFields(saved);
  return ok;
}

}  // namespace demostage

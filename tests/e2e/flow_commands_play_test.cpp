// Flow commands as a player sees them: small stages of the demo's look,
// written by this test into copies of the demo, test-played by the real
// player (headless, scripted keys). Each run leaves a line trace of its
// frames (where the hero and the characters are, the frame each shows, the
// message icons, the waits and every sound asked for) and its last frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "core/record.h"
#include "platform/fs.h"
#include "progress/progress_data.h"
#include "progress/replay.h"
#include "progress/stage_adapters.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "stagedata/common_palette.h"
#include "stagedata/database_sizes.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_record.h"
#include "tests/support/player_runs.h"
#include "tests/support/demo_stage.h"
#include "tests/support/testkit.h"
#include "tools/make_demo_project/demo_palette.h"
#include "tools/make_demo_project/demo_project.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// ---- stages ------------------------------------------------------------------

FlowCommand Command(int kind, int useTime, std::vector<std::int32_t> params = {}) {
  FlowCommand c;
  c.m_byKind = static_cast<std::uint8_t>(kind);
  c.m_sUseTime = static_cast<std::int16_t>(useTime);
  c.m_vecParams.assign(params.begin(), params.end());
  return c;
}

FlowDef Flow(int trigger, std::vector<FlowCommand> commands) {
  FlowDef f;
  f.m_byTrigger = static_cast<std::uint8_t>(trigger);
  for (auto& c : commands) f.m_vecCommands.push_back(c);
  return f;
}

// A status operation setting a status of the character itself (selector) or,
// with flowVar, its flow variable A.
FlowCommand SetStatus(int selector, int value, bool flowVar = false) {
  std::vector<std::int32_t> p(25, 0);
  p[0] = flowVar ? 2 : 0;
  p[4] = selector;
  p[5] = flowVar ? 1 : 0;
  p[8] = value;
  return Command(22, 0, p);
}

using demostage::DemoRecords;
using demostage::TestStage;

// ---- runs ------------------------------------------------------------------

struct Play {
  Play(std::string n, std::function<void(TestStage&)> m, std::string k, int f)
      : name(std::move(n)), make(std::move(m)), keys(std::move(k)), frames(f) {}
  std::string name;
  std::function<void(TestStage&)> make;
  std::string keys;  // key script lines
  int frames = 0;
  fs::path root;
  // Played from the title's free list in place of the demo's Stage01, with
  // five lives (a stage given on the command line has unlimited lives):
  // the keys and frames then count from the press that picks the stage.
  bool freePlay = false;
};

// One frame of the trace: the scene frame's lines and those before it.
struct TraceFrame {
  int frame = 0, state = 0, end = 0;
  double heroX = 0, heroY = 0;
  int heroShown = 0, heroHp = 0, heroLeft = 0, heroTop = 0;
  std::map<int, std::vector<double>> charas;  // id: x, y, shown, runs, screen left, top, graphic, column, facing
  int shots = 0;                              // shots made since the stage began
  std::vector<int> music;                     // music asked for since the frame before
  std::vector<int> sounds;                    // user sounds asked for since the frame before
  std::vector<std::vector<int>> messages;     // kind, x, y
  std::vector<int> waitChosen;                // the cursor's row of each wait frame since the frame before
  std::vector<std::vector<int>> waitMessages; // kind, x, y of the messages of each wait frame since the frame before
  std::vector<int> systemSounds;
};

std::vector<TraceFrame> ReadTrace(const fs::path& path) {
  std::vector<TraceFrame> out;
  std::ifstream in(path);
  std::string line;
  TraceFrame pending;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::string tag;
    w >> tag;
    if (tag == "se") {
      int n = 0;
      w >> n;
      pending.sounds.push_back(n);
    } else if (tag == "bgm") {
      int n = 0;
      w >> n;
      pending.music.push_back(n);
    } else if (tag == "system-se") {
      int n = 0;
      w >> n;
      pending.systemSounds.push_back(n);
    } else if (tag == "wait-message") {
      int kind = 0, x = 0, y = 0;
      w >> kind >> x >> y;
      pending.waitMessages.push_back({kind, x, y});
    } else if (tag == "wait") {
      std::string k;
      int kind = 0, choices = 0, chosen = 0;
      w >> k >> kind >> k >> choices >> k >> chosen;
      if (choices > 0) pending.waitChosen.push_back(chosen);
    } else if (tag == "frame") {
      std::string k, hash;
      w >> pending.frame >> k >> pending.state >> k >> hash >> k >> pending.end;
      out.push_back(pending);
      pending = TraceFrame{};
    } else if (out.empty()) {
      continue;
    } else if (tag == "hero") {
      TraceFrame& f = out.back();
      std::string k;
      int dir = 0;
      w >> f.heroX >> f.heroY >> k >> dir >> k >> f.heroShown >> k >> f.heroHp >> k >> f.heroLeft >> f.heroTop;
    } else if (tag == "shots") {
      w >> out.back().shots;
    } else if (tag == "chara") {
      int id = 0, dir = 0, shown = 0, runs = 0, hp = 0, left = 0, top = 0, graphic = 0, column = 0;
      double x = 0, y = 0;
      std::string k;
      w >> id >> x >> y >> k >> dir >> k >> shown >> k >> runs >> k >> hp >> k >> left >> top >> k >> graphic >> column;
      out.back().charas[id] = {x, y, static_cast<double>(shown), static_cast<double>(runs), static_cast<double>(left),
                               static_cast<double>(top), static_cast<double>(graphic), static_cast<double>(column),
                               static_cast<double>(dir)};
    } else if (tag == "message") {
      int kind = 0, x = 0, y = 0;
      w >> kind >> x >> y;
      out.back().messages.push_back({kind, x, y});
    }
  }
  return out;
}

// Writes every play's stage into a copy of the demo and runs them all.
void RunPlays(const testkit::ScratchDir& dir, std::vector<Play>& plays) {
  std::vector<e2e::Run> runs;
  for (Play& p : plays) {
    p.root = dir / p.name;
    e2e::CopyDemo(p.root);
    if (p.freePlay)
      for (const auto& e : fs::directory_iterator(p.root / "data" / "levx"))
        if (e.path().filename().string().rfind("Stage01.levx_", 0) == 0) fs::remove(e.path());
    {
      DemoRecords records;
      TestStage stage;
      p.make(stage);
      const fs::path previous = platform::WorkRoot();
      platform::SetWorkRoot(p.root);
      WorkingStage() = stage.st;
      bool saved = WorkingStage().Save(p.freePlay ? "data\\levx\\Stage01.levx_001" : "data\\levx\\flow23.levx_001");
      if (p.freePlay) {
        SystemData sys;
        saved = saved && sys.Load(kSystemDataPath);
        sys.m_vecUnlimitedLives.At(kPlayFree) = 0;
        sys.m_vecStartLives.At(kPlayFree) = 5;
        saved = saved && sys.Save(kSystemDataPath);
      }
      platform::SetWorkRoot(previous);
      ASSERT_TRUE(saved) << p.name;
    }
    runs.push_back(e2e::StageTraceRun(kPlayer, p.root, p.keys, p.frames, p.freePlay ? "" : "data/levx/flow23.levx"));
  }
  const auto results = e2e::RunAll(runs, static_cast<int>(runs.size()));
  for (std::size_t i = 0; i < plays.size(); ++i) e2e::ExpectCleanRun(plays[i].root, results[i]);
}

constexpr int kEnemyId = 1;  // the second placed character

}  // namespace

// One set of runs for every check (they run side by side).
TEST(FlowCommandsPlay, WhatTheFlowsDoShowsInThePlayer) {
  testkit::ScratchDir dir;
  std::vector<Play> plays;

  // The hero sees 6 half blocks around it; a flow takes its sight after a second.
  auto sight = [](bool change) {
    return [=](TestStage& s) {
      s.Hero().m_bySightShape = 1;
      s.Hero().m_bySightSize = 6;
      if (change) s.Hero().m_vecFlows.push_back(Flow(0, {Command(1, 10), SetStatus(10, 0), Command(1, 100)}));
    };
  };
  plays.push_back({"sight-kept", sight(false), "", 150});
  plays.push_back({"sight-gone", sight(true), "", 150});

  RunPlays(dir, plays);
  std::map<std::string, std::vector<TraceFrame>> trace;
  for (const Play& p : plays) trace[p.name] = ReadTrace(p.root / "trace.txt");

  // ---- a sight change darkens the view around the hero
  {
    auto colours = [&](const char* name) {
      e2e::Frame frame;
      EXPECT_TRUE(e2e::LoadFrame(dir / name / "last.bmp", frame));
      // The hero's cell and the 32 pixels around it.
      const TraceFrame& f = trace[name].back();
      std::set<std::uint32_t> c;
      for (int y = std::max(0, f.heroTop - 32); y < std::min(480, f.heroTop + 64); ++y)
        for (int x = std::max(0, f.heroLeft - 32); x < std::min(640, f.heroLeft + 64); ++x) c.insert(frame.At(x, y));
      return c.size();
    };
    EXPECT_GT(colours("sight-kept"), 2u);
    EXPECT_EQ(colours("sight-gone"), 1u);
  }
}


// The stage scene with its environment for tests: a scripted host (keys per
// frame, keyboard keys, close requests, fades of two frames), the front end's
// records, and the engine rig's stage, hooks and sound log. Header only.
#pragma once
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "progress/progress_data.h"
#include "progress/ranking.h"
#include "progress/replay.h"
#include "project/user_options.h"
#include "stage/stage_env.h"
#include "tests/support/stage_engine_builder.h"

namespace testkit {

class ScriptedStageHost : public StageHost {
 public:
  // Direction and button words of input frame n (counted from 1 over every
  // call, the nested wait loops' frames included).
  std::function<void(int n, std::int32_t& dir, std::int32_t& btn)> keys;
  std::set<int> down;  // keyboard keys held
  std::function<void()> onPresent;
  int frame = 0, closes = 0, presents = 0, fadeSteps = 0, autoSaves = 0, nameEntries = 0;
  std::string enteredName = "ABC";

  void UpdateInput(std::int32_t& dir, std::int32_t& btn) override {
    ++frame;
    dir = btn = 0;
    if (keys) keys(frame, dir, btn);
  }
  int KeyDown(int vk) override { return down.count(vk) ? 1 : 0; }
  void PostClose() override { ++closes; }
  void Present() override {
    ++presents;
    if (onPresent) onPresent();
  }
  int FadeStep(int) override { return ++fadeSteps % 2 == 0; }
  void AutoSaveReplay() override { ++autoSaves; }
  int RequestNameEntry(std::string& name) override {
    ++nameEntries;
    name = enteredName;
    return 1;
  }
};

struct SceneRig : EngineRig {
  ScriptedStageHost host;
  SceneValues vals;
  ProgressData progress;
  ReplaySession replays;
  RankingFile ranking;
  UserOptions options;
  StageEnv env;

  explicit SceneRig(const std::vector<std::string>& rows) : EngineRig(rows) { Wire(); }
  explicit SceneRig(StageRecord st) : EngineRig(std::move(st)) { Wire(); }

  void Wire() {
    env.host = &host;
    env.scene = &vals;
    env.progress = &progress;
    env.replays = &replays;
    env.ranking = &ranking;
    env.options = &options;
    progress.m_nLivesAtEntry = 3;
    vals.gameMode = 3;
    vals.playKind = 2;
    vals.prevScene = 0;
    scene->SetEnv(env);
  }
  // Steps the scene until its state is s (at most limit frames); the frames run.
  int StepUntil(int s, int limit = 2000) {
    for (int i = 1; i <= limit; ++i) {
      scene->Step();
      if (scene->m_nState == s) return i;
    }
    return -1;
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) scene->Step();
  }
};

}  // namespace testkit

// Small stages for the stage engine's tests, drawn as text: one character per
// block cell. '#' solid block, '!' deadly block (kills the hero, solid for
// others), 'H' the hero, 'E' an enemy (computer character), 'B' a block
// character, 'I' an item, '.' or ' ' nothing. Placed definitions stay in the
// record for the test to adjust before the set-up.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "project/system_data.h"
#include "stage/stage_scene.h"
#include "stagedata/stage_record.h"

namespace testkit {

StageRecord MakeEngineStage(const std::vector<std::string>& rows);

// The placed character of a stage at (col, row) (the first one placed there).
CharaDef& PlacedCharaAt(StageRecord& st, int col, int row);

// Flow hooks whose flows are scripted per character id: each sub-step's
// flow pass calls the character's script. Events are recorded.
class ScriptedHooks : public FlowHooks {
 public:
  struct Event {
    int chara;
    int trigger;
    int source;
  };
  std::vector<Event> events;
  std::map<int, std::function<int(Chara&, int)>> scripts;  // by character id
  std::function<int(Chara&, int)> everyChara;              // for every character without its own
  std::function<int(Hero&, ItemObject&, const FlowCommand&)> itemCommand;
  int itemCommandsRun = 0;

  void FireEvent(Chara& c, int trigger, Chara* source, int group) override {
    if (trigger != 0) events.push_back({c.m_nId, trigger, source ? source->m_nId : -1});
  }
  int RunFlows(Chara& c, int dying) override {
    auto it = scripts.find(c.m_nId);
    if (it != scripts.end()) return it->second(c, dying);
    if (everyChara) return everyChara(c, dying);
    return 0;
  }
  int RunItemCommand(Hero& hero, ItemObject& item, const FlowCommand& cmd) override {
    ++itemCommandsRun;
    return itemCommand ? itemCommand(hero, item, cmd) : 0;
  }
  int Count(int chara, int trigger) const {
    int n = 0;
    for (const auto& e : events)
      if (e.chara == chara && e.trigger == trigger) ++n;
    return n;
  }
};

class RecordingAudio : public StageAudio {
 public:
  std::vector<int> system, user;
  int cursorSounds = 0;  // the menus' cursor sound, once per axis moved
  void PlaySystemSe(int n) override { system.push_back(n); }
  void PlayUserSe(int n) override { user.push_back(n); }
  void PlayCursorSe(int directions, int axes) override {
    if ((axes & 1) && (directions & 3)) ++cursorSounds;
    if ((axes & 2) && (directions & 12)) ++cursorSounds;
  }
  int Count(int n) const {
    int c = 0;
    for (int v : system)
      if (v == n) ++c;
    return c;
  }
};

// A stage scene on its own stage record and system data, with scripted hooks.
struct EngineRig {
  StageRecord stage;
  SystemData sys;
  ScriptedHooks hooks;
  RecordingAudio audio;
  std::unique_ptr<StageScene> scene;

  explicit EngineRig(const std::vector<std::string>& rows);
  explicit EngineRig(StageRecord st);
  // Sets the stage up (start time 1); false when refused.
  bool Start(std::uint32_t startTime = 1);
  // Runs frames with the given keys; returns the last frame's result.
  int Run(int frames, PlayInput input = {});
  Hero& hero() { return scene->TheHero(); }
  PlacedChara* CharaById(int id);
  PlacedChara& FirstChara() { return scene->m_Charas.front(); }
};

}  // namespace testkit

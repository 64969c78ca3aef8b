// The seam between the stage engine and the flow engine. The stage calls
// these where a character runs its flows and where events fire; the flow
// engine installs its implementation on the stage (StageView::SetHooks).
// The defaults do nothing, so the stage runs (and is tested) without flows.
//
// Names used elsewhere for the same operations:
//   JumpStep (instance)          = Chara::StartJump (JumpInstance&)
//   per-layer chara/shot lists   = the per-kind lists of the scene (object kind 0..7)
//   frame step of a character    = Chara::ActionStep, whose flow pass is RunFlows here
//   RequestBgm                   = StageScene::RequestStageBgm (the scene issue)
#pragma once
#include <cstdint>
#include <memory>

class Chara;
class Hero;
class ItemObject;
class Condition;
class FlowCommand;
struct RectD;

// The flow engine's run-time state of one character (its flows and their
// command instances). The character owns it; copying a character clones it.
class CharaFlowState {
 public:
  virtual ~CharaFlowState() = default;
  virtual std::unique_ptr<CharaFlowState> Clone() const = 0;
};

class FlowHooks {
 public:
  virtual ~FlowHooks() = default;

  // Builds c's run-time flows from c.m_Def (all flows), into c.m_pFlowState.
  virtual void BuildFlows(Chara& c) {}
  // Starts c's flows of a trigger kind; source is the other party (or null),
  // group the flow group the trigger is limited to (-1: every group).
  virtual void FireEvent(Chara& c, int trigger, Chara* source, int group) {}
  // At the start of every play frame, for the hero and every character not
  // defeated: the once-per-frame guards of firing are cleared.
  virtual void ClearFrameTriggerFlags(Chara& c) {}
  // One pass over c's running flows (the character's frame step): refresh
  // its effect list, run each running flow one frame. Returns 1 when the
  // step must end at once (removal requested, or HP gone outside dying mode).
  virtual int RunFlows(Chara& c, int dying) { return 0; }
  // One condition of an appearance list for subject (the hero for blocks
  // and items). The stage tests distance conditions (kind 7) itself; every
  // other kind holds unless the flow engine says otherwise.
  virtual int TestCondition(const Condition& cond, Chara* subject) { return 1; }
  // One take command of an item, run for the hero (arrangements applied).
  virtual int RunItemCommand(Hero& hero, ItemObject& item, const FlowCommand& cmd) { return 0; }
  // Around an item's take commands: Begin sets up the run (the item's result
  // ints as the result slot) and returns 0 when the list must not run at all
  // (nested too deep); End restores what was running before.
  virtual int BeginItemCommands(Hero& hero, ItemObject& item) { return 1; }
  virtual void EndItemCommands(Hero& hero, ItemObject& item) {}
  // The character effect of a character (appear and defeat effects).
  virtual void StartCharaEffect(Chara& c, int effect, int mode, int loop) {}
  // One step of the character effect running on c (c.m_Effect); 1 when it
  // has finished. Without a flow engine nothing runs, so it is finished.
  virtual int StepCharaEffect(Chara& c) { return 1; }
  // Pictures (what 0) and effect instances (what 1) of a draw key, and the
  // screen effect (what 2), drawn by the flow engine's run-time objects;
  // finished ones are retired by it.
  virtual void DrawOverlays(int what, int key, int frozen) {}
  // A stage (re)starts: every effect instance and picture goes, and the
  // screen effect stops.
  virtual void ResetStageOverlays() {}
  // Whether a screen effect runs: the stage then draws into the virtual
  // back buffer, where the effect reads the finished picture.
  virtual int ScreenEffectRunning() { return 0; }
  // A hit effect placed between two rectangles at a scale.
  virtual void AddHitEffect(int effect, const RectD& a, const RectD& b, int scale) {}
  // The item-get message object of the hero.
  virtual void ShowItemGet(Hero& hero, int kind, int number, int third) {}
  // The input direction captured when c's current flow started (0 none,
  // 1..8 the eight directions), for shots fired in direction 12.
  virtual int CapturedInputDirection(Chara& c) { return 0; }
  // A variable a message's choice names for its preselection, read while
  // the message command waits: kind 4 a variable of the character running
  // the command, kind 5 flow variable A (index 1) or B (2) of its flow.
  // False when there is no such variable.
  virtual bool ChoiceVariable(int kind, int index, std::int32_t& value) { return false; }
  // The extra-life notice over the hero, appended to the scene's message
  // list; false when the flow engine made none.
  virtual bool ShowExtraLife(Hero& hero) { return false; }
};

// Sound requests of the stage. System sounds by number (7 hit, 8 hit
// without effect, 9 hero defeated, 10 character defeated, 11 spring floor);
// user sounds by the project's sound list.
class StageAudio {
 public:
  virtual ~StageAudio() = default;
  virtual void PlaySystemSe(int n) {}
  virtual void PlayUserSe(int n) {}
  // The menus' cursor sound, played as the front end's menus play it: once
  // for a left or right in the direction word (axes bit 1), once for an up
  // or down (axes bit 2).
  virtual void PlayCursorSe(int directions, int axes) {}
};

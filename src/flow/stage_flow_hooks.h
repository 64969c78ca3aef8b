// The flow engine of a playing stage: it implements the stage's FlowHooks
// (building and running the characters' flows, firing events, the item take
// commands) and holds the executor context. Install one per stage view:
//
//   StageFlowEngine engine(scene);   // installs itself as the scene's hooks
//   engine.SetKeyInput(&keys);       // the input devices' run histories
//
// The engine also owns the stage's effect and picture lists (StageOverlays,
// attached to the view for the commands) and its screen effect, and runs
// the character effects the stage draws.
//
// and keep it alive as long as the scene runs. The engine's constructor
// builds the action parameter table (BuildActionParamTable), so it exists
// before any stage data is arranged; the shell may call it earlier at start-up.
#pragma once
#include <cstdint>
#include <array>
#include <list>
#include <memory>
#include <vector>

#include "flow/flow_runtime.h"
#include "stage/flow_hooks.h"

class StageView;
class StageScene;
class ItemObject;
class CharaActor;
class StageFlowContext;
class StageOverlays;
class ScreenEffectPlayer;

// The run histories of the input devices: slot 0 is the first device (other
// characters read it); the hero reads its own slot. Null when there is none.
class KeyInputSource {
 public:
  virtual ~KeyInputSource() = default;
  virtual const KeyHistories* Device(int slot) const = 0;
};

class StageFlowEngine : public FlowHooks {
 public:
  // Installs itself as view's hooks; uninstalls on destruction.
  explicit StageFlowEngine(StageView& view);
  ~StageFlowEngine() override;
  StageFlowEngine(const StageFlowEngine&) = delete;
  StageFlowEngine& operator=(const StageFlowEngine&) = delete;

  StageView& View() { return m_view; }
  // The scene when the view is one (null for a bare view).
  StageScene* Scene();
  FlowContext& Context();
  ExecutorContext& Exec() { return m_exec; }

  // Inputs from outside the stage: key histories; the progress record's
  // common values and lives (the engine keeps its own until set).
  void SetKeyInput(const KeyInputSource* keys) { m_pKeys = keys; }
  const KeyHistories* KeysFor(Chara& c) const;
  // The direction the character's input holds now: the first of the ten
  // direction patterns that is active (0 none, 1..8 the directions, 9 no
  // direction of its own). The hero reads its own device, others device 0.
  int InputDirection(Chara& c) const;
  void SetCommonValues(CheckedArray<std::int32_t>* values);
  void SetLives(std::int32_t* lives);
  CheckedArray<std::int32_t>& CommonValues();
  std::int32_t& Lives();

  // The flow state of a character (created empty when it has none), bound to
  // its definitions, and its FlowActor view.
  FlowState& State(Chara& c);
  FlowActor& Actor(Chara& c);
  // The character behind a FlowActor the engine made (null for others).
  static Chara* CharaOf(FlowActor* actor);

  // --- Construction ---
  // add 0: rebuild every flow from c.m_Def.m_vecFlows; else insert copies of
  // defs at position (-1 or past the end: append). Returns the definition count.
  int BuildFlows(Chara& c, const CheckedArray<FlowDef>& defs, int add, int position);
  void BindFlowDefs(Chara& c);
  // While c's own flows are being run (its flow pass, or one of its kind-25
  // flows), removal only marks the flow for deletion (and ends its pass);
  // the pass erases it at its end. Otherwise the flow goes at once.
  void RemoveFlow(Chara& c, int index);
  // Group != 0: the index of the first removed flow or -1; group 0: every flow, returns 0.
  int RemoveFlowGroup(Chara& c, int group);

  // --- Execution ---
  int StartFlow(Chara& owner, Flow& f);
  int StopFlow(Chara& owner, Flow& f);
  void EndFlow(Chara& owner, Flow& f);
  void PauseFlow(Chara& owner, Flow& f);
  void ResumeFlow(Chara& owner, Flow& f);
  // 1 when the flow's last command is done. The current chara must be set.
  int RunFrame(Flow& f);
  void ClearFrameTriggerFlags(Chara& c) override;
  void FireEventFrom(Chara& c, int kind, Chara* source, int group);

  // --- Running animations ---
  void RefreshEffectList(Chara& c);
  void DropAnimeByOwner(Chara& c, int serial);
  void DropAnimeByNumber(Chara& c, int anime);
  void PauseAnimeByOwner(Chara& c, int serial);
  void ResumeAnimeByOwner(Chara& c, int serial);
  // Appends a running animation to c's list, keeping the list within kMaxAnimRuns.
  void AddAnimRun(Chara& c, AnimRun&& run);

  // --- Items ---
  // One item command (arrangements already applied); non-zero ends the list.
  int RunItemCommandEntry(Hero& hero, FlowCommand& cmd);
  int ItemCmdChangeFlow(Chara& c, const FlowCommand& cmd, int pending);

  // --- FlowHooks ---
  void BuildFlows(Chara& c) override;
  void FireEvent(Chara& c, int trigger, Chara* source, int group) override;
  int RunFlows(Chara& c, int dying) override;
  int TestCondition(const Condition& cond, Chara* subject) override;
  int RunItemCommand(Hero& hero, ItemObject& item, const FlowCommand& cmd) override;
  int BeginItemCommands(Hero& hero, ItemObject& item) override;
  void EndItemCommands(Hero& hero, ItemObject& item) override;
  int CapturedInputDirection(Chara& c) override;
  bool ChoiceVariable(int kind, int index, std::int32_t& value) override;
  bool ShowExtraLife(Hero& hero) override;
  void ShowItemGet(Hero& hero, int kind, int number, int third) override;
  // The character and the flow variables a waiting message's choices read
  // (set by the message command around its wait; null: none).
  void SetChoiceVariables(Chara* chara, std::int32_t* slot) {
    m_pChoiceChara = chara;
    m_pChoiceSlot = slot;
  }
  void StartCharaEffect(Chara& c, int effect, int mode, int loop) override;
  int StepCharaEffect(Chara& c) override;
  // Pictures (0) and effects (1) of a key go to the overlays; what 2 runs
  // the screen effect (frozen: drawn without advancing).
  void DrawOverlays(int what, int key, int frozen) override;
  void ResetStageOverlays() override;
  int ScreenEffectRunning() override;
  void AddHitEffect(int effect, const RectD& a, const RectD& b, int scale) override;

  // The stage's screen effect (its effect and picture lists are created with
  // the engine and attached to its view).
  ScreenEffectPlayer& ScreenEffects() { return *m_pScreen; }

  // Dispatches one step of a chara command (the table, or nothing).
  void DispatchCommand(Chara& c, Flow& f, CommandInstance& inst);

 private:
  friend class ExecutorGuard;
  int StepCommand(Flow& f, CommandInstance& inst);
  void ResetInstance(Flow& f, CommandInstance& inst);
  void InitInstance(Chara& c, CommandInstance& inst, FlowCommand& cmd);
  void BuildCues(Chara& c, Flow& f);
  int TestKeys(Chara& c, Flow& f);

  StageView& m_view;
  ExecutorContext m_exec;
  std::int32_t m_nDepth = 0;
  Chara* m_pChoiceChara = nullptr;
  std::int32_t* m_pChoiceSlot = nullptr;
  // The report line of a capped animation list is written once.
  std::int32_t m_bAnimRunsCapped = 0;
  const KeyInputSource* m_pKeys = nullptr;
  CheckedArray<std::int32_t> m_ownCommon;
  CheckedArray<std::int32_t>* m_pCommon = nullptr;
  std::int32_t m_nOwnLives = 3;
  std::int32_t* m_pLives = nullptr;
  std::unique_ptr<StageFlowContext> m_pContext;
  std::unique_ptr<StageOverlays> m_pOverlays;
  std::unique_ptr<ScreenEffectPlayer> m_pScreen;
  void RemoveFlowNow(Chara& c, int index);
  bool InPass(const Chara& c) const;
  FlowState& RawState(Chara& c);
  void SetTargetLink(Chara& c, int index, Chara* target);

  // Characters whose flows are being run now (innermost last).
  std::vector<const Chara*> m_vecInPass;
  // The open item lists (Begin/EndItemCommands): the saved context and the
  // item's two result ints while its commands run (stable addresses).
  struct ItemRun {
    ExecutorContext saved;
    std::array<std::int32_t, 2> slot{};
    ItemObject* item = nullptr;
  };
  std::list<ItemRun> m_lstItemRuns;
};

// Saves the executor context and restores it when it goes out of scope;
// counts the nesting depth. Ok() is false past kMaxNestedRuns (then the
// caller must not run anything).
class ExecutorGuard {
 public:
  explicit ExecutorGuard(StageFlowEngine& e) : m_e(e), m_saved(e.m_exec) { ++m_e.m_nDepth; }
  ~ExecutorGuard() {
    m_e.m_exec = m_saved;
    --m_e.m_nDepth;
  }
  ExecutorGuard(const ExecutorGuard&) = delete;
  ExecutorGuard& operator=(const ExecutorGuard&) = delete;
  bool Ok() const { return m_e.m_nDepth <= kMaxNestedRuns; }

 private:
  StageFlowEngine& m_e;
  ExecutorContext m_saved;
};

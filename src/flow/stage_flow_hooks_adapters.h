// The flow engine's views of the running stage: a character as a FlowActor
// and the stage as a FlowContext, over the stage engine's own classes.
#pragma once
#include <cstdint>

#include "flow/flow_context.h"

class Chara;
class StageFlowEngine;

// Views a character without owning it. Both pointers are dereferenced on every call, so the engine
// and the character must outlive any use of the actor. Rebind points the same actor object at
// another pair.
class CharaActor : public FlowActor {
 public:
  CharaActor(StageFlowEngine* engine, Chara* chara) : m_pEngine(engine), m_pChara(chara) {}
  void Rebind(StageFlowEngine* engine, Chara* chara) {
    m_pEngine = engine;
    m_pChara = chara;
  }
  Chara* GetChara() const { return m_pChara; }

  CheckedArray<std::int32_t>& Variables() override;
  ValueRef Status(CharaStatus which) override;
  std::uint8_t StateByte(int selector) const override;
  FlowActor* Target(int slot) override;
  bool IsHero() const override;
  bool FacesLeft() const override;
  bool IsStanding() const override;
  bool IsInView() const override;
  bool IsOutOfPlay() const override;
  int TestRange(const Condition& condition) override;
  void ChangeHp(std::int32_t delta, std::int32_t display) override;
  void ChangeSp(std::int32_t delta, std::int32_t display) override;
  void RefreshStopRate() override;
  void RefreshSight() override;
  std::int32_t ScreenCentreX() const override;
  std::int32_t ScreenCentreY() const override;
  std::int32_t ScreenBottom() const override;
  bool IsAirborne() const override;

 private:
  StageFlowEngine* m_pEngine;
  Chara* m_pChara;
};

// Views the running stage through its engine, which must outlive it. Every query goes to the
// engine's current view or scene rather than to a snapshot.
class StageFlowContext : public FlowContext {
 public:
  explicit StageFlowContext(StageFlowEngine& engine);

  const FlowSwitches& Switches() const override;
  CheckedArray<std::int32_t>& CommonValues() override;
  CheckedArray<std::int32_t>& StageValues() override;
  std::int32_t* ResultSlot() override;
  FlowActor* PlayingHero() override;
  ValueRef Stage(StageStatus which) override;
  bool HasTimeLimit() const override;
  std::int32_t AutoScrollOn(int axis) const override;
  void ApplyScrollSpeed(int axis) override;
  std::int32_t ViewX() const override;
  std::int32_t ViewY() const override;
  void SetDeathCheck() override;
  int Warp(FlowActor& who, FlowCommand& command) override;
  std::int32_t ListCount(FlowList list) const override;

 private:
  StageFlowEngine& m_engine;
  // This is mutable so that the const Switches() can refresh it from the system data before
  // returning it.
  mutable FlowSwitches m_switches;
  // These are stage values for a view whose scene has none: 1000 zero-filled entries that live
  // only as long as this context.
  CheckedArray<std::int32_t> m_ownStageValues = CheckedArray<std::int32_t>(1000, 0);
  // This is the time counter that Stage(Time) exposes when the engine has no scene.
  std::int32_t m_nOwnTime = 0;
};

// A small stage for the flow engine's tests: characters with plain fields,
// a stage with variables, scroll speeds, score and lives, and a recorded
// warp. Implements the flow engine's views of a character and a stage.
#pragma once
#include <cstdint>
#include <vector>

#include "core/checked.h"
#include "flow/flow_context.h"
#include "stagedata/flow.h"

// Each override either hands out a member directly or records the call, so a test can set fields
// before a run and read them after.
struct StubActor : FlowActor {
  // Nine character variables, all zero to start.
  CheckedArray<std::int32_t> vars = CheckedArray<std::int32_t>(9, 0);
  std::int32_t hp = 50, sp = 10, maxHp = 100, maxSp = 20;
  std::uint8_t charaId = 5, layer = 3, sight = 10, impactDefence = 2;
  std::int16_t mark = 0, stop = 0;
  std::int32_t power = 0, defence = 0, defeatScore = 0;
  std::int8_t impact = 0;
  // Only entries 1 to 6 are reachable through StateByte. Entry 5 starts at 1 and the others at 0.
  std::uint8_t stateBytes[7] = {0, 0, 0, 0, 0, 1, 0};
  // Target reads only slots 1 to 4. Slot 0 is never returned.
  FlowActor* targets[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  bool hero = false, facesLeft = false, standing = true, inView = true, outOfPlay = false, airborne = false;
  std::int32_t centreX = 100, centreY = 200, bottom = 215;  // 32 high: rows 184..215
  // Returned by TestRange whatever the condition is.
  int rangeResult = 0;
  // Recorded operations.
  std::vector<std::int32_t> hpChanges, spChanges;
  int stopRefreshes = 0, sightRefreshes = 0;

  CheckedArray<std::int32_t>& Variables() override { return vars; }
  // Any status without a case here gets an empty ValueRef.
  ValueRef Status(CharaStatus s) override {
    switch (s) {
      case CharaStatus::Hp: return ValueRef(&hp);
      case CharaStatus::Sp: return ValueRef(&sp);
      case CharaStatus::MaxHp: return ValueRef(&maxHp);
      case CharaStatus::MaxSp: return ValueRef(&maxSp);
      case CharaStatus::CharaId: return ValueRef(&charaId);
      case CharaStatus::Layer: return ValueRef(&layer);
      case CharaStatus::Mark: return ValueRef(&mark);
      case CharaStatus::Sight: return ValueRef(&sight);
      case CharaStatus::Power: return ValueRef(&power);
      case CharaStatus::Impact: return ValueRef(&impact);
      case CharaStatus::Defence: return ValueRef(&defence);
      case CharaStatus::ImpactDefence: return ValueRef(&impactDefence);
      case CharaStatus::Stop: return ValueRef(&stop);
      case CharaStatus::DefeatScore: return ValueRef(&defeatScore);
      default: return ValueRef();
    }
  }
  // A selector outside 1..6 reads as 0 instead of indexing the array.
  std::uint8_t StateByte(int selector) const override {
    return selector >= 1 && selector <= 6 ? stateBytes[selector] : 0;
  }
  // Slots outside 1..4 give nullptr.
  FlowActor* Target(int slot) override { return slot >= 1 && slot <= 4 ? targets[slot] : nullptr; }
  bool IsHero() const override { return hero; }
  bool FacesLeft() const override { return facesLeft; }
  bool IsStanding() const override { return standing; }
  bool IsInView() const override { return inView; }
  bool IsOutOfPlay() const override { return outOfPlay; }
  int TestRange(const Condition&) override { return rangeResult; }
  // The delta is recorded as asked, not as applied. The sum is taken in 64 bits, so it cannot
  // overflow, and is then clamped to [0, maxHp]. With hp 50, a delta of -80 records -80 and leaves
  // hp at 0, and +70 leaves 100. The second argument is ignored.
  void ChangeHp(std::int32_t delta, std::int32_t) override {
    hpChanges.push_back(delta);
    std::int64_t v = static_cast<std::int64_t>(hp) + delta;
    hp = static_cast<std::int32_t>(v < 0 ? 0 : v > maxHp ? maxHp : v);
  }
  // Works like ChangeHp but clamps to [0, maxSp]: with sp 10 and maxSp 20, a delta of +15 leaves
  // 20.
  void ChangeSp(std::int32_t delta, std::int32_t) override {
    spChanges.push_back(delta);
    std::int64_t v = static_cast<std::int64_t>(sp) + delta;
    sp = static_cast<std::int32_t>(v < 0 ? 0 : v > maxSp ? maxSp : v);
  }
  void RefreshStopRate() override { ++stopRefreshes; }
  void RefreshSight() override { ++sightRefreshes; }
  std::int32_t ScreenCentreX() const override { return centreX; }
  std::int32_t ScreenCentreY() const override { return centreY; }
  std::int32_t ScreenBottom() const override { return bottom; }
  bool IsAirborne() const override { return airborne; }
};

// One recorded Warp call: the actor and a copy of the command's move, taken by value.
struct WarpCall {
  FlowActor* who;
  cEdMove move;
};

// A stage whose reads come from plain members and whose effects only count or record, so a test
// can check what the engine asked for.
struct StubStage : FlowContext {
  FlowSwitches switches;
  // Common and stage variables have 1000 entries each, all zero.
  CheckedArray<std::int32_t> common = CheckedArray<std::int32_t>(1000, 0);
  CheckedArray<std::int32_t> stageVars = CheckedArray<std::int32_t>(1000, 0);
  // The two-value result slot. ResultSlot points here while hasSlot is true.
  std::int32_t slotValues[2] = {0, 0};
  bool hasSlot = true;
  FlowActor* hero = nullptr;
  std::int32_t time = 300, scrollX = 0, scrollY = 0, score = 0, lives = 3;
  bool timeLimit = true;
  // Indexed by axis & 1. Axis 0 starts off and axis 1 starts on.
  std::int32_t autoScroll[2] = {0, 1};
  std::vector<int> scrollApplied;
  std::int32_t viewX = 320, viewY = 320;
  int deathChecks = 0;
  int warpResult = 1;
  std::vector<WarpCall> warps;
  // One count per FlowList value, indexed by its integer value. There are 13 entries.
  std::int32_t counts[13] = {10, 10, 10, 10, 10, 10, 10, 5, 5, 5, 3, 3, 3};

  const FlowSwitches& Switches() const override { return switches; }
  CheckedArray<std::int32_t>& CommonValues() override { return common; }
  CheckedArray<std::int32_t>& StageValues() override { return stageVars; }
  // Clearing hasSlot makes ResultSlot return nullptr, which gives a stage without a result slot.
  std::int32_t* ResultSlot() override { return hasSlot ? slotValues : nullptr; }
  FlowActor* PlayingHero() override { return hero; }
  // There is no default case: a value outside the five listed falls through to an empty ValueRef.
  ValueRef Stage(StageStatus s) override {
    switch (s) {
      case StageStatus::Time: return ValueRef(&time);
      case StageStatus::ScrollX: return ValueRef(&scrollX);
      case StageStatus::ScrollY: return ValueRef(&scrollY);
      case StageStatus::Score: return ValueRef(&score);
      case StageStatus::Lives: return ValueRef(&lives);
    }
    return ValueRef();
  }
  bool HasTimeLimit() const override { return timeLimit; }
  // Masking with 1 makes axis 2 read the same entry as axis 0.
  std::int32_t AutoScrollOn(int axis) const override { return autoScroll[axis & 1]; }
  void ApplyScrollSpeed(int axis) override { scrollApplied.push_back(axis); }
  std::int32_t ViewX() const override { return viewX; }
  std::int32_t ViewY() const override { return viewY; }
  void SetDeathCheck() override { ++deathChecks; }
  // Appends the actor and the command's move to warps, then returns warpResult, which is 1 unless
  // a test changes it.
  int Warp(FlowActor& who, FlowCommand& command) override {
    warps.push_back({&who, *command.m_Move});
    return warpResult;
  }
  // The list's enum value is used directly as the index into counts.
  std::int32_t ListCount(FlowList list) const override { return counts[static_cast<int>(list)]; }
};

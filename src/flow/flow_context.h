// What the flow engine's conditions, expressions, arrangements and status
// operations need of the running stage: a character (FlowActor) and the
// stage with the executor context (FlowContext). The stage engine
// implements both; nothing here knows its classes.
#pragma once
#include <cstdint>

#include "core/checked.h"
#include "stagedata/game_values.h"

class Condition;
class FlowCommand;

// A typed reference to one stored value of a character or of the stage.
// Reads widen to int32; writes narrow to the field's width (modulo 2^n, as
// the stored field is that wide).
class ValueRef {
 public:
  enum class Width : std::int32_t { None, S8, U8, S16, S32 };

  ValueRef() = default;
  explicit ValueRef(std::int32_t* p) : m_width(Width::S32), m_p(p) {}
  explicit ValueRef(std::int16_t* p) : m_width(Width::S16), m_p(p) {}
  explicit ValueRef(std::uint8_t* p) : m_width(Width::U8), m_p(p) {}
  explicit ValueRef(std::int8_t* p) : m_width(Width::S8), m_p(p) {}

  bool Valid() const { return m_p != nullptr && m_width != Width::None; }
  Width GetWidth() const { return m_width; }
  bool IsByte() const { return m_width == Width::S8 || m_width == Width::U8; }
  bool IsShort() const { return m_width == Width::S16; }
  std::int32_t Get() const;
  void Set(std::int32_t v) const;

 private:
  Width m_width = Width::None;
  void* m_p = nullptr;
};

// Character statuses by the selector numbers of the status condition and
// the status operation. Variables (0) and the positions (6, 7) are not
// plain fields and are reached otherwise.
enum class CharaStatus : std::int32_t {
  Variable = 0,
  Hp = 1,
  Sp = 2,
  MaxHp = 3,
  MaxSp = 4,
  CharaId = 5,
  X = 6,
  Y = 7,
  Layer = 8,
  Mark = 9,
  Sight = 10,
  Power = 11,
  Impact = 12,
  Defence = 13,
  ImpactDefence = 14,
  Stop = 15,
  DefeatScore = 16,
};
inline constexpr int kCharaStatusCount = 17;

// Stage statuses by selector (subject 5).
enum class StageStatus : std::int32_t { Time = 0, ScrollX = 1, ScrollY = 2, Score = 3, Lives = 4 };
inline constexpr int kStageStatusCount = 5;

// Compatibility switches of the system data read by these parts of the
// flow engine (on = the older behaviour). The executor fills them from
// SystemData.
struct FlowSwitches {
  std::int32_t c525 = 0, c669 = 0, c695 = 0, c744 = 0, c752 = 0, c819 = 0, c861 = 0, c875 = 0;
  std::int32_t c895 = 0, c896 = 0, c904 = 0, c981 = 0;
};

// Lists whose sizes bound the values an arrangement may write.
enum class FlowList : std::int32_t {
  Sounds,        // the project's sound effects
  Effects,
  CharaEffects,
  ScreenEffects,
  Pictures,
  Music,
  AnimeSets,
  CommonBlocks,
  CommonCharas,
  CommonItems,
  StageBlocks,
  StageCharas,
  StageItems,
};

// A run-time character as the flow engine sees it.
class FlowActor {
 public:
  virtual ~FlowActor() = default;

  // The variable list (9 entries; the expression language reaches 1..8).
  virtual CheckedArray<std::int32_t>& Variables() = 0;
  // A stored status field (not Variable, X or Y; an invalid reference for those).
  virtual ValueRef Status(CharaStatus which) = 0;
  // The six values status operation 2 sets (1 invisible, 2 manual facing,
  // 3 move type, 4 state byte, 5 size factor, 6 scroll carry), raw bytes.
  virtual std::uint8_t StateByte(int selector) const = 0;
  // Target slot 1..4; null when the slot is empty.
  virtual FlowActor* Target(int slot) = 0;
  virtual bool IsHero() const = 0;
  virtual bool FacesLeft() const = 0;
  // Condition kind 6: standing (move type 0 and the standing rule of the
  // stage engine), in view (the hero: its rectangle overlaps the view),
  // out of play.
  virtual bool IsStanding() const = 0;
  virtual bool IsInView() const = 0;
  virtual bool IsOutOfPlay() const = 0;
  // Condition kind 7: the distance or range test.
  virtual int TestRange(const Condition& condition) = 0;

  // The HP and SP change operations: value += delta, clamped to 0..maximum
  // (HP forced: an invincible character's HP changes too).
  virtual void ChangeHp(std::int32_t delta, std::int32_t display) = 0;
  virtual void ChangeSp(std::int32_t delta, std::int32_t display) = 0;
  // stop rate := stop x 0.01 / the stage's second speed divisor.
  virtual void RefreshStopRate() = 0;
  // The hero's sight value is recomputed and the darkness mask rebuilt.
  virtual void RefreshSight() = 0;

  // Screen geometry: centre (left + width / 2, top + height / 2) and the
  // last row of the character's drawn rectangle (top + height - 1, its
  // feet); airborne = a flying character.
  virtual std::int32_t ScreenCentreX() const = 0;
  virtual std::int32_t ScreenCentreY() const = 0;
  virtual std::int32_t ScreenBottom() const = 0;
  virtual bool IsAirborne() const = 0;
};

// The stage and the executor context.
class FlowContext {
 public:
  virtual ~FlowContext() = default;

  virtual const FlowSwitches& Switches() const = 0;
  // The common values of the live progress record and the stage variables.
  virtual CheckedArray<std::int32_t>& CommonValues() = 0;
  virtual CheckedArray<std::int32_t>& StageValues() = 0;
  // The executor's result slot: two int32 (the running flow's variables or
  // an item object's result ints); null when none is set.
  virtual std::int32_t* ResultSlot() = 0;
  // The playing hero (element 0), or null.
  virtual FlowActor* PlayingHero() = 0;

  // Stage statuses: time (0..999), the auto-scroll speeds, score, lives.
  virtual ValueRef Stage(StageStatus which) = 0;
  virtual bool HasTimeLimit() const = 0;
  // The stage's auto-scroll switch of an axis (0 horizontal, 1 vertical).
  virtual std::int32_t AutoScrollOn(int axis) const = 0;
  // The view's scroll of that axis takes the stage's switch and speed.
  virtual void ApplyScrollSpeed(int axis) = 0;
  // The view position (left / top) in stage pixels, margin included.
  virtual std::int32_t ViewX() const = 0;
  virtual std::int32_t ViewY() const = 0;
  // A flow dropped another character's HP below 1.
  virtual void SetDeathCheck() = 0;
  // Runs the warp body (with its internal flag) on the character for a
  // command holding a move block; 0 when the warp failed.
  virtual int Warp(FlowActor& who, FlowCommand& command) = 0;
  // Size of a database or palette list.
  virtual std::int32_t ListCount(FlowList list) const = 0;
};

// The run-time character: the common base of the placed characters and the
// hero. On top of the object geometry it holds a working copy of its
// definition, its links with other characters and shots, the flow state,
// the jump, fall and impact state, the contact and riding records of the
// collision passes, its status and its invincibility.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "stage/stage_object.h"
#include "stagedata/chara_def.h"

class ShotObject;
class ItemObject;
class Condition;

// What the jump command hands to StartJump (JumpStep) each frame it runs.
// The flow engine fills the key state before the call.
struct JumpInstance {
  std::int32_t started = 0;
  std::int32_t framesLeft = 0;   // 0 ends the command
  std::int32_t framesRun = 0;
  std::int32_t frameCount = 0;   // the command's frame count
  double speed = 0;              // the jump speed (negative: up)
  std::int32_t sound = 0;        // user sound of the jump
  std::int32_t screenOnly = 0;   // play the sound only on screen
  std::array<std::int32_t, 5> params{};  // key mode, and the carried-speed heights of mode 2
  std::int32_t hasKeyConditions = 0;
  std::int32_t keyHeld = 0;      // the flow's last key condition holds
};

// The character effect running on a character (burst, waves, rotation...):
// the flow engine's runner keeps it up to date; the drawing picks its draw
// mode by the kind and reads the current value and parameters.
struct CharaEffectState {
  std::int32_t id = 0;    // 0: no effect runs
  std::int32_t kind = 0;  // draw mode 0..16
  double value = 0;
  std::int32_t param1 = 0, param3 = 0, param4 = 0;
  std::int32_t phase = 0;
  std::int32_t toggle = 0;
  std::int32_t mode = 0;  // how it was started: 0 forward, 1 reverse, 2 back and forth
  std::int32_t loop = 0;  // started looping
};

// An animation a flow started on a character (an animation cue ahead of a
// command, or the run-animation command). While runs are in the list the
// drawing shows the frame of one of them instead of the animation set's
// (StageScene::CurrentFrame); a run leaves the list when its sequence ends.
struct AnimRun {
  cAnimSeq seq;
  std::int32_t anime = 0;
  std::int32_t started = 1;      // the priority flag of the frame choice
  std::int32_t length = 0;       // the priority value: frames left to play, counted down per drawn frame
  std::int32_t hold = 0;
  std::int32_t ownerSerial = 0;  // the flow that started it (-1 none)
  std::int32_t paused = 0;
};

struct StatusGauge {
  std::int32_t timer = 0;
  double change = 0;
  double step = 0;
  std::int32_t length = 0;
};

// A RectD with its offsets and size at the current scale and at scale 1.
struct HitBox {
  RectD rc;
  std::int32_t ofsX = 0, ofsY = 0, width = 0, height = 0;
  std::int32_t baseOfsX = 0, baseOfsY = 0, baseWidth = 0, baseHeight = 0;
};

struct LinkEntry {
  Chara* chara = nullptr;
  std::int32_t role = 0;  // 0..3: its target slot; 4: its parent
  bool operator==(const LinkEntry&) const = default;
};
struct ShotLink {
  ShotObject* shot = nullptr;
  std::int32_t role = 0;  // 0: homes on this character; 4: owned by it
  bool operator==(const ShotLink&) const = default;
};
struct AttackerEntry {
  std::int32_t id = 0;
  std::int32_t left = 0;
};

// Trigger kinds the stage fires.
enum StageTrigger {
  kTrigAlways = 0, kTrigDamaged = 1, kTrigDamagedHp = 2, kTrigImpacted = 3, kTrigImpactedValue = 4, kTrigDied = 5,
  kTrigHitChara = 6, kTrigHitBlockChara = 7, kTrigRidingBlockChara = 8, kTrigHitByShot = 9, kTrigTouchItem = 10,
  kTrigHitBlock = 11, kTrigBlockSide = 12, kTrigBlockLeft = 13, kTrigBlockRight = 14, kTrigBlockVertical = 15,
  kTrigBlockAbove = 16, kTrigBlockBelow = 17, kTrigRiddenByHero = 18, kTrigRiddenByChara = 19, kTrigAttackDealt = 20,
  kTrigAttackDealtHp = 21, kTrigImpactDealt = 22, kTrigImpactDealtValue = 23, kTrigAttackHit = 24,
  kTrigBeforeStart = 25
};

int HalfCellsToPixels(int n);
double SpeedFromHundredths(StageView& view, int v);
// The jump speeds: a height below 0 (a half-cell count of 128 or more is
// one, the count being a signed byte) or a gravity below 0 leaves no real
// root, and the speed is not a number. Such a speed makes no jump
// (IsJumpSpeed): the character stays where it is.
double JumpVelocityFromHeight(StageView& view, double h, int playerControlled);
double JumpVelocityFromHalfCells(StageView& view, int n, int playerControlled);
inline bool IsJumpSpeed(double v) { return std::isfinite(v); }
// The jump's time in tenths of a second; 1 for a speed that makes no jump.
int JumpTimeFromHeight(StageView& view, int n, int playerControlled);

class Chara : public StageObject {
 public:
  explicit Chara(StageView* view = nullptr);
  Chara(const Chara&) = delete;
  Chara& operator=(const Chara&) = delete;
  ~Chara() override;

  // StageObject
  void AdjustForScale(int newScale, int oldScale, int flags) override;
  int SetCentre(int x, int y) override;
  void OnArrive(int x, int y, MotionInstance& m) override;
  int SetCentreX(int x) override;
  void OnArriveX(int x, MotionInstance& m) override;
  int SetCentreY(int y) override;
  void OnArriveY(int y, MotionInstance& m) override;

  virtual ItemObject* CarriedItem() { return nullptr; }
  virtual int KeepInBoundsX() { return 0; }
  virtual int KeepInBoundsY() { return 0; }
  virtual int MoveX() { return 0; }
  virtual int MoveY() { return 0; }
  virtual int ActionStep(int dying) { return 0; }
  virtual void StartJump(JumpInstance& j) {}
  // The name the flow engine uses for StartJump.
  void JumpStep(JumpInstance& j) { StartJump(j); }
  virtual bool IsHero() const { return false; }

  void ResetForStage(const CharaDef* def, double x, double y, int copyIndex);
  void InitLinks(Chara* parent);
  void DetachLinks();
  void SetBoxA(int bottom, int w, int h);
  // The character's animation set becomes `set` (its sequences start over);
  // without force nothing happens when it is the set already.
  void SetAnimeSet(int set, int force = 1);

  // Flows and events (through the stage's FlowHooks).
  void FireEvent(int trigger, Chara* source = nullptr, int group = -1);

  // Block contact (block map and block characters).
  void ClearContacts();
  void TouchLeft(const StageObject* toucher);
  void TouchRight(const StageObject* toucher);
  void TouchTop(const StageObject* toucher);
  void TouchBottom(const StageObject* toucher);
  int IsSqueezedX() const;
  int IsSqueezedY() const;
  void Land();
  void HitCeiling();
  int IsGrounded();
  void ApplyWalkGravity();
  void EndRiding(int setPushed);

  // Status and forces.
  void SetCell(int col, int row, int flag);
  void SetCellX(int col);
  void SetCellY(int row, int flag);
  void SaveBody();
  void RestoreBody();
  int ChangeHp(int delta, int forced, int gauge);
  int ChangeSp(int delta, int gauge);
  void StartHpGaugeChange(int delta);
  void StartSpGaugeChange(int delta);
  int ComputeDamage(int power) const;
  int ComputeImpact(int impact) const;
  void ApplyImpact(int impact, double dx, double dy, int& out);
  void ImpactFromChara(const Chara& attacker, int& out);
  void ImpactFromShot(const ShotObject& shot, int& out);
  void ApplyImpactY();
  void DecayImpactX();
  void DecayImpactY();
  void StopImpactY();
  // The motion queue is the knock-back still to be played out: the impact
  // speeds of both axes (decaying each sub-step) and the part of the
  // vertical one already added to the speed. Cancel move empties it; a
  // ceiling hit drops its vertical part, unless the project keeps the rule
  // of versions before 781 (the queue is kept).
  void ClearMotionQueue();

  // Attacks and defeat.
  void StartInvincibility();
  void AddAttackerInvincibility(int attackerId);
  void TickInvincibility();
  int IsInvincible() const { return m_nInvincible > 0; }
  int IsInvincibleAgainst(int attackerId) const;
  int ResolveAttack(Chara& attacker, int& damage, int& impact);
  int ResolveShotAttack(ShotObject& shot, int& damage, int& impact);
  void FireAttackTriggers(Chara& attacker, int damage, int impact);
  void FireShotTriggers(ShotObject& shot, int damage, int impact);
  int Die();

  // Distance condition (kind 7).
  int TestRange(const Condition& cond);

  int IsBlockChara() const { return m_Def.m_byBlockChara != 0; }
  int IsPlayer() const { return m_nAttrA == 0; }
  // Unless the slot is empty, the character in target slot i (0..3).

  std::int32_t m_bTemporary = 0;
  CheckedArray<Chara*> m_vecTarget;
  Chara* m_pParent = nullptr;
  std::vector<LinkEntry> m_vecLinkedBy;
  std::vector<ShotLink> m_vecShotLinks;
  std::int32_t m_nCreditParent = 0;
  std::int8_t m_cCreditGroup = 0;
  CharaDef m_Def;
  std::int32_t m_nNextFlowKey = 0;
  std::unique_ptr<CharaFlowState> m_pFlowState;
  CheckedArray<std::uint8_t> m_vecSwitchHeld;
  CheckedArray<std::uint8_t> m_vecSwitchReleased;
  CheckedArray<std::uint8_t> m_vecSwitchStop;
  std::int32_t m_bSwitchesReleased = 0;
  std::int32_t m_bFlowsToDelete = 0;
  double m_dHomeX = 0, m_dHomeY = 0;
  std::int32_t m_bMoved = 0;
  std::int32_t m_nMoveAnime = 0;
  std::int32_t m_nMoveAnimeLevel = 0;
  double m_dImpactX = 0, m_dImpactY = 0;
  std::int32_t m_bImpacted = 0;
  double m_dImpactYApplied = 0;
  std::int32_t m_bGravityOff = 0;
  std::int32_t m_nLastWallSide = -1;
  std::int32_t m_bFalling = 1;
  std::int32_t m_bJumpEnded = 0;
  std::int32_t m_bJumping = 0;
  std::int32_t m_bJumpBlocked = 0;
  std::int32_t m_nGroundLoss = 0;
  BlockCell* m_pGroundCell = nullptr;
  BlockCell* m_pLastGroundCell = nullptr;
  BlockCell* m_pPrevGroundCell = nullptr;
  std::int32_t m_nMoveTypeTimer = 0;
  std::int32_t m_bOverrideX = 0, m_bOverrideY = 0;
  std::int32_t m_nOverrideX = 0, m_nOverrideY = 0;
  std::int32_t m_nExprScratch = 0;
  std::int32_t m_bDefeated = 0;
  std::int32_t m_nDefeatFrames = 0;
  std::int32_t m_bTouchLeft = 0, m_bTouchRight = 0, m_bTouchTop = 0, m_bTouchBottom = 0;
  double m_dPushLeft = 0, m_dPushRight = 0, m_dPushTop = 0, m_dPushBottom = 0;
  std::int32_t m_bBlockPushed = 0;
  std::int32_t m_bRiding = 0;
  std::int32_t m_nRideId = 0;
  double m_dRideX = 0, m_dRideY = 0, m_dRideRight = 0, m_dRideBottom = 0;
  RectD m_SavedBody;
  std::int32_t m_nHp = 0;
  StatusGauge m_HpGauge;
  std::int32_t m_nSp = 0;
  StatusGauge m_SpGauge;
  CheckedArray<std::int32_t> m_vecVar;
  std::int32_t m_nInvincible = 0;
  std::list<AttackerEntry> m_lstAttackers;
  std::int32_t m_bRemoveRequest = 0;
  std::int32_t m_nSight = 0;
  HitBox m_BoxA;
  HitBox m_BoxB;
  // Removed from the stage (links detached, out of the kind lists); the
  // node is erased at the next safe point of the play frame.
  std::int32_t m_bRemoved = 0;
  // Set to 2 when a summoned block was placed over the character.
  std::int32_t m_nInsideBlock = 0;
  CharaEffectState m_Effect;
  // The animations the flows started (in the order they started).
  std::list<AnimRun> m_lstAnimRuns;
  // The frame the last drawing chose (the animation set's or a run's).
  std::int32_t m_nShownFrame = 0;
  // A ground turn-back waiting to be carried out next to a partner
  // character (its id and the x it was measured from).
  std::int32_t m_bPendingTurn = 0;
  std::int32_t m_nTurnPartnerId = 0;
  double m_dTurnRefX = 0;
};

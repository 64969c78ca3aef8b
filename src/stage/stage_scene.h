// The playing stage: the object lists, the set-up of a loaded stage, the
// appearance of its objects, collision against the block map and the block
// characters, attacks and defeats, item contact, shots and summons, and one
// frame of play in its sub-steps. The scene's states, drawing and the end of
// a stage (tally, retry, what follows) are added around it by the stage
// scene proper; nothing here draws, and nothing reads the wall clock.
#pragma once
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "stage/hero.h"
#include "stage/item_object.h"
#include "stage/placed_chara.h"
#include "stage/shot_object.h"
#include "stage/stage_view.h"
#include "stagedata/stage_record.h"

class FlowCommand;

// The keys of one frame as the input device holds them after its update.
struct PlayInput {
  std::int32_t dirWord = 0;
  std::int32_t buttonWord = 0;
};

// How a frame of play ended.
enum PlayFrameResult {
  kFrameDrawn = 0,       // an ordinary frame: the caller draws it
  kFrameEndOfPlay = 1,   // the stage ended (clear, or a defeat that ends it): state 4
  kFrameHeroDefeat = 2,  // the hero was defeated; its defeat display and the restart follow
  kFrameNotDrawn = 3,    // the frame ended early and is not drawn
  kFrameQuit = 4         // the scene's quit flag is set
};

inline constexpr int kKinds = 8;

class StageScene : public StageView {
 public:
  StageScene();
  ~StageScene() override;

  // The as-loaded copy a restart restores the settings from (may be null:
  // then a restart keeps the working settings).
  void SetLoadedStage(const StageRecord* loaded, const CharaDef* heroDef) {
    m_pLoaded = loaded;
    m_pLoadedHero = heroDef;
  }

  // Puts the working stage into its starting state. startTime seeds the
  // random numbers (the caller reads the clock). False when the stage is
  // refused (a report line names the reason).
  bool SetupStage(int restart, int newMusic, std::uint32_t startTime);
  // One frame of play.
  int StatePlay(const PlayInput& input);

  // --- Presence ---
  void UpdatePresence();
  int TestCharaCondition(Chara& c);
  int TestItemCondition(ItemObject& item);

  // --- Spawning and removal ---
  void SpawnPlacedChara(int col, int row, CharaDef& def, const ItemObject* item);
  void SpawnPlacedItem(int col, int row, ItemDef& def);
  void SummonChara(double x, double y, int kind, int facing, const cEdShot& s, CharaDef& def, Chara* summoner);
  void SummonItem(double x, double y, const cEdShot& s, ItemDef& def);
  int SummonBlock(double x, double y, int facing, const cEdShot& s, const BlockDef& def);
  int BlockOverlapsCharas(int cell, int col, int row, const cEdShot& s);
  // Removes a placed character: links detached, out of its kind list; the
  // node goes at the next safe point.
  void RemoveChara(PlacedChara& c);
  void RemoveItem(ItemObject& item) { item.m_bRemoved = 1; }
  void RemoveShot(ShotObject& s);
  // Erases removed objects' nodes; only between passes, never inside a loop over a list.
  void PurgeRemoved();

  // --- Block map collision ---
  int FindHitCell(Chara& c, int x1, int y1, int x2, int y2);
  int FindFootCell(Chara& c);
  int FindCornerCell(int cx1, int cy1, int cx2, int cy2, int kind);
  int TestWalls(Chara& c);
  int RetestWalls(Chara& c);
  int TestLeftWall(Chara& c);
  int TestRightWall(Chara& c);
  int TestFloorAndCeiling(Chara& c);
  int RetestFloorAndCeiling(Chara& c);
  int TestFloor(Chara& c);
  int TestCeiling(Chara& c);
  void KeepInViewX(Chara& c);
  int KeepInViewY(Chara& c);
  void StickToGround(Chara& c);
  int IsPlaceBlocked(Chara& c);
  int CellHit(int cell, Chara& c) { return HitFor(Cell(cell), c.m_nKind); }

  // --- Block characters and riding ---
  int CollideBlockCharas(Chara& c);
  void PushOutOfBlockCharas(Chara& c, int vertical);
  void FollowRiddenBlockChara(Chara& c);
  int OverlapsBlockChara(Chara& c);
  int OverlapsOtherBlockChara(Chara& c, int excludedId);
  int IsOnRiddenBlockChara(Chara& c);
  PlacedChara* FindBlockCharaBelow(Chara& c);
  int IsCrushedByBlockCharas(Chara& c, const RectD& start);

  // --- Attacks and defeat ---
  int ResolveInteractions();
  int CheckDefeats();
  int HandleDefeat(Chara& c);
  int OnCharaDefeated(Chara& c);
  // The end-of-play step: the stage scene proper tallies; here the state becomes 4.
  void EndOfPlay();

  // --- Items, look-ups ---
  int TouchItems(Hero& hero);
  int ApplyGroundEffect(Hero& hero);
  int TakeBlockItem(Hero& hero);

  // --- Shots and summons ---
  void FireShots(Chara& owner, int cmdKind, const cEdShot& s);
  void Summon(Chara& owner, int cmdKind, const cEdShot& s);
  int SpawnShot(const FireRequest& r, Chara& owner, int cmdKind, const cEdShot& s);
  int AimAngle(int x, int y, Chara& owner, const cEdShot& s, FireRequest& r);
  // The sword command's object: a sword shot that follows its owner.
  ShotObject* SpawnSword(Chara& owner, const cEdShot& s);
  // Appends a shot set up by the caller's init to the shot list and its kind list.
  ShotObject& AppendShot();

  // StageView
  Hero* PlayingHero() override { return m_vecHero.empty() ? nullptr : m_vecHero.front().get(); }
  Chara* FindStageObjectById(int id) override;
  std::vector<Chara*>* CharaKindList(int kind) override;

  // A hash of the play state (positions, speeds, HP, flags, lists, random state) for replay checks.
  std::uint64_t StateHash() const;
  Hero& TheHero() { return *m_vecHero.front(); }
  bool HeroDefeated() const { return !m_vecHero.empty() && m_vecHero.front()->m_bDefeated; }

  // Objects, in set-up order.
  std::vector<std::unique_ptr<Hero>> m_vecHero;
  std::list<PlacedChara> m_Charas;
  std::list<ItemObject> m_Items;
  std::list<ShotObject> m_Shots;
  std::array<std::vector<Chara*>, kKinds> m_CharaByKind;
  std::array<std::vector<ShotObject*>, kKinds> m_ShotByKind;

  std::int32_t m_nState = 0;
  std::int32_t m_bQuit = 0;
  std::int32_t m_nFrameCount = 0;
  std::int32_t m_nSubStepCount = 0;
  std::int32_t m_bKeyHold = 0;
  std::int32_t m_nEndRequest = 0;  // 1 end of play, 2 hero defeat (set by the flows)
  std::array<std::int32_t, 3> m_bRemoveOutOfArea{};
  std::int32_t m_nNextCharaId = 0;
  std::int32_t m_nNextItemId = 0;
  std::int32_t m_nThirdCounter = 0;
  std::int32_t m_nHeroCount = 1;
  CheckedArray<std::int32_t> m_vecStageVar;
  CheckedArray<std::uint8_t> m_vecSwitch;
  std::vector<std::int32_t> m_vecShotCheckSubStep;
  std::int32_t m_bShowStatus = 0;
  std::vector<std::int32_t> m_vecToggledCells;
  std::int32_t m_nTimeLimit = 999;
  std::int32_t m_bNoTimeLimit = 1;
  std::int32_t m_nPlayFrames = 0;
  std::int32_t m_nPlayClock = 0;
  std::int32_t m_bInteractionRunning = 0;
  std::uint32_t m_nStartTime = 0;
  PlayInput m_Input;
  // 1 when the time limit ran out in the last frame.
  std::int32_t m_bTimeUp = 0;

  void ClearObjects();
  void AddToKindList(Chara& c);
  void TakeOutOfKindList(Chara& c);
  void TickPlayClock();
  int TickTimeLimit(int delta);

 private:
  int HeroDefeatOutcome();
  int RunBlockCharaPass();
  int RunHeroPass(int& outcome);
  int RunCharaPass();
  int HandleCharaResult(PlacedChara& c, int defeatedFlag, int removeFlag);
  int ShotPassA();
  int ShotPassB();
  void ShotPassC();
  void RunShots(int firstSubStep);
  void RemoveOutOfArea();
  void FireWithPattern(Chara& owner, int cmdKind, const cEdShot& s, FireRequest& r, bool summon);

  const StageRecord* m_pLoaded = nullptr;
  const CharaDef* m_pLoadedHero = nullptr;
};

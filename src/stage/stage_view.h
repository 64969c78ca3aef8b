// What every run-time object of a playing stage sees of its stage: the two
// view axes, the block map, the stage settings, the legacy switches of the
// system data, the flow and sound seams, and a few look-ups the scene
// answers. The stage scene is one; tests build a bare one to try an object alone.
#pragma once
#include <cstdint>
#include <vector>

#include "core/checked.h"
#include "stage/flow_hooks.h"
#include "stage/scroll_axis.h"
#include "stagedata/block_def.h"
#include "stagedata/flow_vocabulary.h"

class StageRecord;
class SystemData;
class Chara;
class Hero;
class ShotObject;

// A rectangle of stage pixels, right and bottom inclusive.
struct RectD {
  double left = 0, top = 0, right = 0, bottom = 0;
  // Touching edges overlap.
  int Overlaps(const RectD& o) const {
    return !(left > o.right || top > o.bottom) && right >= o.left && bottom >= o.top;
  }
};

// A cell of the run-time block map: a copy of the placed block and its met latch.
struct BlockCell : BlockDef {
  std::int32_t m_nMet = 0;
};
using BlockMap = CheckedArray<BlockCell>;

class StageView {
 public:
  StageView();
  virtual ~StageView();
  StageView(const StageView&) = delete;
  StageView& operator=(const StageView&) = delete;

  const StageRecord& St() const { return *m_pStage; }
  StageRecord& MutableSt() { return *m_pStage; }
  const SystemData& Sys() const { return *m_pSys; }
  int N() const;      // sub-steps per frame
  double D() const;   // the same as a double

  // Sets the stage record and the system data the objects read (both must
  // outlive the view). Without a call, private defaults are used.
  void Attach(StageRecord* stage, const SystemData* sys);
  void SetHooks(FlowHooks* hooks) { m_pHooks = hooks ? hooks : &m_DefaultHooks; }
  void SetAudio(StageAudio* audio) { m_pAudio = audio ? audio : &m_DefaultAudio; }
  FlowHooks& Hooks() { return *m_pHooks; }
  StageAudio& Audio() { return *m_pAudio; }

  // Sizes the axes and the empty block map for a content of w x h cells
  // (the set-up does this; tests of single objects call it directly).
  void SizeMap(int w, int h);
  // Pixel lengths of the map (including the margins).
  int MapWidth() const { return m_nMapW; }
  int MapHeight() const { return m_nMapH; }
  int CellIndexOfPixel(int x, int y) const { return (x >> 5) + ((y >> 5) << m_AxisX.m_nShift); }
  int CellIndex(int col, int row) const { return col + (row << m_AxisX.m_nShift); }
  BlockCell& Cell(int index) { return m_BlockMap.At(index); }
  // The collision value of a cell for an object kind: 0 when the block's
  // appearance conditions fail or the kind is excluded (read as a signed byte).
  int HitFor(BlockCell& cell, int kind);
  // The appearance test of a block (conditions speak of the hero).
  int TestBlockCondition(BlockCell& cell);
  // The list test with combination mode (0 all, 1 any, other never).
  int TestConditionList(const CheckedArray<Condition>& list, int mode, Chara* subject);

  // Scene look-ups; a bare view has no objects.
  virtual Hero* PlayingHero() { return nullptr; }
  virtual Chara* FindStageObjectById(int id) { return nullptr; }
  virtual std::vector<Chara*>* CharaKindList(int kind) { return nullptr; }
  // Objects the shots need: spawning goes through the scene.
  virtual int CurrentSubStep() const { return m_nSubStep; }
  // While a replay plays back, the data version of its file (the input
  // directions of older recordings are read by the rule of their time);
  // kNotReplaying otherwise.
  virtual int ReplayDataVersion() { return kNotReplaying; }

  ScrollAxis m_AxisX;
  ScrollAxis m_AxisY;
  BlockMap m_BlockMap;
  std::int32_t m_nSubStep = 0;
  // Set when a flow dropped another character's HP below 1.
  std::int32_t m_bDeathCheck = 0;
  // 1 = the stage ends (a stage clear ran).
  std::int32_t m_nEndFlag = 0;
  // The game score (0..999999).
  std::int32_t m_nScore = 0;
  // The next shot number.
  std::int32_t m_nShotCounter = 0;

 protected:
  std::int32_t m_nMapW = 0;
  std::int32_t m_nMapH = 0;

 private:
  StageRecord* m_pStage;
  const SystemData* m_pSys;
  FlowHooks* m_pHooks;
  StageAudio* m_pAudio;
  FlowHooks m_DefaultHooks;
  StageAudio m_DefaultAudio;
  StageRecord* m_pOwnStage;
  SystemData* m_pOwnSys;
};

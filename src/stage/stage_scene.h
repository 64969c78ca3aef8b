// The playing stage: the object lists, the set-up of a loaded stage, the
// appearance of its objects, collision against the block map and the block
// characters, attacks and defeats, item contact, shots and summons, and one
// frame of play in its sub-steps. The scene's states, drawing and the end of
// a stage (tally, retry, what follows) are added around it by the stage
// scene proper; nothing here draws, and nothing reads the wall clock.
#pragma once
#include <array>
#include <deque>
#include <string>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <span>
#include <vector>

#include "stage/hero.h"
#include "stage/item_object.h"
#include "stage/placed_chara.h"
#include "core/thread.h"
#include "gfx/surface.h"
#include "input/input_device.h"
#include "project/command_menu.h"
#include "stage/shot_object.h"
#include "stage/stage_env.h"
#include "stage/stage_view.h"
#include "stagedata/stage_record.h"

class FlowCommand;
class ProgressData;
class ReplaySession;
class RankingFile;
class UserOptions;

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

// The screen colour set by the flows' screen-colour command.
struct ScreenColorState {
  std::int32_t finished = 0;
  std::uint8_t r = 0, g = 0, b = 0;
  std::int32_t strength = 0;
  std::int32_t returnToNormal = 0;
  std::int32_t frames = 0;
  std::int32_t blink = 0;
  std::int32_t blinkCount = 0;
  std::int32_t active = 0;
  std::int32_t counter = 0;
  std::int32_t blinkCounter = 0;
  std::int32_t level = 0;
  std::uint8_t prevR = 0, prevG = 0, prevB = 0;
  std::int32_t prevStrength = 0;
  std::int32_t prevLevel = 255;
  // The flow command: red, green, blue, strength %, return-to-normal,
  // duration in tenths, blink, blink count. d3d: the fixed-function back-end runs.
  void Set(int red, int green, int blue, int strengthPct, int back, int tenths, int blinkOn, int count, int d3d,
           int palette8);
};

// One choice of a message window: a test type, a value and an index.
struct ChoiceEntry {
  std::array<std::int32_t, 6> v{};
};

// What a wait loop waits for.
struct DisplayRequest {
  std::int32_t kind = 0;  // 1 message window, 4 extra-life notice
  std::int32_t keyDelay = 0;
  std::int32_t waitKey = 0;
  std::int32_t frames = 0;
  std::int32_t reserved = 0;
  std::vector<ChoiceEntry> choices;
  std::int32_t choiceCount = 0;
  std::int32_t chosen = 0;
};

// What DrawWith... the character drawing takes from its sheet.
struct GraphicSource {
  DDSURFACEDATA* surface = nullptr;  // null: nothing to draw
  DDSURFACEDATA* mirrored = nullptr;
  int sx = 0, sy = 0;
  int side = 32;       // cell side on the sheet
  int cellScale = 1;   // own bitmaps: the cell's size in blocks
  int ownScale = 0;
  int tintOn = 0;
  int tint[2] = {0, 0};
};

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
  // refused (a report line names the reason): the object lists are empty
  // then; or when the window's close stopped the set-up (m_bSetupStopped):
  // it ended where it was, and nothing of it is played.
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
  void RemoveItem(ItemObject& item) {
    if (!item.m_bRemoved) ++m_nPendingRemovals;
    item.m_bRemoved = 1;
  }
  void RemoveShot(ShotObject& s);
  // Erases removed objects' nodes; only between passes, never inside a loop over a list.
  void PurgeRemoved();
  // Objects marked removed since the last purge (the purge walks the lists
  // only when there is something to erase; it runs many times a frame).
  std::int32_t m_nPendingRemovals = 0;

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
  int ReplayDataVersion() override;

  // --- The scene proper: states, drawing, resources, end of play ---
  void SetEnv(const StageEnv& env) { m_Env = env; }
  const StageEnv& Env() const { return m_Env; }
  StageHost& Host();
  // The records of the environment (owned defaults when the environment has none).
  SceneValues& SceneVals();
  ProgressData& Progress();
  ReplaySession& Replays();
  RankingFile& Ranking();
  UserOptions& Options();
  // One frame of the scene (the scene manager's step).
  void Step();
  void Init();
  void FadeIn();
  void StateStart();
  void StatePlayFrame();
  void StatePause();
  void StateAfter();
  void StateChoice();
  void StateConfirm();
  void FadeOut();
  int CheckPauseKey();
  void RequestStageBgm(int bgm, int arg);
  // Set-up with the start time of the play (the clock, or the replay's seed),
  // replay recording started; false when the stage is refused, and the
  // attempt then ends (RefuseAttempt).
  bool SetupForPlay(int restart, int newMusic);
  // A restart of the attempt (retry, defeat, replay change): set up again
  // and show the start captions; a refused set-up ends the attempt instead.
  void Restart(int newMusic);
  // A refused set-up: nothing is left to play; the scene fades out to the
  // scene the stage was started from (a stage test closes the program).
  void RefuseAttempt();
  // Whether the window's close has stopped the game thread: a set-up that
  // sees it ends where it is (nothing of it will be played, and the close
  // waits for the thread), marking the scene as quitting. Every step of the
  // set-up looks, and the long ones look as they go.
  bool SetupStopped();
  // The stage music of a set-up (keep, retry, replay playback).
  void SetupStageMusic(int newMusic);
  // The hero's carried state: stored at the stage end, restored into the
  // working record's hero definition (and the stage's time and music) at set-up.
  void SaveCarriedHeroes();
  void RestoreCarriedHero(CharaDef& hero);
  // Wait loops, run on the game thread.
  int RunMessageWait();
  int RunRankingView();
  int MessageWaitLoop();
  int RankingViewLoop();

  // Drawing.
  void Draw(int playing, int frozen, int timeDisplay, int captionLine);
  int DrawHero(int frozen);
  int DrawChara(PlacedChara& c, int frozen);
  void ScrollBackgrounds();
  void DrawBackground(DDSURFACEDATA* dst, int key);
  void DrawBlocks(DDSURFACEDATA* dst, int key);
  void DrawItem(DDSURFACEDATA* dst, ItemObject& item, int frozen);
  // The carried item's 16-pixel badge over a placed character.
  void DrawItemBadge(DDSURFACEDATA* dst, PlacedChara& c);
  void DrawShot(DDSURFACEDATA* dst, ShotObject& shot, int frozen);
  void DrawStatusBar(DDSURFACEDATA* dst);
  void DrawTime(DDSURFACEDATA* dst, int beep);
  void DrawCaptionText(DDSURFACEDATA* dst, int textIndex);
  void DrawMessages(int frozen);
  void DrawSightMask(DDSURFACEDATA* dst);
  // The visible ranges of the characters' distance conditions.
  void DrawRangeOverlay(DDSURFACEDATA* dst);
  // One range of a character on screen; 1 when drawn.
  int DrawRangeShape(DDSURFACEDATA* dst, Chara& c, const Condition& cond);
  // The hero's boxes in colour, over its picture.
  void DrawHeroBoxes(DDSURFACEDATA* dst, Hero& h);
  // 8-bit DirectDraw with the project's palette animation: overlay colours
  // blink by the palette, not by their own counters.
  bool PaletteBlinks();
  void ApplyScreenColor(int frozen);
  int CountMetBlockConditions();
  DDSURFACEDATA* Pic(int index);
  // A built-in picture or its partner 18 places later (DirectDraw: flag 1
  // prefers the partner, flag 0 the picture itself; each where it exists).
  int MapPictureIndex(int index, int flag);
  // Whether a surface record holds a picture of the running back-end.
  static bool HasPicture(const DDSURFACEDATA* sd);

  // Character drawing.
  int CurrentFrame(Chara& c, int noAdvance);
  int GraphicNumber(Chara& c, GraphicSource& src);
  void GetGraphicSource(GraphicSource& out, int withFacing, int kind, int cell, int column, const StageObject* o,
                        int frame);
  void DrawCharaFrame(DDSURFACEDATA* dst, Chara& c, int noAdvance);
  int DrawCharaDefeated(DDSURFACEDATA* dst, Chara& c, int noAdvance);
  int AdvanceCharaEffect(Chara& c, int noAdvance);
  int RunDrawMode(Chara& c, DDSURFACEDATA* dst, const GraphicSource& src, int noAdvance, int draw);
  // The frame at the drawn size for the distorting modes: the sheet's cell,
  // or the cell stretched (or tinted) into the work picture; false when
  // neither exists.
  bool FrameAtDrawnSize(Chara& c, const GraphicSource& src, DDSURFACEDATA*& s, int& sx, int& sy);
  // The frame stretched to the drawn size (a cell of another scale), or
  // copied at it, into the work picture at (0, 0), with the tint when on.
  void DrawScaledFrameTo(Chara& c, DDSURFACEDATA* work, const GraphicSource& src);
  void DrawFrameTo(Chara& c, DDSURFACEDATA* work, const GraphicSource& src);
  void DrawGauge(DDSURFACEDATA* dst, Chara& c, StatusGauge& g, int isSp);
  void DrawGraphicCell16(DDSURFACEDATA* dst, int x, int y, int kind, int cell, int column);
  void SelectChipSurfaces();

  // Resources.
  void SetBackgroundPictures();
  void BuildWorkPictures();
  // Draws again the work pictures (and the darkness mask) that a device
  // recovery re-created blank.
  void RebuildLostPictures();
  void LoadStageBitmaps();
  void LoadSwordPictures();
  void LoadEffectPictures();
  void FreeStagePictures();
  // false (reported, fatal quit) when the mask cannot be made.
  bool BuildSightMask(int sight, int shape);

  // End of play.
  void EndOfStageTally();
  // A retry from the result screen plays the stage again as if the tally
  // had not run: the totals go back to what they were before it.
  void TakeBackTally();
  void RegisterRanking();
  int LoseLife();
  void ResetStageProgress();
  // The ranking file of the current stage (the play kind, its name and
  // variation), when the rankings are on.
  void LoadStageRanking();
  int BuildFileName(std::string& out, int number, int keepOnFail);
  int IsLastStage(int destination);
  int NextSceneAfterStage();
  void ChangeReplay(int explicitStep, int step);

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

  std::int32_t m_nState = -1;
  // Set by the window thread when it asks to close during a wait.
  std::atomic<std::int32_t> m_bQuit{0};
  std::int32_t m_nFrameCount = 0;
  std::int32_t m_nSubStepCount = 0;
  std::atomic<std::int32_t> m_bKeyHold{0};
  // The stage's end flag (1 end of play, 2 hero defeat), set by the flows'
  // stage-clear and item-get commands, read after the hero's step.
  std::int32_t& m_nEndRequest = m_nEndFlag;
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

  // The scene proper.
  std::int32_t m_nStep = 0;  // step inside the state
  std::int32_t m_nSavedState = 0, m_nSavedStep = 0;
  std::array<std::int32_t, 2> m_nCaption{};
  std::int32_t m_nCursor = 0;
  PlayInput m_Raw;      // device 0 as the host gave it this frame
  PlayInput m_PrevRaw;  // and the frame before (edges)
  // The keys of the last read of device 0, by the scene's frame or a wait's:
  // a wait restores m_Raw when it ends, this stays what was last down.
  PlayInput m_LastRead;
  // The menus' auto-repeat of the directions (first frame, then every 6th from the 18th).
  struct MenuRepeat {
    InputDevice dev;
    MenuRepeat() { dev.SetRepeat(18, 6); }
  } m_MenuRepeat;
  // The keys of this frame come from a replay: no key-hold filter.
  std::int32_t m_bPlaybackInput = 0;
  ScreenColorState m_ScreenColor;
  DisplayRequest m_Display;
  std::list<std::unique_ptr<StageMessage>> m_Messages;
  std::int32_t m_bRanked = 0;
  std::array<std::int32_t, 5> m_nRanks{-1, -1, -1, -1, -1};
  std::array<std::int32_t, 5> m_nResults{};
  std::string m_strRankingName;
  std::int32_t m_bRegistered = 0;
  std::int32_t m_bSaveAfterClear = 0;
  // The time-left, play-time, HP and SP totals before the last tally, and
  // whether a tally has run since the last set-up.
  std::array<std::int32_t, 4> m_nTotalsBeforeTally{};
  std::int32_t m_bTallied = 0;
  std::array<cCmd, 7> m_PauseCmds;
  // Per-stage picture arrays: own bitmaps (4 per entry from 1), swords (4 per entry), effects (2 per entry).
  std::deque<DDSURFACEDATA> m_ExcSurfaces, m_SwordSurfaces, m_EffectSurfaces;
  int m_nChipBase = 4;  // first of the eight character sheets in use
  int m_nWorkPic = 69;  // the work picture of the distorting draw modes
  int m_nIconStretchPic = 44;  // the icon picture stretched icons are drawn from
  int m_nSightShape = 0;
  // The range overlay's colour cycle (0..31) and DirectDraw's work picture
  // for its large circles.
  std::int32_t m_nRangeCycle = 0;
  DDSURFACEDATA m_RangeWork;
  // The screen colour laid over a screen effect (fixed-function back-end):
  // a whole screen of the colour, opaque, drawn translucently.
  DDSURFACEDATA m_ScreenColourFill;
  std::int32_t m_bSightMask = 0;
  // Wait loops entered and the frames they ran (tests, reports).
  std::int32_t m_nWaits = 0;
  std::int32_t m_nWaitFrames = 0;
  // Set-ups done and frames of play run since the scene was made (traces).
  std::int32_t m_nSetups = 0;
  std::int32_t m_nPlayFrameRuns = 0;
  // The attempt ended because its set-up was refused.
  std::int32_t m_bRefused = 0;
  // A set-up stopped by the window's close (traces).
  std::int32_t m_bSetupStopped = 0;

  void ClearObjects();
  void AddToKindList(Chara& c);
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
  // edgeBudget: the shots the salvo's edge volleys (pattern 3) may still make.
  void FireWithPattern(Chara& owner, int cmdKind, const cEdShot& s, FireRequest& r, bool summon, int& edgeBudget);

  int RunWait(int (StageScene::*loop)());
  // One turn of a wait loop: 1 a frame begins (waited for, surfaces
  // restored, input polled), 0 no frame this turn (inactive, or a close is
  // pending), -1 the loop ends (quit, close fallback, lost surfaces).
  struct WaitQuitClock {
    bool noted = false;
    std::uint32_t at = 0;
  };
  int BeginWaitFrame(WaitQuitClock& quit);
  int Pressed(int bits) const { return (m_Raw.buttonWord & bits) && !(m_PrevRaw.buttonWord & bits); }
  int MoveCursor(int rows);
  // The menus' directions of this frame after the auto-repeat; Reset takes
  // the directions held now as the previous ones (a held key is no press).
  int MenuDirections();
  void ResetMenuRepeat();

  StageEnv m_Env;
  std::shared_ptr<struct StageOwnedRecords> m_pOwned;
  const StageRecord* m_pLoaded = nullptr;
  const CharaDef* m_pLoadedHero = nullptr;
};

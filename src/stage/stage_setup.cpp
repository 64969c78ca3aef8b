// Set-up of a stage, spawning, summons, removal and look-ups.
#include <algorithm>
#include <climits>
#include <cstring>

#include "core/numeric.h"
#include "core/random.h"
#include "core/report.h"
#include "core/timing.h"
#include "gfx/gfx.h"
#include "progress/progress_data.h"
#include "progress/replay.h"
#include "project/system_data.h"
#include "stage/stage_scene.h"

namespace {
// The fastest frame rate the frame pacing can hold (1 ms per frame).
constexpr int kMaxFps = 1000;
// How many placed blocks, characters or items the set-up places between two
// looks at the close (a look costs next to nothing; a stage may place
// hundreds of thousands).
constexpr std::size_t kStopLookEvery = 4096;

// Sub-steps of life of a summon limited to `tenths` tenths of a second; a
// negative time ends it at once, and no life reaches the unlimited value.
int SummonLife(int tenths, int subSteps) {
  const long long life = static_cast<long long>(tenths) * subSteps * 6;
  return static_cast<int>(std::clamp(life, 0LL, static_cast<long long>(INT_MAX - 1)));
}
}  // namespace

StageScene::StageScene() {
  m_vecStageVar.assign(1000, 0);
  m_vecSwitch.assign(60, 0);
}

StageScene::~StageScene() { ClearObjects(); }

void StageScene::ClearObjects() {
  // Shots first (they point at characters), then placed characters, then the hero.
  m_Shots.clear();
  for (auto& v : m_ShotByKind) v.clear();
  m_Items.clear();
  m_Charas.clear();
  m_vecHero.clear();
  for (auto& v : m_CharaByKind) v.clear();
}

std::vector<Chara*>* StageScene::CharaKindList(int kind) {
  if (kind < 0 || kind >= kKinds) return nullptr;
  return &m_CharaByKind[static_cast<std::size_t>(kind)];
}

void StageScene::AddToKindList(Chara& c) {
  // A kind outside the eight lists joins none: such a character meets nobody.
  if (auto* l = CharaKindList(c.m_nKind)) l->push_back(&c);
}

Chara* StageScene::FindStageObjectById(int id) {
  for (auto& h : m_vecHero)
    if (h->m_nId == id) return h.get();
  for (auto& c : m_Charas)
    if (!c.m_bRemoved && c.m_nId == id) return &c;
  return nullptr;
}

bool StageScene::SetupStage(int restart, int newMusic, std::uint32_t startTime) {
  StageRecord& st = MutableSt();
  const SystemData& sys = Sys();
  SceneValues& sv = SceneVals();
  ProgressData& pg = Progress();
  const int playback = sv.gameMode == 4;
  const int story = sv.gameMode == 0 || sv.gameMode == 1;
  // 1. and 2.
  m_bSaveAfterClear = 0;
  m_nFrameCount = 0;
  ClearObjects();
  // The close stops a set-up at every step (a large stage takes a while
  // on a busy machine): nothing set up so far is played.
  if (SetupStopped()) return false;
  // 4. A restart takes the settings back from the as-loaded copy (a replay
  // in playback was read again by the caller); the palettes and placed lists
  // of the working record stay.
  if (restart == 1 && !playback && m_pLoaded && m_pLoaded != &st) {
    auto bp = st.m_vecBlockPalette;
    auto cp = st.m_vecCharaPalette;
    auto ip = st.m_vecItemPalette;
    auto pb = st.m_vecPlacedBlocks;
    auto pc = st.m_vecPlacedCharas;
    auto pi = st.m_vecPlacedItems;
    st.CopySettingsFrom(*m_pLoaded);
    st.m_vecBlockPalette = std::move(bp);
    st.m_vecCharaPalette = std::move(cp);
    st.m_vecItemPalette = std::move(ip);
    st.m_vecPlacedBlocks = std::move(pb);
    st.m_vecPlacedCharas = std::move(pc);
    st.m_vecPlacedItems = std::move(pi);
    const int hi = st.FindHeroIndex();
    if (!sys.m_bCompat827 && m_pLoadedHero && hi >= 0) st.m_vecPlacedCharas.At(hi) = *m_pLoadedHero;
    if (SetupStopped()) return false;
  }

  // Values that reach divisors, allocations and indexes: a stage that
  // cannot be played is refused before anything else changes.
  if (!StageSizeFits(st.m_nWidth, st.m_nHeight)) {
    ReportPrintf("stage size %d x %d refused", st.m_nWidth, st.m_nHeight);
    return false;
  }
  const int heroIndex = st.FindHeroIndex();
  if (heroIndex < 0) {
    ReportPrintf("stage without a hero refused");
    return false;
  }

  // 3. In story play a slot saved from now on continues in this stage.
  if (story) pg.m_nInStage = 1;
  // 5. and 6. A recorded play keeps the progress it starts with, the
  // in-stage flag included.
  if (!playback && sys.m_bReplayOn) Replays().BeginRecording(pg, static_cast<std::int32_t>(startTime));
  m_nStartTime = startTime;
  SeedRand(startTime);
  CharaDef& hd = st.m_vecPlacedCharas.At(heroIndex);
  // 7.
  if (st.m_nKeepHero) RestoreCarriedHero(hd);
  // 8.
  SetupStageMusic(newMusic);

  // 9.
  int v = st.m_nGameSpeed;
  if (v > kMaxPlayedGameSpeed) {
    ReportPrintf("game speed %d held at %d", v, kMaxPlayedGameSpeed);
    v = kMaxPlayedGameSpeed;
  }
  m_nNextCharaId = m_nNextItemId = m_nThirdCounter = 0;
  m_nShotCounter = 0;
  st.SetGameSpeed(v);

  // 10. to 12.
  if (SetupStopped()) return false;
  SizeMap(st.m_nWidth, st.m_nHeight);
  if (SetupStopped()) return false;
  m_AxisX.SetSpeed(st.m_nAutoScrollX, st.m_nAutoScrollSpeedX, D());
  m_AxisX.SetBounds(st.m_nScrollLimitLeft, st.m_nScrollLimitRight, st.m_nScrollLimitOnLeft, st.m_nScrollLimitOnRight);
  m_AxisY.SetSpeed(st.m_nAutoScrollY, st.m_nAutoScrollSpeedY, D());
  m_AxisY.SetBounds(st.m_nScrollLimitTop, st.m_nScrollLimitBottom, st.m_nScrollLimitOnTop, st.m_nScrollLimitOnBottom);

  // A placed object whose cell lies outside the map (its margin included)
  // is not placed: the map has no cell for it, and a character or item
  // there would reach past the map's cells.
  auto inMap = [&](int col, int row) {
    const int c = col + m_AxisX.m_nMargin, r = row + m_AxisY.m_nMargin;
    return c >= 0 && c < m_AxisX.m_nCells && r >= 0 && r < m_AxisY.m_nCells;
  };
  int outside = 0;
  std::size_t placed = 0;
  for (const BlockDef& b : st.m_vecPlacedBlocks) {
    if (++placed % kStopLookEvery == 0 && SetupStopped()) return false;
    if (!inMap(b.m_sX, b.m_sY)) {
      ++outside;
      continue;
    }
    const int col = b.m_sX + m_AxisX.m_nMargin, row = b.m_sY + m_AxisY.m_nMargin;
    BlockCell& cell = Cell(CellIndex(col, row));
    static_cast<BlockDef&>(cell) = b;
    cell.m_nMet = 0;
  }
  if (outside) ReportPrintf("%d placed blocks outside the stage ignored", outside);
  if (SetupStopped()) return false;

  // 13. The hero; a restart point left by the stage-clear command puts it
  // at the stored cell with the stored facing.
  m_nHeroCount = 1;
  m_vecHero.clear();
  m_vecHero.push_back(std::make_unique<Hero>(this));
  Hero& hero = *m_vecHero.front();
  if (pg.m_nNextEntryPending) hd.m_byDir = static_cast<std::int8_t>(pg.m_nNextEntryFacing == 1 ? 1 : 0);
  const int id = m_nNextCharaId++;
  hero.Setup(id, hd, (hd.m_sX + 10) * 32 + 16, (hd.m_sY + 10) * 32 + 16);
  if (pg.m_nNextEntryPending) {
    // As stored: a cell outside the stage is held by the hero's own bounds
    // (the definition keeps 16 bits of it, as its placed cell does).
    hd.m_sX = static_cast<std::int16_t>(pg.m_nNextEntryX);
    hd.m_sY = static_cast<std::int16_t>(pg.m_nNextEntryY);
  }
  hero.Chara::SetCell(hd.m_sX, hd.m_sY, 1);
  const double hox = hd.GetOffsetX(0, hd.m_byDir), hoy = hd.GetOffsetY(0, hd.m_byDir);
  hero.m_dX += hox;
  hero.m_dRight += hox;
  hero.m_dY += hoy;
  hero.m_dBottom += hoy;
  if (st.m_nKeepHero) {
    std::int32_t hp = hero.m_nHp, sp = hero.m_nSp;
    // As carried, also above this hero's maximum: the next change holds them.
    pg.CarryOverRestoreExtra(0, hp, sp);
    hero.m_nHp = hp;
    hero.m_nSp = sp;
  }
  hero.m_Anim.SetSequence(hero.m_bFlying ? 2 : 0, 1);

  // 14.
  m_AxisX.m_dPos = hero.m_dX - 320 + hero.m_nWidth / 2;
  m_AxisX.Clamp();
  m_AxisY.m_dPos = hero.m_dY - 240 + hero.m_nHeight / 2;
  m_AxisY.Clamp();
  hero.UpdateScreenRect();
  // The darkness is there before the flows of trigger 25 show anything.
  if (hero.m_Def.m_bySightShape != 0) {
    if (!BuildSightMask(hero.m_nSight, hero.m_Def.m_bySightShape)) return false;
  } else {
    m_bSightMask = 0;
  }

  // 15. to 18.
  m_vecStageVar.assign(1000, 0);
  std::vector<std::uint8_t> used(st.m_vecPlacedItems.size(), 0);
  std::size_t spawned = 0;
  int charasOutside = 0, itemsOutside = 0;
  for (CharaDef& d : st.m_vecPlacedCharas) {
    if (++spawned % kStopLookEvery == 0 && SetupStopped()) return false;
    if (d.m_byController != 1) continue;
    const int k = d.m_nHeldItem;
    if (!inMap(d.m_sX, d.m_sY)) {
      // Its carried item goes with it, its id taken, as with a character
      // that lies outside the object area.
      if (k >= 0 && k < st.m_vecPlacedItems.Count()) {
        ++m_nNextItemId;
        used[static_cast<std::size_t>(k)] = 1;
      }
      ++charasOutside;
      continue;
    }
    if (k >= 0 && k < st.m_vecPlacedItems.Count()) {
      ItemObject carried(this);
      carried.InitFromDef(m_nNextItemId++, st.m_vecPlacedItems.At(k), 1);
      SpawnPlacedChara(d.m_sX, d.m_sY, d, &carried);
      used[static_cast<std::size_t>(k)] = 1;
    } else {
      // -1 is no item; any other index outside the list counts as none too.
      SpawnPlacedChara(d.m_sX, d.m_sY, d, nullptr);
    }
  }
  for (std::size_t i = 0; i < st.m_vecPlacedItems.size(); ++i) {
    if (++spawned % kStopLookEvery == 0 && SetupStopped()) return false;
    if (used[i]) continue;
    ItemDef& d = st.m_vecPlacedItems[i];
    if (!inMap(d.m_sX, d.m_sY)) {
      ++itemsOutside;
      continue;
    }
    SpawnPlacedItem(d.m_sX, d.m_sY, d);
  }
  if (charasOutside) ReportPrintf("%d placed characters outside the stage ignored", charasOutside);
  if (itemsOutside) ReportPrintf("%d placed items outside the stage ignored", itemsOutside);
  AddToKindList(hero);
  for (auto& c : m_Charas) AddToKindList(c);

  // 19.
  for (int i = 0; i < 3; ++i) {
    const StageSideRecord& r = st.m_aSide[i];
    m_bRemoveOutOfArea[static_cast<std::size_t>(i)] = (r.m_nLeftOn || r.m_nRightOn || r.m_nTopOn || r.m_nBottomOn) ? 1 : 0;
  }

  // 20. Nothing of the previous attempt's presentation stays.
  m_Messages.clear();
  Hooks().ResetStageOverlays();
  m_ScreenColor = ScreenColorState{};
  FreeStagePictures();

  // 21.
  const int N = this->N();
  m_vecShotCheckSubStep.assign(static_cast<std::size_t>(N), 0);
  // Fewer than 1 check per frame means every sub-step; more checks than
  // sub-steps select them all.
  const int checks = std::min(st.m_nShotChecksPerFrame, N);
  if (checks <= 0) {
    std::fill(m_vecShotCheckSubStep.begin(), m_vecShotCheckSubStep.end(), 1);
  } else {
    const double step = static_cast<double>(N) / checks;
    double a = 0;
    int count = 0;
    do {
      m_vecShotCheckSubStep[static_cast<std::size_t>(TruncToInt(a))] = 1;
      a += step;
      ++count;
    } while (TruncToInt(a) < N);
    if (count < checks) m_vecShotCheckSubStep[static_cast<std::size_t>(N - 1)] = 1;
  }

  // 22.
  m_nEndRequest = 0;
  m_nEndFlag = 0;
  m_nCaption = {0, 0};
  if (st.m_nTimeLimitOn == 0) {
    m_nTimeLimit = 999;
    m_bNoTimeLimit = 1;
  } else {
    m_bNoTimeLimit = 0;
    m_nTimeLimit = st.m_nTimeLimit;
  }
  m_bTimeUp = 0;
  m_nPlayFrames = m_nPlayClock = 0;
  // 23. The key-hold flag stays as the menu or wait that led here left it.
  m_vecSwitch.assign(60, 0);
  m_nSubStep = 0;
  m_nSubStepCount = 0;
  m_nScore = 0;
  pg.m_nStageScore = 0;
  m_bDeathCheck = 0;
  if (playback || (sv.editorTest && sv.stageTest)) pg.ResetCounters();
  pg.BackupCommonValues();
  // Fresh input, menu cursor and frame counter. Every attempt's backgrounds
  // scroll on their own from their origin, whatever offset the stage file
  // or the last attempt left.
  Host().ResetInputDevices();
  m_nCursor = 0;
  FrameCounter(0, 60);
  for (BackgroundLayer& l : st.m_vecLayers) l.m_dOffsetX = l.m_dOffsetY = 0;
  // 26. In 8-bit colour a screen colour of the last attempt lives in the
  // screen palette: the source palette goes back on screen.
  if (bDDInit && lpDDCon && nDDBpp == 8) {
    DisplayPalette = BasePalette;
    DDApplyScreenPalette(DisplayPalette);
  }
  // 27. A rate the pacing cannot hold is kept at the default.
  if (st.m_nFps >= 1 && st.m_nFps <= kMaxFps) {
    sv.fps = st.m_nFps;
  } else {
    ReportPrintf("frame rate %d held at 60", st.m_nFps);
    sv.fps = 60;
  }
  // The scene's state stays the caller's until the set-up is done (a retry
  // from the pause menu runs trigger 25 still paused).

  if (SetupStopped()) return false;
  // 28.
  hero.InitLinks(nullptr);
  for (auto& c : m_Charas) c.InitLinks(nullptr);

  // 29. Trigger 25, before the stage starts.
  const bool all = sys.m_bCompat697 != 0;
  if (!all) UpdatePresence();
  hero.FireEvent(kTrigBeforeStart);
  for (auto& c : m_Charas) {
    if (SetupStopped()) return false;
    if (c.m_bRemoved || (!all && !c.m_bPresent)) continue;
    c.FireEvent(kTrigBeforeStart);
    if (c.m_bRemoveRequest) {
      RemoveChara(c);
    } else if (c.m_nHp <= 0) {
      OnCharaDefeated(c);
      RemoveChara(c);
    }
  }
  PurgeRemoved();
  // 30. The drawing switches the virtual back buffer on again while a
  // screen effect that a flow of trigger 25 started runs.
  UpdatePresence();
  m_bShowStatus = st.m_nShowStatus;
  if (lpDTCon && lpDTCon->bVirtual) DDSetVirBackBuffer(FALSE);
  ++m_nSetups;
  return true;
}

void StageScene::SetupStageMusic(int newMusic) {
  const StageRecord& st = St();
  ProgressData& pg = Progress();
  const int bgm = st.m_nBgm;
  if (SceneVals().gameMode == 4) {
    RequestStageBgm(bgm, st.m_nBgmOption);
  } else if (!newMusic) {
    // A retry plays the stage's music again only when a flow changed it.
    if (pg.m_nStageMusic != bgm) RequestStageBgm(bgm, st.m_nBgmOption);
  } else if (st.m_nBgmKeep && pg.m_nStageMusic == bgm) {
    // The music already playing goes on (silence stays silence).
    if (bgm == 0) RequestStageBgm(0, st.m_nBgmOption);
  } else {
    RequestStageBgm(bgm, st.m_nBgmOption);
  }
  Host().ForgetSceneBgm();
}

void StageScene::SpawnPlacedChara(int col, int row, CharaDef& def, const ItemObject* item) {
  const int n = def.m_byExtraCopies;
  for (int i = 0; i <= n; ++i) {
    m_Charas.emplace_back(this);
    PlacedChara& c = m_Charas.back();
    c.Setup(m_nNextCharaId, def, item, ((col + 10) << 5) | 16, ((row + 10) << 5) | 16, i);
    c.SetCell(col, row);
    const double ox = def.GetOffsetX(i, def.m_byDir), oy = def.GetOffsetY(i, def.m_byDir);
    c.m_dX += ox;
    c.m_dRight += ox;
    c.m_dY += oy;
    c.m_dBottom += oy;
    if (!Sys().m_bCompat768) {
      c.m_dHomeX += ox;
      c.m_dHomeY += oy;
    }
    if (c.IsInsideBounds(1)) {
      c.KeepInBoundsX();
      c.KeepInBoundsY();
      c.UpdateHitRect();
      ++m_nNextCharaId;
    } else {
      m_Charas.pop_back();
    }
  }
}

void StageScene::SpawnPlacedItem(int col, int row, ItemDef& def) {
  m_Items.emplace_back(this);
  ItemObject& it = m_Items.back();
  it.InitFromDef(m_nNextItemId, def, 0);
  it.SetCell(col, row, 1);
  if (it.IsInsideBounds(1)) {
    it.ClampX(2);
    it.ClampY(2);
    ++m_nNextItemId;
  } else {
    m_Items.pop_back();
  }
}

void StageScene::SummonChara(double x, double y, int kind, int facing, const cEdShot& s, CharaDef& entry, Chara* summoner) {
  CharaDef def = entry;
  if (def.m_byScale == 0) def.m_byScale = entry.m_byScale = 1;
  def.m_byKind = static_cast<std::int8_t>(kind);
  def.m_byDir = static_cast<std::int8_t>(facing);
  const int n = def.m_byExtraCopies;
  for (int i = 0; i <= n; ++i) {
    m_Charas.emplace_back(this);
    PlacedChara& c = m_Charas.back();
    c.Setup(m_nNextCharaId, def, nullptr, x + 16, y + 16, i);
    if (s.m_byNoScore) c.m_Def.m_nScore = 0;
    // Placed as a placed character is on its cell, the point standing for
    // the cell's corner: a scaled body is centred across the cell and keeps
    // its feet on the cell's bottom, unlike a summoned item.
    c.m_dX = x + c.m_nBaseOfsX + 0.5;
    c.m_dY = y + c.m_nBaseOfsY;
    c.ShiftForScale(c.m_Def.m_byScale, 1, 1);
    c.KeepInBoundsX();
    c.KeepInBoundsY();
    const double ox = def.GetOffsetX(i, def.m_byDir), oy = def.GetOffsetY(i, def.m_byDir);
    c.m_dX += ox;
    c.m_dRight += ox;
    c.m_dY += oy;
    c.m_dBottom += oy;
    if (!Sys().m_bCompat768) {
      c.m_dHomeX += ox;
      c.m_dHomeY += oy;
    }
    if (!c.IsInsideBounds(1)) {
      m_Charas.pop_back();
      continue;
    }
    c.KeepInBoundsX();
    c.KeepInBoundsY();
    c.UpdateHitRect();
    // Nudged out of a wall by one pixel at most: up, then left, then up-left.
    if (IsPlaceBlocked(c)) {
      const double x0 = c.m_dX, y0 = c.m_dY;
      const double tries[3][2] = {{0, -1}, {-1, 0}, {-1, -1}};
      bool freed = false;
      for (const auto& t : tries) {
        c.m_dX = x0 + t[0];
        c.KeepInBoundsX();
        c.m_dY = y0 + t[1];
        c.KeepInBoundsY();
        if (!IsPlaceBlocked(c)) {
          freed = true;
          break;
        }
      }
      if (!freed) {
        m_Charas.pop_back();
        continue;
      }
    }
    c.InitLinks(summoner);
    // A summon's time limit is the block's range switch and range, in
    // tenths of a second (the shot's own life fields are for shots).
    if (s.m_byLimitedRange) c.m_nLife = SummonLife(s.m_sRange, N());
    c.m_nCreditParent = s.m_byReportHits;
    c.m_cCreditGroup = static_cast<std::int8_t>(s.m_byReportGroup);
    AddToKindList(c);
    ++m_nNextCharaId;
  }
}

void StageScene::SummonItem(double x, double y, const cEdShot& s, ItemDef& def) {
  m_Items.emplace_back(this);
  ItemObject& it = m_Items.back();
  it.InitFromDef(m_nNextItemId, def, 0);
  // The point is the top left of a request already sized by the item's
  // scale: the body goes at its offset in the scaled cell there (the offset
  // at the item's scale), with no further shift for the scale (which would
  // move it up and left of the point and hold it inside the stage before
  // the test below).
  it.m_dX = x + it.m_nOfsX + 0.5;
  it.m_dY = y + it.m_nOfsY;
  it.m_dRight = it.m_dX + it.m_nWidth - 1;
  it.m_dBottom = it.m_dY + it.m_nHeight - 1;
  // An item summoned outside the stage is dropped, not kept at its edge.
  if (!it.IsInsideBounds(1)) {
    m_Items.pop_back();
    return;
  }
  it.ClampX(2);
  it.ClampY(2);
  if (s.m_byLimitedRange) it.m_nLife = SummonLife(s.m_sRange, N());
  ++m_nNextItemId;
}

int StageScene::SummonBlock(double x, double y, int facing, const cEdShot& s, const BlockDef& def) {
  const int col = TruncToInt(x + 16.5) >> 5, row = TruncToInt(y + 16.5) >> 5;
  if (col < 0 || col >= m_AxisX.m_nCells || row < 0 || row >= m_AxisY.m_nCells) return 0;
  const int index = CellIndex(col, row);
  BlockCell& cell = Cell(index);
  if (cell.m_byProtected &&
      (Sys().m_bCompat637 || (cell.m_sGraphic != 0 && TestBlockCondition(cell)))) return 0;
  auto place = [&]() {
    if (!s.m_byAvoidHero && !s.m_byAvoidCharas) {
      static_cast<BlockDef&>(cell) = def;
      cell.m_nMet = 0;
      BlockOverlapsCharas(index, col, row, s);
      return;
    }
    BlockCell old = cell;
    static_cast<BlockDef&>(cell) = def;
    cell.m_nMet = 0;
    if (BlockOverlapsCharas(index, col, row, s)) cell = old;
  };
  auto empty = [&]() {
    const auto& pal = St().m_vecBlockPalette;
    static_cast<BlockDef&>(cell) = pal.empty() ? BlockDef() : pal[0];
    cell.m_nMet = 0;
  };
  switch (s.m_byBlockSummonMode) {
    case 1: empty(); break;
    case 0: place(); break;
    case 2:
      if (std::find(m_vecToggledCells.begin(), m_vecToggledCells.end(), index) != m_vecToggledCells.end()) return 0;
      if (cell.m_sGraphic != 0 && TestBlockCondition(cell)) empty();
      else place();
      m_vecToggledCells.push_back(index);
      break;
    default: break;
  }
  return 0;
}

int StageScene::BlockOverlapsCharas(int cell, int col, int row, const cEdShot& s) {
  const RectD rc{col * 32.0, row * 32.0, col * 32.0 + 32 - 0.1, row * 32.0 + 32 - 0.1};
  BlockCell& bc = Cell(cell);
  int result = 0;
  for (auto& h : m_vecHero) {
    if (HitFor(bc, h->m_nKind) == 0) continue;
    if (!h->m_bPresent && !Sys().m_bCompat837) continue;
    if (RectD{h->m_dX, h->m_dY, h->m_dRight, h->m_dBottom}.Overlaps(rc)) {
      h->m_nInsideBlock = 2;
      if (s.m_byAvoidHero) result = 1;
    }
  }
  if (s.m_byAvoidCharas) {
    for (auto& c : m_Charas) {
      if (c.m_bRemoved || HitFor(bc, c.m_nKind) == 0) continue;
      if (!c.m_bPresent && !Sys().m_bCompat837) continue;
      if (RectD{c.m_dX, c.m_dY, c.m_dRight, c.m_dBottom}.Overlaps(rc)) {
        c.m_nInsideBlock = 2;
        result = 1;
      }
    }
  }
  return result;
}

void StageScene::RemoveChara(PlacedChara& c) {
  if (c.m_bRemoved) return;
  c.DetachLinks();
  c.m_bRemoved = 1;
  ++m_nPendingRemovals;
}

void StageScene::RemoveShot(ShotObject& s) {
  if (s.m_bRemoved) return;
  s.ReleaseLinks();
  s.m_bRemoved = 1;
  ++m_nPendingRemovals;
}

void StageScene::PurgeRemoved() {
  if (m_nPendingRemovals == 0) return;
  m_nPendingRemovals = 0;
  for (auto& l : m_ShotByKind)
    l.erase(std::remove_if(l.begin(), l.end(), [](ShotObject* s) { return s->m_bRemoved != 0; }), l.end());
  m_Shots.remove_if([](const ShotObject& s) { return s.m_bRemoved != 0; });
  for (auto& l : m_CharaByKind)
    l.erase(std::remove_if(l.begin(), l.end(), [](Chara* c) { return c->m_bRemoved != 0; }), l.end());
  m_Charas.remove_if([](const PlacedChara& c) { return c.m_bRemoved != 0; });
  m_Items.remove_if([](const ItemObject& i) { return i.m_bRemoved != 0; });
}

namespace {
struct Hasher {
  std::uint64_t h = 1469598103934665603ULL;
  void Bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 1099511628211ULL;
    }
  }
  void I(std::int64_t v) { Bytes(&v, sizeof v); }
  void D(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    I(static_cast<std::int64_t>(u));
  }
  void Obj(const StageObject& o) {
    I(o.m_nId);
    D(o.m_dX);
    D(o.m_dY);
    D(o.m_dRight);
    D(o.m_dBottom);
    D(o.m_dSpeedX);
    D(o.m_dSpeedY);
    D(o.m_dCarryX);
    D(o.m_dCarryY);
    I(o.m_nDir);
    I(o.m_nLife);
    I(o.m_bPresent);
    I(o.m_bOnScreen);
  }
  void Ch(const Chara& c) {
    Obj(c);
    I(c.m_nHp);
    I(c.m_nSp);
    I(c.m_bDefeated);
    I(c.m_bFalling);
    I(c.m_bJumping);
    I(c.m_bRiding);
    I(c.m_nInvincible);
    D(c.m_dImpactX);
    D(c.m_dImpactY);
  }
};
}  // namespace

std::uint64_t StageScene::StateHash() const {
  Hasher h;
  h.I(GetRandState());
  h.I(m_nScore);
  h.I(m_nTimeLimit);
  h.I(m_nState);
  h.D(m_AxisX.m_dPos);
  h.D(m_AxisY.m_dPos);
  for (const auto& hero : m_vecHero) h.Ch(*hero);
  h.I(static_cast<std::int64_t>(m_Charas.size()));
  for (const auto& c : m_Charas) h.Ch(c);
  h.I(static_cast<std::int64_t>(m_Items.size()));
  for (const auto& i : m_Items) h.Obj(i);
  h.I(static_cast<std::int64_t>(m_Shots.size()));
  for (const auto& s : m_Shots) h.Obj(s);
  return h.h;
}

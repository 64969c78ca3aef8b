// The stage scene's states: fade-in, start captions, play, pause menu,
// result, retry choice, game over and fade-out, and the two wait loops
// (message waits and the ranking view) that run as nested frame loops.
#include <algorithm>
#include <array>
#include <exception>

#include "core/random.h"
#include "core/report.h"
#include "gfx/effects.h"
#include "gfx/font.h"
#include "gfx/gfx.h"
#include "platform/clock.h"
#include "platform/thread_queue.h"
#include "progress/progress_data.h"
#include "progress/ranking.h"
#include "progress/replay.h"
#include "project/system_data.h"
#include "project/user_options.h"
#include "stage/gfx_menu_canvas.h"
#include "stage/stage_scene.h"

namespace {
// The self-quit of a wait loop after the close request (ms).
constexpr std::uint32_t kQuitFallbackMs = 2000;
// Menu and list positions.
constexpr int kMenuX = 320, kMenuY = 272;
constexpr int kRankingX = 184, kRankingY = 64;

std::string TextAt(const SystemData& sys, int i) {
  return i >= 0 && i < sys.m_vecText.Count() ? sys.m_vecText[static_cast<std::size_t>(i)] : std::string();
}

// Whether play kind `kind` ranks result value i: its ranking on and the genre set.
bool RankingListEnabled(const SystemData& sys, int kind, int i) {
  if (kind < 0 || kind >= sys.m_vecRankingSetting.Count()) return false;
  const auto& r = sys.m_vecRankingSetting[static_cast<std::size_t>(kind)];
  return r.m_bRanking && i < r.m_vecGenre.Count() && r.m_vecGenre[static_cast<std::size_t>(i)] != 0;
}
}  // namespace

StageHost& StageScene::Host() {
  static StageHost idle;
  return m_Env.host ? *m_Env.host : idle;
}

void StageScene::RequestStageBgm(int bgm, int arg) {
  // The number the stage slot plays and its loop flag: a retry compares
  // against it, and a slot saved now carries it.
  ProgressData& pg = Progress();
  pg.m_nStageMusic = bgm;
  pg.m_nStageMusicLoop = arg;
  Host().RequestBgm(bgm, arg);
}

int StageScene::ReplayDataVersion() {
  return SceneVals().gameMode == 4 ? Replays().Current().record.m_nFileVersion : kNotReplaying;
}

bool StageScene::SetupForPlay(int restart, int newMusic) {
  SceneValues& sv = SceneVals();
  const int playback = sv.gameMode == 4;
  if (playback && restart == 1) {
    // The replay is read again: its stage, its keys and the progress it was
    // played with. After a change to another replay its backgrounds differ.
    const int changed = sv.pendingReplayChange;
    sv.pendingReplayChange = 0;
    if (!Host().LoadReplay(sv.startStagePath)) {
      // As a replay chosen in the list or the open dialog that cannot be
      // read: the program closes (nothing is set up, nothing plays on); the
      // loader has written its line.
      ClearObjects();
      RequestFatalClose();
      Host().PostClose();
      return false;
    }
    if (changed) SetBackgroundPictures();
  }
  std::uint32_t start = platform::NowMs();
  if (playback) {
    ReplayRecord& r = Replays().Current().record;
    r.Rewind();
    start = static_cast<std::uint32_t>(r.m_nSeed);
  }
  // Set again only when this attempt ends through the stage-clear command.
  Progress().m_nClearCommand = 0;
  m_bTallied = 0;
  if (!SetupStage(restart, newMusic, start)) {
    // A set-up the close stopped is no refusal: the program is ending.
    if (!m_bSetupStopped) RefuseAttempt();
    return false;
  }
  m_nState = 1;
  return true;
}

void StageScene::Restart(int newMusic) {
  // An attempt its stage clear ended (a retry from the result screen) is
  // played again: the start that clear asked for is the next stage's.
  if (m_nEndRequest == 1) Progress().m_nNextEntryPending = 0;
  if (!SetupForPlay(1, newMusic)) return;
  m_nState = 1;
  m_nStep = 0;
}

void StageScene::RefuseAttempt() {
  SceneValues& sv = SceneVals();
  ReportPrintf("the stage cannot be played");
  m_bRefused = 1;
  m_bSightMask = 0;
  m_nStep = 0;
  m_nState = 7;
  if (sv.gameMode == 0 || sv.gameMode == 1) Progress().m_nReturning = 1;
  sv.nextScene = sv.originScene;
  // A stage given on the command line is all there is to play.
  if (sv.stageTest && !sv.directLaunch) Host().PostClose();
}

bool StageScene::SetupStopped() {
  if (!ThreadStopRequested()) return false;
  m_bSetupStopped = 1;
  m_bQuit = 1;
  return true;
}

void StageScene::Step() {
  if (g_bQuit) return;
  m_PrevRaw = m_Raw;
  Host().UpdateInput(m_Raw.dirWord, m_Raw.buttonWord);
  m_LastRead = m_Raw;
  if (m_nState == -1) {
    try {
      Init();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      ReportPuts(e.what());
    }
    // A refused set-up has chosen the fade-out already.
    if (!m_bRefused) m_nState = 0;
    if (m_bQuit || g_bQuit) return;
  }
  switch (m_nState) {
    case 0: FadeIn(); break;
    case 1: StateStart(); break;
    case 2: StatePlayFrame(); break;
    case 3: StatePause(); break;
    case 4: StateAfter(); break;
    case 5: StateChoice(); break;
    case 6: StateConfirm(); break;
    case 7: FadeOut(); break;
    default: break;
  }
}

void StageScene::Init() {
  // The close may have come while the scene was made, or the read before it.
  if (SetupStopped()) return;
  if (bDDInit) DDFill(&BackBuffer, 0);
  Host().Present();
  SceneValues& sv = SceneVals();
  m_bRefused = 0;
  // A story slot saved inside a stage asks for that stage to be read again.
  if (sv.gameMode == 0 || sv.gameMode == 1) sv.loadStageRequest = Progress().m_nInStage;
  if ((sv.gameMode == 0 || sv.gameMode == 1) && sv.loadStageRequest) {
    std::string name;
    const int loaded = BuildFileName(name, Progress().m_nArea, 1) ? Host().LoadStageFile(name) : 0;
    if (loaded < 0) {
      // The window's close stopped the read: the program is ending, in order.
      m_bQuit = 1;
      return;
    }
    if (loaded == 0) {
      ReportPrintf("ステージファイル %s が読み込めません！", name.c_str());
      RequestFatalClose();
      Host().PostClose();
      // A stale record is never set up.
      return;
    }
    // The continued stage starts its plays afresh, as every other way into
    // a stage does: the session's last play (of another stage, or a replay
    // watched) is no play of this one, and F2 has nothing to save yet.
    Replays().Current().record.Reset();
    Replays().Previous().record.Reset();
    // The stage's per-stage reset does not run for a continue, but its
    // clears are still registered in, and saved over, its ranking file: the
    // lists in memory are whatever the session showed last (another
    // stage's, or none).
    LoadStageRanking();
  }
  m_nRanks = {0, 0, 0, 0, 0};
  m_nResults = {0, 0, 0, 0, 0};
  m_bRegistered = 0;
  if (SetupStopped()) return;
  if (!Host().LoadStagePictures(sv.prevScene == 6)) {
    // The close that stopped the loading is no failure of the pictures.
    if (SetupStopped()) return;
    RequestFatalClose();
    Host().PostClose();
    return;
  }
  if (SetupStopped()) return;
  SetBackgroundPictures();
  // The current stage music is cleared only when the scene object is made:
  // a stage that follows a stage keeps the object, so a chained stage with
  // its keep-music setting on lets the tune already playing go on.
  if (sv.prevScene != 6) {
    for (void (StageScene::*load)() : {&StageScene::BuildWorkPictures, &StageScene::LoadStageBitmaps,
                                       &StageScene::LoadSwordPictures, &StageScene::LoadEffectPictures}) {
      if (SetupStopped()) return;
      (this->*load)();
    }
    if (SetupStopped()) return;
    if (!sv.loadStageRequest) {
      ResetStageProgress();
      LoseLife();
    }
  }
  // A refused set-up has ended the attempt (the fade-out goes back).
  if (!SetupForPlay(sv.prevScene == 6 ? 1 : 0, 1)) return;
  m_nCursor = 0;
  m_nStep = 0;
}

void StageScene::FadeIn() {
  Draw(0, 1, 0, 1);
  if (Host().FadeStep(1)) m_nState = 1;
}

void StageScene::StateStart() {
  Draw(0, 1, 0, 1);
  SceneValues& sv = SceneVals();
  DDSURFACEDATA* bb = &BackBuffer;
  DDSURFACEDATA* word = Pic(52);
  auto done = [&]() {
    if (!m_vecHero.empty()) TheHero().m_Anim.SetSequence(TheHero().m_bFlying ? 2 : 0, 1);
    m_nCaption[0] = 0;
    m_nStep = 0;
    m_nState = 2;
  };
  // The editor's stage test leaves the captions out; its test play of the
  // whole game (the stage it named could not be found) shows them.
  if (sv.editorTest && sv.stageTest) return done();
  if (sv.gameMode == 4) {
    if (++m_nCaption[0] < 80) {
      if (word) DDBltFast(bb, 256, 224, 128, 32, word, 0, 32, 1);
      return;
    }
    return done();
  }
  const StageRecord& st = St();
  if (st.m_nStartCaption1 && m_nCaption[0] < 80) {
    ++m_nCaption[0];
    if (word) {
      DDBltFast(bb, 256, 224, 128, 32, word, 0, 0, 1);
      DDDrawNumber(bb, 384, 224, 32, 32, word, 0, 128, 1, Progress().m_nArea, 1, 0);
    }
    return;
  }
  if (st.m_nStartCaption2 && m_nCaption[1] < 80) {
    ++m_nCaption[1];
    if (word) DDBltFast(bb, 280, 224, 80, 32, word, 160, 0, 1);
    return;
  }
  done();
}

void StageScene::StatePlayFrame() {
  if (m_bQuit) {
    Host().PostClose();
    return;
  }
  if (CheckPauseKey()) {
    m_nStep = 0;
    m_nState = 3;
    return;
  }
  if (Host().ReplaySaveKeys()) return;
  SceneValues& sv = SceneVals();
  PlayInput in = m_Raw;
  if (sv.gameMode == 4) {
    std::int16_t keys[2] = {0, 0};
    if (Replays().Current().record.PlayFrame(keys)) {
      ChangeReplay(0, 0);
      Restart(1);
      return;
    }
    in.dirWord = static_cast<std::uint16_t>(keys[0]);
    in.buttonWord = static_cast<std::uint16_t>(keys[1]);
    m_bPlaybackInput = 1;
  } else {
    m_bPlaybackInput = 0;
    if (Sys().m_bReplayOn && !m_vecHero.empty()) {
      // The frame as play will see it: after the hero's clears and the key-hold filter.
      const Hero& h = TheHero();
      std::int32_t dir = h.m_bClearDirKeys ? 0 : in.dirWord;
      std::int32_t btn = h.m_bClearButtons ? 0 : in.buttonWord;
      if (btn != 0 && m_bKeyHold) btn = 0;
      const std::int16_t keys[2] = {static_cast<std::int16_t>(dir), static_cast<std::int16_t>(btn)};
      Replays().Current().record.RecordFrame(keys);
    }
  }
  const int r = StatePlay(in);
  ++m_nPlayFrameRuns;
  if (r == kFrameDrawn) Draw(1, 0, 1, 1);
}

int StageScene::CheckPauseKey() {
  if ((SceneVals().gameMode == 4 || Sys().m_bSpacePause) && Host().KeyDown(kVkSpace)) {
    Audio().PlaySystemSe(4);
    m_nSavedState = m_nState;
    m_nSavedStep = m_nStep;
    return 1;
  }
  return 0;
}

int StageScene::MenuDirections() {
  InputDevice& d = m_MenuRepeat.dev;
  d.m_wDirection = static_cast<std::int16_t>(m_Raw.dirWord & 15);
  d.RepeatStep();
  return d.m_wDirection;
}

void StageScene::ResetMenuRepeat() {
  InputDevice& d = m_MenuRepeat.dev;
  d.m_wRepeat = static_cast<std::int16_t>(m_Raw.dirWord & 15);
  d.m_nRepeatH = d.m_nRepeatV = 0;
}

int StageScene::MoveCursor(int rows) {
  const int dirs = MenuDirections();
  if (rows <= 0) return 0;
  const int up = (dirs & kDirUp) != 0;
  const int down = (dirs & kDirDown) != 0;
  if (up) m_nCursor = m_nCursor <= 0 ? rows - 1 : m_nCursor - 1;
  if (down) m_nCursor = m_nCursor >= rows - 1 ? 0 : m_nCursor + 1;
  m_nCursor = std::clamp(m_nCursor, 0, rows - 1);
  Audio().PlayCursorSe(dirs, 2);
  return up || down;
}

namespace {
// The framed popup of a command menu at (x, y): its enabled captions one to
// a row, each after a free column for the caller's cursor.
void CommandPopup(Font* f, DDSURFACEDATA* dst, int x, int y, std::span<const cCmd> cmds) {
  const int w = CommandPopupChars(cmds);
  if (!f || w <= 0) return;
  const int k = cCmd::CountEnabled(cmds);
  f->DrawWindow(dst, x, y, (w + 1) * 16, k * 16);
  for (int j = 0; j < k; ++j) f->Draw(dst, x + 16, y + 16 * j, cmds[static_cast<std::size_t>(cCmd::GetCmdNum(j, cmds))].m_strCaption, 0);
  f->DrawWindowFrame(dst, x, y, (w + 1) * 16, k * 16);
}
}  // namespace

void StageScene::StatePause() {
  if (Host().ReplaySaveKeys()) return;
  const SystemData& sys = Sys();
  SceneValues& sv = SceneVals();
  ProgressData& pg = Progress();
  for (int i = 0; i < 7; ++i) m_PauseCmds[static_cast<std::size_t>(i)] = cCmd(1, TextAt(sys, i + 19));
  auto off = [&](int i) { m_PauseCmds[static_cast<std::size_t>(i)].m_bEnabled = 0; };
  // The cleared flag of the world map's stage (its number indexes the flags).
  const int stageFlag = pg.m_nStageNo >= 0 && pg.m_nStageNo < pg.m_vecCleared.Count()
                            ? pg.m_vecCleared[static_cast<std::size_t>(pg.m_nStageNo)]
                            : 0;
  switch (sv.playKind) {
    case kPlayStory:
      if (!(sys.m_bRetryStory && stageFlag)) off(2);
      if (!(sys.m_bMapReturnStory && stageFlag)) off(3);
      off(4), off(5), off(6);
      break;
    case kPlayChallenge: {
      const int n = pg.m_nStageNo - 1;
      const int open = n >= 0 && n < pg.m_vecChallenges.Count() && pg.m_vecChallenges[static_cast<std::size_t>(n)].m_nCleared;
      if (!(sys.m_bRetryChallenge && open)) off(2);
      for (int i = 3; i <= 6; ++i) off(i);
      break;
    }
    case kPlayFree:
      for (int i = 3; i <= 6; ++i) off(i);
      break;
    default: {
      off(3);
      const bool any = m_Env.replayList && !m_Env.replayList->empty();
      if (!any) off(4), off(5), off(6);
      break;
    }
  }
  const int rows = cCmd::CountEnabled(m_PauseCmds);
  if (m_nStep == 0) {
    // Resume is the second enabled entry unless quit is disabled (it never is).
    m_nCursor = std::min(1, rows - 1);
    ResetMenuRepeat();
    m_nStep = 1;
  }
  MoveCursor(rows);
  auto resume = [&]() {
    m_bKeyHold = 1;
    m_nState = m_nSavedState;
    m_nStep = m_nSavedStep;
  };
  if (Pressed(kButton2)) {
    Audio().PlaySystemSe(2);
    resume();
    return;
  }
  if (Pressed(kButton1)) {
    const int entry = cCmd::GetCmdNum(std::clamp(m_nCursor, 0, std::max(rows - 1, 0)), m_PauseCmds);
    Audio().PlaySystemSe(1);
    switch (entry) {
      case 0:
        Host().AutoSaveReplay();
        if (sv.stageTest) {
          Host().PostClose();
        } else {
          sv.nextScene = 0;
        }
        m_nStep = 0;
        m_nState = 7;
        return;
      case 1: resume(); return;
      case 2:
        m_bKeyHold = 1;
        Host().AutoSaveReplay();
        pg.RestoreCommonValues(1, sv.playKind, sv.stageTest);
        // From the result screen: the clear is played again, not added to.
        if (m_nSavedState == 4) TakeBackTally();
        Restart(0);
        return;
      case 3:
        m_bKeyHold = 1;
        Host().AutoSaveReplay();
        pg.RestoreCommonValues(0, sv.playKind, sv.stageTest);
        pg.m_nReturning = 1;
        sv.nextScene = 1;
        m_nState = 7;
        return;
      case 4:
      case 5:
        m_bKeyHold = 1;
        ChangeReplay(1, entry == 4 ? 1 : -1);
        Restart(1);
        return;
      case 6:
        m_bKeyHold = 1;
        sv.nextScene = 5;
        m_nState = 7;
        return;
      default: return;
    }
  }
  Draw(0, 1, 0, 1);
  const int left = CommandPopupLeft(kMenuX, m_PauseCmds);
  CommandPopup(m_Env.mainFont, &BackBuffer, left, kMenuY, m_PauseCmds);
  if (DDSURFACEDATA* acc = Pic(50)) DDBltFast(&BackBuffer, left, kMenuY + m_nCursor * 16, 16, 16, acc, 64, 0, 1);
}

void StageScene::StateAfter() {
  const StageRecord& st = St();
  SceneValues& sv = SceneVals();
  const int rankingMode = Options().m_nRankingMode;
  if (st.m_nEndMode == 0) {
    if (CheckPauseKey()) {
      m_nStep = 0;
      m_nState = 3;
      return;
    }
    // A replay saved here leaves the frame to go on (the choice and the
    // confirmation skip theirs).
    Host().ReplaySaveKeys();
    if ((rankingMode == 0 || rankingMode == 1) && Host().KeyDown(kVkF3)) RegisterRanking();
  }
  if (m_nStep == 0) {
    m_nCaption[1] = 0;
    Host().AutoSaveReplay();
    m_nStep = 1;
  }
  int& counter = m_nCaption[1];
  const bool leave = st.m_nEndMode ? counter >= 200 : (counter >= 200 && Pressed(kButton1));
  if (leave) {
    if (!st.m_nEndMode) {
      if (m_bRanked && (rankingMode == 2 || rankingMode == 3)) RegisterRanking();
      else Audio().PlaySystemSe(1);
    }
    sv.nextScene = NextSceneAfterStage();
    counter = 0;
    m_nStep = 0;
    m_nState = 7;
    return;
  }
  const bool anyRank = std::any_of(m_nRanks.begin(), m_nRanks.end(), [](int r) { return r != -1; });
  if (!sv.directLaunch && !st.m_nEndMode && !m_bRegistered && anyRank && (rankingMode == 0 || rankingMode == 1)) {
    Draw(0, 1, 0, 0);
    DrawCaptionText(&BackBuffer, 31);
  } else {
    Draw(0, 1, 0, 1);
  }
  DDSURFACEDATA* word = Pic(52);
  if (st.m_nClearCaption) {
    counter += 4;
    if (word) {
      if (counter < 100) DDBltSplit(&BackBuffer, 256, 192, 128, 32, 4, 100 - counter, word, 0, 64, 1, 1);
      else DDBltFast(&BackBuffer, 256, 192, 128, 32, word, 0, 64, 1);
    }
  } else {
    counter = 200;
  }
  if (counter >= 200 && sv.resultDisplay && st.m_nEndMode == 0) {
    // The running totals of the progress record: in a chain's middle they
    // are shown as they stand (the values ranked are set only at its end).
    const ProgressData& pg = Progress();
    const std::array<std::int32_t, 5> totals = {pg.m_nScore, pg.m_nTimeLeftTotal, pg.m_nPlayTimeTotal, pg.m_nHpTotal,
                                                pg.m_nSpTotal};
    ResultPanel panel;
    const SystemData& sys = Sys();
    for (int i = 0; i < 5; ++i) {
      const auto u = static_cast<std::size_t>(i);
      panel.values[u] = totals[u];
      // A value the stage shows, when the play kind ranks it (a start-stage
      // play shows every value the stage asks for).
      panel.shown[u] = i < st.m_vecResultItems.Count() && st.m_vecResultItems[u] != 0 &&
                       (sv.stageTest || RankingListEnabled(sys, sv.playKind, i));
      panel.labels[u] = TextAt(sys, 5 + i);
    }
    GfxMenuCanvas canvas(m_Env);
    DrawResultTotals(canvas, 336, 224, panel, std::vector<int>(m_nRanks.begin(), m_nRanks.end()));
    if (std::any_of(panel.shown.begin(), panel.shown.end(), [](int v) { return v != 0; }))
      Host().ResultPanelDrawn(panel.values);
  }
}

void StageScene::StateChoice() {
  if (Host().ReplaySaveKeys()) return;
  SceneValues& sv = SceneVals();
  if (m_nStep == 0) {
    m_nCursor = 0;
    ResetMenuRepeat();
    m_nStep = 1;
  }
  MoveCursor(2);
  if (Pressed(kButton1)) {
    Audio().PlaySystemSe(1);
    if (m_nCursor == 0) {
      Restart(1);
    } else {
      Progress().m_nReturning = 1;
      sv.nextScene = 1;
      m_nState = 7;
    }
    return;
  }
  Draw(0, 1, 0, 1);
  const SystemData& sys = Sys();
  // Texts 26 and 27 with a cursor column, centred on the menu's x.
  if (sys.m_vecText.Count() < 28) return;
  const int x = MenuCentreX(sys, kMenuX, 26, 2, 1);
  int width = 0;
  const std::string block = MenuTextBlock(sys, 26, 2, 1, &width);
  if (m_Env.mainFont) Font::DrawTextWindowF(m_Env.mainFont, &BackBuffer, x, kMenuY, width * 16, 2 * 16, "%s", block.c_str());
  if (DDSURFACEDATA* acc = Pic(50)) DDBltFast(&BackBuffer, x, kMenuY + m_nCursor * 16, 16, 16, acc, 64, 0, 1);
}

void StageScene::StateConfirm() {
  if (CheckPauseKey()) {
    m_nStep = 0;
    m_nState = 3;
    return;
  }
  if (Host().ReplaySaveKeys()) return;
  if (Pressed(kButton1)) {
    Audio().PlaySystemSe(1);
    SceneVals().nextScene = 0;
    m_nState = 7;
    return;
  }
  Draw(0, 1, 0, 1);
  if (St().m_nConfirmCaption)
    if (DDSURFACEDATA* word = Pic(52)) DDBltFast(&BackBuffer, 248, 224, 144, 32, word, 0, 96, 1);
}

void StageScene::FadeOut() {
  if (!Host().FadeStep(0)) return;
  // A screen effect still running leaves with the stage: the next scene
  // draws straight into the back buffer.
  if (lpDTCon && lpDTCon->bVirtual) DDSetVirBackBuffer(FALSE);
  if (bDDInit) DDFill(&BackBuffer, 16);
  // The stage is left: a slot saved from now on continues on the map.
  Progress().m_nInStage = 0;
  SceneValues& sv = SceneVals();
  if (sv.directLaunch) sv.nextScene = 0;
  // A refused attempt does not read its stage again: it goes back.
  // Free play starts its stage again, unless the stage end has read the
  // next stage of a chain (the pending return), which is taken once.
  if (!m_bRefused && ((sv.gameMode == 3 && !sv.pendingStoryReturn) || sv.stageTest)) {
    // A read that the window's close stopped (a test play quit from the
    // pause menu closes the window while the stage fades out) is the end
    // the player asked for, not a failure of the stage file.
    if (Host().StartStageFile(sv.startStagePath) == 0) {
      RequestFatalClose();
      Host().PostClose();
    }
  }
  sv.pendingStoryReturn = 0;
  if (sv.gameMode == 0 || sv.gameMode == 1) sv.loadStageRequest = 0;
  sv.fps = 60;
  sv.currentScene = sv.nextScene;
  sv.prevScene = 6;
  m_nState = -1;
}

// --- wait loops ---

// The waits run as nested frame loops on the game thread, with the random
// generator a wait thread of its own would start with (1); the game's state
// is kept for after the wait.
int StageScene::RunWait(int (StageScene::*loop)()) {
  ++m_nWaits;
  const std::uint32_t saved = GetRandState();
  SeedRand(1);
  const int r = (this->*loop)();
  SetRandState(saved);
  if (m_bQuit) Host().PostClose();
  return r;
}

int StageScene::RunMessageWait() {
  Host().BeginWaitInput();
  const int r = RunWait(&StageScene::MessageWaitLoop);
  Host().EndWaitInput();
  return r;
}
int StageScene::RunRankingView() { return RunWait(&StageScene::RankingViewLoop); }

int StageScene::BeginWaitFrame(WaitQuitClock& quit) {
  // While the window thread holds the game's threads for a dialog, a wait
  // run on the game thread itself stops here too: its frames, keys and
  // countdown resume with the game.
  platform::PauseGate();
  // The window's close stops the game thread, and with it the wait.
  if (ThreadStopRequested()) return -1;
  if (!Host().AppActive()) {
    platform::SleepMs(1);
    return 0;
  }
  if (m_bQuit || Host().LastFrameRun()) {
    // The close request (or the one a scripted run posts after its last
    // frame) ends the wait through the posted quit; no frame runs meanwhile.
    // Should it not come, the loop ends itself after the fallback time.
    if (!quit.noted) {
      quit.noted = true;
      quit.at = platform::NowMs();
    } else if (platform::NowMs() - quit.at >= kQuitFallbackMs) {
      return -1;
    }
    platform::SleepMs(1);
    return 0;
  }
  Host().WaitFrame();
  if (!Host().RestoreSurfaces()) {
    RequestFatalClose();
    Host().PostClose();
    return -1;
  }
  m_PrevRaw = m_Raw;
  Host().UpdateInput(m_Raw.dirWord, m_Raw.buttonWord);
  m_LastRead = m_Raw;
  ++m_nWaitFrames;
  return 1;
}

int StageScene::MessageWaitLoop() {
  if (m_bQuit) return 0;
  const PlayInput savedRaw = m_Raw, savedPrev = m_PrevRaw;
  auto restore = [&]() {
    m_Raw = savedRaw;
    m_PrevRaw = savedPrev;
  };
  // A key held when the wait starts is no press: the keys last read are the
  // previous ones of the first wait frame. They may be newer than m_Raw: a
  // wait that ended in this frame of play put back the keys from before it
  // (for the flows' key conditions), and the next message of the flow may
  // start at once, while its confirm button is still down.
  m_Raw = m_LastRead;
  DisplayRequest& d = m_Display;
  const int rows = std::clamp(d.choiceCount, 0, static_cast<int>(d.choices.size()));
  SceneValues& sv = SceneVals();
  const int playback = sv.gameMode == 4;
  if (rows > 0) {
    int row = 0;
    if (playback) {
      row = Replays().Current().record.PopValue();
    } else {
      // The first entry whose preselection holds: the default item, or a
      // common, stage, character or flow variable holding the item's value.
      for (int i = 0; i < rows; ++i) {
        const auto& e = d.choices[static_cast<std::size_t>(i)].v;
        const int kind = e[4], value = e[2], index = e[5];
        int holds = 0;
        auto& common = Progress().m_vecCommon;
        std::int32_t v = 0;
        if (kind == 1) holds = 1;
        else if (kind == 2) holds = index >= 0 && index < common.Count() && common[static_cast<std::size_t>(index)] == value;
        else if (kind == 3)
          holds = index >= 0 && index < m_vecStageVar.Count() && m_vecStageVar[static_cast<std::size_t>(index)] == value;
        else if (kind == 4 || kind == 5)
          holds = Hooks().ChoiceVariable(kind, index, v) && v == value;
        if (holds) {
          row = i;
          break;
        }
      }
    }
    // A recorded row outside the choices (negative included) is clamped to them.
    row = std::clamp(row, 0, rows - 1);
    d.chosen = row;
    m_nCursor = row;
    ResetMenuRepeat();
  }
  const int progress = Options().m_nMessageProgress;
  const int fps = std::max(1, sv.fps);
  // In playback the wait also ends once the frames waited reach frame rate
  // x t: t = 0.1 s for 0 (a part of a frame counts as a whole one), else the
  // whole part of value x 0.5 s.
  auto waitedEnough = [&](int waited) { return progress == 0 ? waited * 10 >= fps : waited >= fps * (progress / 2); };
  int waited = 0;
  WaitQuitClock quit;
  for (;;) {
    const int turn = BeginWaitFrame(quit);
    if (turn < 0) break;
    if (turn == 0) continue;
    if (rows > 0 && d.keyDelay <= 0) {
      MoveCursor(rows);
      d.chosen = m_nCursor;
    }
    if (Host().ReplaySaveKeys()) continue;
    if (d.keyDelay > 0) {
      --d.keyDelay;
    } else if (d.waitKey) {
      if (Pressed(kButton1)) {
        m_bKeyHold = 1;
        Audio().PlaySystemSe(d.kind == 1 && rows == 0 ? 13 : 1);
        break;
      }
      if (playback && progress != 21 && waitedEnough(++waited)) break;
    } else if (--d.frames < 0) {
      break;
    }
    Draw(0, 1, 0, 1);
    Host().Present();
  }
  if (rows > 0 && playback == 0 && Sys().m_bReplayOn) Replays().Current().record.PushValue(d.chosen);
  restore();
  return 1;
}

int StageScene::RankingViewLoop() {
  const int kind = SceneVals().playKind;
  // The list shown is the progress record's: the one the world map and the
  // challenge list show, and a slot keeps.
  ProgressData& pg = Progress();
  pg.SelectNextEnabledEntry(kind, 0);
  RankingDrawSettings ds;
  ds.english = SceneVals().english;
  ds.plainText = Sys().m_bNumberPicture;
  for (int i = 0; i < 5; ++i) ds.labels[static_cast<std::size_t>(i)] = TextAt(Sys(), 5 + i);
  ds.hint = TextAt(Sys(), 28);
  // The hint, and the key that turns the lists, only with two or more
  // lists of a play kind whose ranking is on.
  ds.enabledListCount = kind >= 0 && kind < Sys().m_vecRankingSetting.Count() ? CountMenuItems(Sys(), kind) : 0;
  WaitQuitClock quit;
  for (;;) {
    const int turn = BeginWaitFrame(quit);
    if (turn < 0) break;
    if (turn == 0) continue;
    if (Pressed(kButton1)) {
      Audio().PlaySystemSe(1);
      break;
    }
    if (Pressed(kButton4) && ds.enabledListCount >= 2) {
      Audio().PlaySystemSe(6);
      pg.SelectNextEnabledEntry(kind, 1);
    }
    const int list = std::clamp<int>(pg.m_nRankingList, 0, 4);
    Draw(0, 1, 0, 1);
    GfxMenuCanvas canvas(m_Env);
    Ranking().DrawList(canvas, kRankingX, kRankingY, list, m_nRanks[static_cast<std::size_t>(list)], ds);
    Host().Present();
  }
  // The keys stay as the view read them: the press that closed it is used
  // up, and a button still held is no new press for the result screen (it
  // leaves only on the next one).
  m_PrevRaw = m_Raw;
  return 1;
}

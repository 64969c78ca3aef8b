// The end of a play: the end-of-play step with the tally and the extra
// lives, the ranking places and their registration, the loss of a life, the
// reset when a stage starts afresh, the stage file names of the story chain,
// the next scene after the result, and the change to another replay.
#include <algorithm>

#include "core/report.h"
#include "core/tables.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/fs_ops.h"
#include "progress/progress_data.h"
#include "progress/ranking.h"
#include "progress/replay.h"
#include "progress/stage_adapters.h"
#include "project/system_data.h"
#include "project/user_options.h"
#include "stage/stage_scene.h"

// Records the scene falls back on when its environment gives none.
struct StageOwnedRecords {
  SceneValues scene;
  ProgressData progress;
  ReplaySession replays;
  RankingFile ranking;
  UserOptions options;
};

namespace {
template <class... A>
std::string Fmt(const char* f, A... a) {
  std::string out;
  FormatString(out, f, a...);
  return out;
}
StageOwnedRecords& Owned(std::shared_ptr<StageOwnedRecords>& p) {
  if (!p) p = std::make_shared<StageOwnedRecords>();
  return *p;
}

// The extra-life notice: a message of kind 3 shown for a number of frames.
class ExtraLifeNotice : public StageMessage {
 public:
  explicit ExtraLifeNotice(int frames) : m_nLeft(frames) { m_nKind = 3; }
  int Draw(DDSURFACEDATA*, int frozen) override {
    if (!frozen) --m_nLeft;
    return m_nLeft < 0;
  }

 private:
  int m_nLeft;
};

// Cuts the one trailing character the progress record keeps after a name.
std::string WithoutLast(const std::string& s) { return s.empty() ? s : s.substr(0, s.size() - 1); }
}  // namespace

SceneValues& StageScene::SceneVals() { return m_Env.scene ? *m_Env.scene : Owned(m_pOwned).scene; }
ProgressData& StageScene::Progress() { return m_Env.progress ? *m_Env.progress : Owned(m_pOwned).progress; }
ReplaySession& StageScene::Replays() { return m_Env.replays ? *m_Env.replays : Owned(m_pOwned).replays; }
RankingFile& StageScene::Ranking() { return m_Env.ranking ? *m_Env.ranking : Owned(m_pOwned).ranking; }
UserOptions& StageScene::Options() { return m_Env.options ? *m_Env.options : Owned(m_pOwned).options; }

void StageScene::EndOfPlay() {
  Audio().PlaySystemSe(15);
  m_nState = 4;
  ProgressData& pg = Progress();
  if (pg.m_nClearCommand) Replays().Current().record.m_nCleared = 1;
  EndOfStageTally();
  m_bRegistered = 0;
  m_bRanked = 0;
  m_nRanks = {-1, -1, -1, -1, -1};
  SceneValues& sv = SceneVals();
  if (!(sv.stageTest || (sv.resultDisplay && IsLastStage(pg.m_nNextArea)))) return;
  m_nResults = {pg.m_nScore, pg.m_nTimeLeftTotal, pg.m_nPlayTimeTotal, pg.m_nHpTotal, pg.m_nSpTotal};
  if (sv.editorTest) return;
  const SystemData& sys = Sys();
  const StageRecord& st = St();
  const int kind = sv.playKind;
  if (kind < 0 || kind >= sys.m_vecRankingSetting.Count()) return;
  const auto& genre = sys.m_vecRankingSetting[static_cast<std::size_t>(kind)].m_vecGenre;
  RankingFile& rf = Ranking();
  for (int i = 0; i < 5; ++i) {
    const auto u = static_cast<std::size_t>(i);
    if (i >= genre.Count() || !genre[u] || i >= st.m_vecResultItems.Count() || !st.m_vecResultItems[u]) continue;
    if (i >= rf.m_vecLists.Count()) continue;
    m_nRanks[u] = rf.m_vecLists[u].FindInsertPosition(m_nResults[u]);
    if (m_nRanks[u] != -1) m_bRanked = 1;
  }
}

void StageScene::EndOfStageTally() {
  ProgressData& pg = Progress();
  m_nTotalsBeforeTally = {pg.m_nTimeLeftTotal, pg.m_nPlayTimeTotal, pg.m_nHpTotal, pg.m_nSpTotal};
  m_bTallied = 1;
  pg.m_nStageScore = m_nScore;
  const std::int32_t old = pg.m_nScore;
  pg.m_nScore = static_cast<std::int32_t>(std::clamp<long long>(static_cast<long long>(old) + m_nScore, INT32_MIN, INT32_MAX));
  if (!m_bNoTimeLimit) pg.m_nTimeLeftTotal += m_nTimeLimit;
  pg.m_nPlayTimeTotal += m_nPlayClock;
  if (m_vecHero.empty()) {
    // No hero to add or to show an extra life over: the program closes on
    // its fatal path, and the tally stops here.
    ReportPrintf("err V[%d] ( %d , %d )", 0, 0, 8);
    RequestFatalClose();
    Host().PostClose();
    return;
  }
  pg.m_nHpTotal += TheHero().m_nHp;
  pg.m_nSpTotal += TheHero().m_nSp;
  const SystemData& sys = Sys();
  const int s = sys.m_nExtraLifeScore;
  if (pg.m_nLives == kUnlimitedLives || !sys.m_bExtraLife || s == 0) return;
  const int k = pg.m_nScore / s - old / s;
  for (int i = 0; i < k; ++i) {
    pg.m_nLives = std::min(pg.m_nLives + 1, 99);
    Audio().PlaySystemSe(16);
    // The notice over the hero; without a flow engine to draw it, one that
    // only counts its frames.
    if (!Hooks().ShowExtraLife(TheHero())) m_Messages.push_back(std::make_unique<ExtraLifeNotice>(30));
    const auto notice = std::prev(m_Messages.end());
    m_Display = DisplayRequest{};
    m_Display.kind = 4;
    m_Display.frames = 30;
    RunMessageWait();
    m_Messages.erase(notice);
    if (m_bQuit) break;
    while (!Host().AppActive() && !m_bQuit) platform::SleepMs(1);
  }
}

void StageScene::TakeBackTally() {
  // The score and the lives come back with the common values' backups; the
  // four totals have no backup of their own, so a retried clear would count
  // both plays in its panel and its ranking.
  if (!m_bTallied) return;
  ProgressData& pg = Progress();
  pg.m_nTimeLeftTotal = m_nTotalsBeforeTally[0];
  pg.m_nPlayTimeTotal = m_nTotalsBeforeTally[1];
  pg.m_nHpTotal = m_nTotalsBeforeTally[2];
  pg.m_nSpTotal = m_nTotalsBeforeTally[3];
  m_bTallied = 0;
}

void StageScene::RegisterRanking() {
  SceneValues& sv = SceneVals();
  if (!sv.resultDisplay || !m_bRanked || m_bRegistered) return;
  UserOptions& opt = Options();
  ProgressData& pg = Progress();
  if (opt.m_nRankingMode == 1 || opt.m_nRankingMode == 3) {
    m_strRankingName = opt.m_strRankingName;
  } else {
    // The box ended any other way than OK (cancelled, the window closed)
    // leaves the name as it was: the result is registered under it.
    m_strRankingName = pg.m_strRankingName;
    Host().RequestNameEntry(m_strRankingName);
    pg.m_strRankingName = m_strRankingName;
  }
  Audio().PlaySystemSe(17);
  RankingFile& rf = Ranking();
  for (int i = 0; i < 5 && i < rf.m_vecLists.Count(); ++i) {
    const auto u = static_cast<std::size_t>(i);
    if (m_nRanks[u] != -1) rf.m_vecLists[u].Insert(m_strRankingName, m_nResults[u]);
  }
  SaveRankingFile(rf, sv.playKind, pg.m_strStageBase, pg.m_nVarOn, pg.m_nVarVariable, pg.m_nVarValue);
  m_bRegistered = 1;
  RunRankingView();
}

int StageScene::LoseLife() {
  ProgressData& pg = Progress();
  if (SceneVals().stageTest) return 1;
  if (pg.m_nLives == kUnlimitedLives) return 1;
  if (pg.m_nLives <= 0) return 0;
  --pg.m_nLives;
  return 1;
}

void StageScene::ResetStageProgress() {
  SceneValues& sv = SceneVals();
  ProgressData& pg = Progress();
  const int playback = sv.gameMode == 4;
  // The stage's variation: its common value takes the variation's value (a
  // number outside the list is a data error that closes the program).
  if (!playback && pg.m_nVarOn) pg.m_vecCommon.At(pg.m_nVarVariable) = pg.m_nVarValue;
  pg.m_nLives = pg.m_nLivesAtEntry;
  pg.m_nStageScore = pg.m_nScore = 0;
  // The best-score total (the challenge total) is the game's, not the stage's: it stays.
  pg.m_nTimeLeftTotal = pg.m_nPlayTimeTotal = pg.m_nHpTotal = pg.m_nSpTotal = 0;
  pg.m_nReturning = 0;
  m_AxisX.m_dPos = m_AxisY.m_dPos = 0;
  m_nStep = 0;
  m_nCaption = {0, 0};
  m_bKeyHold = 0;
  m_nTimeLimit = 0;
  m_bRegistered = 0;
  m_Messages.clear();
  if (!playback) {
    Replays().Current().record.Reset();
    Replays().Previous().record.Reset();
  }
  if (sv.stageTest) pg.m_nArea = 1;
  LoadStageRanking();
}

void StageScene::LoadStageRanking() {
  SceneValues& sv = SceneVals();
  ProgressData& pg = Progress();
  if (sv.resultDisplay)
    LoadRankingFile(Ranking(), sv.playKind, pg.m_strStageBase, pg.m_nVarOn, pg.m_nVarVariable, pg.m_nVarValue);
}

int StageScene::BuildFileName(std::string& out, int number, int keepOnFail) {
  out.clear();
  ProgressData& pg = Progress();
  if (pg.m_nFirstArea == 0 || pg.m_nNextArea == 0) return 0;
  const std::string tag = FileKindTable[1];
  std::string name;
  if (!pg.m_strNextStage.empty()) {
    name = Fmt("%s.%s", WithoutLast(pg.m_strNextStage).c_str(), tag.c_str());
  } else {
    name = Fmt("%s-%d.%s", WithoutLast(pg.m_strStageBase).c_str(), number, tag.c_str());
  }
  std::string found;
  if (Host().FindStageFile(name, found)) {
    out = found;
    return 1;
  }
  if (keepOnFail) out = name;
  return 0;
}

int StageScene::IsLastStage(int destination) {
  std::string scratch;
  return BuildFileName(scratch, destination, 0) ? 0 : 1;
}

int StageScene::NextSceneAfterStage() {
  ProgressData& pg = Progress();
  SceneValues& sv = SceneVals();
  if (St().m_nEndOption) SaveCarriedHeroes();
  // The stage number of the chain is the area number (1 at entry); the
  // world map's stage number indexes the cleared flags (in challenge play:
  // the challenge), the point kind says what a clear of the point does.
  const int saved = pg.m_nArea;
  auto chainTo = [&]() {
    if (pg.m_nFirstArea == 0 || pg.m_nNextArea == 0) return false;
    pg.m_nArea = pg.m_nNextArea;
    std::string name;
    if (!BuildFileName(name, pg.m_nNextArea, 0)) return false;
    // A read the window's close stopped (-1) goes on as a finished one: the
    // game ends after this step, and the end of the chain would record this
    // stage as the last of it (in challenge play saved as cleared).
    if (Host().LoadStageFile(name) == 0) return false;
    Replays().Current().record.Reset();
    Replays().Previous().record.Reset();
    return true;
  };
  switch (sv.gameMode) {
    case 0:
    case 1: {
      if (chainTo()) {
        if (m_bSaveAfterClear && pg.m_nSaveSlot >= 0) Host().SaveProgressSlot(pg.m_nSaveSlot);
        return 6;
      }
      const int flag = pg.m_nStageNo;
      if (flag >= 0 && flag < pg.m_vecCleared.Count()) {
        pg.m_vecCleared[static_cast<std::size_t>(flag)] = 1;
      } else {
        ReportPrintf("err V[%d] ( %d , %d )", flag, pg.m_vecCleared.Count(), 4);
        RequestFatalClose();
        Host().PostClose();
        if (pg.m_vecCleared.Count() > 0) pg.m_vecCleared[0] = 1;
      }
      pg.RecordStageScore(pg.m_strStageBase, pg.m_strScoreKey, pg.m_nVarOn, pg.m_nVarVariable, pg.m_nVarValue,
                          pg.m_nStageScore);
      if (pg.m_nPointKind == 1) {
        pg.OnStageClear();
        pg.m_nArea = saved;
        return 1;
      }
      // The title starts its cursor on the game mode: the mode is its choice.
      if (pg.m_nPointKind == 2) return 0;
      pg.m_nArea = saved;
      return 1;
    }
    case 2: {
      if (chainTo()) return 6;
      if (pg.m_vecChallenges.Count() > 0) {
        const int challenge = pg.m_nStageNo;
        const int n = challenge - 1;
        if (n >= 0 && n < pg.m_vecChallenges.Count()) {
          ProgressValueRecord& e = pg.m_vecChallenges[static_cast<std::size_t>(n)];
          e.m_nCleared = 1;
          if (pg.m_nScore > e.m_nBestScore) {
            pg.m_nBestTotal += pg.m_nScore - e.m_nBestScore;
            e.m_nBestScore = pg.m_nScore;
          }
        } else {
          ReportPrintf("challenge %d is not in the list of %d: its clear is not recorded", challenge,
                       pg.m_vecChallenges.Count());
        }
        if (pg.m_nChallengesOpen <= challenge)
          pg.m_nChallengesOpen = std::min(challenge + 1, Sys().m_nChallengeCount);
        Host().SaveChallengeProgress();
      }
      pg.m_nArea = saved;
      return 3;
    }
    case 3:
      if (pg.m_nFirstArea && !sv.stageTest) {
        if (chainTo()) {
          // The stage just read is the one to play next: the fade-out does
          // not start the free list's stage again over it.
          sv.pendingStoryReturn = 1;
          return 6;
        }
        pg.m_nArea = saved;
        return 0;
      }
      pg.m_nReturning = 0;
      return 6;
    case 4:
      ChangeReplay(0, 0);
      return 6;
    default:
      return 3;
  }
}

void StageScene::ChangeReplay(int explicitStep, int step) {
  if (!explicitStep) {
    const int order = Options().m_nReplayOrder;
    step = (order == 0 || order == 1) ? 1 : 0;
  }
  SceneValues& sv = SceneVals();
  std::vector<ReplayListEntry>* list = m_Env.replayList;
  if (!Sys().m_bUseFileDialogs && list && !list->empty() && step != 0) {
    const int n = static_cast<int>(list->size());
    int place = m_Env.replaySelect ? m_Env.replaySelect->m_nCursor : 0;
    bool found = false;
    std::string path;
    for (int t = 0; t < n; ++t) {
      place += step;
      if (place >= n) place = 0;
      if (place < 0) place = n - 1;
      const ReplayListEntry& e = (*list)[static_cast<std::size_t>(place)];
      path = e.path;
      // Links followed as everywhere: one that leads nowhere names no replay.
      const auto real = platform::ResolvePathKind(path, platform::PathOrigin::User);
      if (real && real->kind != platform::PathKind::Missing) {
        if (m_Env.replaySelect) m_Env.replaySelect->m_strFileName = e.name;
        found = true;
        break;
      }
    }
    if (m_Env.replaySelect) m_Env.replaySelect->m_nCursor = place;
    if (!found) {
      // The game closes: the line says why (the stage end goes to the
      // fade-out, where nothing else would).
      ReportPrintf("no replay of the replay list is left (the last one tried: %s)", path.c_str());
      RequestFatalClose();
      Host().PostClose();
    }
    sv.startStagePath = path;
    sv.pendingReplayChange = 1;
    return;
  }
  Progress().RestoreCommonValues(1, sv.playKind, sv.stageTest);
}

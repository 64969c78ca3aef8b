#include "shell/scene_factory.h"

#include "audio/sound_effect.h"
#include "core/report.h"
#include "core/tables.h"
#include "frontend/frontend_scenes.h"
#include "frontend/stage_start.h"
#include "input/input_device.h"
#include "progress/progress_data.h"
#include "progress/project_settings.h"
#include "progress/ranking.h"
#include "progress/replay.h"
#include "progress/replay_list.h"
#include "progress/stage_adapters.h"
#include "progress/text_util.h"
#include "project/system_data.h"
#include "project/user_options.h"
#include "project/world_map.h"
#include "shell/audio_glue.h"
#include "shell/dialog_replay.h"
#include "shell/graphics.h"
#include "shell/main_window.h"
#include "shell/scene_manager.h"
#include "shell/shell_state.h"
#include "shell/stage_host.h"
#include "shell/startup.h"
#include "shell/system_ini.h"
#include "shell/trace_log.h"
#include "stage/stage_env.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_file.h"
#include "stagedata/stage_record.h"
#include "ui/file_browser.h"

namespace {

// Lives as long as the program: front-end scenes keep pointers into it.
struct FrontendState {
  FrontendContext ctx;
  ProgressData progress;
  ReplaySession replays;
  RankingFile ranking;
  std::vector<ReplayListEntry> replayList;
  std::string startStagePath;
  bool loadedValid = false;
  // The last front-end stage read was stopped by the window's close.
  bool loadStopped = false;
};

FrontendState& State() {
  static auto* state = new FrontendState();
  return *state;
}

// The built-in picture that holds the world map's background.
constexpr std::size_t kWorldBackPicture = 55;

// The end of a front-end stage read on the game thread: a read that the
// window's close stopped is kept apart from a file that could not be read.
bool FrontLoadEnded(bool ok, const std::string& path) {
  State().loadStopped = !ok && StageLoadStopped();
  if (ok) State().loadedValid = true;
  if (State().loadStopped && TraceOn()) TraceLine("stage-read stopped " + path);
  return ok;
}

}  // namespace

FrontProjectSettings ProjectSettingsOf(const SystemData& sys, const WorldMapData& map) {
  FrontProjectSettings s;
  s.mapWidth = map.m_nWidth;
  s.mapHeight = map.m_nHeight;
  s.mapStartX = map.m_nStartX;
  s.mapStartY = map.m_nStartY;
  s.challengeCount = sys.m_nChallengeCount;
  for (int k = 0; k < kPlayKindCount; ++k) {
    const auto u = static_cast<std::size_t>(k);
    s.unlimitedLives[u] = k < sys.m_vecUnlimitedLives.Count() ? sys.m_vecUnlimitedLives.At(k) : 0;
    s.initialLives[u] = k < sys.m_vecStartLives.Count() ? sys.m_vecStartLives.At(k) : 0;
  }
  for (int k = 0; k < kRankingKindCount; ++k) {
    const auto u = static_cast<std::size_t>(k);
    if (k < sys.m_vecRankingSetting.Count() && sys.m_vecRankingSetting.At(k).m_bRanking) {
      const auto& genre = sys.m_vecRankingSetting.At(k).m_vecGenre;
      for (int i = 0; i < kRankingListCount && i < genre.Count(); ++i)
        s.rankingEnabled[u][static_cast<std::size_t>(i)] = genre.At(i) != 0 ? 1 : 0;
    }
  }
  s.restoreCommonOnRetry = {sys.m_bRestoreStory, sys.m_bRestoreChallenge, sys.m_bRestoreFree, sys.m_bRestoreTest};
  for (int i = 0; i < kCarryOverItems; ++i) {
    const auto u = static_cast<std::size_t>(i);
    s.carryOverEnabled[u] = i < sys.m_vecCarryOver.Count() ? sys.m_vecCarryOver.At(i) : 0;
    s.carryOverClear[u] = i < sys.m_vecCarryOverClear.Count() ? sys.m_vecCarryOverClear.At(i) : 0;
  }
  s.replayRecording = sys.m_bReplayOn;
  s.replayNameStyle = sys.m_nReplayNameStyle;
  s.replaySaveKeys = sys.m_bReplayKeySave;
  s.replayFileDialog = sys.m_bUseFileDialogs;
  // The progress record keeps stage names with their folder ("data\\levx\\");
  // the map's entries name their file with or without it.
  s.findStageEntry = [](const std::string& stageFile, int varOn, int varVariable, int varValue) {
    return g_WorldMapData.FindStageEntryByFileName(stageFile, varOn, varVariable, varValue);
  };
  return s;
}

bool LoadLiveReplay(const std::string& path) {
  StageRecordReplayPart stage(WorkingStage(), LoadedStage());
  if (!LoadReplayFile(path, State().replays.Current().record, stage, State().progress)) {
    // Every caller closes the game now (the replay list, the open dialog,
    // a restart in playback): the line says why, also when the reader had
    // nothing to say (a file it could not open at all).
    ReportPrintf("replay %s cannot be read", path.c_str());
    return false;
  }
  g_strStageFile = path;
  // A restart in playback reads the replay again from this path.
  State().startStagePath = path;
  State().loadedValid = true;
  return true;
}

std::string& LiveStartStagePath() { return State().startStagePath; }
bool LoadedStageValid() { return State().loadedValid; }
void SetLoadedStageValid(bool valid) { State().loadedValid = valid; }

ProgressData& LiveProgress() { return State().progress; }
ReplaySession& LiveReplays() { return State().replays; }
RankingFile& LiveRanking() { return State().ranking; }
std::vector<ReplayListEntry>& LiveReplayList() { return State().replayList; }

namespace {

// The name the next ranking name entry edits: a stage end's, else the options'.
std::string* g_pStageRankingName = nullptr;

void InstallDialogRequests() {
  DialogRequestServices d;
  d.startStage = [](const std::string& path) {
    State().startStagePath = path;
    const bool ok = StartStageFile(path, 0, LiveProgress(), g_SystemData, g_bStartStage.load() != 0);
    if (ok) State().loadedValid = true;
    return ok;
  };
  d.loadReplay = [](const std::string& path) { return LoadLiveReplay(path); };
  d.saveReplay = [](int kind, const std::string& path) {
    ReplayPlay& play = kind ? LiveReplays().Previous() : LiveReplays().Current();
    StageRecordReplayPart stage(WorkingStage(), LoadedStage());
    return SaveReplayFile(path, play.record, stage, play.snapshot);
  };
  d.replayCleared = [](int kind) {
    return (kind ? LiveReplays().Previous() : LiveReplays().Current()).record.m_nCleared;
  };
  d.nameInput = [] {
    const ProgressData& p = LiveProgress();
    ReplayNameInput n;
    n.nameStyle = g_SystemData.m_nReplayNameStyle;
    n.stageTitle = WorkingStage().m_strName;
    n.varOn = p.m_nVarOn;
    n.varVariable = p.m_nVarVariable;
    n.varValue = p.m_nVarValue;
    return n;
  };
  d.rankingNameTarget = []() -> std::string* {
    return g_pStageRankingName ? g_pStageRankingName : &g_UserOptions.m_strRankingName;
  };
  InstallDialogRequestHandlers(d);
}

}  // namespace

int EditStageRankingName(std::string& name) {
  g_pStageRankingName = &name;
  const std::intptr_t r = SendMainWindowMessage(UM_RANKING_NAME, 0, 0);
  g_pStageRankingName = nullptr;
  return r ? 1 : 0;
}

void InstallSceneFactory() {
  FrontendState& s = State();
  FrontendContext& c = s.ctx;
  SceneManager& sm = g_SceneManager;
  SetFrontProjectSettings(ProjectSettingsOf(g_SystemData, g_WorldMapData));
  // The live progress record starts as a new game without a save slot.
  ResetProgress(s.progress, g_SystemData.m_nChallengeCount);
  s.startStagePath = StartStagePath();
  c.inputs = &g_InputDevices;
  for (int i = 0; i < GlobalFontCount; ++i) c.fonts[i] = &g_Fonts[i];
  c.builtins = g_BuiltinSurfaces.data();
  c.builtinCount = BuiltinPictureCount;
  c.system = &g_SystemData;
  c.progress = &s.progress;
  c.options = &g_UserOptions;
  c.worldMap = &g_WorldMapData;
  c.ranking = &s.ranking;
  c.replaySelect = &g_ReplaySelectData;
  c.freeStage = &g_FreeStageData;
  c.english = g_SystemSettings.english;
  c.playMode = &sm.m_nPlayMode;
  c.playKind = &sm.m_nPlayKind;
  c.rankingOn = &sm.m_bRankingOn;
  c.nextScene = &sm.m_nNextScene;
  c.prevScene = &sm.m_nPrevScene;
  c.fadeSpeed = &sm.m_nFadeSpeed;
  c.lastBgm = &sm.m_nLastBgm;
  c.challengeRow = &sm.m_nChallengeA;
  c.challengeFirst = &sm.m_nChallengeB;
  c.setScene = [](int id) { g_SceneManager.m_nScene = id; };
  c.freeStageOnly = &g_bFreeStageOnly;
  c.startStage = &g_bStartStage;
  c.requestBgm = [](int number, int loop, int slot, int force) {
    g_SceneManager.RequestBgm(number, loop, slot, force);
  };
  c.postClose = [] { PostMainWindowMessage(platform::WM_CLOSE); };
  c.requestStageFile = [] { return RequestAndWait(g_bReqOpenStage) != 0; };
  c.requestReplayFile = [] { return RequestAndWait(g_bReqOpenReplay) != 0; };
  c.loadStage = [](const std::string& path, int mode) {
    return FrontLoadEnded(::LoadStageFile(path.c_str(), mode, &LoadedStage(), &HeroDefinition()) == 1, path);
  };
  c.stageFile = [] { return g_strStageFile; };
  c.startStageFile = [](const std::string& path) {
    State().startStagePath = path;
    return FrontLoadEnded(StartStageFile(path, 0, LiveProgress(), g_SystemData, g_bStartStage.load() != 0), path);
  };
  c.loadStopped = [] { return State().loadStopped; };
  c.loadReplay = [](const std::string& path) { return LoadLiveReplay(path); };
  c.replayListChanged = [] {
    std::vector<ReplayListEntry>& list = State().replayList;
    list.clear();
    for (const ReplayFileEntry& e : GetReplayList()) list.push_back(ReplayListEntry{e.path, e.name});
  };
  c.showInFileBrowser = [](const std::string& path) {
    ui::OpenExplorerSelect(path);
  };
  c.windowed = [] { return g_bWindowed.load() != 0; };
  c.errorBox = [](const std::string& text) { ErrorBoxPuts(text.c_str()); };
  c.setMapBackground = [](const std::string& file) {
    g_BuiltinDescs[kWorldBackPicture].szPath = file;
  };
  // Music: the options release the player at volume 0 and make it again above.
  // The music manager and the sound effects belong to the window thread.
  c.musicReady = [] { return SendMainWindowMessage(UM_MUSIC_PLAYER, 2, 0) != 0; };
  c.releaseMusic = [] { SendMainWindowMessage(UM_MUSIC_PLAYER, 0, 0); };
  c.createMusic = [] { SendMainWindowMessage(UM_MUSIC_PLAYER, 1, 0); };
  // The colour table (8-bit DirectDraw only) and the sound volume act at once.
  c.optionChanged = [](int kind) {
    if (kind == 0) LoadHbtPalette(g_UserOptions.m_nColour);
    if (kind == 3) SendMainWindowMessage(UM_SE_VOLUME, g_UserOptions.m_nSeVolume, 0);
  };
  c.animatePalette = [] { AnimatePalette(); };
  // The options' name entry edits the options' ranking name.
  c.editRankingName = [] { SendMainWindowMessage(UM_RANKING_NAME, 0, 0); };
  InstallDialogRequests();
  SetFrontendContext(&c);
  sm.SetFactory([](int id) { return id == SceneStage ? CreateStageSceneObject() : CreateFrontendScene(id); });
}

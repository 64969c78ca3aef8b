#include "shell/startup.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "core/paths.h"
#include "core/random.h"
#include "core/record.h"
#include "core/report.h"
#include "core/tables.h"
#include "core/timing.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/fs_ops.h"
#include "platform/text.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "project/user_options.h"
#include "project/world_map.h"
#include "stagedata/common_palette.h"
#include "stagedata/stage_context.h"
#include "shell/audio_glue.h"
#include "shell/boot_records.h"
#include "shell/dialog_drawmode.h"
#include "input/input_device.h"
#include "shell/main_window.h"
#include "shell/scene_manager.h"
#include "shell/shell_state.h"
#include "shell/graphics.h"
#include "shell/scene_factory.h"
#include "flow/arrangement.h"
#include "flow/effect_runners.h"
#include "frontend/stage_start.h"
#include "progress/stage_adapters.h"
#include "shell/system_ini.h"
#include "shell/system_report.h"
#include "shell/trace_log.h"

using namespace platform;

namespace {

std::string g_startStage;
// Written by the game thread, read after it has ended.
std::atomic<bool> g_firstSceneFailed{false};
bool g_maximiseOnShow = false;
ShowMode g_showModeForRetry = ShowMode::Normal;
RefusedUserFile g_windowFile;

// The window's place and size as Window.dat stores them.
void TakePlacement(WindowHost& host, WindowPlacement& p) {
  const Rect outer = host.WindowRect();
  const Rect client = host.ClientRect();
  p.m_nX = outer.left;
  p.m_nY = outer.top;
  p.m_nWidth = client.Width();
  p.m_nHeight = client.Height();
  p.m_bMaximised = host.IsMaximised() ? 1 : 0;
}

// A Direct3D start that failed shows the window before DirectDraw starts:
// in a window with the show mode, in full screen maximised.
void ShowWindowForRetry() {
  if (WindowHost* host = g_MainWindow.Host()) host->Show(g_bWindowed.load() ? g_showModeForRetry : ShowMode::Maximised);
}

// The screen-mode decisions of start-up (values from "System.ini").
bool SettleScreenMode(int desktopDepth) {
  SystemSettings& s = g_SystemSettings;
  const SystemData& sys = g_SystemData;
  const bool d3d = s.direct3D != 0;
  if (d3d) {
    g_bWindowed = s.windowMode != 0 ? 1 : 0;
    if (s.vsync >= 2) s.vsync = 1;
  } else if (s.windowMode != 0) {
    s.vsync = 0;
    g_bWindowed = 1;
  } else {
    g_bWindowed = 0;
    if (s.vsync >= 2) s.vsync = IsWindowsVersionAtLeast(6, 0) ? 0 : 1;
  }
  int bits = s.colorBits;
  if (bits == 0) {
    if (g_bWindowed) {
      bits = desktopDepth;
    } else if (d3d) {
      bits = sys.m_nAutoDepthD3D == 1 ? 16 : 32;
    } else {
      bits = sys.m_nAutoDepthDD == 1 ? 16 : (sys.m_nAutoDepthDD == 2 ? (sys.m_bTransColour ? 32 : 8) : 32);
    }
  }
  g_nColorBits = bits;
  s.colorBits = bits;
  bool valid = bits == 16 || bits == 32 || (!d3d && bits == 8 && !sys.m_bTransColour);
  bool windowOk = !g_bWindowed || bits == desktopDepth;
  if (!valid || !windowOk) {
    if (valid && (bits == 16 || bits == 32)) {
      ReportErrorBox("画面モードが不正です！\nウインドウモードではSystem.iniの設定と画面の色の設定を合わせて下さい！");
    } else {
      ReportErrorBox("画面モードが不正です！\nSystem.iniと画面の設定を見直して下さい！");
    }
    return false;
  }
  if (d3d && s.windowMode == 2 && g_bWindowed) {
    if (WindowHost* host = g_MainWindow.Host()) host->AddSizingBorder();
  }
  return true;
}

// The boot keys of the system data, as the "System.ini" reader takes them.
std::vector<SystemIniKey> BootKeysOf(const SystemData& sys) {
  std::vector<SystemIniKey> keys;
  for (const auto& k : sys.m_vecBootKey) keys.push_back({k.m_nValueKind, k.m_nValue, k.m_strKey, k.m_strValue});
  return keys;
}

ReplayKeyValue ReplayKey(const ReplayIniKey& k) { return {k.present, k.value}; }

// The step or file the last refused start stopped at (Shift-JIS).
std::string g_refusal;

// A start that cannot go on: the report's last line names the step or the
// file it stopped at (a reader's own line, where it wrote one, comes first).
bool Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool Refuse(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char what[1024];
  std::vsnprintf(what, sizeof what, format, ap);
  va_end(ap);
  ReportPrintf("start-up refused: %s", what);
  // The user is told why as well: the reason the reader's line gave, where
  // the refusal names a file.
  const std::string why = FileTroubleOf(what);
  g_refusal = why.empty() ? std::string(what) : std::string(what) + " (" + why + ")";
  return false;
}

}  // namespace

const std::string& StartStagePath() { return g_startStage; }

const std::string& StartRefusal() { return g_refusal; }

void SaveWindowPlacement(WindowHost& host) {
  TakePlacement(host, g_WindowPlacement);
  g_windowFile.Save(g_WindowPlacement, WindowPlacementPath);
}

void NoteFrameEnd(std::int64_t frame, bool quit) {
  if (frame == 1 && quit) g_firstSceneFailed = true;
}

void PlaceMainWindow(bool loaded) {
  WindowHost* host = g_MainWindow.Host();
  if (!host) return;
  const WindowPlacement& p = g_WindowPlacement;
  if (!loaded) {
    g_MainWindow.ZoomMaxAndCentre();
    return;
  }
  const Rect work = host->WorkArea();
  const Rect outer = host->WindowRect();
  const Rect client = host->ClientRect();
  const int frameW = outer.Width() - client.Width();
  const int frameH = outer.Height() - client.Height();
  int w = p.m_nWidth, h = p.m_nHeight;
  if (g_SystemSettings.windowMode == 1) {
    // A width of whole 640s and a height of whole 480s is taken as it is
    // (each its own multiple), when each multiple fits the work area (the
    // single size always does).
    const bool whole = w > 0 && h > 0 && w % 640 == 0 && h % 480 == 0;
    const bool fits = w / 640 <= std::max(1, (work.Width() - frameW) / 640) &&
                      h / 480 <= std::max(1, (work.Height() - frameH) / 480);
    if (!whole || !fits) {
      g_MainWindow.ZoomMaxAndCentre();
      g_maximiseOnShow = p.m_bMaximised != 0;
      return;
    }
  } else if (g_SystemSettings.windowMode == 2) {
    // A free size is taken as stored (the window takes any size the user
    // gives it), kept only within the work area and at a pixel at least.
    w = std::clamp(w, 1, std::max(1, work.Width() - frameW));
    h = std::clamp(h, 1, std::max(1, work.Height() - frameH));
  } else {
    // Any other window mode only moves the window: it keeps its size.
    w = client.Width();
    h = client.Height();
  }
  int x = p.m_nX, y = p.m_nY;
  const int outerW = w + frameW, outerH = h + frameH;
  if (x + outerW > work.right) x = work.right - outerW;
  if (y + outerH > work.bottom) y = work.bottom - outerH;
  if (x < work.left) x = work.left;
  if (y < work.top) y = work.top;
  host->SetWindowGeometry(x, y, w, h);
  g_maximiseOnShow = p.m_bMaximised != 0;
}

// A player killed while it saved leaves the temporary file of that save
// (the file it replaced is whole), and one killed while it made its report
// leaves the report's in the game folder. Once its writer is gone the file
// is removed, with a report line.
static void RemoveInterruptedSaves() {
  auto sweep = [](const std::string& folder, const std::string& shown, bool below) {
    auto real = platform::ResolvePath(folder, platform::PathOrigin::Data);
    if (!real) return;
    for (const std::string& name : platform::RemoveStaleTemporaries(*real, below)) {
      std::string sjis = platform::Utf8ToSjis(name);
      for (char& c : sjis) {
        if (c == '/') c = '\\';
      }
      ReportPrintf("%s%s : 途中で終わった保存の一時ファイルを消しました", shown.c_str(), sjis.c_str());
    }
  };
  sweep(".", "", false);
  sweep("user_data", "user_data\\", true);
}

bool InitGame(ShowMode showMode) {
  WindowHost* host = g_MainWindow.Host();
  g_firstSceneFailed = false;
  // 1.
  SeedRand(NowMs());
  InitRecordGlobals();
  // 2.
  BuildActionParamTable();
  // 3. A first start killed while it copied "default" left the folder of
  // that copy (never a part of one in "data"): it goes at every start,
  // before anything is asked, whatever is answered.
  if (const auto left = RemoveInterruptedDefaultCopy())
    ReportPrintf("%s : 途中で終わったコピーの一時フォルダを消しました", platform::Utf8ToSjis(*left).c_str());
  if (!CreateDefaultData(g_hMainWnd.load())) {
    ReportErrorBox("「data」フォルダの作成に失敗…\n「default」フォルダに問題がある可能性があります。");
    return Refuse("the data folder from the default folder");
  }
  // 4.
  CreateFolderList();
  RemoveInterruptedSaves();
  // 5.
  TimerElapsed(true);
  // 6.
  if (!LoadProjectDatabase()) {
    ReportErrorBox("データベースの読み込みに失敗…");
    return Refuse("the project database");
  }
  // 7. The reverse lists and frame tables, then every effect's prepared
  // states, so that a runner only copies its entry.
  BuildProjectTables();
  PrepareEffectStates();
  if (TraceOn())
    TraceLine("effect-tables " + std::to_string(g_CharaEffectStates.Count()) + " " +
              std::to_string(g_CharaEffectStatesReverse.Count()) + " " + std::to_string(g_ScrEffectStates.Count()) +
              " " + std::to_string(g_ScrEffectStatesReverse.Count()));
  // 8.
  if (!g_SystemData.Load(kSystemDataPath)) {
    ReportErrorBox("%s の読み込みに失敗…", kSystemDataPath);
    return Refuse("%s", kSystemDataPath);
  }
  SystemData& sys = g_SystemData;
  g_bKeepTestPlayFlows = sys.m_bKeepTestPlayFlows;
  const std::vector<SystemIniKey> bootKeys = BootKeysOf(sys);
  // 9.
  SetSystemIniDefaults(g_SystemSettings, bootKeys);
  if (!ReadSystemIni("System.ini", g_SystemSettings, bootKeys)) {
    ReportErrorBox("System.ini の読み込みに失敗しました！");
    SetSystemIniDefaults(g_SystemSettings, bootKeys);
  }
  // 10.
  ApplyReplayOnKey(sys, ReplayKey(g_SystemSettings.replayOn));
  // 11. The back-end left open by "System.ini" is asked (unless Boot.dat says not to ask).
  if (g_SystemSettings.direct3D >= 2) {
    if (!AskDrawingMode()) return Refuse("the drawing mode question was cancelled");
    g_SystemSettings.direct3D = g_BootSettings.m_nDrawMode == 1 ? 1 : 0;
  }
  // 12.
  g_startStage = g_SystemSettings.startStage;
  if (g_bTestPlay.load()) {
    if (!g_strCmdLine.empty()) {
      g_startStage = g_strCmdLine;
    } else if (sys.m_bDirectLaunch) {
      g_startStage.clear();
    }
  }
  // 13.
  g_SceneManager.m_nFps = 60;
  g_SceneManager.m_nFadeSpeed = 10;
  for (auto& d : g_InputDevices) d.SetRepeat(18, 6);
  // 14.
  if (!SettleScreenMode(host ? host->DesktopDepth() : 32)) {
    return Refuse("the screen mode (System.ini Direct3D=%d WindowMode=%d Bpp=%d)", g_SystemSettings.direct3D,
                  g_SystemSettings.windowMode, g_nColorBits.load());
  }
  // 15.
  g_hMainWnd.store(WindowHost::MainWindowHandle);
  if (host) host->SetTitle(sys.m_strTitle);
  // The pacers, the frame-rate meter and the tick counter start with the
  // game: nothing an earlier start of the game measured carries over.
  ResetFrameTiming();
  TimerElapsed(true);
  // 16. and 17.
  if (g_nColorBits.load() == 8) g_SystemSettings.videoStretch = 0;
  g_showModeForRetry = showMode;
  if (host) {
    DisplayOffer offer = GetDisplayOffer();
    offer.desktopDepth = host->DesktopDepth();
    SetDisplayOffer(offer);
  }
  if (!StartGraphics(&g_SystemSettings.direct3D, g_nColorBits.load(), g_SystemSettings.vsync != 0 ? 1 : 0,
                     g_bWindowed.load(), ShowWindowForRetry)) {
    return Refuse("the graphics layer (DDInit, %d bits per pixel)", g_nColorBits.load());
  }
  // 18.
  g_maximiseOnShow = false;
  bool windowFileRefused = false;
  if (g_SystemSettings.windowMode != 0 && host) {
    const Rect work = host->WorkArea();
    WindowPlacement::SetScreenLimits(work.right, work.bottom);
    PlaceMainWindow(LoadWholeUserRecord(g_WindowPlacement, WindowPlacementPath, &windowFileRefused));
    if (!GraphicsDirect3D()) g_MainWindow.WndProc({WindowHost::MainWindowHandle, WM_MOVE, 0, 0});
  }
  // 19.
  if (host) {
    ShowMode mode = showMode;
    if (!g_bWindowed.load()) mode = g_SystemSettings.direct3D ? ShowMode::FullScreen : ShowMode::Maximised;
    if (g_bWindowed.load() && g_maximiseOnShow) mode = ShowMode::Maximised;
    if (!g_bWindowed.load() && g_SystemSettings.direct3D == 0) mode = ShowMode::FullScreen;
    host->Show(mode);
    DialogPointer(false);  // full screen: no pointer over the game
    if (g_SystemSettings.windowMode != 0) {
      WindowPlacement shown;
      TakePlacement(*host, shown);
      g_windowFile.Note(windowFileRefused, shown);
    }
  }
  WriteDisplayReport(CollectDisplayInfo(), 1);
  EcLogPuts("DDInit成功");
  // 20.
  if (!LoadPaletteAndTransmit()) return Refuse("%s", g_BuiltinDescs[PicPalette].szPath.c_str());
  // 21.
  if (g_SystemSettings.direct3D) {
    g_bFullScreenCopy = 0;
  } else if (g_bWindowed.load()) {
    g_bFullScreenCopy = 1;
  } else {
    g_bFullScreenCopy =
        (g_SystemSettings.vsync && static_cast<int>(GetGraphicsCaps().refreshRate) >= g_SceneManager.m_nFps) ? 0
                                                                                                                : 1;
  }
  // 22.
  if (!LoadStartupPictures()) return Refuse("the start-up pictures");
  // 23.
  if (!CreateGlobalFonts()) return Refuse("the fonts");
  // 24.
  for (auto& d : g_InputDevices) d.SetDefaultButtonMasks();
  if (!ReadInputConfigRecord(KeyConfigPath, g_KeyConfig)) SetDefaultKeyAssignment(g_KeyConfig);
  // 25. and 26.
  LoadUserRecords();
  ApplyReplayOptionKeys(sys, g_UserOptions, ReplayKey(g_SystemSettings.replayAutoSave),
                        ReplayKey(g_SystemSettings.replayOrder), ReplayKey(g_SystemSettings.replayMessageProgress));
  // 27. At 8 bits the colour option's blend table and palette variant. A
  // table missing for the chosen option is reported, and the game starts
  // with the plain palette (option 0's) instead of not at all; without option
  // 0's table (boxed) it does not start.
  if (!LoadStartupColourOption(g_UserOptions.m_nColour))
    return Refuse("the colour table of the plain colours (colour option 0)");
  // 28. to 30.
  if (!g_bWindowed.load()) g_SystemSettings.midiDevice = 0;
  InitSound(g_bWindowed.load() != 0, g_SystemSettings.midiDevice);
  // 31.
  if (!LoadWorldMapData(kWorldMapPath)) return Refuse("%s", kWorldMapPath);
  const std::string& palettePath = PathTable[12];
  if (!CommonPalette().Load(palettePath)) {
    ReportErrorBox("%s のロードに失敗！", palettePath.c_str());
    return Refuse("%s", palettePath.c_str());
  }
  // 32. The live progress record begins as a new game; carried characters
  // keep whole character definitions.
  UseCharaDefForCarriedCharacters();
  InstallSceneFactory();
  // 33.
  if (!g_startStage.empty()) {
    std::string path = g_startStage;
    bool found = false;
    // A path the start-stage member cannot hold is refused like a missing file.
    if (path.size() < static_cast<std::size_t>(StartStageCapacity)) {
      std::string latest;
      found = FindLatestNumberedFile(latest, path, "levx");
      if (found) path = latest;
    }
    if (!found) {
      ReportPrintf("「%s」の読み込みに失敗しました！", path.c_str());
      g_startStage.clear();
      LiveStartStagePath().clear();
      return true;
    }
    g_startStage = path;
    g_bStartStage = 1;
    if (sys.m_bDirectLaunch && !g_bTestPlay.load()) {
      g_bFreeStageOnly = 1;
      g_SceneManager.m_bRankingOn = 0;
    } else {
      g_SceneManager.m_bRankingOn = 1;
    }
    // The stage starts as free play does: a fresh progress record, the
    // as-loaded copy and the hero definition that restarts restore, stage
    // number 1, the lives of a start stage (unlimited), the current stage.
    LiveStartStagePath() = path;
    if (!::StartStageFile(path, 1, LiveProgress(), sys, true)) return Refuse("the start stage %s", path.c_str());
    SetLoadedStageValid(true);
    g_SceneManager.m_nPlayKind = 2;
    g_SceneManager.m_nPlayMode = 3;
    g_SceneManager.m_nScene = SceneStage;
    g_SceneManager.m_nPrevScene = 0;
  }
  return true;
}

namespace {
std::atomic<bool> g_exitGameStarted{false};
}  // namespace

bool ExitGameStarted() { return g_exitGameStarted.load(); }

void ExitGame() {
  g_exitGameStarted = true;
  // A worker left running may still use every record, scene, sound and
  // surface: nothing is saved or released under it; the process ends as it is.
  if (g_bWorkerLeftRunning.load()) return;
  // 1.
  if (g_bGameRunning.load() && !g_bQuit.load()) SaveUserRecordsAtShutdown();
  // The first frame makes the first scene (the title, or the start stage
  // with its pictures): a game that ended on an error there never started,
  // and says so as every refused start does (after the reader's own line).
  if (g_bGameRunning.load() && g_bQuit.load() && g_firstSceneFailed.load()) {
    if (g_SceneManager.m_nScene.load() == SceneStage && !g_startStage.empty())
      Refuse("the first scene (the stage %s)", g_startStage.c_str());
    else
      Refuse("the first scene (scene %d)", static_cast<int>(g_SceneManager.m_nScene.load()));
  }
  // 3.
  ReleaseSound();
  g_SceneManager.DeleteScenes();
  // 4. and 5.
  ReleaseGraphics();
}

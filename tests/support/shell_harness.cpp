/*
 * Builds the files a shell run needs on disk and drives an in-process run of the shell.
 * WriteMiniProject points the work root at the project folder while the project's own writers save
 * their defaults, then adds the 8-bit pictures from WriteStartupPictures; WriteStage writes one
 * stage the same way. ShellRun resets every shell global through ResetShellGlobals in both its
 * constructor and destructor, installs its desktop host and empty audio factories, and expects
 * Start, then optionally StartGame, then RunUntilQuit.
 */
#include "tests/support/shell_harness.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "audio/audio_output.h"
#include "core/record.h"
#include "core/report.h"
#include "core/tables.h"
#include "core/timing.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "project/world_map.h"
#include "stagedata/block_def.h"
#include "stagedata/chara_def.h"
#include "stagedata/common_palette.h"
#include "stagedata/stage_record.h"
#include "platform/key_state.h"
#include "shell/boot_records.h"
#include "shell/builtin_tables.h"
#include "input/input_device.h"
#include "shell/main_window.h"
#include "shell/scene_manager.h"
#include "shell/shell_state.h"
#include "platform/video/presenter.h"
#include "shell/graphics.h"
#include "shell/startup.h"
#include "shell/system_ini.h"
#include "shell/ui_loop.h"
#include "tests/support/audio_manual_device.h"
#include "tests/support/testkit.h"

namespace shelltest {

namespace {

// An 8-bit paletted BMP (bottom-up rows) of the test palette: entry 0 is
// the transparent magenta, the others a spread of colours.
std::vector<std::uint8_t> PalettedBmp(int w, int h, const std::vector<std::uint8_t>& indices) {
  // Each row of indices is padded to a multiple of four bytes, as BMP requires: a width of 30
  // gives rows of 32, while the 64-wide pictures here need no padding.
  const std::uint32_t row = (static_cast<std::uint32_t>(w) + 3) & ~3u;
  // Pixel data starts after the 14-byte file header, the 40-byte info header and 256 four-byte
  // palette entries, at byte 1078.
  const std::uint32_t offset = 14 + 40 + 256 * 4;
  std::vector<std::uint8_t> out;
  // Appends v as n little-endian bytes, the byte order of every BMP field.
  auto put = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  out.push_back('B');
  out.push_back('M');
  put(offset + row * h, 4);
  put(0, 4);
  put(offset, 4);
  // Info header: its size, the width, a positive height (rows stored bottom-up), one plane, 8 bits
  // per pixel, no compression, image size, resolution and 256 palette colours.
  put(40, 4);
  put(w, 4);
  put(h, 4);
  put(1, 2);
  put(8, 2);
  put(0, 4);
  put(row * h, 4);
  put(2835, 4);
  put(2835, 4);
  put(256, 4);
  put(0, 4);
  for (int i = 0; i < 256; ++i) {
    // Entry 0 is magenta; any other entry i takes red from bits 7-5, green from bits 4-2 and blue
    // from bits 1-0, so 37 gives red 36, green 36, blue 85.
    const int r = i == 0 ? 255 : ((i >> 5) & 7) * 36, g = i == 0 ? 0 : ((i >> 2) & 7) * 36,
              b = i == 0 ? 255 : (i & 3) * 85;
    // Blue sits in the low byte so the four little-endian bytes come out blue, green, red, zero.
    put(static_cast<std::uint32_t>(b | (g << 8) | (r << 16)), 4);
  }
  // The last row of indices is written first, so row 0 of indices ends up at the top of the image.
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) out.push_back(indices[static_cast<std::size_t>(y) * w + x]);
    for (std::uint32_t x = w; x < row; ++x) out.push_back(0);
  }
  return out;
}

void WritePicture(const std::filesystem::path& path, int w, int h, const std::vector<std::uint8_t>& indices) {
  // The assertion returns from this helper only: the failure is recorded, the picture is not
  // written, and the caller goes on.
  ASSERT_EQ(indices.size(), static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) << path;
  std::filesystem::create_directories(path.parent_path());
  testkit::WriteFile(path, PalettedBmp(w, h, indices));
}

}  // namespace

void WriteStartupPictures(const std::filesystem::path& root) {
  // The palette picture: entry 16 * r + c at column c, row 8 + r.
  std::vector<std::uint8_t> palette(32 * 24, 0);
  // Rows 0-7 stay index 0; with r = 2 and c = 5, index 37 lands at column 5, row 10.
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) palette[static_cast<std::size_t>(8 + r) * 32 + c] = static_cast<std::uint8_t>(16 * r + c);
  WritePicture(root / "bmp" / "plt" / "Palette.bmp", 32, 24, palette);
  std::vector<std::uint8_t> cells(64 * 32);
  // Every seventh pixel is index 0, the transparent magenta, and the rest index 200.
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<std::uint8_t>(i % 7 == 0 ? 0 : 200);
  WritePicture(root / "bmp" / "Debug.bmp", 64, 32, cells);
  WritePicture(root / "bmp" / "Symbol.bmp", 64, 32, cells);
  WritePicture(root / "bmp" / "Loading.bmp", 64, 32, std::vector<std::uint8_t>(64 * 32, 100));
  // What the title scene loads.
  WritePicture(root / "bmp" / "Title.bmp", 64, 32, std::vector<std::uint8_t>(64 * 32, 40));
  WritePicture(root / "bmp" / "GameMode.bmp", 64, 32, cells);
  WritePicture(root / "bmp" / "Accessory.bmp", 64, 32, cells);
  WritePicture(root / "bmp" / "Window.bmp", 64, 32, cells);
  // What the world map loads.
  WritePicture(root / "bmp" / "WorldMapChip.bmp", 64, 32, cells);
  WritePicture(root / "bmp" / "WorldEvent.bmp", 64, 32, cells);
  // Every other picture of the built-in table (the stage's sheets among them),
  // as small patterned cells.
  for (const BuiltinPictureRow& row : g_BuiltinPictures) {
    if (row.szPath.empty() || row.szPath == "E") continue;
    std::string rel = row.szPath;
    // Table paths use backslashes; they become forward slashes before being joined onto root.
    for (char& c : rel)
      if (c == '\\') c = '/';
    const auto path = root / rel;
    // Files written above are kept, so the specific pictures are not overwritten by the generic
    // cells.
    if (!std::filesystem::exists(path)) WritePicture(path, 64, 32, cells);
  }
  // The 8-bit mode's blend table of colour option 0 (the darker number of
  // the two stands for their mix).
  std::vector<std::uint8_t> table(65536);
  // Index 256 * a + b holds the smaller of a and b; for a = 3 and b = 200 that is index 968
  // holding 3.
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(std::min(i / 256, i % 256));
  std::filesystem::create_directories(root / "bmp" / "hbt");
  testkit::WriteFile(root / "bmp" / "hbt" / "hbt00.dat", table);
}

void WriteMiniProject(const std::filesystem::path& root, const std::string& systemIni) {
  // Written by the project's own writers, with their factory defaults.
  const auto previousRoot = platform::WorkRoot();
  // The writers resolve their paths against the work root, so it points at root only while they
  // run and is put back even when a save fails.
  platform::SetWorkRoot(root);
  std::filesystem::create_directories(root / "data" / "database");
  std::filesystem::create_directories(root / "data" / "levx");
  auto db = std::make_unique<ProjectDatabase>();
  // Each save runs before ok is combined with it, so one failed save does not skip the later ones.
  bool ok = SaveProjectDatabase(*db);
  auto sys = std::make_unique<SystemData>();
  ok = sys->Save(kSystemDataPath) && ok;
  auto map = std::make_unique<WorldMapData>();
  ok = map->Save(kWorldMapPath) && ok;
  auto palette = std::make_unique<CommonPaletteData>();
  ok = palette->Save(PathTable[12]) && ok;
  platform::SetWorkRoot(previousRoot);
  if (!ok) ADD_FAILURE() << "the mini project could not be written";
  WriteStartupPictures(root);
  if (!systemIni.empty()) testkit::WriteText(root / "System.ini", systemIni);
}

void WriteStage(const std::filesystem::path& root, const std::string& relPath) {
  const auto previousRoot = platform::WorkRoot();
  platform::SetWorkRoot(root);
  auto stage = std::make_unique<StageRecord>();
  // A screen-wide room with a floor, so the hero stands while frames run.
  stage->m_nWidth = 20;
  stage->m_nHeight = 15;
  // The scroll limits are the last column and row, 19 and 14, of the 20 by 15 room.
  stage->m_nScrollLimitRight = 19;
  stage->m_nScrollLimitBottom = 14;
  stage->m_nGameSpeed = 10;
  stage->m_nFps = 60;
  stage->m_vecBlockPalette.resize(2);
  BlockDef& floor = stage->m_vecBlockPalette[1];
  floor.m_sGraphic = 1;
  floor.m_byHit = 1;
  // One copy of the floor block is placed at each of the 20 columns of the bottom row.
  for (int x = 0; x < 20; ++x) {
    BlockDef b = floor;
    b.m_sX = static_cast<std::int16_t>(x);
    b.m_sY = 14;
    stage->m_vecPlacedBlocks.push_back(b);
  }
  CharaDef hero;
  hero.m_sGraphic = 1;
  hero.m_byController = 0;
  hero.m_sX = 3;
  hero.m_sY = 12;
  stage->m_vecPlacedCharas.push_back(hero);
  // The work root is restored whether or not the save succeeded.
  if (!stage->Save(relPath)) ADD_FAILURE() << "the stage could not be written";
  platform::SetWorkRoot(previousRoot);
}

void ResetSceneManager() {
  // Nothing runs a frame meanwhile: the threads of a run are stopped.
  std::destroy_at(&g_SceneManager);
  // Rebuilding in place gives the global a freshly started state while its address stays the same.
  std::construct_at(&g_SceneManager);
}

void ResetShellGlobals() {
  // A worker that shutdown left running (a slow frame under the sanitizers)
  // still uses the globals: the test process waits for it before resetting them.
  for (cThread* t : {&thGame, &thLoad}) {
    t->Exit();
    // m_pLeft, when set, is what the worker left running; it is polled every millisecond until it
    // reports ended.
    for (int waited = 0; t->m_pLeft && !t->m_pLeft->Ended(); ++waited) {
      // After 120000 polls, at least two minutes, the process aborts rather than reset globals
      // under a live worker.
      if (waited >= 120000) std::abort();
      platform::SleepMs(1);
    }
    t->m_pLeft.reset();
  }
  g_bWorkerLeftRunning = 0;
  g_bQuit = 0;
  g_bQuitting = 0;
  g_bGameRunning = 0;
  g_bAppActive = 0;
  g_bWindowed = 0;
  g_nColorBits = 0;
  g_bStartStage = 0;
  g_bFreeStageOnly = 0;
  g_bTestPlay = 0;
  g_strCmdLine.clear();
  g_bReqOpenStage = g_bReqOpenReplay = g_bReqSaveReplay = 0;
  g_bReqDone = g_bReqResult = 0;
  g_hMainWnd = 0;
  ResetSceneManager();
  g_SystemSettings = SystemSettings{};
  g_WindowPlacement = WindowPlacement{};
  g_WindowPlacement.RegisterFields(RecordVersion);
  g_BootSettings = BootSettings{};
  g_BootSettings.RegisterFields(RecordVersion);
  g_KeyConfig = KeyConfig{};
  // One default input device is kept rather than an empty list.
  g_InputDevices.assign(1, InputDevice{});
  g_MainWindow.m_bCloseWithoutAsking = 0;
  g_MainWindow.m_nCloseQuestions = 0;
  g_MainWindow.Detach();
  SetFrameLimit(0);
  SetKeyScript(nullptr);
  platform::ClearKeys();
  ResetFrameTiming();
  ReleaseGraphics();
  // No frame of an earlier run stays on show: an empty one takes its place.
  platform::video::Frame none;
  platform::video::DefaultHeadlessPresenter().Show(none, false);
}

ShellRun::ShellRun(int screenWidth, int screenHeight, int depth) : m_host(screenWidth, screenHeight, depth) {
  ResetShellGlobals();
  // Tests run without a sound device or a synthesizer.
  audio::SetOutputFactory({});
  audio::SetMidiSynthFactory({});
  // The constructing thread is recorded as the UI thread.
  MarkUiThread();
  platform::SetHost(&m_host);
  platform::SetWindowHost(&m_host);
}

ShellRun::~ShellRun() {
  // Globals are reset, with any leftover worker waited for, before the hosts are unset; the
  // default test host comes back last.
  ResetShellGlobals();
  testkit::audio::RestoreAudioDefaults();
  platform::SetWindowHost(nullptr);
  platform::SetHost(&testkit::Host());
}

bool ShellRun::Start(bool testPlay, const std::string& cmdLine) {
  g_bTestPlay = testPlay ? 1 : 0;
  g_strCmdLine = cmdLine;
  // The window is 640 x 480 whatever screen size the host was built with.
  if (!m_host.CreateMainWindow(640, 480)) return false;
  g_MainWindow.Attach(&m_host);
  g_MainWindow.CentreOnDesktop();
  InstallStageLoadPump();
  // When start-up fails, ExitGame still runs to take down what was started before false is
  // returned.
  if (!InitGame(platform::ShowMode::Normal)) {
    ExitGame();
    return false;
  }
  return true;
}

void ShellRun::StartGame() {
  g_bGameRunning = 1;
  // The game thread starts running GameLoop and is then sent WM_APP through PostWhenReady.
  thGame.Start(GameLoop, nullptr);
  thGame.PostWhenReady(platform::WM_APP, 0, 0);
}

int ShellRun::RunUntilQuit(int timeoutMs, const std::function<void()>& eachTurn) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool timedOut = false;
  std::intptr_t code = RunUiLoop(m_host, [&] {
    if (eachTurn) eachTurn();
    // The quit message is posted once; its code is not used, since a timeout always returns -1.
    if (!timedOut && std::chrono::steady_clock::now() > until) {
      timedOut = true;
      m_host.Queue().Post({0, platform::WM_QUIT, -1, 0});
    }
  });
  // ExitGame runs after the loop whether it ended by quit or by timeout.
  ExitGame();
  return timedOut ? -1 : static_cast<int>(code);
}

}  // namespace shelltest

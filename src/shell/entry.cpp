#include "shell/entry.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_output.h"
#include "audio/sound_requests.h"
#include "core/record.h"
#include "core/report.h"
#include "core/thread.h"
#include "platform/audio/device.h"
#include "platform/audio/midi_sink.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/sdl/sdl_host.h"
#include "platform/single_instance.h"
#include "platform/text.h"
#include "platform/video/presenter.h"
#include "platform/window_host.h"
#include "shell/dialog_host.h"
#include "shell/frame_dump.h"
#include "shell/main_window.h"
#include "shell/options.h"
#include "shell/scene_manager.h"
#include "shell/shell_state.h"
#include "shell/graphics.h"
#include "shell/lost_display.h"
#include "shell/startup.h"
#include "shell/state_hash_log.h"
#include "shell/system_report.h"
#include "shell/trace_log.h"
#include "shell/ui_loop.h"

using namespace platform;

namespace {

// The sound effects a run asked for, one line each.
class SoundLog {
 public:
  explicit SoundLog(const char* utf8Path) : m_file(std::fopen(utf8Path, "w")) {}
  ~SoundLog() {
    if (m_file) std::fclose(m_file);
  }
  SoundLog(const SoundLog&) = delete;
  SoundLog& operator=(const SoundLog&) = delete;
  void Add(std::int64_t frame, int sound) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_file) return;
    std::fprintf(m_file, "%lld %d\n", static_cast<long long>(frame), sound);
    std::fflush(m_file);
  }

 private:
  std::mutex m_mutex;
  std::FILE* m_file;
};

// The channel messages the MIDI tunes of a run send, one line each
// ("status data1 data2" in hex) in place of the synthesizer (test runs).
class MidiLogSink : public platform::audio::MidiSink {
 public:
  explicit MidiLogSink(std::shared_ptr<std::FILE> file) : m_file(std::move(file)) {}
  void ShortMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override {
    if (!m_file) return;
    std::fprintf(m_file.get(), "%02X %02X %02X\n", status, data1, data2);
    std::fflush(m_file.get());
  }
  void SysEx(const std::uint8_t*, std::size_t) override {}
  void Render(float* out, int frames) override { std::fill(out, out + 2 * frames, 0.0f); }

 private:
  std::shared_ptr<std::FILE> m_file;
};

// A sound device with no sound card: a thread of its own pulls the mixer
// at about its rate, so the tunes of a headless run go on (test runs).
class SilentPacedDevice : public platform::audio::Device {
 public:
  explicit SilentPacedDevice(std::shared_ptr<platform::audio::Mixer> mixer)
      : Device(std::move(mixer)), m_thread([this] { Run(); }) {}
  ~SilentPacedDevice() override {
    m_stop = true;
    m_thread.join();
  }

 private:
  void Run() {
    constexpr int kBlock = 441;
    std::vector<float> buffer(2 * kBlock);
    while (!m_stop.load()) {
      m_mixer->Render(buffer.data(), kBlock);
      std::this_thread::sleep_for(std::chrono::microseconds(1000000LL * kBlock / m_mixer->Rate()));
    }
  }
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// The clocks of a headless run (see platform::FrameClock); never destroyed,
// as a thread may still read the time while the program ends.
platform::FrameClock& HeadlessClock(bool paced) {
  static platform::FrameClock pacedClock(true);
  static platform::FrameClock unpacedClock(false);
  return paced ? pacedClock : unpacedClock;
}

// The second start's question. Headless, nobody sees the box: the question,
// the running instance's process id and the answer go to standard error.
bool AskRestart(bool headless, pid_t holder) {
  const char* text = "既に起動しています。\n実行中のプログラムを閉じて再起動しますか？\n\nWould you like to restart the game?";
  const char* caption = "二重起動";
  int answer = CurrentHost().MessageBox(0, text, caption, MB_YESNO);
  if (headless) {
    std::string question = SjisToUtf8(text);
    for (std::size_t at; (at = question.find("\n\n")) != std::string::npos;) question.replace(at, 2, " ");
    for (char& c : question) {
      if (c == '\n') c = ' ';
    }
    const std::string running =
        holder > 0 ? "process " + std::to_string(static_cast<long>(holder)) : std::string("process unknown");
    std::fprintf(stderr, "morvane-player: %s (%s is running): %s\nmorvane-player: answer: %s\n",
                 SjisToUtf8(caption).c_str(), running.c_str(), question.c_str(), answer == IDYES ? "Yes" : "No");
  }
  return answer == IDYES;
}

// A run that ends on a failure says so on one line; a refused start adds
// why: the step or file its report line names, as the terminal reads it.
void TellFailure(const char* what) {
  const std::string& refusal = StartRefusal();
  const std::string why =
      refusal.empty() ? std::string() : ": start-up refused: " + SjisToUtf8(EscapeControlBytes(refusal));
  std::fprintf(stderr, "morvane-player: %s%s (see Report_Game.txt in the game folder)\n", what, why.c_str());
}

}  // namespace

void CatchQuitSignals() {
  // From here on SIGTERM and SIGINT are noted (the handler only sets a
  // flag), and the host and the dialogs end the run with them once they
  // are up: a start they meet goes on to its window and ends in order.
  WindowHost::CloseOnQuitSignals();
}

namespace {

// The keys a run asked for, read at once from where the command line names
// them (the current folder, as for every file it names): a run that asked
// for keys does not run without them. Only a regular file is read (a pipe
// could hold the start for ever, a device or a folder is no list of keys).
// False after its line on standard error.
bool ReadKeys(const PlayerOptions& opt, std::unique_ptr<KeyScript>& keys) {
  if (!opt.keysGiven) return true;
  auto refuse = [&](const std::string& why) {
    std::fprintf(stderr, "morvane-player: the keys %s: %s\n", opt.keysFile.c_str(), why.c_str());
    return false;
  };
  if (opt.keysFile.empty()) return refuse("an empty name");
  std::error_code ec;
  const auto path = std::filesystem::absolute(std::filesystem::path(opt.keysFile), ec);
  if (ec) return refuse(ec.message());
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return refuse(errno == ENOENT ? "no such file" : std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return refuse("is not a file");
  keys = std::make_unique<KeyScript>();
  std::string why;
  if (!keys->Load(path, &why)) return refuse(why);
  return true;
}

// The window host of the run (headless, or SDL's), installed for the whole
// program; the reset puts everything back at the end.
struct PlayerHost {
  std::unique_ptr<WindowHost> host;
  SdlWindowHost* sdl = nullptr;
  // Why SDL could not be set up (no host then).
  std::string failure;
};

void MakeHost(const PlayerOptions& opt, PlayerHost& ph) {
  if (opt.headless) {
    // No sound device and no synthesizer: the mixer runs silent.
    ::audio::SetOutputFactory({});
    ::audio::SetMidiSynthFactory({});
    // MORVANE_MIDI_LOG names a file that gets the channel messages of the
    // run's MIDI tunes; a silent device then plays them on.
    if (const char* log = std::getenv("MORVANE_MIDI_LOG"); log && *log) {
      std::shared_ptr<std::FILE> file(std::fopen(log, "w"), [](std::FILE* f) {
        if (f) std::fclose(f);
      });
      ::audio::SetOutputFactory([](std::shared_ptr<platform::audio::Mixer> mixer) {
        return std::make_unique<SilentPacedDevice>(std::move(mixer));
      });
      ::audio::SetMidiSynthFactory([file](int) { return std::make_unique<MidiLogSink>(file); });
    }
    auto h = std::make_unique<HeadlessWindowHost>();
    ScriptHeadlessAnswers(h->Boxes(), std::getenv("MORVANE_HEADLESS_ANSWERS"));
    ph.host = std::move(h);
  } else {
    auto s = std::make_unique<SdlWindowHost>(opt.assumeActive);
    if (!s->Init(&ph.failure)) return;
    ph.sdl = s.get();
    EndRunOnLostDisplay(*ph.sdl);
    ph.host = std::move(s);
  }
  SetHost(ph.host.get());
  SetWindowHost(ph.host.get());
  if (ph.sdl) {
    video::SetPresenter(ph.sdl);
    ph.sdl->EnableCapture(!opt.dumpFrameFile.empty());
  }
  InstallDialogHost(ph.host.get(), ph.sdl);
}

// Who runs, settled before anything is written: this start (it holds the
// single instance, also after ending the player that held it), or the
// player already running (this start gives way: answered No, or that
// player could not be ended).
enum class Settled { Run, GaveWay };

Settled SettleSingleInstance(SingleInstance& instance, bool headless) {
  if (instance.Acquire()) return Settled::Run;
  const pid_t holder = instance.HolderPid();
  if (!AskRestart(headless, holder)) {
    std::fprintf(stderr, "morvane-player: not started: another player is running (%s), and the question to end it was answered No\n",
                 holder > 0 ? ("process " + std::to_string(static_cast<long>(holder))).c_str() : "process unknown");
    return Settled::GaveWay;
  }
  if (instance.EndHolder(500) == SingleInstance::EndResult::Failed) {
    CurrentHost().MessageBox(0, "プログラムの終了に失敗しました。", "二重起動", MB_OK);
    if (headless) std::fprintf(stderr, "morvane-player: %s\n", SjisToUtf8("プログラムの終了に失敗しました。").c_str());
    return Settled::GaveWay;
  }
  return Settled::Run;
}

}  // namespace

int RunPlayer(int argc, char** argv) {
  std::string error;
  auto parsed = ParsePlayerOptions(argc, argv, &error);
  if (!parsed) {
    std::fprintf(stderr, "morvane-player: %s\n%s", error.c_str(), PlayerUsage());
    return ExitUsage;
  }
  const PlayerOptions& opt = *parsed;
  if (opt.help) {
    std::fputs(PlayerUsage(), stdout);
    return 0;
  }
  if (!OpenTrace(opt.traceFile)) {
    std::fprintf(stderr, "morvane-player: cannot write the trace %s\n", opt.traceFile.c_str());
    return 2;
  }
  struct TraceClose {
    ~TraceClose() { CloseTrace(); }
  } traceClose;
  if (!opt.gameFolder.empty()) {
    std::error_code ec;
    auto folder = std::filesystem::absolute(std::filesystem::path(opt.gameFolder), ec);
    struct stat st {};
    if (!ec && ::stat(folder.c_str(), &st) != 0 && errno != ENOENT && errno != ENOTDIR) {
      // There may well be a folder: say what keeps it from being reached
      // (a loop of links, a folder on the way that cannot be entered).
      std::fprintf(stderr, "morvane-player: the game folder %s: %s\n", opt.gameFolder.c_str(), std::strerror(errno));
      return ExitUsage;
    }
    if (ec || !std::filesystem::is_directory(folder, ec)) {
      std::fprintf(stderr, "morvane-player: no game folder %s\n", opt.gameFolder.c_str());
      return ExitUsage;
    }
    SetWorkRoot(folder);
  }
  if (!opt.stateHashFile.empty() && !OpenStateHashLog(opt.stateHashFile)) {
    std::fprintf(stderr, "morvane-player: cannot write %s\n", opt.stateHashFile.c_str());
    return ExitUsage;
  }
  std::unique_ptr<KeyScript> keys;
  if (!ReadKeys(opt, keys)) return ExitUsage;
  // Headless, the game runs on frame time: the same keys give the same run,
  // paced or not.
  if (opt.headless) SetClock(&HeadlessClock(!opt.unpaced));
  MarkUiThread();

  // 1.
  SetEcLogPath(0, "EC_Game.txt");

  // The window host comes before the other steps: a second start asks its
  // question in a box, and the system report names the screen.
  PlayerHost ph;
  struct HostReset {
    ~HostReset() {
      ReportUnusedUiScript();
      InstallDialogHost(nullptr, nullptr);
      video::SetPresenter(nullptr);
      SetWindowHost(nullptr);
      SetHost(nullptr);
    }
  } hostReset;
  MakeHost(opt, ph);
  SingleInstance instance("ゲーム");
  if (!ph.host) {
    // No display: the player that would run says so in its report.
    if (instance.Acquire() && ReportCreate("Report_Game.txt")) ReportPrintf("SDL : %s", ph.failure.c_str());
    std::fprintf(stderr, "morvane-player: %s; --headless runs without one\n", ph.failure.c_str());
    return ExitFailed;
  }
  WindowHost* const host = ph.host.get();
  SdlWindowHost* const sdl = ph.sdl;
  // A UI script answers the dialogs of a test run (MORVANE_UI_SCRIPT: a file, UTF-8).
  if (const char* script = std::getenv("MORVANE_UI_SCRIPT"); script && *script) {
    std::string why;
    if (!LoadUiScriptFile(script, &why)) {
      std::fprintf(stderr, "morvane-player: UI script: %s\n", why.c_str());
      return ExitUsage;
    }
  }

  // 5., settled before 2.: the report is written anew only by the player
  // that runs. A start that finds another player running asks first (its
  // lines go to standard error meanwhile): a start that gives way leaves
  // the running player's report whole.
  if (SettleSingleInstance(instance, opt.headless) == Settled::GaveWay) return ExitOtherInstance;

  // 2.
  if (!ReportCreate("Report_Game.txt")) {
    // Nothing else is done; the status says the start was refused.
    std::fprintf(stderr, "morvane-player: cannot create Report_Game.txt in the game folder\n");
    return ExitFailed;
  }
  // 3.
  ReportPrintf("App : ver %s", "992");
  WriteSystemReport();
  // A runtime folder or lock file that cannot be trusted is not used (the
  // run goes on unguarded), and a record lock another program holds on the
  // lock file leaves this instance without a name for a second start (also
  // when the lock is retaken after a restart): the report says why.
  if (!instance.Problem().empty()) ReportPrintf("Lock : %s", Utf8ToSjis(instance.Problem()).c_str());

  // 4.
  g_bTestPlay = opt.testPlay ? 1 : 0;
  g_strCmdLine = opt.testPlay ? Utf8ToSjis(opt.stageFile) : std::string();
  // The system's paths separate folders with backslashes ('/' is never a
  // trail byte of a double-byte character).
  for (char& c : g_strCmdLine) {
    if (c == '/') c = '\\';
  }

  // 6. to 8.
  if (!host->CreateMainWindow(640, 480)) {
    ReportErrorBox("ウインドウが生成出来ません！");
    return ExitFailed;
  }
  g_MainWindow.Attach(host);
  g_MainWindow.WndProc({WindowHost::MainWindowHandle, WM_CREATE, 0, 0});
  g_MainWindow.CentreOnDesktop();
  instance.PublishPid();
  InstallStageLoadPump();
  // MORVANE_SOUND_LOG names a file that gets one line "<frame> <sound>" per
  // sound effect asked for (test runs: a headless player plays none).
  std::shared_ptr<SoundLog> soundLog;
  if (const char* log = std::getenv("MORVANE_SOUND_LOG"); log && *log) soundLog = std::make_shared<SoundLog>(log);
  ::audio::SetSoundRequestSender([soundLog](std::uint32_t m, std::intptr_t w, std::intptr_t l) {
    if (soundLog && m == UM_PLAY_SE) soundLog->Add(g_SceneManager.m_nFramesRun.load(), static_cast<int>(w));
    SendMainWindowMessage(m, w, l);
  });
  if (soundLog)
    ::audio::SetDirectSoundObserver([soundLog](int n) { soundLog->Add(g_SceneManager.m_nFramesRun.load(), n); });

  if (keys) SetKeyScript(std::move(keys));
  SetFrameLimit(opt.frames);

  // What the display offers the graphics layer.
  DisplayOffer offer;
  offer.desktopDepth = host->DesktopDepth();
  offer.refreshRate = sdl ? sdl->RefreshRate() : 60;
  SetDisplayOffer(offer);

  // 9.
  if (g_bTestPlay.load()) NotifyEditorStart();

  // 10.
  if (!InitGame(ShowMode::Normal)) {
    ExitGame();
    if (g_bTestPlay.load()) NotifyEditorEnd(0);
    host->DestroyMainWindow();
    g_MainWindow.Detach();
    TellFailure("the game did not start");
    return ExitFailed;
  }

  // 11.
  g_bGameRunning = 1;
  if (!thGame.Start(GameLoop, nullptr)) {
    ReportPuts("thGame start failed");
    g_bQuit = 1;
    PostMainWindowMessage(WM_CLOSE);
  } else {
    thGame.PostWhenReady(WM_APP, 0, 0);
  }

  // 12.
  std::intptr_t code = RunUiLoop(*host);

  // 13.
  if (!opt.dumpFrameFile.empty()) {
    // A window dumps what it showed; headless, the last frame drawn.
    WriteFrameBmp(opt.dumpFrameFile, sdl ? sdl->CapturedFrame() : LastHeadlessFrame());
  }
  ExitGame();
  // The game's own result is the quit code; a run that a fatal error ended
  // says so in its status (the report holds the error). The status is
  // settled before anything else: a run that ends with a worker still
  // running leaves at once below, and must not lose it.
  const bool endedOnError = g_bQuit.load() != 0;
  const int status = endedOnError ? ExitFailed : static_cast<int>(code);
  if (endedOnError) TellFailure("the game ended on an error");
  if (g_bWorkerLeftRunning.load()) {
    // The worker still runs over the globals: the process ends here, without
    // the releases and destructors that would free them under it, and says
    // so in its status (its saves at the end were skipped).
    std::fprintf(stderr, "morvane-player: a worker did not stop; the game ended without its saves (see Report_Game.txt)\n");
    CloseTrace();
    std::fflush(nullptr);
    std::_Exit(ExitFailed);
  }
  g_MainWindow.Detach();
  SetKeyScript(nullptr);
  CloseStateHashLog();
  return status;
}

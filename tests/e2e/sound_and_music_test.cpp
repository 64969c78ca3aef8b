// Sound and music through the whole program: the stage's menus move their
// cursor with the front end's cursor sound; MIDI tunes with running status
// after meta and system-exclusive events play the same notes (the running
// player's MIDI log); in a window, MIDI tunes play on the synthesizer or the
// game goes on silent with one report line.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/audio/midi_sink.h"
#include "platform/text.h"
#include "project/system_data.h"
#include "tests/support/player_runs.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using e2e::ExpectCleanRun;
using e2e::KeyPlan;
using e2e::LoaderLog;
using e2e::LoaderLogEnv;
using e2e::SoundLoggedRun;
using e2e::SoundsIn;
using e2e::StartsWith;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;
const char* const kStage = "data/levx/Stage01.levx";

}  // namespace

// The cursor moves of the title and of a stage's pause menu sound alike:
// the front end's cursor sound, once per move, never the refusal buzz.
TEST(SoundAndMusic, TheStagesMenusPlayTheFrontEndsCursorSound) {
  testkit::ScratchDir dir;
  const fs::path title = dir / "title", pause = dir / "pause";
  e2e::CopyDemo(title);
  e2e::CopyDemo(pause);
  e2e::AtDemoRoot(pause, [&] {
    SystemData sys;
    ASSERT_TRUE(sys.Load("data\\System.dat"));
    sys.m_bSpacePause = 1;  // Space opens the pause menu in play
    std::error_code ec;
    fs::remove(pause / "data/System.dat", ec);
    ASSERT_TRUE(sys.Save("data\\System.dat"));
  });
  KeyPlan titleKeys;
  titleKeys.At(60).Press("DOWN").Press("DOWN");
  const auto results = e2e::RunAll(
      {SoundLoggedRun(title, titleKeys.Text(), 120),
       SoundLoggedRun(pause, "100 SPACE\n101\n130 DOWN\n131\n150 DOWN\n151\n170 UP\n171\n", 200, {kStage})},
      2);
  ExpectCleanRun(title, results[0]);
  ExpectCleanRun(pause, results[1]);
  const std::vector<int> titleMoves = SoundsIn(title / "sounds.txt", 60, 120);
  ASSERT_EQ(titleMoves.size(), 2u);
  EXPECT_EQ(SoundsIn(pause / "sounds.txt", 100, 100), std::vector<int>{4}) << "the pause menu did not open";
  EXPECT_EQ(SoundsIn(pause / "sounds.txt", 120, 200), (std::vector<int>{titleMoves[0], titleMoves[0], titleMoves[0]}));
  EXPECT_EQ(titleMoves[0], titleMoves[1]);
  EXPECT_EQ(titleMoves[0], 0);
}

// The title's tune as a MIDI file whose notes go on by running status, with
// a meta or system-exclusive event between them, plays the same notes as
// the file without it: the channel messages the running player sends (its
// MIDI log) are compared. The title plays for 4 s of wall-clock time.
TEST(SoundAndMusic, MidiRunningStatusGoesOnAfterMetaAndSysexEvents) {
  // A format-0 file, 96 ticks a quarter: three notes on and off, the later
  // ones by running status, `between` before each running-status run.
  auto song = [](const std::vector<std::uint8_t>& between) {
    std::vector<std::uint8_t> track;
    auto add = [&](std::initializer_list<std::uint8_t> b) { track.insert(track.end(), b); };
    auto gap = [&](std::uint8_t delta) {
      if (between.empty()) {
        track.push_back(delta);
        return;
      }
      track.push_back(delta);
      track.insert(track.end(), between.begin(), between.end());
      track.push_back(0);
    };
    add({0, 0x90, 0x3C, 0x64});
    gap(12);
    add({0x3E, 0x64, 12, 0x40, 0x64, 12, 0x80, 0x3C, 0x00});
    gap(0);
    add({0x3E, 0x00, 0, 0x40, 0x00, 12, 0xFF, 0x2F, 0x00});
    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    const auto n = static_cast<std::uint32_t>(track.size());
    file.insert(file.end(), {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)});
    file.insert(file.end(), track.begin(), track.end());
    return file;
  };
  struct Copy {
    const char* name;
    std::vector<std::uint8_t> between;
  } copies[] = {{"plain", {}},
                {"text", {0xFF, 0x01, 0x02, 'h', 'i'}},
                {"sysex", {0xF0, 0x03, 0x43, 0x10, 0xF7}}};
  testkit::ScratchDir dir;
  std::vector<e2e::Run> runs;
  for (const Copy& c : copies) {
    const fs::path root = dir / c.name;
    e2e::CopyDemo(root);
    e2e::ReplaceFile(root / "bgm/Title.mid", song(c.between));
    runs.push_back({{kPlayer, "-C", root.string(), "--headless", "--frames", "240"},
                    {e2e::RuntimeEnv(root), "MORVANE_MIDI_LOG=" + (root / "midi.txt").string()},
                    600000,
                    true});
  }
  const auto results = e2e::RunAll(runs, 3);
  std::vector<std::vector<std::string>> notes;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const fs::path root = dir / copies[i].name;
    e2e::ExpectCleanScriptedRun(root, results[i]);
    std::ifstream in(root / "midi.txt");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
      if (!l.empty() && (l[0] == '8' || l[0] == '9')) lines.push_back(l);
    notes.push_back(lines);
  }
  ASSERT_GE(notes[0].size(), 6u) << "the plain tune played no whole round";
  EXPECT_EQ(notes[0][1], "90 3E 64");
  for (std::size_t i = 1; i < notes.size(); ++i) {
    SCOPED_TRACE(copies[i].name);
    const std::size_t n = std::min(notes[0].size(), notes[i].size());
    EXPECT_GE(n, 6u);
    EXPECT_EQ(std::vector<std::string>(notes[i].begin(), notes[i].begin() + std::ptrdiff_t(n)),
              std::vector<std::string>(notes[0].begin(), notes[0].begin() + std::ptrdiff_t(n)));
  }
}

// MIDI tunes in a window: with FluidSynth and a General MIDI soundfont they
// play (no report line); with a FluidSynth that cannot be used the game goes
// on silent and the report says so once, however many tunes ask for it.
TEST(SoundAndMusic, XvfbMidiTunesPlayOnTheSynthesizerOrGiveOneReportLine) {
  if (!shelltest::ProgramExists("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  shelltest::XvfbServer x("800x600x24");
  ASSERT_TRUE(x.Ok()) << "Xvfb did not start";
  auto midiLines = [](const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& l : e2e::ReportLinesOf(root))
      if (StartsWith(l, "MIDI : ")) found.push_back(platform::SjisToUtf8(l));
    return found;
  };
  testkit::ScratchDir dir;
  std::vector<e2e::Run> runs;
  for (const char* name : {"fluidsynth", "unusable"}) {
    const fs::path root = dir / name;
    e2e::CopyDemo(root);
    std::vector<std::string> env = {e2e::RuntimeEnv(root), "SDL_AUDIODRIVER=dummy"};
    if (std::string(name) == "unusable") {
      env.push_back(std::string("LD_LIBRARY_PATH=") + MORVANE_STUB_FLUIDSYNTH_DIR);
    } else {
      for (auto& e : LoaderLogEnv(root)) env.push_back(e);
    }
    runs.push_back({{kPlayer, "-C", root.string(), "--assume-active", "--frames", "90"}, x.WindowEnv(env), 90000});
  }
  const auto results = e2e::RunAll(runs, 1);
  for (std::size_t i = 0; i < results.size(); ++i)
    EXPECT_TRUE(results[i].exited && results[i].exitCode == 0) << "run " << i << ": " << e2e::Describe(results[i]);
  const bool haveSoundFont = !platform::audio::FindSoundFont("").empty();
  const auto withSynth = midiLines(dir / "fluidsynth");
  if (haveSoundFont) {
    EXPECT_TRUE(withSynth.empty()) << withSynth.front();
    // The tunes went to FluidSynth, loaded when the music player opened it.
    EXPECT_NE(LoaderLog(dir / "fluidsynth").find("libfluidsynth.so.3"), std::string::npos);
  } else {
    ASSERT_EQ(withSynth.size(), 1u);
    EXPECT_NE(withSynth[0].find("/usr/share/sounds/sf2"), std::string::npos) << withSynth[0];
  }
  const auto unusable = midiLines(dir / "unusable");
  ASSERT_EQ(unusable.size(), 1u);
  EXPECT_NE(unusable[0].find("FluidSynth has no fluid_"), std::string::npos) << unusable[0];
  EXPECT_NE(unusable[0].find(platform::SjisToUtf8("MIDIの曲は鳴りません")), std::string::npos) << unusable[0];
}

// A stage's MIDI tune through the whole program, headless, read from the
// run's trace (--trace: the music requests the window served), its MIDI log
// (MORVANE_MIDI_LOG: every channel message the tunes send) and its report:
// a chained stage with the keep-music setting lets the tune go on, a tune
// the game stops ends every sound and resets the controllers, and a song the
// music library cannot open is refused without the built-in loader's line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "platform/fs.h"
#include "project/project_database.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using namespace roomproject;
using e2e::KeyPlan;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// A format-0 file, 96 ticks a quarter at 120 bpm (192 ticks a second), of
// the given events (delta time, then the message bytes) and an end of track
// `endDelta` ticks after the last.
struct Event {
  std::uint32_t delta;
  std::vector<std::uint8_t> bytes;
};
std::vector<std::uint8_t> Song(const std::vector<Event>& events, std::uint32_t endDelta) {
  std::vector<std::uint8_t> track;
  auto varLen = [&](std::uint32_t v) {
    std::uint8_t groups[4];
    int n = 0;
    do {
      groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
      v >>= 7;
    } while (v != 0 && n < 4);
    while (n-- > 0) track.push_back(static_cast<std::uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
  };
  for (const Event& e : events) {
    varLen(e.delta);
    track.insert(track.end(), e.bytes.begin(), e.bytes.end());
  }
  varLen(endDelta);
  track.insert(track.end(), {0xFF, 0x2F, 0x00});
  std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
  const auto n = static_cast<std::uint32_t>(track.size());
  file.insert(file.end(), {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)});
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

// The project of WriteProject with its music 1 read from "bgm\Tune.mid"
// (`tune`, when given, written there).
void UseMidiMusic(const fs::path& root, const std::vector<std::uint8_t>& tune) {
  e2e::ChangeProjectDatabase(root, [](ProjectDatabase& db) {
    db.m_vecBgm.At(1).m_strFile = "bgm\\Tune.mid";
    db.m_vecBgm.At(1).m_nVolume = 100;
  });
  if (!tune.empty()) testkit::WriteFile(root / "bgm" / "Tune.mid", tune);
}

// A stage of music 1, not looped, without captions.
StageRecord TuneStage(int heroX, int keep) {
  StageRecord st = Room(20, heroX);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  st.m_nClearCaption = 0;
  st.m_nBgm = 1;
  st.m_nBgmOption = 0;
  st.m_nBgmKeep = keep;
  return st;
}

// The lines of a MIDI log.
std::vector<std::string> MidiLog(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) lines.push_back(l);
  return lines;
}

// What ends every sound: on each channel reset all controllers (79), then
// all sound off (78).
std::vector<std::string> SoundOffBlock() {
  std::vector<std::string> block;
  char line[16];
  for (int ch = 0; ch < 16; ++ch) {
    for (int cc : {0x79, 0x78}) {
      std::snprintf(line, sizeof line, "%02X %02X 00", 0xB0 | ch, cc);
      block.push_back(line);
    }
  }
  return block;
}

bool IsNoteOn(const std::string& l) { return l.size() == 8 && l[0] == '9' && l.substr(6) != "00"; }

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

}  // namespace

// Keep-1 clears at once into Keep-2 (a story chain: new game, the map's
// point); both play music 1 with the keep-music setting. The chained stage
// keeps the stage scene, and with it the music it knows is playing: the tune
// is asked for once and goes on, its notes in order, never from its start
// again. A stage test played again starts the scene's progress afresh and
// asks for its music each time.
TEST(SoundAndMusic, AChainedStageWithKeepMusicLetsTheTuneGoOn) {
  // 80 notes, each a key higher, one every 20 ticks (about 0.1 s).
  std::vector<Event> notes;
  for (int i = 0; i < 80; ++i) {
    const auto key = static_cast<std::uint8_t>(30 + i);
    notes.push_back({i == 0 ? 0u : 10u, {0x90, key, 0x64}});
    notes.push_back({10, {0x80, key, 0x00}});
  }
  const auto tune = Song(notes, 10);
  auto write = [&](const fs::path& root) {
    WriteProject(root, {{1, "Keep-1.levx"}});
    UseMidiMusic(root, tune);
    StageRecord one = TuneStage(5, 1);
    one.m_nEndMode = 1;
    AddGoal(one, 5, {ItemCmd(kItemStageClear, ClearToNext(0))});
    SaveStage(root, one, "data\\levx\\Keep-1.levx_001");
    SaveStage(root, TuneStage(3, 1), "data\\levx\\Keep-2.levx_001");
  };
  testkit::ScratchDir dir;
  const fs::path chain = dir / "chain", test = dir / "test";
  write(chain);
  write(test);
  // The chain on the wall clock, so that the tune plays while the stages go by.
  KeyPlan plan;
  plan.At(60).Press("Z", 40).Press("Z");
  plan.At(200).Press("RIGHT").Press("Z").Press("UP").Press("Z");
  e2e::Run chainRun = e2e::TracedRun(kPlayer, chain, plan.Text(), 480, {},
                                     {"MORVANE_MIDI_LOG=" + (chain / "midi.txt").string()}, true);
  e2e::Run testRun = e2e::TracedRun(kPlayer, test, "", 400, {"data/levx/Keep-1.levx"});
  const auto results = e2e::RunAll({chainRun, testRun}, 2);
  e2e::ExpectCleanRun(chain, results[0]);
  e2e::ExpectCleanRun(test, results[1]);

  struct Row {
    const char* name;
    fs::path root;
    std::vector<std::string> stages;  // the stage files set up, in order
    bool requestEach;                 // every set-up asks for music 1
  } rows[] = {{"story chain", chain, {"Keep-1", "Keep-2"}, false}, {"stage test", test, {"Keep-1", "Keep-1"}, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> order;
    int setups = 0, requests = 0;
    for (const auto& l : TraceLines(row.root / "trace.txt")) {
      if (l.rfind("setup ", 0) == 0) {
        if (setups < static_cast<int>(row.stages.size())) {
          EXPECT_NE(l.find(row.stages[static_cast<std::size_t>(setups)]), std::string::npos) << l;
        }
        ++setups;
        order.push_back(l.substr(0, l.find(" frame=")));
      } else if (l.rfind("bgm 6 ", 0) == 0) {
        EXPECT_EQ(l, "bgm 6 1 0");
        ++requests;
        order.push_back(l);
      }
    }
    ASSERT_GE(setups, 2) << Joined(order);
    EXPECT_EQ(requests, row.requestEach ? setups : 1) << Joined(order);
  }

  // The tune's notes in the order written, none twice.
  std::vector<std::string> played;
  for (const auto& l : MidiLog(chain / "midi.txt"))
    if (IsNoteOn(l)) played.push_back(l);
  ASSERT_GE(played.size(), 3u) << "the tune was not heard";
  for (std::size_t i = 0; i < played.size() && i < 80; ++i) {
    char want[16];
    std::snprintf(want, sizeof want, "90 %02X 64", 30 + static_cast<int>(i));
    ASSERT_EQ(played[i], want) << "note " << i << " (the tune started over?)";
  }
}

// Music 1 holds a note with the sustain pedal; a second into the stage the
// hero's flow asks for music 0. The stop resets every channel's controllers
// and ends every sound (what only "all notes off" did before, which left the
// held note sounding), and the tune sends nothing after it.
TEST(SoundAndMusic, AStoppedTuneEndsEverySoundAndLetsThePedalUp) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "stop";
  WriteProject(root);
  UseMidiMusic(root, Song({{0, {0xC0, 19}},
                           {0, {0xB0, 0x40, 0x7F}},
                           {0, {0x90, 0x3C, 0x64}},
                           {38, {0x80, 0x3C, 0x00}}},
                          192 * 20));
  StageRecord st = TuneStage(5, 0);
  HeroOf(st).m_vecFlows.push_back(
      Flow(kTrigAlways, {Cmd(kWait, {}, "", 10), Cmd(kPlayBgm, {0, 0}), EndThisFlow()}));
  SaveStage(root, st, "data\\levx\\Stop.levx_001");
  const e2e::Run run = e2e::TracedRun(kPlayer, root, "", 150, {"data/levx/Stop.levx"},
                                      {"MORVANE_MIDI_LOG=" + (root / "midi.txt").string()}, true);
  const auto result = shelltest::RunProcess(run.args, run.env, run.timeoutMs);
  e2e::ExpectCleanRun(root, result);
  EXPECT_EQ(Starting(TraceLines(root / "trace.txt"), "bgm 6 "), (std::vector<std::string>{"bgm 6 1 0", "bgm 6 0 0"}));

  const auto log = MidiLog(root / "midi.txt");
  const std::vector<std::string> tune = {"C0 13 00", "B0 40 7F", "90 3C 64", "80 3C 00"};
  auto at = std::search(log.begin(), log.end(), tune.begin(), tune.end());
  ASSERT_NE(at, log.end()) << "the tune was not played whole before the stop\n" << Joined(log);
  const std::vector<std::string> after(at + static_cast<std::ptrdiff_t>(tune.size()), log.end());
  const auto block = SoundOffBlock();
  ASSERT_GE(after.size(), block.size()) << Joined(log);
  EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(block.size())), block);
  EXPECT_TRUE(std::none_of(after.begin(), after.end(), IsNoteOn)) << Joined(after);
}

// A stage's song that cannot be played, with the music library (a run with
// the MIDI log has it) or without it (the built-in player). The library
// only refuses it; the built-in player's loader writes its line.
TEST(SoundAndMusic, ASongTheMusicLibraryCannotOpenWritesNoLoaderLine) {
  struct Row {
    const char* name;
    bool library;
    std::vector<std::uint8_t> file;  // none: no file at all
    std::string line;                // the report's "Midi" line, or none
  } rows[] = {
      {"library, no file", true, {}, ""},
      {"library, not a MIDI file", true, {'R', 'I', 'F', 'F', 0, 0, 0, 0}, ""},
      {"built-in player, no file", false, {}, "Midi bgm\\Tune.mid Create ファイルが開けません"},
      {"built-in player, not a MIDI file", false, {'R', 'I', 'F', 'F', 0, 0, 0, 0},
       "Midi bgm\\Tune.mid Init 標準MIDIでない(4)"},
  };
  testkit::ScratchDir dir;
  std::vector<e2e::Run> runs;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const fs::path root = dir / std::to_string(i);
    WriteProject(root);
    UseMidiMusic(root, rows[i].file);
    SaveStage(root, TuneStage(5, 0), "data\\levx\\Song.levx_001");
    std::vector<std::string> env;
    if (rows[i].library) env.push_back("MORVANE_MIDI_LOG=" + (root / "midi.txt").string());
    runs.push_back(e2e::TracedRun(kPlayer, root, "", 30, {"data/levx/Song.levx"}, env));
  }
  const auto results = e2e::RunAll(runs, 4);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    const fs::path root = dir / std::to_string(i);
    e2e::ExpectCleanRun(root, results[i]);
    EXPECT_EQ(Starting(TraceLines(root / "trace.txt"), "bgm 6 "), std::vector<std::string>{"bgm 6 1 0"});
    const auto midiLines = Starting(e2e::ReportLinesOf(root), "Midi ");
    EXPECT_EQ(midiLines, rows[i].line.empty() ? std::vector<std::string>{} : std::vector<std::string>{rows[i].line});
  }
}

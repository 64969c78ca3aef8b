// MIDI playback: the sequencer's timing through a recording sink, looping,
// pause, stop, the built-in player's states, the library's volume, and one
// real render through FluidSynth.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "audio/audio_output.h"
#include "audio/ggs_midi.h"
#include "audio/midi_sequencer.h"
#include "audio/midi_stream.h"
#include "audio/smf_file.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/audio_manual_device.h"
#include "tests/support/testkit.h"

using namespace testkit::audio;
namespace pa = platform::audio;

namespace {

constexpr int kRate = pa::kMixerRate;

std::vector<std::uint8_t> ImageOf(testkit::ScratchDir& dir, const std::vector<std::uint8_t>& smf) {
  testkit::WriteFile(dir / "s.mid", smf);
  cSmfFile f("s.mid");
  EXPECT_TRUE(f.HasImage());
  return f.Image();
}

// The events the sink received, without the sound-off marks.
std::vector<MidiRecord> Events(const std::vector<MidiRecord>& rec) {
  std::vector<MidiRecord> out;
  for (const auto& r : rec)
    if (r.bytes != std::vector<std::uint8_t>{0}) out.push_back(r);
  return out;
}

struct Player {
  std::shared_ptr<pa::Mixer> mixer = std::make_shared<pa::Mixer>();
  std::vector<MidiRecord> rec;
  audio::MidiSequencer seq{mixer, std::make_unique<RecordingSink>(&rec)};
  // Renders in uneven pieces, so timing cannot depend on the block size.
  void Render(int frames) {
    while (frames > 0) {
      const int n = std::min(frames, 777);
      testkit::audio::RenderFrames(*mixer, n);
      frames -= n;
    }
  }
};

}  // namespace

TEST(MidiSequencer, EventsFallOnTheirSampleAcrossTempoChanges) {
  testkit::ScratchDir dir;
  // 480 ticks per quarter: 120 bpm to tick 960, then 240 bpm to 1440, then 60 bpm.
  SmfTrack t0, t1, t2;
  t0.Tempo(0, 500000).Tempo(960, 250000).Tempo(480, 1000000).End(960);
  t1.NoteOn(0, 0, 60, 100).NoteOn(480, 0, 62, 100).NoteOn(480, 0, 64, 100).NoteOn(240, 0, 65, 100)
      .NoteOn(240, 0, 67, 100).NoteOn(480, 0, 69, 100).End(0);
  t2.Delta(100).Bytes({0xC1, 7}).NoteOn(900, 1, 40, 80).NoteOn(500, 1, 41, 80).End(7);
  struct Expect {
    std::uint32_t tick;
    std::uint8_t status;
    std::uint8_t data1;
  };
  const std::vector<Expect> expected = {{0, 0x90, 60},   {100, 0xC1, 7},  {480, 0x90, 62},  {960, 0x90, 64},
                                        {1000, 0x91, 40}, {1200, 0x90, 65}, {1440, 0x90, 67}, {1500, 0x91, 41},
                                        {1920, 0x90, 69}};
  auto seconds = [](std::uint32_t tick) {
    double s = std::min(tick, 960u) * (0.5 / 480);
    if (tick > 960) s += (std::min(tick, 1440u) - 960) * (0.25 / 480);
    if (tick > 1440) s += (tick - 1440) * (1.0 / 480);
    return s;
  };
  for (int format : {0, 1}) {
    SCOPED_TRACE(format);
    std::vector<std::uint8_t> smf;
    if (format == 1) {
      smf = Smf(1, 480, {t0, t1, t2});
    } else {
      // The same song written as one track by hand.
      SmfTrack one;
      one.Tempo(0, 500000).NoteOn(0, 0, 60, 100).Delta(100).Bytes({0xC1, 7}).NoteOn(380, 0, 62, 100)
          .Tempo(480, 250000).NoteOn(0, 0, 64, 100).NoteOn(40, 1, 40, 80).NoteOn(200, 0, 65, 100)
          .Tempo(240, 1000000).NoteOn(0, 0, 67, 100).NoteOn(60, 1, 41, 80).NoteOn(420, 0, 69, 100).End(480);
      smf = Smf(0, 480, {one});
    }
    Player p;
    p.seq.Load(ImageOf(dir, smf));
    p.seq.Start(false);
    p.Render(5 * kRate);
    auto ev = Events(p.rec);
    ASSERT_EQ(ev.size(), expected.size());
    for (std::size_t i = 0; i < ev.size(); ++i) {
      EXPECT_EQ(ev[i].bytes[0], expected[i].status) << i;
      EXPECT_EQ(ev[i].bytes[1], expected[i].data1) << i;
      const double want = seconds(expected[i].tick) * kRate;
      EXPECT_LE(std::fabs(static_cast<double>(ev[i].sample) - want), 1.0) << "event " << i;
    }
    // The song ends at tick 2400 (3.25 s): stopped, the end marker never sent.
    for (const auto& r : p.rec) EXPECT_NE(r.bytes[0], 0xFF);
    EXPECT_EQ(p.rec.back().bytes, std::vector<std::uint8_t>{0});
    EXPECT_EQ(p.rec.back().sample, static_cast<std::uint64_t>(3.25 * kRate));
  }
}

TEST(MidiSequencer, SmpteDivisionCountsTicksPerSecond) {
  testkit::ScratchDir dir;
  SmfTrack t;
  t.NoteOn(500, 0, 60, 100).End(500);
  Player p;
  p.seq.Load(ImageOf(dir, Smf(0, 0xE728, {t})));  // 25 frames of 40 ticks: 1000 ticks a second
  p.seq.Start(false);
  p.Render(kRate * 2);
  auto ev = Events(p.rec);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].sample, static_cast<std::uint64_t>(kRate / 2));
}

TEST(MidiSequencer, LoopRestartsAtTheLatestTrackEnd) {
  testkit::ScratchDir dir;
  SmfTrack a, b;
  a.NoteOn(0, 0, 60, 100).End(240);        // ends at 0.25 s
  b.Tempo(0, 500000).NoteOn(240, 0, 62, 100).End(720);  // ends at tick 960 = 1 s
  Player p;
  p.seq.Load(ImageOf(dir, Smf(1, 480, {a, b})));
  p.seq.Start(true);
  p.Render(kRate * 2 + 100);
  auto ev = Events(p.rec);
  ASSERT_EQ(ev.size(), 5u);
  const std::uint64_t want[] = {0, kRate / 4, kRate, kRate + kRate / 4, 2 * kRate};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(ev[i].sample, want[i]) << i;
}

TEST(MidiSequencer, PauseKeepsThePositionAndStopRewinds) {
  testkit::ScratchDir dir;
  SmfTrack t;
  for (int n = 0; n < 4; ++n) t.NoteOn(n == 0 ? 0 : 480, 0, 60 + n, 100);
  t.End(480);
  Player p;
  p.seq.Load(ImageOf(dir, Smf(0, 480, {t})));  // a note every 0.5 s
  p.seq.Start(false);
  p.Render(30000);
  p.seq.Pause();
  p.Render(10000);
  EXPECT_EQ(Events(p.rec).size(), 2u);  // nothing while paused
  p.seq.Start(false);
  p.Render(50000);
  auto ev = Events(p.rec);
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[2].bytes[1], 62);  // nothing lost, nothing repeated
  EXPECT_EQ(ev[2].sample, 48000u + 10000u);
  EXPECT_EQ(ev[3].sample, 72000u + 10000u);
  // Stop, then start again: from the first note at once.
  p.seq.Stop();
  const std::uint64_t before = 90000;
  p.seq.Start(false);
  p.Render(100);
  ev = Events(p.rec);
  ASSERT_EQ(ev.size(), 5u);
  EXPECT_EQ(ev[4].bytes[1], 60);
  EXPECT_EQ(ev[4].sample, before);
}

TEST(MidiSequencer, SysexIsPassedBareAndOversizedOnesSkipped) {
  testkit::ScratchDir dir;
  SmfTrack t;
  t.Delta(0).Bytes({0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
  std::vector<std::uint8_t> big = {0xF0};
  auto len = VarLen(30000);
  big.insert(big.end(), len.begin(), len.end());
  big.insert(big.end(), 29999, 0x11);
  big.push_back(0xF7);
  t.Delta(0).Raw(big).NoteOn(10, 0, 60, 1).End(0);
  Player p;
  p.seq.Load(ImageOf(dir, Smf(0, 96, {t})));
  p.seq.Start(false);
  p.Render(kRate);
  auto ev = Events(p.rec);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].bytes, (std::vector<std::uint8_t>{0xF0, 0x7E, 0x7F, 0x09, 0x01}));
  EXPECT_EQ(ev[1].bytes[0], 0x90);  // the song went on after the big message
}

// Running status belongs to channel messages: a meta or system-exclusive
// event between two notes leaves it, so the note after it plays as it
// would without that event.
TEST(MidiSequencer, RunningStatusGoesOnAfterMetaAndSysexEvents) {
  testkit::ScratchDir dir;
  auto notes = [](const std::vector<MidiRecord>& rec) {
    std::vector<MidiRecord> out;
    for (const auto& r : Events(rec))
      if (!r.bytes.empty() && r.bytes[0] >= 0x80 && r.bytes[0] < 0xF0) out.push_back(r);
    return out;
  };
  auto play = [&](const SmfTrack& t) {
    Player p;
    p.seq.Load(ImageOf(dir, Smf(0, 96, {t})));
    p.seq.Start(false);
    p.Render(kRate);
    return p.rec;
  };
  // Without anything between the notes: note-ons and note-offs by running status.
  SmfTrack plain;
  plain.NoteOn(0, 0, 60, 100).Delta(48).Bytes({62, 100}).NoteOff(48, 0, 60).Delta(0).Bytes({62, 0}).End(0);
  const auto reference = play(plain);
  ASSERT_EQ(notes(reference).size(), 4u);
  EXPECT_EQ(notes(reference)[1].bytes, (std::vector<std::uint8_t>{0x90, 62, 100}));

  struct Case {
    const char* name;
    std::vector<std::uint8_t> between;
  } cases[] = {
      {"text", {0xFF, 0x01, 0x02, 'h', 'i'}},
      {"marker of length 0", {0xFF, 0x06, 0x00}},
      {"system exclusive", {0xF0, 0x03, 0x43, 0x10, 0xF7}},
      {"system exclusive continued", {0xF7, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmfTrack t;
    t.NoteOn(0, 0, 60, 100).Delta(48).Raw(c.between).Delta(0).Bytes({62, 100});
    t.NoteOff(48, 0, 60).Delta(0).Raw(c.between).Delta(0).Bytes({62, 0}).End(0);
    const auto played = notes(play(t));
    ASSERT_EQ(played.size(), notes(reference).size());
    for (std::size_t i = 0; i < played.size(); ++i) {
      EXPECT_EQ(played[i].bytes, notes(reference)[i].bytes) << i;
      EXPECT_EQ(played[i].sample, notes(reference)[i].sample) << i;
    }
  }
}

TEST(MidiSequencer, SongWithoutLengthPlaysOnceEvenWhenLooping) {
  testkit::ScratchDir dir;
  SmfTrack t;
  t.NoteOn(0, 0, 60, 100).End(0);
  Player p;
  p.seq.Load(ImageOf(dir, Smf(0, 96, {t})));
  p.seq.Start(true);
  p.Render(1000);
  EXPECT_EQ(Events(p.rec).size(), 1u);
  p.Render(kRate);
  EXPECT_EQ(Events(p.rec).size(), 1u);  // stopped after it
}

TEST(MidiStream, PlaysPausesAndStopsAsItsStatesSay) {
  testkit::ScratchDir dir;
  SmfTrack t;
  t.NoteOn(0, 0, 60, 100).End(96);  // a note, then 0.5 s to the song's end
  testkit::WriteFile(dir / "Song.mid", Smf(0, 96, {t}));
  std::vector<MidiRecord> rec;
  auto render = [](int frames) { RenderFrames(*audio::SharedMixer(), frames); };
  {
    cMidiStream s("Song.mid", std::make_unique<RecordingSink>(&rec));
    ASSERT_TRUE(s.HasImage());
    s.Stop(true);  // pause only while playing: it stays stopped
    render(1000);
    EXPECT_TRUE(Events(rec).empty()) << "opened stopped";
    s.Restart(true);
    render(kRate * 3 / 4);
    EXPECT_EQ(Events(rec).size(), 2u) << "looping: at 0 s and 0.5 s";
    s.Stop(true);
    render(kRate);
    EXPECT_EQ(Events(rec).size(), 2u) << "paused";
    s.Restart(false);  // goes on from 0.75 s and ends at 1 s, not looping now
    render(kRate);
    EXPECT_EQ(Events(rec).size(), 2u);
    s.Restart(false);  // stopped at the end: from the start
    render(100);
    EXPECT_EQ(Events(rec).size(), 3u);
    s.Stop(false);
    s.Restart(false);  // stopped by hand: from the start again
    render(100);
    EXPECT_EQ(Events(rec).size(), 4u);
  }

  // A file without an image gives a player that does nothing.
  cMidiStream none("none.mid");
  EXPECT_FALSE(none.HasImage());
  none.Restart(true);

  // The players of the manager check the extension exactly; each plays
  // through a synthesizer it asks for.
  rec.clear();
  audio::SetMidiSynthFactory([&rec](int) { return std::make_unique<RecordingSink>(&rec); });
  MidiStreamPlayers players;
  players.Resize(1);
  testkit::WriteFile(dir / "Upper.MID", Smf(0, 96, {t}));
  EXPECT_FALSE(players.Play(0, "Upper.MID", false));
  EXPECT_TRUE(players.Play(0, "Song.mid", true));
  render(100);
  EXPECT_EQ(Events(rec).size(), 1u);
  players.StopAll(true);
  render(kRate);
  EXPECT_EQ(Events(rec).size(), 1u) << "paused";
  players.Clear();
  testkit::audio::RestoreAudioDefaults();
}

// No soundfont: one report line naming the folders searched, and MIDI
// tunes go on silently through the built-in player.
TEST(MidiSynth, MissingSoundFontIsReportedOnceAndTheGameGoesOn) {
  testkit::ScratchDir dir;
  testkit::audio::RestoreAudioDefaults();
  const std::string fonts = (dir / "sf2/GM.sf2").string() + ":" + (dir / "more/GM.sf2").string();
  setenv("MORVANE_TEST_SOUNDFONTS", fonts.c_str(), 1);
  testkit::WriteText(dir / "Report_Game.txt", "");
  EXPECT_EQ(audio::OpenMidiSynth(), nullptr);
  cGgsMidi library;
  EXPECT_FALSE(library.Open(false));  // the library stand-in is absent without a synthesizer
  SmfTrack t;
  t.NoteOn(0, 0, 60, 100).End(96);
  testkit::WriteFile(dir / "Song.mid", Smf(0, 96, {t}));
  MidiStreamPlayers players;
  players.Resize(1);
  EXPECT_TRUE(players.Play(0, "Song.mid", true));
  players.Clear();
  const std::string folders = (dir / "sf2").string() + ", " + (dir / "more").string();
  EXPECT_EQ(testkit::ReportLines(),
            std::vector<std::string>{"MIDI : サウンドフォントが見つかりません（" + folders +
                                     " を探しました）。MIDIの曲は鳴りません"});
  unsetenv("MORVANE_TEST_SOUNDFONTS");
  testkit::audio::RestoreAudioDefaults();
}

TEST(MidiLibrary, MasterVolumeFromSlotVolume) {
  EXPECT_EQ(cGgsMidi::MasterVolumeFor(100), 0);
  EXPECT_EQ(cGgsMidi::MasterVolumeFor(50), -64);
  EXPECT_EQ(cGgsMidi::MasterVolumeFor(0), -127);
}

TEST(FluidSynth, RendersANoteWithTheInstalledSoundFont) {
  const std::string sf = pa::FindSoundFont();
  if (sf.empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
  std::string error;
  auto synth = pa::OpenFluidSynth(kRate, sf, &error);
  ASSERT_TRUE(synth) << error;
  testkit::ScratchDir dir;
  SmfTrack t;
  t.Delta(0).Bytes({0xC0, 0}).NoteOn(0, 0, 69, 120).NoteOff(480, 0, 69).End(0);
  auto mixer = std::make_shared<pa::Mixer>();
  audio::MidiSequencer seq(mixer, std::move(synth));
  seq.Load(ImageOf(dir, Smf(0, 480, {t})));
  seq.Start(false);
  auto out = testkit::audio::RenderFrames(*mixer, kRate / 4);
  EXPECT_GT(Rms(out, 0, kRate / 4), 0.001);
}

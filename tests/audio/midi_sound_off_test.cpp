// A MIDI tune that stops really stops: through the music manager and the
// synthesizer the player uses (FluidSynth with the installed General MIDI
// soundfont), a tune whose sustain pedal holds its notes is silent once it
// is stopped, paused or replaced, a second tune's released note dies away,
// and a looping tune's held notes do not carry into its next round.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "audio/audio_output.h"
#include "audio/bgm.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/audio_manual_device.h"
#include "tests/support/testkit.h"

using namespace testkit::audio;
namespace pa = platform::audio;
namespace fs = std::filesystem;

namespace {

constexpr int kRate = pa::kMixerRate;
// 480 ticks a quarter at 120 bpm: 960 ticks a second.
constexpr std::uint32_t kTicksPerSecond = 960;
constexpr std::uint32_t Ticks(double seconds) { return static_cast<std::uint32_t>(seconds * kTicksPerSecond); }

// An organ (it sounds as long as its key or the pedal holds it) on channel 0.
SmfTrack Organ() {
  SmfTrack t;
  t.Delta(0).Bytes({0xC0, 19});
  return t;
}

// The pedal down, a chord, the keys let go at 0.2 s: the pedal holds the
// chord until the song ends 20 s later.
std::vector<std::uint8_t> HeldChord() {
  SmfTrack t = Organ();
  t.Delta(0).Bytes({0xB0, 64, 127}).NoteOn(0, 0, 60, 110).NoteOn(0, 0, 64, 110);
  t.NoteOff(Ticks(0.2), 0, 60).NoteOff(0, 0, 64).End(Ticks(19.8));
  return Smf(0, 480, {t});
}

// One note played for a quarter of a second, without the pedal.
std::vector<std::uint8_t> ReleasedNote() {
  SmfTrack t = Organ();
  t.NoteOn(0, 0, 67, 110).NoteOff(Ticks(0.25), 0, 67).End(Ticks(19.75));
  return Smf(0, 480, {t});
}

// A second of silence, then in its last fifth the pedal down and a note let
// go at once: looping, the next round starts with the pedal still held.
std::vector<std::uint8_t> HeldAtTheEnd() {
  SmfTrack t = Organ();
  t.Delta(Ticks(0.8)).Bytes({0xB0, 64, 127}).NoteOn(0, 0, 62, 110).NoteOff(Ticks(0.1), 0, 62).End(Ticks(0.1));
  return Smf(0, 480, {t});
}

class MidiSoundOff : public ::testing::Test {
 protected:
  void SetUp() override {
    if (pa::FindSoundFont().empty()) GTEST_SKIP() << "no General MIDI soundfont installed";
    RestoreAudioDefaults();  // the player's own synthesizer
    fs::create_directories(m_dir / "bgm");
    testkit::WriteFile(m_dir / "bgm/Held.mid", HeldChord());
    testkit::WriteFile(m_dir / "bgm/Released.mid", ReleasedNote());
    testkit::WriteFile(m_dir / "bgm/Looped.mid", HeldAtTheEnd());
    // An Ogg tune of silence: what is heard after it starts is the MIDI tune's.
    ASSERT_TRUE(WriteOggSine(m_dir / "bgm/Quiet.ogg", 2.0, 48000, 2, 440.0, 0.0));
    FillDefaultBgmTables(m_ogg, m_midi);
    ASSERT_TRUE(m_bgm.Init(1, m_ogg.data(), m_midi.data(), kBgmSlotCount, false));
  }
  void TearDown() override {
    m_bgm.Release();
    RestoreAudioDefaults();
  }
  std::vector<float> Render(double seconds) {
    return RenderFrames(*audio::SharedMixer(), static_cast<int>(seconds * kRate));
  }
  static double Level(const std::vector<float>& out, double from, double to) {
    return Rms(out, static_cast<std::size_t>(from * kRate), static_cast<std::size_t>((to - from) * kRate));
  }
  // Plays a file in the stage's slot, as the stage's music requests do.
  void PlayStageMusic(const std::string& file, bool loop) {
    ASSERT_EQ(m_bgm.SetSlotFile(6, file, 100), 1);
    ASSERT_TRUE(m_bgm.Play(0, 6, loop, false, true));
  }

  testkit::ScratchDir m_dir;
  BgmNameTable m_ogg, m_midi;
  cBgm m_bgm;
};

}  // namespace

// The held chord sounds at the level of the tune for as long as it is left
// alone; every way the program ends it leaves silence from 0.1 s on.
TEST_F(MidiSoundOff, AHeldChordIsSilentOnceTheTuneIsStoppedPausedOrReplaced) {
  struct Way {
    const char* name;
    std::function<void(cBgm&)> end;
  } ways[] = {
      {"stopped", [](cBgm& b) { b.StopAll(); }},
      {"an Ogg tune in its place (stopped)",
       [](cBgm& b) {
         ASSERT_EQ(b.SetSlotFile(0, "bgm\\Quiet.ogg", 100), 1);
         ASSERT_TRUE(b.Play(0, 0, true, false, false));
       }},
      {"an Ogg tune of an undecided slot in its place (paused)",
       [](cBgm& b) {
         ASSERT_EQ(b.SetSlotFile(1, "bgm\\Quiet.Ogg", 100), 0);
         ASSERT_TRUE(b.Play(0, 1, true, true, false));
       }},
      {"a tune that cannot play in its place",
       [](cBgm& b) {
         ASSERT_EQ(b.SetSlotFile(2, "bgm\\Missing.mid", 100), 1);
         ASSERT_FALSE(b.Play(0, 2, true, false, false));
       }},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    PlayStageMusic("bgm\\Held.mid", false);
    const double held = Level(Render(1.0), 0.5, 1.0);
    ASSERT_GT(held, 0.002) << "the chord is heard while the pedal holds it";
    w.end(m_bgm);
    const auto after = Render(5.0);
    EXPECT_LT(Level(after, 0.1, 0.6), held / 1000) << "level of the held chord " << held;
    EXPECT_LT(Level(after, 4.5, 5.0), held / 1000);
  }
}

// A new tune after one with the pedal down: its note ends when it is let go.
TEST_F(MidiSoundOff, ASecondTunesReleasedNoteDiesAwayAfterTheChange) {
  PlayStageMusic("bgm\\Held.mid", false);
  const double held = Level(Render(1.0), 0.5, 1.0);
  ASSERT_GT(held, 0.002);
  PlayStageMusic("bgm\\Released.mid", false);
  const auto out = Render(5.0);
  const double note = Level(out, 0.05, 0.2);
  EXPECT_GT(note, held / 4) << "the second tune's note is heard";
  // Let go at 0.25 s: its release and echo have died away a second later.
  EXPECT_LT(Level(out, 1.25, 1.75), note / 50) << "level of the note while held " << note;
  EXPECT_LT(Level(out, 4.5, 5.0), note / 1000);
}

// The song's own end ends its sounds and lets the pedal up: the note the
// pedal held at the end of one round is not heard through the next.
TEST_F(MidiSoundOff, ALoopingTunesHeldNoteEndsWithItsRound) {
  PlayStageMusic("bgm\\Looped.mid", true);
  const auto out = Render(2.5);
  const double held = Level(out, 0.82, 0.98);
  ASSERT_GT(held, 0.002) << "the note held at the end of the round";
  EXPECT_LT(Level(out, 1.3, 1.75), held / 20) << "the next round's silence";
  EXPECT_GT(Level(out, 1.82, 1.98), held / 2) << "the next round's own note";
}

// The music manager: slot files and their types, Ogg playback with loops and
// volumes, the fall-back from a damaged Ogg to its MIDI file, the choice
// between the MIDI library and the built-in player, and start-up failures.
#include <gtest/gtest.h>

#include <climits>

#include <cmath>
#include <cstdlib>
#include <filesystem>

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

std::vector<std::uint8_t> SongBytes() {
  SmfTrack t;
  t.NoteOn(0, 0, 60, 100).NoteOff(480, 0, 60).End(0);
  return Smf(0, 480, {t});
}

class BgmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_dir / "bgm");
    UseLibrary(true);
    FillDefaultBgmTables(m_ogg, m_midi);
  }
  void TearDown() override {
    m_bgm.Release();
    testkit::audio::RestoreAudioDefaults();
  }
  // The MIDI library is present when a synthesizer can be made: here a
  // recording one, sounding at m_synthLevel.
  void UseLibrary(bool present) {
    if (present) {
      audio::SetMidiSynthFactory([this](int) { return std::make_unique<RecordingSink>(&m_rec, m_synthLevel); });
    } else {
      audio::SetMidiSynthFactory({});
    }
  }
  void Init() { ASSERT_TRUE(m_bgm.Init(1, m_ogg.data(), m_midi.data(), kBgmSlotCount, false)); }
  // One second of a 440 Hz sine at 44100 Hz, amplitude 0.5.
  void CopyOgg(const std::string& name) { ASSERT_TRUE(WriteOggSine(m_dir / name, 1.0, 44100, 1, 440.0, 0.5)); }
  std::vector<float> Render(int frames) { return testkit::audio::RenderFrames(*audio::SharedMixer(), frames); }
  std::size_t Notes() const {
    std::size_t n = 0;
    for (const auto& r : m_rec) n += (r.bytes[0] & 0xF0) == 0x90;
    return n;
  }

  testkit::ScratchDir m_dir;
  BgmNameTable m_ogg, m_midi;
  cBgm m_bgm;
  std::vector<MidiRecord> m_rec;
  float m_synthLevel = 0.0f;
};

}  // namespace

TEST_F(BgmTest, SlotFileTypeComesFromTheExtension) {
  EXPECT_EQ(m_bgm.SetSlotFile(0, "bgm\\x.ogg", 50), 1);  // not initialised: nothing
  EXPECT_EQ(m_ogg[0].file, "bgm\\Title.ogg");
  Init();
  struct Case {
    std::string file;
    int result;
    std::string ogg, midi;
    std::int32_t oggVolume, midiVolume;
  };
  for (const Case& c : std::vector<Case>{
           {"bgm\\Boss.MID", 1, "bgm\\WorldMap.ogg", "bgm\\Boss.mid", 0, 80},
           {"bgm\\Boss.mid", 1, "bgm\\WorldMap.ogg", "bgm\\Boss.mid", 0, 80},
           {"bgm\\Boss.OGG", 1, "bgm\\Boss.OGG", "bgm\\WorldMap.mid", 80, 100},
           {"bgm\\Boss.Ogg", 0, "bgm\\Boss.Ogg", "bgm\\Boss.Ogg", 80, 80},
           {"bgm\\Boss.Mid", 0, "bgm\\Boss.Mid", "bgm\\Boss.Mid", 80, 80},
           {"bgm\\NoDot", 0, "", "", 0, 0},
       }) {
    SCOPED_TRACE(c.file);
    FillDefaultBgmTables(m_ogg, m_midi);
    EXPECT_EQ(m_bgm.SetSlotFile(1, c.file, 80), c.result);
    EXPECT_EQ(m_ogg[1].file, c.ogg);
    EXPECT_EQ(m_midi[1].file, c.midi);
    EXPECT_EQ(m_ogg[1].volume, c.oggVolume);
    EXPECT_EQ(m_midi[1].volume, c.midiVolume);
  }
}

TEST_F(BgmTest, LoopingOggHasNoGapAndVolumesScale) {
  CopyOgg("bgm/Title.ogg");
  Init();
  // The start-up table's Ogg volume is 0: the shell sets each slot before playing.
  EXPECT_EQ(m_bgm.SetSlotFile(0, "bgm\\Title.ogg", 100), 1);
  ASSERT_TRUE(m_bgm.Play(0, 0, true, false, false));
  auto out = Render(3 * kRate);
  for (std::size_t w = 0; w + 480 <= out.size() / 2; w += 480)
    ASSERT_GT(Rms(out, w, 480), 0.1) << "silent 10 ms at frame " << w;
  const double full = Rms(out, kRate / 2, kRate / 4);
  EXPECT_NEAR(full, 0.5 / std::sqrt(2.0), 0.03);

  // Volume 50 halves the amplitude.
  EXPECT_EQ(m_bgm.SetSlotFile(0, "bgm\\Title.ogg", 50), 1);
  ASSERT_TRUE(m_bgm.Play(0, 0, true, false, true));
  out = Render(kRate);
  EXPECT_NEAR(Rms(out, kRate / 2, kRate / 4) / full, 0.5, 0.02);

  // A track at 100 after one at 50 plays at full volume again.
  EXPECT_EQ(m_bgm.SetSlotFile(0, "bgm\\Title.ogg", 100), 1);
  ASSERT_TRUE(m_bgm.Play(0, 0, true, false, true));
  out = Render(kRate);
  EXPECT_NEAR(Rms(out, kRate / 2, kRate / 4) / full, 1.0, 0.02);
}

TEST_F(BgmTest, OggWithoutLoopEndsAfterItsLength) {
  CopyOgg("bgm/Title.ogg");
  Init();
  EXPECT_EQ(m_bgm.SetSlotFile(0, "bgm\\Title.ogg", 100), 1);
  ASSERT_TRUE(m_bgm.Play(0, 0, false, false, false));
  auto out = Render(2 * kRate);
  EXPECT_GT(Rms(out, kRate / 2, 480), 0.1);
  EXPECT_TRUE(AllZero(out, kRate + kRate / 20, kRate - kRate / 20));
}

TEST_F(BgmTest, SameSlotPlaysOnUnlessForced) {
  testkit::WriteFile(m_dir / "bgm/Title.mid", SongBytes());
  Init();
  ASSERT_TRUE(m_bgm.Play(0, 0, true, false, false));
  Render(100);
  EXPECT_EQ(Notes(), 1u);
  EXPECT_TRUE(m_bgm.Play(0, 0, true, false, false));  // the same slot: nothing
  Render(100);
  EXPECT_EQ(Notes(), 1u);
  EXPECT_TRUE(m_bgm.Play(0, 0, true, false, true));  // forced: starts again
  Render(100);
  EXPECT_EQ(Notes(), 2u);
}

TEST_F(BgmTest, DamagedOggFallsBackToItsMidiFile) {
  testkit::WriteFile(m_dir / "bgm/Title.ogg", {'O', 'g', 'g', 'S', 0, 2, 9, 9, 9});
  testkit::WriteFile(m_dir / "bgm/Title.mid", SongBytes());
  m_synthLevel = 0.25f;
  Init();
  ASSERT_TRUE(m_bgm.Play(0, 0, true, false, false));
  auto out = Render(1000);
  EXPECT_EQ(Notes(), 1u);
  // The synthesizer at full gain (MIDI table volume 100), no Ogg sound beside it.
  EXPECT_NEAR(Rms(out, 0, 1000), 0.25, 1e-6);
}

TEST_F(BgmTest, MidiFileIsFoundWhateverTheCaseOnDisk) {
  testkit::WriteFile(m_dir / "bgm/Boss.MID", SongBytes());
  m_synthLevel = 0.25f;
  Init();
  EXPECT_EQ(m_bgm.SetSlotFile(6, "bgm\\Boss.MID", 50), 1);
  EXPECT_EQ(m_midi[6].file, "bgm\\Boss.mid");
  ASSERT_TRUE(m_bgm.Play(0, 6, false, false, true));
  // Slot volume 50: master volume -64 of -127, the synthesizer at gain 63/127.
  EXPECT_NEAR(Rms(Render(1000), 0, 1000), 0.25 * 63 / 127, 1e-6);
  EXPECT_EQ(Notes(), 1u);
  // Starting Ogg music stops the MIDI library's song.
  CopyOgg("bgm/Title.ogg");
  EXPECT_EQ(m_bgm.SetSlotFile(0, "bgm\\Title.ogg", 100), 1);
  ASSERT_TRUE(m_bgm.Play(0, 0, true, false, false));
  EXPECT_GT(Rms(Render(kRate / 2), kRate / 4, 480), 0.1);
  EXPECT_EQ(Notes(), 1u);  // the song sends no further note
}

// A record volume outside 0..100 is held there, as the Ogg player holds
// it: 300 plays at full gain (not three times louder, clipping), -50 is
// silent (not a quieter wave turned upside down).
TEST_F(BgmTest, MidiVolumeIsHeldToTheOggPlayersRange) {
  testkit::WriteFile(m_dir / "bgm/Boss.mid", SongBytes());
  m_synthLevel = 0.25f;
  Init();
  const struct {
    int slot;
    std::int32_t volume;
    double rms;
  } cases[] = {{5, 300, 0.25}, {6, -50, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volume);
    EXPECT_EQ(m_bgm.SetSlotFile(c.slot, "bgm\\Boss.mid", c.volume), 1);
    ASSERT_TRUE(m_bgm.Play(0, c.slot, false, false, true));
    EXPECT_NEAR(Rms(Render(1000), 0, 1000), c.rms, 1e-6);
  }
}

TEST_F(BgmTest, WithoutSynthesizerTheBuiltInPlayerIsUsed) {
  UseLibrary(false);
  testkit::WriteFile(m_dir / "bgm/Title.mid", SongBytes());
  Init();  // the library cannot open: the built-in players take the music
  // The built-in player asks for its own synthesizer when it plays.
  UseLibrary(true);
  ASSERT_TRUE(m_bgm.Play(0, 0, true, false, false));
  Render(kRate * 3 / 4);
  EXPECT_EQ(Notes(), 2u);  // looping: at 0 s and 0.5 s
  m_bgm.StopAll();
  Render(kRate);
  EXPECT_EQ(Notes(), 2u);  // stopped
}

TEST_F(BgmTest, FailedPlayLeavesNothingPlayingAndTriesAgainNextTime) {
  Init();
  EXPECT_FALSE(m_bgm.Play(0, 2, true, false, false));  // neither file exists
  EXPECT_TRUE(AllZero(Render(kRate / 10), 0, kRate / 10));
  EXPECT_EQ(Notes(), 0u);
  // The failed slot is not taken as playing: asked again, it starts.
  testkit::WriteFile(m_dir / "bgm/Challenge.mid", SongBytes());
  EXPECT_TRUE(m_bgm.Play(0, 2, true, false, false));
  Render(100);
  EXPECT_EQ(Notes(), 1u);
}

TEST_F(BgmTest, FailedOggStartUpLeavesTheManagerReleased) {
  setenv("MORVANE_TEST_NO_OGG", "1", 1);
  testkit::WriteFile(m_dir / "bgm/Title.mid", SongBytes());
  EXPECT_FALSE(m_bgm.Init(1, m_ogg.data(), m_midi.data(), kBgmSlotCount, false));
  unsetenv("MORVANE_TEST_NO_OGG");
  auto boxes = testkit::Host().Boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, "oggの初期化に失敗！");
  EXPECT_FALSE(m_bgm.IsInitialised());
  // Later calls do nothing.
  EXPECT_EQ(m_bgm.SetSlotFile(0, "bgm\\x.mid", 10), 1);
  EXPECT_EQ(m_midi[0].file, "bgm\\Title.mid");
  EXPECT_TRUE(m_bgm.Play(0, 0, true, false, false));
  Render(1000);
  EXPECT_EQ(Notes(), 0u);
  m_bgm.StopAll();
  // Once the player is there, a new start-up succeeds.
  Init();
  EXPECT_TRUE(m_bgm.Play(0, 0, true, false, false));
  Render(100);
  EXPECT_EQ(Notes(), 1u);
}

TEST(BgmVolume, OptionTableTimesRecordVolume) {
  EXPECT_EQ(BgmVolumeForOption(0, 100), 0);
  EXPECT_EQ(BgmVolumeForOption(3, 50), 37);
  EXPECT_EQ(BgmVolumeForOption(7, 90), 90);
  EXPECT_EQ(BgmVolumeForOption(8, 90), 0);
  // A record's volume as large as an int32 holds: the product is formed
  // without overflow.
  EXPECT_EQ(BgmVolumeForOption(7, INT_MAX), INT_MAX);
  EXPECT_EQ(BgmVolumeForOption(1, INT_MAX), INT_MAX / 5);
  EXPECT_EQ(BgmVolumeForOption(6, INT_MIN), -2040109465);
}

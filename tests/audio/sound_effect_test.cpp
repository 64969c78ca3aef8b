// Sound effects: the wave reader and its damaged-input table, the mixer's
// timing, volumes and duplicates, the requests to the main window, and one
// run through SDL's disk audio driver.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "audio/audio_output.h"
#include "audio/sound_effect.h"
#include "audio/sound_requests.h"
#include "core/checked.h"
#include "platform/audio/wave.h"
#include "tests/support/audio_fixtures.h"
#include "tests/support/audio_manual_device.h"
#include "tests/support/testkit.h"

using namespace testkit::audio;
namespace pa = platform::audio;

namespace {

const char* const kBadFileLine = "t.wav の読み込みに失敗しました…\n不正なファイルです。";
const char* const kBadFormatLine =
    "t.wav の読み込みに失敗しました…。対応していない形式か、不正なwavファイルです。"
    "本ソフトではWave拡張フォーマットが無効かつ非圧縮のPCM形式のみ再生できます。";
const char* const kUnreadableLine = "t.wav の読み込みに失敗しました！";

// A sound device that tests render by hand; removed again at the end.
class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    audio::SetOutputFactory([this](std::shared_ptr<pa::Mixer> m) {
      auto d = std::make_unique<testkit::audio::ManualDevice>(std::move(m));
      m_device = d.get();
      return d;
    });
  }
  void TearDown() override {
    cSoundEffect::ReleaseAll();
    testkit::audio::RestoreAudioDefaults();
  }
  // One entry per record, created through the table as start-up does.
  void Create(std::vector<SoundRecord> records, std::int32_t override = 0) {
    m_records = std::move(records);
    m_entries.assign(m_records.size(), SoundEntry{});
    ASSERT_TRUE(DS_Init(1, 22050, 8, 1));
    cSoundEffect::CreateAll(m_entries, m_records, override);
  }
  std::vector<float> Render(int frames) { return m_device->Render(frames); }

  testkit::ScratchDir m_dir;
  testkit::audio::ManualDevice* m_device = nullptr;
  std::vector<SoundEntry> m_entries;
  std::vector<SoundRecord> m_records;
};

}  // namespace

TEST(WaveReader, ConvertsPcmFormatsAndPadsOddChunks) {
  // 8-bit mono: 255 is just under full scale, 0 is -1.
  auto mono8 = RiffWave({{"LIST", {1, 2, 3}},  // odd size: one pad byte follows
                         {"fmt ", FmtBody(1, 1, 11025, 8)},
                         {"data", {128, 255, 0}}});
  pa::WaveData w;
  ASSERT_EQ(pa::ParseWave(mono8.data(), mono8.size(), w), pa::WaveStatus::Ok);
  auto b = pa::MakeSampleBuffer(w.format, w.data.data(), w.data.size());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->rate, 11025);
  EXPECT_EQ(b->samples, (std::vector<float>{0.0f, 0.0f, 127 / 128.0f, 127 / 128.0f, -1.0f, -1.0f}));

  // 16-bit stereo keeps its channels; a trailing partial frame is dropped.
  auto st16 = PcmWave(2, 44100, 16, {0x00, 0x40, 0x00, 0xC0, 0xFF, 0x7F});
  ASSERT_EQ(pa::ParseWave(st16.data(), st16.size(), w), pa::WaveStatus::Ok);
  b = pa::MakeSampleBuffer(w.format, w.data.data(), w.data.size());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->samples, (std::vector<float>{0.5f, -0.5f}));

  // An 18-byte format with cbSize 0 is accepted like a 16-byte one.
  auto fmt18 = RiffWave({{"fmt ", FmtBody(1, 1, 8000, 16, 18, 0)}, {"data", {1, 0}}});
  EXPECT_EQ(pa::ParseWave(fmt18.data(), fmt18.size(), w), pa::WaveStatus::Ok);

  // Formats the mixer cannot convert give no buffer.
  for (auto [tag, ch, bits] : {std::tuple{3, 1, 32}, {1, 3, 16}, {1, 1, 24}, {2, 1, 16}}) {
    auto f = FmtBody(tag, ch, 8000, bits);
    pa::WaveFormat wf{std::uint16_t(tag), std::uint16_t(ch), 8000, 0, std::uint16_t(ch * bits / 8), std::uint16_t(bits), 0};
    std::vector<std::uint8_t> d(12, 0);
    EXPECT_FALSE(pa::MakeSampleBuffer(wf, d.data(), d.size())) << tag << " " << ch << " " << bits;
  }
}

TEST(WaveReader, TruncatedDataGivesOnlyTheRealSamples) {
  auto pcm = SinePcm(1, 8000, 16, 100, 440, 0.5);
  auto bytes = RiffWave({{"fmt ", FmtBody(1, 1, 8000, 16)}, {"data", pcm, 100000}}, 100036);
  bytes.resize(bytes.size() - 51);  // cut inside a sample
  pa::WaveData w;
  ASSERT_EQ(pa::ParseWave(bytes.data(), bytes.size(), w), pa::WaveStatus::Ok);
  EXPECT_TRUE(w.truncated);
  EXPECT_EQ(w.data.size(), 149u);
  auto b = pa::MakeSampleBuffer(w.format, w.data.data(), w.data.size());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->FrameCount(), 74u);
}

TEST_F(SoundTest, DamagedWavesAreRefusedWithTheirReportLine) {
  auto good = PcmWave(1, 8000, 8, {1, 2, 3, 4});
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* line;  // nullptr: refused without a line of the reader
  };
  std::vector<Case> cases = {
      {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, kBadFileLine},
      {"not WAVE", RiffWave({}), nullptr},
      {"empty file", {}, kBadFileLine},
      {"no fmt", RiffWave({{"data", {1, 2}}}), nullptr},
      {"fmt of 12 bytes", RiffWave({{"fmt ", FmtBody(1, 1, 8000, 8, 12)}, {"data", {1}}}), kBadFormatLine},
      {"cbSize 22", RiffWave({{"fmt ", FmtBody(0xFFFE, 2, 8000, 16, 40, 22)}, {"data", {1, 2, 3, 4}}}), kBadFormatLine},
      {"fmt cut short", RiffWave({{"fmt ", FmtBody(1, 1, 8000, 8, 14), 18}}), kBadFormatLine},
      {"no data chunk", RiffWave({{"fmt ", FmtBody(1, 1, 8000, 8)}}), nullptr},
      {"data before fmt", RiffWave({{"data", {1, 2}}, {"fmt ", FmtBody(1, 1, 8000, 8)}}), nullptr},
      {"data size 0", RiffWave({{"fmt ", FmtBody(1, 1, 8000, 8)}, {"data", {}}}), nullptr},
      {"data chunk with no bytes", RiffWave({{"fmt ", FmtBody(1, 1, 8000, 8)}, {"data", {}, 4000}}), nullptr},
      {"chunk size past the end", RiffWave({{"LIST", {1, 2}, 0x7FFFFFFF}, {"fmt ", FmtBody(1, 1, 8000, 8)}}), nullptr},
  };
  // "not WAVE" has RIFF without the WAVE form.
  cases[1].bytes = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '};
  cases[1].line = kBadFileLine;
  Create({});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::WriteText(m_dir / "Report_Game.txt", "");
    testkit::WriteFile(m_dir / "t.wav", c.bytes);
    LoadedWave w;
    EXPECT_FALSE(LoadWaveFile("t.wav", w));
    // The message's own line feed ends a line of the report like any other.
    std::vector<std::string> expected;
    for (const char* part = c.line; part;) {
      const char* lf = std::strchr(part, '\n');
      expected.emplace_back(part, lf ? lf : part + std::strlen(part));
      part = lf ? lf + 1 : nullptr;
    }
    EXPECT_EQ(testkit::ReportLines(), expected);
    // The sound entry stays empty, with the loader's own line after it.
    SoundEntry e;
    EXPECT_FALSE(cSoundEffect::CreateEntry(e, "t.wav", 1, 0));
    EXPECT_TRUE(e.buffers.empty());
    EXPECT_EQ(testkit::ReportLines().back(), kUnreadableLine);
  }
  // Every truncation of a good file is either refused or read within its bytes.
  for (std::size_t n = 0; n < good.size(); ++n) {
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
    pa::WaveData w;
    if (pa::ParseWave(cut.data(), cut.size(), w) == pa::WaveStatus::Ok) {
      EXPECT_LE(w.data.size(), n);
    }
  }
}

TEST_F(SoundTest, SoundStartsAtOnceAndIsSilentAfterItsEnd) {
  // 0.1 s at 22050 Hz, 8-bit mono, as the system sounds usually are.
  testkit::WriteFile(m_dir / "beep.wav", PcmWave(1, 22050, 8, SinePcm(1, 22050, 8, 2205, 880, 0.8)));
  Create({{"beep.wav", 1, 0}});
  ASSERT_EQ(m_entries[0].buffers.size(), 1u);
  Render(480);
  cSoundEffect::Play(m_entries[0], 0);
  auto out = Render(48000 / 2);
  const long onset = FirstSoundingFrame(out);
  ASSERT_GE(onset, 0);
  EXPECT_LT(onset, 480);  // within 10 ms
  // 2205 frames at 22050 Hz are 4800 frames at 48 kHz.
  EXPECT_GT(Rms(out, 4000, 700), 0.3);
  EXPECT_TRUE(AllZero(out, 4801, out.size() / 2 - 4801));
}

TEST_F(SoundTest, VolumesScaleByDecibels) {
  testkit::WriteFile(m_dir / "tone.wav", PcmWave(2, 48000, 16, SinePcm(2, 48000, 16, 9600, 1000, 0.5)));
  Create({{"tone.wav", 1, 0}, {"tone.wav", 1, -600}, {"tone.wav", 1, -10000}});
  auto measure = [&](int i) {
    cSoundEffect::Play(m_entries[static_cast<std::size_t>(i)], 0);
    auto out = Render(9600);
    return std::pair{Rms(out, 0, 9600), out};
  };
  const double full = measure(0).first;
  EXPECT_NEAR(full, 0.5 / std::sqrt(2.0), 0.01);
  EXPECT_NEAR(measure(1).first / full, 0.50, 0.02);
  auto [silent, out] = measure(2);
  EXPECT_TRUE(AllZero(out, 0, 9600));

  // Relative changes add up and clamp to -10000..0.
  EXPECT_EQ(cSoundEffect::SetVolume(m_entries[1], 0, 1000, true), 0);
  EXPECT_EQ(cSoundEffect::SetVolume(m_entries[1], 0, -20000, true), -10000);
  EXPECT_EQ(cSoundEffect::SetVolume(m_entries[1], 5, 0, false), 0);  // no such duplicate

  // The option table maps level 6 to -600; the override replaces record volumes.
  EXPECT_EQ(SeVolumeForOption(0), -10000);
  EXPECT_EQ(SeVolumeForOption(6), -600);
  EXPECT_EQ(SeVolumeForOption(10), 0);
}

TEST_F(SoundTest, VolumeOverrideAppliesToEveryDuplicate) {
  testkit::WriteFile(m_dir / "tone.wav", PcmWave(1, 48000, 16, SinePcm(1, 48000, 16, 4800, 1000, 0.5)));
  Create({{"tone.wav", 3, -200}}, -1300);
  // Each play takes the next duplicate: all three sound at -13 dB, not -2 dB.
  const double want = 0.5 / std::sqrt(2.0) * std::pow(10.0, -1300 / 2000.0);
  for (int j = 0; j < 3; ++j) {
    cSoundEffect::Play(m_entries[0], 0);
    EXPECT_NEAR(Rms(Render(4800), 0, 4800), want, 0.005) << "duplicate " << j;
  }
}

TEST_F(SoundTest, DuplicatesOverlapAndTheNextPlayCutsTheOldest) {
  testkit::WriteFile(m_dir / "long.wav", PcmWave(1, 48000, 16, SinePcm(1, 48000, 16, 48000, 300, 0.3)));
  Create({{"long.wav", 2, 0}});
  auto& e = m_entries[0];
  ASSERT_EQ(e.buffers.size(), 2u);
  // Plays at frames 0, 4800 and 9600 of a one-second tone of 300 Hz: the
  // starts are whole periods apart, so voices that overlap add up in phase.
  cSoundEffect::Play(e, 0);
  const double one = Rms(Render(4800), 1000, 2400);
  cSoundEffect::Play(e, 0);
  const double two = Rms(Render(4800), 1000, 2400);
  EXPECT_NEAR(two / one, 2.0, 0.05);
  // The third play restarts the first duplicate (it ends at frame 57600);
  // the second goes on to its end at 52800.
  cSoundEffect::Play(e, 0);
  const auto out = Render(50000);  // frames 9600 to 59600
  EXPECT_NEAR(Rms(out, 50000 - 9600, 2400) / one, 2.0, 0.05);  // both until 52800
  EXPECT_NEAR(Rms(out, 54000 - 9600, 2400) / one, 1.0, 0.05);  // the restarted one alone
  EXPECT_TRUE(AllZero(out, 57600 - 9600, 59600 - 57600));
  EXPECT_EQ(e.next, 1);
}

TEST_F(SoundTest, CursorSoundPlaysOncePerAxis) {
  testkit::WriteFile(m_dir / "c.wav", PcmWave(1, 48000, 16, SinePcm(1, 48000, 16, 4800, 300, 0.3)));
  Create({{"c.wav", 2, 0}});
  const std::uint32_t rightAndDown = 2 | 8;
  // Both axes: both duplicates start together, twice the level of one.
  PlayCursorSe(&rightAndDown, 3, 0);
  const double both = Rms(Render(4800), 1000, 2400);
  Render(4800);  // plays out
  cSoundEffect::ReleaseEntry(m_entries[0]);
  cSoundEffect::CreateAll(m_entries, m_records, 0);  // an empty entry is made again
  PlayCursorSe(&rightAndDown, 1, 0);                 // left/right only
  const double one = Rms(Render(4800), 1000, 2400);
  EXPECT_GT(one, 0.05);
  EXPECT_NEAR(both / one, 2.0, 0.05);
}

TEST_F(SoundTest, BadSoundNumberIsACheckedAccessAndPlaysEntryZero) {
  testkit::WriteFile(m_dir / "c.wav", PcmWave(1, 48000, 16, SinePcm(1, 48000, 16, 4800, 300, 0.3)));
  Create({{"c.wav", 1, 0}, {"c.wav", 1, -10000}});  // entry 1 is silent
  cSoundEffect::PlayByNumber(7);
  EXPECT_GT(Rms(Render(4800), 1000, 2400), 0.05);  // entry 0 sounds
  EXPECT_EQ(testkit::ReportLines().back(), "err V[7] ( 2 , " + std::to_string(ReportedSize<SoundEntry>::value) + " )");
  testkit::ResetQuit();
}

TEST(SoundEffects, WithoutDeviceEverythingIsQuiet) {
  testkit::ScratchDir dir;
  audio::SetOutputFactory({});
  EXPECT_FALSE(DS_Init(1, 22050, 8, 1));
  EXPECT_TRUE(testkit::ReportLines().empty());  // no message of its own
  testkit::WriteFile(dir / "c.wav", PcmWave(1, 8000, 8, {1, 2}));
  std::vector<SoundRecord> records = {{"c.wav", 2, -600}};
  std::vector<SoundEntry> entries(1);
  EXPECT_EQ(cSoundEffect::CreateAll(entries, records, 0), 1);
  EXPECT_TRUE(entries[0].buffers.empty());
  cSoundEffect::Play(entries[0], 0);
  EXPECT_EQ(cSoundEffect::SetVolume(entries[0], 0, -100, false), 0);
  cSoundEffect::ReleaseAll();
  testkit::audio::RestoreAudioDefaults();
}

TEST(SoundRequests, GoToTheMainWindow) {
  testkit::ScratchDir dir;
  std::vector<std::pair<std::intptr_t, std::intptr_t>> sent;
  audio::SetSoundRequestSender([&](std::uint32_t msg, std::intptr_t w, std::intptr_t l) {
    EXPECT_EQ(msg, UM_PLAY_SE);
    sent.push_back({w, l});
  });
  PlaySystemSe(5);
  PlayUserSe(0);
  PlayUserSe(3);
  audio::SetSoundRequestSender({});
  EXPECT_EQ(sent, (std::vector<std::pair<std::intptr_t, std::intptr_t>>{{5, 0}, {20, 0}}));
  // Without a sender of the shell they are posted to the host's main window.
  PlaySystemSe(1);
  auto posted = testkit::Host().Posted();
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.back().message, UM_PLAY_SE);
  EXPECT_EQ(posted.back().wParam, 1);
}

TEST(SdlOutput, DiskDriverWritesTheMixedSound) {
  testkit::ScratchDir dir;
  const auto out = dir / "out.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  auto mixer = std::make_shared<pa::Mixer>();
  auto buffer = std::make_shared<pa::SampleBuffer>();
  buffer->rate = 48000;
  for (int i = 0; i < 48000; ++i) {
    const float s = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * i / 48000.0));
    buffer->samples.push_back(s);
    buffer->samples.push_back(s);
  }
  const pa::VoiceId v = mixer->CreateVoice(buffer);
  mixer->PlayVoice(v);
  std::string error;
  {
    auto device = pa::OpenSdlDevice(mixer, &error);
    ASSERT_TRUE(device) << error;
    // The device's thread writes a buffer of 512 frames about every
    // millisecond once it runs; it may start late on a busy machine. Sixteen
    // buffers, well within the second of sound.
    std::error_code ec;
    for (int i = 0; i < 2000; ++i) {
      const auto size = std::filesystem::file_size(out, ec);
      if (!ec && size >= 16 * 512 * 2 * sizeof(float)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  unsetenv("SDL_DISKAUDIODELAY");
  auto bytes = testkit::ReadFile(out);
  ASSERT_GE(bytes.size(), 4096u);
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  EXPECT_GT(Rms(samples, 0, samples.size() / 2), 0.2);
}

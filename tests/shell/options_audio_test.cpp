// What the options scene's volume changes do to the program's sound: the
// shell's answers to the scene's requests, on a started shell with a sound
// device whose output the test renders by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio/audio_output.h"
#include "audio/sound_effect.h"
#include "project/user_options.h"
#include "project/system_data.h"
#include "shell/audio_glue.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "tests/support/audio_manual_device.h"
#include "tests/support/byte_builder.h"
#include "tests/support/shell_harness.h"
#include "tests/support/testkit.h"

namespace pa = platform::audio;

namespace {

// A mono 8-bit wave of a loud square, long enough to last the render.
std::vector<std::uint8_t> SquareWave() {
  const int samples = 8000;
  testkit::ByteBuilder b;
  b.U8('R').U8('I').U8('F').U8('F').I32(36 + samples).U8('W').U8('A').U8('V').U8('E');
  b.U8('f').U8('m').U8('t').U8(' ').I32(16).I16(1).I16(1).I32(8000).I32(8000).I16(1).I16(8);
  b.U8('d').U8('a').U8('t').U8('a').I32(samples);
  for (int i = 0; i < samples; ++i) b.U8(i / 20 % 2 ? 0xE0 : 0x20);
  return b.Get();
}

float Peak(const std::vector<float>& samples) {
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  return peak;
}

TEST(OptionsAudio, SoundVolumeZeroSilencesEffectsAndMusicZeroReleasesThePlayer) {
  testkit::ScratchDir dir;
  shelltest::WriteMiniProject(dir.Path());
  // System sound 1 (the "OK" sound) from a wave of the project.
  SystemData sys;
  sys.m_vecSystemSe.At(1) = "wave\\ok.wav";
  ASSERT_TRUE(sys.Save(kSystemDataPath));
  testkit::WriteFile(dir / "wave" / "ok.wav", SquareWave());

  shelltest::ShellRun run;
  testkit::audio::ManualDevice* device = nullptr;
  audio::SetOutputFactory([&device](std::shared_ptr<pa::Mixer> m) {
    auto d = std::make_unique<testkit::audio::ManualDevice>(std::move(m));
    device = d.get();
    return d;
  });
  ASSERT_TRUE(run.Start());
  ASSERT_NE(device, nullptr);
  ASSERT_GT(g_SoundEntries.size(), 1u);
  ASSERT_FALSE(g_SoundEntries[1].buffers.empty()) << "the wave was not loaded";
  // The scene's requests, as the shell's scene context sends them.
  auto soundVolumeChanged = [] { SendMainWindowMessage(UM_SE_VOLUME, g_UserOptions.m_nSeVolume, 0); };
  auto musicReady = [] { return SendMainWindowMessage(UM_MUSIC_PLAYER, 2, 0) != 0; };

  // At the options' starting level the sound is heard.
  cSoundEffect::PlayByNumber(1);
  EXPECT_GT(Peak(device->Render(2000)), 0.05f);
  device->Render(20000);  // plays out

  // The scene sets level 0 and tells the shell: the next sound is silent.
  g_UserOptions.m_nSeVolume = 0;
  soundVolumeChanged();
  cSoundEffect::PlayByNumber(1);
  EXPECT_EQ(Peak(device->Render(2000)), 0.0f);
  // Raised again, it is heard again.
  g_UserOptions.m_nSeVolume = 3;
  soundVolumeChanged();
  cSoundEffect::PlayByNumber(1);
  EXPECT_GT(Peak(device->Render(2000)), 0.01f);

  // Music level 0: the scene asks for the music player's release when it is
  // left; raised again, for a new one.
  ASSERT_TRUE(musicReady());
  SendMainWindowMessage(UM_MUSIC_PLAYER, 0, 0);
  EXPECT_FALSE(musicReady());
  EXPECT_FALSE(g_Bgm.IsInitialised());
  SendMainWindowMessage(UM_MUSIC_PLAYER, 1, 0);
  EXPECT_TRUE(musicReady());
  ExitGame();
}

}  // namespace

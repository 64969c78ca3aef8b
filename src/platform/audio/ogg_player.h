// An Ogg Vorbis player over libvorbisfile, one per music channel: open a
// file, play, stop, unload, loop count and volume. It is a stream source of
// the mixer and decodes inside the render call; a loop seeks back to the
// start within the same call, so looping has no gap. Files are opened
// outside the mixer lock.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/audio/mixer.h"

namespace platform::audio {

class OggPlayer : public StreamSource {
 public:
  // Loops for ever with this loop count.
  static constexpr std::int32_t kLoopForever = 2147483647;

  explicit OggPlayer(std::shared_ptr<Mixer> mixer);
  ~OggPlayer() override;
  OggPlayer(const OggPlayer&) = delete;
  OggPlayer& operator=(const OggPlayer&) = delete;

  // Opens a file (dropping the previous one); false when it is no readable
  // Ogg Vorbis stream. Stopped at the start afterwards.
  bool Open(const std::filesystem::path& file);
  void Play();
  void Stop();
  // Drops the file and returns loop count and volume to their defaults (0, 1.0).
  void Unload();
  // 0 plays once, n repeats n more times, kLoopForever loops.
  void SetLoopCount(std::int32_t count);
  // Amplitude factor 0.0 to 1.0.
  void SetVolume(float volume);

  void Mix(float* out, int frames, int rate) override;

 private:
  struct Decoder;
  int Pull(float* out, int maxFrames);

  std::shared_ptr<Mixer> m_mixer;
  std::unique_ptr<Decoder> m_decoder;  // touched under the mixer lock
  StreamResampler m_resampler;
  bool m_playing = false;
  std::int32_t m_loops = 0;
  float m_volume = 1.0f;
};

}  // namespace platform::audio

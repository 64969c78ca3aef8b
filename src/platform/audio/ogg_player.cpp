#include "platform/audio/ogg_player.h"

#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>

#include "platform/fs.h"

namespace platform::audio {

struct OggPlayer::Decoder {
  OggVorbis_File file{};
  int rate = 0;
  int channels = 0;
  ~Decoder() { ov_clear(&file); }
};

OggPlayer::OggPlayer(std::shared_ptr<Mixer> mixer) : m_mixer(std::move(mixer)) { m_mixer->AddStream(this); }

OggPlayer::~OggPlayer() {
  m_mixer->RemoveStream(this);  // waits for a render in progress
}

bool OggPlayer::Open(const std::filesystem::path& file) {
  Unload();
  auto dec = std::make_unique<Decoder>();
  // Opened as every game file is: a pipe or device in the file's place never
  // blocks and counts as missing.
  const int fd = platform::OpenForReading(file);
  if (fd < 0) return false;
  FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    return false;
  }
  if (ov_open(f, &dec->file, nullptr, 0) != 0) {
    // On failure the file stays the caller's; keep the destructor from clearing again.
    std::fclose(f);
    dec->file = OggVorbis_File{};
    return false;
  }
  vorbis_info* info = ov_info(&dec->file, -1);
  if (!info || info->rate <= 0 || info->rate > 384000 || info->channels <= 0) return false;
  dec->rate = static_cast<int>(info->rate);
  dec->channels = info->channels;
  auto lock = m_mixer->Lock();
  m_decoder = std::move(dec);
  m_resampler.Reset();
  m_playing = false;
  return true;
}

void OggPlayer::Play() {
  auto lock = m_mixer->Lock();
  if (m_decoder) m_playing = true;
}

void OggPlayer::Stop() {
  auto lock = m_mixer->Lock();
  m_playing = false;
}

void OggPlayer::Unload() {
  std::unique_ptr<Decoder> old;  // closed outside the lock
  {
    auto lock = m_mixer->Lock();
    old = std::move(m_decoder);
    m_playing = false;
    m_loops = 0;
    m_volume = 1.0f;
    m_resampler.Reset();
  }
}

void OggPlayer::SetLoopCount(std::int32_t count) {
  auto lock = m_mixer->Lock();
  m_loops = std::max(count, 0);
}

void OggPlayer::SetVolume(float volume) {
  auto lock = m_mixer->Lock();
  m_volume = std::clamp(volume, 0.0f, 1.0f);
}

// Decodes up to maxFrames stereo frames; at the end of the stream seeks back
// to the start while loops remain. 0 = the song has ended.
int OggPlayer::Pull(float* out, int maxFrames) {
  Decoder& d = *m_decoder;
  int seeksWithoutData = 0;
  for (;;) {
    float** pcm = nullptr;
    int section = 0;
    long n = ov_read_float(&d.file, &pcm, maxFrames, &section);
    if (n == OV_HOLE) continue;  // a gap in the stream: go on after it
    if (n > 0) {
      vorbis_info* info = ov_info(&d.file, section);
      const int ch = info ? info->channels : d.channels;
      for (long i = 0; i < n; ++i) {
        const float l = pcm[0][i];
        const float r = ch > 1 ? pcm[1][i] : l;
        out[2 * i] = l;
        out[2 * i + 1] = r;
      }
      return static_cast<int>(n);
    }
    // End of stream (or a damaged stream that cannot go on).
    if (m_loops <= 0 || ++seeksWithoutData > 1) return 0;
    if (ov_pcm_seek(&d.file, 0) != 0) return 0;
    if (m_loops != kLoopForever) --m_loops;
  }
}

void OggPlayer::Mix(float* out, int frames, int rate) {
  if (!m_playing || !m_decoder) return;
  const int done = m_resampler.Produce(out, frames, m_decoder->rate, rate, m_volume,
                                       [this](float* buf, int n) { return Pull(buf, n); });
  if (done < frames) {
    m_playing = false;
    m_resampler.Reset();
    ov_pcm_seek(&m_decoder->file, 0);  // a later Play starts from the beginning
  }
}

}  // namespace platform::audio

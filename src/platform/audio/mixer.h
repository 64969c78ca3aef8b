// The one software mixer of the program: float stereo at a fixed rate.
// Sound buffers play through voices (resampled from their own rate); Ogg and
// MIDI players are stream sources that write their own samples. Render() is
// driven by the SDL device's callback or called by hand (headless, tests).
//
// One lock guards everything the render reads. It is never held while a
// file is opened or a soundfont loaded: callers prepare such things first
// and install them under the lock.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform::audio {

inline constexpr int kMixerRate = 48000;

// A whole sound converted once when loaded: interleaved stereo floats at its
// own rate. Shared by every voice that plays it.
struct SampleBuffer {
  int rate = 0;
  std::vector<float> samples;  // L R L R ...
  std::size_t FrameCount() const { return samples.size() / 2; }
};

// Something that produces samples of its own (a music player). Mix() runs
// under the mixer lock on the render thread and adds `frames` stereo frames
// at `rate` into out.
class StreamSource {
 public:
  virtual ~StreamSource() = default;
  virtual void Mix(float* out, int frames, int rate) = 0;
};

using VoiceId = std::int32_t;  // 0: no voice

class Mixer {
 public:
  explicit Mixer(int rate = kMixerRate) : m_rate(rate) {}
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  int Rate() const { return m_rate; }

  // Voices: one per sound buffer or duplicate.
  VoiceId CreateVoice(std::shared_ptr<const SampleBuffer> buffer);
  void DestroyVoice(VoiceId id);
  // Rewinds the voice and plays it once.
  void PlayVoice(VoiceId id);
  void SetVoiceGain(VoiceId id, float gain);

  // Streams stay registered until removed; the source must outlive its
  // registration (players remove themselves in their destructor).
  void AddStream(StreamSource* source);
  void RemoveStream(StreamSource* source);

  // For controlling stream sources from other threads.
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(m_mutex); }

  // Writes frames stereo frames (2 * frames floats) into out. Not clamped:
  // the device clamps what it hands on.
  void Render(float* out, int frames);

 private:
  struct Voice {
    std::shared_ptr<const SampleBuffer> buffer;
    double position = 0.0;
    float gain = 1.0f;
    bool playing = false;
  };
  void MixVoice(Voice& v, float* out, int frames);

  const int m_rate;
  mutable std::mutex m_mutex;
  std::unordered_map<VoiceId, Voice> m_voices;
  std::vector<StreamSource*> m_streams;
  VoiceId m_nextId = 1;
};

// Converts a stream produced at one rate into another by linear
// interpolation. The pull function writes up to n stereo frames and returns
// how many it wrote (0 = the stream has ended).
class StreamResampler {
 public:
  template <class Pull>
  int Produce(float* out, int frames, int srcRate, int dstRate, float gain, Pull&& pull);
  void Reset() {
    m_havePrev = false;
    m_frac = 0.0;
    m_bufPos = m_bufLen = 0;
  }

 private:
  bool Next(float& l, float& r, auto& pull);
  float m_buf[2 * 1024] = {};
  int m_bufPos = 0, m_bufLen = 0;
  bool m_havePrev = false;
  float m_prevL = 0, m_prevR = 0, m_curL = 0, m_curR = 0;
  double m_frac = 0.0;
};

bool StreamResampler::Next(float& l, float& r, auto& pull) {
  if (m_bufPos >= m_bufLen) {
    m_bufLen = pull(m_buf, 1024);
    m_bufPos = 0;
    if (m_bufLen <= 0) {
      m_bufLen = 0;
      return false;
    }
  }
  l = m_buf[2 * m_bufPos];
  r = m_buf[2 * m_bufPos + 1];
  ++m_bufPos;
  return true;
}

// Adds up to frames output frames into out; returns how many were produced
// before the source ended.
template <class Pull>
int StreamResampler::Produce(float* out, int frames, int srcRate, int dstRate, float gain, Pull&& pull) {
  if (srcRate == dstRate) {
    int done = 0;
    while (done < frames) {
      float l, r;
      if (!Next(l, r, pull)) break;
      out[2 * done] += l * gain;
      out[2 * done + 1] += r * gain;
      ++done;
    }
    return done;
  }
  const double step = static_cast<double>(srcRate) / dstRate;
  if (!m_havePrev) {
    if (!Next(m_prevL, m_prevR, pull)) return 0;
    if (!Next(m_curL, m_curR, pull)) {
      m_curL = m_curR = 0.0f;
    }
    m_havePrev = true;
    m_frac = 0.0;
  }
  int done = 0;
  while (done < frames) {
    const float t = static_cast<float>(m_frac);
    out[2 * done] += (m_prevL + (m_curL - m_prevL) * t) * gain;
    out[2 * done + 1] += (m_prevR + (m_curR - m_prevR) * t) * gain;
    ++done;
    m_frac += step;
    while (m_frac >= 1.0) {
      m_frac -= 1.0;
      m_prevL = m_curL;
      m_prevR = m_curR;
      if (!Next(m_curL, m_curR, pull)) {
        m_havePrev = false;
        return done;
      }
    }
  }
  return done;
}

}  // namespace platform::audio

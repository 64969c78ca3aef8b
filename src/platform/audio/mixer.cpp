/*
 * Implements the mixer: voices live in a map from id to a shared buffer, a fractional read
 * position, a gain and a playing flag, and stream sources in a list of raw pointers. Every public
 * call takes the one mutex, so Render sees a consistent set: it zeroes the output, adds each
 * playing voice resampled by linear interpolation, then lets each stream add its own samples.
 */
#include "platform/audio/mixer.h"

#include <algorithm>
#include <cstring>

namespace platform::audio {

VoiceId Mixer::CreateVoice(std::shared_ptr<const SampleBuffer> buffer) {
  // A null buffer or a rate of 0 or less gives 0, the "no voice" id, and the lock is never taken;
  // later calls with 0 find nothing.
  if (!buffer || buffer->rate <= 0) return 0;
  std::lock_guard<std::mutex> lock(m_mutex);
  VoiceId id = m_nextId++;
  // Keeps ids positive so that 0 is never handed out.
  if (m_nextId <= 0) m_nextId = 1;
  Voice v;
  v.buffer = std::move(buffer);
  m_voices.emplace(id, std::move(v));
  return id;
}

void Mixer::DestroyVoice(VoiceId id) {
  // Declared before the guard, so it is destroyed after the guard unlocks, and dropping the last
  // reference to a buffer happens without the lock held.
  std::shared_ptr<const SampleBuffer> last;  // freed outside the lock
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_voices.find(id);
  if (it == m_voices.end()) return;
  last = std::move(it->second.buffer);
  m_voices.erase(it);
}

void Mixer::PlayVoice(VoiceId id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_voices.find(id);
  if (it == m_voices.end()) return;
  // A voice that is already playing restarts from its first frame.
  it->second.position = 0.0;
  it->second.playing = true;
}

void Mixer::SetVoiceGain(VoiceId id, float gain) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_voices.find(id);
  if (it != m_voices.end()) it->second.gain = gain;
}

void Mixer::AddStream(StreamSource* source) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A source already registered is not added twice, so it is mixed once per render.
  if (std::find(m_streams.begin(), m_streams.end(), source) == m_streams.end()) m_streams.push_back(source);
}

void Mixer::RemoveStream(StreamSource* source) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_streams.erase(std::remove(m_streams.begin(), m_streams.end(), source), m_streams.end());
}

// Linear interpolation between neighbouring frames of the buffer; the frame
// after the last counts as silence, so a sound ends without a click.
void Mixer::MixVoice(Voice& v, float* out, int frames) {
  const SampleBuffer& b = *v.buffer;
  const std::size_t count = b.FrameCount();
  // Source frames per output frame: a 22050 Hz buffer at 48000 gives 0.459375, so each output
  // frame advances less than one source frame.
  const double step = static_cast<double>(b.rate) / m_rate;
  const float* s = b.samples.data();
  double pos = v.position;
  for (int i = 0; i < frames; ++i) {
    if (pos >= static_cast<double>(count)) {
      v.playing = false;
      break;
    }
    const std::size_t k = static_cast<std::size_t>(pos);
    const float t = static_cast<float>(pos - static_cast<double>(k));
    float l0 = s[2 * k], r0 = s[2 * k + 1];
    float l1 = 0.0f, r1 = 0.0f;
    if (k + 1 < count) {
      l1 = s[2 * k + 2];
      r1 = s[2 * k + 3];
    } else if (step == 1.0) {
      l1 = l0;
      r1 = r0;
    }
    out[2 * i] += (l0 + (l1 - l0) * t) * v.gain;
    out[2 * i + 1] += (r0 + (r1 - r0) * t) * v.gain;
    pos += step;
  }
  v.position = pos;
  // Also stops a voice whose position reaches the end on the last frame of this block.
  if (pos >= static_cast<double>(count)) v.playing = false;
}

void Mixer::Render(float* out, int frames) {
  if (frames <= 0) return;
  // Voices and streams add into the buffer, so it must start at zero; frames of 0 or less leave
  // out untouched.
  std::memset(out, 0, sizeof(float) * 2 * static_cast<std::size_t>(frames));
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& [id, v] : m_voices) {
    if (v.playing && v.gain != 0.0f) {
      MixVoice(v, out, frames);
    } else if (v.playing) {
      // A silent voice still runs its course, so it ends when it would have.
      v.position += static_cast<double>(v.buffer->rate) / m_rate * frames;
      if (v.position >= static_cast<double>(v.buffer->FrameCount())) v.playing = false;
    }
  }
  for (StreamSource* s : m_streams) s->Mix(out, frames, m_rate);
}


}  // namespace platform::audio

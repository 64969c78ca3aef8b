#include "audio/midi_sequencer.h"

#include <algorithm>

#include "audio/smf_file.h"

namespace audio {

MidiSequencer::MidiSequencer(std::shared_ptr<platform::audio::Mixer> mixer,
                             std::unique_ptr<platform::audio::MidiSink> sink)
    : m_mixer(std::move(mixer)), m_sink(std::move(sink)), m_rate(m_mixer->Rate()) {
  if (!m_sink) m_sink = std::make_unique<platform::audio::NullMidiSink>();
  m_scratch.resize(2 * 1024);
  m_mixer->AddStream(this);
}

MidiSequencer::~MidiSequencer() { m_mixer->RemoveStream(this); }

void MidiSequencer::Load(std::vector<std::uint8_t> image) {
  std::vector<std::uint8_t> old;  // freed outside the lock
  auto lock = m_mixer->Lock();
  old.swap(m_image);
  m_image = std::move(image);
  m_state = Stopped;
  m_sink->SoundOff();
  m_heard = false;
  m_ppq = m_smpteTicksPerSecond = 0;
  m_end = 0;
  if (m_image.size() >= kSmfImageFirstEvent) {
    const std::uint32_t len = static_cast<std::uint32_t>(m_image[18]) << 24 |
                              static_cast<std::uint32_t>(m_image[19]) << 16 |
                              static_cast<std::uint32_t>(m_image[20]) << 8 | m_image[21];
    m_end = kSmfImageFirstEvent + std::min<std::size_t>(len, m_image.size() - kSmfImageFirstEvent);
    const std::uint8_t hi = m_image[12], lo = m_image[13];
    if (hi & 0x80) {
      // SMPTE: frames per second as a negative number, ticks per frame.
      int fps = -static_cast<std::int8_t>(hi);
      if (fps == 29) fps = 30;  // drop-frame counts 30 frame numbers a second
      m_smpteTicksPerSecond = static_cast<std::uint32_t>(fps) * lo;
    } else {
      m_ppq = static_cast<std::uint32_t>(hi) << 8 | lo;
    }
  }
  Rewind();
}

void MidiSequencer::Rewind() {
  m_pos = kSmfImageFirstEvent;
  m_tempo = 500000;
  m_acc = 0;
  m_songSample = 0;
  PeekNext();
}

// Reads the next event's delta and works out the song sample it falls on.
void MidiSequencer::PeekNext() {
  m_haveNext = false;
  if (m_pos >= m_end || (m_ppq == 0 && m_smpteTicksPerSecond == 0)) return;
  std::uint32_t delta = 0;
  const int n = ReadVarLen(m_image.data() + m_pos, m_end - m_pos, delta);
  if (n == 0 || m_pos + static_cast<std::size_t>(n) >= m_end) return;
  m_nextDelta = delta;
  m_nextEvent = m_pos + static_cast<std::size_t>(n);
  unsigned __int128 acc;
  unsigned __int128 denom;
  if (m_ppq != 0) {
    acc = m_acc + static_cast<unsigned __int128>(delta) * m_tempo;
    denom = static_cast<unsigned __int128>(m_ppq) * 1000000u;
  } else {
    acc = m_acc + delta;
    denom = m_smpteTicksPerSecond;
  }
  m_nextSample = static_cast<std::uint64_t>(acc * static_cast<unsigned>(m_rate) / denom);
  m_haveNext = true;
}

void MidiSequencer::Start(bool loop) {
  auto lock = m_mixer->Lock();
  m_loop = loop;
  if (m_state == Playing || m_image.empty()) return;
  m_state = Playing;  // from paused the position is where it was
  m_heard = true;
}

void MidiSequencer::Pause() {
  auto lock = m_mixer->Lock();
  if (m_state != Playing) return;
  m_sink->SoundOff();
  m_heard = false;
  m_state = Paused;
}

void MidiSequencer::Stop() {
  auto lock = m_mixer->Lock();
  m_sink->SoundOff();
  m_heard = false;
  m_state = Stopped;
  Rewind();
}

void MidiSequencer::SetGain(float gain) {
  auto lock = m_mixer->Lock();
  m_gain = gain;
}

void MidiSequencer::EndOfSong() {
  const bool wasSilentRun = m_songSample == 0;
  m_sink->SoundOff();
  m_state = Stopped;
  Rewind();
  // A song that lasts no time at all would loop for ever inside one render
  // call: it plays once.
  if (m_loop && !wasSilentRun) m_state = Playing;
}

// Sends the event at m_nextEvent (its delta already counted).
bool MidiSequencer::Dispatch() {
  const std::uint8_t* p = m_image.data();
  std::size_t pos = m_nextEvent;
  const std::uint8_t status = p[pos++];
  auto left = [&] { return m_end - pos; };
  // A length that must fit in what is left of the image: past it, it does
  // not, and the rest of the image is dropped.
  auto readLength = [&](std::uint32_t& len) {
    const int n = ReadVarLen(p + pos, left(), len);
    if (n == 0 || len > left() - static_cast<std::size_t>(n)) {
      m_pos = m_end;
      return false;
    }
    pos += static_cast<std::size_t>(n);
    return true;
  };
  if (status >= 0x80 && status < 0xF0) {
    const std::size_t n = (status >= 0xC0 && status <= 0xDF) ? 1 : 2;
    if (left() < n) {
      m_pos = m_end;
      return false;
    }
    m_sink->ShortMessage(status, p[pos], n == 2 ? p[pos + 1] : 0);
    m_pos = pos + n;
    return false;
  } else if (status == 0xF0 || status == 0xF7) {
    std::uint32_t len = 0;
    if (!readLength(len)) return false;
    // A complete message goes on without its F0 and F7; escaped packets
    // (F7) and oversized messages are skipped.
    std::uint32_t body = len;
    if (body > 0 && p[pos + body - 1] == 0xF7) --body;
    if (status == 0xF0 && body > 0 && len <= kMaxSysEx) m_sink->SysEx(p + pos, body);
    m_pos = pos + len;
  } else if (status == 0xFF) {
    if (left() < 1) {
      m_pos = m_end;
      return false;
    }
    const std::uint8_t type = p[pos++];
    std::uint32_t len = 0;
    if (!readLength(len)) return false;
    if (type == 0x51 && len == 3) {
      const std::uint32_t tempo = static_cast<std::uint32_t>(p[pos]) << 16 | static_cast<std::uint32_t>(p[pos + 1]) << 8 | p[pos + 2];
      if (tempo != 0) m_tempo = tempo;
    }
    m_pos = pos + len;
    if (type == 0x2F) {
      EndOfSong();
      return true;
    }
  } else {
    // System common and real-time bytes have no place in a file: skipped.
    m_pos = std::min(pos + 2, m_end);
  }
  return false;
}

void MidiSequencer::DispatchDue() {
  while (m_state == Playing) {
    if (!m_haveNext) {
      EndOfSong();  // the image ran out without its end marker
      continue;
    }
    if (m_nextSample > m_songSample) return;
    if (m_ppq != 0) m_acc += static_cast<unsigned __int128>(m_nextDelta) * m_tempo;
    else m_acc += m_nextDelta;
    if (Dispatch()) continue;  // the song ended: rewound, maybe playing again
    PeekNext();
  }
}

void MidiSequencer::Mix(float* out, int frames, int rate) {
  int done = 0;
  while (done < frames) {
    if (m_state == Playing) DispatchDue();
    int chunk = std::min(frames - done, 1024);
    if (m_state == Playing && m_haveNext && m_nextSample > m_songSample)
      chunk = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(chunk), m_nextSample - m_songSample));
    // Rendered even when not heard, so that the echo of a stopped tune runs out.
    m_sink->Render(m_scratch.data(), chunk);
    if (m_heard) {
      float* o = out + 2 * done;
      for (int i = 0; i < 2 * chunk; ++i) o[i] += m_scratch[static_cast<std::size_t>(i)] * m_gain;
    }
    done += chunk;
    if (m_state == Playing) m_songSample += static_cast<std::uint64_t>(chunk);
  }
}

}  // namespace audio


// Fixtures of the audio tests, all made in code: RIFF wave bytes, Standard
// MIDI File bytes, a small Ogg Vorbis file encoded with libvorbisenc, a MIDI
// sink that records each event with its sample position, and measurements
// of rendered sound.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/midi_sink.h"

namespace testkit::audio {

// ---- waves ----
struct RiffChunk {
  std::string id;                  // four characters
  std::vector<std::uint8_t> body;  // padded to an even size when written
  std::int64_t declaredSize = -1;  // -1: the body's size
};
// "RIFF" size "WAVE" and the chunks; riffSize -1 = the real size.
std::vector<std::uint8_t> RiffWave(const std::vector<RiffChunk>& chunks, std::int64_t riffSize = -1);
// A "fmt " body: 16 bytes, or 18 with cbSize (and cbSize extra bytes when extra is set).
std::vector<std::uint8_t> FmtBody(int formatTag, int channels, int rate, int bits, int length = 16,
                                  int cbSize = 0);
// PCM samples of a sine (every channel the same), amplitude 0..1.
std::vector<std::uint8_t> SinePcm(int channels, int rate, int bits, int frames, double freq, double amplitude);
// A whole PCM wave with a 16-byte "fmt " chunk.
std::vector<std::uint8_t> PcmWave(int channels, int rate, int bits, const std::vector<std::uint8_t>& pcm);

// ---- Standard MIDI Files ----
class SmfTrack {
 public:
  SmfTrack& Delta(std::uint32_t ticks);
  SmfTrack& Bytes(std::initializer_list<std::uint8_t> b);
  SmfTrack& Raw(const std::vector<std::uint8_t>& b);
  SmfTrack& NoteOn(std::uint32_t delta, int ch, int note, int vel) { return Delta(delta).Bytes({std::uint8_t(0x90 | ch), std::uint8_t(note), std::uint8_t(vel)}); }
  SmfTrack& NoteOff(std::uint32_t delta, int ch, int note) { return Delta(delta).Bytes({std::uint8_t(0x80 | ch), std::uint8_t(note), 0}); }
  SmfTrack& Tempo(std::uint32_t delta, std::uint32_t usPerQuarter) {
    return Delta(delta).Bytes({0xFF, 0x51, 0x03, std::uint8_t(usPerQuarter >> 16), std::uint8_t(usPerQuarter >> 8), std::uint8_t(usPerQuarter)});
  }
  SmfTrack& End(std::uint32_t delta) { return Delta(delta).Bytes({0xFF, 0x2F, 0x00}); }
  const std::vector<std::uint8_t>& Get() const { return m_bytes; }

 private:
  std::vector<std::uint8_t> m_bytes;
};
std::vector<std::uint8_t> VarLen(std::uint32_t v);
// "MThd" 6 format count division, then one "MTrk" chunk per track. A track
// count of -1 means the number of tracks given.
std::vector<std::uint8_t> Smf(int format, int division, const std::vector<SmfTrack>& tracks, int trackCount = -1);

// ---- Ogg ----
// Encodes a sine of the given length into an Ogg Vorbis file. False when it
// cannot be written.
bool WriteOggSine(const std::filesystem::path& path, double seconds, int rate, int channels, double freq,
                  double amplitude);

// ---- MIDI recording ----
struct MidiRecord {
  std::uint64_t sample = 0;
  std::vector<std::uint8_t> bytes;  // status and data, or F0 + sysex body; {0} for sound-off
};
// Records every event with the number of frames rendered before it; renders
// a constant level (silence by default), so the gain applied to it shows.
class RecordingSink : public platform::audio::MidiSink {
 public:
  explicit RecordingSink(std::vector<MidiRecord>* out, float level = 0.0f) : m_out(out), m_level(level) {}
  void ShortMessage(std::uint8_t s, std::uint8_t d1, std::uint8_t d2) override;
  void SysEx(const std::uint8_t* data, std::size_t size) override;
  void SoundOff() override;
  void Render(float* out, int frames) override;

 private:
  std::vector<MidiRecord>* m_out;
  float m_level;
  std::uint64_t m_now = 0;
};

// ---- measurements (left channel of interleaved stereo) ----
double Rms(const std::vector<float>& stereo, std::size_t firstFrame, std::size_t frames);
// Index of the first frame whose left sample is not 0; -1 when none.
long FirstSoundingFrame(const std::vector<float>& stereo);
bool AllZero(const std::vector<float>& stereo, std::size_t firstFrame, std::size_t frames);

}  // namespace testkit::audio

// Plays a format-0 image (see smf_file.h) into a MIDI sink at exact sample
// positions: the mixer's render call sends each event after rendering the
// sink up to the event's time, so timing does not depend on buffer sizes.
// Tick times are kept as one exact sum of delta x tempo, so no error builds up.
//
// States: 0 stopped (at the start), 1 playing, 2 paused (position kept).
// At the end of the song it stops and, with the loop flag, starts again from
// the start with the tempo reset to 120 bpm (the song's own tempo events at
// tick 0 set it again). The end-of-track marker is never sent to the sink.
//
// Stopping, pausing, a new song and the song's end each end every sound of
// the synthesizer and reset its controllers (MidiSink::SoundOff), so no note
// the sustain pedal held outlives its song. A tune the program stops,
// pauses or replaces is silent from that moment: the synthesizer's echo of
// it (reverb, chorus) runs out unheard. At the song's own end that echo is
// heard, as the song's last notes fade.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/midi_sink.h"
#include "platform/audio/mixer.h"

namespace audio {

class MidiSequencer : public platform::audio::StreamSource {
 public:
  enum State : std::int32_t { Stopped = 0, Playing = 1, Paused = 2 };
  // The largest system-exclusive message passed on; larger ones are skipped.
  static constexpr std::uint32_t kMaxSysEx = 24000;

  MidiSequencer(std::shared_ptr<platform::audio::Mixer> mixer, std::unique_ptr<platform::audio::MidiSink> sink);
  ~MidiSequencer() override;
  MidiSequencer(const MidiSequencer&) = delete;
  MidiSequencer& operator=(const MidiSequencer&) = delete;

  // Installs an image, stopped at its start (an empty image plays nothing).
  void Load(std::vector<std::uint8_t> image);
  // Loop flag := loop; from stopped starts at the beginning, from paused
  // goes on; playing: nothing more.
  void Start(bool loop);
  // Sounds off; the position is kept. Only while playing.
  void Pause();
  // Sounds off; back to the start.
  void Stop();
  void SetGain(float gain);

  void Mix(float* out, int frames, int rate) override;

 private:
  void Rewind();
  void PeekNext();
  void DispatchDue();
  // True when the event ended the song.
  bool Dispatch();
  void EndOfSong();

  std::shared_ptr<platform::audio::Mixer> m_mixer;
  std::unique_ptr<platform::audio::MidiSink> m_sink;
  std::vector<std::uint8_t> m_image;
  const int m_rate;
  std::size_t m_end = 0;   // end of the image's events
  std::size_t m_pos = 0;   // the next event (its delta time)
  // Time base: ticks per quarter note, or SMPTE ticks per second.
  std::uint32_t m_ppq = 0;
  std::uint32_t m_smpteTicksPerSecond = 0;
  std::uint32_t m_tempo = 500000;  // microseconds per quarter note
  // Sum of delta x tempo (PPQ) or of deltas (SMPTE) up to the last event sent.
  unsigned __int128 m_acc = 0;
  // The next event: its delta, and the song sample it falls on.
  bool m_haveNext = false;
  std::uint32_t m_nextDelta = 0;
  std::size_t m_nextEvent = 0;  // offset of its status byte
  std::uint64_t m_nextSample = 0;
  std::uint64_t m_songSample = 0;
  State m_state = Stopped;
  // The synthesizer's output goes into the mix: from Start until the
  // program stops, pauses or replaces the tune.
  bool m_heard = false;
  bool m_loop = false;
  float m_gain = 1.0f;
  std::vector<float> m_scratch;
};

}  // namespace audio

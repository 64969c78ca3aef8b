// Where a MIDI sequencer sends its events: a synthesizer that also renders
// the sound (FluidSynth with a General MIDI soundfont), or a sink that only
// records or drops them. Events arrive between Render calls, so an event's
// time is the number of frames rendered before it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::audio {

class MidiSink {
 public:
  virtual ~MidiSink() = default;
  // A channel message (status 0x80 to 0xEF).
  virtual void ShortMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) = 0;
  // A system-exclusive message without its F0 and F7 bytes.
  virtual void SysEx(const std::uint8_t* data, std::size_t size) = 0;
  // Every sound of every channel ends at once and the controllers go back
  // to their defaults (the sustain pedal up, no bend, no modulation), so
  // that nothing the pedal held goes on sounding: on each channel "reset
  // all controllers" (121), then "all sound off" (120). In that order: a
  // pedal let up after all sound off would give the notes it held their
  // release again.
  virtual void SoundOff() {
    for (std::uint8_t ch = 0; ch < 16; ++ch) {
      ShortMessage(static_cast<std::uint8_t>(0xB0 | ch), 121, 0);
      ShortMessage(static_cast<std::uint8_t>(0xB0 | ch), 120, 0);
    }
  }
  // Writes frames stereo frames (overwriting out).
  virtual void Render(float* out, int frames) = 0;
};

// Drops every event and renders silence.
class NullMidiSink : public MidiSink {
 public:
  void ShortMessage(std::uint8_t, std::uint8_t, std::uint8_t) override {}
  void SysEx(const std::uint8_t*, std::size_t) override {}
  void Render(float* out, int frames) override;
};

// The soundfonts tried in order: the given path (a setting) when not empty,
// then the General MIDI soundfonts Debian installs (in their place, the
// colon-separated list of MORVANE_TEST_SOUNDFONTS when the environment sets
// it; README). "" when none exists.
std::string FindSoundFont(const std::string& preferred = {});
// The folders FindSoundFont looks in, in order and each once ("a, b"), the
// preferred file's folder first when one is given.
std::string SoundFontFolders(const std::string& preferred = {});

// A FluidSynth synthesizer at the given rate with the soundfont loaded.
// Null, with the reason in *error, when the synthesizer cannot be made or
// no soundfont loads. Slow (it loads the soundfont): call it outside the
// mixer lock.
std::unique_ptr<MidiSink> OpenFluidSynth(int rate, const std::string& soundFont, std::string* error = nullptr);

}  // namespace platform::audio

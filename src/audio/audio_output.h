// The audio layer's shared pieces: the one mixer every sound plays through,
// and the factories that open the output device, the MIDI synthesizer and
// the Ogg players. The shell keeps the defaults (SDL device, FluidSynth,
// libvorbisfile players); a headless run or a test installs its own.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/audio/device.h"
#include "platform/audio/midi_sink.h"
#include "platform/audio/mixer.h"
#include "platform/audio/ogg_player.h"

namespace audio {

// The mixer of the process, created on first use at platform::audio::kMixerRate.
std::shared_ptr<platform::audio::Mixer> SharedMixer();

// Opens the output device over the mixer; null = no sound device.
using OutputFactory =
    std::function<std::unique_ptr<platform::audio::Device>(std::shared_ptr<platform::audio::Mixer>)>;
// The default: the SDL audio device.
OutputFactory DefaultOutputFactory();
// An empty factory means no device.
void SetOutputFactory(OutputFactory factory);
std::unique_ptr<platform::audio::Device> OpenOutput();

// Makes a MIDI synthesizer at the mixer's rate; null = none can be made.
using MidiSynthFactory = std::function<std::unique_ptr<platform::audio::MidiSink>(int rate)>;
// The default: FluidSynth with the first General MIDI soundfont found; when
// none can be made, the report says so once for the factory.
MidiSynthFactory DefaultMidiSynthFactory();
// An empty factory means no synthesizer.
void SetMidiSynthFactory(MidiSynthFactory factory);
std::unique_ptr<platform::audio::MidiSink> OpenMidiSynth();

// Makes one Ogg player on the shared mixer. An empty factory means the Ogg
// player is missing (its start-up fails): so it is when the environment
// sets MORVANE_TEST_NO_OGG (README).
using OggPlayerFactory = std::function<std::shared_ptr<platform::audio::OggPlayer>()>;
OggPlayerFactory GetOggPlayerFactory();

}  // namespace audio

#include "audio/audio_output.h"

#include <mutex>

namespace audio {
namespace {

struct Factories {
  std::mutex mutex;
  OutputFactory output;
  MidiSynthFactory synth;
  OggPlayerFactory ogg;
  std::string soundFont;
};

OutputFactory DefaultOutput() {
  return [](std::shared_ptr<platform::audio::Mixer> mixer) { return platform::audio::OpenSdlDevice(std::move(mixer)); };
}

MidiSynthFactory DefaultSynth();

OggPlayerFactory DefaultOgg() {
  return [] { return std::make_shared<platform::audio::OggPlayer>(SharedMixer()); };
}

Factories& State() {
  static Factories f{{}, DefaultOutput(), DefaultSynth(), DefaultOgg(), {}};
  return f;
}

MidiSynthFactory DefaultSynth() {
  return [](int rate) -> std::unique_ptr<platform::audio::MidiSink> {
    std::string preferred;
    {
      std::lock_guard<std::mutex> lock(State().mutex);
      preferred = State().soundFont;
    }
    const std::string sf = platform::audio::FindSoundFont(preferred);
    if (sf.empty()) return nullptr;
    return platform::audio::OpenFluidSynth(rate, sf);
  };
}

}  // namespace

std::shared_ptr<platform::audio::Mixer> SharedMixer() {
  static const std::shared_ptr<platform::audio::Mixer> mixer = std::make_shared<platform::audio::Mixer>();
  return mixer;
}

void SetOutputFactory(OutputFactory factory) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().output = std::move(factory);
}

std::unique_ptr<platform::audio::Device> OpenOutput() {
  OutputFactory f;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    f = State().output;
  }
  return f ? f(SharedMixer()) : nullptr;
}

void SetMidiSynthFactory(MidiSynthFactory factory) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().synth = std::move(factory);
}

void SetSoundFontPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().soundFont = path;
}

std::unique_ptr<platform::audio::MidiSink> OpenMidiSynth() {
  MidiSynthFactory f;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    f = State().synth;
  }
  return f ? f(SharedMixer()->Rate()) : nullptr;
}

void SetOggPlayerFactory(OggPlayerFactory factory) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().ogg = std::move(factory);
}

OggPlayerFactory GetOggPlayerFactory() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().ogg;
}

void ResetAudioFactories() {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().output = DefaultOutput();
  State().synth = DefaultSynth();
  State().ogg = DefaultOgg();
  State().soundFont.clear();
}

}  // namespace audio

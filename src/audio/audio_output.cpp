#include "audio/audio_output.h"

#include <mutex>

#include "core/report.h"

namespace audio {
namespace {

struct Factories {
  std::mutex mutex;
  OutputFactory output;
  MidiSynthFactory synth;
  OggPlayerFactory ogg;
  // The one report line of a run without a synthesizer was written.
  bool synthReported = false;
};

OutputFactory DefaultOutput() {
  return [](std::shared_ptr<platform::audio::Mixer> mixer) { return platform::audio::OpenSdlDevice(std::move(mixer)); };
}

MidiSynthFactory DefaultSynth();

OggPlayerFactory DefaultOgg() {
  return [] { return std::make_shared<platform::audio::OggPlayer>(SharedMixer()); };
}

Factories& State() {
  static Factories f{{}, DefaultOutput(), DefaultSynth(), DefaultOgg()};
  return f;
}

MidiSynthFactory DefaultSynth() {
  return [](int rate) -> std::unique_ptr<platform::audio::MidiSink> {
    const std::string sf = platform::audio::FindSoundFont();
    std::string why;
    std::unique_ptr<platform::audio::MidiSink> synth;
    if (sf.empty()) {
      why = "サウンドフォントが見つかりません（" + platform::audio::SoundFontFolders() + " を探しました）";
    } else {
      synth = platform::audio::OpenFluidSynth(rate, sf, &why);
    }
    if (!synth) {
      // Without a synthesizer MIDI tunes are silent and the game goes on;
      // the report says so once.
      bool first = false;
      {
        std::lock_guard<std::mutex> lock(State().mutex);
        first = !State().synthReported;
        State().synthReported = true;
      }
      if (first) ReportPrintf("MIDI : %s。MIDIの曲は鳴りません", why.c_str());
    }
    return synth;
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
  State().synthReported = false;
}

}  // namespace audio

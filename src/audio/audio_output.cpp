/*
 * Keeps the process's audio factories and its one mixer. The output and synthesizer factories sit
 * in one lazily made state behind a mutex and start as the defaults. The setters replace them
 * under the lock; the openers copy the current one under the lock and call it afterwards, handing
 * it the shared mixer or the mixer's rate. The Ogg factory is built anew on each call and is not
 * stored.
 */
#include "audio/audio_output.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "core/report.h"

namespace audio {
namespace {

struct Factories {
  std::mutex mutex;
  OutputFactory output;
  MidiSynthFactory synth;
};

Factories& State() {
  // Made on the first call of State, so the defaults are in place before any setter or opener
  // reads them.
  static Factories f{{}, DefaultOutputFactory(), DefaultMidiSynthFactory()};
  return f;
}

}  // namespace

OutputFactory DefaultOutputFactory() {
  return [](std::shared_ptr<platform::audio::Mixer> mixer) { return platform::audio::OpenSdlDevice(std::move(mixer)); };
}

MidiSynthFactory DefaultMidiSynthFactory() {
  // The one report line of a run without a synthesizer was written.
  auto reported = std::make_shared<std::atomic<bool>>(false);
  return [reported](int rate) -> std::unique_ptr<platform::audio::MidiSink> {
    const std::string sf = platform::audio::FindSoundFont();
    std::string why;
    std::unique_ptr<platform::audio::MidiSink> synth;
    if (sf.empty()) {
      why = "サウンドフォントが見つかりません（" + platform::audio::SoundFontFolders() + " を探しました）";
    } else {
      synth = platform::audio::OpenFluidSynth(rate, sf, &why);
    }
    // Without a synthesizer MIDI tunes are silent and the game goes on;
    // the report says so once.
    if (!synth && !reported->exchange(true)) ReportPrintf("MIDI : %s。MIDIの曲は鳴りません", why.c_str());
    return synth;
  };
}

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
    // Copied under the lock and called outside it, so a slow factory does not hold the mutex, and
    // a setter running meanwhile does not change the factory already taken.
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

OggPlayerFactory GetOggPlayerFactory() {
  // Any value of the variable, even an empty one, counts: only its absence gives the real factory.
  if (std::getenv("MORVANE_TEST_NO_OGG")) return {};
  return [] { return std::make_shared<platform::audio::OggPlayer>(SharedMixer()); };
}

}  // namespace audio

// The MIDI file loader on hostile bytes: the input as a file, and as patches
// to a two-track file made by the test fixtures' builders. An image the
// loader accepts is played by the sequencer, looping, for a bounded number
// of mixer calls, so what the loader lets through is exercised too.
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/midi_sequencer.h"
#include "audio/smf_file.h"
#include "fuzz/seed_patch.h"
#include "fuzz/fuzz_support.h"
#include "platform/audio/midi_sink.h"
#include "platform/audio/mixer.h"
#include "tests/support/audio_fixtures.h"

namespace {

void Convert(const std::vector<std::uint8_t>& bytes) {
  static auto mixer = std::make_shared<platform::audio::Mixer>(8000);
  cSmfFile smf("fuzz.mid");
  if (!smf.Convert(bytes)) return;
  audio::MidiSequencer seq(mixer, std::make_unique<platform::audio::NullMidiSink>());
  seq.Load(smf.Image());
  seq.Start(true);
  std::vector<float> out(2 * 512);
  for (int i = 0; i < 16; ++i) seq.Mix(out.data(), 512, mixer->Rate());
}

std::vector<std::uint8_t> SeedFile() {
    namespace a = testkit::audio;
    a::SmfTrack conductor;
    conductor.Tempo(0, 400000).Delta(0).Bytes({0xFF, 0x58, 0x04, 4, 2, 24, 8}).End(96);
    a::SmfTrack notes;
    notes.Delta(0).Bytes({0xC0, 5});
    notes.Delta(0).Bytes({0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
    notes.NoteOn(0, 0, 60, 100).Delta(12).Bytes({64, 90});  // running status
    notes.NoteOff(24, 0, 60).Delta(0).Bytes({0xE0, 0x00, 0x40});
    notes.Delta(6).Bytes({0xB0, 7, 100}).End(48);
    return a::Smf(1, 96, {conductor, notes});
  }

}  // namespace

std::vector<fuzzkit::Seed> fuzzkit::TargetSeeds() { return {{"two_tracks.mid", SeedFile()}}; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzkit::Init();
  static const std::vector<std::uint8_t> seed = SeedFile();
  Convert(std::vector<std::uint8_t>(data, data + size));
  Convert(fuzzkit::PatchBytes(seed, data, size));
  fuzzkit::Reset();
  return 0;
}

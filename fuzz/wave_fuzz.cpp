// The wave reader on hostile bytes: the input as a file, and as patches to
// a PCM wave made by the test fixtures' builders. A wave that parses is made
// into a sample buffer, as the sound-effect loader does.
#include <cstdint>
#include <vector>

#include "fuzz/seed_patch.h"
#include "fuzz/fuzz_support.h"
#include "platform/audio/wave.h"
#include "tests/support/audio_fixtures.h"

namespace {

void ReadWave(const std::vector<std::uint8_t>& bytes) {
  platform::audio::WaveData wave;
  if (platform::audio::ParseWave(bytes.data(), bytes.size(), wave) != platform::audio::WaveStatus::Ok) return;
  platform::audio::MakeSampleBuffer(wave.format, wave.data.data(), wave.data.size());
}

std::vector<std::uint8_t> SeedFile() {
    namespace a = testkit::audio;
    // A stereo 16-bit wave with a chunk before "fmt " and one between it and "data".
    const auto pcm = a::SinePcm(2, 22050, 16, 24, 440.0, 0.5);
    return a::RiffWave({{"LIST", {'I', 'N', 'F', 'O', 1}},
                        {"fmt ", a::FmtBody(1, 2, 22050, 16)},
                        {"fact", {24, 0, 0, 0}},
                        {"data", pcm}});
  }

}  // namespace

std::vector<fuzzkit::Seed> fuzzkit::TargetSeeds() { return {{"stereo16.wav", SeedFile()}}; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzkit::Init();
  static const std::vector<std::uint8_t> seed = SeedFile();
  ReadWave(std::vector<std::uint8_t>(data, data + size));
  ReadWave(fuzzkit::PatchBytes(seed, data, size));
  fuzzkit::Reset();
  return 0;
}

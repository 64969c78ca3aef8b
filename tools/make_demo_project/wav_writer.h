// Sound effects made in code: a small synthesizer of tone sweeps and noise
// bursts, and the writer of a RIFF wave file (PCM, 16 bits, mono).
#pragma once
#include <cstdint>
#include <vector>

namespace demo {

inline constexpr int kWaveRate = 22050;

enum class Wave { Square, Triangle, Sine, Noise };

// One segment of a sound: a waveform whose pitch glides from startHz to
// endHz over the duration, at a volume (0..1) that fades out linearly to
// `endVolume` of itself.
struct ToneSegment {
  Wave wave = Wave::Square;
  double startHz = 440.0;
  double endHz = 440.0;
  double seconds = 0.1;
  double volume = 0.5;
  double endVolume = 0.0;
};

// The samples of the segments played one after another. Deterministic: the
// noise comes from a fixed-seed generator.
std::vector<std::int16_t> Synthesize(const std::vector<ToneSegment>& segments);

// The bytes of a wave file holding the samples.
std::vector<std::uint8_t> EncodeWave(const std::vector<std::int16_t>& samples, int rate = kWaveRate);

}  // namespace demo

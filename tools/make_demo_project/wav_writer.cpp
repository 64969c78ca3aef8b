/*
 * Synthesize turns tone segments into 16-bit mono samples at kWaveRate, and EncodeWave wraps any
 * sample list in a 44-byte RIFF header. The phase and the fixed-seed noise generator carry over
 * from one segment to the next, so the same segments always give the same samples.
 */
#include "tools/make_demo_project/wav_writer.h"

#include <cmath>

namespace demo {
namespace {

constexpr double kPi = 3.14159265358979323846;

void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutTag(std::vector<std::uint8_t>& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

std::vector<std::int16_t> Synthesize(const std::vector<ToneSegment>& segments) {
  std::vector<std::int16_t> out;
  std::uint32_t noise = 0x12345678u;
  double phase = 0.0;  // in cycles, carried across segments so joins do not click
  for (const ToneSegment& s : segments) {
    // The sample count is truncated, so 0.1 s gives 2205 samples and a segment shorter than one
    // sample gives none.
    const int n = static_cast<int>(s.seconds * kWaveRate);
    for (int i = 0; i < n; ++i) {
      // t runs from 0 to 1 inclusive, so the last sample reaches endHz and the end volume.
      const double t = n > 1 ? static_cast<double>(i) / (n - 1) : 0.0;
      const double hz = s.startHz + (s.endHz - s.startHz) * t;
      phase += hz / kWaveRate;
      phase -= std::floor(phase);
      double v = 0.0;
      switch (s.wave) {
        case Wave::Square: v = phase < 0.5 ? 1.0 : -1.0; break;
        // The triangle goes from -1 at phase 0 to 1 at phase 0.5 and back to -1 at phase 1.
        case Wave::Triangle: v = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase; break;
        case Wave::Sine: v = std::sin(2.0 * kPi * phase); break;
        case Wave::Noise:
          noise = noise * 1103515245u + 12345u;
          // The linear congruential step takes 15 bits (0..32767) and maps them to roughly -1..1.
          v = static_cast<double>((noise >> 16) & 0x7FFF) / 16383.5 - 1.0;
          break;
      }
      // The volume goes linearly from volume at the start to volume * endVolume at the end.
      const double volume = s.volume * (1.0 + (s.endVolume - 1.0) * t);
      // A few samples of fade at both ends keep the segment free of clicks.
      const double edge = std::fmin(1.0, std::fmin(i, n - 1 - i) / 32.0);
      // With v and volume at most 1, the peak is 24000, which fits in an int16.
      out.push_back(static_cast<std::int16_t>(std::lround(v * volume * edge * 24000.0)));
    }
  }
  return out;
}

std::vector<std::uint8_t> EncodeWave(const std::vector<std::int16_t>& samples, int rate) {
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> b;
  b.reserve(44 + dataBytes);
  PutTag(b, "RIFF");
  // The RIFF size is the whole file minus its first 8 bytes.
  Put32(b, 36 + dataBytes);
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);  // PCM
  Put16(b, 1);  // mono
  Put32(b, static_cast<std::uint32_t>(rate));
  Put32(b, static_cast<std::uint32_t>(rate) * 2);
  Put16(b, 2);   // block align
  Put16(b, 16);  // bits per sample
  PutTag(b, "data");
  Put32(b, dataBytes);
  for (std::int16_t s : samples) Put16(b, static_cast<std::uint16_t>(s));
  return b;
}

}  // namespace demo

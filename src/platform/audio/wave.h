// Reader of RIFF wave files, our own: it walks the chunks inside the bounds
// of the bytes it was given and trusts no size from the file. Only what the
// file really holds is returned, so a truncated data chunk yields its real
// samples (never uninitialised memory).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/mixer.h"

namespace platform::audio {

// The 18-byte format block (fields of a shorter "fmt " chunk stay 0).
struct WaveFormat {
  std::uint16_t formatTag = 0;
  std::uint16_t channels = 0;
  std::uint32_t samplesPerSec = 0;
  std::uint32_t avgBytesPerSec = 0;
  std::uint16_t blockAlign = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint16_t cbSize = 0;
};

enum class WaveStatus {
  Ok,
  NotRiffWave,   // no RIFF chunk of form "WAVE" at the start
  NoFmtChunk,    // no "fmt " chunk inside it
  BadFormat,     // "fmt " shorter than 14 bytes, cut short, or with extension bytes (cbSize != 0)
  NoData,        // no "data" chunk after "fmt ", or no data bytes
};

struct WaveData {
  WaveFormat format;
  std::vector<std::uint8_t> data;  // the bytes the file really holds
  bool truncated = false;          // the data chunk claimed more than the file holds
};

WaveStatus ParseWave(const std::uint8_t* bytes, std::size_t size, WaveData& out);

// PCM with 8 or 16 bits, one or two channels, a rate of 1 to 384000 and a
// matching block alignment becomes a stereo float buffer (a trailing partial
// frame is dropped). Any other format gives null: the sound cannot be made.
std::shared_ptr<const SampleBuffer> MakeSampleBuffer(const WaveFormat& format, const std::uint8_t* data,
                                                     std::size_t size);

}  // namespace platform::audio

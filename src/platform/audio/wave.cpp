/*
 * Turns a RIFF WAVE byte image into a format block plus the data bytes it really holds, then
 * converts PCM data into the mixer's stereo float buffer. ParseWave bounds the chunk walk by the
 * smaller of the RIFF size and the byte count, finds "fmt " from offset 12, then looks for "data"
 * only after the padded end of "fmt ". The two steps are separate: MakeSampleBuffer takes the
 * format and the bytes that ParseWave returned.
 */
#include "platform/audio/wave.h"

#include <algorithm>
#include <cstring>

namespace platform::audio {
namespace {

// Little-endian reads; the caller must make sure four (or two) bytes are readable.
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Looks for a chunk with the given id among the chunks from pos to end
// (each padded to an even size). On success pos is the chunk's body,
// bodySize its size as stored and avail the bytes of it inside [pos, end).
bool FindChunk(const std::uint8_t* bytes, std::size_t& pos, std::size_t end, const char* id,
               std::uint32_t& bodySize, std::size_t& avail) {
  // The end >= 8 test keeps end - 8 from wrapping below zero; a chunk needs a full 8-byte header
  // to be read.
  while (end >= 8 && pos <= end - 8) {
    const std::uint32_t size = U32(bytes + pos + 4);
    const std::size_t body = pos + 8;
    if (std::memcmp(bytes + pos, id, 4) == 0) {
      bodySize = size;
      // A body that runs past end is clipped: a size of 1000 with 300 bytes left gives avail 300.
      avail = std::min<std::size_t>(size, end - body);
      pos = body;
      return true;
    }
    // Odd sizes are padded: size 5 makes the next header start 6 bytes after the body. The sum is
    // 64-bit so a size near 2^32 cannot wrap.
    const std::uint64_t next = static_cast<std::uint64_t>(body) + size + (size & 1u);
    if (next > end) return false;
    pos = static_cast<std::size_t>(next);
  }
  return false;
}

}  // namespace

WaveStatus ParseWave(const std::uint8_t* bytes, std::size_t size, WaveData& out) {
  out = WaveData{};
  if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
    return WaveStatus::NotRiffWave;
  // The RIFF chunk ends where its size says or where the file ends.
  const std::size_t riffEnd = static_cast<std::size_t>(std::min<std::uint64_t>(8ull + U32(bytes + 4), size));
  std::size_t pos = 12;
  std::uint32_t fmtSize = 0;
  std::size_t fmtAvail = 0;
  if (!FindChunk(bytes, pos, riffEnd, "fmt ", fmtSize, fmtAvail)) return WaveStatus::NoFmtChunk;
  if (fmtSize < 14) return WaveStatus::BadFormat;
  // At most 18 bytes are copied: a 16-byte "fmt " leaves cbSize 0, a 14-byte one also leaves
  // bitsPerSample 0, which MakeSampleBuffer then rejects.
  const std::size_t want = std::min<std::uint32_t>(fmtSize, 18);
  if (fmtAvail < want) return WaveStatus::BadFormat;
  std::uint8_t raw[18] = {};
  std::memcpy(raw, bytes + pos, want);
  WaveFormat& f = out.format;
  f.formatTag = U16(raw);
  f.channels = U16(raw + 2);
  f.samplesPerSec = U32(raw + 4);
  f.avgBytesPerSec = U32(raw + 8);
  f.blockAlign = U16(raw + 12);
  f.bitsPerSample = U16(raw + 14);
  f.cbSize = U16(raw + 16);
  if (f.cbSize != 0) return WaveStatus::BadFormat;

  // The data chunk is looked for after "fmt ".
  const std::uint64_t afterFmt = static_cast<std::uint64_t>(pos) + fmtSize + (fmtSize & 1u);
  if (afterFmt > riffEnd) return WaveStatus::NoData;
  pos = static_cast<std::size_t>(afterFmt);
  std::uint32_t dataSize = 0;
  std::size_t dataAvail = 0;
  if (!FindChunk(bytes, pos, riffEnd, "data", dataSize, dataAvail)) return WaveStatus::NoData;
  if (dataSize == 0 || dataAvail == 0) return WaveStatus::NoData;
  out.data.assign(bytes + pos, bytes + pos + dataAvail);
  // A data chunk claiming 4000 bytes with 2500 present gives those 2500 bytes and truncated true.
  out.truncated = dataAvail < dataSize;
  return WaveStatus::Ok;
}

std::shared_ptr<const SampleBuffer> MakeSampleBuffer(const WaveFormat& f, const std::uint8_t* data,
                                                     std::size_t size) {
  // Only tag 1, uncompressed PCM, is accepted.
  if (f.formatTag != 1) return nullptr;
  if (f.channels != 1 && f.channels != 2) return nullptr;
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return nullptr;
  if (f.samplesPerSec == 0 || f.samplesPerSec > 384000) return nullptr;
  const std::size_t block = static_cast<std::size_t>(f.channels) * (f.bitsPerSample / 8u);
  if (f.blockAlign != block) return nullptr;
  // 16-bit stereo has a 4-byte block; 1001 bytes give 250 frames and the last byte is dropped.
  const std::size_t frames = size / block;
  if (frames == 0) return nullptr;
  auto buf = std::make_shared<SampleBuffer>();
  buf->rate = static_cast<int>(f.samplesPerSec);
  buf->samples.resize(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    const std::uint8_t* p = data + i * block;
    float ch[2] = {0.0f, 0.0f};
    for (int c = 0; c < f.channels; ++c) {
      if (f.bitsPerSample == 8) {
        // 8-bit samples are unsigned around 128: 0 becomes -1.0, 255 about 0.992.
        ch[c] = (static_cast<int>(p[c]) - 128) / 128.0f;
      } else {
        const auto v = static_cast<std::int16_t>(U16(p + 2 * c));
        // 16-bit samples are signed: -32768 becomes -1.0.
        ch[c] = v / 32768.0f;
      }
    }
    buf->samples[2 * i] = ch[0];
    // Mono is copied to both sides.
    buf->samples[2 * i + 1] = f.channels == 2 ? ch[1] : ch[0];
  }
  return buf;
}

}  // namespace platform::audio

/*
 * Builds audio test inputs as byte vectors: RIFF WAVE files from chunk lists, fmt bodies, sine
 * PCM, and Standard MIDI Files with variable-length deltas. It also writes an Ogg Vorbis sine file
 * through libvorbis, records MIDI events in a sink, and measures rendered stereo float buffers.
 * Sizes and counts passed as zero or more are written as given, so malformed headers can be
 * produced; negative ones are computed from the content. RecordingSink stamps each event with
 * m_now, which only Render advances, counted in frames.
 */
#include "tests/support/audio_fixtures.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace testkit::audio {
namespace {
// Little-endian byte writers; Le16 keeps only the low 16 bits of x.
void Le16(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.push_back(std::uint8_t(x));
  v.push_back(std::uint8_t(x >> 8));
}
void Le32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  Le16(v, x & 0xFFFF);
  Le16(v, x >> 16);
}
// Big-endian writers, as the SMF header and track lengths need.
void Be32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(std::uint8_t(x >> s));
}
void Be16(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.push_back(std::uint8_t(x >> 8));
  v.push_back(std::uint8_t(x));
}
}  // namespace

// An odd-sized chunk body gets one pad byte that is not counted in its declared size. The computed
// RIFF size covers "WAVE" and every padded chunk; for example, one 3-byte chunk gives 4 + 8 + 3 +
// 1 = 16.
std::vector<std::uint8_t> RiffWave(const std::vector<RiffChunk>& chunks, std::int64_t riffSize) {
  std::vector<std::uint8_t> body = {'W', 'A', 'V', 'E'};
  for (const auto& c : chunks) {
    body.insert(body.end(), c.id.begin(), c.id.begin() + 4);
    Le32(body, static_cast<std::uint32_t>(c.declaredSize >= 0 ? c.declaredSize : static_cast<std::int64_t>(c.body.size())));
    body.insert(body.end(), c.body.begin(), c.body.end());
    if (c.body.size() & 1) body.push_back(0);
  }
  std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F'};
  Le32(out, static_cast<std::uint32_t>(riffSize >= 0 ? riffSize : static_cast<std::int64_t>(body.size())));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<std::uint8_t> FmtBody(int formatTag, int channels, int rate, int bits, int length, int cbSize) {
  std::vector<std::uint8_t> b;
  // The block is bytes per frame: 2 channels at 16 bits give 4, so 44100 Hz gives a byte rate of
  // 176400.
  const int block = channels * bits / 8;
  Le16(b, std::uint32_t(formatTag));
  Le16(b, std::uint32_t(channels));
  Le32(b, std::uint32_t(rate));
  Le32(b, std::uint32_t(rate * block));
  Le16(b, std::uint32_t(block));
  Le16(b, std::uint32_t(bits));
  // cbSize is written only when the body is at least 18 bytes. A shorter length cuts the fields
  // off, and a longer one is zero-padded.
  if (length >= 18) Le16(b, std::uint32_t(cbSize));
  while (static_cast<int>(b.size()) < length) b.push_back(0);
  b.resize(static_cast<std::size_t>(length));
  return b;
}

std::vector<std::uint8_t> SinePcm(int channels, int rate, int bits, int frames, double freq, double amplitude) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < frames; ++i) {
    // The same sample goes to every channel. 8-bit samples are unsigned and centred on 128; 16-bit
    // samples are signed and stored little-endian.
    const double s = amplitude * std::sin(2.0 * M_PI * freq * i / rate);
    for (int c = 0; c < channels; ++c) {
      if (bits == 8) out.push_back(std::uint8_t(std::lround(128.0 + s * 127.0)));
      else Le16(out, std::uint32_t(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s * 32767.0)))));
    }
  }
  return out;
}

std::vector<std::uint8_t> PcmWave(int channels, int rate, int bits, const std::vector<std::uint8_t>& pcm) {
  // Format tag 1 is plain PCM; the fmt body uses FmtBody's default length.
  return RiffWave({{"fmt ", FmtBody(1, channels, rate, bits)}, {"data", pcm}});
}

SmfTrack& SmfTrack::Delta(std::uint32_t ticks) { return Raw(VarLen(ticks)); }
SmfTrack& SmfTrack::Bytes(std::initializer_list<std::uint8_t> b) {
  m_bytes.insert(m_bytes.end(), b.begin(), b.end());
  return *this;
}
SmfTrack& SmfTrack::Raw(const std::vector<std::uint8_t>& b) {
  m_bytes.insert(m_bytes.end(), b.begin(), b.end());
  return *this;
}

// Splits v into 7-bit groups, most significant first, with the high bit set on all but the last;
// for example, 200 becomes 0x81 0x48.
std::vector<std::uint8_t> VarLen(std::uint32_t v) {
  std::vector<std::uint8_t> groups;
  groups.push_back(std::uint8_t(v & 0x7F));
  while (v >>= 7) groups.push_back(std::uint8_t(0x80 | (v & 0x7F)));
  return {groups.rbegin(), groups.rend()};
}

std::vector<std::uint8_t> Smf(int format, int division, const std::vector<SmfTrack>& tracks, int trackCount) {
  std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd'};
  Be32(out, 6);
  Be16(out, std::uint32_t(format));
  // A negative trackCount writes the real number of tracks; each MTrk length is taken from that
  // track's bytes.
  Be16(out, std::uint32_t(trackCount >= 0 ? trackCount : static_cast<int>(tracks.size())));
  Be16(out, std::uint32_t(division));
  for (const auto& t : tracks) {
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    Be32(out, static_cast<std::uint32_t>(t.Get().size()));
    out.insert(out.end(), t.Get().begin(), t.Get().end());
  }
  return out;
}

// Encodes VBR at quality 0.3 with stream serial 12345. The three header packets are flushed onto
// their own pages before any audio.
bool WriteOggSine(const std::filesystem::path& path, double seconds, int rate, int channels, double freq,
                  double amplitude) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!f) return false;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, 0.3f) != 0) {
    vorbis_info_clear(&vi);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 12345);
  ogg_packet header, comm, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comm, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comm);
  ogg_stream_packetin(&os, &code);
  ogg_page og;
  auto writePage = [&](const ogg_page& p) {
    std::fwrite(p.header, 1, static_cast<std::size_t>(p.header_len), f.get());
    std::fwrite(p.body, 1, static_cast<std::size_t>(p.body_len), f.get());
  };
  while (ogg_stream_flush(&os, &og)) writePage(og);
  // Frames are fed at most 1024 at a time: 0.5 s at 44100 Hz is 22050 frames, or 21 full blocks
  // and one of 546. After that, wrote(0) marks the end, and the loop stops once a page carrying
  // the end-of-stream flag has been written.
  const long total = std::lround(seconds * rate);
  long done = 0;
  bool eos = false;
  while (!eos) {
    const long n = std::min<long>(1024, total - done);
    if (n > 0) {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (long i = 0; i < n; ++i) {
        const float s = static_cast<float>(amplitude * std::sin(2.0 * M_PI * freq * static_cast<double>(done + i) / rate));
        for (int c = 0; c < channels; ++c) buf[c][i] = s;
      }
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    } else {
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) {
          writePage(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return true;
}

void RecordingSink::ShortMessage(std::uint8_t s, std::uint8_t d1, std::uint8_t d2) {
  // Program change (0xC0) and channel pressure (0xD0) carry a single data byte, so d2 is not
  // recorded.
  if ((s & 0xF0) == 0xC0 || (s & 0xF0) == 0xD0) m_out->push_back({m_now, {s, d1}});
  else m_out->push_back({m_now, {s, d1, d2}});
}
void RecordingSink::SysEx(const std::uint8_t* data, std::size_t size) {
  // The record starts with the 0xF0 status byte, followed by the data as given.
  MidiRecord r{m_now, {0xF0}};
  r.bytes.insert(r.bytes.end(), data, data + size);
  m_out->push_back(std::move(r));
}
void RecordingSink::SoundOff() { m_out->push_back({m_now, {0}}); }
void RecordingSink::Render(float* out, int frames) {
  // Fills the interleaved stereo buffer (two floats per frame) with the constant m_level, then
  // moves the clock on by the frames rendered.
  std::fill(out, out + 2 * static_cast<std::size_t>(frames), m_level);
  m_now += static_cast<std::uint64_t>(frames);
}

// Uses only the left channel (even indices) and stops at the buffer's end; a range with no frames
// returns 0.
double Rms(const std::vector<float>& stereo, std::size_t firstFrame, std::size_t frames) {
  double sum = 0.0;
  std::size_t n = 0;
  for (std::size_t i = firstFrame; i < firstFrame + frames && 2 * i < stereo.size(); ++i, ++n)
    sum += static_cast<double>(stereo[2 * i]) * stereo[2 * i];
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

// Returns the first frame whose left sample is non-zero, or -1 if there is none.
long FirstSoundingFrame(const std::vector<float>& stereo) {
  for (std::size_t i = 0; 2 * i < stereo.size(); ++i)
    if (stereo[2 * i] != 0.0f) return static_cast<long>(i);
  return -1;
}

// Checks both channels, stopping at the buffer's end; an empty range counts as all zero.
bool AllZero(const std::vector<float>& stereo, std::size_t firstFrame, std::size_t frames) {
  for (std::size_t i = 2 * firstFrame; i < 2 * (firstFrame + frames) && i < stereo.size(); ++i)
    if (stereo[i] != 0.0f) return false;
  return true;
}

}  // namespace testkit::audio

/*
 * Encodes a Tune as a format-0 Standard MIDI File. Each part's program and volume set-up and each
 * note's on and off become timed events carrying a rank. A stable sort on time, rank and bytes
 * fixes their order, so the output does not depend on how parts list their notes. The events are
 * then written with delta times into one track, closed by end-of-track at the later of lengthTicks
 * and the last note-off. The track is finally wrapped in MThd and MTrk headers using kTicksPerBeat
 * as the division.
 */
#include "tools/make_demo_project/smf_writer.h"

#include <algorithm>
#include <tuple>

namespace demo {
namespace {

struct Event {
  int time = 0;
  // At equal times a note-off (1) sorts before a note-on (2), so a key that ends where the same
  // key starts again is released before it sounds.
  int order = 0;  // -2 name, -1 tempo, 0 set-up, 1 note off, 2 note on
  std::vector<std::uint8_t> bytes;
};

// MIDI variable-length number: 7 bits per byte, most significant group first, with the high bit
// set on every byte but the last. For example, 200 becomes 0x81 0x48.
void PutVarLen(std::vector<std::uint8_t>& b, std::uint32_t v) {
  std::uint8_t tmp[5];
  int n = 0;
  tmp[n++] = static_cast<std::uint8_t>(v & 0x7F);
  while ((v >>= 7) != 0) tmp[n++] = static_cast<std::uint8_t>(0x80 | (v & 0x7F));
  while (n > 0) b.push_back(tmp[--n]);
}

void Put32BE(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

}  // namespace

std::vector<std::uint8_t> EncodeSmf(const Tune& tune) {
  std::vector<Event> events;
  // Track name and tempo.
  Event name{0, -2, {0xFF, 0x03}};
  name.bytes.push_back(static_cast<std::uint8_t>(tune.name.size()));
  name.bytes.insert(name.bytes.end(), tune.name.begin(), tune.name.end());
  events.push_back(name);
  // Tempo is microseconds per beat: 120 bpm gives 500000, written as three big-endian bytes.
  const std::uint32_t usPerBeat = 60000000u / static_cast<std::uint32_t>(tune.beatsPerMinute);
  events.push_back({0, -1,
                    {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(usPerBeat >> 16), static_cast<std::uint8_t>(usPerBeat >> 8),
                     static_cast<std::uint8_t>(usPerBeat)}});
  int end = tune.lengthTicks;
  for (const Part& p : tune.parts) {
    const auto ch = static_cast<std::uint8_t>(p.channel & 0x0F);
    // The percussion channel 9 gets no program change.
    if (p.channel != 9) events.push_back({0, 0, {static_cast<std::uint8_t>(0xC0 | ch), static_cast<std::uint8_t>(p.program)}});
    events.push_back({0, 0, {static_cast<std::uint8_t>(0xB0 | ch), 7, static_cast<std::uint8_t>(p.volume)}});
    for (const Note& n : p.notes) {
      events.push_back({n.start, 2, {static_cast<std::uint8_t>(0x90 | ch), static_cast<std::uint8_t>(n.key),
                                     static_cast<std::uint8_t>(n.velocity)}});
      events.push_back({n.start + n.length, 1, {static_cast<std::uint8_t>(0x80 | ch), static_cast<std::uint8_t>(n.key), 0}});
      end = std::max(end, n.start + n.length);
    }
  }
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    // std::tie compares bytes lexicographically, so ties break on the status byte (and so the
    // channel) and then on the key.
    return std::tie(a.time, a.order, a.bytes) < std::tie(b.time, b.order, b.bytes);
  });

  std::vector<std::uint8_t> track;
  int now = 0;
  for (const Event& e : events) {
    // The events are sorted by ascending time, so each delta is zero or more.
    PutVarLen(track, static_cast<std::uint32_t>(e.time - now));
    now = e.time;
    track.insert(track.end(), e.bytes.begin(), e.bytes.end());
  }
  PutVarLen(track, static_cast<std::uint32_t>(end - now));
  track.insert(track.end(), {0xFF, 0x2F, 0x00});

  // The header has length 6, format 0, one track and the ticks-per-beat division as two big-endian
  // bytes.
  std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1,
                                    static_cast<std::uint8_t>(kTicksPerBeat >> 8), static_cast<std::uint8_t>(kTicksPerBeat)};
  file.insert(file.end(), {'M', 'T', 'r', 'k'});
  Put32BE(file, static_cast<std::uint32_t>(track.size()));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

}  // namespace demo

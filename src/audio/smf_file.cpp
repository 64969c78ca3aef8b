/*
 * Turns the bytes of a format 0 or 1 MIDI file into a one-track format-0 image in three passes.
 * Load reads the file (at most 4 MiB), and Convert checks the fixed header. BuildImage then has
 * ReadTracks parse each track into events that point back into the file bytes, MergeTracks orders
 * them by time, and WriteImage copies their bytes out with new delta times. Every refusal goes
 * through Refuse and leaves m_image empty.
 */
#include "audio/smf_file.h"

#include <cstring>
#include <limits>
#include <queue>

#include "core/report.h"
#include "platform/fs.h"

namespace {

// No song needs more; anything larger is refused before it is read.
constexpr std::size_t kMaxSmfBytes = 4u << 20;

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
std::uint16_t BigEndian16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

// Each byte adds seven bits, and the sum is shifted before the next byte: 0x81 0x00 gives 1, then
// 128, then 128 plus 0, and the call returns 2.
int ReadVarLen(const std::uint8_t* p, std::size_t avail, std::uint32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    if (static_cast<std::size_t>(i) >= avail) return 0;
    value += p[i] & 0x7Fu;
    if ((p[i] & 0x80) == 0) return i + 1;
    value <<= 7;
  }
  return 0;
}

// The byte count follows from the value's range. Each byte then takes seven bits, highest first,
// with the top bit set on all but the last: 200 becomes 0x81 0x48.
int WriteVarLen(std::uint8_t* out, std::uint32_t value) {
  int n;
  if (value < 0x80u) n = 1;
  else if (value < 0x4000u) n = 2;
  else if (value < 0x200000u) n = 3;
  else if (value <= 0x0FFFFFFFu) n = 4;
  else return 0;
  for (int i = 0; i < n; ++i) {
    const int shift = 7 * (n - 1 - i);
    out[i] = static_cast<std::uint8_t>(((value >> shift) & 0x7F) | (i + 1 < n ? 0x80 : 0));
  }
  return n;
}

cSmfFile::cSmfFile(const std::string& file, bool report) : m_bReport(report) { Load(file); }

void cSmfFile::Load(const std::string& file) {
  m_image.clear();
  m_strFile = file;
  auto real = platform::ResolvePath(file);
  std::optional<std::vector<std::uint8_t>> bytes;
  if (real) bytes = platform::ReadWholeFile(*real, kMaxSmfBytes);
  if (!bytes) {
    if (m_bReport) ReportPrintf("Midi %s Create ファイルが開けません", file.c_str());
    return;
  }
  Convert(*bytes);
}

void cSmfFile::Refuse(const char* why) {
  if (m_bReport) ReportPrintf("Midi %s Init %s", m_strFile.c_str(), why);
}

bool cSmfFile::Convert(const std::vector<std::uint8_t>& bytes) {
  m_image.clear();
  const std::uint8_t* p = bytes.data();
  const std::size_t n = bytes.size();
  if (n < 4 || std::memcmp(p, "MThd", 4) != 0) {
    Refuse("標準MIDIでない(4)");
    return false;
  }
  if (n < 8 || BigEndian32(p + 4) != 6) {
    Refuse("標準MIDIでない(6)");
    return false;
  }
  if (n < 14) {
    Refuse("ヘッダが途中で切れています");
    return false;
  }
  const std::uint16_t format = BigEndian16(p + 8);
  if (format == 2) {
    Refuse("対応フォーマットが2でない");
    return false;
  }
  if (format > 2) {
    Refuse("対応フォーマットが0または1でない");
    return false;
  }
  if (n < 18 || std::memcmp(p + 14, "MTrk", 4) != 0) {
    Refuse("標準MIDIでない(4)");
    return false;
  }
  // A division of 0 (or 0 ticks per SMPTE frame) gives no time base at all.
  const std::uint16_t division = BigEndian16(p + 12);
  // With the top bit set the division is SMPTE, refused when its low byte is 0 or its high byte is
  // exactly 0x80; otherwise only 0 is refused.
  if ((division & 0x8000) ? (division & 0xFF) == 0 || (division >> 8) == 0x80 : division == 0) {
    Refuse("分解能が不正です");
    return false;
  }
  return BuildImage(bytes);
}

bool cSmfFile::BuildImage(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::vector<Event>> tracks;
  if (!ReadTracks(bytes, tracks)) return false;
  std::vector<Event> events = MergeTracks(tracks);
  tracks.clear();
  return WriteImage(bytes, events);
}

bool cSmfFile::ReadTracks(const std::vector<std::uint8_t>& bytes, std::vector<std::vector<Event>>& tracks) {
  const std::uint8_t* p = bytes.data();
  const std::size_t size = bytes.size();
  const int count = BigEndian16(p + 10);
  if (count == 0) {
    Refuse("トラックがありません");
    return false;
  }
  // Each track needs at least its 8-byte header and a 4-byte end event, so
  // a count the file cannot hold is refused before anything is allocated.
  if (static_cast<std::size_t>(count) * 12u > size - 14) {
    Refuse("トラックが不足しています");
    return false;
  }
  tracks.assign(static_cast<std::size_t>(count), {});
  const char* broken = "トラックが壊れています";
  std::size_t pos = 14;
  std::uint32_t latestEnd = 0;
  for (int t = 0; t < count; ++t) {
    if (size - pos < 8) {
      Refuse("トラックが不足しています");
      return false;
    }
    pos += 8;  // "MTrk" and its length; tracks follow each other directly
    std::uint8_t running = 0;
    std::uint64_t time = 0;
    bool ended = false;
    while (!ended) {
      std::uint32_t delta = 0;
      const int vl = ReadVarLen(p + pos, size - pos, delta);
      if (vl == 0) {
        Refuse(pos >= size ? "トラックの終わりがありません" : broken);
        return false;
      }
      pos += static_cast<std::size_t>(vl);
      time += delta;
      // Absolute times are capped at the largest int32, so they fit Event::time and, shifted by 16
      // in MergeTracks, still leave room for the track number.
      if (time > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        Refuse(broken);
        return false;
      }
      if (pos >= size) {
        Refuse("トラックの終わりがありません");
        return false;
      }
      std::uint8_t status;
      // A data byte where a status is expected reuses the running status. The offset then points
      // at that data byte, and the image still gets a status byte of its own.
      if (p[pos] & 0x80) {
        status = p[pos++];
      } else if (running != 0) {
        status = running;
      } else {
        Refuse(broken);  // data byte without any status before it
        return false;
      }
      Event ev;
      ev.time = static_cast<std::uint32_t>(time);
      ev.status = status;
      ev.offset = static_cast<std::uint32_t>(pos);
      std::size_t need;
      // Program change and channel pressure carry one data byte and system-exclusive carries its
      // length and data; every other status is given two data bytes.
      if (status >= 0xC0 && status <= 0xDF) {
        need = 1;
      } else if (status == 0xF0 || status == 0xF7) {
        std::uint32_t len = 0;
        const int ll = ReadVarLen(p + pos, size - pos, len);
        if (ll == 0) {
          Refuse(broken);
          return false;
        }
        need = static_cast<std::size_t>(ll) + len;
      } else if (status == 0xFF) {
        // End-of-track is not kept as an event: the track stops here, and its time only raises
        // latestEnd.
        if (size - pos >= 2 && p[pos] == 0x2F && p[pos + 1] == 0x00) {
          pos += 2;
          ended = true;
          if (time > latestEnd) latestEnd = static_cast<std::uint32_t>(time);
          break;
        }
        if (size - pos < 1) {
          Refuse("トラックの終わりがありません");
          return false;
        }
        std::uint32_t len = 0;
        const int ll = ReadVarLen(p + pos + 1, size - pos - 1, len);
        if (ll == 0) {
          Refuse(broken);
          return false;
        }
        need = 1u + static_cast<std::size_t>(ll) + len;
      } else {
        need = 2;
      }
      if (need > size - pos) {
        Refuse("トラックの終わりがありません");
        return false;
      }
      ev.length = static_cast<std::uint32_t>(need);
      pos += need;
      // Running status comes only from channel messages; a meta or system-
      // exclusive event between them leaves it as it was.
      if (status < 0xF0) running = status;
      tracks[static_cast<std::size_t>(t)].push_back(ev);
    }
  }
  // One end event at the latest track end closes the merged track.
  Event end;
  end.time = latestEnd;
  end.status = 0xFF;
  // It goes on the last track, so when it shares a time with other tracks' events it still sorts
  // after them.
  tracks.back().push_back(end);
  return true;
}

std::vector<cSmfFile::Event> cSmfFile::MergeTracks(const std::vector<std::vector<Event>>& tracks) {
  std::size_t total = 0;
  for (const auto& t : tracks) total += t.size();
  std::vector<Event> out;
  out.reserve(total);
  // Smallest time first; on equal times the lower track wins.
  using Key = std::pair<std::uint64_t, std::size_t>;  // (time << 16 | track, track)
  std::priority_queue<Key, std::vector<Key>, std::greater<Key>> heap;
  std::vector<std::size_t> cursor(tracks.size(), 0);
  // The key puts the time above a 16-bit track number, which a count read from 16 bits always
  // fits: track 2 at tick 5 sorts after track 1 at tick 5 and before any event at tick 6.
  for (std::size_t t = 0; t < tracks.size(); ++t)
    if (!tracks[t].empty()) heap.push({static_cast<std::uint64_t>(tracks[t][0].time) << 16 | t, t});
  while (!heap.empty()) {
    const std::size_t t = heap.top().second;
    heap.pop();
    // A track's events are already in time order, so only each track's next event needs to be on
    // the heap.
    out.push_back(tracks[t][cursor[t]]);
    if (++cursor[t] < tracks[t].size())
      heap.push({static_cast<std::uint64_t>(tracks[t][cursor[t]].time) << 16 | t, t});
  }
  return out;
}

bool cSmfFile::WriteImage(const std::vector<std::uint8_t>& bytes, const std::vector<Event>& events) {
  std::vector<std::uint8_t> img = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, bytes[12], bytes[13],
                                   'M', 'T', 'r', 'k', 0, 0, 0, 0};
  std::uint32_t prev = 0;
  for (const Event& e : events) {
    std::uint8_t vl[4];
    // Merged times never decrease, so the difference is never negative. A gap above 0x0FFFFFFF
    // ticks cannot be written and refuses the file.
    const int n = WriteVarLen(vl, e.time - prev);
    if (n == 0) {
      Refuse("トラックが壊れています");
      return false;
    }
    prev = e.time;
    img.insert(img.end(), vl, vl + n);
    img.push_back(e.status);
    // Only the added end event has status 0xFF with length 0, because a real meta event's length
    // is at least 2.
    if (e.status == 0xFF && e.length == 0) {
      img.push_back(0x2F);
      img.push_back(0x00);
    } else {
      img.insert(img.end(), bytes.begin() + e.offset, bytes.begin() + e.offset + e.length);
    }
  }
  // The track length counts every byte after the 22-byte header block and is written big-endian
  // into bytes 18 to 21.
  const std::size_t len = img.size() - kSmfImageFirstEvent;
  if (len > 0xFFFFFFFFu) return false;
  img[18] = static_cast<std::uint8_t>(len >> 24);
  img[19] = static_cast<std::uint8_t>(len >> 16);
  img[20] = static_cast<std::uint8_t>(len >> 8);
  img[21] = static_cast<std::uint8_t>(len);
  m_image = std::move(img);
  return true;
}

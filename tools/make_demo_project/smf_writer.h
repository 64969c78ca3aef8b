// Music made in code: a tune as note lists per channel, and the writer of a
// Standard MIDI File (format 0, one track) that plays it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace demo {

inline constexpr int kTicksPerBeat = 96;

struct Note {
  int start = 0;     // in ticks from the start of the tune
  int length = 0;    // in ticks
  int key = 60;      // MIDI key number (60 = middle C)
  int velocity = 96;
};

struct Part {
  int channel = 0;   // 0..15 (9 is percussion)
  int program = 0;   // General MIDI program, 0-based; ignored on channel 9
  int volume = 100;  // controller 7
  std::vector<Note> notes;
};

struct Tune {
  std::string name;  // written as the track name (plain ASCII)
  int beatsPerMinute = 120;
  int lengthTicks = 0;  // the end-of-track event is placed here (at least after the last note)
  std::vector<Part> parts;
};

// The bytes of a format-0 MIDI file of the tune; events at equal times are
// ordered note-offs first, then by channel and key, so the output never
// depends on the order of the parts' notes.
std::vector<std::uint8_t> EncodeSmf(const Tune& tune);

}  // namespace demo

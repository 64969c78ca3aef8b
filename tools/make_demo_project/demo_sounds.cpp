// The demo's sound effects: the 18 system sounds and the project's sounds,
// each a short synthesized PCM wave.
#include <cstdio>

#include "tools/make_demo_project/demo_project.h"
#include "tools/make_demo_project/wav_writer.h"

namespace demo {
namespace {

using Segments = std::vector<ToneSegment>;

// One square segment held at a single pitch, 0.05 s unless `seconds` is given.
Segments Blip(double hz, double seconds = 0.05) { return {{Wave::Square, hz, hz, seconds, 0.35, 0.2}}; }
// One segment that takes `from` and `to` as its two frequencies, so the pitch changes over
// `seconds` unless they are equal.
Segments Sweep(Wave w, double from, double to, double seconds) { return {{w, from, to, seconds, 0.4, 0.0}}; }
// Three square segments: the first two last 0.07 s and the last 0.18 s, so `c` is the held note.
// Cases 5 and 10 pass the same notes in opposite orders.
Segments Chord(double a, double b, double c) {
  return {{Wave::Square, a, a, 0.07, 0.35, 0.8}, {Wave::Square, b, b, 0.07, 0.35, 0.8}, {Wave::Square, c, c, 0.18, 0.35, 0.0}};
}
Segments Noise(double seconds, double volume = 0.4) { return {{Wave::Noise, 1000, 1000, seconds, volume, 0.0}}; }

// System sounds by number: 0 cursor, 1 decide, 2 cancel, 3 refused, 4 map
// menu, 5 save, 6 toggle, 7 and 8 spare, 9 death, 10 pause, 11 spare,
// 12 message opens, 13 message goes on, 14 time warning, 15 stage result,
// 16 extra life, 17 ranking.
Segments SystemSound(int n) {
  // Any number without a case falls to the default chord. MakeSounds asks only for 0 to 17, so the
  // default is reached only for 17, the ranking sound.
  switch (n) {
    case 0: return Blip(880, 0.03);
    case 1: return {{Wave::Square, 660, 660, 0.05, 0.35, 0.8}, {Wave::Square, 990, 990, 0.08, 0.35, 0.0}};
    case 2: return {{Wave::Square, 660, 660, 0.05, 0.35, 0.8}, {Wave::Square, 440, 440, 0.08, 0.35, 0.0}};
    case 3: return {{Wave::Square, 150, 140, 0.15, 0.4, 0.3}};
    case 4: return Sweep(Wave::Triangle, 400, 800, 0.12);
    case 5: return Chord(523, 659, 784);
    case 6: return Blip(1200, 0.04);
    case 7: return Blip(700, 0.06);
    case 8: return Blip(500, 0.06);
    // Death is one segment going from 800 to 200 over 0.5 s, the longest system sound.
    case 9: return {{Wave::Square, 800, 200, 0.5, 0.4, 0.0}};
    case 10: return Chord(784, 659, 523);
    case 11: return Blip(600, 0.05);
    case 12: return Sweep(Wave::Sine, 500, 900, 0.1);
    case 13: return Blip(1000, 0.03);
    case 14: return Blip(1500, 0.08);
    case 15: return Chord(523, 784, 1047);
    case 16: return {{Wave::Square, 784, 784, 0.08, 0.35, 1.0}, {Wave::Square, 988, 988, 0.08, 0.35, 1.0},
                     {Wave::Square, 1175, 1175, 0.08, 0.35, 1.0}, {Wave::Square, 1568, 1568, 0.2, 0.35, 0.0}};
    default: return Chord(659, 880, 1319);
  }
}

// Ids follow SoundId. The default noise is reached only for ids outside 1 to 8, which MakeSounds
// never asks for.
Segments ProjectSound(int id) {
  switch (id) {
    case kSoundJump: return Sweep(Wave::Square, 300, 700, 0.15);
    case kSoundShot: return {{Wave::Square, 1200, 300, 0.08, 0.3, 0.0}};
    case kSoundCoin: return {{Wave::Square, 988, 988, 0.05, 0.3, 1.0}, {Wave::Square, 1319, 1319, 0.15, 0.3, 0.0}};
    case kSoundDefeat: return {{Wave::Noise, 1000, 1000, 0.12, 0.35, 0.3}, {Wave::Square, 400, 100, 0.15, 0.3, 0.0}};
    case kSoundDamage: return {{Wave::Square, 200, 120, 0.2, 0.4, 0.0}};
    case kSoundHeal: return Sweep(Wave::Sine, 600, 1400, 0.3);
    case kSoundGoal: return {{Wave::Square, 523, 523, 0.1, 0.35, 1.0}, {Wave::Square, 659, 659, 0.1, 0.35, 1.0},
                             {Wave::Square, 784, 784, 0.1, 0.35, 1.0}, {Wave::Square, 1047, 1047, 0.3, 0.35, 0.0}};
    case kSoundTalk: return Blip(700, 0.04);
    default: return Noise(0.05);
  }
}

}  // namespace

std::string SystemSoundFile(int n) {
  char name[32];
  // Zero-padded to two digits, so 5 gives "wave\System05.wav". This matches the 0 to 17 range used
  // by MakeSounds.
  std::snprintf(name, sizeof name, "wave\\System%02d.wav", n);
  return name;
}

std::string SoundFile(int id) {
  // `id` indexes the table directly, so it must lie in 0 to kSoundCount-1. MakeSounds passes only
  // 1 to 8.
  static const char* const kNames[kSoundCount] = {"", "Jump", "Shot", "Coin", "Defeat", "Damage", "Heal", "Goal", "Talk"};
  return std::string("wave\\") + kNames[id] + ".wav";
}

std::vector<MediaFile> MakeSounds() {
  std::vector<MediaFile> files;
  // The system sounds come first, then the project sounds. Each file's name and wave are built
  // from the same number, so a name always matches its sound.
  for (int n = 0; n < 18; ++n) files.push_back({SystemSoundFile(n), EncodeWave(Synthesize(SystemSound(n)))});
  for (int id = 1; id < kSoundCount; ++id) files.push_back({SoundFile(id), EncodeWave(Synthesize(ProjectSound(id)))});
  return files;
}

}  // namespace demo

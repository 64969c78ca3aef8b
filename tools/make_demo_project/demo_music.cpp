// The demo's music: five short looping tunes (title, world map and the
// three stages) as Standard MIDI files, each a melody over a bass line and
// a simple drum pattern, written out of note tables here.
#include "tools/make_demo_project/demo_project.h"
#include "tools/make_demo_project/smf_writer.h"

namespace demo {
namespace {

constexpr int kBeat = kTicksPerBeat;
constexpr int kEighth = kBeat / 2;

// A melody as key numbers per eighth note (0 = rest, -1 = hold the note
// before), over as many bars of 4/4 as the text is long.
std::vector<Note> Melody(const std::vector<int>& keys, int velocity) {
  std::vector<Note> notes;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] <= 0) continue;
    int length = kEighth;
    for (std::size_t j = i + 1; j < keys.size() && keys[j] == -1; ++j) length += kEighth;
    notes.push_back({static_cast<int>(i) * kEighth, length - 4, keys[i], velocity});
  }
  return notes;
}

// A bass note on every beat following the chord roots, one per bar.
std::vector<Note> Bass(const std::vector<int>& roots, int pattern) {
  std::vector<Note> notes;
  for (std::size_t bar = 0; bar < roots.size(); ++bar)
    for (int beat = 0; beat < 4; ++beat) {
      const int key = roots[bar] + ((pattern == 1 && beat % 2 == 1) ? 7 : 0);
      notes.push_back({static_cast<int>(bar) * 4 * kBeat + beat * kBeat, kBeat - 8, key, 80});
    }
  return notes;
}

// Kick on beats 1 and 3, snare on 2 and 4, closed hi-hat on every eighth.
std::vector<Note> Drums(int bars) {
  std::vector<Note> notes;
  for (int bar = 0; bar < bars; ++bar)
    for (int e = 0; e < 8; ++e) {
      const int t = bar * 4 * kBeat + e * kEighth;
      notes.push_back({t, kEighth / 2, 42, 50});
      if (e == 0 || e == 4) notes.push_back({t, kEighth / 2, 36, 90});
      if (e == 2 || e == 6) notes.push_back({t, kEighth / 2, 38, 80});
    }
  return notes;
}

Tune MakeTune(const char* name, int bpm, int leadProgram, const std::vector<int>& melody, const std::vector<int>& roots,
              int bassPattern, bool drums) {
  Tune t;
  t.name = name;
  t.beatsPerMinute = bpm;
  const int bars = static_cast<int>(roots.size());
  t.lengthTicks = bars * 4 * kBeat;
  t.parts.push_back({0, leadProgram, 100, Melody(melody, 100)});
  t.parts.push_back({1, 33, 90, Bass(roots, bassPattern)});  // finger bass
  if (drums) t.parts.push_back({9, 0, 80, Drums(bars)});
  return t;
}

Tune TuneFor(int id) {
  switch (id) {
    case kBgmTitle:  // C major, bright fanfare
      return MakeTune("Title", 120, 56,
                      {72, -1, 76, -1, 79, -1, 84, -1, 83, -1, 79, -1, 76, -1, 79, -1,
                       77, -1, 81, -1, 84, -1, 81, -1, 79, -1, -1, -1, 0, 0, 0, 0,
                       72, -1, 76, -1, 79, -1, 84, -1, 86, -1, 84, -1, 83, -1, 81, -1,
                       79, -1, 77, -1, 76, -1, 74, -1, 72, -1, -1, -1, 0, 0, 0, 0},
                      {48, 48, 53, 43, 48, 50, 43, 48}, 1, true);
    case kBgmMap:  // easy walking tune
      return MakeTune("World Map", 100, 73,
                      {67, 0, 69, 0, 71, -1, 67, 0, 72, -1, 71, 0, 69, -1, 0, 0,
                       65, 0, 67, 0, 69, -1, 65, 0, 67, -1, -1, -1, 0, 0, 0, 0},
                      {43, 48, 41, 43}, 0, false);
    case kBgmField:  // lively stage tune
      return MakeTune("Meadow", 140, 80,
                      {76, 76, 0, 76, 0, 72, 76, 0, 79, -1, 0, 0, 67, -1, 0, 0,
                       72, 0, 0, 67, 0, 0, 64, 0, 0, 69, 0, 71, 0, 70, 69, 0,
                       67, 76, 79, 81, 0, 77, 79, 0, 76, 0, 72, 74, 71, 0, 0, 0,
                       72, 0, 0, 67, 0, 0, 64, 0, 0, 69, 0, 71, 0, 70, 69, 0},
                      {48, 43, 48, 43, 53, 43, 48, 43}, 1, true);
    case kBgmForest:  // A minor, calm and mysterious
      return MakeTune("Forest", 110, 71,
                      {69, -1, 72, -1, 76, -1, 74, 72, 71, -1, 74, -1, 77, -1, 76, 74,
                       72, -1, 76, -1, 81, -1, 79, 77, 76, -1, -1, -1, 0, 0, 0, 0},
                      {45, 43, 41, 40}, 0, true);
    default:  // D minor, tense march
      return MakeTune("Fort", 150, 30,
                      {62, 0, 62, 65, 0, 62, 69, 0, 68, 0, 67, 0, 65, -1, 64, 0,
                       62, 0, 62, 65, 0, 62, 70, 0, 69, 0, 65, 0, 62, -1, -1, 0},
                      {38, 38, 34, 33}, 1, true);
  }
}

}  // namespace

std::string MusicFile(int id) {
  static const char* const kNames[kBgmCount] = {"", "Title", "WorldMap", "Meadow", "Forest", "Fort"};
  return std::string("bgm\\") + kNames[id] + ".mid";
}

std::vector<MediaFile> MakeMusic() {
  std::vector<MediaFile> files;
  for (int id = 1; id < kBgmCount; ++id) files.push_back({MusicFile(id), EncodeSmf(TuneFor(id))});
  return files;
}

}  // namespace demo

// Sound effects: every entry of the sound table is one wave loaded into a
// mixer buffer plus duplicates sharing it, so a sound can overlap itself; a
// play takes the next duplicate in turn. Volumes are in hundredths of a
// decibel, 0 full and -10000 silent.
//
// Entries 0 to 17 are the system sounds, project sound n is entry n + 17.
// Without a sound device every operation does nothing (or reports success),
// so the game runs silently.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/audio/wave.h"
#include "platform/messages.h"

inline constexpr int kSystemSoundCount = 18;
inline constexpr std::int32_t kSilentVolume = -10000;

// One sound of the table as the shell builds it at start-up.
struct SoundRecord {
  std::string file;
  std::int32_t duplicates = 1;  // 1 or more
  std::int32_t volume = 0;      // hundredths of a decibel
};

struct SoundEntry {
  std::string file;
  // Element 0 the loaded buffer, the others its duplicates; empty: not loaded.
  std::vector<platform::audio::VoiceId> buffers;
  std::vector<std::int32_t> volumes;  // per element
  std::int32_t duplicates = 0;
  std::int32_t next = 0;  // the element the next play uses
};

// A wave read from a file.
struct LoadedWave {
  std::vector<std::uint8_t> data;
  std::int32_t size = 0;
  platform::audio::WaveFormat format;
};

// Opens the sound device. False, without any message of its own, when there
// is none; the caller reports it and goes on with sound off. Rate, bits and
// channels are those of the original primary buffer: the mixer runs at its
// own rate and converts every sound to it.
bool DS_Init(platform::WindowHandle window, int samplesPerSec, int bitsPerSample, int channels);

bool LoadWaveFile(const std::string& file, LoadedWave& wave);
void FreeWave(LoadedWave& wave);

namespace cSoundEffect {

// Creates every entry that has no buffers yet; volume override nonzero
// replaces each record's volume. Entries that fail stay empty and are tried
// again by a later call. Returns 1.
int CreateAll(std::vector<SoundEntry>& entries, std::vector<SoundRecord>& records, std::int32_t volumeOverride);
bool CreateEntry(SoundEntry& entry, const std::string& file, std::int32_t duplicates, std::int32_t volume);
// Plays the entry's next duplicate from its start.
void Play(SoundEntry& entry, std::uint32_t flags);
// relative adds to the duplicate's current volume; clamped to -10000..0.
// Returns the volume set (0 without a device or buffer).
std::int32_t SetVolume(SoundEntry& entry, int index, std::int32_t volume, bool relative);
void ReleaseEntry(SoundEntry& entry);
// Releases every entry and closes the device.
void ReleaseAll();

// Plays entry n of the table remembered by CreateAll (what the main window
// does for a sound request). An index outside the table is a bad checked
// access (reported, the program closes) and plays entry 0.
void PlayByNumber(int n);
// The amplitude factor of a volume: 0 at -10000 and below, else 10^(v/2000).
float GainOf(std::int32_t volume);

}  // namespace cSoundEffect

// The user's sound-effect volume option 0..10 as a volume override.
std::int32_t SeVolumeForOption(int option);

// Plays sound n on the calling thread when the key word holds left or right
// (axes bit 1), and again when it holds up or down (axes bit 2).
void PlayCursorSe(const std::uint32_t* keys, int axes, int n);

// Requests to the main window, which plays sounds on its own thread:
// UM_PLAY_SE with the sound-table index. PlayUserSe(0) requests nothing.
inline constexpr std::uint32_t UM_PLAY_SE = platform::WM_USER + 5;
inline constexpr std::uint32_t UM_PLAY_BGM = platform::WM_USER + 6;
void PlaySystemSe(int n);
void PlayUserSe(std::int16_t n);

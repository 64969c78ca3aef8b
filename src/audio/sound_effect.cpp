/*
 * Keeps the sound device and the sound table in one global guarded by a mutex, and drives voices
 * on the shared mixer. CreateAll registers the caller's vectors and has CreateEntry load each wave
 * with one voice per duplicate. Voices are chosen under the lock, but the mixer is called only
 * after the lock is released. ReleaseAll destroys the voices and then the device.
 */
#include "audio/sound_effect.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "audio/audio_output.h"
#include "audio/sound_requests.h"
#include "core/checked.h"
#include "core/report.h"
#include "core/timing.h"
#include "platform/fs.h"

namespace {

// A wave for a sound effect larger than this is refused as unreadable.
constexpr std::size_t kMaxWaveBytes = 64u << 20;

struct SoundGlobals {
  std::mutex mutex;  // the tables; never held while a file is read
  std::unique_ptr<platform::audio::Device> device;
  platform::WindowHandle window = 0;
  // Both point at vectors owned by the caller of CreateAll; they stay null until then and are
  // cleared again by ReleaseAll.
  std::vector<SoundEntry>* entries = nullptr;
  std::vector<SoundRecord>* records = nullptr;
};

SoundGlobals& G() {
  static SoundGlobals g;
  return g;
}

bool HaveDevice() {
  std::lock_guard<std::mutex> lock(G().mutex);
  return G().device != nullptr;
}

}  // namespace

bool DS_Init(platform::WindowHandle window, int samplesPerSec, int bitsPerSample, int channels) {
  (void)samplesPerSec;
  (void)bitsPerSample;
  (void)channels;
  // A second call keeps the device, window and table that are already open, and reports success.
  if (HaveDevice()) return true;
  std::unique_ptr<platform::audio::Device> device = audio::OpenOutput();
  if (!device) return false;  // no sound device: sound stays off
  std::lock_guard<std::mutex> lock(G().mutex);
  G().device = std::move(device);
  G().window = window;
  G().entries = nullptr;
  G().records = nullptr;
  return true;
}

bool LoadWaveFile(const std::string& file, LoadedWave& wave) {
  // The wave is emptied first, so a failed read leaves it without data.
  FreeWave(wave);
  auto real = platform::ResolvePath(file);
  std::optional<std::vector<std::uint8_t>> bytes;
  if (real) bytes = platform::ReadWholeFile(*real, kMaxWaveBytes);
  if (!bytes) return false;
  platform::audio::WaveData data;
  switch (platform::audio::ParseWave(bytes->data(), bytes->size(), data)) {
    case platform::audio::WaveStatus::Ok:
      break;
    case platform::audio::WaveStatus::NotRiffWave:
      ReportPrintf("%s の読み込みに失敗しました…\n不正なファイルです。", file.c_str());
      return false;
    case platform::audio::WaveStatus::BadFormat:
      ReportPrintf("%s の読み込みに失敗しました…。対応していない形式か、不正なwavファイルです。"
                   "本ソフトではWave拡張フォーマットが無効かつ非圧縮のPCM形式のみ再生できます。",
                   file.c_str());
      return false;
    case platform::audio::WaveStatus::NoFmtChunk:
    // These two give no report here; LoadBuffer still writes its general line.
    case platform::audio::WaveStatus::NoData:
      return false;
  }
  wave.format = data.format;
  wave.data = std::move(data.data);
  wave.size = static_cast<std::int32_t>(wave.data.size());
  return true;
}

void FreeWave(LoadedWave& wave) {
  wave.data.clear();
  wave.data.shrink_to_fit();
  wave.size = 0;
}

namespace cSoundEffect {

float GainOf(std::int32_t volume) {
  if (volume <= kSilentVolume) return 0.0f;
  if (volume >= 0) return 1.0f;
  // For example, -2000 gives 10^-1 = 0.1, and -600 gives about 0.5.
  return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

int CreateAll(std::vector<SoundEntry>& entries, std::vector<SoundRecord>& records, std::int32_t volumeOverride) {
  {
    std::lock_guard<std::mutex> lock(G().mutex);
    G().entries = &entries;
    G().records = &records;
  }
  const std::size_t n = std::min(entries.size(), records.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (!entries[i].buffers.empty()) continue;
    const SoundRecord& r = records[i];
    // An override of 0 counts as none, so each record's own volume is used.
    const std::int32_t volume = volumeOverride != 0 ? volumeOverride : r.volume;
    // Its result is ignored: a failed entry keeps no buffers, so the check above tries it again on
    // the next call.
    CreateEntry(entries[i], r.file, r.duplicates, volume);
  }
  return 1;
}

// Reads the wave and makes its buffer; "<file> の読み込みに失敗しました！"
// when the file cannot be read as a wave.
static std::shared_ptr<const platform::audio::SampleBuffer> LoadBuffer(const std::string& file) {
  LoadedWave wave;
  if (!LoadWaveFile(file, wave)) {
    ReportPrintf("%s の読み込みに失敗しました！", file.c_str());
    return nullptr;
  }
  auto buffer = platform::audio::MakeSampleBuffer(wave.format, wave.data.data(), wave.data.size());
  if (!buffer) EcLogPrintf("%s生成失敗！", file.c_str());
  return buffer;
}

bool CreateEntry(SoundEntry& entry, const std::string& file, std::int32_t duplicates, std::int32_t volume) {
  // Without a device nothing is loaded and the entry stays as it was, yet success is returned.
  if (!HaveDevice()) return true;
  TimerElapsed(true);  // loading does not count as frame time
  // Releasing first means a reload replaces the old voices instead of adding to them.
  ReleaseEntry(entry);
  if (duplicates < 1) duplicates = 1;
  auto buffer = LoadBuffer(file);
  if (!buffer) return false;
  platform::audio::Mixer& mixer = *audio::SharedMixer();
  std::vector<platform::audio::VoiceId> voices;
  for (std::int32_t j = 0; j < duplicates; ++j) {
    const platform::audio::VoiceId v = mixer.CreateVoice(buffer);
    // A voice id of 0 means failure. The voices made so far are destroyed, so the entry is never
    // left half built.
    if (v == 0) {
      EcLogPrintf("%sのメモリ共用バッファの生成失敗！", file.c_str());
      for (auto id : voices) mixer.DestroyVoice(id);
      return false;
    }
    voices.push_back(v);
  }
  {
    std::lock_guard<std::mutex> lock(G().mutex);
    entry.buffers = std::move(voices);
    entry.volumes.assign(entry.buffers.size(), 0);
    entry.duplicates = duplicates;
    entry.next = 0;
    entry.file = file;
  }
  // Every duplicate starts at 0 (full volume), and only a nonzero volume is applied to each one.
  if (volume != 0)
    for (int j = 0; j < duplicates; ++j) SetVolume(entry, j, volume, false);
  return true;
}

void Play(SoundEntry& entry, std::uint32_t flags) {
  (void)flags;
  platform::audio::VoiceId voice = 0;
  {
    std::lock_guard<std::mutex> lock(G().mutex);
    if (!G().device || entry.buffers.empty()) return;
    // next wraps at duplicates, which CreateEntry makes equal to the buffer count; the range check
    // brings any other value back to 0.
    if (entry.next < 0 || entry.next >= static_cast<std::int32_t>(entry.buffers.size())) entry.next = 0;
    voice = entry.buffers[static_cast<std::size_t>(entry.next)];
    if (++entry.next >= entry.duplicates) entry.next = 0;
  }
  audio::SharedMixer()->PlayVoice(voice);  // stops, rewinds and plays
}

std::int32_t SetVolume(SoundEntry& entry, int index, std::int32_t volume, bool relative) {
  platform::audio::VoiceId voice = 0;
  std::int32_t v = 0;
  {
    std::lock_guard<std::mutex> lock(G().mutex);
    if (!G().device || index < 0 || index >= static_cast<int>(entry.buffers.size())) return 0;
    v = volume;
    // For example, a duplicate at -1000 with a relative -500 becomes -1500, and a result below
    // -10000 or above 0 is clamped.
    if (relative) v += entry.volumes[static_cast<std::size_t>(index)];
    v = std::clamp(v, kSilentVolume, 0);
    entry.volumes[static_cast<std::size_t>(index)] = v;
    voice = entry.buffers[static_cast<std::size_t>(index)];
  }
  audio::SharedMixer()->SetVoiceGain(voice, GainOf(v));
  return v;
}

void ReleaseEntry(SoundEntry& entry) {
  std::vector<platform::audio::VoiceId> voices;
  {
    std::lock_guard<std::mutex> lock(G().mutex);
    // The swap under the lock empties the entry first, so a concurrent Play finds no buffers
    // before any voice is destroyed.
    voices.swap(entry.buffers);
    entry.volumes.clear();
    entry.duplicates = 0;
    entry.next = 0;
  }
  // Duplicates first, then the buffer itself.
  for (auto it = voices.rbegin(); it != voices.rend(); ++it) audio::SharedMixer()->DestroyVoice(*it);
}

void ReleaseAll() {
  std::vector<SoundEntry>* entries;
  {
    std::lock_guard<std::mutex> lock(G().mutex);
    if (!G().device) return;
    entries = G().entries;
  }
  // Voices go before the device, and the tables are forgotten, so later plays by table index do
  // nothing.
  if (entries)
    for (SoundEntry& e : *entries) ReleaseEntry(e);
  std::unique_ptr<platform::audio::Device> device;
  {
    std::lock_guard<std::mutex> lock(G().mutex);
    device = std::move(G().device);
    G().entries = nullptr;
    G().records = nullptr;
  }
  device.reset();  // closes the output outside the table lock
}

void PlayByNumber(int n) {
  std::vector<SoundEntry>* entries;
  {
    std::lock_guard<std::mutex> lock(G().mutex);
    entries = G().entries;
  }
  if (!entries || entries->empty()) return;
  int count = static_cast<int>(entries->size());
  if (n < 0 || n >= count) {
    ReportBadIndex('V', n, count, ReportedSize<SoundEntry>::value);
    n = 0;
  }
  Play((*entries)[static_cast<std::size_t>(n)], 0);
}

}  // namespace cSoundEffect

std::int32_t SeVolumeForOption(int option) {
  // Option 0 is silent and 10 is full. Option 10 and any option outside 0..10 give 0, which
  // CreateAll treats as no override.
  static const std::int32_t table[11] = {-10000, -3000, -2000, -1300, -1000, -800, -600, -400, -200, -100, 0};
  if (option < 0 || option > 10) return 0;
  return table[option];
}

void PlayCursorSe(const std::uint32_t* keys, int axes, int n) {
  if (!keys) return;
  auto play = [n] {
    // The observer hears of the sound before the index is checked, even for a sound the table does
    // not have.
    audio::NoteDirectSound(n);
    std::vector<SoundEntry>* entries;
    {
      std::lock_guard<std::mutex> lock(G().mutex);
      entries = G().entries;
    }
    if (entries && n >= 0 && n < static_cast<int>(entries->size()))
      cSoundEffect::Play((*entries)[static_cast<std::size_t>(n)], 0);
  };
  // The two bit pairs are tested separately, so a key word holding both plays the sound twice.
  if ((axes & 1) && (*keys & 3u)) play();
  if ((axes & 2) && (*keys & 12u)) play();
}

void PlaySystemSe(int n) { audio::SendSoundRequest(UM_PLAY_SE, n, 0); }

void PlayUserSe(std::int16_t n) {
  if (n == 0) return;
  // Project sound 1 becomes entry 18, the first entry after the system sounds.
  audio::SendSoundRequest(UM_PLAY_SE, static_cast<int>(n) + 17, 0);
}

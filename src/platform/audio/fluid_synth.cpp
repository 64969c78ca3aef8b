#include <fluidsynth.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/audio/midi_sink.h"

namespace platform::audio {

void NullMidiSink::Render(float* out, int frames) {
  if (frames > 0) std::memset(out, 0, sizeof(float) * 2 * static_cast<std::size_t>(frames));
}

namespace {

// FluidSynth writes its own warnings to stderr; the player reports failures itself.
void QuietFluidSynth() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, nullptr, nullptr);
  });
}

class FluidSynthSink : public MidiSink {
 public:
  ~FluidSynthSink() override {
    if (m_synth) delete_fluid_synth(m_synth);
    if (m_settings) delete_fluid_settings(m_settings);
  }

  bool Open(int rate, const std::string& soundFont, std::string* error) {
    QuietFluidSynth();
    m_settings = new_fluid_settings();
    if (!m_settings) return Fail(error, "no FluidSynth settings");
    fluid_settings_setnum(m_settings, "synth.sample-rate", rate);
    fluid_settings_setint(m_settings, "synth.threadsafe-api", 0);
    // Samples are read when a preset is first used, so a large soundfont opens quickly.
    fluid_settings_setint(m_settings, "synth.dynamic-sample-loading", 1);
    m_synth = new_fluid_synth(m_settings);
    if (!m_synth) return Fail(error, "no FluidSynth synthesizer");
    if (soundFont.empty()) return Fail(error, "no soundfont found");
    if (fluid_synth_sfload(m_synth, soundFont.c_str(), 1) == FLUID_FAILED)
      return Fail(error, "soundfont " + soundFont + " does not load");
    return true;
  }

  void ShortMessage(std::uint8_t status, std::uint8_t d1, std::uint8_t d2) override {
    const int ch = status & 0x0F;
    switch (status & 0xF0) {
      case 0x80: fluid_synth_noteoff(m_synth, ch, d1); break;
      case 0x90:
        if (d2 == 0) fluid_synth_noteoff(m_synth, ch, d1);
        else fluid_synth_noteon(m_synth, ch, d1, d2);
        break;
      case 0xA0: fluid_synth_key_pressure(m_synth, ch, d1, d2); break;
      case 0xB0: fluid_synth_cc(m_synth, ch, d1, d2); break;
      case 0xC0: fluid_synth_program_change(m_synth, ch, d1); break;
      case 0xD0: fluid_synth_channel_pressure(m_synth, ch, d1); break;
      case 0xE0: fluid_synth_pitch_bend(m_synth, ch, d1 | (d2 << 7)); break;
      default: break;
    }
  }

  void SysEx(const std::uint8_t* data, std::size_t size) override {
    if (size == 0 || size > 65536) return;
    fluid_synth_sysex(m_synth, reinterpret_cast<const char*>(data), static_cast<int>(size), nullptr, nullptr,
                      nullptr, 0);
  }

  void AllNotesOff() override {
    for (int ch = 0; ch < 16; ++ch) fluid_synth_all_notes_off(m_synth, ch);
  }

  void Render(float* out, int frames) override {
    if (frames <= 0) return;
    fluid_synth_write_float(m_synth, frames, out, 0, 2, out, 1, 2);
  }

 private:
  static bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
  }
  fluid_settings_t* m_settings = nullptr;
  fluid_synth_t* m_synth = nullptr;
};

}  // namespace

namespace {

std::vector<std::string> DebianSoundFonts() {
  return {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
          "/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/soundfonts/default.sf2",
          "/usr/share/soundfonts/FluidR3_GM.sf2"};
}

std::mutex g_candidatesMutex;
std::vector<std::string>& Candidates() {
  static std::vector<std::string> files = DebianSoundFonts();
  return files;
}

std::vector<std::string> CandidatesNow() {
  std::lock_guard<std::mutex> lock(g_candidatesMutex);
  return Candidates();
}

}  // namespace

void SetSoundFontCandidates(std::vector<std::string> files) {
  std::lock_guard<std::mutex> lock(g_candidatesMutex);
  Candidates() = files.empty() ? DebianSoundFonts() : std::move(files);
}

std::string FindSoundFont(const std::string& preferred) {
  std::error_code ec;
  if (!preferred.empty() && std::filesystem::is_regular_file(preferred, ec)) return preferred;
  for (const std::string& p : CandidatesNow()) {
    if (std::filesystem::is_regular_file(p, ec)) return p;
  }
  return {};
}

std::string SoundFontFolders(const std::string& preferred) {
  std::vector<std::string> files = CandidatesNow();
  if (!preferred.empty()) files.insert(files.begin(), preferred);
  std::vector<std::string> folders;
  for (const std::string& f : files) {
    std::string folder = std::filesystem::path(f).parent_path().string();
    if (folder.empty()) folder = ".";
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  std::string text;
  for (const std::string& f : folders) text += (text.empty() ? "" : ", ") + f;
  return text;
}

std::unique_ptr<MidiSink> OpenFluidSynth(int rate, const std::string& soundFont, std::string* error) {
  auto sink = std::make_unique<FluidSynthSink>();
  if (!sink->Open(rate, soundFont, error)) return nullptr;
  return sink;
}

}  // namespace platform::audio

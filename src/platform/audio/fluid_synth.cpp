/*
 * Loads FluidSynth at run time, resolves the functions it needs into one shared table, and wraps a
 * synthesizer in a MidiSink. The sink turns MIDI short messages and SysEx into synth calls and
 * renders interleaved stereo floats. LoadFluid must succeed before anything calls through Fluid(),
 * and FluidSynthSink::Open does this first. FindSoundFont and SoundFontFolders search one
 * candidate list, taken from the environment or a fixed set of system paths. OpenFluidSynth
 * returns a working sink, or null with the reason.
 */
#include <fluidsynth.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/audio/midi_sink.h"
#include "platform/shared_library.h"

namespace platform::audio {

namespace {

// FluidSynth (and the many libraries it brings) is loaded when a synthesizer
// is first opened: a run that plays no MIDI tune maps none of it.
#define MORVANE_FLUID_FUNCTIONS(X) \
  X(fluid_set_log_function) \
  X(new_fluid_settings) \
  X(fluid_settings_setnum) \
  X(fluid_settings_setint) \
  X(new_fluid_synth) \
  X(fluid_synth_sfload) \
  X(fluid_synth_noteoff) \
  X(fluid_synth_noteon) \
  X(fluid_synth_key_pressure) \
  X(fluid_synth_cc) \
  X(fluid_synth_program_change) \
  X(fluid_synth_channel_pressure) \
  X(fluid_synth_pitch_bend) \
  X(fluid_synth_sysex) \
  X(fluid_synth_write_float) \
  X(delete_fluid_synth) \
  X(delete_fluid_settings)

// Holds one pointer per listed function, typed from the header's own declaration, so calls through
// the table are checked against it. ok turns true only once every pointer has resolved.
struct FluidApi {
#define MORVANE_FLUID_POINTER(name) decltype(&::name) name = nullptr;
  MORVANE_FLUID_FUNCTIONS(MORVANE_FLUID_POINTER)
#undef MORVANE_FLUID_POINTER
  bool ok = false;
  std::string error;
};

FluidApi& FluidState() {
  static FluidApi api;
  return api;
}

// Loads the library once; false with the reason when it cannot.
bool LoadFluid(std::string* error) {
  // call_once runs the load once, even from several threads. A failure is not retried, and later
  // calls get the same stored reason.
  static std::once_flag once;
  FluidApi& f = FluidState();
  std::call_once(once, [&f] {
    void* lib = OpenSharedLibrary({"libfluidsynth.so.3", "libfluidsynth.so"}, "FluidSynth", &f.error);
    if (!lib) return;
// Stops at the first missing symbol, leaving ok false and naming the symbol in the error.
#define MORVANE_FLUID_RESOLVE(name)                                        \
  f.name = reinterpret_cast<decltype(f.name)>(FindSharedSymbol(lib, #name)); \
  if (!f.name) {                                                           \
    f.error = "FluidSynth has no " #name;                                  \
    return;                                                                \
  }
    MORVANE_FLUID_FUNCTIONS(MORVANE_FLUID_RESOLVE)
#undef MORVANE_FLUID_RESOLVE
    f.ok = true;
  });
  if (!f.ok && error) *error = f.error;
  return f.ok;
}

const FluidApi& Fluid() { return FluidState(); }

}  // namespace

// Writes silence: two floats per frame, so 256 frames clear 512 floats.
void NullMidiSink::Render(float* out, int frames) {
  if (frames > 0) std::memset(out, 0, sizeof(float) * 2 * static_cast<std::size_t>(frames));
}

namespace {

// FluidSynth writes its own warnings to stderr; the player reports failures itself.
void QuietFluidSynth() {
  static std::once_flag once;
  // Sets a null handler at every level, once per process. It calls through the table, so it runs
  // only after LoadFluid has succeeded.
  std::call_once(once, [] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      Fluid().fluid_set_log_function(level, nullptr, nullptr);
  });
}

class FluidSynthSink : public MidiSink {
 public:
  // The synth is released before the settings it was created from; either may still be null after
  // a failed Open.
  ~FluidSynthSink() override {
    if (m_synth) Fluid().delete_fluid_synth(m_synth);
    if (m_settings) Fluid().delete_fluid_settings(m_settings);
  }

  // Each failing step returns false with a reason, and the destructor releases whatever was
  // created when OpenFluidSynth drops the sink.
  bool Open(int rate, const std::string& soundFont, std::string* error) {
    if (!LoadFluid(error)) return false;
    QuietFluidSynth();
    m_settings = Fluid().new_fluid_settings();
    if (!m_settings) return Fail(error, "no FluidSynth settings");
    Fluid().fluid_settings_setnum(m_settings, "synth.sample-rate", rate);
    Fluid().fluid_settings_setint(m_settings, "synth.threadsafe-api", 0);
    // Samples are read when a preset is first used, so a large soundfont opens quickly.
    Fluid().fluid_settings_setint(m_settings, "synth.dynamic-sample-loading", 1);
    m_synth = Fluid().new_fluid_synth(m_settings);
    if (!m_synth) return Fail(error, "no FluidSynth synthesizer");
    if (soundFont.empty()) return Fail(error, "no soundfont found");
    if (Fluid().fluid_synth_sfload(m_synth, soundFont.c_str(), 1) == FLUID_FAILED)
      return Fail(error, "soundfont " + soundFont + " does not load");
    return true;
  }

  // The status byte's low nibble is the channel and its high nibble the message kind. A note-on
  // with velocity 0 is sent as a note-off, and system messages (0xF0 and up) are ignored.
  void ShortMessage(std::uint8_t status, std::uint8_t d1, std::uint8_t d2) override {
    const int ch = status & 0x0F;
    switch (status & 0xF0) {
      case 0x80: Fluid().fluid_synth_noteoff(m_synth, ch, d1); break;
      case 0x90:
        if (d2 == 0) Fluid().fluid_synth_noteoff(m_synth, ch, d1);
        else Fluid().fluid_synth_noteon(m_synth, ch, d1, d2);
        break;
      case 0xA0: Fluid().fluid_synth_key_pressure(m_synth, ch, d1, d2); break;
      case 0xB0: Fluid().fluid_synth_cc(m_synth, ch, d1, d2); break;
      case 0xC0: Fluid().fluid_synth_program_change(m_synth, ch, d1); break;
      case 0xD0: Fluid().fluid_synth_channel_pressure(m_synth, ch, d1); break;
      // Pitch bend joins two 7-bit bytes, low byte first: d1 0 and d2 64 give 8192.
      case 0xE0: Fluid().fluid_synth_pitch_bend(m_synth, ch, d1 | (d2 << 7)); break;
      default: break;
    }
  }

  void SysEx(const std::uint8_t* data, std::size_t size) override {
    // Empty messages and those over 64 KiB are dropped, which also keeps the size within int for
    // the call.
    if (size == 0 || size > 65536) return;
    Fluid().fluid_synth_sysex(m_synth, reinterpret_cast<const char*>(data), static_cast<int>(size), nullptr, nullptr,
                      nullptr, 0);
  }

  void Render(float* out, int frames) override {
    if (frames <= 0) return;
    // Left samples go to the even indices and right samples to the odd ones of the same buffer
    // (offsets 0 and 1, step 2), which gives interleaved stereo.
    Fluid().fluid_synth_write_float(m_synth, frames, out, 0, 2, out, 1, 2);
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

// Read on every call. A non-empty MORVANE_TEST_SOUNDFONTS replaces the fixed list with its
// colon-separated paths, skipping empty pieces, so "a.sf2::b/c.sf2" gives a.sf2 and b/c.sf2.
std::vector<std::string> CandidatesNow() {
  const char* list = std::getenv("MORVANE_TEST_SOUNDFONTS");
  if (!list || !*list) return DebianSoundFonts();
  std::vector<std::string> files;
  std::string rest = list;
  for (std::size_t at = 0; at <= rest.size();) {
    const std::size_t end = std::min(rest.find(':', at), rest.size());
    if (end > at) files.push_back(rest.substr(at, end - at));
    at = end + 1;
  }
  return files;
}

}  // namespace

// The preferred file wins if it is a regular file, then the first candidate that is one.
// Filesystem errors count as not found, and an empty result makes Open fail with "no soundfont
// found".
std::string FindSoundFont(const std::string& preferred) {
  std::error_code ec;
  if (!preferred.empty() && std::filesystem::is_regular_file(preferred, ec)) return preferred;
  for (const std::string& p : CandidatesNow()) {
    if (std::filesystem::is_regular_file(p, ec)) return p;
  }
  return {};
}

// Takes each candidate's parent folder, or "." for a bare name, keeps the first of any duplicates
// in order, and joins them with ", ". The fixed list gives "/usr/share/sounds/sf2,
// /usr/share/soundfonts". Existence is not checked.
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

// Returns null on any failure, with the reason in *error when error is given.
std::unique_ptr<MidiSink> OpenFluidSynth(int rate, const std::string& soundFont, std::string* error) {
  auto sink = std::make_unique<FluidSynthSink>();
  if (!sink->Open(rate, soundFont, error)) return nullptr;
  return sink;
}

}  // namespace platform::audio

// Audio pieces of the tests: a sound device that plays nothing by itself
// (the test pulls the mixer's next frames by hand, as interleaved stereo)
// and the way back to the program's own output and synthesizer.
#pragma once
#include <algorithm>
#include <vector>

#include "audio/audio_output.h"
#include "platform/audio/device.h"
#include "platform/audio/mixer.h"

namespace testkit::audio {

// Puts the program's own output device and synthesizer back.
inline void RestoreAudioDefaults() {
  ::audio::SetOutputFactory(::audio::DefaultOutputFactory());
  ::audio::SetMidiSynthFactory(::audio::DefaultMidiSynthFactory());
}

inline std::vector<float> RenderFrames(platform::audio::Mixer& mixer, int frames) {
  std::vector<float> out(2 * static_cast<std::size_t>(std::max(frames, 0)));
  mixer.Render(out.data(), frames);
  return out;
}

class ManualDevice : public platform::audio::Device {
 public:
  using Device::Device;
  std::vector<float> Render(int frames) { return RenderFrames(*m_mixer, frames); }
};

}  // namespace testkit::audio

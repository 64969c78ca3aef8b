// Output devices that pull samples from a mixer: the SDL audio device (opened
// from the main thread; its callback runs on SDL's audio thread) and a manual
// device for headless runs and tests, whose Render is called by hand.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/mixer.h"

namespace platform::audio {

class Device {
 public:
  explicit Device(std::shared_ptr<Mixer> mixer) : m_mixer(std::move(mixer)) {}
  virtual ~Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

 protected:
  std::shared_ptr<Mixer> m_mixer;
};

// Nothing plays by itself: Render pulls the next frames from the mixer.
class ManualDevice : public Device {
 public:
  using Device::Device;
  std::vector<float> Render(int frames) { return m_mixer->Render(frames); }
};

// Opens the default SDL audio output at the mixer's rate in float stereo
// (SDL converts to what the hardware takes). Null, with the reason in
// *error, when SDL has no usable audio device: sound then stays off.
std::unique_ptr<Device> OpenSdlDevice(std::shared_ptr<Mixer> mixer, std::string* error = nullptr);

}  // namespace platform::audio

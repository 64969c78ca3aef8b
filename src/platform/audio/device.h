// Output devices that pull samples from a mixer: the SDL audio device (opened
// from the main thread; its callback runs on SDL's audio thread).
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

// Opens the default SDL audio output at the mixer's rate in float stereo
// (SDL converts to what the hardware takes). Null, with the reason in
// *error, when SDL has no usable audio device: sound then stays off.
std::unique_ptr<Device> OpenSdlDevice(std::shared_ptr<Mixer> mixer, std::string* error = nullptr);

}  // namespace platform::audio

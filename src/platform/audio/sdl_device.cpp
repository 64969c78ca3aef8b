#include <algorithm>

#include "platform/audio/device.h"
#include "platform/sdl_api/sdl_api.h"

namespace platform::audio {
using sdl_api::Sdl;
namespace {

class SdlDevice : public Device {
 public:
  explicit SdlDevice(std::shared_ptr<Mixer> mixer) : Device(std::move(mixer)) {}
  ~SdlDevice() override {
    // Closing waits for a running callback, so the mixer is not in use afterwards.
    if (m_id != 0) Sdl().SDL_CloseAudioDevice(m_id);
    Sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  // The object exists before the device, so the callback's pointer is valid
  // from the first call; the device starts paused and is started last.
  bool Open(std::string* error) {
    SDL_AudioSpec want{};
    want.freq = m_mixer->Rate();
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;  // about 10 ms at 48 kHz
    want.callback = &SdlDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    m_id = Sdl().SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_id == 0) {
      if (error) *error = Sdl().SDL_GetError();
      return false;
    }
    Sdl().SDL_PauseAudioDevice(m_id, 0);
    return true;
  }

 private:
  static void Callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlDevice*>(user);
    float* out = reinterpret_cast<float*>(stream);
    const int frames = len / static_cast<int>(2 * sizeof(float));
    self->m_mixer->Render(out, frames);
    for (int i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
  }

  SDL_AudioDeviceID m_id = 0;
};

}  // namespace

std::unique_ptr<Device> OpenSdlDevice(std::shared_ptr<Mixer> mixer, std::string* error) {
  if (!mixer) return nullptr;
  if (!sdl_api::LoadSdl(error)) return nullptr;
  if (Sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = Sdl().SDL_GetError();
    return nullptr;
  }
  auto device = std::make_unique<SdlDevice>(std::move(mixer));
  if (!device->Open(error)) return nullptr;  // the destructor quits the subsystem again
  return device;
}

}  // namespace platform::audio

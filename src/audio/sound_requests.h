// How sound and music requests reach the main window, which plays them on
// its own thread. The shell installs a sender that sends the message to its
// window and waits; until then requests are posted to the host's main window.
#pragma once
#include <cstdint>
#include <functional>

namespace audio {

using SoundRequestSender = std::function<void(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam)>;
void SetSoundRequestSender(SoundRequestSender sender);
void SendSoundRequest(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam);

}  // namespace audio

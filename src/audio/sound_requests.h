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

// Sounds a menu plays itself on its own thread (the cursor sound) never pass
// the main window; an observer the shell installs hears of each one (the
// test runs' sound log).
using DirectSoundObserver = std::function<void(int sound)>;
void SetDirectSoundObserver(DirectSoundObserver observer);
void NoteDirectSound(int sound);

}  // namespace audio

/*
 * Holds the installed request sender and the direct-sound observer behind one mutex.
 */
#include "audio/sound_requests.h"

#include <mutex>

#include "core/report.h"
#include "platform/host.h"

namespace audio {
namespace {
std::mutex g_mutex;
SoundRequestSender& Sender() {
  static SoundRequestSender sender;
  return sender;
}
DirectSoundObserver& Observer() {
  static DirectSoundObserver observer;
  return observer;
}
}  // namespace

void SetDirectSoundObserver(DirectSoundObserver observer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Observer() = std::move(observer);
}

void NoteDirectSound(int sound) {
  DirectSoundObserver observer;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The observer is copied under the lock and called after the lock is released, so a callback
    // can install a new observer or sender without deadlocking on g_mutex.
    observer = Observer();
  }
  if (observer) observer(sound);
}

void SetSoundRequestSender(SoundRequestSender sender) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Sender() = std::move(sender);
}

void SendSoundRequest(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) {
  SoundRequestSender sender;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    sender = Sender();
  }
  // An installed sender takes the request in place of the host's main window.
  if (sender) {
    sender(message, wParam, lParam);
    return;
  }
  platform::CurrentHost().PostWindowMessage(platform::Message{g_hMainWnd.load(), message, wParam, lParam});
}

}  // namespace audio

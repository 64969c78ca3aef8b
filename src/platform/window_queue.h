// The message queue of the main window: posts from any thread, sends from
// worker threads that block until the UI thread has served them, and the
// window messages that window-system events become. Sent messages are
// served before posted ones, where the UI thread serves them: its loop, its
// modal loops and the loader pump. A send can be cancelled (a stop request)
// and ends with 0 once the window is gone.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/messages.h"

namespace platform {

using WindowProcFn = std::function<std::intptr_t(const Message&)>;

class WindowQueue {
 public:
  // Any thread. False once the queue is closed.
  bool Post(const Message& msg);
  // From a thread other than the owner: waits until the owner has served
  // the message, cancelled() answers true (asked every millisecond) or the
  // queue is closed; the result is 0 in the last two cases.
  std::intptr_t Send(const Message& msg, const std::function<bool()>& cancelled = {});

  // Owner thread: serves every waiting sent message through proc; returns
  // how many were served.
  int ServeSent(const WindowProcFn& proc);
  // Owner thread: takes the oldest posted message.
  bool TakePosted(Message& out);
  // Owner thread: takes the oldest posted message that passes the filter,
  // leaving the others queued (modal loops keep WM_CLOSE for later).
  bool TakePostedIf(Message& out, const std::function<bool(const Message&)>& filter);
  bool Empty() const;
  // Waits until a message arrives or ms milliseconds have passed. Just
  // after a send was served it first looks for the next one without
  // sleeping a while: a worker's sends come in runs (a sound for each hit of
  // a frame), and waking a sleeping thread costs far more than serving one.
  void WaitFor(int ms);

  // The window is gone: waiting sends end with 0, later posts and sends are refused.
  void Close();
  void Reopen();

 private:
  struct SentRecord {
    Message msg;
    std::intptr_t result = 0;
    std::atomic<bool> done{false};
    bool abandoned = false;
  };
  // How long a sender, and the owner after serving a send, look for the
  // other side's answer before they sleep.
  static constexpr std::chrono::microseconds kSpin{200};
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<Message> m_posted;
  std::deque<std::shared_ptr<SentRecord>> m_sent;
  bool m_closed = false;
  // Messages posted or sent so far (read without the lock while looking).
  std::atomic<std::uint64_t> m_arrivals{0};
  // Owner thread: until when WaitFor looks before it sleeps.
  std::chrono::steady_clock::time_point m_lookUntil{};
};

}  // namespace platform

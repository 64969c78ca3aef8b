// The message queue of the main window: posts from any thread, sends from
// worker threads that block until the UI thread has served them, and the
// window messages that window-system events become. Sent messages are
// served before posted ones, where the UI thread serves them: its loop, its
// modal loops and the loader pump. A send can be cancelled (a stop request)
// and ends with 0 once the window is gone.
#pragma once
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
  // Waits until a message arrives or ms milliseconds have passed.
  void WaitFor(int ms);

  // The window is gone: waiting sends end with 0, later posts and sends are refused.
  void Close();
  void Reopen();

 private:
  struct SentRecord {
    Message msg;
    std::intptr_t result = 0;
    bool done = false;
    bool abandoned = false;
  };
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<Message> m_posted;
  std::deque<std::shared_ptr<SentRecord>> m_sent;
  bool m_closed = false;
};

}  // namespace platform

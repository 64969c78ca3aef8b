/*
 * Passes window messages between threads under one mutex and one condition variable: Post appends
 * to the posted deque, Send appends a shared record to the sent deque and blocks until the owner's
 * ServeSent stores its result, and the owner drains posts through TakePosted or TakePostedIf.
 * m_arrivals counts every post and send, so WaitFor can notice a new arrival without the lock
 * while it looks briefly after a served send. Close ends waiting sends with 0, and Reopen empties
 * both deques for a new window.
 */
#include "platform/window_queue.h"

#include <chrono>
#include <thread>

namespace platform {

bool WindowQueue::Post(const Message& msg) {
  {
    std::lock_guard lock(m_mutex);
    if (m_closed) return false;
    m_posted.push_back(msg);
    m_arrivals.fetch_add(1);
  }
  m_cv.notify_all();
  return true;
}

std::intptr_t WindowQueue::Send(const Message& msg, const std::function<bool()>& cancelled) {
  // The record is shared, so a record the owner has already taken stays valid to write even if the
  // sender has given up.
  auto rec = std::make_shared<SentRecord>();
  rec->msg = msg;
  std::unique_lock lock(m_mutex);
  if (m_closed) return 0;
  m_sent.push_back(rec);
  m_arrivals.fetch_add(1);
  m_cv.notify_all();
  // The owner may be looking for this very send: its answer comes sooner
  // than a sleep and a wake-up would take.
  lock.unlock();
  for (const auto until = std::chrono::steady_clock::now() + kSpin;
       !rec->done.load() && std::chrono::steady_clock::now() < until;)
    std::this_thread::yield();
  lock.lock();
  while (!rec->done) {
    if (m_closed || (cancelled && [&] {
          lock.unlock();
          bool c = cancelled();
          lock.lock();
          return c;
        }())) {
      // The owner may have finished the message while cancelled() ran unlocked; its result is then
      // returned instead of 0.
      if (rec->done) break;
      rec->abandoned = true;
      return 0;
    }
    // The 1 ms timeout is what makes cancelled() be asked about every millisecond, even when
    // nothing notifies.
    m_cv.wait_for(lock, std::chrono::milliseconds(1));
  }
  return rec->result;
}

int WindowQueue::ServeSent(const WindowProcFn& proc) {
  int served = 0;
  for (;;) {
    std::shared_ptr<SentRecord> rec;
    {
      std::lock_guard lock(m_mutex);
      while (!m_sent.empty() && m_sent.front()->abandoned) m_sent.pop_front();
      if (m_sent.empty()) return served;
      rec = m_sent.front();
      m_sent.pop_front();
    }
    std::intptr_t result = proc(rec->msg);
    {
      std::lock_guard lock(m_mutex);
      rec->result = result;
      rec->done = true;
    }
    m_cv.notify_all();
    ++served;
    // WaitFor yields instead of sleeping until 200 µs after this serve, so it catches a worker's
    // next send in a run.
    m_lookUntil = std::chrono::steady_clock::now() + kSpin;
  }
}

bool WindowQueue::TakePosted(Message& out) {
  std::lock_guard lock(m_mutex);
  if (m_posted.empty()) return false;
  out = m_posted.front();
  m_posted.pop_front();
  return true;
}

bool WindowQueue::TakePostedIf(Message& out, const std::function<bool(const Message&)>& filter) {
  std::lock_guard lock(m_mutex);
  for (auto it = m_posted.begin(); it != m_posted.end(); ++it) {
    if (filter(*it)) {
      out = *it;
      m_posted.erase(it);
      return true;
    }
  }
  return false;
}

bool WindowQueue::Empty() const {
  std::lock_guard lock(m_mutex);
  bool anySent = false;
  for (const auto& r : m_sent) anySent = anySent || !r->abandoned;
  return m_posted.empty() && !anySent;
}

void WindowQueue::WaitFor(int ms) {
  const std::uint64_t seen = m_arrivals.load();
  while (m_arrivals.load() == seen && std::chrono::steady_clock::now() < m_lookUntil) std::this_thread::yield();
  std::unique_lock lock(m_mutex);
  m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !m_posted.empty() || !m_sent.empty() || m_closed; });
}

void WindowQueue::Close() {
  {
    std::lock_guard lock(m_mutex);
    m_closed = true;
  }
  m_cv.notify_all();
}

void WindowQueue::Reopen() {
  std::lock_guard lock(m_mutex);
  m_closed = false;
  m_posted.clear();
  m_sent.clear();
}

}  // namespace platform

#include "platform/thread_queue.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/task_account.h"

namespace platform {

struct WorkerThread::State {
  ThreadId id = 0;
  std::atomic<bool> ended{false};
  std::atomic<bool> stop{false};
  // Every look at the stop request (a sign that the thread still runs its
  // loops, and once the request is made, that it is on its way out).
  std::atomic<std::uint64_t> stopLooks{0};
  // The system's id of the thread (0 until it runs).
  std::atomic<long> tid{0};
  std::mutex gateMutex;
  std::condition_variable gateCv;
  int pauseCount = 0;  // guarded by gateMutex
  bool heldAtGate = false;  // guarded by gateMutex: waiting at the gate now
  bool queueReady = false;  // guarded by gateMutex; told on gateCv
};

namespace {

// A queue refuses posts beyond this many waiting messages, so a thread that
// never reads cannot make its queue grow without end.
constexpr std::size_t kQueueLimit = 10000;

struct Queue {
  std::mutex mutex;
  std::deque<Message> messages;
};

std::mutex g_registryMutex;
std::unordered_map<ThreadId, std::shared_ptr<Queue>>& Registry() {
  static auto* registry = new std::unordered_map<ThreadId, std::shared_ptr<Queue>>();
  return *registry;
}

std::atomic<ThreadId> g_nextId{1};

ThreadId NewThreadId() {
  ThreadId id = g_nextId.fetch_add(1);
  if (id == 0) id = g_nextId.fetch_add(1);
  return id;
}

// Per-thread bookkeeping: its id, its queue, and for workers their state.
// The destructor removes the queue when the thread ends.
struct ThreadSelf {
  ThreadId id = 0;
  std::shared_ptr<Queue> queue;
  WorkerThread::State* worker = nullptr;

  ~ThreadSelf() { DropQueue(); }

  void DropQueue() {
    if (!queue) return;
    std::lock_guard lock(g_registryMutex);
    Registry().erase(id);
    queue.reset();
  }
};

thread_local ThreadSelf t_self;

ThreadSelf& Self() {
  if (t_self.id == 0) t_self.id = NewThreadId();
  return t_self;
}

Queue& OwnQueue() {
  ThreadSelf& self = Self();
  if (!self.queue) {
    self.queue = std::make_shared<Queue>();
    std::lock_guard lock(g_registryMutex);
    Registry()[self.id] = self.queue;
  }
  return *self.queue;
}

}  // namespace

ThreadId CurrentThreadId() { return Self().id; }

void EnsureMessageQueue() { OwnQueue(); }

bool PostThreadMessage(ThreadId thread, const Message& msg) {
  std::shared_ptr<Queue> q;
  {
    std::lock_guard lock(g_registryMutex);
    auto it = Registry().find(thread);
    if (it == Registry().end()) return false;
    q = it->second;
  }
  std::lock_guard lock(q->mutex);
  if (q->messages.size() >= kQueueLimit) return false;
  q->messages.push_back(msg);
  return true;
}

bool PeekThreadMessage(Message& out, bool remove) {
  PauseGate();
  Queue& q = OwnQueue();
  std::lock_guard lock(q.mutex);
  if (q.messages.empty()) return false;
  out = q.messages.front();
  if (remove) q.messages.pop_front();
  return true;
}

bool StopRequested() {
  WorkerThread::State* w = t_self.worker;
  if (!w) return false;
  w->stopLooks.fetch_add(1, std::memory_order_relaxed);
  return w->stop.load();
}

void PauseGate() {
  WorkerThread::State* w = t_self.worker;
  if (!w) return;
  std::unique_lock lock(w->gateMutex);
  const auto open = [w] { return w->pauseCount == 0 || w->stop.load(); };
  if (open()) return;
  w->heldAtGate = true;
  w->gateCv.wait(lock, open);
  w->heldAtGate = false;
}

WorkerThread::~WorkerThread() {
  if (m_thread.joinable()) m_thread.detach();
}

bool WorkerThread::Start(Procedure proc) {
  if (m_thread.joinable()) return false;
  auto state = std::make_shared<State>();
  state->id = NewThreadId();
  try {
    m_thread = std::thread([state, proc = std::move(proc)]() mutable {
      ThreadSelf& self = t_self;
      self.id = state->id;
      self.worker = state.get();
      state->tid.store(static_cast<long>(syscall(SYS_gettid)));
      EnsureMessageQueue();
      {
        std::lock_guard lock(state->gateMutex);
        state->queueReady = true;
      }
      state->gateCv.notify_all();
      proc();
      // Posts fail from here on, as they do to a thread that has ended.
      self.DropQueue();
      self.worker = nullptr;
      state->ended.store(true);
    });
  } catch (const std::system_error&) {
    return false;
  }
  m_state = std::move(state);
  return true;
}

void WorkerThread::WaitForQueue(int ms) {
  if (!m_state) return;
  std::unique_lock lock(m_state->gateMutex);
  if (m_state->queueReady) {
    // It has one (a post failed for another reason): only give way.
    lock.unlock();
    std::this_thread::yield();
    return;
  }
  m_state->gateCv.wait_for(lock, std::chrono::milliseconds(ms),
                           [&] { return m_state->queueReady || m_state->ended.load(); });
}

ThreadId WorkerThread::Id() const { return m_state ? m_state->id : 0; }
bool WorkerThread::Ended() const { return !m_state || m_state->ended.load(); }

void WorkerThread::Join() {
  if (m_thread.joinable()) m_thread.join();
}

void WorkerThread::Detach() {
  if (m_thread.joinable()) m_thread.detach();
}

void WorkerThread::RequestStop() {
  if (!m_state) return;
  {
    std::lock_guard lock(m_state->gateMutex);
    m_state->stop.store(true);
  }
  m_state->gateCv.notify_all();
}

WorkerThread::Activity WorkerThread::Progress() {
  Activity a;
  if (!m_state) return a;
  a.stopLooks = m_state->stopLooks.load(std::memory_order_relaxed);
  {
    std::lock_guard lock(m_state->gateMutex);
    a.heldAtGate = m_state->heldAtGate;
  }
  if (!m_thread.joinable()) return a;
  if (const long tid = m_state->tid.load(); tid > 0) {
    // The scheduler's account of the thread.
    const TaskAccount t = ReadTaskAccount("/proc/self/task/" + std::to_string(tid));
    a.state = t.state;
    if (t.counted) {
      a.runNs = t.runNs;
      a.readyNs = t.readyNs;
      return a;
    }
  }
  // Without the scheduler's account, the processor time alone.
  clockid_t clock;
  timespec ts{};
  if (pthread_getcpuclockid(m_thread.native_handle(), &clock) == 0 && clock_gettime(clock, &ts) == 0)
    a.runNs = static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  return a;
}

void WorkerThread::Pause() {
  if (!m_state) return;
  std::lock_guard lock(m_state->gateMutex);
  ++m_state->pauseCount;
}

bool WorkerThread::Resume() {
  if (!m_state) return false;
  bool wasPaused;
  {
    std::lock_guard lock(m_state->gateMutex);
    wasPaused = m_state->pauseCount > 0;
    if (wasPaused) --m_state->pauseCount;
  }
  m_state->gateCv.notify_all();
  return wasPaused;
}

void WorkerThread::ResumeAll() {
  if (!m_state) return;
  {
    std::lock_guard lock(m_state->gateMutex);
    m_state->pauseCount = 0;
  }
  m_state->gateCv.notify_all();
}

}  // namespace platform

#include "platform/host.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/text.h"

namespace platform {
namespace {

HeadlessHost& BuiltinHost() {
  static HeadlessHost host;
  return host;
}

std::atomic<Host*> g_host{nullptr};

}  // namespace

Host& CurrentHost() {
  Host* h = g_host.load(std::memory_order_acquire);
  return h ? *h : BuiltinHost();
}

void SetHost(Host* host) { g_host.store(host, std::memory_order_release); }

int HeadlessHost::MessageBox(WindowHandle, const std::string& text, const std::string& caption,
                             std::uint32_t type) {
  std::lock_guard lock(m_mutex);
  m_boxes.push_back({text, caption, type});
  if (std::getenv("MORVANE_SHOW_BOXES")) {
    std::fprintf(stderr, "[box] %s: %s\n", SjisToUtf8(caption).c_str(), SjisToUtf8(text).c_str());
  }
  if ((type & 0xF) == MB_OK) return IDOK;
  if (!m_answers.empty()) {
    int a = m_answers.front();
    m_answers.pop_front();
    return a;
  }
  return m_defaultAnswer;
}

bool HeadlessHost::PostWindowMessage(const Message& msg) {
  std::lock_guard lock(m_mutex);
  m_posted.push_back(msg);
  m_queue.push_back(msg);
  return msg.window != 0;
}

void HeadlessHost::ScriptAnswer(int answer) {
  std::lock_guard lock(m_mutex);
  m_answers.push_back(answer);
}

std::vector<HeadlessHost::BoxRecord> HeadlessHost::Boxes() const {
  std::lock_guard lock(m_mutex);
  return m_boxes;
}

std::vector<Message> HeadlessHost::Posted() const {
  std::lock_guard lock(m_mutex);
  return m_posted;
}

bool HeadlessHost::TakePosted(WindowHandle window, Message& out) {
  std::lock_guard lock(m_mutex);
  for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
    if (it->window == window) {
      out = *it;
      m_queue.erase(it);
      return true;
    }
  }
  return false;
}

void HeadlessHost::Clear() {
  std::lock_guard lock(m_mutex);
  m_boxes.clear();
  m_posted.clear();
  m_queue.clear();
  m_answers.clear();
}

}  // namespace platform

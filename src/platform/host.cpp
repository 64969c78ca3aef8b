/*
 * Keeps the process's current host in an atomic pointer, falling back to one function-local
 * headless host. The headless host answers boxes from a mutex-guarded queue of scripted answers,
 * so one thread can script answers while another asks.
 */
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
  // Acquire pairs with the release in SetHost, so a host installed on another thread is seen
  // whole.
  Host* h = g_host.load(std::memory_order_acquire);
  return h ? *h : BuiltinHost();
}

void SetHost(Host* host) { g_host.store(host, std::memory_order_release); }

int HeadlessHost::MessageBox(WindowHandle, const std::string& text, const std::string& caption,
                             std::uint32_t type) {
  std::lock_guard lock(m_mutex);
  if (std::getenv("MORVANE_SHOW_BOXES")) {
    std::fprintf(stderr, "[box] %s: %s\n", SjisToUtf8(caption).c_str(), SjisToUtf8(text).c_str());
  }
  // Only the low four bits decide: MB_OK | MB_ICONERROR still gets IDOK and leaves the scripted
  // answers untouched.
  if ((type & 0xF) == MB_OK) return IDOK;
  if (!m_answers.empty()) {
    int a = m_answers.front();
    m_answers.pop_front();
    return a;
  }
  return m_defaultAnswer;
}

// No window of this process takes messages through this host.
bool HeadlessHost::PostWindowMessage(const Message& msg) { return msg.window != 0; }

void HeadlessHost::ScriptAnswer(int answer) {
  std::lock_guard lock(m_mutex);
  m_answers.push_back(answer);
}

}  // namespace platform

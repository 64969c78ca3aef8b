// A host for tests: it answers boxes as the player's headless host does (OK,
// else the next scripted answer, else No) and records every box and every
// posted message for the test to read.
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host.h"

namespace testkit {

class RecordingHost : public platform::Host {
 public:
  struct BoxRecord {
    std::string text;     // Shift-JIS
    std::string caption;  // Shift-JIS
    std::uint32_t type = 0;
  };

  int MessageBox(platform::WindowHandle, const std::string& text, const std::string& caption,
                 std::uint32_t type) override {
    std::lock_guard lock(m_mutex);
    m_boxes.push_back({text, caption, type});
    if ((type & 0xF) == platform::MB_OK) return platform::IDOK;
    if (m_answers.empty()) return platform::IDNO;
    const int a = m_answers.front();
    m_answers.pop_front();
    return a;
  }
  bool PostWindowMessage(const platform::Message& msg) override {
    std::lock_guard lock(m_mutex);
    m_posted.push_back(msg);
    return msg.window != 0;
  }

  void ScriptAnswer(int answer) {
    std::lock_guard lock(m_mutex);
    m_answers.push_back(answer);
  }
  std::vector<BoxRecord> Boxes() const {
    std::lock_guard lock(m_mutex);
    return m_boxes;
  }
  std::vector<platform::Message> Posted() const {
    std::lock_guard lock(m_mutex);
    return m_posted;
  }
  // Forgets the boxes, the messages and the answers not used yet.
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_boxes.clear();
    m_posted.clear();
    m_answers.clear();
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<BoxRecord> m_boxes;
  std::vector<platform::Message> m_posted;
  std::deque<int> m_answers;
};

}  // namespace testkit

// The host: what the system needs of the desktop (message boxes, posting to
// its windows). One host is current for the process; the headless host
// serves tests and runs without a display.
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/messages.h"

namespace platform {

class Host {
 public:
  virtual ~Host() = default;
  // Shows a modal box; text and caption are Shift-JIS. Returns IDOK, IDYES, IDNO...
  virtual int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                         std::uint32_t type) = 0;
  // Queues a message for a window of this process; false when the window is unknown.
  virtual bool PostWindowMessage(const Message& msg) = 0;
};

// The current host; a headless one until another is installed.
Host& CurrentHost();
// Installs a host (not owned); nullptr restores the built-in headless host.
void SetHost(Host* host);

// A host without display: answers boxes from a script (IDOK for MB_OK, else
// the next scripted answer, else No); MORVANE_SHOW_BOXES prints them.
class HeadlessHost : public Host {
 public:
  int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                 std::uint32_t type) override;
  bool PostWindowMessage(const Message& msg) override;

  void ScriptAnswer(int answer);

 private:
  mutable std::mutex m_mutex;
  std::deque<int> m_answers;
  int m_defaultAnswer = IDNO;
};

}  // namespace platform

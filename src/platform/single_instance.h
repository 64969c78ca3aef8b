// One running instance per user: a lock file in the runtime folder, named
// after the instance's mutex name, locked for the whole run and holding the
// running instance's process id, followed by " window" once its window
// exists. The kernel frees the lock when the process ends, however it ends.
#pragma once
#include <string>
#include <sys/types.h>

namespace platform {

class SingleInstance {
 public:
  // name: Shift-JIS (the mutex name of the system).
  explicit SingleInstance(const std::string& name);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the lock. False when another instance holds it (or the file
  // cannot be opened: then nothing guards and the start goes on).
  bool Acquire();
  bool Held() const { return m_held; }
  // Records that the running instance's window exists now.
  void PublishPid();
  // The holder's process id, 0 when it is not known.
  pid_t HolderPid() const;
  // Whether the holder's window exists.
  bool HolderHasWindow() const;

  enum class EndResult { NoWindow, Ended, Failed };
  // Ends the running instance: no window published -> NoWindow; the signal
  // refused -> Failed; otherwise waits up to waitMs for it to end, retakes
  // the lock when it came free, and answers Ended.
  EndResult EndHolder(int waitMs = 500);

  void Release();
  const std::string& Path() const { return m_path; }

 private:
  void WriteRecord(bool window);
  std::string m_path;
  int m_fd = -1;
  bool m_held = false;
};

// The folder of the lock files: $XDG_RUNTIME_DIR, else a folder of the user in /tmp.
std::string RuntimeFolder();

}  // namespace platform

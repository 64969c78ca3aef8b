// One running instance per user: a lock file in the user's runtime folder,
// named after the instance's mutex name, locked for the whole run. The kernel
// frees the lock when the process ends, however it ends.
//
// The lock is the only word on who runs: the running instance is the lock's
// own holder as the kernel reports it, never a number read from a file. The
// file holds the holder's process id, followed by " window" once its window
// exists, and by " sigterm-ignored" when its starter had SIGTERM ignored (it
// cannot be asked to end); a second start reads only these marks from it.
//
// The runtime folder is $XDG_RUNTIME_DIR, else "morvane-runtime-<uid>" in
// $TMPDIR (or /tmp), made private (owner only, mode 0700). Anybody may make
// that fallback folder first: one that is a link, belongs to another user or
// lets others in is not used. The lock file is opened without following a
// link, with mode 0600, and used only when it is a plain file of this user.
// When no lock can be had safely, nothing guards the run and Problem() says
// why (the start goes on). When another program holds a record lock on the
// file, the lock still guards the run; only the naming of the holder to a
// second start falls back (Problem() says so).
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

  // Takes the lock. False when another instance holds it. True as well when
  // no lock can be had safely: then Problem() says why (also when the lock
  // is held but cannot name this instance to a second start).
  bool Acquire();
  // What the lock cannot do in this run (UTF-8, one line); empty when it works.
  const std::string& Problem() const { return m_problem; }
  // Records that the running instance's window exists now.
  void PublishPid();
  // The lock holder's process id as the kernel reports it, 0 when unknown
  // (nobody holds it, this process does, or the holder is not this program
  // run by this user).
  pid_t HolderPid() const;
  // Whether the holder has recorded that its window exists.
  bool HolderHasWindow() const;

  enum class EndResult { Ended, Failed };
  // Ends the running instance so that this one runs in its place; Ended
  // means this instance holds the lock now (or nothing could guard the
  // run), Failed that it must give way. Only a holder that is verifiably
  // this program, run by this user, and has recorded its window is ended:
  // it is asked to end (SIGTERM, unless it is ending on one already; one
  // marked as ignoring SIGTERM is killed at once) and
  // waited for while it works toward its end (running, or ready to run on
  // a busy machine), up to endWaitMs;
  // it is killed when it shows no sign of work for waitMs or is still there
  // at that bound, and the lock is retaken once the kernel frees it. A holder
  // still starting (named, no window yet) is given markWaitMs to record its
  // window (then it is ended) or to end (then the lock is taken); one that
  // does neither gives Failed and is left alone. A holder that cannot be
  // named gives Failed (nothing is signalled), unless the lock comes free
  // meanwhile. Never Ended while another instance holds the lock.
  EndResult EndHolder(int waitMs = 500, int markWaitMs = kWindowMarkWaitMs, int endWaitMs = kEndWaitMs);
  // How long a second start waits for a starting holder's window: a
  // player in a window shows it well within this, also on a busy machine.
  static constexpr int kWindowMarkWaitMs = 5000;
  // How long a holder asked to end is waited for at most while it works
  // toward its end.
  static constexpr int kEndWaitMs = 10000;

  void Release();

 private:
  bool Open();
  void WriteRecord(bool window);
  // Whether the holder's record holds the word after its process id.
  bool RecordHas(const char* word) const;
  std::string m_name;  // UTF-8 file name of the lock
  std::string m_path;
  std::string m_problem;
  int m_fd = -1;
  bool m_held = false;
};

}  // namespace platform

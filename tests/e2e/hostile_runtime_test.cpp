// Whole-program runs against a hostile runtime: lock files and runtime
// folders that others could have planted, lock records that name a process
// that is not the player, and editor-link listeners that stall or belong to
// another user. Nothing outside the player's own files changes, nothing
// blocks, and each refusal is one report line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include "platform/editor_link.h"
#include "platform/text.h"
#include "tests/support/player_runs.h"
#include "tests/support/shell_harness.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;
using shelltest::ProcessResult;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;
const std::string kLockName = platform::SjisToUtf8("ゲーム.lock");
const std::string kFallbackName = "morvane-runtime-" + std::to_string(static_cast<long>(getuid()));
constexpr uid_t kNobody = 65534;

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

std::vector<std::string> LockLines(const fs::path& game) {
  std::vector<std::string> found;
  for (const auto& l : e2e::ReportLinesOf(game))
    if (StartsWith(l, "Lock : ")) found.push_back(platform::SjisToUtf8(l));
  return found;
}

// Every entry under a folder (not following links): its kind and bytes.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const auto rel = fs::relative(e.path(), root).string();
    if (e.is_symlink()) {
      out[rel] = "link " + fs::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      const auto bytes = testkit::ReadFile(e.path());
      out[rel] = "file " + std::string(bytes.begin(), bytes.end());
    } else {
      out[rel] = "other";
    }
  }
  return out;
}

// A child of the test that sleeps until it is ended: a bystander whose
// process id a record may name, or a holder of the lock that is not the player.
struct Sleeper {
  enum class Holds { Both, RecordLockOnly, FileLockOnly };
  // With lockFile, the child takes the lock as a player would (or only a
  // record lock or only a file lock on it) and writes `record` into it
  // before it reports ready.
  explicit Sleeper(const fs::path& lockFile = {}, const std::string& record = {}, Holds holds = Holds::Both) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(ready[0]);
      if (!lockFile.empty()) {
        int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        if (fd < 0 || (holds != Holds::RecordLockOnly && flock(fd, LOCK_EX | LOCK_NB) != 0) ||
            (holds != Holds::FileLockOnly && fcntl(fd, F_SETLK, &fl) != 0))
          _exit(2);
        if (ftruncate(fd, 0) != 0 || write(fd, record.data(), record.size()) < 0) _exit(2);
      }
      char c = 1;
      if (write(ready[1], &c, 1) != 1) _exit(2);
      for (;;) pause();
    }
    close(ready[1]);
    char c = 0;
    ok = pid > 0 && read(ready[0], &c, 1) == 1;
    close(ready[0]);
  }
  ~Sleeper() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  bool Alive() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0 && kill(pid, 0) == 0; }
  pid_t pid = -1;
  bool ok = false;
};

// Waits up to 20 s (a sanitizer build on a busy machine) until cond holds.
template <typename F>
bool WaitUntil(F cond) {
  for (int i = 0; i < 2000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Whether the lock's holder has published its window.
bool HasWindowMark(const fs::path& lock) {
  const auto bytes = testkit::ReadFile(lock);
  return std::string(bytes.begin(), bytes.end()).ends_with(" window");
}

bool WaitForWindow(const fs::path& lock) {
  return WaitUntil([&] { return HasWindowMark(lock); });
}

// A lock file or runtime folder that someone else could have put in place
// is not used: the victim outside stays as it was, the run goes on unguarded
// to its end, and the report says why in one line.
TEST(HostileRuntime, UntrustedLockFilesAndRuntimeFoldersAreNotUsed) {
  enum class Plant { LockLink, LockHardLink, FallbackOpen, FallbackOtherUser, FallbackLink, FallbackMissing };
  struct Case {
    const char* name;
    Plant plant;
    const char* line;  // the report's reason, "" when the lock works
  } cases[] = {
      {"the lock file is a link outside", Plant::LockLink, "is a link"},
      {"the lock file is a hard link of an outside file", Plant::LockHardLink, "is not a plain file of this user"},
      {"the fallback folder has mode 0777", Plant::FallbackOpen, "is not private to this user"},
      {"the fallback folder belongs to another user", Plant::FallbackOtherUser, "is not private to this user"},
      {"the fallback folder is a link outside", Plant::FallbackLink, "is a link or not a folder"},
      {"no fallback folder yet: it is made private", Plant::FallbackMissing, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ScratchDir dir;
    const fs::path game = dir / "game", run = dir / "run", tmp = dir / "tmp", victim = dir / "victim";
    shelltest::WriteMiniProject(game);
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all);
    fs::create_directories(tmp);
    fs::create_directories(victim);
    testkit::WriteText(victim / "secret.txt", "the victim's own bytes\n");
    const fs::path fallback = tmp / kFallbackName;
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=", "TMPDIR=" + tmp.string()};
    switch (c.plant) {
      case Plant::LockLink:
      case Plant::LockHardLink:
        env = {"XDG_RUNTIME_DIR=" + run.string()};
        if (c.plant == Plant::LockLink) fs::create_symlink(victim / "secret.txt", run / kLockName);
        else fs::create_hard_link(victim / "secret.txt", run / kLockName);
        break;
      case Plant::FallbackOpen:
      case Plant::FallbackOtherUser:
        fs::create_directories(fallback);
        fs::create_symlink(victim / "secret.txt", fallback / kLockName);
        if (c.plant == Plant::FallbackOpen) {
          ASSERT_EQ(chmod(fallback.c_str(), 0777), 0);
        } else {
          ASSERT_EQ(chmod(fallback.c_str(), 0700), 0);
          if (lchown(fallback.c_str(), kNobody, kNobody) != 0) GTEST_SKIP() << "the test cannot hand a folder to nobody";
        }
        break;
      case Plant::FallbackLink:
        fs::create_directory_symlink(victim, fallback);
        break;
      case Plant::FallbackMissing:
        break;
    }
    const auto before = Snapshot(victim);
    std::string err;
    ProcessResult r = shelltest::RunProcessWithStderr(
        {kPlayer, "-C", game.string(), "--headless", "--unpaced", "--frames", "20"}, env, 20000, &err);
    ASSERT_TRUE(r.exited) << e2e::Describe(r) << err;
    EXPECT_EQ(r.exitCode, 0) << err;
    EXPECT_EQ(Snapshot(victim), before);
    const auto lines = LockLines(game);
    if (*c.line) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
    } else {
      EXPECT_TRUE(lines.empty()) << lines.front();
      struct stat st {};
      ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 0777, 0700u);
      ASSERT_EQ(lstat((fallback / kLockName).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
  }
}

// A small game and a runtime folder of its own, with the lock's path there.
struct GameWithRuntime {
  GameWithRuntime() { shelltest::WriteMiniProject(game); }
  testkit::ScratchDir dir;
  fs::path game = dir / "game";
  std::string rt = e2e::RuntimeEnv(dir.Path());
  fs::path lock = dir / "run" / kLockName;
};

// "Restart" ends only the lock's own holder, and only when that is this
// program of this user; a process the record names is never touched.
TEST(HostileRuntime, RestartEndsOnlyTheLocksOwnHolder) {
  GameWithRuntime g;
  const fs::path &game = g.game, &lock = g.lock;
  const std::string& rt = g.rt;
  Sleeper bystander;
  ASSERT_TRUE(bystander.ok);
  const std::string forged = std::to_string(bystander.pid) + " window";
  const std::vector<std::string> second = {kPlayer, "-C", game.string(), "--headless", "--unpaced", "--frames", "5"};
  {
    SCOPED_TRACE("a running player whose record names the bystander");
    pid_t first = shelltest::StartProcess({kPlayer, "-C", game.string(), "--headless", "--frames", "100000"}, {rt});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitForWindow(lock));
    testkit::WriteText(lock, forged);
    std::string err;
    ProcessResult yes = shelltest::RunProcessWithStderr(second, {rt, "MORVANE_HEADLESS_ANSWERS=yes"}, 20000, &err);
    ProcessResult firstEnd = shelltest::WaitProcess(first, 5000);
    EXPECT_TRUE(yes.exited && yes.exitCode == 0) << e2e::Describe(yes) << err;
    // The question names the real holder; it is asked to end (not killed)
    // and ends in order.
    EXPECT_NE(err.find("process " + std::to_string(first) + " is running"), std::string::npos) << err;
    EXPECT_TRUE(firstEnd.exited && firstEnd.exitCode == 0) << e2e::Describe(firstEnd);
    EXPECT_TRUE(bystander.Alive());
  }
  {
    SCOPED_TRACE("the lock held by a program that is not the player");
    Sleeper holder(lock, forged);
    ASSERT_TRUE(holder.ok);
    std::string err;
    ProcessResult yes = shelltest::RunProcessWithStderr(second, {rt, "MORVANE_HEADLESS_ANSWERS=yes"}, 20000, &err);
    EXPECT_TRUE(yes.exited) << e2e::Describe(yes);
    EXPECT_EQ(yes.exitCode, 3) << err;
    EXPECT_NE(err.find(platform::SjisToUtf8("プログラムの終了に失敗しました。")), std::string::npos) << err;
    // The question does not pass the holder off as the running player.
    EXPECT_NE(err.find("process unknown is running"), std::string::npos) << err;
    EXPECT_TRUE(holder.Alive());
    EXPECT_TRUE(bystander.Alive());
  }
}

// Another program of this user holds the lock file with a record lock, a
// file lock or both, and no window mark in it. A second start asks, naming
// nobody (least of all the stranger); "No" gives way with status 3, and
// "Yes" cannot end a holder it cannot name, so it says so and gives way as
// well: it never runs on without the lock beside whoever holds it. With
// only a record lock in the way, a first player takes the file lock all the
// same (the report says a second start cannot name it) and runs on; the
// stranger always does.
TEST(HostileRuntime, ALockOfAnotherProgramLeavesTheSingleInstanceOn) {
  const struct {
    const char* name;
    Sleeper::Holds holds;
    bool firstPlayer;  // the stranger leaves the file lock free for a first player
  } kinds[] = {
      {"a record lock", Sleeper::Holds::RecordLockOnly, true},
      {"a file lock", Sleeper::Holds::FileLockOnly, false},
      {"both locks", Sleeper::Holds::Both, false},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    GameWithRuntime g;
    const fs::path &game = g.game, &lock = g.lock;
    const std::string& rt = g.rt;
    Sleeper stranger(lock, "", kind.holds);
    ASSERT_TRUE(stranger.ok);
    const std::string strangerPid = std::to_string(stranger.pid);
    struct Ender {
      pid_t pid = -1;
      ~Ender() {
        ProcessResult end;
        if (pid > 0) shelltest::KillProcess(pid, end);
      }
    } first;
    if (kind.firstPlayer) {
      first.pid = shelltest::StartProcess({kPlayer, "-C", game.string(), "--headless", "--frames", "100000"}, {rt});
      ASSERT_GT(first.pid, 0);
      // The first has said what it found before its window exists.
      ASSERT_TRUE(WaitUntil([&] { return !LockLines(game).empty(); }));
      const auto lines = LockLines(game);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find("is locked by another program"), std::string::npos) << lines[0];
      EXPECT_EQ(lines[0].find(strangerPid), std::string::npos) << lines[0];
      // It holds the lock all the same: its window is told in the lock file.
      EXPECT_TRUE(WaitForWindow(lock));
    }
    const auto report = testkit::ReadFile(game / "Report_Game.txt");
    // "Yes" twice: a start that gave way leaves nothing behind that lets the next one on.
    for (const char* answer : {"no", "yes", "yes"}) {
      SCOPED_TRACE(answer);
      const bool yes = std::string(answer) == "yes";
      std::string err;
      ProcessResult second = shelltest::RunProcessWithStderr(
          {kPlayer, "-C", game.string(), "--headless", "--unpaced", "--frames", "5"},
          {rt, std::string("MORVANE_HEADLESS_ANSWERS=") + answer}, 20000, &err);
      EXPECT_TRUE(second.exited && second.exitCode == 3) << e2e::Describe(second) << err;
      EXPECT_NE(err.find(platform::SjisToUtf8("二重起動") + " (process unknown is running)"), std::string::npos)
          << err;
      EXPECT_EQ(err.find(strangerPid), std::string::npos) << err;
      EXPECT_EQ(err.find(platform::SjisToUtf8("プログラムの終了に失敗しました。")) != std::string::npos, yes) << err;
      if (first.pid > 0) {
        ProcessResult firstNow;
        EXPECT_FALSE(shelltest::ProcessEnded(first.pid, firstNow)) << e2e::Describe(firstNow);
        // Its report is its own: the start that gave way wrote none over it.
        const auto now = testkit::ReadFile(game / "Report_Game.txt");
        EXPECT_TRUE(now.size() >= report.size() && std::equal(report.begin(), report.end(), now.begin()))
            << "the running player's report was written anew: " << report.size() << " bytes, then " << now.size();
      }
      EXPECT_TRUE(stranger.Alive());
    }
  }
}

// A listener on the editor link that is not the editor this user started.
// It runs as `uid` in a child of the test, takes connections only when
// `accepts` (else its queue just fills up) and counts the bytes it receives.
struct Listener {
  Listener(const fs::path& path, uid_t uid, bool accepts, int backlog) {
    int counted[2], stop[2];
    if (pipe2(counted, O_CLOEXEC) != 0 || pipe2(stop, O_CLOEXEC) != 0) return;
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(stop[1]);
      close(counted[0]);
      close(ready[0]);
      // The credentials a connecting peer sees are those of the listen() call.
      if (uid != getuid() && (setgid(kNobody) != 0 || setuid(uid) != 0)) _exit(2);
      if (listen(fd, backlog) != 0) _exit(2);
      char c = 1;
      if (write(ready[1], &c, 1) != 1) _exit(2);
      long bytes = 0;
      for (;;) {
        // Never taking a connection, it waits for the end only.
        struct pollfd p[2] = {{stop[0], POLLIN, 0}, {fd, POLLIN, 0}};
        if (poll(p, accepts ? 2 : 1, -1) < 0 || p[0].revents) break;
        const int conn = accept(fd, nullptr, nullptr);
        if (conn < 0) continue;
        char buf[64];
        struct pollfd in {conn, POLLIN, 0};
        while (poll(&in, 1, 1000) > 0) {
          const ssize_t n = recv(conn, buf, sizeof buf, 0);
          if (n <= 0) break;
          bytes += n;
          char ack = 1;
          send(conn, &ack, 1, MSG_NOSIGNAL);
        }
        close(conn);
      }
      if (write(counted[1], &bytes, sizeof bytes) != sizeof bytes) _exit(2);
      _exit(0);
    }
    close(fd);
    close(ready[1]);
    close(counted[1]);
    close(stop[0]);
    countFd = counted[0];
    stopFd = stop[1];
    char c = 0;
    ok = pid > 0 && read(ready[0], &c, 1) == 1;
    close(ready[0]);
  }
  // Fills the queue of a listener that never accepts, so that one more
  // connection finds it full.
  void FillQueue(const fs::path& path) {
    for (int i = 0; i < 16; ++i) {
      const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strcpy(addr.sun_path, path.c_str());
      if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return;
      }
      fillers.push_back(fd);
    }
  }
  // Ends the listener; the bytes it received.
  long Finish() {
    long bytes = -1;
    close(stopFd);
    stopFd = -1;
    if (read(countFd, &bytes, sizeof bytes) != sizeof bytes) bytes = -1;
    return bytes;
  }
  ~Listener() {
    for (int fd : fillers) close(fd);
    if (stopFd >= 0) close(stopFd);
    if (countFd >= 0) close(countFd);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  pid_t pid = -1;
  int countFd = -1, stopFd = -1;
  bool ok = false;
  std::vector<int> fillers;
};

// The notices of a test play go only to a listener of this user; one that
// stalls (never takes the connection, or has a full queue) costs the run at
// most the link's bound per notice instead of holding it up.
TEST(HostileRuntime, EditorLinkSendsOnlyToThisUserAndNeverWaitsLong) {
  testkit::ScratchDir dir;
  const fs::path game = dir / "game";
  shelltest::WriteMiniProject(game);
  shelltest::WriteStage(game, "data\\levx\\s1.levx_992");
  const fs::path sock = dir / "editor.sock";
  const fs::path trace = dir / "trace.txt";
  const std::string rt = e2e::RuntimeEnv(dir.Path());
  // The two notices of a test play as the trace tells them: kind, whether it
  // was sent, and how long the player waited on it by the wall clock (the
  // wait itself: start-up and a busy machine's delays around it are not in it).
  struct Notice {
    int kind;
    bool sent;
    long ms;
  };
  auto run = [&] {
    ProcessResult r = shelltest::RunProcess({kPlayer, "-C", game.string(), "--headless", "--unpaced", "--frames", "10",
                                             "--trace", trace.string(), "data/levx/s1.levx"},
                                            {rt, "PLAYER_EDITOR_LINK=" + sock.string()}, 30000);
    EXPECT_TRUE(r.exited && r.exitCode == 0) << e2e::Describe(r);
    std::vector<Notice> notices;
    const auto bytes = testkit::ReadFile(trace);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string tag, sent, unit;
      Notice n{};
      if (words >> tag >> n.kind >> sent >> n.ms >> unit && tag == "editor-notice") {
        n.sent = sent == "sent";
        notices.push_back(n);
      }
    }
    return notices;
  };
  // Who gets the two notices (24 bytes each).
  struct Delivery {
    const char* name;
    uid_t uid;
    long bytes;
  } deliveries[] = {{"a listener of this user", getuid(), 48}, {"a listener of another user", kNobody, 0}};
  for (const auto& d : deliveries) {
    SCOPED_TRACE(d.name);
    if (d.uid != getuid() && getuid() != 0) GTEST_SKIP() << "the test cannot start a listener of another user";
    fs::remove(sock);
    Listener l(sock, d.uid, true, 4);
    ASSERT_TRUE(l.ok);
    const std::vector<Notice> notices = run();
    EXPECT_EQ(l.Finish(), d.bytes);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].kind, 1);
    EXPECT_EQ(notices[1].kind, 0);
    for (const Notice& n : notices) EXPECT_EQ(n.sent, d.bytes != 0);
  }
  // Stalling listeners hold each notice up to the bound and no longer. The
  // leeway is for a busy machine's scheduling around the bounded waits; a
  // wait of a second for the answer, or for a connection that never comes,
  // is well beyond it.
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "a listener whose queue is full" : "a listener that never accepts");
    fs::remove(sock);
    Listener l(sock, getuid(), false, full ? 0 : 4);
    ASSERT_TRUE(l.ok);
    if (full) l.FillQueue(sock);
    const std::vector<Notice> notices = run();
    ASSERT_EQ(notices.size(), 2u);
    for (const Notice& n : notices) {
      std::printf("[ editor link ] %s: notice %d waited %ld ms\n", full ? "full queue" : "never accepts", n.kind,
                  n.ms);
      EXPECT_LT(n.ms, platform::EditorLinkBoundMs + 400) << "notice " << n.kind;
    }
  }
}

}  // namespace

// The window-message layer, the single-instance lock and the editor link.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "platform/editor_link.h"
#include "platform/single_instance.h"
#include "platform/window_queue.h"
#include "tests/support/testkit.h"

using namespace platform;

namespace {

TEST(WindowQueue, SendsAreServedBeforePostsAndReturnTheResult) {
  WindowQueue q;
  q.Post({1, 0x500, 1, 0});
  std::atomic<std::intptr_t> result{0};
  std::thread sender([&] { result = q.Send({1, 0x501, 20, 0}); });
  std::vector<std::uint32_t> order;
  while (order.empty()) {
    q.ServeSent([&](const Message& m) {
      order.push_back(m.message);
      return m.wParam * 2;
    });
  }
  Message m;
  ASSERT_TRUE(q.TakePosted(m));
  order.push_back(m.message);
  sender.join();
  EXPECT_EQ(order, (std::vector<std::uint32_t>{0x501, 0x500}));
  EXPECT_EQ(result.load(), 40);
}

TEST(WindowQueue, SendEndsOnStopAndWhenTheWindowIsGone) {
  WindowQueue q;
  std::atomic<bool> stop{false};
  std::atomic<std::intptr_t> r1{-1}, r2{-1};
  std::thread a([&] { r1 = q.Send({1, 0x501, 1, 0}, [&] { return stop.load(); }); });
  std::thread b([&] { r2 = q.Send({1, 0x502, 1, 0}); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stop = true;
  a.join();
  EXPECT_EQ(r1.load(), 0);
  q.Close();
  b.join();
  EXPECT_EQ(r2.load(), 0);
  EXPECT_FALSE(q.Post({1, 0x500, 0, 0}));
  // The cancelled record is never served afterwards.
  int served = q.ServeSent([](const Message&) { return std::intptr_t{7}; });
  EXPECT_EQ(served, 0);
}

TEST(WindowQueue, FilteredTakeLeavesOtherMessagesQueued) {
  WindowQueue q;
  q.Post({1, WM_CLOSE, 0, 0});
  q.Post({1, WM_PAINT, 0, 0});
  Message m;
  ASSERT_TRUE(q.TakePostedIf(m, [](const Message& x) { return x.message != WM_CLOSE; }));
  EXPECT_EQ(m.message, WM_PAINT);
  ASSERT_TRUE(q.TakePosted(m));
  EXPECT_EQ(m.message, WM_CLOSE);
}

struct RuntimeDir {
  RuntimeDir() : dir("") {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    previous = old ? old : "";
    hadPrevious = old != nullptr;
    setenv("XDG_RUNTIME_DIR", scratch.Path().c_str(), 1);
  }
  ~RuntimeDir() {
    if (hadPrevious) setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
  }
  testkit::ScratchDir scratch;
  std::string dir, previous;
  bool hadPrevious = false;
};

// A child process that holds the single instance with its pid published:
// it runs `first` before it takes the lock, `then` once the test knows it
// holds it, and never returns. Its pid once it holds the lock; -1 when it
// could not take it.
pid_t StartHolder(const std::function<void()>& first = {}, const std::function<void()>& then = {}) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    if (first) first();
    SingleInstance holder("ゲーム");
    if (!holder.Acquire()) _exit(3);
    holder.PublishPid();
    char c = 1;
    if (write(ready[1], &c, 1) != 1) _exit(4);
    if (then) then();
    for (;;) pause();
  }
  close(ready[1]);
  char c = 0;
  const bool held = child > 0 && read(ready[0], &c, 1) == 1;
  close(ready[0]);
  if (!held && child > 0) waitpid(child, nullptr, 0);
  return held ? child : -1;
}

TEST(SingleInstance, SecondHolderIsRefusedAndCanEndTheFirst) {
  RuntimeDir rt;
  // Like a player, the holder catches SIGTERM and ends on it.
  const pid_t child = StartHolder([] { signal(SIGTERM, [](int) { _exit(0); }); });
  ASSERT_GT(child, 0);
  SingleInstance second("ゲーム");
  EXPECT_FALSE(second.Acquire());
  EXPECT_EQ(second.HolderPid(), child);
  // The holder ends at once on SIGTERM: it is not waited for to the end of
  // the wait (the bound leaves room for a busy machine).
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(second.EndHolder(2500), SingleInstance::EndResult::Ended);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2000));
  // The second one holds the lock now: a third is refused.
  SingleInstance third("ゲーム");
  EXPECT_FALSE(third.Acquire());
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A holder asked to end (SIGTERM) takes its time to end in order on a busy
// machine: it is waited for while it works toward its end, and only one
// that shows no sign of work (held still, or asleep for good) is killed
// soon, one that works on without end at the longest wait.
TEST(SingleInstance, AHolderAskedToEndIsWaitedForWhileItWorks) {
  enum class OnTerm { WorksThenEnds, HoldsStill, SleepsForGood, WorksWithoutEnd };
  const struct {
    const char* name;
    OnTerm then;
    bool killed;
    int atLeastMs;  // the second start waited at least this long
  } cases[] = {
      {"works 1.5 s toward its end, then ends", OnTerm::WorksThenEnds, false, 1500},
      {"holds still", OnTerm::HoldsStill, true, 500},
      {"sleeps for good", OnTerm::SleepsForGood, true, 500},
      {"works on without end", OnTerm::WorksWithoutEnd, true, 2000},
  };
  static volatile sig_atomic_t asked = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RuntimeDir rt;
    const auto catchTerm = [] {
      struct sigaction sa {};
      sa.sa_handler = [](int) { asked = 1; };
      sigemptyset(&sa.sa_mask);
      sigaction(SIGTERM, &sa, nullptr);
    };
    const pid_t child = StartHolder(catchTerm, [&c] {
      while (!asked) pause();
      auto work = [](int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        volatile unsigned sink = 0;
        while (std::chrono::steady_clock::now() < until) sink = sink + 1;
      };
      switch (c.then) {
        case OnTerm::WorksThenEnds: work(1500); _exit(0);
        case OnTerm::HoldsStill: raise(SIGSTOP); break;
        case OnTerm::SleepsForGood: break;
        case OnTerm::WorksWithoutEnd: work(60000); break;
      }
    });
    ASSERT_GT(child, 0);
    SingleInstance second("ゲーム");
    EXPECT_FALSE(second.Acquire());
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(second.EndHolder(500, 2000, 2000), SingleInstance::EndResult::Ended);
    const auto waited = std::chrono::steady_clock::now() - t0;
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    if (c.killed) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
      // Soon after the bound (not at the end of a longer wait).
      EXPECT_LT(waited, std::chrono::milliseconds(c.atLeastMs + 1500));
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    EXPECT_GE(waited, std::chrono::milliseconds(c.atLeastMs));
    // This one holds the lock now.
    SingleInstance third("ゲーム");
    EXPECT_FALSE(third.Acquire());
  }
}

// A holder still starting (it holds the lock, its window is not recorded
// yet) is waited for: it is ended once it records its window, the lock is
// taken once it ends by itself, and one that does neither within the wait
// is left running while the second start gives way. Never does the second
// go on beside it.
TEST(SingleInstance, AStartingHolderIsWaitedForNeverRunBeside) {
  enum class Then { RecordsItsWindow, Ends, StaysWithoutWindow };
  const struct {
    const char* name;
    Then then;
    SingleInstance::EndResult result;
  } cases[] = {
      {"records its window", Then::RecordsItsWindow, SingleInstance::EndResult::Ended},
      {"ends by itself", Then::Ends, SingleInstance::EndResult::Ended},
      {"shows no window", Then::StaysWithoutWindow, SingleInstance::EndResult::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RuntimeDir rt;
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SingleInstance first("ゲーム");
      if (!first.Acquire()) _exit(3);
      char b = 1;
      if (write(ready[1], &b, 1) != 1) _exit(4);
      // Goes on once the second start has found it still starting, while
      // the second waits for it.
      if (read(go[0], &b, 1) != 1) _exit(5);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (c.then == Then::Ends) _exit(0);
      if (c.then == Then::RecordsItsWindow) first.PublishPid();
      for (;;) pause();
    }
    char b = 0;
    ASSERT_EQ(read(ready[0], &b, 1), 1);
    SingleInstance second("ゲーム");
    EXPECT_FALSE(second.Acquire());
    EXPECT_EQ(second.HolderPid(), child);
    EXPECT_FALSE(second.HolderHasWindow());
    ASSERT_EQ(write(go[1], &b, 1), 1);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(second.EndHolder(500, 2000), c.result);
    const auto waited = std::chrono::steady_clock::now() - t0;
    int status = 0;
    if (c.result == SingleInstance::EndResult::Ended) {
      // The holder is gone and this one holds the lock: a third is refused.
      EXPECT_EQ(waitpid(child, &status, WNOHANG), child);
      SingleInstance third("ゲーム");
      EXPECT_FALSE(third.Acquire());
    } else {
      EXPECT_GE(waited, std::chrono::milliseconds(2000));
      EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "a holder without a window was ended";
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      EXPECT_TRUE(second.Acquire());
    }
    for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
  }
}

// A holder the lock cannot name (here this very process, which a record
// lock never names to itself) is not passed over as one without a window:
// ending it fails, whatever the file says, until the lock comes free.
TEST(SingleInstance, AHolderThatCannotBeNamedIsNeverPassedOver) {
  RuntimeDir rt;
  SingleInstance first("ゲーム");
  ASSERT_TRUE(first.Acquire());
  SingleInstance second("ゲーム");
  EXPECT_FALSE(second.Acquire());
  EXPECT_EQ(second.HolderPid(), 0);
  EXPECT_FALSE(second.HolderHasWindow());
  EXPECT_EQ(second.EndHolder(100), SingleInstance::EndResult::Failed);
  first.PublishPid();
  EXPECT_EQ(second.EndHolder(100), SingleInstance::EndResult::Failed);
  first.Release();
  EXPECT_EQ(second.EndHolder(100), SingleInstance::EndResult::Ended);
  SingleInstance third("ゲーム");
  EXPECT_FALSE(third.Acquire()) << "the lock came free and the second took it";
}

TEST(EditorLink, NoticeRecordAndDelivery) {
  EXPECT_EQ(testkit::Hex(EncodeEditorNotice(1, 1, 0x1234, 0x0102030405060708ULL)),
            "4d564544" "01000000" "01000000" "34120000" "0807060504030201");
  testkit::ScratchDir dir;
  std::string path = (dir / "link").string();
  int srv = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(srv, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(srv, 4), 0);
  unsetenv(EditorLinkVariable);
  EXPECT_FALSE(SendEditorNotice(1, 1, 0, 10));  // no editor: nowhere
  setenv(EditorLinkVariable, path.c_str(), 1);
  std::vector<std::uint8_t> got;
  std::thread editor([&] {
    int c = accept(srv, nullptr, nullptr);
    std::uint8_t buf[64];
    ssize_t n = recv(c, buf, sizeof buf, 0);
    if (n > 0) got.assign(buf, buf + n);
    char ack = 1;
    send(c, &ack, 1, MSG_NOSIGNAL);
    close(c);
  });
  EXPECT_TRUE(SendEditorNotice(0, 1, 42, 1000));
  editor.join();
  unsetenv(EditorLinkVariable);
  close(srv);
  ASSERT_EQ(got.size(), 24u);
  EXPECT_EQ(got[4], 0);
  EXPECT_EQ(got[8], 1);
  EXPECT_EQ(got[16], 42);
}

}  // namespace

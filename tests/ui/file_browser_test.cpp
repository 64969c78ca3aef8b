#include "ui/file_browser.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>

#include "tests/support/testkit.h"

namespace {

TEST(FileBrowser, AsksTheFileManagerThenFallsBackToTheFolder) {
  testkit::ScratchDir dir;
  // The launcher the shell installs, standing in: it only keeps the calls.
  auto kept = std::make_shared<std::vector<std::vector<std::vector<std::string>>>>();
  ui::SetFileBrowserLauncher([kept](const std::vector<std::vector<std::string>>& commands, const std::string&) {
    kept->push_back(commands);
    return true;
  });
  ui::OpenExplorerSelect("user_data\\rcdx\\a b%.rcdx_992");
  ui::SetFileBrowserLauncher({});
  const auto calls = *kept;
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].size(), 2u);
  const auto& dbus = calls[0][0];
  EXPECT_EQ(dbus[0], "gdbus");
  EXPECT_EQ(dbus[8], "org.freedesktop.FileManager1.ShowItems");
  const std::string uri = ui::FileUri((std::filesystem::absolute(dir.Path()) / "user_data/rcdx/a b%.rcdx_992").string());
  EXPECT_EQ(dbus[9], "['" + uri + "']");
  EXPECT_NE(uri.find("a%20b%25.rcdx_992"), std::string::npos);
  EXPECT_EQ(calls[0][1], (std::vector<std::string>{"xdg-open", (std::filesystem::absolute(dir.Path()) / "user_data/rcdx").string()}));
  // Paths that leave the working folder are never shown.
  ui::SetFileBrowserLauncher([kept](const std::vector<std::vector<std::string>>& commands, const std::string&) {
    kept->push_back(commands);
    return true;
  });
  ui::OpenExplorerSelect("..\\..\\etc\\passwd");
  ui::SetFileBrowserLauncher({});
  EXPECT_EQ(kept->size(), 1u);
}

// Waits up to 20 s (a sanitizer build on a busy machine) until cond holds.
template <typename F>
bool WaitUntil(F cond) {
  for (int i = 0; i < 2000 && !cond(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return cond();
}

TEST(FileBrowser, SpawnTriesTheNextProgramWhenOneFails) {
  testkit::ScratchDir dir;
  const auto mark = (dir / "started").string();
  {
    ui::FileBrowserSpawner spawner;
    ASSERT_TRUE(spawner.Launch({{"morvane-no-such-program"}, {"false"}, {"touch", mark}}));
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(mark); }));
  }  // its helper thread is joined here, before anything else the program does
}

// The spawner's end does not wait for a file browser that keeps running
// (one that stays until its window closes, say): the helper gives up its
// wait and is joined, and starts nothing more.
TEST(FileBrowser, SpawnerEndsWithoutWaitingForARunningProgram) {
  testkit::ScratchDir dir;
  const auto fifo = dir / "held";
  const auto started = dir / "started";
  const auto next = dir / "next";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto spawner = std::make_unique<ui::FileBrowserSpawner>();
  // It says it runs, then waits on the FIFO until the test opens its other
  // end, and then fails: the next command would run after it.
  ASSERT_TRUE(spawner->Launch({{"sh", "-c", "touch \"$0\" && read x < \"$1\"; exit 1", started.string(), fifo.string()},
                               {"touch", next.string()}}));
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(started); }));
  spawner.reset();  // returns while the program still waits on the FIFO
  const int fd = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_FALSE(std::filesystem::exists(next));
}

}  // namespace

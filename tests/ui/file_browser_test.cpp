#include "ui/file_browser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "tests/support/testkit.h"

namespace {

TEST(FileBrowser, AsksTheFileManagerThenFallsBackToTheFolder) {
  testkit::ScratchDir dir;
  // The launcher the shell installs, standing in: it only keeps the calls.
  auto kept = std::make_shared<std::vector<std::vector<std::vector<std::string>>>>();
  ui::SetFileBrowserLauncher([kept](const std::vector<std::vector<std::string>>& commands) {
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
  ui::SetFileBrowserLauncher([kept](const std::vector<std::vector<std::string>>& commands) {
    kept->push_back(commands);
    return true;
  });
  ui::OpenExplorerSelect("..\\..\\etc\\passwd");
  ui::SetFileBrowserLauncher({});
  EXPECT_EQ(kept->size(), 1u);
}

TEST(FileBrowser, SpawnTriesTheNextProgramWhenOneFails) {
  testkit::ScratchDir dir;
  const auto mark = (dir / "started").string();
  ASSERT_TRUE(ui::SpawnFileBrowser({{"morvane-no-such-program"}, {"false"}, {"touch", mark}}));
  for (int i = 0; i < 400 && !std::filesystem::exists(mark); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(std::filesystem::exists(mark));
}

}  // namespace

/*
 * Tests the fixed path, file-kind and folder tables, and the first-start creation of the "data"
 * folder from the "default" factory folder, inside a scratch folder that the code under test
 * resolves its relative names against. CreateDefaultData asks through a scripted message box when
 * "data" is missing and "default" exists, then copies the factory folder. CreateFolderList then
 * adds any listed folder that is missing. RemoveInterruptedDefaultCopy cleans up the ".data.copy"
 * folder that a copy cut short leaves behind. Tree snapshots a folder so that a copy can be
 * compared with its source.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "core/tables.h"
#include "platform/fs.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

namespace {

// Everything under a folder: relative name -> "file:<bytes>", "dir" or "link:<target>".
std::map<std::string, std::string> Tree(const fs::path& root) {
  // A std::map keeps the keys sorted, so two trees compare equal however the iterator happens to
  // order the entries.
  std::map<std::string, std::string> t;
  // The iterator does not follow directory links by default, so a link is recorded as a single
  // entry and its target is not walked.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      // Storing the link's target text means "../System.dat" only matches when the copy keeps the
      // link as a link instead of copying the file it points to.
      t[rel] = "link:" + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      t[rel] = "dir";
    } else {
      auto bytes = testkit::ReadFile(it->path());
      t[rel] = "file:" + std::string(bytes.begin(), bytes.end());
    }
  }
  return t;
}

// The factory folder holds a top-level file, nested files, an empty nested folder and a relative
// link, which covers every kind of entry Tree records.
void MakeDefault(const testkit::ScratchDir& dir) {
  testkit::WriteText(dir / "default/System.dat", "system");
  testkit::WriteText(dir / "default/database/Anime.dat", "anime");
  testkit::WriteText(dir / "default/levx/stage1.levx_001", "stage");
  fs::create_directories(dir / "default/bmp/empty");
  fs::create_symlink("../System.dat", dir / "default/levx/link");
}

}  // namespace

TEST(Tables, PathAndKindTables) {
  EXPECT_EQ(PathTable.size(), 56u);
  const std::map<int, std::string> fixed = {
      {0, "data\\"},           {1, "default\\"},         {2, "data\\levx\\"},
      {3, "data\\levx\\old_ver\\"}, {4, "data\\work\\"}, {5, "data_backup\\"},
      {6, "e_data\\"},         {7, "e_data\\SheetSize.dat"}, {8, "e_data\\EditConfig.dat"},
      {9, "e_data_backup\\"},  {10, "data\\PrjOption.dat"}, {12, "data\\CommonPalette.cpalx"},
      {14, "data\\GValInfo.dat"}, {16, "data\\levx\\Default.levx_***"}, {18, "data\\WorldMap.dat"},
      {20, "data\\database\\AnimeSet.dat"}, {22, "data\\database\\Anime.dat"},
      {24, "data\\database\\Bmp_CharaExc.dat"}, {26, "data\\database\\SwordType.dat"},
      {28, "data\\database\\Effect.dat"}, {30, "data\\database\\CharaEffect.dat"},
      {32, "data\\database\\ScrEffect.dat"}, {34, "data\\database\\Picture.dat"},
      {36, "data\\database\\Sound.dat"}, {38, "data\\database\\Bgm.dat"}, {40, "data\\System.dat"},
      {42, "data\\levx\\c"},   {43, "user_data\\story\\"}, {44, "user_data\\challenge\\"},
      {45, "user_data\\free\\"}, {46, "user_data\\rcdx\\"}, {47, "user_data\\story\\Story"},
      {48, "user_data\\challenge\\Challenge.dat"}, {49, "user_data\\Free.dat"},
      {50, "user_data\\Replay.dat"}, {51, "user_data\\Option.dat"}, {52, "user_data\\"},
      {53, "user_data\\KeyConfig.dat"}, {54, "user_data\\Boot.dat"}, {55, "user_data\\Window.dat"},
  };
  // The map skips the odd indexes 11 to 41, which the next loop checks. substr(5) drops the five
  // characters of "data\\", so entry 10 "data\\PrjOption.dat" gives entry 11
  // "default\\PrjOption.dat".
  for (const auto& [i, path] : fixed) EXPECT_EQ(PathTable[i], path) << i;
  // Every odd index from 11 to 41 is the factory counterpart of the entry before it.
  for (int i = 11; i <= 41; i += 2) EXPECT_EQ(PathTable[i], "default\\" + PathTable[i - 1].substr(5)) << i;

  EXPECT_EQ(FileKindTable, (std::array<std::string, 5>{"cpalx", "levx", "palx", "rcdx", "rkg"}));
  // FolderList ends with a null pointer, so counting up to it gives the number of entries, here
  // 22.
  int n = 0;
  while (FolderList[n]) ++n;
  EXPECT_EQ(n, 22);
  EXPECT_STREQ(FolderList[0], "user_data");
  EXPECT_STREQ(FolderList[5], "data");
  EXPECT_STREQ(FolderList[21], "bgm");
}

TEST(DefaultData, YesCopiesTheWholeFactoryFolder) {
  testkit::ScratchDir dir;
  MakeDefault(dir);
  // Presets the reply that the next message box receives.
  testkit::Host().ScriptAnswer(platform::IDYES);
  EXPECT_TRUE(CreateDefaultData(42));
  auto boxes = testkit::Host().Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  const auto& box = boxes[0];
  EXPECT_EQ(box.text, "データが存在しません！デフォルトデータを作成しますか？\n");
  EXPECT_EQ(box.caption, "デフォルトデータ作成の確認");
  EXPECT_EQ(box.type, platform::MB_YESNO);
  // The whole trees match, including the empty folder and the link.
  EXPECT_EQ(Tree(dir / "data"), Tree(dir / "default"));
  EXPECT_TRUE(fs::is_symlink(dir / "data/levx/link"));

  // The folder list then adds what the copy lacks and keeps what it holds.
  CreateFolderList();
  for (int i = 0; FolderList[i]; ++i) EXPECT_TRUE(fs::is_directory(*platform::ResolvePath(FolderList[i]))) << FolderList[i];
  // The copied Anime.dat still holds its 5 bytes "anime", so CreateFolderList did not overwrite
  // it.
  EXPECT_EQ(testkit::ReadFile(dir / "data/database/Anime.dat").size(), 5u);

  // With data present nothing is asked.
  EXPECT_TRUE(CreateDefaultData(42));
  // The count stays at the single earlier box, so no second question was asked.
  EXPECT_EQ(testkit::Host().Boxes().size(), 1u);
}

TEST(DefaultData, NoOrNoFactoryFolderLeavesNoData) {
  testkit::ScratchDir dir;
  EXPECT_FALSE(CreateDefaultData(0));  // no "default": false without a question
  EXPECT_TRUE(testkit::Host().Boxes().empty());

  MakeDefault(dir);
  testkit::Host().ScriptAnswer(platform::IDNO);
  EXPECT_FALSE(CreateDefaultData(0));
  EXPECT_EQ(testkit::Host().Boxes().size(), 1u);
  // With the answer IDNO, no "data" folder is created at all.
  EXPECT_FALSE(fs::exists(dir / "data"));
}

TEST(DefaultData, ExistingFolderInAnotherCaseIsReused) {
  testkit::ScratchDir dir;
  MakeDefault(dir);
  // This folder differs from "data" only in letter case, yet it counts as present: no question is
  // asked, and CreateFolderList fills it instead of making a lowercase "data".
  fs::create_directories(dir / "Data");
  EXPECT_TRUE(CreateDefaultData(0));
  EXPECT_TRUE(testkit::Host().Boxes().empty());
  CreateFolderList();
  EXPECT_FALSE(fs::exists(dir / "data"));
  EXPECT_TRUE(fs::is_directory(dir / "Data/database"));
}

TEST(DefaultData, FailedCopyLeavesNothingBehind) {
  testkit::ScratchDir dir;
  MakeDefault(dir);
  // The write-protected file means that removing the partly made copy has to cope with read-only
  // entries.
  testkit::WriteText(dir / "default/a_readonly.txt", "x");
  ASSERT_TRUE(platform::SetReadOnly(dir / "default/a_readonly.txt", true));
  ASSERT_EQ(::mkfifo((dir / "default/zz_pipe").c_str(), 0644), 0);  // cannot be copied
  testkit::Host().ScriptAnswer(platform::IDYES);
  EXPECT_FALSE(CreateDefaultData(0));
  EXPECT_FALSE(fs::exists(dir / "data"));
}

// The folder a first start's copy is filled in, left by a copy cut short,
// is removed (read-only files and all) unless a copy still holds it; a
// folder of another name, or a link of that name, is never touched.
TEST(DefaultData, OnlyTheFolderOfACopyCutShortIsRemoved) {
  testkit::ScratchDir dir;
  const fs::path left = dir / ".data.copy";
  testkit::WriteText(left / "database/Anime.dat", "half");
  ASSERT_TRUE(platform::SetReadOnly(left / "database/Anime.dat", true));
  // This folder has a similar ".copy" form but another name, and it must survive every call.
  const fs::path other = dir / ".mysaves.copy3999999_1";
  testkit::WriteText(other / "Story01.dat", "slot");
  ASSERT_TRUE(platform::SetReadOnly(other / "Story01.dat", true));

  {
    // A copy filling the folder holds it: it stays.
    const int held = ::open(left.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // An exclusive, non-blocking flock on the folder stands for a copy still filling it.
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(RemoveInterruptedDefaultCopy(), std::nullopt);
    EXPECT_TRUE(fs::exists(left / "database/Anime.dat"));
    ::close(held);
  }
  // Once the lock is released by close, the folder is removed and its name is returned.
  EXPECT_EQ(RemoveInterruptedDefaultCopy(), std::optional<std::string>(".data.copy"));
  // symlink_status is used so that even a dangling link left under that name would count as
  // present.
  EXPECT_FALSE(fs::exists(fs::symlink_status(left)));
  EXPECT_EQ(RemoveInterruptedDefaultCopy(), std::nullopt);
  EXPECT_EQ(testkit::ReadFile(other / "Story01.dat").size(), 4u);

  // A link of that name is neither followed nor removed.
  testkit::WriteText(dir / "outside/keep.txt", "keep");
  // Puts a directory link under the staging name that points outside the scratch tree; removal
  // must neither follow it nor delete it.
  fs::create_directory_symlink(dir / "outside", left);
  EXPECT_EQ(RemoveInterruptedDefaultCopy(), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(left));
  EXPECT_TRUE(fs::exists(dir / "outside/keep.txt"));
}

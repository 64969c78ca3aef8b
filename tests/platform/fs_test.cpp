#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/fs.h"
#include "platform/fs_ops.h"
#include "tests/support/folder_watch.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

TEST(ResolvePath, CaseShiftJisAndConfinement) {
  testkit::ScratchDir dir;
  // "ソ" is 83 5C: its second byte is a backslash and must not split the name.
  fs::create_directories(dir.Path() / u8"data/ソ");
  testkit::WriteText(dir.Path() / u8"data/ソ/a.txt", "x");
  testkit::WriteText(dir / "data/levx/s.levx_010", "x");

  auto p = platform::ResolvePath("data\\ソ\\a.txt");
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, dir.Path() / u8"data/ソ/a.txt");
  EXPECT_TRUE(fs::exists(*p));

  auto q = platform::ResolvePath("DATA\\LEVX\\S.LEVX_010");
  ASSERT_TRUE(q);
  EXPECT_EQ(*q, dir / "data/levx/s.levx_010");
  EXPECT_EQ(*platform::ResolvePath("data/levx/../levx/s.levx_010"), *q);

  // A missing name is kept as given, for files about to be created.
  EXPECT_EQ(*platform::ResolvePath("Data\\New.dat"), dir / "data/New.dat");

  for (const char* refused : {"..\\x", "data\\..\\..\\x", "C:\\game\\x", "c:x", "\\etc\\passwd", "/etc/passwd"}) {
    EXPECT_FALSE(platform::ResolvePath(refused)) << refused;
  }
  // A path the user gave may be absolute, but never has a drive letter.
  EXPECT_TRUE(platform::ResolvePath("/tmp", platform::PathOrigin::User));
  EXPECT_FALSE(platform::ResolvePath("C:\\tmp", platform::PathOrigin::User));
}

TEST(FileOps, FileTimesInWindowsUnits) {
  testkit::ScratchDir dir;
  EXPECT_EQ(platform::UnixToFileTime(0, 0), 116444736000000000ULL);
  fs::path f = dir / "t.dat";
  testkit::WriteText(f, "x");
  struct timespec times[2] = {{1000000000, 700}, {1234567890, 500}};  // access, write
  ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
  auto t = platform::GetFileTimes(f);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->written, (1234567890ULL + 11644473600ULL) * 10000000ULL + 5);
  EXPECT_EQ(t->accessed, (1000000000ULL + 11644473600ULL) * 10000000ULL + 7);
  EXPECT_NE(t->created, 0u);
  EXPECT_FALSE(platform::GetFileTimes(dir / "missing"));
  EXPECT_FALSE(platform::GetFileTimes(dir.Path()));  // a folder is not opened as a file
}

TEST(FileOps, WildcardMatch) {
  struct Case {
    const char *pattern, *name;
    bool match;
  } cases[] = {
      {"*.levx", "a.levx", true},       {"*.levx", "A.LEVX", true},     {"*.levx", "a.levx_001", false},
      {"*.levx_*", "a.levx_001", true}, {"*.levx_*", "a.levx", false},  {"s.levx_???", "s.levx_010", true},
      {"s.levx_???", "s.levx_10", false}, {"*.txt", ".txt", true},      {"*", "", true},
      {"?.txt", "ソ.txt", true},        // one double-byte character is one '?'
      {"*\\.txt", "ソ.txt", false},     // the trail byte of ソ is no literal backslash
  };
  for (const auto& c : cases) EXPECT_EQ(platform::MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(FileOps, ListingIsCaseInsensitiveAndSorted) {
  testkit::ScratchDir dir;
  for (const char* n : {"b.LEVX", "a.levx", "c.txt", "C.levx"}) testkit::WriteText(dir / ("l/" + std::string(n)), "x");
  fs::create_directories(dir / "l/d.levx");
  std::vector<std::string> want = {"a.levx", "b.LEVX", "C.levx", "d.levx"};
  EXPECT_EQ(platform::ListFolder(dir / "l", "*.levx"), want);
  EXPECT_FALSE(platform::ListFolder(dir / "missing", "*"));
}

TEST(FileOps, CopyTreeKeepsLinksAsLinks) {
  testkit::ScratchDir dir;
  testkit::WriteText(dir / "outside/secret.txt", "keep");
  testkit::WriteText(dir / "default/System.dat", "sys");
  testkit::WriteText(dir / "default/database/Anime.dat", "anime");
  fs::create_directories(dir / "default/empty");
  fs::create_symlink(dir / "outside", dir / "default/out_link");
  fs::create_symlink("System.dat", dir / "default/rel_link");

  ASSERT_TRUE(platform::CopyTree(dir / "default", dir / "data"));
  EXPECT_EQ(testkit::ReadFile(dir / "data/database/Anime.dat"), testkit::ReadFile(dir / "default/database/Anime.dat"));
  EXPECT_TRUE(fs::is_directory(dir / "data/empty"));
  EXPECT_TRUE(fs::is_symlink(dir / "data/out_link"));
  EXPECT_EQ(fs::read_symlink(dir / "data/out_link"), dir / "outside");
  EXPECT_EQ(fs::read_symlink(dir / "data/rel_link"), "System.dat");
  EXPECT_FALSE(platform::CopyTree(dir / "missing", dir / "x"));
}

TEST(FileOps, DeleteTreeNeverLeavesTheTree) {
  testkit::ScratchDir dir;
  testkit::WriteText(dir / "outside/secret.txt", "keep");
  testkit::WriteText(dir / "tree/a.txt", "x");
  testkit::WriteText(dir / "tree/sub/b.txt", "x");
  fs::create_directory_symlink(dir / "outside", dir / "tree/sub/link");
  fs::create_symlink(dir / "outside/secret.txt", dir / "tree/file_link");

  EXPECT_TRUE(platform::DeleteTree(dir / "tree"));
  EXPECT_FALSE(fs::exists(dir / "tree"));
  EXPECT_TRUE(fs::exists(dir / "outside/secret.txt"));
  EXPECT_FALSE(platform::DeleteTree(dir / "tree"));  // missing

  // A link given as the tree is removed itself.
  fs::create_directory_symlink(dir / "outside", dir / "alias");
  EXPECT_TRUE(platform::DeleteTree(dir / "alias"));
  EXPECT_TRUE(fs::exists(dir / "outside/secret.txt"));
}

// In the game folder the copy, the delete and the listing walk down without
// following a link that leads out of it: a folder reached through one is
// refused and nothing outside is made, removed or listed. A link that stays
// inside is still read through.
TEST(FileOps, TreeWalksInTheGameFolderFollowNoLinkOutOfIt) {
  testkit::ScratchDir dir;
  const fs::path game = dir / "game", outside = dir / "outside";
  testkit::WriteText(outside / "sub/secret.txt", "keep");
  testkit::WriteText(game / "default/System.dat", "sys");
  platform::SetWorkRoot(game);
  fs::create_directory_symlink(outside, game / "link");
  fs::create_directory_symlink(game / "default", game / "alias");

  EXPECT_FALSE(platform::CopyTree(game / "default", game / "link/data"));
  EXPECT_FALSE(fs::exists(outside / "data"));
  EXPECT_FALSE(platform::CopyTree(game / "link/sub", game / "data"));
  EXPECT_FALSE(fs::exists(game / "data/secret.txt"));
  EXPECT_FALSE(platform::ListFolder(game / "link/sub", "*"));
  EXPECT_FALSE(platform::DeleteTree(game / "link/sub", platform::ReadOnlyFiles::Remove));
  EXPECT_TRUE(fs::exists(outside / "sub/secret.txt"));
  EXPECT_EQ(platform::ListFolder(game / "alias", "*"), std::vector<std::string>{"System.dat"});
}

TEST(FileOps, DeleteTreeStopsAtAReadOnlyFile) {
  testkit::ScratchDir dir;
  testkit::WriteText(dir / "tree/a.txt", "x");
  testkit::WriteText(dir / "tree/m.txt", "x");
  testkit::WriteText(dir / "tree/z.txt", "x");
  ASSERT_TRUE(platform::SetReadOnly(dir / "tree/m.txt", true));
  EXPECT_FALSE(platform::DeleteTree(dir / "tree"));
  EXPECT_FALSE(fs::exists(dir / "tree/a.txt"));  // deleted before the walk stopped
  EXPECT_TRUE(fs::exists(dir / "tree/m.txt"));
  EXPECT_TRUE(fs::exists(dir / "tree/z.txt"));
}

// Whole files up to a limit: read byte for byte, refused one byte over it,
// also where the size is not known in advance (a pipe, a file of /proc).
TEST(FileOps, ReadWholeFileUpToItsLimit) {
  testkit::ScratchDir dir;
  struct Case {
    std::size_t size, limit;
    bool read;
  };
  for (const Case& c : {Case{0, 10, true}, Case{9, 10, true}, Case{10, 10, true}, Case{11, 10, false},
                        Case{3 * 65536 + 5, 1 << 20, true}, Case{200000, 150000, false}}) {
    std::vector<std::uint8_t> bytes(c.size);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7 + i / 251);
    const fs::path file = dir / ("f" + std::to_string(c.size));
    testkit::WriteFile(file, bytes);
    auto got = platform::ReadWholeFile(file, c.limit);
    EXPECT_EQ(got.has_value(), c.read) << c.size << " of " << c.limit;
    if (got && c.read) {
      EXPECT_TRUE(*got == bytes) << c.size;
    }
  }
  auto proc = platform::ReadWholeFile("/proc/self/status", 1 << 20);
  ASSERT_TRUE(proc);
  EXPECT_NE(std::string(proc->begin(), proc->end()).find("Name:"), std::string::npos);
  EXPECT_FALSE(platform::ReadWholeFile("/proc/self/status", 8));

  // A pipe the user gave (outside the game folder; one inside it counts as
  // missing): 200,000 bytes written by another process.
  testkit::ScratchDir user;
  platform::SetWorkRoot(dir.Path());
  const fs::path fifo = user / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The writer says when it has the pipe open: a read before that would
  // find no writer and end at once (and the writer would then wait for ever).
  // A reader of our own lets its open go through meanwhile.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const int keep = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(keep, 0);
  pid_t child = ::fork();
  if (child == 0) {
    int fd = ::open(fifo.c_str(), O_WRONLY);
    const char one = 1;
    if (::write(ready[1], &one, 1) != 1) ::_exit(1);
    std::vector<char> chunk(200000, 'p');
    std::size_t done = 0;
    while (fd >= 0 && done < chunk.size()) {
      ssize_t n = ::write(fd, chunk.data() + done, chunk.size() - done);
      if (n <= 0) break;
      done += std::size_t(n);
    }
    ::_exit(done == chunk.size() ? 0 : 1);
  }
  char one = 0;
  ASSERT_EQ(::read(ready[0], &one, 1), 1);
  auto piped = platform::ReadWholeFile(fifo, 1 << 20);
  ::close(keep);
  ::close(ready[0]);
  ::close(ready[1]);
  int exitStatus = 0;
  ::waitpid(child, &exitStatus, 0);
  ASSERT_TRUE(piped);
  EXPECT_EQ(piped->size(), 200000u);
}

TEST(FileOps, CreateFolderAndExists) {
  testkit::ScratchDir dir;
  EXPECT_TRUE(platform::CreateFolder(dir / "f"));
  EXPECT_TRUE(platform::CreateFolder(dir / "f"));  // existing
  EXPECT_TRUE(platform::IsFolder(dir / "f"));
  EXPECT_FALSE(platform::CreateFolder(dir / "no/such/parent"));
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  EXPECT_TRUE(platform::Exists(dir / "dangling"));
  EXPECT_FALSE(platform::Exists(dir / "nowhere"));
}

// The temporary files of atomic writes: never listed, and removed once the
// process that wrote them is gone (a save killed in its write window).
TEST(FileOps, TemporaryFilesOfAtomicWrites) {
  struct Case {
    const char* name;
    bool temporary;
  } cases[] = {
      {".Window.dat.tmp123_0", true},
      {".2024_0101_000000_Stage01.rcdx_992.tmp4567_12", true},
      {"Window.dat.tmp123_0", false},  // not hidden: not ours
      {".Window.dat.tmp123_", false},
      {".Window.dat.tmp_0", false},
      {".Window.dat.tmpx_0", false},
      {".tmp1_1", false},
      {"a.rcdx_992", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::IsAtomicWriteTemporary(c.name), c.temporary) << c.name;

  testkit::ScratchDir dir;
  fs::create_directories(dir / "user_data/rcdx");
  // A writer that is gone: a child process that has ended.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  const std::string gone = ".2024_0101_000000_Stage01.rcdx_992.tmp" + std::to_string(child) + "_0";
  const std::string alive = ".Replay.dat.tmp" + std::to_string(::getpid()) + "_3";
  testkit::WriteText(dir / "user_data/rcdx" / gone, "partial");
  testkit::WriteText(dir / "user_data" / alive, "in progress");
  testkit::WriteText(dir / "user_data/rcdx/2024_0101_000000_Stage01.rcdx_992", "whole");
  // Only the whole replay is listed.
  EXPECT_EQ(platform::ListFolder(dir / "user_data/rcdx", "*.rcdx_*"),
            std::vector<std::string>{"2024_0101_000000_Stage01.rcdx_992"});
  EXPECT_EQ(platform::RemoveStaleTemporaries(dir / "user_data"), std::vector<std::string>{"rcdx/" + gone});
  EXPECT_FALSE(fs::exists(dir / "user_data/rcdx" / gone));
  EXPECT_TRUE(fs::exists(dir / "user_data" / alive));
  EXPECT_TRUE(fs::exists(dir / "user_data/rcdx/2024_0101_000000_Stage01.rcdx_992"));
}

// A save of the bytes a plain file holds already leaves that file as it is
// (no new file, no flush); anything else in the file's place is replaced as
// ever, and a read-only file is still refused.
TEST(FileOps, SavingTheSameBytesAgainKeepsTheFile) {
  testkit::ScratchDir dir;
  testkit::ScratchDir outside;  // installs itself as the work root: put ours back
  platform::SetWorkRoot(dir.Path());
  auto inode = [](const fs::path& p) {
    struct stat st{};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
  };
  auto save = [](const fs::path& p, const std::string& text) { return platform::WriteFileAtomic(p, text.data(), text.size()); };
  const fs::path file = dir / "Free.dat";
  testkit::WriteText(file, "same");
  const ino_t before = inode(file);
  EXPECT_TRUE(save(file, "same"));
  EXPECT_EQ(inode(file), before);
  // Other bytes: a new file takes the place (made while the old one still
  // stood, so under another inode).
  for (const char* other : {"samE", "same!", "sam", ""}) {
    const ino_t was = inode(file);
    EXPECT_TRUE(save(file, other)) << other;
    EXPECT_NE(inode(file), was) << other;
    EXPECT_EQ(testkit::ReadFile(file).size(), std::string(other).size()) << other;
  }

  // A link whose target holds the bytes, and a second name of a file, are
  // replaced by a file of our own; their targets keep what they held.
  testkit::WriteText(outside / "secret.txt", "same");
  fs::create_symlink(outside / "secret.txt", dir / "linked.dat");
  EXPECT_TRUE(save(dir / "linked.dat", "same"));
  EXPECT_FALSE(fs::is_symlink(dir / "linked.dat"));
  testkit::WriteText(dir / "first.dat", "same");
  fs::create_hard_link(dir / "first.dat", dir / "second.dat");
  EXPECT_TRUE(save(dir / "second.dat", "same"));
  EXPECT_NE(inode(dir / "second.dat"), inode(dir / "first.dat"));

  testkit::WriteText(dir / "locked.dat", "same");
  ASSERT_TRUE(platform::SetReadOnly(dir / "locked.dat", true));
  EXPECT_FALSE(save(dir / "locked.dat", "same"));
  platform::SetReadOnly(dir / "locked.dat", false);
}

// The folder guard: links inside the working folder are followed, links
// leading out of it are refused (and told once), a named pipe reads as
// missing without waiting, and nothing is written or swept through a link.
TEST(FolderGuard, LinksOutAndPipesAreRefused) {
  testkit::ScratchDir dir;
  testkit::ScratchDir outside;  // installs itself as the work root: put ours back
  platform::SetWorkRoot(dir.Path());
  std::vector<std::pair<platform::GuardRefusal, std::string>> told;
  platform::SetGuardReporter([&](platform::GuardRefusal k, const std::string& p, int) { told.emplace_back(k, p); });
  testkit::WriteText(outside / "secret.txt", "outside");
  testkit::WriteText(outside / ".Free.dat.tmp999999999_0", "lookalike");
  fs::create_directories(dir / "data");
  testkit::WriteText(dir / "data/in.txt", "inside");
  fs::create_symlink(dir / "data/in.txt", dir / "data/alias.txt");
  fs::create_symlink(outside / "secret.txt", dir / "data/out.txt");
  fs::create_symlink(outside.Path(), dir / "bmp");
  fs::create_symlink(outside.Path(), dir / "user_data");
  ASSERT_EQ(::mkfifo((dir / "data/pipe.dat").c_str(), 0644), 0);

  // Reads.
  auto alias = platform::ResolvePath("data\\alias.txt");
  ASSERT_TRUE(alias);
  EXPECT_EQ(platform::ReadWholeFile(*alias, 100), std::vector<std::uint8_t>({'i', 'n', 's', 'i', 'd', 'e'}));
  for (const char* out : {"data\\out.txt", "DATA\\OUT.TXT", "bmp\\secret.txt", "bmp"}) EXPECT_FALSE(platform::ResolvePath(out)) << out;
  // An absolute path into the working folder is walked the same way; one
  // the user gave outside it is taken as written (no folder outside is
  // listed to match its case), and a name from data that leaves it is told.
  EXPECT_FALSE(platform::ResolvePath((dir / "data/out.txt").string(), platform::PathOrigin::User));
  std::string upper = (outside / "secret.txt").string();
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  EXPECT_EQ(platform::ResolvePath(upper, platform::PathOrigin::User), fs::path(upper));
  EXPECT_FALSE(platform::ResolvePath("data\\..\\..\\secret.txt"));
  EXPECT_FALSE(platform::ReadWholeFile(dir / "data/out.txt", 100));  // the open itself checks where it landed
  auto pipe = platform::ResolvePath("data\\pipe.dat");
  ASSERT_TRUE(pipe);
  EXPECT_EQ(platform::OpenForReading(*pipe), -1);
  EXPECT_FALSE(platform::ReadWholeFile(*pipe, 100));

  // Writes: no folder on the way may be a link; a link in the file's place is replaced.
  fs::create_directories(dir / "saves");
  fs::create_symlink(outside.Path(), dir / "saves/linked");
  EXPECT_FALSE(platform::WriteFileAtomic(dir / "saves/linked/new.dat", "x", 1));
  EXPECT_FALSE(fs::exists(outside / "new.dat"));
  fs::create_symlink(outside / "secret.txt", dir / "saves/slot.dat");
  EXPECT_TRUE(platform::WriteFileAtomic(dir / "saves/slot.dat", "x", 1));
  EXPECT_FALSE(fs::is_symlink(dir / "saves/slot.dat"));
  // A file opened to be made or appended to that is no file of its own (a
  // link, a pipe, a second name of a file outside) is replaced by a new
  // empty one, at once (a pipe does not block), and the caller told what it
  // was; a file of its own is appended to, a missing one is not made.
  using R = platform::Replaced;
  ASSERT_EQ(::mkfifo((dir / "saves/pipe.txt").c_str(), 0644), 0);
  fs::create_symlink(outside / "secret.txt", dir / "saves/link.txt");
  testkit::WriteText(outside / "shared.txt", "outside");
  fs::create_hard_link(outside / "shared.txt", dir / "saves/shared.txt");
  fs::create_hard_link(outside / "shared.txt", dir / "saves/shared2.txt");
  testkit::WriteText(dir / "saves/own.txt", "own");
  struct Open {
    const char* name;
    platform::WriteOpen how;
    R replaced;
    const char* after;  // what the file holds once "+" was written; null: not opened
  };
  const Open opens[] = {{"link.txt", platform::WriteOpen::Create, R::Special, "+"},
                        {"pipe.txt", platform::WriteOpen::Append, R::Special, "+"},
                        {"shared.txt", platform::WriteOpen::Create, R::SharedFile, "+"},
                        {"shared2.txt", platform::WriteOpen::Append, R::SharedFile, "+"},
                        {"own.txt", platform::WriteOpen::Append, R::Nothing, "own+"},
                        {"own.txt", platform::WriteOpen::Create, R::Nothing, "+"},
                        {"missing.txt", platform::WriteOpen::Append, R::Nothing, nullptr}};
  for (const Open& o : opens) {
    R replaced = R::Special;
    const int fd = platform::OpenForWriting(dir / "saves" / o.name, o.how, &replaced);
    EXPECT_EQ(fd >= 0, o.after != nullptr) << o.name;
    EXPECT_EQ(replaced, o.replaced) << o.name;
    if (fd < 0) continue;
    EXPECT_EQ(::write(fd, "+", 1), 1);
    ::close(fd);
    const auto bytes = testkit::ReadFile(dir / "saves" / o.name);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), o.after) << o.name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "saves" / o.name))) << o.name;
    EXPECT_EQ(fs::hard_link_count(dir / "saves" / o.name), 1u) << o.name;
  }
  EXPECT_FALSE(fs::exists(dir / "saves/missing.txt"));
  // Nor is a file with other names made read-only: its mode is the other file's too.
  fs::create_hard_link(outside / "shared.txt", dir / "saves/shared3.txt");
  EXPECT_FALSE(platform::SetReadOnly(dir / "saves/shared3.txt", true));
  EXPECT_FALSE(platform::IsReadOnly(outside / "shared.txt"));
  EXPECT_EQ(testkit::ReadFile(outside / "shared.txt"), std::vector<std::uint8_t>({'o', 'u', 't', 's', 'i', 'd', 'e'}));

  // The stale sweep neither follows a linked folder nor takes what a link names.
  fs::create_symlink(outside / ".Free.dat.tmp999999999_0", dir / "saves/.Free.dat.tmp999999999_0");
  EXPECT_TRUE(platform::RemoveStaleTemporaries(dir / "saves").empty());
  EXPECT_TRUE(platform::RemoveStaleTemporaries(dir / "user_data").empty());
  EXPECT_EQ(testkit::ReadFile(outside / "secret.txt"), std::vector<std::uint8_t>({'o', 'u', 't', 's', 'i', 'd', 'e'}));
  EXPECT_TRUE(fs::exists(outside / ".Free.dat.tmp999999999_0"));

  // Each refusal was told once.
  using K = platform::GuardRefusal;
  const std::vector<std::pair<K, std::string>> want = {{K::LinkOutside, "data\\out.txt"},
                                                        {K::LinkOutside, "bmp"},
                                                        {K::NameOutside, "data\\..\\..\\secret.txt"},
                                                        {K::NotRegularFile, "data\\pipe.dat"},
                                                        {K::LinkOnWritePath, "saves\\linked"},
                                                        {K::LinkOnWritePath, "user_data"}};
  EXPECT_EQ(told, want);
  platform::SetGuardReporter({});
}

// Every file operation on a path of the game folder whose folder was
// swapped for a link to a folder outside after the path was resolved (as a
// hostile game could while the player runs): the operation is refused, and
// nothing outside is opened, listed, made, written, changed in mode or
// removed. The folder outside holds files of the names the operations aim
// at.
TEST(FolderGuard, NoOperationFollowsAFolderSwappedForALinkAfterTheResolve) {
  // Each operation says whether it was refused (failed, or found nothing).
  using Op = std::function<bool(const fs::path& rcdx)>;
  const std::string text = "replay";
  using platform::WriteOpen;
  auto notOpened = [](const fs::path& file, WriteOpen how) {
    const int fd = platform::OpenForWriting(file, how);
    if (fd >= 0) ::close(fd);
    return fd < 0;
  };
  struct Case {
    const char* name;
    Op refused;
  } cases[] = {
      {"open for reading", [](const fs::path& r) { return !platform::ReadWholeFile(r / "a.rcdx_992", 1000); }},
      {"file times", [](const fs::path& r) { return !platform::GetFileTimes(r / "a.rcdx_992"); }},
      {"listing", [](const fs::path& r) { return !platform::ListFolder(r, "*"); }},
      {"create", [&](const fs::path& r) { return notOpened(r / "new.txt", WriteOpen::Create); }},
      {"append", [&](const fs::path& r) { return notOpened(r / "a.rcdx_992", WriteOpen::Append); }},
      {"write (temporary file renamed over the file)",
       [&](const fs::path& r) { return !platform::WriteFileAtomic(r / "a.rcdx_992", text.data(), text.size()); }},
      {"remove", [](const fs::path& r) { return !platform::DeleteTree(r / "sub", platform::ReadOnlyFiles::Remove); }},
      {"mode (the saved replay marked read-only)",
       [](const fs::path& r) { return !platform::SetReadOnly(r / "a.rcdx_992", true); }},
      {"mode taken off", [](const fs::path& r) { return !platform::SetReadOnly(r / "locked.dat", false); }},
      {"folder making", [](const fs::path& r) { return !platform::CreateFolder(r / "made"); }},
      {"copy into it",
       [](const fs::path& r) { return !platform::CopyTree(r.parent_path().parent_path() / "default", r / "copy"); }},
      {"the sweep of dead saves' temporaries",
       [](const fs::path& r) { return platform::RemoveStaleTemporaries(r).empty(); }},
      {"a path resolved through it",
       [](const fs::path&) { return !platform::ResolvePath("USER_DATA\\RCDX\\SUB\\X.TXT"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ScratchDir dir;
    testkit::ScratchDir outside;  // installs itself as the work root: put ours back
    platform::SetWorkRoot(dir.Path());
    for (const fs::path& at : {dir / "user_data/rcdx", outside.Path()}) {
      testkit::WriteText(at / "a.rcdx_992", "its own");
      testkit::WriteText(at / "sub/x.txt", "its own");
      testkit::WriteText(at / "locked.dat", "its own");
      fs::permissions(at / "locked.dat", fs::perms::owner_read);
      testkit::WriteText(at / ".a.rcdx_992.tmp999999999_0", "a dead save's");
    }
    testkit::WriteText(dir / "default/System.dat", "sys");
    const auto real = platform::ResolvePath("user_data\\rcdx\\a.rcdx_992");
    ASSERT_TRUE(real);
    const fs::path rcdx = real->parent_path();
    fs::rename(rcdx, dir / "user_data/moved");
    fs::create_directory_symlink(outside.Path(), rcdx);
    const auto before = testkit::ModesAndBytes(outside.Path());
    testkit::FolderWatch watch;
    ASSERT_TRUE(watch.Ok());
    watch.Add(outside.Path(), {}, true);
    watch.Events();  // the watch's own look at the folders
    EXPECT_TRUE(c.refused(rcdx));
    EXPECT_EQ(testkit::Joined(watch.Events()), "");
    EXPECT_EQ(testkit::ModesAndBytes(outside.Path()), before);
  }
}

// Links in the game folder are followed by the opener itself, one component
// at a time, and only to places in the folder: relative or absolute, through
// the folder's own name or climbing out and back in by "..", chained. A link
// that leads out, nowhere, or round in a loop is refused and told once.
TEST(FolderGuard, LinksAreFollowedOnlyToPlacesInTheGameFolder) {
  testkit::ScratchDir dir;
  testkit::ScratchDir outside;  // installs itself as the work root: put ours back
  platform::SetWorkRoot(dir.Path());
  std::vector<std::string> told;
  platform::SetGuardReporter([&](platform::GuardRefusal, const std::string& p, int) { told.push_back(p); });
  testkit::WriteText(dir / "data/levx/s.levx_001", "inside");
  testkit::WriteText(outside / "levx/s.levx_001", "outside");
  const std::string game = dir.Path().filename().string();
  struct Case {
    const char* link;    // made in the game folder
    std::string target;  // its text
    const char* path;    // resolved and read
    bool inside;
  } cases[] = {
      {"rel", "data/levx", "rel\\s.levx_001", true},
      {"data/up", "../data", "data\\up\\levx\\s.levx_001", true},
      {"out_and_in", "../" + game + "/data", "out_and_in\\LEVX\\S.LEVX_001", true},
      {"abs", (dir / "data").string(), "abs\\levx\\s.levx_001", true},
      {"chain", "rel", "chain\\s.levx_001", true},
      {"here", ".", "here\\data\\levx\\s.levx_001", true},
      {"file", "data/levx/s.levx_001", "file", true},
      {"abs_out", outside.Path().string(), "abs_out\\levx\\s.levx_001", false},
      {"rel_out", "../" + outside.Path().filename().string(), "rel_out\\levx\\s.levx_001", false},
      {"chain_out", "abs_out/levx", "chain_out\\s.levx_001", false},
      {"nowhere", "data/missing", "nowhere\\s.levx_001", false},
      {"loop_a", "loop_b", "loop_a\\s.levx_001", false},
      {"loop_b", "loop_a", "loop_b", false},
  };
  for (const Case& c : cases) {
    fs::create_directories((dir / c.link).parent_path());
    fs::create_symlink(c.target, dir / c.link);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    told.clear();
    const auto real = platform::ResolvePath(c.path);
    EXPECT_EQ(real.has_value(), c.inside);
    if (real) {
      const auto bytes = platform::ReadWholeFile(*real, 100);
      ASSERT_TRUE(bytes);
      EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "inside");
      EXPECT_TRUE(told.empty());
    } else {
      std::string link = c.link;
      std::replace(link.begin(), link.end(), '/', '\\');
      EXPECT_EQ(told, std::vector<std::string>{link});
    }
  }
  platform::SetGuardReporter({});
}

// The copy makes no folder deeper than the delete reaches: a tree 64
// folders deep copies whole; one a folder deeper fails before that folder
// is made, and the delete removes everything the copy made.
TEST(FileOps, ACopyGoesNoDeeperThanTheDeleteReaches) {
  for (const int depth : {64, 65, 70}) {
    SCOPED_TRACE(depth);
    testkit::ScratchDir dir;
    fs::path bottom = dir / "default";
    for (int i = 0; i < depth; ++i) bottom /= "d";
    testkit::WriteText(bottom / "bottom.txt", "x");
    const bool copied = platform::CopyTree(dir / "default", dir / "data");
    EXPECT_EQ(copied, depth <= 64);
    EXPECT_TRUE(platform::DeleteTree(dir / "data", platform::ReadOnlyFiles::Remove));
    EXPECT_FALSE(fs::exists(dir / "data"));
  }
}

namespace {

// What `cat` prints for a path of the game folder, run in it; nullopt when
// it fails.
std::optional<std::string> Cat(const fs::path& game, const std::string& path) {
  const std::string command = "cd '" + game.string() + "' && cat -- '" + path + "' 2>/dev/null";
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  char buf[256];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  return ::pclose(p) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

}  // namespace

// Links in the game folder are read as the system reads them: a link's text
// goes on from the folder holding the link, ".." back to the folder the way
// came from (never the text's words taken apart from where the link lies),
// an absolute text from "/", through links outside on the way. Every path
// whose place lies in the game folder reads what `cat` reads; every one
// whose place lies outside it, or nowhere, is refused and told once (by the
// link of the path that led out).
TEST(FolderGuard, LinksAreReadAsTheSystemReadsThem) {
  testkit::ScratchDir scratch;
  const fs::path game = scratch / "game", out = scratch / "out";
  testkit::WriteText(game / "f.txt", "top");
  testkit::WriteText(game / "x/f.txt", "x");
  testkit::WriteText(game / "x/y/f.txt", "xy");
  testkit::WriteText(out / "secret.txt", "outside");
  testkit::WriteText(out / "f.txt", "outside f");
  platform::SetWorkRoot(game);
  std::vector<std::string> told;
  platform::SetGuardReporter([&](platform::GuardRefusal, const std::string& p, int) { told.push_back(p); });
  // Links outside the game folder that lead into it.
  fs::create_directory_symlink(game, out / "alias");
  fs::create_directory_symlink(game / "x", out / "xalias");
  // "/" then ".." enough times to stay at "/", then the game folder again.
  std::string climb;
  for (const auto& c : game) {
    if (c != "/") climb += "../";
  }
  climb += "../../..";
  const std::string gameText = game.relative_path().string();

  const std::pair<const char*, std::string> links[] = {
      {"a", "x/y"},
      {"b", "a/../f.txt"},  // ".." of a/ is x, where a leads: x/f.txt
      {"c", (out / "alias/x/f.txt").string()},
      {"c2", (out / "xalias/y/f.txt").string()},
      {"d", "x/y/../../f.txt"},
      {"e", climb + "/" + gameText + "/f.txt"},
      {"x/up", "../../game/x/f.txt"},
      {"x/y/z", "../f.txt"},
      {"k", "x/y/.."},
      {"m", "b"},
      {"r", "../out/alias/f.txt"},
      {"dir/", "x/"},
      {"o1", ".."},
      {"o2", "a/../../.."},
      {"o3", (out / "secret.txt").string()},
      {"o4", "../out/alias/../out/secret.txt"},
      {"o5", "x/../../out/f.txt"},
      {"o6", (out / "xalias/../../out/f.txt").string()},
      {"nowhere", "x/missing.txt"},
      {"loop_a", "loop_b"},
      {"loop_b", "loop_a"},
  };
  for (const auto& [name, text] : links) {
    std::string n = name;
    if (n.back() == '/') n.pop_back();
    fs::create_symlink(text, game / n);
  }
  struct Case {
    const char* path;  // in the game folder, as data names it
    const char* told;  // the link told as leading out; null: read as cat reads it
  } cases[] = {
      {"a\\f.txt", nullptr},       {"b", nullptr},        {"c", nullptr},      {"c2", nullptr},
      {"d", nullptr},              {"e", nullptr},        {"x\\up", nullptr},  {"a\\z", nullptr},
      {"k\\f.txt", nullptr},       {"m", nullptr},        {"r", nullptr},      {"dir\\y\\f.txt", nullptr},
      {"o1\\game\\f.txt", nullptr},  // out by a link, back in by the folder's own name
      {"o1\\out\\secret.txt", "o1"}, {"o2\\out\\secret.txt", "o2"}, {"o3", "o3"}, {"o4", "o4"},
      {"o5", "o5"},                {"o6", "o6"},          {"nowhere", "nowhere"}, {"loop_a", "loop_a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string slashed = c.path;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const auto cat = Cat(game, slashed);
    told.clear();
    const auto real = platform::ResolvePath(c.path);
    std::vector<std::uint8_t> bytes;
    const auto outcome = platform::ReadFileByName(c.path, platform::PathOrigin::Data, 100, bytes);
    // Classified by the same walk: a file, or nothing (a replay list's entry
    // that is a link leading nowhere is no replay).
    const auto kind = platform::ResolvePathKind(c.path);
    EXPECT_EQ(kind.has_value(), c.told == nullptr);
    if (kind) {
      EXPECT_EQ(kind->kind, platform::PathKind::File);
    }
    if (!c.told) {
      ASSERT_TRUE(cat);
      ASSERT_TRUE(real);
      const auto read = platform::ReadWholeFile(*real, 100);
      ASSERT_TRUE(read);
      EXPECT_EQ(std::string(read->begin(), read->end()), *cat);
      EXPECT_EQ(outcome, platform::ReadOutcome::Read);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), *cat);
      EXPECT_TRUE(told.empty());
    } else {
      EXPECT_FALSE(real);
      EXPECT_EQ(outcome, platform::ReadOutcome::Refused);
      EXPECT_FALSE(platform::ReadWholeFile(game / slashed, 100));
      EXPECT_EQ(told, std::vector<std::string>{c.told});
    }
  }
  // A listing takes each entry's kind as the opener follows it, and leaves
  // out what leads out or nowhere, and a name Shift-JIS cannot hold.
  testkit::WriteText(game / "\xF0\x9F\x98\x80.txt", "unnamed");
  told.clear();
  const auto entries = platform::ListFolderEntries(game);
  ASSERT_TRUE(entries);
  std::string listed;
  for (const auto& e : *entries) {
    listed += e.name + (e.kind == platform::PathKind::Folder ? "/ " : e.kind == platform::PathKind::File ? " " : "? ");
  }
  EXPECT_EQ(listed, "a/ b c c2 d dir/ e f.txt k/ m r x/ ");
  platform::SetGuardReporter({});
}

namespace {

// While it lives, this process can open only `count` more descriptors: the
// soft limit is set just above the ones open, the gaps below them filled.
class DescriptorsLeft {
 public:
  explicit DescriptorsLeft(int count) {
    ::getrlimit(RLIMIT_NOFILE, &m_saved);
    int highest = 2;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) highest = std::max(highest, std::stoi(e.path().filename()));
    for (;;) {
      const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      if (fd > highest) {
        ::close(fd);
        break;
      }
      m_fillers.push_back(fd);
    }
    rlimit lower = m_saved;
    lower.rlim_cur = static_cast<rlim_t>(highest + 1 + count);
    m_ok = ::setrlimit(RLIMIT_NOFILE, &lower) == 0;
  }
  ~DescriptorsLeft() {
    ::setrlimit(RLIMIT_NOFILE, &m_saved);
    for (int fd : m_fillers) ::close(fd);
  }
  DescriptorsLeft(const DescriptorsLeft&) = delete;
  DescriptorsLeft& operator=(const DescriptorsLeft&) = delete;
  bool Ok() const { return m_ok; }

 private:
  rlimit m_saved{};
  std::vector<int> m_fillers;
  bool m_ok = false;
};

}  // namespace

// However deep a link leads, the opener follows it with a few descriptors,
// as the system does: with three left to the process, a link to a file
// 1,200 folders down, and a path through a link to the folder above it,
// read what `cat` reads and are classified by the same walk. With two
// left, the open fails for want of descriptors and is told as that, never
// as a link out of the game folder.
TEST(FolderGuard, ADeepLinkIsFollowedWithAFewDescriptors) {
  testkit::ScratchDir dir;
  const testkit::FolderChain chain(dir.Path(), "d", 1200);
  testkit::WriteText(chain.Deepest() / "f.txt", "deep");
  fs::create_symlink(chain.Text() + "/f.txt", dir / "deep.txt");
  fs::create_symlink(chain.Text(), dir / "deepdir");
  std::vector<std::tuple<platform::GuardRefusal, std::string, int>> told;
  platform::SetGuardReporter(
      [&](platform::GuardRefusal k, const std::string& p, int error) { told.emplace_back(k, p, error); });
  ASSERT_EQ(Cat(dir.Path(), "deep.txt"), "deep");
  ASSERT_EQ(Cat(dir.Path(), "deepdir/f.txt"), "deep");

  std::optional<std::vector<std::uint8_t>> read;
  std::vector<std::uint8_t> byName;
  platform::ReadOutcome outcome{};
  std::optional<platform::ResolvedPath> kind;
  {
    DescriptorsLeft left(3);
    ASSERT_TRUE(left.Ok());
    read = platform::ReadWholeFile(dir / "deep.txt", 100);
    outcome = platform::ReadFileByName("DEEPDIR\\F.TXT", platform::PathOrigin::Data, 100, byName);
    kind = platform::ResolvePathKind("deepdir");
  }
  ASSERT_TRUE(read);
  EXPECT_EQ(std::string(read->begin(), read->end()), "deep");
  EXPECT_EQ(outcome, platform::ReadOutcome::Read);
  EXPECT_EQ(std::string(byName.begin(), byName.end()), "deep");
  ASSERT_TRUE(kind);
  EXPECT_EQ(kind->kind, platform::PathKind::Folder);
  EXPECT_TRUE(told.empty());

  {
    DescriptorsLeft left(2);
    ASSERT_TRUE(left.Ok());
    read = platform::ReadWholeFile(dir / "deep.txt", 100);
  }
  EXPECT_FALSE(read);
  using Told = std::tuple<platform::GuardRefusal, std::string, int>;
  EXPECT_EQ(told, std::vector<Told>{Told(platform::GuardRefusal::CannotOpen, "deep.txt", EMFILE)});
  platform::SetGuardReporter({});
}

namespace {

// While it lives, this thread does without the capabilities that let root
// read and search any folder: a folder without those modes cannot be read,
// as for any user. (Capabilities are a thread's own.)
class WithoutFolderOverride {
 public:
  WithoutFolderOverride() {
    m_ok = ::syscall(SYS_capget, &m_head, m_saved) == 0;
    if (!m_ok) return;
    __user_cap_data_struct less[2] = {m_saved[0], m_saved[1]};
    const unsigned mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    less[0].effective &= ~mask;
    m_ok = ::syscall(SYS_capset, &m_head, less) == 0;
  }
  ~WithoutFolderOverride() {
    if (m_ok) ::syscall(SYS_capset, &m_head, m_saved);
  }
  bool Ok() const { return m_ok; }

 private:
  __user_cap_header_struct m_head{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct m_saved[2]{};
  bool m_ok = false;
};

}  // namespace

// A folder that is there but cannot be read is a failed listing, never an
// empty folder: the listing of its names and the one with their kinds both
// say so; a missing folder is no folder at all.
TEST(FileOps, AFolderThatCannotBeReadIsAFailedListing) {
  testkit::ScratchDir dir;
  testkit::WriteText(dir / "data/levx/s.levx_001", "x");
  fs::permissions(dir / "data/levx", fs::perms::none);
  {
    WithoutFolderOverride plain;
    ASSERT_TRUE(plain.Ok());
    EXPECT_FALSE(platform::ListFolder(dir / "data/levx", "*"));
    EXPECT_FALSE(platform::ListFolderEntries(dir / "data/levx"));
    // It is still there, and still a folder.
    EXPECT_EQ(platform::KindOfPath(dir / "data/levx"), platform::PathKind::Folder);
  }
  fs::permissions(dir / "data/levx", fs::perms::owner_all);
  EXPECT_EQ(platform::ListFolder(dir / "data/levx", "*"), std::vector<std::string>{"s.levx_001"});
  EXPECT_FALSE(platform::ListFolderEntries(dir / "data/missing"));
  EXPECT_EQ(platform::KindOfPath(dir / "data/missing"), platform::PathKind::Missing);
}

// A file the opener cannot open for a reason of its own is told with that
// reason, by the path that leads to it, and read as nothing: links in a
// loop, a link through a folder that cannot be searched, a file that cannot
// be read. None of them is a link out of the game folder.
TEST(FolderGuard, AFileThatCannotBeOpenedIsToldByItsReason) {
  testkit::ScratchDir dir;
  testkit::WriteText(dir / "locked/f.txt", "locked");
  testkit::WriteText(dir / "unreadable.txt", "unreadable");
  fs::create_symlink("loop_b", dir / "loop_a");
  fs::create_symlink("loop_a", dir / "loop_b");
  fs::create_symlink("locked/f.txt", dir / "through");
  fs::permissions(dir / "locked", fs::perms::none);
  fs::permissions(dir / "unreadable.txt", fs::perms::none);
  using Told = std::tuple<platform::GuardRefusal, std::string, int>;
  std::vector<Told> told;
  platform::SetGuardReporter(
      [&](platform::GuardRefusal k, const std::string& p, int error) { told.emplace_back(k, p, error); });
  const std::pair<const char*, int> cases[] = {{"loop_a", ELOOP}, {"through", EACCES}, {"unreadable.txt", EACCES}};
  {
    WithoutFolderOverride plain;
    ASSERT_TRUE(plain.Ok());
    for (const auto& [name, error] : cases) {
      SCOPED_TRACE(name);
      told.clear();
      EXPECT_FALSE(platform::ReadWholeFile(dir / name, 100));
      EXPECT_EQ(told, std::vector<Told>{Told(platform::GuardRefusal::CannotOpen, name, error)});
    }
  }
  fs::permissions(dir / "locked", fs::perms::owner_all);
  platform::SetGuardReporter({});
}

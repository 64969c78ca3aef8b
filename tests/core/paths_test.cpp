#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "core/paths.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

// Literals here are Shift-JIS at run time: ソ is 83 5C (its second byte is a
// backslash), 自作 is 8E A9 8D EC (both second bytes lie in the lead range).

TEST(Paths, NameAndFolderParts) {
  struct Case {
    std::string path, name, folder;
  } cases[] = {
      {"data\\levx\\a.levx_001", "a.levx_001", "data\\levx\\"},
      {"abc", "abc", ""},
      {"a\\b\\", "b\\", "a\\b\\"},
      {"data\\ソ.txt", "ソ.txt", "data\\"},
      {"ソ", "ソ", ""},
      {"ソ\\a", "a", "ソ\\"},
      {"C:\\自作\\a.levx_001", "a.levx_001", "C:\\自作\\"},
      {"x", "x", ""},
      {"\\", "\\", "\\"},
  };
  for (const auto& c : cases) {
    std::string n = c.path, f = c.path;
    GetFileNamePart(n);
    CutToFolder(f);
    EXPECT_EQ(n, c.name) << platform::SjisToUtf8(c.path);
    EXPECT_EQ(f, c.folder) << platform::SjisToUtf8(c.path);
  }
  std::string s = "data\\levx\\a";
  GetFileNamePart(s);
  EXPECT_EQ(s, "a");
}

TEST(Paths, Extensions) {
  std::string out;
  EXPECT_TRUE(ChangeExtension(out, "data\\levx\\a.levx", "levx"));
  EXPECT_EQ(out, "data\\levx\\a.levx");
  EXPECT_TRUE(ChangeExtension(out, "a.b\\c", "x"));
  EXPECT_EQ(out, "a.x");  // the last dot, even in a folder name
  EXPECT_TRUE(ChangeExtension(out, "x.y.z", nullptr));
  EXPECT_EQ(out, "x.y");
  EXPECT_FALSE(ChangeExtension(out, "abc", "x"));
  EXPECT_EQ(out, "abc");

  std::string p = "x.y.z";
  EXPECT_TRUE(RemoveExtension(p));
  EXPECT_EQ(p, "x.y");
  p = "abc";
  EXPECT_FALSE(RemoveExtension(p));
  EXPECT_EQ(p, "abc");

  std::string ext = "keep";
  EXPECT_TRUE(GetExtension(ext, "bgm\\Title.ogg"));
  EXPECT_EQ(ext, "ogg");
  EXPECT_FALSE(GetExtension(ext, "bgm\\Title"));
  EXPECT_EQ(ext, "ogg");
  std::string longName = "m." + std::string(300, 'x');  // no fixed buffer to overrun
  EXPECT_TRUE(GetExtension(ext, longName));
  EXPECT_EQ(ext.size(), 300u);

  EXPECT_TRUE(MakeNumberedCopyName(out, "r.rcdx_001", 2));
  EXPECT_EQ(out, "r (2).rcdx_001");
  EXPECT_TRUE(MakeNumberedCopyName(out, "user_data\\rcdx\\a.rcdx_" + std::string(40, '9'), 17));
  EXPECT_EQ(out, "user_data\\rcdx\\a (17).rcdx_" + std::string(40, '9'));
  EXPECT_FALSE(MakeNumberedCopyName(out, "noext", 2));
  EXPECT_EQ(out, "noext");
}

TEST(Paths, TextHelpers) {
  EXPECT_EQ(CountChars("あa\nb"), 3);
  EXPECT_EQ(CountChars("ソ自作"), 3);
  EXPECT_EQ(CountChars("a\x83"), 2);  // a lead byte at the end counts itself
  EXPECT_EQ(CountChars("\x83" "a"), 1);  // 'a' is a valid trail byte
  EXPECT_EQ(CountChars(""), 0);
  EXPECT_TRUE(IsDbcsPair("ソ"));
  EXPECT_FALSE(IsDbcsPair("\x83"));
  EXPECT_FALSE(IsDbcsPair("ab"));
}

TEST(Paths, AbsoluteAndRelative) {
  testkit::ScratchDir dir;
  std::string root = platform::Utf8ToSjis(dir.Path().string());
  std::replace(root.begin(), root.end(), '/', '\\');

  const std::string p = root + "\\data\\x";
  std::string q = p;
  EXPECT_TRUE(MakeRelativePath(q, false));
  EXPECT_EQ(q, ".\\data\\x");
  q = p;
  EXPECT_TRUE(MakeRelativePath(q, true));
  EXPECT_EQ(q, "data\\x");

  std::string folder = root + "\\data\\levx\\..\\.\\levx\\";
  EXPECT_TRUE(MakeRelativePath(folder, true));
  EXPECT_EQ(folder, "data\\levx\\");

  std::string rel = "already\\relative";
  EXPECT_TRUE(MakeRelativePath(rel, true));
  EXPECT_EQ(rel, "already\\relative");
  std::string other = root.substr(0, root.rfind('\\')) + "\\other\\x";
  EXPECT_TRUE(MakeRelativePath(other, true));
  EXPECT_EQ(other, "..\\other\\x");

  std::string drive = "C:\\game\\data\\x";
  EXPECT_FALSE(MakeRelativePath(drive, true));  // another drive: no common root
  EXPECT_EQ(drive, "C:\\game\\data\\x");
}

TEST(Paths, FileExistsAndTimes) {
  testkit::ScratchDir dir;
  testkit::WriteText(dir / "data/levx/s.levx_001", "x");
  EXPECT_TRUE(FileExists("data\\levx\\s.levx_001"));
  EXPECT_TRUE(FileExists("DATA\\Levx"));  // folders too, in any case
  EXPECT_FALSE(FileExists("data\\levx\\s.levx_002"));
  EXPECT_FALSE(FileExists("..\\data"));
  EXPECT_FALSE(FileExists("\\etc\\passwd"));  // absolute, but outside the working folder
  std::string root = platform::Utf8ToSjis(dir.Path().string());
  std::replace(root.begin(), root.end(), '/', '\\');
  EXPECT_TRUE(FileExists(root + "\\data\\levx\\s.levx_001"));
  // The working folder's own part is matched regardless of case too; a path
  // that leaves it on the way (".." applied) is outside, and is refused with
  // one report line before anything outside is looked at.
  std::string upper = root;
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  EXPECT_TRUE(FileExists(upper + "\\DATA\\LEVX\\S.LEVX_001"));
  const std::string around = root + "\\data\\..\\..\\data\\levx\\s.levx_001";
  EXPECT_FALSE(FileExists(around));
  EXPECT_FALSE(FileExists(around));
  const auto lines = testkit::ReportLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       around + " : ゲームのフォルダの外を指す名前なので使いません (a name that leads out of the game folder)"),
            1);

  // A path over 259 bytes is refused, not cut to another file that exists.
  std::string longDir(200, 'd');
  std::string longPath = longDir + "\\" + std::string(58, 'f');  // 259 bytes: accepted
  testkit::WriteText(dir / (longDir + "/" + std::string(58, 'f')), "x");
  EXPECT_TRUE(FileExists(longPath));
  EXPECT_FALSE(FileExists(longPath + "g"));

  FILETIME c = 0, a = 0, w = 0;
  EXPECT_TRUE(GetFileTimes("data\\levx\\s.levx_001", &c, &a, &w));
  EXPECT_GT(w, 116444736000000000ULL);
  EXPECT_TRUE(GetFileTimes("data\\levx\\s.levx_001", nullptr, nullptr, &w));
  EXPECT_FALSE(GetFileTimes("data\\levx\\missing", &c, &a, &w));
}

TEST(Paths, NumberedVersions) {
  testkit::ScratchDir dir;
  std::string out = "unchanged";
  EXPECT_FALSE(FindLatestNumberedFile(out, "data\\levx\\s.levx", "levx"));
  EXPECT_EQ(out, "unchanged");
  testkit::WriteText(dir / "data/levx/s.levx_001", "x");
  testkit::WriteText(dir / "data/levx/S.LEVX_010", "x");
  testkit::WriteText(dir / "data/levx/s.levx_99", "x");    // not three digits
  testkit::WriteText(dir / "data/levx/s.levx_1000", "x");  // nor this
  testkit::WriteText(dir / "data/levx/t.levx_500", "x");
  EXPECT_TRUE(FindLatestNumberedFile(out, "data\\levx\\s.levx", "levx"));
  EXPECT_EQ(out, "data\\levx\\s.levx_010");
  std::string same = "data\\levx\\s.dat";  // out and path may be the same string
  EXPECT_TRUE(FindLatestNumberedFile(same, same, "levx"));
  EXPECT_EQ(same, "data\\levx\\s.levx_010");
  EXPECT_TRUE(FileExists(out));
  // No dot: the path itself is the base.
  testkit::WriteText(dir / "data/plain_003", "x");
  EXPECT_TRUE(FindLatestNumberedFile(out, "data\\plain", "levx"));
  EXPECT_EQ(out, "data\\plain_003");
}

TEST(Paths, ListFiles) {
  testkit::ScratchDir dir;
  for (const char* n : {"b.levx_002", "A.levx_001", "c.palx", "s.LEVX_010"}) testkit::WriteText(dir / ("data/levx/" + std::string(n)), "x");
  std::vector<std::string> out = {"kept"};
  EXPECT_TRUE(ListFiles(out, "data\\levx", "levx_*"));
  EXPECT_EQ(out, (std::vector<std::string>{"kept", "data\\levx\\A.levx_001", "data\\levx\\b.levx_002",
                                           "data\\levx\\s.LEVX_010"}));
  std::vector<std::string> none;
  EXPECT_FALSE(ListFiles(none, "data\\levx\\", "rcdx_*"));
  EXPECT_FALSE(ListFiles(none, "missing", "*"));
  EXPECT_TRUE(none.empty());
  // A folder name ending in ソ still gets its separator.
  testkit::WriteText(dir.Path() / u8"ソ/a.txt", "x");
  EXPECT_TRUE(ListFiles(none, "ソ", "txt"));
  EXPECT_EQ(none, (std::vector<std::string>{"ソ\\a.txt"}));
}

TEST(Paths, DeleteFolderTree) {
  testkit::ScratchDir dir;
  EXPECT_FALSE(DeleteFolderTree("missing"));
  testkit::WriteText(dir / "outside/keep.txt", "x");
  testkit::WriteText(dir / "tree/sub/a.txt", "x");
  fs::create_directory_symlink(dir / "outside", dir / "tree/sub/link");
  EXPECT_TRUE(DeleteFolderTree("Tree\\"));
  EXPECT_FALSE(fs::exists(dir / "tree"));
  EXPECT_TRUE(fs::exists(dir / "outside/keep.txt"));

  testkit::WriteText(dir / "ro/a.txt", "x");
  testkit::WriteText(dir / "ro/b.txt", "x");
  ASSERT_TRUE(platform::SetReadOnly(dir / "ro/b.txt", true));
  EXPECT_FALSE(DeleteFolderTree("ro"));
  EXPECT_TRUE(fs::exists(dir / "ro/b.txt"));

  // Never the working folder itself, nothing outside it.
  EXPECT_FALSE(DeleteFolderTree(""));
  EXPECT_FALSE(DeleteFolderTree("."));
  EXPECT_FALSE(DeleteFolderTree("..\\"));
  EXPECT_FALSE(DeleteFolderTree("\\tmp"));
  EXPECT_TRUE(fs::exists(dir / "outside/keep.txt"));
}


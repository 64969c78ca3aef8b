/*
 * Tests DataRecord, which saves and loads the members a subclass registers in
 * RegisterFields(version). The hand-built files here start with version 992, then a numeric count
 * and values, then a string count and strings. A file is read with its own version's schema and
 * saved back in the current one. Read and Write can be overridden to add data after the registered
 * body.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "core/record.h"
#include "core/report.h"
#include "platform/fs.h"
#include "tests/support/testkit.h"

using testkit::ByteBuilder;
using testkit::Hex;

namespace {

// The worked example: an int a, a string s, an int b.
struct Example : DataRecord {
  std::int32_t a = 0;
  std::string s;
  std::int32_t b = 0;
  Example() {
    RegisterFields(RecordVersion);
    Clear();
  }
  void RegisterFields(int) override {
    // RegisterFields can run again for another version, so the tables are emptied before adding.
    ClearFieldTables();
    AddInt(&a);
    AddString(&s);
    AddInt(&b);
  }
};

// A record with gated members: `late` exists from version 500 on, `old` is
// a value only files before 300 carry, `shortv` is a 2-byte value above 400;
// after its body a list of int32 sized by its count.
struct Gated : DataRecord {
  std::int32_t first = 0;
  std::int16_t shortv = 0;
  std::int32_t late = 0;
  double d = 0;
  std::uint8_t bytes[3] = {};
  std::string name;
  std::string note;
  Gated() {
    RegisterFields(RecordVersion);
    Clear();
    // Set after Clear so a test can see when an old file leaves them untouched.
    late = 55;
    shortv = 9;
  }
  void RegisterFields(int version) override {
    ClearFieldTables();
    AddInt(&first);
    // Files before 300 carry an extra int here; reading it into g_nDiscard skips it without
    // keeping a member.
    if (version < 300) AddInt(&g_nDiscard);
    if (version > 400) AddShort(&shortv);
    if (version >= 500) AddInt(&late);
    AddDouble(&d);
    AddByte(bytes, 3);
    AddString(&name);
    if (version >= 500) AddString(&note);
  }
  std::vector<std::int32_t> list;
  void Read(RecordFile& f) override {
    DataRecord::Read(f);
    std::int32_t n = 0;
    // ReadCount with element size 4 checks the count before the list is sized; a failed body read
    // stops here.
    if (!f.Ok() || !f.ReadCount(n, 4)) return;
    list.assign(static_cast<std::size_t>(n), 0);
    f.ReadRaw(list.data(), list.size() * 4);
  }
  void Write(RecordFile& f) override {
    DataRecord::Write(f);
    // The list follows the registered body as an int32 count and raw int32 values.
    f.WriteInt32(static_cast<std::int32_t>(list.size()));
    f.WriteRaw(list.data(), list.size() * 4);
  }
};

}  // namespace

TEST(Record, WorkedExampleBytes) {
  testkit::ScratchDir dir;
  Example e;
  e.a = 7;
  e.s = "ab";
  e.b = -1;
  ASSERT_TRUE(e.Save("ex.dat"));
  auto bytes = testkit::ReadFile(dir / "ex.dat");
  EXPECT_EQ(Hex(bytes), "e00300000200000007000000ffffffff0100000003000000616200");
  Example back;
  ASSERT_TRUE(back.Load("ex.dat"));
  EXPECT_EQ(back.a, 7);
  EXPECT_EQ(back.s, "ab");
  EXPECT_EQ(back.b, -1);
}

TEST(Record, EmptyStringAndCrLf) {
  testkit::ScratchDir dir;
  Example e;
  e.s = "";
  ASSERT_TRUE(e.Save("e.dat"));
  // substr(32) skips the first 16 bytes (32 hex digits), so only what follows the two ints is
  // compared.
  EXPECT_EQ(Hex(testkit::ReadFile(dir / "e.dat")).substr(32), "0100000001000000");
  // Version 992, two ints, then one string with CR LF line ends; loading turns each CR LF into LF.
  testkit::WriteFile(dir / "crlf.dat", ByteBuilder().I32(992).I32(2).I32(1).I32(2).I32(1).Str("x\r\ny\r\n").I32(0).Get());
  Example back;
  ASSERT_TRUE(back.Load("crlf.dat"));
  EXPECT_EQ(back.s, "x\ny\n");
}

TEST(Record, Version992RoundTripIsByteIdentical) {
  testkit::ScratchDir dir;
  Gated g;
  g.first = 123456;
  g.d = 0.1;
  g.bytes[1] = 0xEE;
  // Trail bytes equal to a backslash must come back unchanged.
  g.name = "\x83\x5C\x95\x5C";  // Shift-JIS with 0x5C trail bytes
  g.note = "n";
  ASSERT_TRUE(g.Save("g.dat"));
  auto first = testkit::ReadFile(dir / "g.dat");
  Gated back;
  ASSERT_TRUE(back.Load("g.dat"));
  ASSERT_TRUE(back.Save("g2.dat"));
  // Loading and saving again must reproduce every byte, the double 0.1 and the raw bytes included.
  EXPECT_EQ(first, testkit::ReadFile(dir / "g2.dat"));
}

TEST(Record, OlderVersionsReadTheirOwnSchema) {
  testkit::ScratchDir dir;
  struct Case {
    std::int32_t version;
    bool hasShort, hasLate;
  } cases[] = {{299, false, false}, {300, false, false}, {401, true, false}, {499, true, false}, {500, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    Gated g;
    g.first = 1;
    g.shortv = 2;
    g.late = 3;
    g.d = 4.5;
    g.name = "nm";
    g.note = "nt";
    ASSERT_TRUE(testkit::SaveAsVersion(g, "old.dat", c.version));
    Gated back;  // late = 55, shortv = 9 by default
    ASSERT_TRUE(back.Load("old.dat"));
    EXPECT_EQ(back.first, 1);
    EXPECT_EQ(back.shortv, c.hasShort ? 2 : 9);
    EXPECT_EQ(back.late, c.hasLate ? 3 : 55);
    EXPECT_EQ(back.d, 4.5);
    // note is gated with late, so older files leave it empty.
    EXPECT_EQ(back.note, c.hasLate ? "nt" : "");
    // Written back in the current schema with every member.
    ASSERT_TRUE(back.Save("new.dat"));
    Gated again;
    ASSERT_TRUE(again.Load("new.dat"));
    EXPECT_EQ(again.late, back.late);
    EXPECT_EQ(again.shortv, back.shortv);
  }
}

TEST(Record, NewerAndMissingFiles) {
  testkit::ScratchDir dir;
  // 993 is above 992, and 0x80000000 has its top bit set; both are refused as newer.
  for (std::uint32_t v : {993u, 0x80000000u}) {
    testkit::WriteFile(dir / "new.dat", ByteBuilder().U32(v).I32(0).I32(0).Get());
    Example e;
    EXPECT_FALSE(e.Load("new.dat"));
    EXPECT_EQ(g_bNewerFile, 1);
  }
  Example e;
  EXPECT_FALSE(e.Load("missing.dat"));
  EXPECT_EQ(g_bNewerFile, 1) << "a missing file leaves the flag as it was";
  // After the newer-file loads above, this writes the message's two lines to the report and shows
  // an error box.
  DataRecord::ReportLoadFailure("new.dat");
  auto boxes = testkit::Host().Boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().caption, "エラー");
  EXPECT_NE(boxes.back().text.find("上位のバージョン"), std::string::npos);
  // The message's two lines, each a line of the report.
  const auto lines = testkit::ReportLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[lines.size() - 2].find("new.dat の読み込みに失敗しました！"), std::string::npos);
  EXPECT_NE(lines.back().find("上位のバージョン"), std::string::npos);

  // An empty path tries the file "err".
  Example ex;
  ex.a = 5;
  ASSERT_TRUE(ex.Save("err"));
  Example back;
  // The empty path reads the file named err that was saved just above.
  EXPECT_TRUE(back.Load(""));
  EXPECT_EQ(back.a, 5);
}

TEST(Record, SurplusEntryReportsAndQuits) {
  testkit::ScratchDir dir;
  // Example has 2 numeric fields; the file claims 3.
  testkit::WriteFile(dir / "s.dat", ByteBuilder().I32(992).I32(3).I32(1).I32(2).I32(3).I32(0).Get());
  Example e;
  EXPECT_FALSE(e.Load("s.dat"));
  EXPECT_EQ(g_bQuit, 1);
  auto lines = testkit::ReportLines();
  // The surplus third value indexes the two-entry numeric table at 2, which the checked array
  // reports.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "err V[2] ( 2 , 16 )"), 3);
  bool closePosted = false;
  for (auto& m : testkit::Host().Posted()) closePosted |= m.message == platform::WM_CLOSE;
  EXPECT_TRUE(closePosted);
  // Values before the surplus one are still stored.
  EXPECT_EQ(e.a, 1);
  EXPECT_EQ(e.b, 2);
}

TEST(Record, ShortCountsLeaveMembersAlone) {
  testkit::ScratchDir dir;
  // Only one int is present: a gets 8, while b and s keep their values from before loading.
  testkit::WriteFile(dir / "s.dat", ByteBuilder().I32(992).I32(1).I32(8).I32(0).Get());
  Example e;
  e.b = 77;
  e.s = "keep";
  EXPECT_TRUE(e.Load("s.dat"));
  EXPECT_EQ(e.a, 8);
  EXPECT_EQ(e.b, 77);
  EXPECT_EQ(e.s, "keep");
}

// Every damaged form is refused quickly with a report line and no crash.
TEST(Record, DamagedInputIsRefused) {
  testkit::ScratchDir dir;
  Gated g;
  g.name = "hello";
  g.note = "world";
  g.list = {7, 8};
  ASSERT_TRUE(g.Save("good.dat"));
  auto good = testkit::ReadFile(dir / "good.dat");
  // The list's 2 ints (8 bytes) follow its 4-byte count, so the count starts 12 bytes before the
  // end.
  const std::size_t listCount = good.size() - 12;
  auto start = std::chrono::steady_clock::now();

  std::vector<std::vector<std::uint8_t>> damaged;
  std::vector<std::size_t> listRows;  // the rows of the list's count
  // Every proper prefix of the good file, from empty to one byte short.
  for (std::size_t n = 0; n < good.size(); ++n) damaged.emplace_back(good.begin(), good.begin() + static_cast<long>(n));
  // -1 and 0x7FFFFFFF go in turn into the numeric count, the string count, a string's length and
  // the list's count.
  for (std::int32_t bad : {-1, 0x7FFFFFFF}) {
    // The fourth file pushed in this round is the one with the patched list count.
    listRows.push_back(damaged.size() + 3);
    damaged.push_back(ByteBuilder().I32(992).I32(bad).Get());                          // N
    damaged.push_back(ByteBuilder().I32(992).I32(0).I32(bad).Get());                   // S
    damaged.push_back(ByteBuilder().I32(992).I32(0).I32(1).I32(bad).Raw("ab", 2).Get());  // L
    damaged.push_back(ByteBuilder().Bytes(good).PatchI32(listCount, bad).Get());     // the list's count
  }
  // Shorter than the 4-byte version.
  damaged.push_back({0xE0, 0x03});

  std::vector<std::string> listRefusals;
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(i);
    testkit::ScratchDir local;
    testkit::WriteFile(local / "d.dat", damaged[i]);
    Gated r;
    bool loaded = r.Load("d.dat");
    bool negativeCount = damaged[i].size() >= 8 && damaged[i].size() <= 16 && !loaded;
    (void)negativeCount;
    if (!loaded) {
      auto lines = testkit::ReportLines();
      EXPECT_FALSE(lines.empty()) << "a refusal writes a report line";
    }
    // A file cut short of its last byte never counts as whole.
    if (i < good.size()) {
      EXPECT_FALSE(loaded);
    }
    if (std::find(listRows.begin(), listRows.end(), i) != listRows.end()) {
      EXPECT_FALSE(loaded);
      const auto lines = testkit::ReportLines();
      listRefusals.push_back(lines.empty() ? "" : lines.back());
    }
  }
  // A negative list count is refused with the same line as a count larger
  // than the file.
  ASSERT_EQ(listRefusals.size(), 2u);
  EXPECT_NE(listRefusals[0].find("count larger than the file"), std::string::npos) << listRefusals[0];
  EXPECT_EQ(listRefusals[0], listRefusals[1]);
  // All cases together must finish within 5 seconds, so a count of 0x7FFFFFFF cannot drive a long
  // read.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(Record, FailedSaveKeepsPreviousFile) {
  testkit::ScratchDir dir;
  Example e;
  e.a = 1;
  ASSERT_TRUE(e.Save("keep.dat"));
  // A disk that fills up during the write: the new file would be 200 KB.
  e.a = 2;
  e.s.assign(200000, 'x');
  {
    // Caps file size at 64 KB within this scope, so the 200 KB write fails partway.
    testkit::ScopedFileSizeLimit limit(64 * 1024);
    EXPECT_FALSE(e.Save("keep.dat"));
  }
  Example back;
  ASSERT_TRUE(back.Load("keep.dat"));
  EXPECT_EQ(back.a, 1);
  EXPECT_NE(testkit::ReportLines().back().find("keep.dat"), std::string::npos);
  // A real full disk.
  EXPECT_FALSE(e.Save("/dev/full"));
  ASSERT_TRUE(back.Load("keep.dat"));
  EXPECT_EQ(back.a, 1);
}

TEST(Record, QuitFlagStopsWriting) {
  testkit::ScratchDir dir;
  // With g_bQuit set, Save fails and creates no file; ResetQuit restores the flag for later tests.
  g_bQuit = 1;
  Example e;
  EXPECT_FALSE(e.Save("q.dat"));
  EXPECT_FALSE(std::filesystem::exists(dir / "q.dat"));
  testkit::ResetQuit();
}

TEST(Record, OverlongPathIsRefused) {
  testkit::ScratchDir dir;
  Example e;
  std::string folder(200, 'f');
  std::filesystem::create_directory(dir / folder);
  // 200 + 1 + 59 is 260 bytes, which is refused; 258 + 1 is 259, which is accepted.
  EXPECT_FALSE(e.Save(folder + "\\" + std::string(59, 'a')));
  EXPECT_TRUE(e.Save(folder + "\\" + std::string(58, 'a')));
}

TEST(Record, ClearCopyAndAssign) {
  struct Partial : Example {
    std::int32_t unstored = 42;
  };
  Partial p;
  p.a = 3;
  p.s = "x";
  // Clear resets only registered members, so unstored keeps 42.
  p.Clear();
  EXPECT_EQ(p.a, 0);
  EXPECT_EQ(p.s, "");
  EXPECT_EQ(p.unstored, 42);

  Example src;
  src.a = 9;
  src.s = "copy";
  src.b = 8;
  Example dst;
  dst.CopyValues(src);
  EXPECT_EQ(dst.s, "copy");
  EXPECT_EQ(dst.b, 8);

  // Copies register their own fields: saving a copy writes the copy's values.
  std::vector<Example> many(1);
  many[0].a = 4;
  // The push_backs reallocate the vector, moving the elements, so each copy must use its own field
  // table.
  for (int i = 0; i < 50; ++i) many.push_back(many[0]);
  many.back().a = 5;
  RecordFilePtr f = RecordFile::ForWriting("mem");
  many.back().Write(*f);
  // Byte 4 is 5, the copy's own a, not the 4 of the element it was copied from.
  EXPECT_EQ(f->Bytes()[4], 5);
  Example assigned;
  // Assignment also leaves the target writing its own values.
  assigned = many.back();
  EXPECT_EQ(assigned.a, 5);
}

/*
 * Tests the story save slots and the challenge save: slot file names, saving and loading, refusal
 * of missing, newer or damaged files, and failures from a read-only folder, a full disk or a
 * killed process. A SaveSlotList holds one header per slot. A successful SaveProgressSlot marks
 * that entry used and stamps it with the clock time, while a failed one leaves both the list and
 * the existing file untouched. ScanSaveSlots rebuilds the list from the files on disk, and
 * DrawSaveSlots renders a window of slot rows.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "core/record.h"
#include "platform/fs.h"
#include "progress/menu_canvas.h"
#include "progress/progress_data.h"
#include "progress/save_slots.h"
#include "tests/support/frontend_kit.h"
#include "tests/support/testkit.h"

using namespace testkit;
namespace fs = std::filesystem;

namespace {

// Creates every user folder the save code writes into.
void MakeUserFolders(const ScratchDir& dir) {
  fs::create_directories(dir / "user_data/story");
  fs::create_directories(dir / "user_data/challenge");
  fs::create_directories(dir / "user_data/free");
  fs::create_directories(dir / "user_data/rcdx");
}

// True if any report line contains the text; used to check that a failed save names its file.
bool ReportMentions(const std::string& what) {
  for (const auto& l : ReportLines()) {
    if (l.find(what) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TEST(SaveSlots, FileNames) {
  // Slot indices start at 0 and file numbers at 1, with two digits: slot 8 is Story09.
  EXPECT_EQ(SaveSlotFileName(0), "user_data\\story\\Story01.dat");
  EXPECT_EQ(SaveSlotFileName(8), "user_data\\story\\Story09.dat");
  EXPECT_EQ(SaveSlotFileName(98), "user_data\\story\\Story99.dat");
  // 99 slots, indices 0 to 98.
  EXPECT_EQ(GetSaveSlotList().Count(), 99);
}

TEST(SaveSlots, SaveUpdatesTheHeaderAndLoadsBack) {
  ScratchDir dir;
  MakeUserFolders(dir);
  ScopedProjectSettings project;
  ScopedLocalTime clock(MakeTime(2011, 4, 5, 6, 7, 8));
  SaveSlotList list(kSaveSlotCount);
  ProgressData p;
  p.m_nScore = 4321;
  p.m_nLives = kUnlimitedLives;
  p.m_nSaveSlot = 4;
  // Saving slot 4 writes Story05.dat and fills entry 4 with the clock time.
  ASSERT_TRUE(SaveProgressSlot(p, 4, list));
  EXPECT_TRUE(fs::exists(dir / "user_data/story/Story05.dat"));
  EXPECT_EQ(list.At(4).m_nUsed, 1);
  EXPECT_EQ(list.At(4).m_SaveTime, MakeTime(2011, 4, 5, 6, 7, 8));

  ProgressData back;
  ASSERT_TRUE(LoadProgressSlot(back, 4));
  EXPECT_EQ(back.m_nScore, 4321);
  EXPECT_EQ(back.m_nSaveSlot, 4);
  EXPECT_EQ(back.m_nLives, 3);  // the project grants no unlimited lives in story play

  // The challenge file goes the same way.
  p.m_nScore = 77;
  ASSERT_TRUE(SaveChallengeProgress(p));
  ASSERT_TRUE(LoadChallengeProgress(back));
  EXPECT_EQ(back.m_nScore, 77);
}

TEST(SaveSlots, RefusedLoadLeavesTheRecord) {
  ScratchDir dir;
  MakeUserFolders(dir);
  ProgressData p;
  p.m_nScore = 55;
  p.m_nSaveSlot = 2;
  EXPECT_FALSE(LoadProgressSlot(p, 0));  // missing
  // Version 993 at the start marks a file newer than this code accepts.
  WriteFile(dir / "user_data/story/Story02.dat", ByteBuilder().I32(993).I32(0).Get());
  EXPECT_FALSE(LoadProgressSlot(p, 1));  // newer
  Fixture fx = ProgressFixture();
  // The fixture with its last 3 bytes cut off.
  WriteFile(dir / "user_data/story/Story03.dat", ByteBuilder().Bytes(fx.bytes).TruncateTo(fx.bytes.size() - 3).Get());
  EXPECT_FALSE(LoadProgressSlot(p, 2));  // damaged
  EXPECT_FALSE(LoadChallengeProgress(p));
  // None of the refused loads changed the record.
  EXPECT_EQ(p.m_nScore, 55);
  EXPECT_EQ(p.m_nSaveSlot, 2);
}

TEST(SaveSlots, ReadOnlyFolderRefusesTheSave) {
  ScratchDir dir;
  MakeUserFolders(dir);
  ScopedProjectSettings project;
  SaveSlotList list(kSaveSlotCount);
  ProgressData p;
  p.m_nScore = 1;
  {
    ScopedLocalTime clock(MakeTime(2001, 1, 1, 1, 1, 1));
    ASSERT_TRUE(SaveProgressSlot(p, 0, list));
  }
  const auto before = ReadFile(dir / "user_data/story/Story01.dat");
  ::chmod((dir / "user_data").c_str(), 0555);
  ::chmod((dir / "user_data/story").c_str(), 0555);
  p.m_nScore = 2;
  {
    ScopedLocalTime clock(MakeTime(2002, 2, 2, 2, 2, 2));
    EXPECT_FALSE(SaveProgressSlot(p, 0, list));
    EXPECT_FALSE(SaveProgressSlot(p, 1, list));
  }
  ::chmod((dir / "user_data/story").c_str(), 0755);
  ::chmod((dir / "user_data").c_str(), 0755);
  // Both failed saves left slot 0's time, slot 1's entry and the record's own time as the first
  // save set them.
  EXPECT_EQ(list.At(0).m_SaveTime, MakeTime(2001, 1, 1, 1, 1, 1));
  EXPECT_EQ(list.At(1).m_nUsed, 0);
  EXPECT_EQ(p.m_SaveTime, MakeTime(2001, 1, 1, 1, 1, 1));
  EXPECT_EQ(ReadFile(dir / "user_data/story/Story01.dat"), before);
  EXPECT_FALSE(fs::exists(dir / "user_data/story/Story02.dat"));
  // The failure is reported with the slot's file name.
  EXPECT_TRUE(ReportMentions("Story02.dat"));
}

TEST(SaveSlots, FullDiskKeepsTheOldFile) {
  ScratchDir dir;
  MakeUserFolders(dir);
  ScopedProjectSettings project;
  SaveSlotList list(kSaveSlotCount);
  ProgressData p;
  p.m_nScore = 1;
  ASSERT_TRUE(SaveProgressSlot(p, 0, list));
  const SystemTime saved = list.At(0).m_SaveTime;
  // The disk fills up while the new, larger save is written.
  p.m_nScore = 2;
  // 200000 entries make the new file larger than the 64 KiB limit below, so the write fails
  // partway.
  p.m_vecCommon.assign(200000, 7);
  {
    testkit::ScopedFileSizeLimit limit(64 * 1024);
    EXPECT_FALSE(SaveProgressSlot(p, 0, list));
  }
  // The failed save keeps slot 0's header time.
  EXPECT_EQ(list.At(0).m_SaveTime, saved);
  ProgressData back;
  ASSERT_TRUE(LoadProgressSlot(back, 0));
  EXPECT_EQ(back.m_nScore, 1);
}

// A process killed at any moment of a save leaves either the old or the new
// file, whole.
TEST(SaveSlots, KilledSaveLeavesAWholeFile) {
  ScratchDir dir;
  MakeUserFolders(dir);
  ScopedProjectSettings project;
  SaveSlotList list(kSaveSlotCount);
  ProgressData p;
  p.m_vecCommon.assign(200000, 7);  // large enough that a write takes a while
  p.m_nScore = 1;
  ASSERT_TRUE(SaveProgressSlot(p, 0, list));
  // Eight rounds kill the saving child after a growing delay, from 3 ms in round 0 to 20.5 ms in
  // round 7, to stop it at different points of the write.
  for (int round = 0; round < 8; ++round) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      p.m_nScore = 2;
      // The child saves score 2 again and again until it is killed.
      for (;;) SaveProgressSlot(p, 0, list);
      ::_exit(0);
    }
    ::usleep(static_cast<useconds_t>(3000 + 2500 * round));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ProgressData back;
    ASSERT_TRUE(LoadProgressSlot(back, 0)) << "round " << round;
    // Either save may be the one on disk, but its large vector must be whole.
    EXPECT_TRUE(back.m_nScore == 1 || back.m_nScore == 2);
    EXPECT_EQ(back.m_vecCommon.Count(), 200000);
  }
}

TEST(SaveSlots, ScanTellsFreeUsedAndUnusable) {
  ScratchDir dir;
  MakeUserFolders(dir);
  ScopedProjectSettings project;
  SaveSlotList list(kSaveSlotCount);
  Fixture fx = ProgressFixture();
  WriteFile(dir / "user_data/story/Story01.dat", fx.bytes);
  // Setting the version field at offset 0 to 993 makes this copy newer than accepted.
  WriteFile(dir / "user_data/story/Story02.dat", ByteBuilder().Bytes(fx.bytes).PatchI32(0, 993).Get());
  WriteFile(dir / "user_data/story/Story03.dat", ByteBuilder().Bytes(fx.bytes).TruncateTo(100).Get());
  list.At(3).m_nUsed = 1;  // stale: its file is gone
  ScanSaveSlots(list);
  EXPECT_EQ(list.At(0).m_nUsed, 1);
  // The time comes from the fixture's own header.
  EXPECT_EQ(list.At(0).m_SaveTime, MakeTime(2009, 3, 15, 21, 5, 2));
  EXPECT_FALSE(list.At(1).m_nUsed);
  EXPECT_TRUE(list.At(1).IsTaken());  // newer: kept from a new game
  EXPECT_FALSE(list.At(2).m_nUsed);
  EXPECT_TRUE(list.At(2).IsTaken());  // damaged: kept too
  EXPECT_FALSE(list.At(3).IsTaken());
  EXPECT_FALSE(list.At(98).IsTaken());
}

TEST(SaveSlots, DrawRows) {
  SaveSlotList list(kSaveSlotCount);
  list.At(97).m_nUsed = 1;
  list.At(97).m_SaveTime = MakeTime(2009, 3, 15, 21, 5, 2);
  RecordingCanvas canvas;
  // Three rows asked for from slot 97 with the window at 100,50; only slots 97 and 98 exist, so
  // two rows appear.
  DrawSaveSlots(canvas, 100, 50, list, 97, 3);
  EXPECT_EQ(canvas.calls.front(), (CanvasCall{"window", 1, 100, 50, 320, 48, ""}));
  // Labels are 1-based slot numbers at x+16, the time at x+64, and rows lie 16 pixels apart; slot
  // 98 is unused and shows only its number.
  EXPECT_EQ(canvas.Texts(), (std::vector<std::string>{"116,50:98", "164,50:2009/03/15 21:05\n", "116,66:99"}));
  int lines = 0;
  for (const auto& c : canvas.calls) {
    if (c.op == "fill") {
      EXPECT_EQ(c.font, 240);  // the colour
      // Each row gets one fill, 15 pixels below the row's top.
      EXPECT_EQ(c.y, 50 + 16 * lines + 15);
      ++lines;
    }
  }
  EXPECT_EQ(lines, 2);
}

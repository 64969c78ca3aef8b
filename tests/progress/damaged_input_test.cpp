// Damaged files of every kind the front end reads: truncated at every
// offset, every count and length replaced by -1 and 0x7FFFFFFF, and a newer
// version. Each is refused with a report line, never a crash, a hang or a
// huge allocation (the sanitizer build runs these too).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "core/record.h"
#include "platform/fs.h"
#include "progress/progress_data.h"
#include "progress/ranking.h"
#include "progress/replay.h"
#include "progress/save_slots.h"
#include "tests/support/frontend_kit.h"
#include "tests/support/testkit.h"

using namespace testkit;
namespace fs = std::filesystem;

namespace {

struct Kind {
  const char* name;
  Fixture (*fixture)();
  const char* file;  // where the loader looks
  std::function<bool()> load;
};

std::vector<Kind> Kinds() {
  return {
      {"slot", ProgressFixture, "user_data/story/Story01.dat",
       [] {
         ProgressData p;
         return LoadProgressSlot(p, 0);
       }},
      {"ranking", RankingFixture, "user_data/story/S.rkg",
       [] {
         RankingFile f;
         return LoadRankingFile(f, 0, "S.", 0, 0, 0);
       }},
      {"replay", ReplayFixture, "user_data/rcdx/r.rcdx_992",
       [] {
         ReplayRecord r;
         StubStagePart stage;
         ProgressData p;
         return LoadReplayFile("user_data\\rcdx\\r.rcdx_992", r, stage, p);
       }},
  };
}

void ClearReport() { WriteText(platform::WorkRoot() / "Report_Game.txt", ""); }

void Prepare(const ScratchDir& dir) {
  fs::create_directories(dir / "user_data/story");
  fs::create_directories(dir / "user_data/rcdx");
}

}  // namespace

TEST(DamagedInput, WholeFixturesLoad) {
  ScopedProjectSettings project;
  for (const auto& k : Kinds()) {
    ScratchDir dir;
    Prepare(dir);
    WriteFile(dir / k.file, k.fixture().bytes);
    EXPECT_TRUE(k.load()) << k.name;
  }
}

TEST(DamagedInput, TruncatedAtEveryOffset) {
  ScopedProjectSettings project;
  for (const auto& k : Kinds()) {
    ScratchDir dir;
    Prepare(dir);
    const Fixture fx = k.fixture();
    for (std::size_t n = 0; n < fx.bytes.size(); ++n) {
      WriteFile(dir / k.file, std::vector<std::uint8_t>(fx.bytes.begin(), fx.bytes.begin() + static_cast<long>(n)));
      EXPECT_FALSE(k.load()) << k.name << " cut at " << n;
    }
  }
}

// Bytes after the last record are not read: the file loads, and a report
// line names it and the bytes left.
TEST(DamagedInput, BytesAfterTheLastRecordAreNotRead) {
  ScopedProjectSettings project;
  auto kinds = Kinds();
  kinds.push_back({"challenge", ProgressFixture, "user_data/challenge/Challenge.dat", [] {
                     ProgressData p;
                     return LoadChallengeProgress(p);
                   }});
  for (const auto& k : kinds) {
    ScratchDir dir;
    Prepare(dir);
    fs::create_directories(dir / "user_data/challenge");
    auto longer = k.fixture().bytes;
    longer.insert(longer.end(), 16, 0xA5);
    WriteFile(dir / k.file, longer);
    ClearReport();
    EXPECT_TRUE(k.load()) << k.name;
    const auto lines = ReportLines();
    ASSERT_EQ(lines.size(), 1u) << k.name;
    EXPECT_NE(lines[0].find("16 バイトは読みませんでした"), std::string::npos) << lines[0];
  }
  // The slot list shows such a slot as used.
  ScratchDir dir;
  Prepare(dir);
  auto longer = ProgressFixture().bytes;
  longer.insert(longer.end(), 16, 0);
  WriteFile(dir / "user_data/story/Story05.dat", longer);
  SaveSlotList list(kSaveSlotCount);
  ScanSaveSlots(list);
  EXPECT_EQ(list.At(4).m_nUsed, 1);
}

TEST(DamagedInput, AbsurdCountsAndNewerVersion) {
  ScopedProjectSettings project;
  for (const auto& k : Kinds()) {
    ScratchDir dir;
    Prepare(dir);
    const Fixture fx = k.fixture();
    for (std::size_t off : fx.countOffsets) {
      std::int32_t original = 0;
      std::memcpy(&original, fx.bytes.data() + off, 4);
      for (std::int32_t bad : {-1, 0x7FFFFFFF}) {
        WriteFile(dir / k.file, ByteBuilder().Bytes(fx.bytes).PatchI32(off, bad).Get());
        // A negative count of a vector (whose format reads a count of 0 or
        // less as none) reads as none: where the file stored none, it still
        // says the same. Where it stored some, the bytes they leave are read
        // as what follows (damage), or, after the last list, left unread
        // with a report line. A negative count of a record list refuses the
        // file.
        ClearReport();
        const bool loaded = k.load();
        if (bad == 0x7FFFFFFF) {
          EXPECT_FALSE(loaded) << k.name << " count at " << off;
        }
        if (bad == -1 && original == 0) {
          EXPECT_TRUE(loaded) << k.name << " count at " << off;
        }
        if (bad == -1 && original != 0 && loaded) {
          const auto lines = ReportLines();
          EXPECT_TRUE(!lines.empty() && lines.back().find("バイトは読みませんでした") != std::string::npos)
              << k.name << " count at " << off;
        }
      }
    }
    WriteFile(dir / k.file, ByteBuilder().Bytes(fx.bytes).PatchI32(0, 993).Get());
    EXPECT_FALSE(k.load()) << k.name << " version 993";
    EXPECT_FALSE(ReportLines().empty()) << k.name;
  }
}

// A damaged slot in the list is shown as taken, and the scan goes on.
TEST(DamagedInput, ScanSurvivesEveryDamagedSlot) {
  ScratchDir dir;
  Prepare(dir);
  ScopedProjectSettings project;
  const Fixture fx = ProgressFixture();
  SaveSlotList list(kSaveSlotCount);
  for (std::size_t i = 0; i < fx.countOffsets.size() && i < 98; ++i) {
    WriteFile(dir / ("user_data/story/Story" + std::string(i + 1 < 10 ? "0" : "") + std::to_string(i + 1) + ".dat"),
              ByteBuilder().Bytes(fx.bytes).PatchI32(fx.countOffsets[i], 0x7FFFFFFF).Get());
  }
  WriteFile(dir / "user_data/story/Story99.dat", fx.bytes);
  ScanSaveSlots(list);
  for (std::size_t i = 0; i < fx.countOffsets.size() && i < 98; ++i) {
    EXPECT_FALSE(list.At(static_cast<int>(i)).m_nUsed);
    EXPECT_TRUE(list.At(static_cast<int>(i)).IsTaken());
  }
  EXPECT_EQ(list.At(98).m_nUsed, 1);
}

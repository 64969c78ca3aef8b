// The bundled demo project: the generator's output loads back through the
// player's own loaders without a report of failure, its pictures, sounds
// and music parse with our readers, and it is the same byte for byte every
// time it is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "audio/smf_file.h"
#include "core/record.h"
#include "core/report.h"
#include "platform/audio/wave.h"
#include "platform/fs.h"
#include "platform/video/bmp.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "project/world_map.h"
#include "stagedata/common_palette.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_file.h"
#include "stagedata/stage_record.h"
#include "tests/support/testkit.h"
#include "tools/make_demo_project/demo_project.h"

namespace fs = std::filesystem;

namespace {

// Writes the demo into the scratch folder; the globals the writers used are
// reset so that every load below starts from the program's own defaults.
void WriteDemo() {
  std::string error;
  ASSERT_TRUE(demo::WriteDemoProject(&error)) << error;
  g_ProjectDatabase = ProjectDatabase();
  g_SystemData = SystemData();
  g_WorldMapData = WorldMapData();
  CommonPalette() = CommonPaletteData();
  WorkingStage().SetDefaults();
  LoadedStage().SetDefaults();
  SetDatabaseSizes(nullptr);
}

void ExpectCleanReport() {
  for (const std::string& line : testkit::ReportLines()) {
    EXPECT_EQ(line.find("err V"), std::string::npos) << line;
    EXPECT_EQ(line.find("err L"), std::string::npos) << line;
    EXPECT_EQ(line.find("失敗"), std::string::npos) << line;
  }
  EXPECT_FALSE(g_bQuit);
  EXPECT_TRUE(testkit::Host().Boxes().empty());
}

std::map<std::string, std::vector<std::uint8_t>> AllFiles(const fs::path& root) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), root).generic_string();
    if (rel == "Report_Game.txt") continue;
    files[rel] = testkit::ReadFile(e.path());
  }
  return files;
}

// Every command of a character's flows, nested ones included.
void CollectKinds(const CheckedArray<FlowDef>& flows, std::vector<int>& kinds) {
  for (const FlowDef& f : flows)
    for (const FlowCommand& c : f.m_vecCommands) {
      kinds.push_back(c.m_byKind);
      CollectKinds(c.m_vecFlows, kinds);
    }
}

}  // namespace

TEST(DemoProject, LoadsThroughThePlayersLoaders) {
  testkit::ScratchDir scratch;
  WriteDemo();

  ASSERT_TRUE(LoadProjectDatabase());
  ASSERT_TRUE(g_SystemData.Load(kSystemDataPath));
  ASSERT_TRUE(LoadWorldMapData());
  ASSERT_TRUE(CommonPalette().Load("data\\CommonPalette.cpalx"));
  EXPECT_FALSE(g_SystemData.m_strTitle.empty());
  // The scene music survived the check against the music list.
  EXPECT_EQ(g_SystemData.m_vecSceneBgm.At(0), demo::kBgmTitle);
  EXPECT_EQ(g_SystemData.m_vecSceneBgm.At(1), demo::kBgmMap);

  // One world-map point per stage, each naming a stage that loads.
  ASSERT_EQ(g_WorldMapData.m_vecPoints.Count(), demo::kStageCount);
  for (int i = 0; i < demo::kStageCount; ++i) {
    const WorldMapPoint& point = g_WorldMapData.m_vecPoints.At(i);
    const WorldMapStageEntry& entry = point.m_vecEntries.At(0);
    EXPECT_EQ(entry.m_nKind, 0);
    EXPECT_EQ(entry.m_strStageFile, demo::kStageFiles[i]);
    const int chip = g_WorldMapData.m_vecCells.At(g_WorldMapData.CellIndex(point.m_nX, point.m_nY));
    EXPECT_EQ(g_WorldMapData.m_vecChips.At(chip).m_bImpassable, 0) << "point " << i << " stands on a wall";

    StageRecord asLoaded;
    CharaDef hero;
    const std::string path = std::string("data\\levx\\") + demo::kStageFiles[i];
    ASSERT_EQ(LoadStageFile(path.c_str(), 1, &asLoaded, &hero), 1) << path;
    const StageRecord& stage = WorkingStage();
    EXPECT_EQ(hero.m_byController, 0);
    EXPECT_EQ(hero.m_nMaxHp, 3);  // inherited from the common palette
    EXPECT_GE(stage.m_nWidth, 60 + 20 * i);

    // Enemies that walk, and from the second stage on also jump; the third
    // has shooters. The goal clears the stage.
    std::vector<int> kinds;
    int enemies = 0;
    for (const CharaDef& c : stage.m_vecPlacedCharas) {
      if (c.m_byController == 1 && c.m_nPower > 0) ++enemies;
      CollectKinds(c.m_vecFlows, kinds);
    }
    EXPECT_GE(enemies, 3);
    auto has = [&](int kind) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); };
    EXPECT_TRUE(has(3)) << "walking";
    EXPECT_TRUE(has(10)) << "jumping";
    EXPECT_TRUE(has(11)) << "shooting";
    if (i == 0) {
      EXPECT_TRUE(has(19)) << "message";
    }
    int goals = 0;
    for (const ItemDef& item : stage.m_vecPlacedItems)
      for (const FlowCommand& c : item.m_vecTakeCommands)
        if (c.m_byItemFlag == 1 && c.m_byKind == 2) ++goals;
    EXPECT_EQ(goals, 1);
  }
  ExpectCleanReport();
}

// The challenge selection names stage n "data\levx\c%02d-1.levx"; the
// system data lists as many as the demo has, and each loads with a goal.
TEST(DemoProject, ChallengeStagesLoadUnderTheirNumberedNames) {
  testkit::ScratchDir scratch;
  WriteDemo();
  ASSERT_TRUE(LoadProjectDatabase());
  ASSERT_TRUE(g_SystemData.Load(kSystemDataPath));
  ASSERT_TRUE(CommonPalette().Load("data\\CommonPalette.cpalx"));
  EXPECT_EQ(g_SystemData.m_nChallengeCount, demo::kChallengeCount);
  for (int n = 1; n <= demo::kChallengeCount; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "data\\levx\\c%02d-1.levx", n);
    StageRecord asLoaded;
    CharaDef hero;
    ASSERT_EQ(LoadStageFile(name, 1, &asLoaded, &hero), 1) << name;
    EXPECT_EQ(WorkingStage().m_strName, demo::kChallengeNames[n - 1]);
    int goals = 0;
    for (const ItemDef& item : WorkingStage().m_vecPlacedItems)
      for (const FlowCommand& c : item.m_vecTakeCommands)
        if (c.m_byItemFlag == 1 && c.m_byKind == 2) ++goals;
    EXPECT_EQ(goals, 1) << name;
  }
  ExpectCleanReport();
}

TEST(DemoProject, MediaParseWithOurReaders) {
  testkit::ScratchDir scratch;
  WriteDemo();
  ASSERT_TRUE(LoadProjectDatabase());
  ASSERT_TRUE(g_SystemData.Load(kSystemDataPath));

  // Every built-in picture that is not optional, with the sizes the
  // system cuts them by.
  struct Expect {
    const char* path;
    int width, height;
  };
  const Expect pictures[] = {
      {"bmp\\plt\\Palette.bmp", 16, 24}, {"bmp\\Debug.bmp", 0, 0},        {"bmp\\Block.bmp", 256, 480},
      {"bmp\\Character1.bmp", 640, 480}, {"bmp\\Shot.bmp", 128, 480},     {"bmp\\Item.bmp", 512, 480},
      {"bmp\\Item_Mini.bmp", 0, 0},      {"bmp\\Mark.bmp", 256, 480},     {"bmp\\Window.bmp", 640, 480},
      {"bmp\\StatusWindow.bmp", 640, 20}, {"bmp\\Title.bmp", 640, 480},   {"bmp\\Accessory.bmp", 0, 0},
      {"bmp\\Symbol.bmp", 832, 32},      {"bmp\\Word.bmp", 0, 0},         {"bmp\\WorldMapChip.bmp", 160, 0},
      {"bmp\\WorldEvent.bmp", 64, 0},
      // The title's picture menu: one 32-pixel row per title item kind.
      {"bmp\\GameMode.bmp", 0, 32 * kTitleMenuCount},
  };
  for (const Expect& e : pictures) {
    platform::video::BmpError why = platform::video::BmpError::None;
    auto bmp = platform::video::LoadBmp(e.path, &why);
    ASSERT_TRUE(bmp) << e.path << ": " << "error " << int(why);
    if (e.width) {
      EXPECT_EQ(bmp->width, e.width) << e.path;
    }
    if (e.height) {
      EXPECT_EQ(bmp->height, e.height) << e.path;
    }
  }
  // The palette picture: 8-bit, its top-left pixel is the transparent colour
  // (entry 0), the entries stand as a 16 x 16 block from row 8 (where the
  // true-colour modes read them), and no other entry has that colour.
  auto palette = platform::video::LoadBmp("bmp\\plt\\Palette.bmp");
  ASSERT_TRUE(palette && palette->Paletted());
  ASSERT_EQ(palette->colorTable.size(), 256u);
  EXPECT_EQ(palette->Index(0, 0), 0);
  for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(palette->Index(static_cast<int>(i % 16), 8 + static_cast<int>(i / 16)), static_cast<int>(i)) << i;
  for (std::size_t i = 1; i < 256; ++i) EXPECT_NE(palette->Pixel(static_cast<int>(i % 16), 8 + static_cast<int>(i / 16)), palette->Pixel(0, 0)) << i;

  // The 8-bit blend tables, one per colour option: a colour mixed with
  // itself stays that colour (the fixed colours of option 0 are all
  // different), and black with white gives a grey between them.
  for (int n = 0; n < 24; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "bmp/hbt/hbt%02d.dat", n);
    const auto table = testkit::ReadFile(scratch / name);
    ASSERT_EQ(table.size(), 65536u) << name;
    if (n != 0) continue;
    for (int i = 1; i < 28; ++i) EXPECT_EQ(table[static_cast<std::size_t>(i * 257)], i) << i;
    const int grey = table[1 * 256 + 2];
    EXPECT_EQ(grey, table[2 * 256 + 1]);
    const std::uint32_t mix = palette->Pixel(grey % 16, 8 + grey / 16) & 0xFFu;
    EXPECT_GT(mix, 0x40u);
    EXPECT_LT(mix, 0xC0u);
  }

  // Pictures the database names.
  for (const Effect& e : g_ProjectDatabase.m_vecEffect) {
    if (!e.m_strFile.empty()) {
      EXPECT_TRUE(platform::video::LoadBmp(e.m_strFile)) << e.m_strFile;
    }
  }
  for (const SwordType& s : g_ProjectDatabase.m_vecSwordType) {
    EXPECT_TRUE(platform::video::LoadBmp(s.m_strFileLeft)) << s.m_strFileLeft;
    EXPECT_TRUE(platform::video::LoadBmp(s.m_strFileRight)) << s.m_strFileRight;
  }
  // Own bitmaps: entry 0 is the reserved empty entry; the stages load the
  // entries from 1 on.
  ASSERT_GE(g_ProjectDatabase.m_vecBmpCharaExc.Count(), 2);
  EXPECT_EQ(g_ProjectDatabase.m_vecBmpCharaExc.At(0).m_strFile, "");
  for (int i = 1; i < g_ProjectDatabase.m_vecBmpCharaExc.Count(); ++i) {
    const std::string& file = g_ProjectDatabase.m_vecBmpCharaExc.At(i).m_strFile;
    EXPECT_TRUE(platform::video::LoadBmp(file)) << file;
  }
  for (const Picture& p : g_ProjectDatabase.m_vecPicture) {
    if (!p.m_strFile.empty()) {
      EXPECT_TRUE(platform::video::LoadBmp(p.m_strFile)) << p.m_strFile;
    }
  }

  // The 18 system sounds and the project's sounds: PCM waves the mixer takes.
  std::vector<std::string> waves(g_SystemData.m_vecSystemSe.begin(), g_SystemData.m_vecSystemSe.end());
  EXPECT_EQ(waves.size(), 18u);
  for (const Sound& s : g_ProjectDatabase.m_vecSound)
    if (!s.m_strFile.empty()) waves.push_back(s.m_strFile);
  EXPECT_EQ(waves.size(), 18u + demo::kSoundCount - 1);
  for (const std::string& w : waves) {
    auto real = platform::ResolvePath(w);
    ASSERT_TRUE(real) << w;
    auto bytes = platform::ReadWholeFile(*real, 1 << 20);
    ASSERT_TRUE(bytes) << w;
    platform::audio::WaveData data;
    ASSERT_EQ(platform::audio::ParseWave(bytes->data(), bytes->size(), data), platform::audio::WaveStatus::Ok) << w;
    EXPECT_FALSE(data.truncated) << w;
    EXPECT_TRUE(platform::audio::MakeSampleBuffer(data.format, data.data.data(), data.data.size())) << w;
  }

  // Music: every Bgm entry is a MIDI file the loader converts.
  int tunes = 0;
  for (const Bgm& b : g_ProjectDatabase.m_vecBgm) {
    if (b.m_strFile.empty()) continue;
    ++tunes;
    cSmfFile smf(b.m_strFile);
    EXPECT_TRUE(smf.HasImage()) << b.m_strFile;
  }
  EXPECT_EQ(tunes, demo::kBgmCount - 1);

  // "System.ini" ends with its "Exit" line.
  const auto ini = testkit::ReadFile(scratch / "System.ini");
  const std::string text(ini.begin(), ini.end());
  ASSERT_GE(text.size(), 5u);
  EXPECT_EQ(text.substr(text.size() - 5), "Exit\n");
  ExpectCleanReport();
}

TEST(DemoProject, FactoryFolderIsACopyOfData) {
  testkit::ScratchDir scratch;
  WriteDemo();
  const auto data = AllFiles(scratch / "data");
  const auto factory = AllFiles(scratch / "default");
  // ten database files, system data, world map, common palette, three stages, two challenge stages
  EXPECT_EQ(data.size(), 18u);
  EXPECT_TRUE(data == factory);
}

TEST(DemoProject, SameBytesEveryRun) {
  std::map<std::string, std::vector<std::uint8_t>> first;
  {
    testkit::ScratchDir scratch;
    WriteDemo();
    first = AllFiles(scratch.Path());
  }
  testkit::ScratchDir scratch;
  WriteDemo();
  const auto second = AllFiles(scratch.Path());
  ASSERT_EQ(first.size(), second.size());
  for (const auto& [name, bytes] : first) {
    auto it = second.find(name);
    ASSERT_NE(it, second.end()) << name;
    EXPECT_TRUE(it->second == bytes) << name << " differs between two runs";
  }
}

// Writes the demo project: the records through the project's own writers,
// then the factory copy of "data", the media files and "System.ini".
#include "tools/make_demo_project/demo_project.h"

#include <cstdio>
#include <filesystem>

#include "core/record.h"
#include "platform/fs.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "project/world_map.h"
#include "stagedata/common_palette.h"
#include "stagedata/database_sizes.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_record.h"

namespace demo {
namespace {

namespace fs = std::filesystem;

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

// Writes bytes to a file named by a Shift-JIS relative path, making its folders.
bool WriteBytes(const std::string& sjisPath, const std::vector<std::uint8_t>& bytes, std::string* error) {
  auto real = platform::ResolvePath(sjisPath);
  if (!real) return Fail(error, "bad path " + sjisPath);
  std::error_code ec;
  fs::create_directories(real->parent_path(), ec);
  std::string why;
  if (!platform::WriteFileAtomic(*real, bytes.data(), bytes.size(), &why)) return Fail(error, sjisPath + ": " + why);
  return true;
}

bool MakeFolders(std::string* error) {
  static const char* const kFolders[] = {"data/database", "data/levx", "bmp/plt", "wave", "bgm"};
  for (const char* f : kFolders) {
    std::error_code ec;
    fs::create_directories(platform::WorkRoot() / f, ec);
    if (ec) return Fail(error, std::string("cannot create ") + f);
  }
  return true;
}

// The records of "data": database, system data, world map, common palette
// and stages (story and challenge), in the order that lets each writer's checks see what it
// refers to (the system data checks its music against the database, the
// stages their references against the database and the common palette).
bool WriteRecords(std::string* error) {
  g_ProjectDatabase = MakeDatabase();
  SetDatabaseSizes(&g_ProjectDatabase);
  if (!SaveProjectDatabase(g_ProjectDatabase)) return Fail(error, "database");

  SystemData sys = MakeSystemData();
  if (!sys.Save(kSystemDataPath)) return Fail(error, kSystemDataPath);

  WorldMapData map = MakeWorldMap();
  if (!map.Save(kWorldMapPath)) return Fail(error, kWorldMapPath);

  WorkingStage().SetDefaults();
  CommonPalette() = MakeCommonPalette();
  if (!CommonPalette().Save("data\\CommonPalette.cpalx")) return Fail(error, "data\\CommonPalette.cpalx");

  for (int i = 0; i < kStageCount; ++i) {
    WorkingStage() = MakeStage(i);
    const std::string path = std::string("data\\levx\\") + kStageFiles[i] + "_001";
    if (!WorkingStage().Save(path)) return Fail(error, path);
  }
  for (int i = 0; i < kChallengeCount; ++i) {
    WorkingStage() = MakeChallengeStage(i);
    const std::string path = std::string("data\\levx\\") + kChallengeFiles[i] + "_001";
    if (!WorkingStage().Save(path)) return Fail(error, path);
  }
  WorkingStage().SetDefaults();
  return true;
}

// "default" is the factory copy of "data": the system copies it to "data"
// when "data" is missing.
bool CopyFactoryFolder(std::string* error) {
  const fs::path data = platform::WorkRoot() / "data";
  const fs::path factory = platform::WorkRoot() / "default";
  std::error_code ec;
  fs::remove_all(factory, ec);
  fs::copy(data, factory, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) return Fail(error, "cannot copy data to default: " + ec.message());
  return true;
}

}  // namespace

bool WriteDemoProject(std::string* error) {
  if (!MakeFolders(error) || !WriteRecords(error) || !CopyFactoryFolder(error)) return false;
  for (auto* make : {&MakePictures, &MakeSounds, &MakeMusic})
    for (const MediaFile& file : make())
      if (!WriteBytes(file.path, file.bytes, error)) return false;
  const std::string ini = MakeSystemIni();
  return WriteBytes("System.ini", std::vector<std::uint8_t>(ini.begin(), ini.end()), error);
}

}  // namespace demo

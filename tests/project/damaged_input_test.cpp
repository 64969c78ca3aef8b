// Damaged files of every reader of this folder: truncated at every offset,
// and every word set to 0x7FFFFFFF, -1 and 0. Each load returns quickly,
// never crashes or allocates without bound, and a refusal names the file.
#include <chrono>
#include <cstring>
#include <fstream>

#include "core/report.h"
#include "project/system_data.h"
#include "project/user_options.h"
#include "project/world_map.h"
#include "project_test_util.h"

namespace {

std::uintmax_t ReportSize() {
  std::error_code ec;
  auto n = std::filesystem::file_size(platform::WorkRoot() / "Report_Game.txt", ec);
  return ec ? 0 : n;
}

// Whether the report lines written since byte `from` name the file.
bool ReportSinceNames(std::uintmax_t from, const std::string& path) {
  std::ifstream in(platform::WorkRoot() / "Report_Game.txt", std::ios::binary);
  in.seekg(static_cast<std::streamoff>(from));
  std::string tail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return tail.find(path) != std::string::npos;
}

// Reads a record file from bytes in memory the way DataRecord::OpenRead and
// Load do (version word, newer-file refusal), then the body.
template <class Body>
bool ReadBytes(const std::vector<std::uint8_t>& bytes, const char* path, Body body) {
  auto f = RecordFile::FromBytes(bytes, path);
  std::int32_t version = 0;
  if (!f->ReadInt32(version)) return false;  // reported as damaged, naming the file
  g_nFileVersion = version;
  if (static_cast<std::uint32_t>(version) > static_cast<std::uint32_t>(RecordVersion)) {
    g_bNewerFile = 1;
    DataRecord::ReportLoadFailure(path);
    return false;
  }
  g_bNewerFile = 0;
  body(*f);
  return f->Ok();
}

// Truncation at every offset; 0x7FFFFFFF, -1 and 0 written over every word
// that holds a count, a length or a small number (words inside text are left).
template <class Load>
void RunDamageTable(const char* path, const std::vector<std::uint8_t>& good, Load load) {
  SCOPED_TRACE(path);
  std::vector<std::vector<std::uint8_t>> variants;
  for (std::size_t n = 0; n < good.size(); ++n) variants.emplace_back(good.begin(), good.begin() + n);
  for (std::size_t off = 0; off + 4 <= good.size(); ++off) {
    std::int32_t word = 0;
    std::memcpy(&word, good.data() + off, 4);
    if (word < -1 || word > 100000) continue;
    for (std::int32_t v : {0x7FFFFFFF, -1, 0}) {
      testkit::ByteBuilder b;
      b.Bytes(good).PatchI32(off, v);
      variants.push_back(b.Get());
    }
  }
  int refused = 0;
  for (std::size_t i = 0; i < variants.size(); ++i) {
    testkit::ResetQuit();
    const auto before = ReportSize();
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = load(variants[i]);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    // A hang is what this guards against; the bound leaves room for a loaded
    // machine running the sanitizer build.
    ASSERT_LT(ms.count(), 5000) << "variant " << i;
    ASSERT_LT(ReportSize() - before, 4096u) << "variant " << i;
    if (i < good.size()) {
      ASSERT_FALSE(ok) << "truncated to " << i;
    }
    if (!ok) {
      ++refused;
      ASSERT_TRUE(ReportSinceNames(before, path) || g_bQuit.load()) << "variant " << i;
    }
  }
  EXPECT_GE(refused, static_cast<int>(good.size()));
  EXPECT_LT(ReportSize(), 8u << 20);
  testkit::ResetQuit();
}

template <class T>
auto ListLoader(const char* path) {
  return [path](const std::vector<std::uint8_t>& bytes) {
    CheckedArray<T> list(2);
    return ReadBytes(bytes, path, [&](RecordFile& f) { ReadDatabaseList(f, list, T()); });
  };
}

template <class T>
auto RecordLoader(const char* path) {
  return [path](const std::vector<std::uint8_t>& bytes) {
    T record;
    return ReadBytes(bytes, path, [&](RecordFile& f) { record.Read(f); });
  };
}

}  // namespace

TEST(ProjectDamagedInput, DatabaseFiles) {
  testkit::ScratchDir dir;
  ASSERT_TRUE(testkit::WriteMinimalProject());
  // Richer lists than the minimal project where nesting matters.
  ProjectDatabase db = testkit::MinimalDatabase();
  db.m_vecSwordType.At(0).m_vecFrames.resize(2);
  ASSERT_TRUE(SaveDatabaseList(g_DatabaseFilePaths[3], db.m_vecSwordType));
  const char* const* p = g_DatabaseFilePaths;
  RunDamageTable(p[0], ptest::Get(p[0]), ListLoader<AnimeSet>(p[0]));
  RunDamageTable(p[1], ptest::Get(p[1]), ListLoader<AnimeSetSlot>(p[1]));
  RunDamageTable(p[2], ptest::Get(p[2]), ListLoader<Bmp_CharaExc>(p[2]));
  RunDamageTable(p[3], ptest::Get(p[3]), ListLoader<SwordType>(p[3]));
  RunDamageTable(p[4], ptest::Get(p[4]), ListLoader<Effect>(p[4]));
  RunDamageTable(p[5], ptest::Get(p[5]), ListLoader<CharaEffect>(p[5]));
  RunDamageTable(p[6], ptest::Get(p[6]), ListLoader<ScrEffect>(p[6]));
  RunDamageTable(p[7], ptest::Get(p[7]), ListLoader<Picture>(p[7]));
  RunDamageTable(p[8], ptest::Get(p[8]), ListLoader<Sound>(p[8]));
  RunDamageTable(p[9], ptest::Get(p[9]), ListLoader<Bgm>(p[9]));
  g_ProjectDatabase.SetDefaults();
}

TEST(ProjectDamagedInput, SystemData) {
  testkit::ScratchDir dir;
  g_ProjectDatabase.SetDefaults();
  testkit::MakeProjectFolders();
  SystemData s;
  s.m_strTitle = "t";
  ASSERT_TRUE(s.Save(kSystemDataPath));
  RunDamageTable(kSystemDataPath, ptest::Get(kSystemDataPath), RecordLoader<SystemData>(kSystemDataPath));
}

TEST(ProjectDamagedInput, WorldMap) {
  testkit::ScratchDir dir;
  testkit::MakeProjectFolders();
  WorldMapData map = testkit::MinimalWorldMap();
  ASSERT_TRUE(map.SetSize(4, 3));
  map.m_nStartX = 1;
  map.m_vecPoints.At(0).m_nX = 2;
  map.m_vecPoints.At(0).m_vecEntries.resize(2);
  ASSERT_TRUE(map.Save(kWorldMapPath));
  RunDamageTable(kWorldMapPath, ptest::Get(kWorldMapPath), RecordLoader<WorldMapData>(kWorldMapPath));
}

TEST(ProjectDamagedInput, UserRecords) {
  testkit::ScratchDir dir;
  testkit::MakeProjectFolders();
  UserOptions o;
  ASSERT_TRUE(o.Save(kOptionPath));
  ReplaySelectData r;
  r.m_strFileName = "a.rpy";
  ASSERT_TRUE(r.Save(kReplaySelectPath));
  FreeStageData f;
  ASSERT_TRUE(f.Save(kFreeStagePath));
  RunDamageTable(kOptionPath, ptest::Get(kOptionPath), RecordLoader<UserOptions>(kOptionPath));
  RunDamageTable(kReplaySelectPath, ptest::Get(kReplaySelectPath), RecordLoader<ReplaySelectData>(kReplaySelectPath));
  RunDamageTable(kFreeStagePath, ptest::Get(kFreeStagePath), RecordLoader<FreeStageData>(kFreeStagePath));
}

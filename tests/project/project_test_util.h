// Shared helpers of the project tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/record.h"
#include "core/report.h"
#include "platform/fs.h"
#include "project/project_database.h"
#include "tests/support/project_builder.h"
#include "tests/support/testkit.h"

namespace ptest {

// Sets the written data version for a scope.
class VersionScope {
 public:
  explicit VersionScope(std::int32_t v) : m_saved(g_nDataVersion) { g_nDataVersion = v; }
  ~VersionScope() { g_nDataVersion = m_saved; }

 private:
  std::int32_t m_saved;
};

// Writes bytes to a path (Windows-style, under the work root) and makes its folder.
inline void Put(const std::string& winPath, const std::vector<std::uint8_t>& bytes) {
  std::string p = winPath;
  for (auto& c : p)
    if (c == '\\') c = '/';
  auto full = platform::WorkRoot() / p;
  std::filesystem::create_directories(full.parent_path());
  testkit::WriteFile(full, bytes);
}

inline std::vector<std::uint8_t> Get(const std::string& winPath) {
  std::string p = winPath;
  for (auto& c : p)
    if (c == '\\') c = '/';
  return testkit::ReadFile(platform::WorkRoot() / p);
}

// Reads one database list file into `list` the way the loader does.
template <class T>
bool ReadList(const std::vector<std::uint8_t>& bytes, CheckedArray<T>& list, const T& def = T()) {
  Put("list.dat", bytes);
  RecordFilePtr f = DataRecord::OpenRead("list.dat");
  if (!f) return false;
  ReadDatabaseList(*f, list, def);
  return DataRecord::CloseFile(f);
}

// Writes a list file as the given version wrote it.
template <class T>
std::vector<std::uint8_t> ListBytesAsVersion(CheckedArray<T>& list, std::int32_t v) {
  {
    VersionScope scope(v);
    EXPECT_TRUE(SaveDatabaseList("list_out.dat", list));
  }
  return Get("list_out.dat");
}

inline bool ReportHas(const std::string& needle) {
  for (const auto& line : testkit::ReportLines())
    if (line.find(needle) != std::string::npos) return true;
  return false;
}

}  // namespace ptest

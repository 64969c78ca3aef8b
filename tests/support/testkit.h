// The test kit: a scratch working folder per test, file helpers, the
// headless host, and records saved under other versions.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host.h"
#include "tests/support/recording_host.h"
#include "tests/support/byte_builder.h"

class DataRecord;

namespace testkit {

// Makes a fresh, empty working folder, installs it as the work root, creates
// "Report_Game.txt" in it and clears the quit flag and the headless host's
// records. Removes it again when destroyed.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  std::filesystem::path operator/(const std::string& rel) const { return m_path / rel; }

 private:
  std::filesystem::path m_path;
  std::filesystem::path m_previousRoot;
};

// The host installed for every test program.
RecordingHost& Host();

// While it lives, no file of this process may grow beyond `bytes`: a write
// past that size fails with EFBIG as on a full disk (the signal the kernel
// sends with it is ignored meanwhile). Smaller files, such as the report
// file, are written as usual.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(std::uint64_t bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  std::uint64_t m_soft = 0;
  void (*m_previousHandler)(int) = nullptr;
};

// A chain of `depth` folders of one name, each in the one before, made in
// `base` (base/name/name/.../name) and removed when this ends, one level at
// a time: a removal that walks it would hold a descriptor per level.
class FolderChain {
 public:
  FolderChain(const std::filesystem::path& base, const std::string& name, int depth);
  ~FolderChain();
  FolderChain(const FolderChain&) = delete;
  FolderChain& operator=(const FolderChain&) = delete;

  // The chain below base, "name/name/.../name".
  const std::string& Text() const { return m_text; }
  std::filesystem::path Deepest() const { return m_base / m_text; }

 private:
  std::filesystem::path m_base;
  std::string m_name;
  std::string m_text;
};

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void WriteText(const std::filesystem::path& path, const std::string& text);
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path);
// The report file's lines (without their CR LF), in the working folder's "Report_Game.txt".
std::vector<std::string> ReportLines();
// The lines of the "Report_Game.txt" of the game folder at root, without
// their CR LF.
std::vector<std::string> ReportLinesAt(const std::filesystem::path& root);
// Clears the quit flag (the program never does; tests need a fresh start).
void ResetQuit();

// The processors this process may run on (its affinity, and a container's
// quota of processor time: a machine's share given to it, which
// std::thread::hardware_concurrency does not see).
unsigned Processors();

// Saves a record as a file of another version: registered and written under
// that version, version word included.
bool SaveAsVersion(DataRecord& record, const std::string& path, std::int32_t version);

}  // namespace testkit

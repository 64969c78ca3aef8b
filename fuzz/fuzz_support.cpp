#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/record.h"
#include "core/record_file.h"
#include "core/report.h"
#include "platform/fs.h"
#include "platform/host.h"

namespace fuzzkit {

void Init() {
  static bool done = false;
  if (done) return;
  done = true;
  InitRecordGlobals();
  static platform::HeadlessHost host;
  platform::SetHost(&host);
  // Every input is written as a file: a folder in memory where there is one.
  std::string tmpl = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/morvane-fuzz-XXXXXX"
                                                                 : "/tmp/morvane-fuzz-XXXXXX";
  if (!::mkdtemp(tmpl.data())) std::abort();
  platform::SetWorkRoot(tmpl);
  // Removed when the program ends normally (a run that found a fault keeps it).
  static const struct Scratch {
    std::string path;
    ~Scratch() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } scratch{tmpl};
  ReportCreate("Report_Game.txt");
}

std::string WriteInput(const std::uint8_t* data, std::size_t size, const char* name) {
  // Old files are removed, not truncated: some file systems flush a file
  // truncated in place to disk when it is closed, which made a run of a few
  // thousand inputs take seconds of waiting.
  auto path = platform::WorkRoot() / name;
  std::error_code ec;
  std::filesystem::remove(path, ec);
  std::filesystem::remove(platform::WorkRoot() / "Report_Game.txt", ec);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  // Keep the report file from growing without bound over a long run.
  ReportCreate("Report_Game.txt");
  return name;
}

void Reset() { g_bQuit = 0; }

Seed TextSeed(const std::string& name, const std::string& text) {
  return {name, std::vector<std::uint8_t>(text.begin(), text.end())};
}

std::vector<std::uint8_t> RecordFileBytes(DataRecord& record) {
  auto f = RecordFile::ForWriting("seed");
  f->WriteInt32(RecordVersion);
  record.Write(*f);
  return f->Bytes();
}

std::vector<Seed> KindSeeds(const std::vector<std::string>& names, const std::vector<std::vector<std::uint8_t>>& files) {
  std::vector<Seed> out;
  for (std::size_t k = 0; k < names.size() && k < files.size(); ++k) {
    std::vector<std::uint8_t> b{static_cast<std::uint8_t>(k)};
    b.insert(b.end(), files[k].begin(), files[k].end());
    out.push_back({names[k], b});
  }
  return out;
}

}  // namespace fuzzkit

namespace {

// Writes the target's seeds into dir, replacing the files that were there.
bool WriteSeeds(const char* dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(dir, ec);
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file()) fs::remove(e.path(), ec);
  for (const fuzzkit::Seed& s : fuzzkit::TargetSeeds()) {
    std::ofstream out(fs::path(dir) / s.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(s.bytes.data()), static_cast<std::streamsize>(s.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s/%s\n", dir, s.name.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

// Runs before libFuzzer reads its flags (and first in the stand-alone
// driver): "--write-seeds DIR" writes the seed corpus and ends the program.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i + 1 < *argc; ++i) {
    if (std::strcmp((*argv)[i], "--write-seeds") == 0) std::exit(WriteSeeds((*argv)[i + 1]) ? 0 : 1);
  }
  return 0;
}

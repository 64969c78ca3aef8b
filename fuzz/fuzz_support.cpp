#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/record.h"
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
  char tmpl[] = "/tmp/morvane-fuzz-XXXXXX";
  if (!::mkdtemp(tmpl)) std::abort();
  platform::SetWorkRoot(tmpl);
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

}  // namespace fuzzkit

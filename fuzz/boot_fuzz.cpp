// "user_data\Boot.dat" on hostile bytes: read as start-up reads it when
// "System.ini" leaves the drawing back-end open, the drawing-mode question
// asked from it (headless, nobody answers: it takes its default button,
// Start, which stores the choice). The input is the file. A choice that was
// stored reads back as the run goes on with it (checked: anything else aborts).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/report.h"
#include "fuzz/fuzz_support.h"
#include "platform/fs.h"
#include "shell/boot_records.h"
#include "shell/dialog_drawmode.h"

namespace {

std::vector<std::uint8_t> Encoded(int drawMode, int doNotAsk) {
  BootSettings b;
  b.m_nDrawMode = drawMode;
  b.m_bDoNotAsk = doNotAsk;
  return fuzzkit::RecordFileBytes(b);
}

}  // namespace

std::vector<fuzzkit::Seed> fuzzkit::TargetSeeds() {
  fuzzkit::Init();
  auto cut = Encoded(0, 1);
  cut.resize(9);
  return {
      {"asks.dat", Encoded(1, 0)},
      {"directdraw_do_not_ask.dat", Encoded(0, 1)},
      {"odd_mode.dat", Encoded(7, 0)},
      {"cut.dat", cut},
  };
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzkit::Init();
  static const bool folder = [] {
    std::error_code ec;
    std::filesystem::create_directories(platform::WorkRoot() / "user_data", ec);
    return !ec;
  }();
  if (!folder) std::abort();
  fuzzkit::WriteInput(data, size, "user_data/Boot.dat");
  g_BootSettings = BootSettings();
  const bool started = AskDrawingMode();
  // A choice the question stored (the file was written anew) reads back as
  // the run goes on with it.
  std::ifstream in(platform::WorkRoot() / "user_data/Boot.dat", std::ios::binary);
  const std::vector<std::uint8_t> now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (started && !g_bQuit.load() && now != std::vector<std::uint8_t>(data, data + size)) {
    BootSettings stored;
    if (!stored.Load(BootSettingsPath)) std::abort();
    if (stored.m_nDrawMode != g_BootSettings.m_nDrawMode || stored.m_bDoNotAsk != g_BootSettings.m_bDoNotAsk)
      std::abort();
  }
  fuzzkit::Reset();
  return 0;
}

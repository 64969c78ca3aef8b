// The key script of "--keys FILE" on hostile bytes: loaded as the player
// loads it, then played over a run's frames (every step up to the last one).
// A script that is refused says so in a report line (checked: a refusal
// without one aborts). The input is the file.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/report.h"
#include "fuzz/fuzz_support.h"
#include "platform/fs.h"
#include "platform/key_state.h"
#include "shell/scene_manager.h"

std::vector<fuzzkit::Seed> fuzzkit::TargetSeeds() {
  return {
      fuzzkit::TextSeed("close.txt", "90 ESCAPE\n91\n"),
      fuzzkit::TextSeed("walk.txt", "# walk right, jump, shoot\n0\n10 RIGHT\n20 RIGHT Z # jump\n21 RIGHT\n40 x 0x43 f12 LBUTTON\n"
                       "41 RBUTTON\n60\n"),
      fuzzkit::TextSeed("crlf.txt", "5 LEFT\r\n5 LEFT UP\r\n9\r\n"),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzkit::Init();
  const std::string path = fuzzkit::WriteInput(data, size, "keys.txt");
  KeyScript script;
  if (script.Load(path.c_str())) {
    for (std::int64_t frame = 0; frame < 64; ++frame) script.Apply(frame);
    script.Apply(std::numeric_limits<std::int64_t>::max());
  } else {
    std::ifstream in(platform::WorkRoot() / "Report_Game.txt", std::ios::binary);
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (report.find("key script: ") == std::string::npos) std::abort();
  }
  for (int vk = 0; vk < 256; ++vk) platform::SetKeyDown(vk, false);
  fuzzkit::Reset();
  return 0;
}

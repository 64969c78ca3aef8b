// The key script of "--keys FILE" on hostile bytes: loaded as the player
// loads it, then played over a run's frames (every step up to the last one).
// A script that is refused says why (checked: a refusal without a reason
// aborts). The input is the file.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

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
  std::string why;
  if (script.Load(platform::WorkRoot() / path, &why)) {
    for (std::int64_t frame = 0; frame < 64; ++frame) script.Apply(frame);
    script.Apply(std::numeric_limits<std::int64_t>::max());
  } else if (why.empty()) {
    std::abort();
  }
  for (int vk = 0; vk < 256; ++vk) platform::SetKeyDown(vk, false);
  fuzzkit::Reset();
  return 0;
}

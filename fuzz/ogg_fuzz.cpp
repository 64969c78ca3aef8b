// Ogg Vorbis music on hostile bytes: the file opened by the music channel's
// player as the music manager opens it, then played for a bounded number of
// mixer calls, once or looping (the first input byte), at the sound
// device's rate. The rest of the input is the file.
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/audio/mixer.h"
#include "platform/audio/ogg_player.h"
#include "platform/fs.h"
#include "tests/support/audio_fixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Encoded(double seconds, int rate, int channels) {
  const auto path = platform::WorkRoot() / "seed.ogg";
  if (!testkit::audio::WriteOggSine(path, seconds, rate, channels, 440.0, 0.5)) std::abort();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  Bytes b;
  for (int c; f && (c = std::fgetc(f)) != EOF;) b.push_back(static_cast<std::uint8_t>(c));
  if (f) std::fclose(f);
  return b;
}

}  // namespace

std::vector<fuzzkit::Seed> fuzzkit::TargetSeeds() {
  fuzzkit::Init();
  std::vector<Seed> out;
  const struct {
    const char* name;
    std::uint8_t flags;
    double seconds;
    int rate, channels;
  } kinds[] = {{"mono22050.ogg", 0, 0.05, 22050, 1}, {"stereo44100_loop.ogg", 1, 0.02, 44100, 2}};
  for (const auto& k : kinds) {
    Bytes b{k.flags};
    const Bytes file = Encoded(k.seconds, k.rate, k.channels);
    b.insert(b.end(), file.begin(), file.end());
    out.push_back({k.name, b});
  }
  return out;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzkit::Init();
  if (size == 0) return 0;
  static auto mixer = std::make_shared<platform::audio::Mixer>(22050);
  static platform::audio::OggPlayer player(mixer);
  const std::uint8_t flags = data[0];
  fuzzkit::WriteInput(data + 1, size - 1, "music.ogg");
  if (player.Open(platform::WorkRoot() / "music.ogg")) {
    player.SetLoopCount((flags & 1) ? platform::audio::OggPlayer::kLoopForever : (flags >> 1) % 3);
    player.SetVolume(0.5f);
    player.Play();
    std::vector<float> out(2 * 1024);
    for (int i = 0; i < 8; ++i) player.Mix(out.data(), 1024, mixer->Rate());
  }
  player.Unload();
  fuzzkit::Reset();
  return 0;
}

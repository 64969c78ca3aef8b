// A drawing device lost in the middle of play, through the running player
// (MORVANE_TEST_DEVICE_LOSS): under DirectDraw the video-memory surfaces,
// under Direct3D in a window the whole device. The player restores them from
// their files and draws on: the play and the last frame are those of a run
// without the loss.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/demo14_runs.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

demo14::Run StageRun(const fs::path& root, const std::string& stage, int frames, const std::string& keys,
                     int lossFrame) {
  testkit::WriteText(root / "keys.txt", keys);
  std::vector<std::string> args = {kPlayer, "-C", root.string(), "--headless", "--unpaced"};
  for (const std::string& a :
       {std::string("--frames"), std::to_string(frames), std::string("--keys"), (root / "keys.txt").string(),
        std::string("--state-hashes"), (root / "hashes.txt").string(), std::string("--dump-frame"),
        (root / "frame.bmp").string(), stage})
    args.push_back(a);
  std::vector<std::string> env = {demo14::RuntimeEnv(root)};
  if (lossFrame >= 0) env.push_back("MORVANE_TEST_DEVICE_LOSS=" + std::to_string(lossFrame));
  return {args, env, 600000, false};
}

}  // namespace

TEST(DeviceLoss, PlayAndFrameAreThoseOfARunWithoutTheLoss) {
  testkit::ScratchDir dir;
  constexpr int kFrames = 420;
  constexpr int kLossFrame = 300;  // during the walk
  const demo14::StagePlay& play = demo14::StagePlays().front();
  const std::string keys = demo14::StageClearKeys(play, 0);
  struct Mode {
    const char* name;
    const char* ini;
  };
  // Headless, the desktop has 32 bits: 32 bits runs in a window, 8 bits full
  // screen. Direct3D restores a lost device by itself only in a window.
  const Mode modes[] = {
      {"DD8", "Direct3D=0\nWindowMode=0\nBpp=8\nShowFps=0\nExit\n"},
      {"DD32", "Direct3D=0\nWindowMode=1\nBpp=32\nShowFps=0\nExit\n"},
      {"D3D32", "Direct3D=1\nWindowMode=1\nBpp=32\nVSync=1\nShowFps=0\nExit\n"},
  };
  std::vector<demo14::Run> runs;
  std::vector<fs::path> roots;
  for (const Mode& m : modes) {
    for (int loss : {-1, kLossFrame}) {
      const fs::path root = dir / (std::string(m.name) + (loss < 0 ? "_kept" : "_lost"));
      demo14::CopyDemo(root);
      demo14::ReplaceFile(root / "System.ini", std::vector<std::uint8_t>(m.ini, m.ini + std::strlen(m.ini)));
      runs.push_back(StageRun(root, play.file, kFrames, keys, loss));
      roots.push_back(root);
    }
  }
  const auto results = demo14::RunAll(runs, 6);
  for (std::size_t i = 0; i < std::size(modes); ++i) {
    SCOPED_TRACE(modes[i].name);
    const fs::path& kept = roots[2 * i];
    const fs::path& lost = roots[2 * i + 1];
    demo14::ExpectCleanRun(kept, results[2 * i]);
    demo14::ExpectCleanRun(lost, results[2 * i + 1]);
    const std::string hashes = ReadText(kept / "hashes.txt");
    EXPECT_FALSE(hashes.empty());
    EXPECT_EQ(ReadText(lost / "hashes.txt"), hashes);
    demo14::Frame a, b;
    ASSERT_TRUE(demo14::LoadFrame(kept / "frame.bmp", a));
    ASSERT_TRUE(demo14::LoadFrame(lost / "frame.bmp", b));
    EXPECT_GT(demo14::ColourCount(a), 8);
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    int differing = 0;
    for (std::size_t k = 0; k < a.pixels.size(); ++k) differing += (a.pixels[k] & 0xFFFFFFu) != (b.pixels[k] & 0xFFFFFFu);
    EXPECT_EQ(differing, 0);
  }
}

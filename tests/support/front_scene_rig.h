// A headless rig for the front end's menu scenes: the graphics layer in
// 32-bit DirectDraw mode with small generated pictures for every built-in
// the scenes load, a FrontendContext wired to members a test reads, keys
// scripted into input device 0, the system sounds recorded from the sound
// requests and the scene changes recorded instead of made.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_effect.h"
#include "audio/sound_requests.h"
#include "core/report.h"
#include "core/scene_base.h"
#include "core/tables.h"
#include "frontend/frontend_scenes.h"
#include "frontend/menu_cursor.h"
#include "gfx/effects.h"
#include "input/input_device.h"
#include "platform/fs.h"
#include "progress/progress_data.h"
#include "progress/ranking.h"
#include "project/system_data.h"
#include "project/user_options.h"
#include "project/world_map.h"
#include "tests/support/frontend_kit.h"
#include "tests/support/gfx_bmp_writer.h"
#include "tests/support/gfx_modes.h"
#include "tests/support/testkit.h"

namespace frontscene {

inline constexpr int kBuiltins = 72;

// A paletted picture whose pixels come from a function of (x, y).
template <class F>
void WritePicture(const char* rel, int w, int h, F colour) {
  std::vector<std::uint8_t> idx(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) idx[std::size_t(y) * std::size_t(w) + std::size_t(x)] = std::uint8_t(colour(x, y));
  gfxtest::WriteBmp(platform::WorkRoot() / rel, gfxtest::PalettedPicture(w, h, idx));
}

class SceneRig : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateFolderList();  // "user_data\story\" and the others, as start-up makes them
    WritePicture("bmp/Window.bmp", 64, 64, [](int x, int y) { return 1 + (x / 8 + y / 8) % 3; });
    WritePicture("bmp/Accessory.bmp", 128, 128, [](int x, int y) { return (x / 16 + y / 16) % 2 ? 200 : 0; });
    WritePicture("bmp/WorldMapChip.bmp", 160, 64, [](int x, int y) { return 32 + (x / 32) + 5 * (y / 32); });
    WritePicture("bmp/WorldEvent.bmp", 64, 96,
                 [](int x, int y) { return (x % 32 > 8 && y % 32 > 8) ? 100 + x / 32 : 0; });
    descs.resize(kBuiltins);
    descs[46].Set("bmp\\Window.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    descs[50].Set("bmp\\Accessory.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    descs[53].Set("bmp\\WorldMapChip.bmp", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    descs[54].Set("bmp\\WorldEvent.bmp", 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    descs[55].Set("bmp\\WorldBack.bmp", 0, 1, 0, 0, 0, 1, 0, 0, 0, 0);
    descs[68].Set("E", 1, 0, 0, 0, 0, 0, 0, 0, 640, 480);
    session = std::make_unique<gfxtest::GfxSession>(gfxtest::Mode::DD32, builtins, descs.data(), kBuiltins);
    ASSERT_TRUE(session->Ok());
    gfxtest::FinishFades();
    g_bQuit = false;

    inputs.resize(1);
    ctx.inputs = &inputs;
    ctx.builtins = builtins;
    ctx.builtinCount = kBuiltins;
    ctx.system = &sys;
    ctx.progress = &progress;
    ctx.options = &options;
    ctx.worldMap = &map;
    ctx.ranking = &ranking;
    ctx.playMode = &playMode;
    ctx.playKind = &playKind;
    ctx.rankingOn = &rankingOn;
    ctx.nextScene = &nextScene;
    ctx.prevScene = &prevScene;
    ctx.fadeSpeed = &fadeSpeed;
    ctx.challengeRow = &challengeRow;
    ctx.challengeFirst = &challengeFirst;
    ctx.setScene = [this](int id) { scenesSet.push_back(id); };
    ctx.postClose = [this] { ++closes; };
    ctx.requestBgm = [this](int number, int, int slot, int) { bgm.push_back({number, slot}); };
    ctx.errorBox = [this](const std::string& text) { errors.push_back(text); };
    ctx.stageFile = [this] { return loadedPath; };
    ctx.loadStage = [this](const std::string& path, int mode) {
      loads.push_back(path);
      if (!stageLoads) return false;
      loadedPath = path + (mode ? "_001" : "");
      return true;
    };
    audio::SetSoundRequestSender([this](std::uint32_t msg, std::intptr_t w, std::intptr_t) {
      if (msg == UM_PLAY_SE) sounds.push_back(int(w));
    });
  }
  void TearDown() override {
    audio::SetSoundRequestSender(nullptr);
    scene.reset();
    for (auto& b : builtins) DDReleaseSurface(&b);
    session.reset();
    g_bQuit = false;
  }

  // One frame with these keys held.
  void Frame(int direction = 0, int buttons = 0) {
    inputs.At(0).m_wDirection = std::int16_t(direction);
    inputs.At(0).m_wButton = std::int16_t(buttons);
    scene->Step();
  }
  // Held for one frame, then released for one.
  void Press(int direction, int buttons = 0) {
    Frame(direction, buttons);
    Frame();
  }
  // Frames until the scene asks for another one; its id, -1 when none.
  int RunUntilSceneChange(int frames = 60) {
    for (int i = 0; i < frames && scenesSet.empty(); ++i) Frame();
    return scenesSet.empty() ? -1 : scenesSet.back();
  }

  testkit::ScratchDir dir;
  // A 20 x 15 map starting at (3, 4), two challenge stages, every list on.
  testkit::ScopedProjectSettings settings;
  std::unique_ptr<gfxtest::GfxSession> session;
  std::vector<PictureDesc> descs;
  DDSURFACEDATA builtins[kBuiltins];
  CheckedArray<InputDevice> inputs;
  SystemData sys;
  ProgressData progress;
  UserOptions options;
  WorldMapData map;
  RankingFile ranking;
  std::int32_t playMode = 0, playKind = 0, rankingOn = 0, nextScene = -1, prevScene = -1, fadeSpeed = 64;
  std::int32_t challengeRow = 0, challengeFirst = 0;
  FrontendContext ctx;
  std::unique_ptr<SceneBase> scene;
  std::vector<int> scenesSet, sounds;
  struct Bgm {
    int number, slot;
  };
  std::vector<Bgm> bgm;
  std::vector<std::string> errors, loads;
  std::string loadedPath;
  bool stageLoads = true;
  int closes = 0;
};

}  // namespace frontscene

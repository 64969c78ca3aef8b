// The stage as scene 6: the scene object made by the factory plays a saved
// and loaded stage over the headless graphics layer, with the flow engine
// installed as its hooks and the command environment attached.
#include <gtest/gtest.h>

#include "input/input_device.h"
#include "platform/joystick.h"

#include <filesystem>

#include "core/report.h"
#include "flow/cmd_env.h"
#include "flow/stage_flow_hooks.h"
#include "shell/graphics.h"
#include "shell/scene_manager.h"
#include "shell/shell_state.h"
#include "shell/stage_host.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_file.h"
#include "stagedata/stage_record.h"
#include "tests/support/screen_session.h"
#include "tests/support/shell_harness.h"
#include "tests/support/stage_builder.h"
#include "tests/support/testkit.h"

namespace {

struct ShellValuesGuard {
  ~ShellValuesGuard() {
    shelltest::ResetSceneManager();
    g_bAppActive = 0;
  }
};

TEST(StageHost, LoadedStagePlaysAsSceneSixWithItsFlows) {
  testkit::ScratchDir dir;
  testkit::ResetStageGlobals();
  ShellValuesGuard guard;
  std::filesystem::create_directories(dir.Path() / "data" / "levx");
  StageRecord demo = testkit::MakeDemoStage();
  ASSERT_TRUE(testkit::SaveStage(demo, "data\\levx\\host.levx"));
  WorkingStage().SetDefaults();
  ASSERT_EQ(LoadStageFile("data\\levx\\host.levx", 0, &LoadedStage(), &HeroDefinition()), 1);

  gfxtest::ScreenSession gfx({gfxtest::Mode::DD32, false});
  ASSERT_TRUE(gfx.Ok());

  // The test play of a start stage, as start-up leaves the scene manager.
  shelltest::ResetSceneManager();
  g_SceneManager.m_nPlayMode = 3;
  g_SceneManager.m_nPlayKind = 2;
  g_SceneManager.m_nFadeSpeed = 10;
  g_SceneManager.m_nScene = SceneStage;
  g_bAppActive = 1;

  std::unique_ptr<SceneBase> object = CreateStageSceneObject();
  auto* stage = dynamic_cast<StageSceneObject*>(object.get());
  ASSERT_NE(stage, nullptr);
  stage->StageLoaded();
  StageScene& scene = stage->Scene();
  // The flow engine is the scene's hooks, and the commands find the stage
  // object's environment, set up with this scene's progress and the main font.
  auto* engine = dynamic_cast<StageFlowEngine*>(&scene.Hooks());
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->Scene(), &scene);
  CommandEnv* commands = CommandEnv::Of(scene);
  ASSERT_NE(commands, nullptr);
  EXPECT_EQ(commands->m_pProgress, &scene.Progress());
  EXPECT_EQ(commands->m_pFont, &g_Fonts[1]);

  object->Init();
  int maxState = -1;
  for (int i = 0; i < 200; ++i) {
    object->Step();
    maxState = std::max(maxState, scene.m_nState);
  }

  EXPECT_GE(maxState, 2) << "the stage never reached play";
  EXPECT_GT(scene.m_nFrameCount, 0);
  EXPECT_FALSE(scene.m_vecHero.empty());
  // The enemy of the demo stage got its flows from the engine.
  ASSERT_FALSE(scene.m_Charas.empty());
  EXPECT_NE(scene.m_Charas.front().m_pFlowState, nullptr);
  EXPECT_EQ(g_bQuit.load(), 0);
  EXPECT_EQ(scene.m_bQuit.load(), 0);
  EXPECT_EQ(g_SceneManager.m_nScene.load(), SceneStage);
  for (const std::string& line : testkit::ReportLines()) {
    EXPECT_EQ(line.find("err V"), std::string::npos) << line;
    EXPECT_EQ(line.find("err L"), std::string::npos) << line;
  }
  // The keys a play frame goes on with reach device 0's key histories, which
  // the flows' key conditions read: right held for three frames, then released.
  ASSERT_GT(g_InputDevices.Count(), 0);
  InputDevice& d = g_InputDevices.At(0);
  d.m_DirHistory = {};
  for (int i = 0; i < 3; ++i) scene.Host().CommitInput(2, 0);
  EXPECT_EQ(d.m_wDirection, 2);
  EXPECT_EQ(d.m_DirHistory[2][0].state, 1);
  EXPECT_EQ(d.m_DirHistory[2][0].count, 3);
  scene.Host().CommitInput(0, 0);
  EXPECT_EQ(d.m_DirHistory[2][0].state, 0);
  EXPECT_EQ(d.m_DirHistory[2][1].count, 3);
}

// The frame step scans for gamepads, but not while the stage plays: a pad
// plugged in then is found once the stage has left its play state.
TEST(StageHost, NoGamepadScanWhileTheStagePlays) {
  testkit::ScratchDir dir;
  testkit::ResetStageGlobals();
  ShellValuesGuard guard;
  std::filesystem::create_directories(dir.Path() / "data" / "levx");
  StageRecord demo = testkit::MakeDemoStage();
  ASSERT_TRUE(testkit::SaveStage(demo, "data\\levx\\pad.levx"));
  WorkingStage().SetDefaults();
  ASSERT_EQ(LoadStageFile("data\\levx\\pad.levx", 0, &LoadedStage(), &HeroDefinition()), 1);
  gfxtest::ScreenSession gfx({gfxtest::Mode::DD32, false});
  ASSERT_TRUE(gfx.Ok());
  shelltest::ResetSceneManager();
  g_SceneManager.m_nPlayMode = 3;
  g_SceneManager.m_nPlayKind = 2;
  g_SceneManager.m_nFadeSpeed = 10;
  g_bAppActive = 1;
  g_SceneManager.SetFactory([](int id) { return id == SceneStage ? CreateStageSceneObject() : nullptr; });
  g_SceneManager.m_nScene = SceneStage;
  g_SceneManager.SetScene(SceneStage);
  auto* stage = dynamic_cast<StageSceneObject*>(g_SceneManager.Scene(SceneStage));
  ASSERT_NE(stage, nullptr);
  stage->StageLoaded();
  for (int i = 0; i < 400 && stage->State() != kStagePlayState; ++i) stage->Step();
  ASSERT_EQ(stage->State(), kStagePlayState);

  platform::Joysticks().SetCount(0);
  platform::Joysticks().Set(0, platform::JoystickPos{}, platform::JoystickCaps{});
  CheckedArray<InputDevice> devices(2);
  g_SceneManager.UpdateInput(devices);
  EXPECT_EQ(devices.At(0).m_bJoyPresent, 0);
  stage->Scene().m_nState = kStagePlayState + 1;  // the stage's end
  g_SceneManager.UpdateInput(devices);
  EXPECT_EQ(devices.At(0).m_bJoyPresent, 1);
  g_SceneManager.DeleteScenes();
  g_SceneManager.SetFactory({});
  platform::Joysticks().SetCount(0);
}

}  // namespace

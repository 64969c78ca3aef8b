// The scene manager: scene objects, music requests, the frame-time ring
// and the scripted keys.
#include <gtest/gtest.h>

#include "core/report.h"
#include "platform/key_state.h"
#include "shell/main_window.h"
#include "shell/scene_manager.h"
#include "tests/support/shell_harness.h"
#include "tests/support/testkit.h"

namespace {

// Each instance adds one to the shared counter and takes one away when destroyed, so the test can
// see exactly when the manager deletes a scene.
struct CountingScene : SceneBase {
  explicit CountingScene(int* alive) : m_alive(alive) { ++*m_alive; }
  ~CountingScene() override { --*m_alive; }
  int* m_alive;
};

TEST(SceneManager, KeepsOnlyTheCurrentScene) {
  shelltest::ResetShellGlobals();
  int alive = 0;
  std::vector<int> made;
  g_SceneManager.SetFactory([&](int id) -> std::unique_ptr<SceneBase> {
    made.push_back(id);
    return std::make_unique<CountingScene>(&alive);
  });
  g_SceneManager.SetScene(SceneTitle);
  // Setting the current id again makes no new scene: the factory's list below records the title
  // only once.
  g_SceneManager.SetScene(SceneTitle);
  EXPECT_EQ(alive, 1);
  // Moving to another scene deletes the old one first, so the live count stays at 1.
  g_SceneManager.SetScene(SceneOptions);
  EXPECT_EQ(alive, 1);
  EXPECT_NE(g_SceneManager.Scene(SceneOptions), nullptr);
  EXPECT_EQ(g_SceneManager.Scene(SceneTitle), nullptr);
  g_SceneManager.SetScene(SceneStage);
  EXPECT_NE(g_SceneManager.Scene(SceneStage), nullptr);
  // An id outside 0..7 deletes every scene and makes none.
  g_SceneManager.SetScene(8);
  g_SceneManager.SetScene(-1);
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(made, (std::vector<int>{SceneTitle, SceneOptions, SceneStage}));
  // A program closing on a fatal error (a scene that could not be made, for
  // one) makes no scene in the frames left until the window has closed.
  g_bQuit = 1;
  g_SceneManager.SetScene(SceneTitle);
  EXPECT_EQ(g_SceneManager.Scene(SceneTitle), nullptr);
  EXPECT_EQ(made.size(), 3u);
  testkit::ResetQuit();
  shelltest::ResetShellGlobals();
}

TEST(SceneManager, RepeatedLoopingMusicIsNotSentAgain) {
  testkit::ScratchDir dir;
  shelltest::ShellRun run;
  ASSERT_TRUE(run.Host().CreateMainWindow(640, 480));
  g_MainWindow.Attach(&run.Host());
  int sent = 0;
  // The handler counts each UM_PLAY_BGM message that reaches the window instead of playing
  // anything.
  g_MainWindow.SetHandler(UM_PLAY_BGM, [&](const platform::Message&) {
    ++sent;
    return std::intptr_t{0};
  });
  g_SceneManager.RequestBgm(3, 1, 0, 0);
  g_SceneManager.RequestBgm(3, 1, 0, 0);  // same looping music: kept
  EXPECT_EQ(sent, 1);
  g_SceneManager.RequestBgm(3, 1, 0, 1);  // forced
  g_SceneManager.RequestBgm(0, 1, 0, 0);  // number 0 always goes
  g_SceneManager.RequestBgm(0, 1, 0, 0);
  g_SceneManager.RequestBgm(4, 0, 0, 0);  // without loop always goes
  g_SceneManager.RequestBgm(4, 0, 0, 0);
  // One send from the first pair, then one for the forced call and two each for number 0 and for
  // the non-looping music: 1 + 1 + 2 + 2 = 6.
  EXPECT_EQ(sent, 6);
}

TEST(SceneManager, FrameTimeRingAveragesEvery16Frames) {
  FrameTimeRing ring;
  for (int i = 0; i < 15; ++i) ring.Add(10);
  // Fifteen entries are not yet a full ring, so no average is reported.
  EXPECT_EQ(ring.Average(), 0u);
  ring.Add(26);
  EXPECT_EQ(ring.Average(), 11u);  // (15*10 + 26) / 16
  for (int i = 0; i < 15; ++i) ring.Add(100);
  // The average is recomputed only when a block of 16 completes, so fifteen more entries leave it
  // at 11.
  EXPECT_EQ(ring.Average(), 11u);
}

TEST(KeyScript, ParsesAndHoldsKeysFromTheirFrame) {
  KeyScript s;
  // Keys named on a line are held from that frame until the next line's frame replaces them; "z"
  // is read as 'Z' and 0x26 as a key code, which the checks below show is VK_UP.
  EXPECT_TRUE(s.Parse("# comment\n0\n3 LEFT z\n5 ESCAPE 0x26\n"));
  s.Apply(0);
  EXPECT_FALSE(platform::IsKeyDown(platform::VK_LEFT));
  s.Apply(3);
  EXPECT_TRUE(platform::IsKeyDown(platform::VK_LEFT));
  EXPECT_TRUE(platform::IsKeyDown('Z'));
  s.Apply(4);
  EXPECT_TRUE(platform::IsKeyDown('Z'));
  s.Apply(5);
  EXPECT_FALSE(platform::IsKeyDown('Z'));
  EXPECT_TRUE(platform::IsKeyDown(platform::VK_UP));
  platform::ClearKeys();
  // Each error names its line counting from 1.
  const std::pair<const char*, const char*> bad[] = {{"x LEFT\n", "line 1: bad frame number"},
                                                     {"0\n3 NOSUCHKEY\n", "line 2: unknown key NOSUCHKEY"},
                                                     {"5\n3\n", "line 2: frames must not go back"},
                                                     {"-1\n", "line 1: bad frame number"}};
  for (const auto& [text, reason] : bad) {
    SCOPED_TRACE(text);
    KeyScript k;
    std::string why;
    EXPECT_FALSE(k.Parse(text, &why));
    EXPECT_EQ(why, reason);
  }
}

}  // namespace

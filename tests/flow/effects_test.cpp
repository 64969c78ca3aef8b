// Run-time effects and pictures, and the effect and picture commands.
#include <gtest/gtest.h>

#include "core/random.h"
#include "core/report.h"
#include "flow/cmd_common.h"
#include "flow/cmd_env.h"
#include "flow/effect_runtime.h"
#include "project/project_database.h"
#include "tests/flow/flow_exec_rig.h"
#include "tests/support/stage_engine_builder.h"
#include "tests/support/testkit.h"

namespace {

// The project's effect and picture lists and the effect frame table, set for
// one test and put back afterwards.
struct ProjectGuard {
  CheckedArray<Effect> effects = g_ProjectDatabase.m_vecEffect;
  CheckedArray<Picture> pictures = g_ProjectDatabase.m_vecPicture;
  FrameTable table = g_EffectFrameTable;
  ProjectGuard() {
    g_ProjectDatabase.m_vecEffect.clear();
    g_ProjectDatabase.m_vecPicture.clear();
  }
  ~ProjectGuard() {
    g_ProjectDatabase.m_vecEffect = effects;
    g_ProjectDatabase.m_vecPicture = pictures;
    g_EffectFrameTable = table;
    g_bQuit = 0;
  }
  // Effect with the given frame times (tenths), appended; returns its number.
  int AddEffect(std::vector<int> times, int w = 32, int h = 32, int enlarge = 0) {
    if (g_ProjectDatabase.m_vecEffect.empty()) g_ProjectDatabase.m_vecEffect.emplace_back();  // entry 0: none
    Effect e;
    e.m_nCellWidth = w;
    e.m_nCellHeight = h;
    e.m_bEnlargeForHits = enlarge;
    e.m_vecFrames.clear();
    for (int t : times) {
      FrameRecord f;
      f.m_nCell = static_cast<int>(e.m_vecFrames.size());
      f.m_nTime = t;
      e.m_vecFrames.push_back(f);
    }
    g_ProjectDatabase.m_vecEffect.push_back(e);
    BuildEffectFrameTables(g_EffectFrameTable, g_ProjectDatabase);
    return g_ProjectDatabase.m_vecEffect.Count() - 1;
  }
  int AddPicture(const std::string& file) {
    if (g_ProjectDatabase.m_vecPicture.empty()) g_ProjectDatabase.m_vecPicture.emplace_back();
    Picture p;
    p.m_strFile = file;
    g_ProjectDatabase.m_vecPicture.push_back(p);
    return g_ProjectDatabase.m_vecPicture.Count() - 1;
  }
};

struct FxRig {
  ProjectGuard project;
  testkit::EngineRig rig{{"..........", "..H...E...", "##########"}};
  std::unique_ptr<StageFlowEngine> engine;
  std::unique_ptr<CommandEnv> env;
  StageOverlays* overlays = nullptr;
  std::int32_t slot[2] = {0, 0};
  flowrig::TableGuard guard;
  std::vector<std::string> loaded;
  FxRig() {
    EXPECT_TRUE(rig.Start());
    engine = std::make_unique<StageFlowEngine>(*rig.scene);
    env = std::make_unique<CommandEnv>(*rig.scene);
    // The engine keeps the stage's lists and attaches them to the view.
    overlays = StageOverlays::Of(*rig.scene);
    EXPECT_NE(overlays, nullptr);
    // Pictures "wNN..." load as NN x NN/2; "missing" fails.
    overlays->m_Load = [this](DDSURFACEDATA& sd, const std::string& file, int) {
      if (file == "missing") return -1;
      loaded.push_back(file);
      sd.szFileName = file;
      sd.nWidth = std::stoi(file.substr(1));
      sd.nHeight = sd.nWidth / 2;
      return 0;
    };
    RegisterAllCharaCommands();
  }
  void Run(FlowCommand cmd) {
    CommandContext ctx{*engine, rig.FirstChara(), nullptr, nullptr, cmd, slot};
    GetCharaCommand(cmd.m_byKind)(ctx);
  }
  // Effect command: number, type, x, y, ofs x, ofs y, key, size, wait, unit.
  void Effect(int n, int type, int x, int y, int ox, int oy, int key, int size, int wait, int unit) {
    Run(flowrig::Cmd(kFlowCmdRunEffect, 0, 0, {n, type, x, y, ox, oy, key, size, wait, unit}));
  }
  // Picture command with the parameters that matter here.
  void Picture(int n, int type, int id, int identified, int mode = 1, int tenths = 0, int wait = 0, int fixed = 0,
               int size = 100) {
    std::vector<std::int32_t> p(16, 0);
    p[0] = n;
    p[1] = type;
    p[7] = size;
    p[8] = mode;
    p[9] = tenths;
    p[10] = wait;
    p[11] = fixed;
    p[12] = identified;
    p[13] = id;
    Run(flowrig::Cmd(kFlowCmdShowPicture, 0, 0, p));
  }
  StageScene& S() { return *rig.scene; }
};

// Draws until finished; returns the number of the draw that finished it (or -1).
int DrawsUntilFinished(EffectInstance& e, int inWait, int limit = 1000) {
  for (int i = 1; i <= limit; ++i)
    if (e.Draw(nullptr, nullptr, 0, 0, inWait, 0) == 1) return i;
  return -1;
}

TEST(Effects, WaitingEffectBlocksForItsWholeAnimation) {
  FxRig r;
  const int n = r.project.AddEffect({2, 2, 3});
  int frames = -1, kind = -1;
  r.env->SetBlockingWait([&](StageView&) {
    frames = r.S().m_Display.frames;
    kind = r.S().m_Display.kind;
    return 0;
  });
  r.Effect(n, 0, 0, 0, 0, 0, 0, 100, 1, 0);
  EXPECT_EQ(frames, 42);
  EXPECT_EQ(kind, 2);
  ASSERT_EQ(r.overlays->m_Effects.size(), 1u);
  // The sequence ends on the 42nd frame: that draw reports finished (nothing drawn).
  EffectInstance e = r.overlays->m_Effects[0];
  EXPECT_EQ(DrawsUntilFinished(e, 0), 42);
  // Started by a waiting command it keeps animating inside waits; else it holds.
  EffectInstance held = r.overlays->m_Effects[0];
  held.m_bAnimateInWait = 0;
  EXPECT_EQ(DrawsUntilFinished(held, 1, 200), -1);
  // Number 0 clears every effect; nothing at all once the stage is closing.
  r.Effect(0, 0, 0, 0, 0, 0, 0, 100, 0, 0);
  EXPECT_TRUE(r.overlays->m_Effects.empty());
  r.S().m_bQuit = 1;
  r.Effect(n, 0, 0, 0, 0, 0, 0, 100, 0, 0);
  EXPECT_TRUE(r.overlays->m_Effects.empty());
}

TEST(Effects, EffectWithoutFramesOrWithZeroTimesFinishes) {
  ProjectGuard g;
  const int empty = g.AddEffect({});
  const int zero = g.AddEffect({0, 0});
  EffectInstance a, b;
  a.Init(empty, 0, 0, 32, 32, 0, 0);
  b.Init(zero, 0, 0, 32, 32, 0, 0);
  EXPECT_EQ(DrawsUntilFinished(a, 0), 1);
  EXPECT_GT(DrawsUntilFinished(b, 0), 0);
}

TEST(Effects, SizeAndPositionTable) {
  FxRig r;
  const int n = r.project.AddEffect({1}, 32, 16);
  r.S().m_AxisX.m_dPos = 100.5;
  r.S().m_AxisY.m_dPos = 40;
  const int mx = r.S().m_AxisX.m_nMargin, my = r.S().m_AxisY.m_nMargin;
  Chara& c = r.rig.FirstChara();
  const double cx = c.ScreenCentreX(), cy = c.ScreenCentreY();
  struct Case {
    int type, unit, size;
    double x, y;
    int w, h;
  } cases[] = {
      {0, 0, 100, 100.5 + 320 - 16 + 3, 40 + 240 - 8 + 4, 32, 16},
      {0, 0, 150, 100.5 + 320 - 24 + 3, 40 + 240 - 12 + 4, 48, 24},
      {0, 0, -150, 100.5 + 320 + 24 + 3, 40 + 240 + 12 + 4, -48, -24},
      {1, 0, 100, cx + 100.5 - 16 + 3, cy + 40 - 8 + 4, 32, 16},
      {3, 0, 100, 2 * 32 + 100.5 + 3, 5 * 32 + 40 + 4, 32, 16},
      {3, 1, 100, 2 + 100.5 + 3, 5 + 40 + 4, 32, 16},
      {4, 0, 100, 2 * 32 + 100.5 + 3 + 16 - 16, 5 * 32 + 40 + 4 + 16 - 8, 32, 16},
      {4, 1, 100, 2 + 100.5 + 3 - 16, 5 + 40 + 4 - 8, 32, 16},
      {5, 0, 100, (mx + 2) * 32 + 3.0, (my + 5) * 32 + 4.0, 32, 16},
      {5, 1, 100, mx * 32 + 2 + 3.0, my * 32 + 5 + 4.0, 32, 16},
      {6, 0, 100, (mx + 2) * 32 + 3 + 16 - 16.0, (my + 5) * 32 + 4 + 16 - 8.0, 32, 16},
      {6, 1, 100, mx * 32 + 2 + 3 - 16.0, my * 32 + 5 + 4 - 8.0, 32, 16},
  };
  for (const Case& k : cases) {
    r.overlays->ClearEffects();
    r.Effect(n, k.type, 2, 5, 3, 4, 1, k.size, 0, k.unit);
    ASSERT_EQ(r.overlays->m_Effects.size(), 1u) << k.type;
    const EffectInstance& e = r.overlays->m_Effects[0];
    EXPECT_DOUBLE_EQ(e.m_dX, k.x) << "type " << k.type << " unit " << k.unit << " size " << k.size;
    EXPECT_DOUBLE_EQ(e.m_dY, k.y) << "type " << k.type << " unit " << k.unit << " size " << k.size;
    EXPECT_EQ(e.m_nWidth, k.w);
    EXPECT_EQ(e.m_nHeight, k.h);
    EXPECT_EQ(e.m_bScaled, k.size != 100 ? 1 : 0);
    EXPECT_EQ(e.m_nLayerKey, 1);
  }
}

TEST(Effects, HitEffectCentresOnTheOverlapWithJitter) {
  ProjectGuard g;
  const int plain = g.AddEffect({1}, 32, 32, 0);
  const int grows = g.AddEffect({1}, 32, 32, 1);
  struct Case {
    int effect;
    RectD a, b;
    int strength;
    double baseX, baseY;
    int w;
  } cases[] = {
      // Overlap (50..60, 20..29): 50 + 11/2 - 16, 20 + 10/2 - 16.
      {plain, {0, 0, 60, 29}, {50, 20, 100, 100}, 1, 39, 9, 32},
      // No overlap: centred on (0, 0).
      {plain, {0, 0, 10, 10}, {50, 50, 60, 60}, 1, -16, -16, 32},
      // Strength 0 still draws (a one-value range).
      {plain, {0, 0, 10, 10}, {50, 50, 60, 60}, 0, -16, -16, 32},
      // Enlarged by strength 3.
      {grows, {0, 0, 60, 29}, {50, 20, 100, 100}, 3, 50 + 5 - 48, 20 + 5 - 48, 96},
      // The flag without strength above 1 keeps the frame size.
      {grows, {0, 0, 60, 29}, {50, 20, 100, 100}, 1, 39, 9, 32},
  };
  for (const Case& k : cases) {
    SeedRand(77);
    const int jx = RandRange(-4 * k.strength, 4 * k.strength);
    const int jy = RandRange(-4 * k.strength, 4 * k.strength);
    const std::uint32_t after = GetRandState();
    SeedRand(77);
    EffectInstance e;
    e.InitForHit(k.effect, k.a, k.b, k.strength);
    EXPECT_EQ(GetRandState(), after);
    EXPECT_DOUBLE_EQ(e.m_dX, k.baseX + jx);
    EXPECT_DOUBLE_EQ(e.m_dY, k.baseY + jy);
    EXPECT_EQ(e.m_nWidth, k.w);
    EXPECT_EQ(e.m_bScaled, k.w != 32 ? 1 : 0);
    EXPECT_EQ(e.m_nLayerKey, 1);
    EXPECT_EQ(e.m_bAnimateInWait, 0);
  }
}

TEST(Pictures, IdentifiedPictureShownTwiceReplacesTheFirst) {
  FxRig r;
  const int a = r.project.AddPicture("w40"), b = r.project.AddPicture("w64");
  r.Picture(a, 0, 0, 0);
  r.Picture(a, 0, 5, 1);
  r.Picture(a, 0, 0, 0);
  ASSERT_EQ(r.overlays->m_Pictures.size(), 3u);
  r.Picture(b, 0, 5, 1);
  auto& pics = r.overlays->m_Pictures;
  auto& surf = r.overlays->m_PictureSurfaces;
  ASSERT_EQ(pics.size(), 3u);
  ASSERT_EQ(surf.size(), 3u);
  EXPECT_EQ(pics[1].m_nNumber, b);
  EXPECT_EQ(pics[1].m_nWidth, 64);
  EXPECT_EQ(surf[1]->szFileName, "w64");
  EXPECT_EQ(surf[2]->szFileName, "w40");
  // Number 0 with the id removes just that one; without an id, all of them.
  r.Picture(0, 0, 5, 1);
  EXPECT_EQ(pics.size(), 2u);
  EXPECT_EQ(surf.size(), 2u);
  r.Picture(0, 0, 9, 1);  // an id nobody has
  EXPECT_EQ(pics.size(), 2u);
  r.Picture(0, 0, 0, 0);
  EXPECT_TRUE(pics.empty());
  EXPECT_TRUE(surf.empty());
}

TEST(Pictures, LoadFailureStoresNothingAndCloses) {
  FxRig r;
  testkit::Host().Clear();
  const int bad = r.project.AddPicture("missing");
  r.Picture(bad, 0, 0, 0);
  EXPECT_TRUE(r.overlays->m_Pictures.empty());
  EXPECT_TRUE(r.overlays->m_PictureSurfaces.empty());
  EXPECT_EQ(r.S().m_bQuit.load(), 1);
  ASSERT_EQ(testkit::Host().Boxes().size(), 1u);
  EXPECT_NE(testkit::Host().Boxes()[0].text.find("missing"), std::string::npos);
}

TEST(Pictures, SizeAndTimedDisplay) {
  FxRig r;
  const int a = r.project.AddPicture("w40");
  r.Picture(a, 0, 0, 0, 2, 1, 0, 0, 150);  // 1 tenth = 6 frames, 150 %
  ASSERT_EQ(r.overlays->m_Pictures.size(), 1u);
  EXPECT_EQ(r.overlays->m_Pictures[0].m_nWidth, 60);
  EXPECT_EQ(r.overlays->m_Pictures[0].m_nHeight, 30);
  EXPECT_EQ(r.overlays->m_Pictures[0].m_bScaled, 1);
  // Frames inside a wait do not count for a picture that does not count them.
  for (int i = 0; i < 10; ++i) r.overlays->DrawPictures(0, 1);
  EXPECT_EQ(r.overlays->m_Pictures.size(), 1u);
  int draws = 0;
  while (!r.overlays->m_Pictures.empty() && draws < 100) {
    r.overlays->DrawPictures(0, 0);
    ++draws;
  }
  EXPECT_EQ(draws, 7);  // six frames shown, the seventh retires it
  EXPECT_TRUE(r.overlays->m_PictureSurfaces.empty());
}

TEST(Pictures, ScreenPictureScrollsWithTheStageUnlessFixed) {
  FxRig r;
  const int a = r.project.AddPicture("w40");
  r.Picture(a, 0, 0, 0, 1, 0, 0, 0);
  r.Picture(a, 0, 0, 0, 1, 0, 0, 1);
  auto& pics = r.overlays->m_Pictures;
  r.overlays->DrawPictures(0, 0);
  EXPECT_EQ(pics[0].m_nDrawnX, 300);
  EXPECT_EQ(pics[0].m_nDrawnY, 230);
  EXPECT_EQ(pics[1].m_nDrawnX, 300);
  r.S().m_AxisX.m_dPos += 25;
  r.S().m_AxisY.m_dPos += 7;
  r.overlays->DrawPictures(0, 0);
  EXPECT_EQ(pics[0].m_nDrawnX, 275);
  EXPECT_EQ(pics[0].m_nDrawnY, 223);
  EXPECT_EQ(pics[1].m_nDrawnX, 300);
  EXPECT_EQ(pics[1].m_nDrawnY, 230);
}

TEST(Pictures, OwnerPictureKeepsTheLastKnownCentre) {
  FxRig r;
  const int a = r.project.AddPicture("w40");
  Chara& c = r.rig.FirstChara();
  const int centreX = static_cast<int>((c.m_dX - c.m_nOfsX) + c.m_nDrawW / 2);
  r.Picture(a, 1, 0, 0);
  auto& p = r.overlays->m_Pictures.at(0);
  EXPECT_EQ(p.m_nOwnerId, c.m_nId);
  r.overlays->DrawPictures(0, 0);
  const int first = p.m_nDrawnX;
  EXPECT_EQ(first, centreX - 20 - static_cast<int>(r.S().m_AxisX.m_dPos));
  // Without switch 833 the picture does not follow its owner.
  c.m_dX += 64;
  r.overlays->DrawPictures(0, 0);
  EXPECT_EQ(p.m_nDrawnX, first);
  // With it, it follows; and once the owner has gone it stays at its last centre.
  const_cast<SystemData&>(r.S().Sys()).m_bCompat833 = 1;
  r.overlays->DrawPictures(0, 0);
  EXPECT_EQ(p.m_nDrawnX, first + 64);
  c.m_bRemoved = 1;
  c.m_dX += 64;
  r.overlays->DrawPictures(0, 0);
  EXPECT_EQ(p.m_nDrawnX, first + 64);
  c.m_bRemoved = 0;
}

TEST(Pictures, WaitingPictureRemovesOnlyItself) {
  FxRig r;
  const int a = r.project.AddPicture("w40"), b = r.project.AddPicture("w64");
  r.Picture(a, 0, 0, 0);
  int kind = -1, keyWait = -1, frames = -1;
  // The wait draws the stage: the timed picture runs out and retires itself.
  r.env->SetBlockingWait([&](StageView&) {
    kind = r.S().m_Display.kind;
    keyWait = r.S().m_Display.waitKey;
    frames = r.S().m_Display.frames;
    for (int i = 0; i < 20; ++i) r.overlays->DrawPictures(0, 1);
    return 0;
  });
  r.Picture(b, 0, 0, 0, 2, 1, 1);
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(keyWait, 0);
  EXPECT_EQ(frames, 6);
  // The earlier picture is still there.
  ASSERT_EQ(r.overlays->m_Pictures.size(), 1u);
  EXPECT_EQ(r.overlays->m_Pictures[0].m_nNumber, a);
  // A key-waiting picture goes when its wait ends.
  r.Picture(b, 0, 0, 0, 0, 0, 1);
  EXPECT_EQ(keyWait, 1);
  ASSERT_EQ(r.overlays->m_Pictures.size(), 1u);
  EXPECT_EQ(r.overlays->m_PictureSurfaces.size(), 1u);
}

TEST(Effects, TheEngineDrawsAndRetiresThroughTheStageHooks) {
  FxRig r;
  const int n = r.project.AddEffect({1});
  FlowHooks& hooks = r.S().Hooks();
  ASSERT_EQ(&hooks, r.engine.get());
  // A hit effect goes into the engine's list; drawing key 1 retires it when it ends.
  hooks.AddHitEffect(n, RectD{0, 0, 10, 10}, RectD{5, 5, 20, 20}, 1);
  ASSERT_EQ(r.overlays->m_Effects.size(), 1u);
  EXPECT_EQ(r.overlays->m_Effects[0].m_nLayerKey, 1);
  hooks.DrawOverlays(1, 0, 0);  // another key: untouched
  int draws = 0;
  while (!r.overlays->m_Effects.empty() && draws < 100) {
    hooks.DrawOverlays(1, 1, 0);
    ++draws;
  }
  EXPECT_EQ(draws, 6);  // one tenth: the sixth draw ends it
  // Pictures of a key, and the stretch setting from the scene's environment.
  const int a = r.project.AddPicture("w40");
  r.Picture(a, 0, 0, 0, 2, 1);
  StageEnv env = r.S().Env();
  env.videoStretch = 1;
  r.S().SetEnv(env);
  for (int i = 0; i < 7; ++i) hooks.DrawOverlays(0, 0, 0);
  EXPECT_TRUE(r.overlays->m_Pictures.empty());
  EXPECT_EQ(r.overlays->m_bVideoStretch, 1);
}

}  // namespace

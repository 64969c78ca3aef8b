// Character effect runners, the screen effect runner, and each screen
// effect on a patterned software frame (every pixel names its position, so
// each check says where a pixel of the result must come from).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/report.h"
#include "flow/cmd_common.h"
#include "flow/effect_runners.h"
#include "flow/screen_effects.h"
#include "project/project_database.h"
#include "tests/flow/flow_exec_rig.h"
#include "tests/support/flow9_frame.h"
#include "tests/support/gfx_modes.h"
#include "tests/support/stage_engine_builder.h"
#include "tests/support/testkit.h"

namespace {

using flow9::PatternAt;

// The project's effect lists for one test, put back afterwards.
struct EffectLists {
  CheckedArray<CharaEffect> charas = g_ProjectDatabase.m_vecCharaEffect;
  CheckedArray<ScrEffect> screens = g_ProjectDatabase.m_vecScrEffect;
  EffectLists() {
    auto& c = g_ProjectDatabase.m_vecCharaEffect;
    auto& s = g_ProjectDatabase.m_vecScrEffect;
    c.clear();
    s.clear();
    c.emplace_back().m_nKind = 0;
    s.emplace_back().m_nKind = 0;
  }
  ~EffectLists() {
    g_ProjectDatabase.m_vecCharaEffect = charas;
    g_ProjectDatabase.m_vecScrEffect = screens;
    Prepare();
  }
  // What start-up does with the lists: the runners copy these entries.
  static void Prepare() {
    CopyEffectReverseLists();
    PrepareEffectStates();
  }
  template <class List>
  static int Add(List& list, int kind, int tenths, int p1, int p2, int p3, int p4) {
    auto& e = list.emplace_back();
    e.m_nKind = kind;
    e.m_nParam = {tenths, p1, p2, p3, p4};
    Prepare();
    return list.Count() - 1;
  }
  int Chara(int kind, int tenths, int p1 = 0, int p2 = 0, int p3 = 0, int p4 = 0) {
    return Add(g_ProjectDatabase.m_vecCharaEffect, kind, tenths, p1, p2, p3, p4);
  }
  int Screen(int kind, int tenths, int p1 = 0, int p2 = 0, int p3 = 0, int p4 = 0) {
    return Add(g_ProjectDatabase.m_vecScrEffect, kind, tenths, p1, p2, p3, p4);
  }
};

// Steps until the runner reports finished; the step that did, or -1.
int StepsToFinish(const std::function<int()>& step, int limit = 5000) {
  for (int i = 1; i <= limit; ++i)
    if (step() == 1) return i;
  return -1;
}

TEST(CharaEffectRunner, PassesModesAndLoops) {
  EffectLists fx;
  // Start = end runs by the counter: 1/6 per frame while it stays within
  // the run time (2 tenths: the 13th step passes 2).
  const int same = fx.Chara(11, 2, 32, 32);
  CharaEffectRunner r;
  r.Start(same, 0, 0);
  EXPECT_EQ(r.m_bCounterMode, 1);
  EXPECT_EQ(StepsToFinish([&] { return r.Step(); }), 13);
  // Mode 2 without loop: forward 0..6 by 1, then backward 6..0, then done.
  const int grow = fx.Chara(11, 1, 0, 6);
  r.Start(grow, 2, 0);
  std::vector<double> values;
  int steps = StepsToFinish([&] {
    const int done = r.Step();
    values.push_back(r.m_dCurrent);
    return done;
  });
  EXPECT_EQ(steps, 14);
  const std::vector<double> expect = {1, 2, 3, 4, 5, 6, 6, 5, 4, 3, 2, 1, 0, -1};
  EXPECT_EQ(values, expect);
  // With loop it never ends; reverse mode starts at the end value.
  r.Start(grow, 2, 1);
  EXPECT_EQ(StepsToFinish([&] { return r.Step(); }, 2000), -1);
  r.Start(grow, 1, 0);
  EXPECT_DOUBLE_EQ(r.m_dCurrent, 6);
  EXPECT_EQ(StepsToFinish([&] { return r.Step(); }), 7);
  // Blink counts frames up to its run time whatever its parameters say.
  const int blink = fx.Chara(6, 1, 2);
  r.Start(blink, 0, 0);
  EXPECT_EQ(r.m_nEnd, 1);
  EXPECT_EQ(StepsToFinish([&] { return r.Step(); }), 7);
}

TEST(CharaEffectRunner, HostileRecordsLeaveItIdleOrFinishAtOnce) {
  EffectLists fx;
  testkit::ScratchDir dir;
  CharaEffectRunner r;
  // Ids outside the list: a report line, nothing runs.
  for (int bad : {-1, 5, 32767}) {
    r.Start(bad, 0, 0);
    EXPECT_TRUE(r.Idle()) << bad;
    EXPECT_EQ(r.Step(), 1);
  }
  EXPECT_NE(testkit::ReportLines().back().find("character effect"), std::string::npos);
  // Kinds without a draw mode: idle (a defeated character would wait for ever).
  for (int kind : {0, 17, -4, 1000}) {
    r.Start(fx.Chara(kind, 10, 0, 10), 0, 1);
    EXPECT_TRUE(r.Idle()) << kind;
  }
  // Run times of 0 or below finish at once, even looping.
  for (int tenths : {0, -5, INT32_MIN}) {
    r.Start(fx.Chara(11, tenths, 0, 64), 2, 1);
    EXPECT_EQ(r.Step(), 1) << tenths;
  }
  // Huge values run without overflow; what the draw modes read stays bounded.
  r.Start(fx.Chara(10, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN), 0, 0);
  CharaEffectState st;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(r.Step(), 0);
  r.Publish(st, 1);
  EXPECT_LE(std::fabs(st.value), 4096);
}

struct EngineFx {
  EffectLists fx;
  flowrig::TableGuard guard;
  testkit::EngineRig rig{{"..........", "..H...E...", "##########"}};
  std::unique_ptr<StageFlowEngine> engine;
  std::int32_t slot[2] = {0, 0};
  EngineFx() {
    EXPECT_TRUE(rig.Start());
    engine = std::make_unique<StageFlowEngine>(*rig.scene);
    RegisterAllCharaCommands();
  }
};

TEST(CharaEffectRunner, StageDrawModesStepItThroughTheEngine) {
  EngineFx e;
  const int lens = e.fx.Chara(12, 1, 100, 40, -3, 5);
  Chara& c = e.rig.FirstChara();
  // Command 30 starts it; the draw state takes the value and the parameters.
  FlowCommand cmd = flowrig::Cmd(kFlowCmdRunCharaEffect, 0, 0, {lens, 0, 0});
  CommandContext ctx{*e.engine, c, nullptr, nullptr, cmd, e.slot};
  GetCharaCommand(kFlowCmdRunCharaEffect)(ctx);
  EXPECT_EQ(c.m_Effect.id, lens);
  EXPECT_EQ(c.m_Effect.kind, 12);
  EXPECT_DOUBLE_EQ(c.m_Effect.value, 100);
  EXPECT_EQ(c.m_Effect.param3, -3);
  EXPECT_EQ(c.m_Effect.param4, 5);
  // The stage's draw (no screen) steps it each frame: 60 / 6 = 10 per frame.
  e.rig.scene->AdvanceCharaEffect(c, 0);
  EXPECT_DOUBLE_EQ(c.m_Effect.value, 90);
  // A frozen draw does not advance it.
  e.rig.scene->AdvanceCharaEffect(c, 1);
  EXPECT_DOUBLE_EQ(c.m_Effect.value, 90);
  int frames = 1;
  while (c.m_Effect.id != 0 && frames < 100) {
    e.rig.scene->AdvanceCharaEffect(c, 0);
    ++frames;
  }
  EXPECT_EQ(frames, 7);
  // A defeat effect keeps a defeated character until it ends.
  const int burst = e.fx.Chara(1, 1, 0, 12);
  e.engine->StartCharaEffect(c, burst, 0, 0);
  int draws = 0;
  while (draws < 100 && e.rig.scene->DrawCharaDefeated(nullptr, c, 0) == 0) ++draws;
  EXPECT_EQ(draws + 1, 7);
  // Id 0 stops a running effect.
  e.engine->StartCharaEffect(c, lens, 0, 1);
  e.engine->StartCharaEffect(c, 0, 0, 0);
  EXPECT_EQ(c.m_Effect.id, 0);
}

TEST(CharaEffectRunner, AppearEffectStartsWithTheStage) {
  EffectLists fx;
  flowrig::TableGuard guard;
  const int spin = fx.Chara(7, 1, 0, 360);
  StageRecord st = testkit::MakeEngineStage({"..........", "..H...E...", "##########"});
  CharaDef& def = testkit::PlacedCharaAt(st, 6, 1);
  def.m_sAppearEffect = static_cast<std::int16_t>(spin);
  def.m_byAppearEffectOption = 1;  // reverse
  testkit::EngineRig rig(st);
  StageFlowEngine engine(*rig.scene);
  ASSERT_TRUE(rig.Start());
  Chara& c = rig.FirstChara();
  EXPECT_EQ(c.m_Effect.id, spin);
  EXPECT_EQ(c.m_Effect.kind, 7);
  EXPECT_DOUBLE_EQ(c.m_Effect.value, 360);
}

TEST(ScreenEffectRunner, VibrationSpeedKindZeroAndBadIds) {
  EngineFx e;
  ScreenEffectPlayer& p = e.engine->ScreenEffects();
  // Amplitude 4, 4 times in 1 s: 4 x 4 x 4 / 60 pixels per frame.
  p.Start(e.fx.Screen(2, 10, 4, 4), 0, 0);
  p.Run(0);
  EXPECT_DOUBLE_EQ(p.Runner().m_dOffset, 4.0 * 4 * 4 / 60);
  p.Run(1);  // paused: drawn, not advanced
  EXPECT_DOUBLE_EQ(p.Runner().m_dOffset, 4.0 * 4 * 4 / 60);
  for (int i = 0; i < 3; ++i) p.Run(0);
  EXPECT_DOUBLE_EQ(p.Runner().m_dOffset, 4);  // held at the bound, now going back
  EXPECT_EQ(p.Runner().m_nA, 1);
  int frames = 4;
  while (!p.Runner().Idle() && frames < 1000) {
    p.Run(0);
    ++frames;
  }
  EXPECT_EQ(frames, 61);
  // Kind 0 never finishes on its own; 0 stops it.
  p.Start(e.fx.Screen(0, 10), 0, 0);
  for (int i = 0; i < 500; ++i) p.Run(0);
  EXPECT_FALSE(p.Runner().Idle());
  p.Start(0, 0, 0);
  EXPECT_TRUE(p.Runner().Idle());
  // Ids outside the list run nothing; kinds outside the table end at once.
  for (int bad : {-1, 99, 32767}) {
    p.Start(bad, 0, 0);
    EXPECT_TRUE(p.Runner().Idle());
  }
  p.Start(e.fx.Screen(14, 10), 0, 0);
  p.Run(1);
  EXPECT_TRUE(p.Runner().Idle());
  // Mode 2 of a rotation 0 -> 6 in a tenth: forward and back, then done.
  p.Start(e.fx.Screen(9, 1, 0, 6), 2, 0);
  EXPECT_EQ(StepsToFinish([&] {
              p.Run(0);
              return p.Runner().Idle() ? 1 : 0;
            }),
            14);
}

// --- On a software frame -------------------------------------------------------------

struct FrameFx {
  testkit::ScratchDir dir;
  gfxtest::GfxSession gfx{gfxtest::Mode::DD32};
  EngineFx e;
  std::uint32_t gap = 0;
  int cx = 0, cy = 0;
  FrameFx() {
    EXPECT_TRUE(gfx.Ok());
    DDFillRect(&BackBuffer, 0, 0, 1, 1, 16);
    gap = flow9::Take(&BackBuffer).At(0, 0);
    Hero& h = e.rig.hero();
    h.UpdateHitRect();
    cx = h.ScreenCentreX();
    cy = h.ScreenCentreY();
  }
  ScreenEffectPlayer& P() { return e.engine->ScreenEffects(); }
  // Starts an effect, draws one frame of it over the pattern (paused unless advance).
  flow9::Snapshot Frame(int id, int advance = 0, const std::function<void(ScreenEffectRunner&)>& tweak = {}) {
    P().Start(id, 0, 0);
    if (tweak) tweak(P().Runner());
    EXPECT_TRUE(flow9::FillPattern(&BackBuffer));
    P().Run(advance ? 0 : 1);
    return flow9::Take(&BackBuffer);
  }
  // Every pixel is what f says (a pattern position, or the gap when f gives false).
  ::testing::AssertionResult Matches(const flow9::Snapshot& s, const std::function<bool(int, int, int&, int&)>& f) {
    if (s.w != 640 || s.h != 480) return ::testing::AssertionFailure() << "no frame";
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        int sx = 0, sy = 0;
        const std::uint32_t want = f(x, y, sx, sy) ? PatternAt(sx, sy) : gap;
        if (s.At(x, y) != want)
          return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex << s.At(x, y)
                                               << " instead of " << want;
      }
    return ::testing::AssertionSuccess();
  }
};

bool On(int x, int y) { return x >= 0 && y >= 0 && x < 640 && y < 480; }

TEST(ScreenEffects, MoveShiftsThePictureAndClearsTheRest) {
  FrameFx f;
  const int id = f.e.fx.Screen(1, 10, 0, 0, 640, 0);
  auto s = f.Frame(id, 0, [](ScreenEffectRunner& r) {
    r.m_nA = 100;
    r.m_nB = -50;
  });
  EXPECT_TRUE(f.Matches(s, [](int x, int y, int& sx, int& sy) {
    sx = x - 100;
    sy = y + 50;
    return On(sx, sy);
  }));
  // The whole move lasts 61 frames; the last position drawn is 629 (x =
  // 640 / 10 x the value after 59 steps of 1/6).
  f.P().Start(id, 0, 0);
  int frames = 0, lastX = 0;
  while (!f.P().Runner().Idle() && frames < 1000) {
    f.P().Run(0);
    if (!f.P().Runner().Idle()) lastX = f.P().Runner().m_nA;
    ++frames;
  }
  EXPECT_EQ(frames, 61);
  EXPECT_EQ(lastX, 629);
}

TEST(ScreenEffects, VibrationDrawsAtTheTruncatedOffset) {
  FrameFx f;
  const int id = f.e.fx.Screen(3, 10, 4, 4);
  auto s = f.Frame(id, 0, [](ScreenEffectRunner& r) { r.m_dOffset = -2.7; });
  EXPECT_TRUE(f.Matches(s, [](int x, int y, int& sx, int& sy) {
    sx = x;
    sy = y + 2;
    return On(sx, sy);
  }));
}

TEST(ScreenEffects, SplitMovesAlternateBands) {
  FrameFx f;
  // Counter mode at 8 pixels, 15 bands of 32 rows.
  auto s = f.Frame(f.e.fx.Screen(4, 10, 8, 8, 15));
  EXPECT_TRUE(f.Matches(s, [](int x, int y, int& sx, int& sy) {
    const int shift = (y / 32) % 2 ? -8 : 8;
    sx = x - shift;
    sy = y;
    return On(sx, sy);
  }));
  // Vertical split with 20 columns of 32.
  s = f.Frame(f.e.fx.Screen(5, 10, 3, 3, 20));
  EXPECT_TRUE(f.Matches(s, [](int x, int y, int& sx, int& sy) {
    const int shift = (x / 32) % 2 ? -3 : 3;
    sx = x;
    sy = y - shift;
    return On(sx, sy);
  }));
}

TEST(ScreenEffects, WaveOfNoAmplitudeAndItsPhase) {
  FrameFx f;
  auto s = f.Frame(f.e.fx.Screen(6, 10, 0, 0, 4, 8), 1);
  EXPECT_TRUE(f.Matches(s, [](int x, int y, int& sx, int& sy) {
    sx = x;
    sy = y;
    return true;
  }));
  EXPECT_EQ(f.P().Runner().m_nA, 1);
  f.P().Runner().m_nA = 359;
  f.P().Run(0);
  EXPECT_EQ(f.P().Runner().m_nA, 0);
  // With an amplitude, rows move sideways by at most that much.
  s = f.Frame(f.e.fx.Screen(6, 10, 12, 12, 4, 1));
  int moved = 0;
  for (int y = 0; y < 480; ++y) {
    const std::uint32_t v = s.At(320, y);
    ASSERT_NE(v, f.gap);
    EXPECT_EQ(flow9::PatternY(v), y);
    EXPECT_LE(std::abs(flow9::PatternX(v) - 320), 12);
    moved += flow9::PatternX(v) != 320;
  }
  EXPECT_GT(moved, 100);
}

TEST(ScreenEffects, BlinkFlipsEveryIntervalWithoutTouchingThePicture) {
  FrameFx f;
  f.Frame(f.e.fx.Screen(8, 10, 3), 1);
  EXPECT_EQ(f.P().Runner().m_nB, 0);
  f.P().Run(0);
  f.P().Run(0);
  EXPECT_EQ(f.P().Runner().m_nB, 1);
  EXPECT_EQ(f.P().Runner().m_nA, 0);
}

TEST(ScreenEffects, RotationHalfTurn) {
  FrameFx f;
  auto s = f.Frame(f.e.fx.Screen(9, 10, 180, 180));
  EXPECT_TRUE(f.Matches(s, [](int x, int y, int& sx, int& sy) {
    sx = 640 - x;
    sy = 480 - y;
    return x >= 1 && y >= 1;
  }));
  s = f.Frame(f.e.fx.Screen(9, 10, 0, 0));
  EXPECT_TRUE(f.Matches(s, [](int x, int y, int& sx, int& sy) {
    sx = x;
    sy = y;
    return true;
  }));
}

TEST(ScreenEffects, CircleAroundTheHero) {
  FrameFx f;
  auto s = f.Frame(f.e.fx.Screen(10, 10, 50, 50, 1));
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const double d = std::hypot(x - f.cx, y - f.cy);
      const std::uint32_t v = s.At(x, y);
      if (d > 51) ASSERT_EQ(v, f.gap) << x << "," << y;
      else if (d < 47) ASSERT_EQ(v, PatternAt(x, y)) << x << "," << y;
      else ASSERT_TRUE(v == f.gap || v == PatternAt(x, y));
    }
}

TEST(ScreenEffects, ZoomInAroundTheHeroAndOut) {
  FrameFx f;
  auto s = f.Frame(f.e.fx.Screen(11, 10, 1280, 1280));
  const int left = std::clamp(f.cx - 160, 0, 320), top = std::clamp(f.cy - 120, 0, 240);
  EXPECT_TRUE(f.Matches(s, [&](int x, int y, int& sx, int& sy) {
    sx = left + x / 2;
    sy = top + y / 2;
    return true;
  }));
  s = f.Frame(f.e.fx.Screen(11, 10, 320, 320));
  EXPECT_TRUE(f.Matches(s, [](int x, int y, int& sx, int& sy) {
    sx = (x - 160) * 2;
    sy = (y - 120) * 2;
    return x >= 160 && x < 480 && y >= 120 && y < 360;
  }));
}

TEST(ScreenEffects, LensOfDepthZeroShowsItsCentre) {
  FrameFx f;
  auto s = f.Frame(f.e.fx.Screen(12, 10, 0, 0, 5, -7));
  const int lx = f.cx + 5, ly = f.cy - 7;
  EXPECT_TRUE(f.Matches(s, [&](int, int, int& sx, int& sy) {
    sx = lx;
    sy = ly;
    return true;
  }));
}

TEST(ScreenEffects, MosaicMakesUniformBlocksFromTheirOwnPixels) {
  FrameFx f;
  auto s = f.Frame(f.e.fx.Screen(13, 10, 8, 8));
  for (int by = 0; by < 60; ++by)
    for (int bx = 0; bx < 80; ++bx) {
      const std::uint32_t v = s.At(bx * 8, by * 8);
      ASSERT_EQ(flow9::PatternX(v) / 8, bx);
      ASSERT_EQ(flow9::PatternY(v) / 8, by);
      for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) ASSERT_EQ(s.At(bx * 8 + i, by * 8 + j), v);
    }
}

TEST(ScreenEffects, TheStageDrawRunsItOncePerFrame) {
  FrameFx f;
  f.P().Start(f.e.fx.Screen(9, 10, 0, 60), 0, 0);
  f.e.rig.scene->Draw(1, 0, 0, 0);
  EXPECT_DOUBLE_EQ(f.P().Runner().m_dCurrent, 1);
  // A frozen picture (a wait, the pause) draws it without advancing.
  f.e.rig.scene->Draw(1, 1, 0, 0);
  EXPECT_DOUBLE_EQ(f.P().Runner().m_dCurrent, 1);
}

TEST(ScreenEffects, HostileParametersDrawOrEndWithoutHanging) {
  FrameFx f;
  const int values[] = {-1, INT32_MIN, INT32_MAX};
  for (int kind = 0; kind <= 15; ++kind)
    for (int v : values)
      for (int tenths : {0, INT32_MAX}) {
        const int id = f.e.fx.Screen(kind, tenths, v, -v, v, v);
        f.P().Start(id, 2, 1);
        for (int i = 0; i < 2; ++i) f.P().Run(i);
        if (tenths == 0 && kind != 0) {
          EXPECT_TRUE(f.P().Runner().Idle()) << kind;
        }
      }
  f.P().Start(0, 0, 0);
}

TEST(ScreenEffects, VirtualBackBufferWhileAnEffectRuns) {
  testkit::ScratchDir dir;
  gfxtest::GfxSession gfx{gfxtest::Mode::D3D32};
  ASSERT_TRUE(gfx.Ok());
  EngineFx e;
  ScreenEffectPlayer& p = e.engine->ScreenEffects();
  ASSERT_NE(lpDTCon, nullptr);
  EXPECT_EQ(lpDTCon->bVirtual, 0);
  p.Start(e.fx.Screen(13, 1, 4, 4), 0, 0);
  EXPECT_EQ(lpDTCon->bVirtual, 1);
  int frames = 0;
  while (!p.Runner().Idle() && frames < 100) {
    p.Run(0);
    ++frames;
  }
  EXPECT_EQ(frames, 7);
  EXPECT_EQ(lpDTCon->bVirtual, 0);
  // Kind 0 switches it off at its first frame and keeps running.
  p.Start(e.fx.Screen(0, 10), 0, 0);
  EXPECT_EQ(lpDTCon->bVirtual, 1);
  p.Run(0);
  EXPECT_EQ(lpDTCon->bVirtual, 0);
  EXPECT_FALSE(p.Runner().Idle());
  // Starting none switches it off.
  p.Start(e.fx.Screen(9, 10, 0, 90), 0, 0);
  EXPECT_EQ(lpDTCon->bVirtual, 1);
  FlowCommand cmd = flowrig::Cmd(kFlowCmdRunScreenEffect, 0, 0, {0, 0, 0});
  CommandContext ctx{*e.engine, e.rig.FirstChara(), nullptr, nullptr, cmd, e.slot};
  GetCharaCommand(kFlowCmdRunScreenEffect)(ctx);
  EXPECT_EQ(lpDTCon->bVirtual, 0);
  EXPECT_TRUE(p.Runner().Idle());
}

}  // namespace

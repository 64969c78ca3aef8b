// Character effect runners, the screen effect runner, and each screen
// effect on a patterned software frame (every pixel names its position, so
// each check says where a pixel of the result must come from).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/report.h"
#include "flow/cmd_common.h"
#include "flow/effect_runners.h"
#include "flow/screen_effects.h"
#include "project/project_database.h"
#include "tests/flow/flow_exec_rig.h"
#include "tests/support/pattern_frame.h"
#include "tests/support/gfx_modes.h"
#include "tests/support/stage_engine_builder.h"
#include "tests/support/testkit.h"

namespace {

using patternframe::PatternAt;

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
    Prepare();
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
  // Ids outside the list: the checked access reports the index and closes
  // the program; entry 0 (no effect) runs meanwhile.
  for (int bad : {-1, 5, 32767}) {
    r.Start(bad, 0, 0);
    EXPECT_TRUE(r.Idle()) << bad;
    EXPECT_EQ(r.Step(), 1);
    EXPECT_EQ(testkit::ReportLines().back().rfind("err V[" + std::to_string(bad) + "] ( ", 0), 0u)
        << testkit::ReportLines().back();
  }
  EXPECT_EQ(g_bQuit, 1);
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
  r.Publish(st);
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

TEST(CharaEffectRunner, EachPassOfALoopStartsAfresh) {
  EngineFx e;
  Chara& c = e.rig.FirstChara();
  // A blink turning every 4 frames over a 7-frame pass, looped: each pass
  // starts hidden (4 frames), then shows 3; back and forth the same.
  const int blink = e.fx.Chara(6, 1, 4);
  for (int mode : {0, 2}) {
    e.engine->StartCharaEffect(c, blink, mode, 1);
    std::string seen;
    for (int i = 0; i < 21; ++i) {
      seen += c.m_Effect.toggle ? '#' : '-';
      e.rig.scene->AdvanceCharaEffect(c, 0);
    }
    EXPECT_EQ(seen, "----###----###----###") << mode;
  }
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
    gap = patternframe::Take(&BackBuffer).At(0, 0);
    Hero& h = e.rig.hero();
    h.UpdateHitRect();
    cx = h.ScreenCentreX();
    cy = h.ScreenCentreY();
  }
  ScreenEffectPlayer& P() { return e.engine->ScreenEffects(); }
  // One frame of the running effect drawn over the pattern (paused unless advance).
  patternframe::Snapshot Draw(int advance) {
    EXPECT_TRUE(patternframe::FillPattern(&BackBuffer));
    P().Run(advance ? 0 : 1);
    return patternframe::Take(&BackBuffer);
  }
  // Starts an effect, lets it advance `before` frames, then draws one frame
  // of it over the pattern (paused unless advance).
  patternframe::Snapshot Frame(int id, int advance = 0, int before = 0) {
    P().Start(id, 0, 0);
    for (int i = 0; i < before; ++i) P().Run(0);
    return Draw(advance);
  }
  // How far the picture was moved sideways: from the first pixel of the
  // middle row that is not the gap (0 for a picture left as it was).
  int ShiftX(const patternframe::Snapshot& s) const {
    for (int x = 0; x < s.w; ++x)
      if (s.At(x, 240) != gap) return x - patternframe::PatternX(s.At(x, 240));
    return 9999;
  }
  // The pattern exactly as it was filled in: no effect drew.
  bool Untouched(const patternframe::Snapshot& s) const {
    if (s.w != 640 || s.h != 480) return false;
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x)
        if (s.At(x, y) != PatternAt(x, y)) return false;
    return true;
  }
  // The whole frame is the gap colour.
  bool AllGap(const patternframe::Snapshot& s) const {
    if (s.w != 640 || s.h != 480) return false;
    for (std::uint32_t v : s.px)
      if (v != gap) return false;
    return true;
  }
  // Every pixel is what f says (a pattern position, or the gap when f gives false).
  ::testing::AssertionResult Matches(const patternframe::Snapshot& s, const std::function<bool(int, int, int&, int&)>& f) {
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
  // A move that stays at (100, -50): its first advance puts it there (the
  // very first frame draws at 0, 0, where every move starts).
  auto s = f.Frame(f.e.fx.Screen(1, 10, 100, -50, 100, -50), 0, 1);
  EXPECT_TRUE(f.Matches(s, [](int x, int y, int& sx, int& sy) {
    sx = x - 100;
    sy = y + 50;
    return On(sx, sy);
  }));
  // 0 -> 640 in 1 s: the whole move lasts 61 frames, each drawing where
  // the one before put it: 0 twice, then 10, ..., the last at 629 (x = 640 /
  // 10 x the value after 59 steps of 1/6). The frame after it draws nothing.
  f.P().Start(f.e.fx.Screen(1, 10, 0, 0, 640, 0), 0, 0);
  std::vector<int> shifts;
  for (int i = 0; i < 61; ++i) shifts.push_back(f.ShiftX(f.Draw(1)));
  EXPECT_EQ(shifts[0], 0);
  EXPECT_EQ(shifts[1], 0);
  EXPECT_EQ(shifts[2], 10);
  EXPECT_EQ(shifts[60], 629);
  EXPECT_TRUE(std::is_sorted(shifts.begin(), shifts.end()));
  EXPECT_TRUE(f.Untouched(f.Draw(1)));
}

TEST(ScreenEffects, VibrationSpeedBoundAndTruncatedOffset) {
  FrameFx f;
  // Amplitude 4, 4 times in 1 s: 4 x 4 x 4 / 60 = 1.0667 pixels per frame,
  // held at the bound and then going back; drawn at the offset truncated
  // toward 0 (so -0.27 draws at 0 and -2.4 at -2). A paused frame draws
  // without advancing.
  f.P().Start(f.e.fx.Screen(2, 10, 4, 4), 0, 0);
  std::vector<int> shifts;
  shifts.push_back(f.ShiftX(f.Draw(1)));
  shifts.push_back(f.ShiftX(f.Draw(0)));
  shifts.push_back(f.ShiftX(f.Draw(0)));
  for (int i = 0; i < 12; ++i) shifts.push_back(f.ShiftX(f.Draw(1)));
  const std::vector<int> expect = {0, 1, 1, 1, 2, 3, 4, 2, 1, 0, 0, -1, -2, -3, -4};
  EXPECT_EQ(shifts, expect);
  // Vertically the rest of the screen is the gap: 10 frames in the offset
  // is -2.4, drawn 2 rows up.
  auto s = f.Frame(f.e.fx.Screen(3, 10, 4, 4), 0, 10);
  EXPECT_TRUE(f.Matches(s, [](int x, int y, int& sx, int& sy) {
    sx = x;
    sy = y + 2;
    return On(sx, sy);
  }));
}

// Starting an effect that draws nothing: kind 0 leaves the picture alone
// frame after frame, past its run time; ids outside the list run entry 0,
// nothing (a running effect stops), and close the program; so does id 0.
TEST(ScreenEffects, KindZeroBadIdsAndNoneDrawNothing) {
  FrameFx f;
  const int none = f.e.fx.Screen(0, 10);
  f.P().Start(none, 0, 0);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(f.Untouched(f.Draw(1))) << i;
  const int halfTurn = f.e.fx.Screen(9, 10, 180, 180);
  for (int bad : {-1, 99, 32767, 0}) {
    f.P().Start(halfTurn, 0, 0);
    ASSERT_FALSE(f.Untouched(f.Draw(0))) << bad;
    f.P().Start(bad, 0, 0);
    EXPECT_TRUE(f.Untouched(f.Draw(1))) << bad;
  }
  // An id outside the list is a data error: reported, and the program closes.
  EXPECT_EQ(testkit::ReportLines().back().rfind("err V[32767] ( ", 0), 0u) << testkit::ReportLines().back();
  EXPECT_EQ(g_bQuit, 1);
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
  // The phase moves on one degree a frame and comes round after 360: frame
  // 360 draws as frame 0, frame 361 as frame 1.
  f.P().Start(f.e.fx.Screen(6, 100, 12, 12, 4, 1), 0, 0);
  std::vector<patternframe::Snapshot> frames;
  for (int i = 0; i < 362; ++i) {
    auto frame = f.Draw(1);
    if (i == 0 || i == 1 || i >= 360) frames.push_back(std::move(frame));
  }
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_NE(frames[0].px, frames[1].px);
  EXPECT_EQ(frames[2].px, frames[0].px);
  EXPECT_EQ(frames[3].px, frames[1].px);
  // With an amplitude, rows move sideways by at most that much.
  s = f.Frame(f.e.fx.Screen(6, 10, 12, 12, 4, 1));
  int moved = 0;
  for (int y = 0; y < 480; ++y) {
    const std::uint32_t v = s.At(320, y);
    ASSERT_NE(v, f.gap);
    EXPECT_EQ(patternframe::PatternY(v), y);
    EXPECT_LE(std::abs(patternframe::PatternX(v) - 320), 12);
    moved += patternframe::PatternX(v) != 320;
  }
  EXPECT_GT(moved, 100);
}

TEST(ScreenEffects, BlinkFlipsEveryIntervalWithoutMovingThePicture) {
  FrameFx f;
  // Every 3 frames the stage picture goes (covered by the background: the
  // gap colour on this stage without background layers) or comes back as it was.
  f.P().Start(f.e.fx.Screen(8, 10, 3), 0, 0);
  std::string seen;
  for (int i = 0; i < 10; ++i) {
    const auto s = f.Draw(1);
    seen += f.AllGap(s) ? 'B' : f.Untouched(s) ? 'P' : '?';
  }
  EXPECT_EQ(seen, "BBBPPPBBBP");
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
      ASSERT_EQ(patternframe::PatternX(v) / 8, bx);
      ASSERT_EQ(patternframe::PatternY(v) / 8, by);
      for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) ASSERT_EQ(s.At(bx * 8 + i, by * 8 + j), v);
    }
}

// --- On the fixed-function back-end ----------------------------------------------------

// The drawing layer draws into its virtual back buffer exactly while an
// effect runs (kind 0 aside: it switches the buffer off at its first frame),
// which tells when an effect ends.
struct LayerFx {
  testkit::ScratchDir dir;
  gfxtest::GfxSession gfx{gfxtest::Mode::D3D32};
  EngineFx e;
  LayerFx() {
    EXPECT_TRUE(gfx.Ok());
    EXPECT_NE(lpDTCon, nullptr);
  }
  ScreenEffectPlayer& P() { return e.engine->ScreenEffects(); }
  bool Running() const { return lpDTCon && lpDTCon->bVirtual; }
  // Starts an effect and runs frames until it ends: the frames it took
  // (0: it never started; -1: still running after limit frames).
  int Lifetime(int id, int mode = 0, int loop = 0, int limit = 5000) {
    P().Start(id, mode, loop);
    if (!Running()) return 0;
    for (int i = 1; i <= limit; ++i) {
      P().Run(0);
      if (!Running()) return i;
    }
    return -1;
  }
};

TEST(ScreenEffects, HowLongEffectsLast) {
  LayerFx f;
  auto& fx = f.e.fx;
  // Frames of 1/6 of a tenth: 1 s is 60 steps and the frame that passes the end.
  EXPECT_EQ(f.Lifetime(fx.Screen(2, 10, 4, 4)), 61);       // vibration
  EXPECT_EQ(f.Lifetime(fx.Screen(1, 10, 0, 0, 640, 0)), 61);  // move
  // Mode 2 of a rotation 0 -> 6 in a tenth: forward and back, then done;
  // looping it never ends.
  EXPECT_EQ(f.Lifetime(fx.Screen(9, 1, 0, 6), 2), 14);
  EXPECT_EQ(f.Lifetime(fx.Screen(9, 1, 0, 6), 2, 1, 100), -1);
  // Ids outside the list run nothing, nor does id 0; kinds outside the table
  // end at their first frame.
  for (int bad : {-1, 99, 32767, 0}) EXPECT_EQ(f.Lifetime(bad), 0) << bad;
  EXPECT_EQ(f.Lifetime(fx.Screen(14, 10)), 1);
  EXPECT_EQ(f.Lifetime(fx.Screen(15, 10)), 1);
}

TEST(ScreenEffects, TheStageDrawRunsItOncePerFrame) {
  LayerFx f;
  f.P().Start(f.e.fx.Screen(9, 10, 0, 60), 0, 0);
  ASSERT_TRUE(f.Running());
  // A frozen picture (a wait, the pause) draws it without advancing.
  for (int i = 0; i < 70; ++i) f.e.rig.scene->Draw(1, 1, 0, 0);
  EXPECT_TRUE(f.Running());
  // Each playing frame advances it once: 0 -> 60 degrees in 1 s takes 61 frames.
  int frames = 0;
  while (f.Running() && frames < 1000) {
    f.e.rig.scene->Draw(1, 0, 0, 0);
    ++frames;
  }
  EXPECT_EQ(frames, 61);
}

// A flow of trigger 25 starts a screen effect during the set-up. The set-up
// leaves the virtual back buffer at its end; the stage's next draw takes it
// back while the effect runs, and the effect goes on to its end.
TEST(ScreenEffects, TheSetUpLeavesTheVirtualBackBufferAndTheDrawTakesItBack) {
  LayerFx f;
  const int id = f.e.fx.Screen(9, 10, 0, 60);
  StageRecord& st = f.e.rig.stage;
  st.m_vecPlacedCharas.At(st.FindHeroIndex()).m_vecFlows.push_back(
      flowrig::Def(25, {flowrig::Cmd(kFlowCmdRunScreenEffect, 0, 1, {id, 0, 0})}));
  ASSERT_TRUE(f.e.rig.Start());
  EXPECT_FALSE(f.Running());
  f.e.rig.scene->Draw(1, 0, 0, 0);
  EXPECT_TRUE(f.Running());
  int frames = 1;
  while (f.Running() && frames < 1000) {
    f.e.rig.scene->Draw(1, 0, 0, 0);
    ++frames;
  }
  EXPECT_EQ(frames, 61);
}

// Hostile records draw or end without hanging, in software and on the
// fixed-function back-end; run times of 0 end at the first frame (after
// which a frame draws nothing).
TEST(ScreenEffects, HostileParametersDrawOrEndWithoutHanging) {
  const int values[] = {-1, INT32_MIN, INT32_MAX};
  auto each = [&](EffectLists& fx, ScreenEffectPlayer& p, const std::function<void(int kind)>& ended) {
    for (int kind = 0; kind <= 15; ++kind)
      for (int v : values)
        for (int tenths : {0, INT32_MAX}) {
          const int id = fx.Screen(kind, tenths, v, -v, v, v);
          p.Start(id, 2, 1);
          for (int i = 0; i < 2; ++i) p.Run(i);
          if (tenths == 0 && kind != 0) ended(kind);
        }
    p.Start(0, 0, 0);
  };
  {
    FrameFx f;
    each(f.e.fx, f.P(), [&](int kind) { EXPECT_TRUE(f.Untouched(f.Draw(1))) << kind; });
  }
  {
    LayerFx f;
    each(f.e.fx, f.P(), [&](int kind) { EXPECT_FALSE(f.Running()) << kind; });
  }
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
  while (lpDTCon->bVirtual && frames < 100) {
    p.Run(0);
    ++frames;
  }
  // On for the 7 frames of a tenth, off when it ends.
  EXPECT_EQ(frames, 7);
  EXPECT_EQ(lpDTCon->bVirtual, 0);
  // Kind 0 switches it off at its first frame.
  p.Start(e.fx.Screen(0, 10), 0, 0);
  EXPECT_EQ(lpDTCon->bVirtual, 1);
  p.Run(0);
  EXPECT_EQ(lpDTCon->bVirtual, 0);
  // Starting none switches it off.
  p.Start(e.fx.Screen(9, 10, 0, 90), 0, 0);
  EXPECT_EQ(lpDTCon->bVirtual, 1);
  FlowCommand cmd = flowrig::Cmd(kFlowCmdRunScreenEffect, 0, 0, {0, 0, 0});
  CommandContext ctx{*e.engine, e.rig.FirstChara(), nullptr, nullptr, cmd, e.slot};
  GetCharaCommand(kFlowCmdRunScreenEffect)(ctx);
  EXPECT_EQ(lpDTCon->bVirtual, 0);
}

}  // namespace

// Colours and character effects through the running player (headless,
// the last frame dumped): the screen colour of the fixed-function back-end
// by its strength; the invincible flash under the distorting draw modes;
// the darkness of a sight shown from the first frame and a sight taken
// away by a flow; the options' 8-bit colour from the start; each pass of a
// looped blink starting hidden; an 8-bit screen colour kept after its blink
// under the palette animation, and that animation started again with each
// stage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <tuple>
#include <map>
#include <set>

#include "project/effect_records.h"
#include "project/user_options.h"
#include "tests/support/demo_stage_plays.h"
#include "tests/support/drawing_project.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/stage_trace.h"
#include "tests/support/testkit.h"
#include "tools/make_demo_project/demo_palette.h"

namespace fs = std::filesystem;
using namespace demostage;
using namespace roomproject;
using e2e::FrameDumpRun;
using e2e::PixelsOfColour;
using e2e::ReadStageTrace;
using e2e::RunAllClean;
using e2e::StageTrace;
using e2e::TraceFrame;
using e2e::WholeFrameOf;

namespace {

const char* kD3D32 = "Direct3D=1\nWindowMode=1\nShowFps=0\nExit\n";
const char* kDD32 = "Direct3D=0\nWindowMode=1\nShowFps=0\nExit\n";

constexpr const char* kDrawStage = "data/levx/draw.levx";

}  // namespace

// A stage with no background layer (palette colour 16, 0x009000, behind
// everything) whose hero turns the screen red at once with the given
// strength. The level is 255 - strength x 2.55: the tint keeps level / 255
// of each pixel and multiplies the rest by the colour (red takes the green
// away). Strength 0 leaves the screen as it is, 100 leaves black.
TEST(Drawing, TheScreenColourOfDirect3DGrowsWithItsStrength) {
  const int strengths[] = {0, 20, 50, 100};
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (int s : strengths) {
    roots.push_back(dir / ("strength" + std::to_string(s)));
    drawtest::DrawingOptions o;
    o.editStage = [s](StageRecord& st) {
      st.m_vecLayers.clear();
      HeroOf(st).m_vecFlows.push_back(
          Flow(kTrigAlways, {Cmd(kScreenColor, {255, 0, 0, s, 0, 0, 0, 0}), EndThisFlow()}));
    };
    drawtest::WriteDrawingProject(roots.back(), kD3D32, o);
    runs.push_back(FrameDumpRun(roots.back(), 40, {kDrawStage}));
  }
  RunAllClean(roots, runs);
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const int s = strengths[i];
    const e2e::Frame f = WholeFrameOf(roots[i]);
    const int level = static_cast<int>(255 - s * 2.55);
    const int green = static_cast<int>(std::lround(0x90 * level / 255.0));
    // An empty part of the stage, away from every block and character.
    for (const auto& [x, y] : {std::pair{320, 240}, std::pair{600, 300}}) {
      const std::uint32_t p = f.At(x, y);
      EXPECT_EQ(p & 0xFF00FFu, 0u) << "strength " << s << " at " << x << "," << y << ": " << std::hex << p;
      EXPECT_NEAR(int((p >> 8) & 0xFF), green, 2)
          << "strength " << s << " at " << x << "," << y << ": " << std::hex << p;
    }
  }
}

// Direct3D, a stage whose background picture is black on the left and
// 0x009000 on the right; the hero starts a screen effect that leaves the picture where
// it is (a move from (0, 0) to (0, 0), looping) and turns the screen red.
// While the effect runs the colour is laid over the picture: at strength 50
// (level 127) about half of it, so black becomes about (128, 0, 0) and
// 0x009000 about 0x804700; at 100 the screen is red. Without the effect the
// picture is multiplied by the colour as before: red takes the green away.
TEST(Drawing, TheScreenColourOverAScreenEffectOfDirect3DIsLaidOverThePicture) {
  struct Case {
    const char* name;
    bool effect;
    int strength;
    std::uint32_t black, green;  // what the two halves show
  };
  const Case cases[] = {{"effect 50", true, 50, 0x800000, 0x804800},
                        {"effect 100", true, 100, 0xFF0000, 0xFF0000},
                        {"no effect 50", false, 50, 0x000000, 0x004800}};
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const Case& c : cases) {
    roots.push_back(dir / c.name);
    drawtest::DrawingOptions o;
    o.boxOverlay = false;
    o.editDatabase = [](ProjectDatabase& db) {
      db.m_vecScrEffect.resize(2);
      ScrEffect& e = db.m_vecScrEffect.At(1);
      e.m_nKind = 1;
      e.m_nParam = {100, 0, 0, 0, 0};
    };
    o.editStage = [c](StageRecord& st) {
      BackgroundLayer halves;
      halves.m_nFillColor = 0;
      halves.m_strPicture = "bmp\\Halves.bmp";
      st.m_vecLayers.clear();
      st.m_vecLayers.push_back(halves);
      std::vector<FlowCommand> commands;
      if (c.effect) commands.push_back(Cmd(31, {1, 0, 1}));
      commands.push_back(Cmd(kScreenColor, {255, 0, 0, c.strength, 0, 0, 0, 0}));
      commands.push_back(EndThisFlow());
      HeroOf(st).m_vecFlows.push_back(Flow(kTrigAlways, commands));
    };
    const DatabaseSizes* previousSizes = &GetDatabaseSizes();
    testkit::StubDatabaseSizes sizes;
    sizes.screenEffect = 2;
    SetDatabaseSizes(&sizes);
    drawtest::WriteDrawingProject(roots.back(), kD3D32, o);
    SetDatabaseSizes(previousSizes);
    drawtest::Write(roots.back() / "bmp" / "Halves.bmp",
                    drawtest::Bmp24(640, 480, [](int x, int) { return x < 320 ? 0x000000u : 0x009000u; }));
    runs.push_back(FrameDumpRun(roots.back(), 40, {kDrawStage}));
  }
  RunAllClean(roots, runs);
  auto near = [](std::uint32_t a, std::uint32_t b) {
    for (int k = 0; k <= 16; k += 8)
      if (std::abs(int((a >> k) & 0xFF) - int((b >> k) & 0xFF)) > 2) return false;
    return true;
  };
  for (std::size_t i = 0; i < roots.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const e2e::Frame f = WholeFrameOf(roots[i]);
    // Empty parts of the stage, away from every block and character.
    for (const auto& [x, y, expected] : {std::tuple{200, 240, cases[i].black}, std::tuple{600, 300, cases[i].green}})
      EXPECT_TRUE(near(f.At(x, y), expected)) << x << "," << y << ": " << std::hex << f.At(x, y) << " not about "
                                              << expected;
  }
}

// 8-bit DirectDraw, a stage with no background layer (palette colour 16,
// 0x009000) whose hero blinks the screen once to red at strength 100 over
// 1/10 s: the blink ends on the full colour and the palette keeps it. With
// the project's palette animation on, its steps set only the entries they
// turn (208 to 239): the screen stays red as with the animation off.
TEST(Drawing, AnEightBitScreenColourStaysAfterItsBlinkUnderThePaletteAnimation) {
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (bool animated : {false, true}) {
    roots.push_back(dir / (animated ? "animated" : "still"));
    drawtest::DrawingOptions o;
    o.boxOverlay = false;
    o.colourAnim8 = animated;
    o.editStage = [](StageRecord& st) {
      st.m_vecLayers.clear();
      HeroOf(st).m_vecFlows.push_back(
          Flow(kTrigAlways, {Cmd(kScreenColor, {255, 0, 0, 100, 0, 1, 1, 1}), EndThisFlow()}));
    };
    drawtest::WriteDrawingProject(roots.back(), "Direct3D=0\nWindowMode=0\nBpp=8\nShowFps=0\nExit\n", o);
    runs.push_back(FrameDumpRun(roots.back(), 60, {kDrawStage}));
  }
  RunAllClean(roots, runs);
  for (const fs::path& root : roots) {
    SCOPED_TRACE(root.filename().string());
    const e2e::Frame f = WholeFrameOf(root);
    // Empty parts of the stage, away from every block and character.
    for (const auto& [x, y] : {std::pair{320, 240}, std::pair{600, 300}})
      EXPECT_EQ(f.At(x, y) & 0xFFFFFFu, 0xFF0000u) << x << "," << y << ": " << std::hex << f.At(x, y);
  }
}

// 8-bit DirectDraw with the project's palette animation on: the title turns
// the groups of entries 208 to 239 in the palette on screen, one place
// every sixth frame. The stage's set-up and its fade-in start again from
// the palette picture's colours, so the stage looks the same whether the
// title was shown six frames longer or not (the sixth-frame count goes on
// across scenes): the frames of two runs, the second pressing every key six
// frames later, are equal on the stage, where the hero's boxes are drawn in
// entries of those groups.
TEST(Drawing, TheEightBitPaletteAnimationStartsAgainWithTheStage) {
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (int delay : {0, 6}) {
    roots.push_back(dir / ("title longer by " + std::to_string(delay)));
    const fs::path& root = roots.back();
    WriteProject(root, {{1, "Glow-1.levx"}}, "Direct3D=0\nWindowMode=0\nBpp=8\nShowFps=0\nExit\n");
    e2e::ChangeSystemData(root, [](SystemData& s) { s.m_bColourAnim8 = 1; });
    StageRecord st = QuietRoom(20, 5);
    // The body framed in entry 212, box A filled in entry 220.
    const int modes[4] = {2, 1, 0, 0}, colours[4] = {1, 3, 0, 0};
    for (int i = 0; i < 4; ++i) {
      st.m_nBoxOverlayMode[i] = modes[i];
      st.m_nBoxOverlayColor[i] = colours[i];
    }
    SaveStage(root, st, "data\\levx\\Glow-1.levx_001");
    e2e::KeyPlan keys;
    keys.At(60 + delay).Press("Z", 40).Press("Z");
    keys.At(200 + delay).Press("RIGHT").Press("Z").Press("UP").Press("Z");
    runs.push_back(FrameDumpRun(root, 420 + delay, {}, keys.Text()));
  }
  RunAllClean(roots, runs);
  const e2e::Frame a = WholeFrameOf(roots[0]), b = WholeFrameOf(roots[1]);
  ASSERT_EQ(e2e::Setups(roots[0]).size(), 1u) << "the stage was not played";
  // Box A shows, in one of the four colours of its group (blue 0, 85, 170, 255).
  int boxA = 0;
  for (int blue : {0, 85, 170, 255}) boxA += PixelsOfColour(a, 0xD8FC00u | std::uint32_t(blue));
  EXPECT_GT(boxA, 100);
  EXPECT_EQ(e2e::DifferingPixels(a, b), 0);
}

// An enemy the hero hit stays invincible, flashing with animated colour 3
// (the project's switch on). Its flow runs a character effect whose value
// leaves the picture as it is: a burst of 0 pixels, an enlargement to 32
// (the drawn size) and a mosaic of 1 pixel. Each flashes exactly as the
// plain frame does on the same frame, and the flash does show.
TEST(Drawing, AnInvincibleCharacterFlashesUnderADistortingEffect) {
  struct Mode {
    const char* name;
    int kind, value;  // 0: no effect
    bool flash;
  };
  const Mode modes[] = {{"plain", 0, 0, true},
                        {"unflashed", 0, 0, false},
                        {"burst", 1, 0, true},
                        {"enlarge", 11, 32, true},
                        {"mosaic", 15, 1, true}};
  testkit::ScratchDir dir;
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const Mode& m : modes) {
    roots.push_back(dir / m.name);
    drawtest::DrawingOptions o;
    o.boxOverlay = false;
    o.invincibleTint = 3;
    o.compat287 = m.flash;
    if (m.kind) {
      o.editDatabase = [m](ProjectDatabase& db) {
        db.m_vecCharaEffect.resize(2);
        CharaEffect& e = db.m_vecCharaEffect.At(1);
        e.m_nKind = m.kind;
        e.m_nParam = {10, m.value, m.value, 0, 0};
      };
      o.editStage = [](StageRecord& st) {
        // The enemy on the hero's cell: the effect (looped), then the flow ends.
        CharaDef& enemy = st.m_vecPlacedCharas.At(1);
        enemy.m_vecFlows.push_back(Flow(kTrigAlways, {Cmd(30, {1, 0, 1}), EndThisFlow()}));
      };
    }
    // The stage writer checks effect numbers against the database's list.
    const DatabaseSizes* previousSizes = &GetDatabaseSizes();
    testkit::StubDatabaseSizes sizes;
    sizes.charaEffect = 2;
    SetDatabaseSizes(&sizes);
    drawtest::WriteDrawingProject(roots.back(), kD3D32, o);
    SetDatabaseSizes(previousSizes);
    runs.push_back(FrameDumpRun(roots.back(), 90, {kDrawStage}));
  }
  RunAllClean(roots, runs);
  std::vector<e2e::Frame> frames;
  for (const fs::path& r : roots) frames.push_back(WholeFrameOf(r));
  // The enemy's cell (2, 13) on the screen.
  auto redSum = [](const e2e::Frame& f) {
    long long sum = 0;
    for (int y = 416; y < 448; ++y)
      for (int x = 64; x < 96; ++x) sum += (f.At(x, y) >> 16) & 0xFF;
    return sum;
  };
  ASSERT_GT(redSum(frames[0]), redSum(frames[1])) << "the plain frame does not flash";
  for (std::size_t k = 2; k < frames.size(); ++k) {
    SCOPED_TRACE(modes[k].name);
    EXPECT_EQ(redSum(frames[k]), redSum(frames[0]));
    int differing = 0;
    for (int y = 416; y < 448; ++y)
      for (int x = 64; x < 96; ++x) differing += frames[k].At(x, y) != frames[0].At(x, y);
    EXPECT_EQ(differing, 0) << "pixels unlike the plain flashing frame";
  }
}

// A hero with a round sight whose flow of trigger 25 opens a message that
// holds the game: while the message waits, before the first frame of play,
// the stage is already dark outside the sight.
TEST(Drawing, ADarkStageIsDarkWhileItsFirstMessageWaits) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "dark";
  drawtest::DrawingOptions o;
  o.sightShape = 1;
  o.sightSize = 4;
  o.boxOverlay = false;
  o.editStage = [](StageRecord& st) { HeroOf(st).m_vecFlows.push_back(Flow(kTrigBeforeStart, {KeyMessage()})); };
  drawtest::WriteDrawingProject(root, kDD32, o);
  RunAllClean({root}, {FrameDumpRun(root, 30, {kDrawStage})});
  // The dumped frame is one of the message's wait, before any frame of play.
  const auto traced = TraceLines(root / "stage.txt");
  int waited = 0;
  for (const auto& l : traced) {
    if (l.rfind("frame ", 0) == 0) break;
    waited += l.rfind("wait kind", 0) == 0;
  }
  EXPECT_GE(waited, 25) << "the message of trigger 25 did not hold the start";
  const e2e::Frame f = WholeFrameOf(root);
  const int background = PixelsOfColour(f, drawtest::MiniColour(73));
  const int dark = PixelsOfColour(f, drawtest::MiniColour(16));
  EXPECT_LT(background, 30000) << "the background shows outside the sight";
  EXPECT_GT(dark, 200000) << "the darkness does not cover the stage";
}

// A sight change darkens the view around the hero.
TEST(Drawing, ASightTakenAwayByAFlowDarkensTheViewAroundTheHero) {
  testkit::ScratchDir dir;
  std::vector<Play> plays;
  // The hero sees 6 half blocks around it; a flow takes its sight after a second.
  auto sight = [](bool change) {
    return [=](TestStage& s) {
      s.Hero().m_bySightShape = 1;
      s.Hero().m_bySightSize = 6;
      if (change) s.Hero().m_vecFlows.push_back(Flow(0, {Command(1, 10), SetOwnStatus(10, 0), Command(1, 100)}));
    };
  };
  plays.push_back({"sight-kept", sight(false), "", 150});
  plays.push_back({"sight-gone", sight(true), "", 150});
  RunPlays(dir, plays);
  std::map<std::string, std::vector<TraceFrame>> trace;
  for (const Play& p : plays) trace[p.name] = ReadStageTrace(p.root / "trace.txt").frames;
  auto colours = [&](const char* name) {
    e2e::Frame frame;
    EXPECT_TRUE(e2e::LoadFrame(dir / name / "last.bmp", frame));
    // The hero's cell and the 32 pixels around it.
    const TraceFrame& f = trace[name].back();
    std::set<std::uint32_t> c;
    for (int y = std::max(0, f.heroTop - 32); y < std::min(480, f.heroTop + 64); ++y)
      for (int x = std::max(0, f.heroLeft - 32); x < std::min(640, f.heroLeft + 64); ++x) c.insert(frame.At(x, y));
    return c.size();
  };
  EXPECT_GT(colours("sight-kept"), 2u);
  EXPECT_EQ(colours("sight-gone"), 1u);
}

// Full screen at 8 bits: the options' colour turns the palette from the
// first frame on; without its table the game starts with the plain palette
// and a report line.
TEST(Drawing, TheOptionsEightBitColourShowsFromTheStart) {
  testkit::ScratchDir dir;
  struct Copy {
    const char* name;
    int colour;
    bool table;
  } copies[] = {{"plain", 0, true}, {"colour3", 3, true}, {"colour3_missing", 3, false}};
  std::vector<e2e::Run> runs;
  for (const Copy& c : copies) {
    const fs::path root = dir / c.name;
    e2e::CopyDemo(root);
    e2e::AddIniLines(root, "Direct3D=0\nWindowMode=0\nBpp=8\n");
    ASSERT_TRUE(fs::exists(root / "bmp/hbt/hbt03.dat"));
    if (!c.table) fs::remove(root / "bmp/hbt/hbt03.dat");
    fs::create_directories(root / "user_data");
    e2e::AtDemoRoot(root, [&] {
      UserOptions options;
      options.m_nColour = c.colour;
      ASSERT_TRUE(options.Save(kOptionPath));
    });
    runs.push_back(e2e::DemoRun(root, "", 120));
  }
  const auto results = e2e::RunAll(runs, 3);
  for (std::size_t i = 0; i < runs.size(); ++i) e2e::ExpectCleanScriptedRun(dir / copies[i].name, results[i]);
  const auto plain = testkit::ReadFile(dir / "plain/last.bmp");
  EXPECT_FALSE(plain.empty());
  EXPECT_FALSE(plain == testkit::ReadFile(dir / "colour3/last.bmp")) << "colour 3 shows the plain palette";
  EXPECT_TRUE(plain == testkit::ReadFile(dir / "colour3_missing/last.bmp"));
  EXPECT_TRUE(e2e::ReportHas(dir / "colour3_missing", "bmp\\hbt\\hbt03.dat の読み込みに失敗！"));
  EXPECT_FALSE(e2e::ReportHas(dir / "colour3", "hbt03.dat の読み込みに失敗"));
}

// Each pass of a looping blink starts hidden: the blink turning every 4
// frames over 7-frame passes hides 4 frames and shows 3, pass after pass.
// Each run ends on another frame and dumps it.
TEST(Drawing, ALoopedBlinkStartsEachPassHidden) {
  testkit::ScratchDir dir;
  std::vector<Play> plays;
  constexpr int kFirst = 20, kLast = 40;
  for (int f = kFirst; f <= kLast; ++f)
    plays.push_back({"blink" + std::to_string(f),
                     [](TestStage& s) {
                       CharaDef& g = s.Chara(demo::kPalWalker, 10, 11, true);
                       g.m_sAppearEffect = kQuickBlink;
                       g.m_byAppearEffectOption = 0;
                       g.m_byAppearEffectMode = 1;
                     },
                     "", f});
  RunPlays(dir, plays, AddQuickBlink);
  std::string seen;  // per frame: '-' hidden, '#' shown
  for (const Play& p : plays) {
    const StageTrace t = ReadStageTrace(p.root / "trace.txt");
    ASSERT_FALSE(t.frames.empty()) << p.name;
    seen += Drawn(p.root, t.frames.back(), 1, demo::kGfxWalker) ? '#' : '-';
  }
  // Cut into its runs: hidden runs of 4, shown runs of 3 (the first and last
  // may be cut short by the window).
  std::vector<std::pair<char, int>> runs;
  for (char c : seen) {
    if (runs.empty() || runs.back().first != c) runs.push_back({c, 0});
    ++runs.back().second;
  }
  ASSERT_GE(runs.size(), 4u) << seen;
  for (std::size_t i = 1; i + 1 < runs.size(); ++i)
    EXPECT_EQ(runs[i].second, runs[i].first == '-' ? 4 : 3) << "frames " << kFirst << " to " << kLast << ": " << seen;
}

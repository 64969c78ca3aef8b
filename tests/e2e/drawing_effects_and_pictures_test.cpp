// Effects and stage pictures through the running player (headless test play
// of a stage file, the last frame dumped): the screen wave moves each row by
// the shift its formula gives for the amplitude with its fraction; a
// character's circle is cut in spans of its roughness, and one facing right
// draws alike in both back-ends; a sheet's last partial column is drawn as
// far as it goes; and every sword and effect surface that cannot be made
// writes its line to the report (the effects' reserved entry loads none).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "platform/fs.h"
#include "project/effect_records.h"
#include "project/project_database.h"
#include "tests/support/drawing_project.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/shell_process.h"
#include "tests/support/testkit.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;
const char* const kDD32 = "Direct3D=0\nWindowMode=1\nBpp=32\nShowFps=0\nExit\n";

// The drawing checks' project (its sheets and pictures) with database
// changes, and the stage "data\levx\fx.levx_001".
void WriteProject(const fs::path& root, const std::function<void(ProjectDatabase&)>& db, const StageRecord& stage) {
  drawtest::DrawingOptions o;
  o.editDatabase = db;
  drawtest::WriteDrawingProject(root, kDD32, o);
  roomproject::SaveStage(root, stage, "data\\levx\\fx.levx_001");
}

// A headless run of the stage for `frames` frames, its last frame dumped to
// root/frame.bmp and its stage trace written to root/stage.txt.
e2e::Run DumpRun(const fs::path& root, int frames) {
  return e2e::TracedRun(kPlayer, root, "", frames, {"--dump-frame", (root / "frame.bmp").string(), "data/levx/fx.levx"},
                        {"MORVANE_STAGE_TRACE=" + (root / "stage.txt").string()});
}

// Runs every job and loads the dumped frames (in job order).
std::vector<e2e::Frame> RunAndLoad(const std::vector<fs::path>& roots, const std::vector<e2e::Run>& runs) {
  const auto results = e2e::RunAll(runs, 4);
  std::vector<e2e::Frame> frames(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    e2e::ExpectCleanRun(roots[i], results[i]);
    EXPECT_TRUE(e2e::LoadFrame(roots[i] / "frame.bmp", frames[i])) << roots[i];
  }
  return frames;
}

// The last frame's screen rectangle (left, top) of each placed character, by
// id, from the stage trace.
std::map<int, std::pair<int, int>> CharaScreens(const fs::path& trace) {
  std::map<int, std::pair<int, int>> out;
  for (const std::string& line : roomproject::TraceLines(trace)) {
    std::istringstream in(line);
    std::string word;
    int id = 0;
    if (!(in >> word) || word != "chara" || !(in >> id)) continue;
    while (in >> word)
      if (word == "screen") in >> out[id].first >> out[id].second;
  }
  return out;
}

// A room of one screen with its hero hidden (a still picture: only the
// effect changes it from frame to frame).
StageRecord StillRoom() {
  StageRecord st = roomproject::Room(20, 2);
  st.m_nStartCaption1 = st.m_nStartCaption2 = 0;
  st.m_nShowStatus = 0;
  roomproject::HeroOf(st).m_byTransparent = 1;
  return st;
}

// A flow that starts at once, runs one command and ends for good.
FlowDef OnceFlow(const FlowCommand& c) { return roomproject::Flow(roomproject::kTrigAlways, {c, roomproject::EndThisFlow()}); }

// ---- the screen wave ----------------------------------------------------------

// A picture whose every row differs from itself moved sideways.
int StripePixel(int x, int y) { return 1 + (x + 3 * y) % 251; }

// The wave on rows: 4 waves, roughness 1 (a row a band), the amplitude from
// 2 to 5 in a tenth (0.5 a frame), looped.
constexpr int kWaves = 4, kWaveFrom = 2, kWaveTo = 5;

// Each row's sideways shift as the screen's row wave gives it for amplitude
// a and phase p in degrees: the step over the screen's 480 rows is 360 / 480
// degrees, accumulated row by row, and a row moves by the whole number of
// a x sin(k (p + s)) + 0.5, k = waves x pi / 180, with the graphics
// layer's pi of 14 decimals (a shift that lands on a whole number tells them apart).
std::vector<int> RowShifts(double a, int p) {
  const double k = kWaves * 3.14159265358979 / 180;
  const double step = 360.0 / 480;
  double s = 0;
  std::vector<int> out(480);
  for (int j = 0; j < 480; ++j) {
    s += step;
    out[std::size_t(j)] = static_cast<int>(std::trunc(a * std::sin(k * (p + s)) + 0.5));
  }
  return out;
}

// The still picture with its rows moved; what a row leaves uncovered is the
// gap colour (palette colour 16).
e2e::Frame Waved(const e2e::Frame& still, const std::vector<int>& shifts) {
  e2e::Frame f = still;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const int from = x - shifts[std::size_t(y)];
      f.pixels[std::size_t(y) * 640 + x] = from >= 0 && from < 640 ? still.At(from, y) : drawtest::MiniColour(16);
    }
  return f;
}

// Pixels that differ above the floor (a test play writes its notice over
// the floor row after the effects).
int Differences(const e2e::Frame& a, const e2e::Frame& b) {
  int n = 0;
  for (int y = 0; y < 448; ++y)
    for (int x = 0; x < 640; ++x) n += a.At(x, y) != b.At(x, y);
  return n;
}

// A screen wave whose amplitude runs from 2 to 5 by half a pixel a frame,
// looped: the looped run shows seven states in turn (amplitude 2 + i / 2 at
// phase i, for i = 0 .. 6, the phase starting again with each pass). Seven
// runs one frame apart dump one of each: each frame is the still picture
// with every row moved by the formula's shift, the amplitude 3.5 and the
// other halves included (whole amplitudes would draw 3 until 4).
TEST(Drawing, AScreenWaveMovesEachRowByItsFractionalAmplitude) {
  testkit::ScratchDir dir;
  auto withWave = [](ProjectDatabase& db) {
    db.m_vecScrEffect.resize(2);
    ScrEffect& e = db.m_vecScrEffect.At(1);
    e.m_nKind = 6;
    e.m_nParam = {1, kWaveFrom, kWaveTo, kWaves, 1};
  };
  StageRecord still = StillRoom();
  BackgroundLayer back;
  back.m_strPicture = "bmp\\Stripes.bmp";
  still.m_vecLayers.push_back(back);
  StageRecord waving = still;
  roomproject::HeroOf(waving).m_vecFlows.push_back(OnceFlow(roomproject::Cmd(31, {1, 0, 1})));

  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (int i = 0; i < 8; ++i) {
    roots.push_back(dir / ("wave" + std::to_string(i)));
    WriteProject(roots.back(), withWave, i == 0 ? still : waving);
    drawtest::Write(roots.back() / "bmp" / "Stripes.bmp", drawtest::Bmp8(640, 480, StripePixel));
    runs.push_back(DumpRun(roots.back(), 60 + i));
  }
  const auto frames = RunAndLoad(roots, runs);
  const e2e::Frame& picture = frames[0];
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 480);

  std::set<int> shown;
  for (std::size_t r = 1; r < frames.size(); ++r) {
    ASSERT_EQ(frames[r].width, 640) << roots[r];
    int match = -1, fewest = 640 * 480;
    for (int i = 0; i < 7; ++i) {
      const int off = Differences(frames[r], Waved(picture, RowShifts(kWaveFrom + 0.5 * i, i)));
      if (off == 0) match = i;
      fewest = std::min(fewest, off);
    }
    EXPECT_GE(match, 0) << roots[r] << ": no state of the wave matches; the nearest is " << fewest
                        << " pixels off";
    shown.insert(match);
  }
  // Seven frames in a row show the seven states, amplitude 3.5 (state 3) among them.
  EXPECT_EQ(shown, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
  // The halves move rows that the whole amplitude below leaves where they are.
  EXPECT_NE(RowShifts(3.5, 3), RowShifts(3, 3));
}

// ---- the character circle -----------------------------------------------------

// The rows of a circle cut as the span blit cuts it: for each span its first
// row offset t (from the centre), its height k and its half width hw; the
// span covers columns -hw .. hw - 1 and rows t .. t + k - 1 around the
// centre. halfW and halfH bound what may show.
struct Span {
  int t, k, hw;
};
int HalfWidth(int r, int t) {
  if (t * t > r * r) return 0;
  const int hw = static_cast<int>(std::floor(std::sqrt(double(r * r - t * t))));
  return hw >= r ? r - 1 : hw;
}
std::vector<Span> CircleSpans(int r, int band, int halfH) {
  std::vector<Span> out;
  if (band == 1) {
    for (int t = r - 1; t >= -r; --t) {
      if (t >= halfH) continue;
      if (t < -halfH) break;
      out.push_back({t, 1, HalfWidth(r, t)});
    }
    return out;
  }
  for (int t = r - band; t >= -r; t -= band) {
    if (t >= halfH) continue;
    if (t + band <= -halfH) break;
    if (t + band > halfH) t = halfH - band;
    else if (t < -halfH) t = -halfH;
    out.push_back({t, band, HalfWidth(r, t + (band >> 1))});
  }
  return out;
}

// Two characters (32 x 32, scale 1) run the circle of radius 12, one with
// roughness 1 and one with roughness 4. Inside the spans each shows its
// plain frame (a run without the effects), around them the background.
TEST(Drawing, ACharacterCircleIsCutInSpansOfItsRoughness) {
  testkit::ScratchDir dir;
  constexpr int kRadius = 12;
  const int roughness[2] = {1, 4};
  auto withCircles = [&](ProjectDatabase& db) {
    db.m_vecCharaEffect.resize(3);
    for (int i = 0; i < 2; ++i) {
      CharaEffect& e = db.m_vecCharaEffect.At(i + 1);
      e.m_nKind = 10;
      e.m_nParam = {10, kRadius, kRadius, roughness[i], 0};  // start = end: the radius stays
    }
  };
  StageRecord plain = StillRoom();
  BackgroundLayer back;
  back.m_nFillColor = 1;
  back.m_nColor = 73;
  plain.m_vecLayers.push_back(back);
  for (int x : {6, 10}) {
    CharaDef c;
    c.m_sX = static_cast<std::int16_t>(x);
    c.m_sY = 13;
    c.m_sGraphic = 3;
    c.m_nHeldItem = -1;
    c.m_byKind = 2;
    plain.m_vecPlacedCharas.push_back(c);
  }
  StageRecord circled = plain;
  for (int i = 0; i < 2; ++i)
    circled.m_vecPlacedCharas.At(i + 1).m_vecFlows.push_back(OnceFlow(roomproject::Cmd(30, {i + 1, 0, 1})));

  const fs::path roots[2] = {dir / "plain", dir / "circled"};
  WriteProject(roots[0], withCircles, plain);
  WriteProject(roots[1], withCircles, circled);
  const auto frames = RunAndLoad({roots[0], roots[1]}, {DumpRun(roots[0], 40), DumpRun(roots[1], 40)});
  ASSERT_EQ(frames[0].width, 640);
  ASSERT_EQ(frames[1].width, 640);
  const auto screens = CharaScreens(roots[1] / "stage.txt");
  ASSERT_EQ(screens.size(), 2u);

  std::vector<std::set<std::pair<int, int>>> covered(2);
  int c = 0;
  for (const auto& [id, at] : screens) {
    SCOPED_TRACE("roughness " + std::to_string(roughness[c]));
    const int L = at.first, T = at.second, cx = L + 16, cy = T + 16;
    // The cell is transparent left of its body: the background shows there.
    const std::uint32_t background = frames[0].At(L + 1, T + 16);
    for (const Span& s : CircleSpans(kRadius, roughness[c], 16))
      for (int y = s.t; y < s.t + s.k; ++y)
        for (int x = -s.hw; x < s.hw; ++x) covered[std::size_t(c)].insert({cx + x, cy + y});
    int off = 0;
    for (int y = T; y < T + 32; ++y)
      for (int x = L; x < L + 32; ++x) {
        const bool in = covered[std::size_t(c)].count({x, y}) != 0;
        off += frames[1].At(x, y) != (in ? frames[0].At(x, y) : background);
      }
    EXPECT_EQ(off, 0) << "pixels off in the character's 32 x 32 at (" << L << ", " << T << ")";
    ++c;
  }
  // The two roughnesses cut different shapes.
  auto relative = [&](int i) {
    std::set<std::pair<int, int>> out;
    const auto& at = std::next(screens.begin(), i)->second;
    for (const auto& p : covered[std::size_t(i)]) out.insert({p.first - at.first, p.second - at.second});
    return out;
  };
  EXPECT_NE(relative(0), relative(1));
}

// A character facing right in a circle (radius 12, so its spans cut into
// the cell) draws the same pixels under both back-ends: the right-facing
// cell as the mirrored sheet holds it, not mirrored a second time within
// the cell by the fixed-function back-end.
TEST(Drawing, ARightFacingCharacterCircleDrawsAlikeInBothBackEnds) {
  testkit::ScratchDir dir;
  auto withCircle = [](ProjectDatabase& db) {
    db.m_vecCharaEffect.resize(2);
    db.m_vecCharaEffect.At(1).m_nKind = 10;
    db.m_vecCharaEffect.At(1).m_nParam = {10, 12, 12, 1, 0};  // start = end: the radius stays
  };
  StageRecord stage = StillRoom();
  CharaDef c;
  c.m_sX = 8;
  c.m_sY = 13;
  c.m_sGraphic = 3;
  c.m_byDir = 1;  // facing right
  c.m_nHeldItem = -1;
  c.m_byKind = 2;
  c.m_vecFlows.push_back(OnceFlow(roomproject::Cmd(30, {1, 0, 1})));
  stage.m_vecPlacedCharas.push_back(c);
  const std::pair<const char*, const char*> modes[] = {
      {"dd32", kDD32}, {"d3d32", "Direct3D=1\nWindowMode=1\nBpp=32\nShowFps=0\nExit\n"}};
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const auto& [name, ini] : modes) {
    const fs::path root = dir / name;
    drawtest::DrawingOptions o;
    o.editDatabase = withCircle;
    drawtest::WriteDrawingProject(root, ini, o);
    roomproject::SaveStage(root, stage, "data\\levx\\fx.levx_001");
    roots.push_back(root);
    runs.push_back(DumpRun(root, 40));
  }
  const auto frames = RunAndLoad(roots, runs);
  const auto screens = CharaScreens(roots[0] / "stage.txt");
  ASSERT_EQ(screens.size(), 1u);
  const auto [L, T] = screens.begin()->second;
  int differ = 0, body = 0;
  for (int y = T; y < T + 32; ++y)
    for (int x = L; x < L + 32; ++x) {
      differ += frames[0].At(x, y) != frames[1].At(x, y);
      body += frames[0].At(x, y) != frames[0].At(L + 1, T + 16);
    }
  EXPECT_GT(body, 200) << "the circle shows too little of the character";
  EXPECT_EQ(differ, 0) << "the back-ends draw the right-facing circle differently";
}

// ---- sheet cells ------------------------------------------------------------------

// A character sheet 630 pixels wide holds its last column (x 608) only 22
// pixels wide: a block showing that cell draws those 22 columns, under
// both back-ends, not the first cell of the sheet that a cell outside the
// sheet shows.
TEST(Drawing, ASheetsLastPartialColumnIsDrawnAsFarAsItGoes) {
  testkit::ScratchDir dir;
  constexpr int kLast = 77, kFirst = 150;
  StageRecord stage = StillRoom();
  BlockDef b;
  b.m_sX = 6;
  b.m_sY = 5;
  b.m_byGraphicKind = 1;  // a character sheet cell
  b.m_sGraphic = 1;       // sheet 1, row 1
  b.m_sGraphicRow = 19;   // column 19: x 608
  stage.m_vecPlacedBlocks.push_back(b);
  const std::pair<const char*, const char*> modes[] = {
      {"dd32", kDD32}, {"d3d32", "Direct3D=1\nWindowMode=1\nBpp=32\nShowFps=0\nExit\n"}};
  std::vector<fs::path> roots;
  std::vector<e2e::Run> runs;
  for (const auto& [name, ini] : modes) {
    const fs::path root = dir / name;
    drawtest::WriteDrawingProject(root, ini);
    drawtest::Write(root / "bmp" / "Character1.bmp", drawtest::Bmp8(630, 480, [](int x, int) {
                      return x >= 608 ? kLast : x < 32 ? kFirst : 0;
                    }));
    roomproject::SaveStage(root, stage, "data\\levx\\fx.levx_001");
    roots.push_back(root);
    runs.push_back(DumpRun(root, 20));
  }
  const auto frames = RunAndLoad(roots, runs);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(roots[i].filename().string());
    int last = 0, first = 0;
    for (std::uint32_t p : frames[i].pixels) {
      last += (p & 0xFFFFFF) == drawtest::MiniColour(kLast);
      first += (p & 0xFFFFFF) == drawtest::MiniColour(kFirst);
    }
    EXPECT_EQ(last, 22 * 32) << "the partial column is not drawn whole";
    EXPECT_EQ(first, 0) << "the first cell was drawn instead";
  }
}

// ---- pictures of the stage that cannot be made ---------------------------------

// Every surface of a sword or an effect, and of an own bitmap, that cannot
// be made writes its line, an empty file name included: a sword has four
// surfaces (two of each facing's picture), an effect two, an own bitmap four.
// The effects' reserved entry 0 loads no picture and writes no line.
TEST(Drawing, EachStagePictureSurfaceThatCannotBeMadeWritesItsLine) {
  testkit::ScratchDir dir;
  const fs::path root = dir / "pictures";
  WriteProject(
      root,
      [](ProjectDatabase& db) {
        db.m_vecSwordType.resize(2);  // entry 0 has no pictures
        db.m_vecSwordType.At(1).m_strFileLeft = "bmp\\NoSwordL.bmp";
        db.m_vecSwordType.At(1).m_strFileRight = "bmp\\Own.bmp";
        db.m_vecEffect.resize(3);  // entries 0 and 1 have no picture
        db.m_vecEffect.At(2).m_strFile = "bmp\\NoEffect.bmp";
        db.m_vecBmpCharaExc.resize(3);
        db.m_vecBmpCharaExc.At(2).m_strFile = "bmp\\NoOwn.bmp";
      },
      StillRoom());
  const auto results = e2e::RunAll({DumpRun(root, 20)}, 1);
  e2e::ExpectCleanRun(root, results[0]);
  std::map<std::string, int> counts;
  for (const std::string& l : e2e::ReportLinesOf(root))
    if (l.find("読み込み失敗") != std::string::npos) ++counts[l];
  const std::map<std::string, int> expected = {
      {"ソード  読み込み失敗！", 4},
      {"ソード bmp\\NoSwordL.bmp 読み込み失敗！", 2},
      {"エフェクト  読み込み失敗！", 2},  // entry 1 only
      {"エフェクト bmp\\NoEffect.bmp 読み込み失敗！", 2},
      {"専用bmp bmp\\NoOwn.bmp 読み込み失敗！", 4},
  };
  EXPECT_EQ(counts, expected);
}

}  // namespace

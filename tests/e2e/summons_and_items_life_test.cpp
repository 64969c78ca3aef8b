// Summoned characters and items as a player sees them: small stages of the
// demo's look, written by this test into copies of the demo and test-played
// by the real player (headless). The stage trace tells where each character
// and item is on every frame; the last frame is dumped.
//
// A summon given a time limit in the summon block (its range switch and its
// range, in tenths of a second) is gone that long after it appears, and an
// arrangement of its life changes the limit; the shot's own life fields do
// not limit a summon. A summoned item of size 2 or 4 is drawn centred where
// it was summoned, and one summoned far outside the stage is not made.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

#include "platform/fs.h"
#include "stagedata/flow.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_record.h"
#include "tests/support/demo_stage.h"
#include "tests/support/player_runs.h"
#include "tests/support/stage_trace.h"
#include "tests/support/testkit.h"
#include "tools/make_demo_project/demo_palette.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// Chara command kinds used here.
constexpr int kWait = 1, kFlowOperation = 16, kSummonChara = 14, kSummonItem = 15, kRunCode = 37, kArrange = 38;
// The summoner is the second placed character; what it summons comes after it.
constexpr int kSummonerId = 1, kSummonedId = 2;

FlowCommand Command(int kind, int useTime, std::vector<std::int32_t> params = {}, const std::string& code = "") {
  FlowCommand c;
  c.m_byKind = static_cast<std::uint8_t>(kind);
  c.m_sUseTime = static_cast<std::int16_t>(useTime);
  c.m_vecParams.assign(params.begin(), params.end());
  c.m_strCode = code;
  return c;
}

using e2e::TraceFrame;

// The frames of play (state 2) in which a summoned object is there: the
// first such frame and how many there are.
struct Presence {
  int first = -1, frames = 0;
};
Presence PresenceOf(const std::vector<TraceFrame>& t, const std::function<bool(const TraceFrame&)>& there) {
  Presence p;
  for (const TraceFrame& f : t) {
    if (f.state != 2 || !there(f)) continue;
    if (p.first < 0) p.first = f.frame;
    ++p.frames;
  }
  return p;
}

// ---- the stage ---------------------------------------------------------------

struct Summons {
  bool chara = true;         // summon a standing character too
  int itemScale = 1;         // the summoned item's size
  int count = 1;             // summoned per command (0: none)
  bool limited = false;      // the summon block's range switch
  int range = 0;             // its range: the life in tenths of a second
  int arrangedLife = 0;      // non-zero: an arrangement sets the life to this
  int offsetX = 0;           // the summon point's offset
};

// A summon block: one ring of `count` around the summoner's centre, of
// entry 1 of the stage's palette. The shot's own life fields are set to
// three seconds: they are not the summon's.
FlowCommand SummonCommand(int kind, const Summons& s) {
  FlowCommand c = Command(kind, 1);
  cEdShot& b = c.m_Shot.Create();
  b.m_byCount = static_cast<std::uint8_t>(s.count);
  b.m_byPattern = 4;
  b.m_bySummonPalette = 1;
  b.m_sSummonIndex = 1;
  b.m_byLimitedRange = s.limited ? 1 : 0;
  b.m_sRange = static_cast<std::int16_t>(s.range);
  b.m_byLimitedLife = 1;
  b.m_sLifeTime = 30;
  b.m_byMirrorOffsetX = 0;
  b.m_sOffsetX = static_cast<std::int16_t>(s.offsetX);
  return c;
}

// The demo's first stage with a still character on column 12 that, half a
// second in, summons once (a still character, then an item) and stops.
void MakeStage(demostage::TestStage& stage, const Summons& s) {
  StageRecord& st = stage.st;
  st.m_vecCharaPalette.resize(2);
  CharaDef still = CommonPalette().m_vecCharas.At(demo::kPalWalker);
  still.m_vecFlows.clear();
  still.m_byTemplateKind = 0;
  st.m_vecCharaPalette.At(1) = still;
  st.m_vecItemPalette.resize(2);
  ItemDef coin = CommonPalette().m_vecItems.At(demo::kPalCoin);
  coin.m_byTemplateKind = 0;
  coin.m_byScale = static_cast<std::int8_t>(s.itemScale);
  st.m_vecItemPalette.At(1) = coin;

  CharaDef& summoner = stage.Chara(demo::kPalWalker, 12, 11, true);
  std::vector<FlowCommand> commands = {Command(kWait, 5)};
  if (s.arrangedLife) commands.push_back(Command(kRunCode, 0, {}, "v1 = " + std::to_string(s.arrangedLife)));
  // Arrangement: the next command's parameter 1 (its life) := character variable 1.
  if (s.chara) {
    if (s.arrangedLife) commands.push_back(Command(kArrange, 0, {kSummonChara, 1, 0, 2, 1}));
    commands.push_back(SummonCommand(kSummonChara, s));
  }
  if (s.arrangedLife) commands.push_back(Command(kArrange, 0, {kSummonItem, 1, 0, 2, 1}));
  commands.push_back(SummonCommand(kSummonItem, s));
  commands.push_back(Command(kFlowOperation, 0, {5, 0, 0, 0, 0}));  // ends its own flow for good
  FlowDef flow;
  for (auto& c : commands) flow.m_vecCommands.push_back(c);
  summoner.m_vecFlows.push_back(flow);
}

struct Play {
  std::string name;
  Summons summons;
  int frames = 0;
  fs::path root;
};

void RunPlays(const testkit::ScratchDir& dir, std::vector<Play>& plays) {
  std::vector<e2e::Run> runs;
  for (Play& p : plays) {
    p.root = dir / p.name;
    e2e::CopyDemo(p.root);
    {
      demostage::DemoRecords records;
      demostage::TestStage stage;
      MakeStage(stage, p.summons);
      const fs::path previous = platform::WorkRoot();
      platform::SetWorkRoot(p.root);
      WorkingStage() = stage.st;
      const bool saved = WorkingStage().Save("data\\levx\\summon.levx_001");
      platform::SetWorkRoot(previous);
      ASSERT_TRUE(saved) << p.name;
    }
    runs.push_back(e2e::StageTraceRun(kPlayer, p.root, "", p.frames, "data/levx/summon.levx"));
  }
  const auto results = e2e::RunAll(runs, static_cast<int>(runs.size()));
  for (std::size_t i = 0; i < plays.size(); ++i) e2e::ExpectCleanRun(plays[i].root, results[i]);
}

}  // namespace

// A summoned character and a summoned item with a one-second limit (range
// switch on, range 10) are there for 60 frames: a life of 60 frames' sub-
// steps, counted from the sub-step after the summon (the summon's own frame
// counts as the first). An arrangement of the life to two seconds makes it
// 120; with the range switch off a summon stays, whatever the shot's own
// life fields (three seconds) say.
TEST(SummonsAndItems, ASummonedCharacterAndItemLiveAsLongAsTheirSummonBlockSays) {
  testkit::ScratchDir dir;
  struct Case {
    const char* name;
    Summons summons;
    int frames;  // -1: to the end of the run
  };
  Summons limited;
  limited.limited = true;
  limited.range = 10;
  Summons arranged = limited;
  arranged.arrangedLife = 20;
  Summons unlimited = limited;
  unlimited.limited = false;
  const Case cases[] = {
      {"one-second", limited, 60},
      {"arranged", arranged, 120},
      {"unlimited", unlimited, -1},
  };
  constexpr int kFrames = 280;
  std::vector<Play> plays;
  for (const Case& c : cases) plays.push_back({c.name, c.summons, kFrames, {}});
  RunPlays(dir, plays);
  for (std::size_t i = 0; i < plays.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const auto t = e2e::ReadStageTrace(plays[i].root / "trace.txt").frames;
    ASSERT_FALSE(t.empty());
    const Presence chara = PresenceOf(t, [](const TraceFrame& f) { return f.charas.count(kSummonedId) > 0; });
    const Presence item = PresenceOf(t, [](const TraceFrame& f) { return !f.items.empty(); });
    ASSERT_GT(chara.first, 0) << "nothing was summoned";
    ASSERT_GT(item.first, 0) << "no item was summoned";
    const int lastFrame = t.back().frame;
    for (const Presence& p : {chara, item}) {
      if (c.frames < 0) EXPECT_EQ(p.frames, lastFrame - p.first + 1);
      else EXPECT_EQ(p.frames, c.frames);
    }
  }
}

// A coin of size 2 summoned by a ring of one on a character's centre is
// drawn on the character's centre (its 64-pixel square centred there, as
// the body's offset in its scaled cell puts it), and so is one of size 4;
// one summoned 20,000
// pixels right of the stage is not made at all. The last frame shows the
// coin where the trace says it is drawn: it differs from the same stage
// without the summon only inside that square, around the summoner's centre.
TEST(SummonsAndItems, AScaledItemIsSummonedCentredAndNotOutsideTheStage) {
  testkit::ScratchDir dir;
  Summons centred;
  centred.chara = false;
  centred.itemScale = 2;
  Summons none = centred;
  none.count = 0;
  Summons outside = centred;
  outside.offsetX = 20000;
  Summons larger = centred;
  larger.itemScale = 4;
  std::vector<Play> plays = {{"centred", centred, 90, {}},
                             {"none", none, 90, {}},
                             {"outside", outside, 90, {}},
                             {"centred4", larger, 90, {}}};
  RunPlays(dir, plays);

  const auto t = e2e::ReadStageTrace(plays[0].root / "trace.txt").frames;
  ASSERT_FALSE(t.empty());
  const TraceFrame& last = t.back();
  ASSERT_EQ(last.charas.count(kSummonerId), 1u);
  ASSERT_EQ(last.items.size(), 1u) << "the coin was not summoned";
  const e2e::TracedChara& summoner = last.charas.at(kSummonerId);
  const e2e::TracedItem& coin = last.items.begin()->second;
  // The summoner is drawn 32 pixels square, the coin 64.
  EXPECT_NEAR(coin.left + 32, summoner.left + 16, 2) << "coin at " << coin.left << ", " << coin.top;
  EXPECT_NEAR(coin.top + 32, summoner.top + 16, 2) << "coin at " << coin.left << ", " << coin.top;

  e2e::Frame with, without;
  ASSERT_TRUE(e2e::LoadFrame(plays[0].root / "last.bmp", with));
  ASSERT_TRUE(e2e::LoadFrame(plays[1].root / "last.bmp", without));
  ASSERT_EQ(with.width, without.width);
  ASSERT_EQ(with.height, without.height);
  int minX = INT_MAX, minY = INT_MAX, maxX = -1, maxY = -1;
  for (int y = 0; y < with.height; ++y)
    for (int x = 0; x < with.width; ++x)
      if (with.At(x, y) != without.At(x, y)) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
      }
  ASSERT_GE(maxX, 0) << "the coin is not drawn";
  EXPECT_GE(minX, coin.left);
  EXPECT_GE(minY, coin.top);
  EXPECT_LT(maxX, coin.left + 64);
  EXPECT_LT(maxY, coin.top + 64);
  // The coin drawn at twice its size (taller than a cell), centred on the summoner.
  EXPECT_GT(maxY - minY, 32);
  EXPECT_NEAR((minX + maxX) / 2.0, summoner.left + 16, 2);
  EXPECT_NEAR((minY + maxY) / 2.0, summoner.top + 16, 2);

  // A coin of size 4 goes exactly where it was asked for: its 128-pixel
  // square centred on the summoner's centre (its body at its offset in the
  // scaled cell, not at the offset of a cell of size 1).
  const auto big = e2e::ReadStageTrace(plays[3].root / "trace.txt").frames;
  ASSERT_FALSE(big.empty());
  ASSERT_EQ(big.back().items.size(), 1u) << "the coin of size 4 was not summoned";
  const e2e::TracedChara& at = big.back().charas.at(kSummonerId);
  const e2e::TracedItem& bigCoin = big.back().items.begin()->second;
  EXPECT_EQ(bigCoin.left + 64, at.left + 16) << "coin at " << bigCoin.left << ", " << bigCoin.top;
  EXPECT_EQ(bigCoin.top + 64, at.top + 16) << "coin at " << bigCoin.left << ", " << bigCoin.top;

  const auto away = e2e::ReadStageTrace(plays[2].root / "trace.txt").frames;
  ASSERT_FALSE(away.empty());
  EXPECT_EQ(PresenceOf(away, [](const TraceFrame& f) { return !f.items.empty(); }).frames, 0)
      << "an item summoned outside the stage was kept";
}

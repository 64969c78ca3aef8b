// Steps of play seen through the player on small stages this test writes
// into copies of the demo, test-played headless with scripted keys and the
// stage's line trace: a flow makes a character invincible (the damage, the
// target search, the conditions and the status operation's skip read the
// same state), a defeat always starts its defeat effect (a looping effect
// does not keep the defeated for ever), each pass of a looping effect
// starts afresh, a ranking is registered under the stored name when the
// name-entry box ends another way than OK, shot patterns fire as many shots
// as their rows ask, a size factor a signed byte cannot hold is ignored, the
// hero "not on the screen" condition holds off the screen, and the stage's
// ranking view shows its hint only when the play kind ranks two lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/fs.h"
#include "progress/ranking.h"
#include "project/project_database.h"
#include "project/system_data.h"
#include "stagedata/common_palette.h"
#include "stagedata/database_sizes.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_record.h"
#include "tests/support/player_runs.h"
#include "tests/support/demo_stage.h"
#include "tests/support/testkit.h"
#include "tools/make_demo_project/demo_palette.h"
#include "tools/make_demo_project/demo_project.h"

namespace fs = std::filesystem;

namespace {

const std::string kPlayer = MORVANE_PLAYER_PATH;

// The character effect the test adds to the demo's list: a blink turning
// every 4 frames over a pass of a tenth of a second (7 drawn frames).
constexpr int kQuickBlink = 2;

using demostage::TestStage;

// The demo's records, plus the test's blink, in the globals while a stage is
// made and written.
struct DemoRecords : demostage::DemoRecords {
  DemoRecords()
      : demostage::DemoRecords([](ProjectDatabase& db) {
          db.m_vecCharaEffect.resize(kQuickBlink + 1);
          CharaEffect& blink = db.m_vecCharaEffect.At(kQuickBlink);
          blink.m_strName = "quick";
          blink.m_nKind = 6;
          blink.m_nParam = {1, 4, 0, 0, 0};
        }) {}
};

struct Play {
  Play(std::string n, std::function<void(TestStage&)> m, std::string k, int f, bool free = false,
       std::string ui = "", std::function<void(SystemData&)> sys = {})
      : name(std::move(n)), make(std::move(m)), keys(std::move(k)), frames(f), freePlay(free),
        uiScript(std::move(ui)), system(std::move(sys)) {}
  std::string name;
  std::function<void(TestStage&)> make;
  std::string keys;  // key script lines, counted from the stage's first frame
  int frames = 0;
  // Played from the title's free list in place of the demo's Stage01 (the
  // result screen and its ranking follow a clear); otherwise the stage is
  // test-played from the command line.
  bool freePlay = false;
  std::string uiScript;                      // answers to the dialogs
  std::function<void(SystemData&)> system;   // a change to the system data
  fs::path root;
};

fs::path Native(const fs::path& root, const char* stored) {
  std::string s = stored;
  std::replace(s.begin(), s.end(), '\\', '/');
  return root / s;
}

// Writes each play's stage (and the blink) into a copy of the demo and runs
// them side by side.
void RunPlays(const testkit::ScratchDir& dir, std::vector<Play>& plays) {
  std::vector<e2e::Run> runs;
  for (Play& p : plays) {
    p.root = dir / p.name;
    e2e::CopyDemo(p.root);
    if (p.freePlay)
      for (const auto& e : fs::directory_iterator(p.root / "data" / "levx"))
        if (e.path().filename().string().rfind("Stage01.levx_", 0) == 0) fs::remove(e.path());
    {
      DemoRecords records;
      TestStage stage;
      p.make(stage);
      const fs::path previous = platform::WorkRoot();
      platform::SetWorkRoot(p.root);
      // Files of the copy are links to the demo's: a file written is removed first.
      fs::remove(Native(p.root, g_DatabaseFilePaths[5]));
      bool saved = SaveDatabaseList(g_DatabaseFilePaths[5], g_ProjectDatabase.m_vecCharaEffect);
      WorkingStage() = stage.st;
      saved = saved && WorkingStage().Save(p.freePlay ? "data\\levx\\Stage01.levx_001" : "data\\levx\\last.levx_001");
      if (p.freePlay || p.system) {
        SystemData sys;
        saved = saved && sys.Load(kSystemDataPath);
        if (p.freePlay) {
          sys.m_vecUnlimitedLives.At(kPlayFree) = 0;
          sys.m_vecStartLives.At(kPlayFree) = 5;
        }
        if (p.system) p.system(sys);
        fs::remove(Native(p.root, kSystemDataPath));
        saved = saved && sys.Save(kSystemDataPath);
      }
      platform::SetWorkRoot(previous);
      ASSERT_TRUE(saved) << p.name;
    }
    runs.push_back(e2e::StageTraceRun(kPlayer, p.root, p.keys, p.frames, p.freePlay ? "" : "data/levx/last.levx"));
    if (!p.uiScript.empty()) {
      testkit::WriteText(p.root / "ui.txt", p.uiScript);
      runs.back().env.push_back("MORVANE_UI_SCRIPT=" + (p.root / "ui.txt").string());
    }
  }
  const auto results = e2e::RunAll(runs, static_cast<int>(runs.size()));
  for (std::size_t i = 0; i < plays.size(); ++i) e2e::ExpectCleanRun(plays[i].root, results[i]);
}

// ---- the trace ---------------------------------------------------------------

struct CharaLine {
  double x = 0, y = 0;
  int shown = 0, hp = 0, left = 0, top = 0;
};
struct TraceFrame {
  int frame = 0, state = 0;
  double heroX = 0;
  int heroHp = 0, heroLeft = 0, heroTop = 0;
  std::map<int, CharaLine> charas;  // by id (the placed characters' order, the hero first)
  int shots = 0;                    // shots made since the stage began
  std::vector<int> sounds;          // user sounds asked for since the frame before
  std::vector<int> systemSounds;    // system sounds likewise
};
// The frames of play, and what came after the last one (the result screen's
// waits and sounds).
struct Trace {
  std::vector<TraceFrame> frames;
  TraceFrame after;
};

Trace ReadTrace(const fs::path& path) {
  Trace t;
  std::ifstream in(path);
  TraceFrame pending;
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string tag, k;
    w >> tag;
    if (tag == "se") {
      int n = 0;
      w >> n;
      pending.sounds.push_back(n);
    } else if (tag == "system-se") {
      int n = 0;
      w >> n;
      pending.systemSounds.push_back(n);
    } else if (tag == "frame") {
      std::string hash;
      w >> pending.frame >> k >> pending.state;
      t.frames.push_back(pending);
      pending = TraceFrame{};
    } else if (t.frames.empty()) {
      continue;
    } else if (tag == "hero") {
      TraceFrame& f = t.frames.back();
      double y = 0;
      int dir = 0, shown = 0;
      w >> f.heroX >> y >> k >> dir >> k >> shown >> k >> f.heroHp >> k >> f.heroLeft >> f.heroTop;
    } else if (tag == "shots") {
      w >> t.frames.back().shots;
    } else if (tag == "chara") {
      int id = 0, dir = 0, runs = 0;
      CharaLine c;
      w >> id >> c.x >> c.y >> k >> dir >> k >> c.shown >> k >> runs >> k >> c.hp >> k >> c.left >> c.top;
      t.frames.back().charas[id] = c;
    }
  }
  t.after = pending;
  return t;
}

// True when the character is drawn at its place in the dumped frame: every
// opaque pixel of its standing cell shows.
bool Drawn(const fs::path& root, const TraceFrame& last, int id, int graphic) {
  e2e::Frame frame;
  if (!e2e::LoadFrame(root / "last.bmp", frame)) return false;
  const CharaLine& c = last.charas.at(id);
  return e2e::ShowsPicturePart(frame, "bmp/Character1.bmp", c.shown * 32, graphic * 32, 32, 32, c.left, c.top);
}

}  // namespace

// Each pass of a looping blink starts hidden: the blink turning every 4
// frames over 7-frame passes hides 4 frames and shows 3, pass after pass.
// Each run ends on another frame and dumps it.
TEST(LastStepsA, LoopedBlinkStartsEachPassHidden) {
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
  RunPlays(dir, plays);
  std::string seen;  // per frame: '-' hidden, '#' shown
  for (const Play& p : plays) {
    const Trace t = ReadTrace(p.root / "trace.txt");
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


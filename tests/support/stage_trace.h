// Reading the stage trace a player run writes (MORVANE_STAGE_TRACE=FILE),
// for whole-program tests, in three ways: frame by frame of play with what
// each frame shows and what was asked for before it (sounds, music, the
// waits' messages and choices); as the sequence of frames of play and of
// waits with where each character is, its hit points and the messages on
// screen; or frame by frame of play with the hero's and each character's
// body, hit points and drawn place (stagetrace::Read, with a headless run of
// one stage that writes it); and the values each result panel showed.
// Header-only.
#pragma once
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/player_runs.h"

namespace e2e {

// ---- frames of play ----------------------------------------------------------

// A character of a frame ("chara ID X Y dir D shown S runs R hp HP LEFT TOP
// graphic G COLUMN"): its place, facing, the cell it shows, its running
// animations, hit points, screen place and graphic.
struct TracedChara {
  double x = 0, y = 0;
  int dir = 0, shown = 0, runs = 0, hp = 0, left = 0, top = 0, graphic = 0, column = 0;
};

// An item of a frame ("item ID X Y screen LEFT TOP"): its place and its
// drawn rectangle's corner on the screen.
struct TracedItem {
  double x = 0, y = 0;
  int left = 0, top = 0;
};

// One frame of play: the scene frame's line and the lines of that frame,
// with what was asked for since the frame before.
struct TraceFrame {
  int frame = 0, state = 0, end = 0;
  std::string hash;
  double heroX = 0, heroY = 0;
  int heroShown = 0, heroHp = 0, heroLeft = 0, heroTop = 0;
  std::map<int, TracedChara> charas;           // by id (the placed characters' order, the hero first)
  std::map<int, TracedItem> items;             // by id
  std::map<int, std::pair<double, double>> shotAt;  // each shot's place (x, y) by id
  int shots = 0;                               // shots made since the stage began
  std::vector<int> music;                      // music asked for since the frame before
  std::vector<int> sounds;                     // user sounds asked for since the frame before
  std::vector<int> systemSounds;               // system sounds likewise
  std::vector<std::vector<int>> messages;      // kind, x, y
  std::vector<int> waitChosen;                 // the cursor's row of each wait frame with choices since the frame before
  std::vector<std::vector<int>> waitMessages;  // kind, x, y of the messages of each wait frame since the frame before
};

// The frames of play, and what came after the last one (the result
// screen's waits and sounds).
struct StageTrace {
  std::vector<TraceFrame> frames;
  TraceFrame after;
};

inline StageTrace ReadStageTrace(const std::filesystem::path& path) {
  StageTrace t;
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
    } else if (tag == "bgm") {
      int n = 0;
      w >> n;
      pending.music.push_back(n);
    } else if (tag == "system-se") {
      int n = 0;
      w >> n;
      pending.systemSounds.push_back(n);
    } else if (tag == "wait-message") {
      int kind = 0, x = 0, y = 0;
      w >> kind >> x >> y;
      pending.waitMessages.push_back({kind, x, y});
    } else if (tag == "wait") {
      int kind = 0, choices = 0, chosen = 0;
      w >> k >> kind >> k >> choices >> k >> chosen;
      if (choices > 0) pending.waitChosen.push_back(chosen);
    } else if (tag == "frame") {
      w >> pending.frame >> k >> pending.state >> k >> pending.hash >> k >> pending.end;
      t.frames.push_back(pending);
      pending = TraceFrame{};
    } else if (t.frames.empty()) {
      continue;
    } else if (tag == "hero") {
      TraceFrame& f = t.frames.back();
      int dir = 0;
      w >> f.heroX >> f.heroY >> k >> dir >> k >> f.heroShown >> k >> f.heroHp >> k >> f.heroLeft >> f.heroTop;
    } else if (tag == "shot") {
      int id = 0;
      double x = 0, y = 0;
      if (w >> id >> x >> y) t.frames.back().shotAt[id] = {x, y};
    } else if (tag == "shots") {
      w >> t.frames.back().shots;
    } else if (tag == "chara") {
      int id = 0;
      TracedChara c;
      w >> id >> c.x >> c.y >> k >> c.dir >> k >> c.shown >> k >> c.runs >> k >> c.hp >> k >> c.left >> c.top >> k >>
          c.graphic >> c.column;
      t.frames.back().charas[id] = c;
    } else if (tag == "item") {
      int id = 0;
      TracedItem i;
      w >> id >> i.x >> i.y >> k >> i.left >> i.top;
      t.frames.back().items[id] = i;
    } else if (tag == "message") {
      int kind = 0, x = 0, y = 0;
      w >> kind >> x >> y;
      t.frames.back().messages.push_back({kind, x, y});
    }
  }
  t.after = pending;
  return t;
}

// The frames of play of root/stage-trace.txt.
inline std::vector<TraceFrame> TracedFrames(const std::filesystem::path& root) {
  return ReadStageTrace(root / "stage-trace.txt").frames;
}

// The character's HP on the last frame, -1 when it is gone (-2 when no
// frame was played).
inline int LastHp(const StageTrace& t, int id) {
  if (t.frames.empty()) return -2;
  const auto& c = t.frames.back().charas;
  auto it = c.find(id);
  return it == c.end() ? -1 : it->second.hp;
}

// How often n is in v.
inline int Count(const std::vector<int>& v, int n) { return static_cast<int>(std::count(v.begin(), v.end(), n)); }

// The result panels drawn ("result-panel SCORE TIMELEFT PLAYTIME HP SP", a
// line per frame it is drawn), one entry per run of equal lines in a row:
// the panels of the result screens one after the other.
inline std::vector<std::array<int, 5>> ResultPanels(const std::filesystem::path& path) {
  std::vector<std::array<int, 5>> panels;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string tag;
    std::array<int, 5> v{};
    if (!(w >> tag) || tag != "result-panel" || !(w >> v[0] >> v[1] >> v[2] >> v[3] >> v[4])) continue;
    if (panels.empty() || panels.back() != v) panels.push_back(v);
  }
  return panels;
}

// ---- frames of play and of waits --------------------------------------------

// A frame of play ("frame N ...") or of a wait ("wait kind K ..."), with
// what the lines after it say.
struct FrameOrWait {
  int frame = 0;      // the stage's play frame counter (frames of play)
  bool wait = false;  // a frame of a wait
  int waitKind = -1;  // the kind of wait (1 a message, 0 a game wait), -1 for a frame of play
  std::map<int, std::pair<double, double>> at;  // id (-1 the hero): x, y
  std::map<int, int> hp;                        // id: hit points
  std::vector<std::array<int, 3>> messages;     // kind, x, y
};

inline std::vector<FrameOrWait> ReadFramesAndWaits(const std::filesystem::path& path) {
  std::vector<FrameOrWait> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string tag;
    w >> tag;
    if (tag == "frame") {
      FrameOrWait f;
      w >> f.frame;
      out.push_back(f);
      continue;
    }
    if (tag == "wait") {
      FrameOrWait f;
      std::string k;
      f.wait = true;
      w >> k >> f.waitKind;
      out.push_back(f);
      continue;
    }
    if (out.empty()) continue;
    FrameOrWait& f = out.back();
    int id = -1;
    double x = 0, y = 0;
    if (tag == "chara" && w >> id >> x >> y) {
      f.at[id] = {x, y};
      for (std::string word; w >> word;)
        if (word == "hp") w >> f.hp[id];
    } else if (tag == "hero" && w >> x >> y) {
      f.at[id] = {x, y};
    } else if (tag == "message" || tag == "wait-message") {
      std::array<int, 3> m{};
      if (w >> m[0] >> m[1] >> m[2]) f.messages.push_back(m);
    }
  }
  return out;
}

}  // namespace e2e

// ---- bodies frame by frame, and a run of one stage ---------------------------
// (frames of a wait loop are left out)

namespace stagetrace {

// A headless, unpaced run of the stage file rel (a path in the game at root)
// for `frames` frames: its trace to root/stage-trace.txt, its last frame
// dumped to root/frame.bmp.
inline e2e::Run HeadlessRun(const std::string& player, const std::filesystem::path& root, const std::string& rel,
                            int frames) {
#if defined(__SANITIZE_THREAD__)
  const int limitMs = 900000;
#else
  const int limitMs = 240000;
#endif
  return {{player, "-C", root.string(), "--headless", "--frames", std::to_string(frames), "--unpaced",
           "--dump-frame", (root / "frame.bmp").string(), rel},
          {e2e::RuntimeEnv(root), "MORVANE_STAGE_TRACE=" + (root / "stage-trace.txt").string()},
          limitMs};
}

struct Body {
  double x = 0, y = 0;
  int hp = 0, left = 0, top = 0;
};

struct Frame {
  int number = 0;
  Body hero;
  std::map<int, Body> charas;  // by id; a character taken out of the stage is absent
  bool Has(int id) const { return charas.count(id) != 0; }
};

inline std::vector<Frame> Read(const std::filesystem::path& path) {
  std::vector<Frame> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string tag, k;
    w >> tag;
    if (tag == "frame") {
      out.push_back({});
      w >> out.back().number;
      continue;
    }
    if (out.empty()) continue;
    Frame& f = out.back();
    if (tag == "hero") {
      Body& b = f.hero;
      int dir = 0, shown = 0;
      w >> b.x >> b.y >> k >> dir >> k >> shown >> k >> b.hp >> k >> b.left >> b.top;
    } else if (tag == "chara") {
      int id = 0, dir = 0, shown = 0, runs = 0;
      Body b;
      if (w >> id >> b.x >> b.y >> k >> dir >> k >> shown >> k >> runs >> k >> b.hp >> k >> b.left >> b.top)
        f.charas[id] = b;
    }
  }
  return out;
}

}  // namespace stagetrace

// A headless run of one stage with its stage trace (MORVANE_STAGE_TRACE),
// and the trace read frame by frame: where the hero and each character are
// (body position, HP, the drawn rectangle's left and top on the screen).
// Frames of a wait loop are left out. Header-only, so every test program
// can use it.
#pragma once
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/demo14_runs.h"

namespace stagetrace {

// A headless, unpaced run of the stage file rel (a path in the game at root)
// for `frames` frames: its trace to root/stage-trace.txt, its last frame
// dumped to root/frame.bmp.
inline demo14::Run HeadlessRun(const std::string& player, const std::filesystem::path& root, const std::string& rel,
                               int frames) {
#if defined(__SANITIZE_THREAD__)
  const int limitMs = 900000;
#else
  const int limitMs = 240000;
#endif
  return {{player, "-C", root.string(), "--headless", "--frames", std::to_string(frames), "--unpaced",
           "--dump-frame", (root / "frame.bmp").string(), rel},
          {demo14::RuntimeEnv(root), "MORVANE_STAGE_TRACE=" + (root / "stage-trace.txt").string()},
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

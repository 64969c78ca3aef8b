// Reading the trace a player run writes with --trace: its lines, the
// "key=value" fields of a line, and the attempts at a stage (a set-up line
// and the frames of play after it), for whole-program tests. Header-only.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/player_runs.h"

namespace e2e {

// The lines of a trace file (--trace).
inline std::vector<std::string> TraceLines(const std::filesystem::path& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}
// Lines that start with prefix.
inline std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}
// The value of "key=value" in a line (empty when absent).
inline std::string Field(const std::string& line, const std::string& key) {
  std::istringstream in(line);
  std::string word;
  while (in >> word)
    if (word.rfind(key + "=", 0) == 0) return word.substr(key.size() + 1);
  return {};
}

// The set-up lines of the trace of the game at root (root/trace.txt).
inline std::vector<std::string> Setups(const std::filesystem::path& root) {
  return Starting(TraceLines(root / "trace.txt"), "setup ");
}

// The set-up lines of a trace, and the frames of play after each.
struct Attempt {
  std::string setup;
  std::vector<std::string> play;
};
inline std::vector<Attempt> Attempts(const std::vector<std::string>& trace) {
  std::vector<Attempt> out;
  for (const auto& l : trace) {
    if (l.rfind("setup ", 0) == 0) out.push_back({l, {}});
    else if (l.rfind("play ", 0) == 0 && !out.empty()) out.back().play.push_back(l);
  }
  return out;
}
inline std::vector<Attempt> Attempts(const std::filesystem::path& trace) { return Attempts(TraceLines(trace)); }

// The state hash, the wall-clock time and the run's frame of a play line
// ("play N HASH t=GAME-MS wall=MS frame=F").
inline std::string HashOf(const std::string& play) { return play.substr(play.find(' ', 5) + 1, 16); }
inline long long TimeOf(const std::string& play) { return std::atoll(Field(play, "wall").c_str()); }
inline int FrameOf(const std::string& play) { return std::atoi(Field(play, "frame").c_str()); }

// The median time between frames of an attempt, in ms.
inline double MedianFrameMs(const Attempt& a) {
  std::vector<long long> d;
  for (std::size_t i = 1; i < a.play.size(); ++i) d.push_back(TimeOf(a.play[i]) - TimeOf(a.play[i - 1]));
  if (d.empty()) return 0;
  std::sort(d.begin(), d.end());
  return static_cast<double>(d[d.size() / 2]);
}

// The trace of the game at root without its frames of play, and its report
// lines, for failure messages.
inline std::string TraceSummary(const std::filesystem::path& root) {
  std::string t;
  for (const auto& l : TraceLines(root / "trace.txt"))
    if (l.rfind("play", 0) != 0) t += l + "\n";
  for (const auto& l : ReportLinesOf(root)) t += "report: " + l + "\n";
  return t;
}

}  // namespace e2e

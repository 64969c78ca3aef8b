// The rankings of the small projects of room_project.h, for whole-program
// runs: the ranking switches of story and free play, the options' ranking
// mode, ranking files written and read in a game folder, and the result
// screens a stage trace shows. Header-only.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "progress/ranking.h"
#include "project/system_data.h"
#include "project/user_options.h"
#include "tests/support/player_runs.h"
#include "tests/support/room_project.h"
#include "tests/support/testkit.h"

namespace rankedproject {

// Rankings on in story and free play for the lists whose genre byte is set;
// Space pauses.
inline void TurnRankingsOn(const std::filesystem::path& root, const std::vector<std::uint8_t>& genres) {
  e2e::ChangeSystemData(root, [&](SystemData& sys) {
    sys.m_bSpacePause = 1;
    for (int kind : {kPlayStory, kPlayFree}) {
      SystemSubRecordA& r = sys.m_vecRankingSetting.At(kind);
      r.m_bRanking = 1;
      r.m_vecGenre.assign(genres.begin(), genres.end());
    }
  });
}

// The options of the game at root: the ranking mode (0 a name asked for, 1
// the fixed name) and the fixed name.
inline void WriteOptions(const std::filesystem::path& root, int rankingMode, const std::string& name) {
  const auto previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  std::filesystem::create_directories(root / "user_data");
  UserOptions options;
  options.m_nRankingMode = rankingMode;
  options.m_strRankingName = name;
  EXPECT_TRUE(options.Save(kOptionPath));
  platform::SetWorkRoot(previous);
}

// A ranking file of the game at root (rel: "user_data\story\Go.rkg"...):
// write it, read it.
inline void WriteRanking(const std::filesystem::path& root, const std::string& rel, RankingFile file) {
  const auto previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  std::filesystem::create_directories(root / "user_data" / "story");
  std::filesystem::create_directories(root / "user_data" / "free");
  EXPECT_TRUE(file.Save(rel.c_str())) << rel;
  platform::SetWorkRoot(previous);
}
inline bool ReadRanking(const std::filesystem::path& root, const std::string& rel, RankingFile& file) {
  const auto previous = platform::WorkRoot();
  platform::SetWorkRoot(root);
  const bool ok = file.Load(rel.c_str());
  platform::SetWorkRoot(previous);
  return ok;
}
// The used rows of a list as "NAME SCORE" texts.
inline std::vector<std::string> Rows(const RankingFile& file, int list) {
  std::vector<std::string> rows;
  for (const RankingEntry& e : file.m_vecLists.At(list).m_vecEntries)
    if (e.m_nUsed) rows.push_back(e.m_strName + " " + std::to_string(e.m_nScore));
  return rows;
}

// A stage trace (MORVANE_STAGE_TRACE) as the events of the stage scene in
// their order: each system sound, then each frame's state.
struct Event {
  bool sound = false;
  int value = 0;  // the sound's number, or the frame's state
};
inline std::vector<Event> Events(const std::filesystem::path& trace) {
  std::vector<Event> out;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string tag, k;
    int n = 0, state = 0;
    w >> tag;
    if (tag == "system-se" && w >> n) out.push_back({true, n});
    if (tag == "frame" && w >> n >> k >> state) out.push_back({false, state});
  }
  return out;
}

// The values of each result screen's panel (a result screen: frames in
// state 4 one after the other), the first drawn on it.
inline std::vector<std::array<int, 5>> PanelsByScreen(const std::filesystem::path& trace) {
  std::vector<std::array<int, 5>> out;
  std::ifstream in(trace);
  bool taken = false;  // the screen's panel is noted
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string tag, k;
    w >> tag;
    if (tag == "frame") {
      int n = 0, state = 0;
      w >> n >> k >> state;
      if (state != 4) taken = false;
    } else if (tag == "result-panel" && !taken) {
      std::array<int, 5> v{};
      if (w >> v[0] >> v[1] >> v[2] >> v[3] >> v[4]) out.push_back(v);
      taken = true;
    }
  }
  return out;
}

}  // namespace rankedproject

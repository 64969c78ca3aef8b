// The new-record sign of the demo, drawn whole where the game shows it: a
// free-play stage of the demo's look cleared at once, its result panel
// (the sign beside the first value that places) and, after F3, the ranking
// view (the sign beside the registered row). The sign is one 16 x 16 cell of
// the demo's accessory picture; the dumped frames are judged by its letters:
// three of them, each whole inside the cell, the last one a W (symmetric).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/demo_stage_plays.h"
#include "tests/support/player_runs.h"
#include "tests/support/testkit.h"

using namespace demostage;

namespace {

// The demo draws its letters yellow.
bool Letter(std::uint32_t rgb) {
  const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return r > 200 && g > 170 && b < 110;
}

// "" when the 16 x 16 cell at (x, y) of the frame shows the sign's three
// letters whole; else what it shows.
std::string SignMismatch(const e2e::Frame& f, int x, int y) {
  std::vector<bool> inked(16);
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 16; ++j)
      if (Letter(f.At(x + i, y + j))) inked[static_cast<std::size_t>(i)] = true;
  // Runs of columns with ink: the letters.
  std::vector<std::pair<int, int>> letters;
  for (int i = 0; i < 16; ++i) {
    if (!inked[static_cast<std::size_t>(i)]) continue;
    if (letters.empty() || letters.back().second != i - 1) letters.push_back({i, i});
    else letters.back().second = i;
  }
  // The letters go on to the right of the cell: a letter that touches its
  // edge may be cut.
  if (letters.size() != 3) return std::to_string(letters.size()) + " letters";
  if (letters.front().first == 0 || letters.back().second == 15) return "a letter on the cell's edge (cut)";
  const auto [from, to] = letters.back();
  for (int j = 0; j < 16; ++j)
    for (int i = from; i <= to; ++i)
      if (Letter(f.At(x + i, y + j)) != Letter(f.At(x + from + to - i, y + j))) return "a last letter that is no W";
  return "";
}

}  // namespace

TEST(Rankings, TheNewRecordSignIsDrawnWholeOnTheResultPanelAndTheRankingView) {
  testkit::ScratchDir dir;
  auto clearing = [](TestStage& s) {
    s.Hero().m_vecFlows.push_back(Flow(0, {Command(1, 5), Command(17, 0, std::vector<std::int32_t>(11, 0))}));
  };
  // The result screen waits for button 1; F3 registers the clear (the name
  // box is cancelled: the stored name) and shows the ranking view.
  std::vector<Play> plays;
  plays.push_back({"result", clearing, "", 290, true});
  plays.push_back({"ranking", clearing, "300 F3\n301\n", 360, true, "102 cancel\n"});
  RunPlays(dir, plays);

  struct Shown {
    const char* what;
    std::size_t play;
    int x, y;  // where the sign is drawn
  } shown[] = {
      {"the result panel's first value", 0, 336, 224},  // the panel at (336, 224)
      {"the ranking view's first row", 1, 184, 80},     // the list at (184, 64), row 0 below its caption
  };
  for (const Shown& s : shown) {
    SCOPED_TRACE(s.what);
    e2e::Frame frame;
    ASSERT_TRUE(e2e::LoadFrame(plays[s.play].root / "last.bmp", frame));
    EXPECT_EQ(SignMismatch(frame, s.x, s.y), "");
  }
}

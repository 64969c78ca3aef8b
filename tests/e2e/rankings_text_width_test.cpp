// The widths the result panel and the ranking view's hint take from their
// texts count characters as drawn: a line feed ending a text takes no room.
// Through the whole program, a free-play stage of the demo's look cleared at
// once, its result panel and (after F3) its ranking view, once with plain
// texts and once with the same texts each ending in a line feed: the frames
// are the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/demo_stage_plays.h"
#include "tests/support/player_runs.h"
#include "tests/support/testkit.h"

using namespace demostage;

TEST(Rankings, ALineFeedTakesNoRoomInTheResultPanelOrTheRankingHint) {
  testkit::ScratchDir dir;
  auto clearing = [](TestStage& s) {
    s.Hero().m_vecFlows.push_back(Flow(0, {Command(1, 5), Command(17, 0, std::vector<std::int32_t>(11, 0))}));
  };
  // The score's label is the panel's widest; two lists give the view its hint.
  auto texts = [](const std::string& end) {
    return [end](SystemData& sys) {
      SystemSubRecordA& r = sys.m_vecRankingSetting.At(kPlayFree);
      r.m_bRanking = 1;
      r.m_vecGenre.assign({1, 1, 0, 0, 0});
      sys.m_vecText.At(5) = "Score" + end;
      sys.m_vecText.At(6) = "T";
      sys.m_vecText.At(28) = "NEXT" + end;
    };
  };
  std::vector<Play> plays;
  for (const char* end : {"", "\n"}) {
    const std::string tag = *end ? "-lf" : "";
    plays.push_back({"panel" + tag, clearing, "", 290, true, "", texts(end)});
    plays.push_back({"view" + tag, clearing, "300 F3\n301\n", 360, true, "102 cancel\n", texts(end)});
  }
  RunPlays(dir, plays);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(plays[i].name);
    e2e::Frame plain, fed;
    ASSERT_TRUE(e2e::LoadFrame(plays[i].root / "last.bmp", plain));
    ASSERT_TRUE(e2e::LoadFrame(plays[i + 2].root / "last.bmp", fed));
    EXPECT_EQ(e2e::DifferingPixels(plain, fed), 0);
  }
}

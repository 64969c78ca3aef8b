// The demo's three stages, of rising difficulty, laid out in code from the
// common palette's entries:
// 1 "はじめての道": flat meadow with two small gaps, walkers, coins and a
//   guide who explains the keys;
// 2 "森の小道": wider gaps, spike pits, hoppers and floating platforms;
// 3 "岩山の砦": a time limit, shooters on ledges, hoppers and walkers.
// Every stage ends at the goal flag, whose taking clears the stage.
// The challenge stages are short tests of one skill each:
// c01 "コインラッシュ": coins on steps against a short time limit;
// c02 "ホッパーの谷": hoppers between spike pits.
#include "stagedata/common_palette.h"
#include "stagedata/stage_context.h"
#include "stagedata/stage_record.h"
#include "tools/make_demo_project/demo_palette.h"
#include "tools/make_demo_project/demo_project.h"

namespace demo {

const char* const kStageFiles[kStageCount] = {"Stage01.levx", "Stage02.levx", "Stage03.levx"};
const char* const kStageNames[kStageCount] = {"はじめての道", "森の小道", "岩山の砦"};
const char* const kChallengeFiles[kChallengeCount] = {"c01-1.levx", "c02-1.levx"};
const char* const kChallengeNames[kChallengeCount] = {"コインラッシュ", "ホッパーの谷"};

namespace {

constexpr int kHeight = 15;
constexpr int kGroundTop = 12;  // grass row; rows 13 and 14 below are earth

// Places copies of common palette entries; each placed object names its
// entry as template and inherits every group from it, as an editor places
// palette entries.
class StageLayout {
 public:
  StageLayout(const CommonPaletteData& palette, const char* name, int width, int bgm) : m_palette(palette) {
    m_stage.m_strName = name;
    m_stage.m_nWidth = width;
    m_stage.m_nHeight = kHeight;
    m_stage.m_nScrollLimitRight = width - 1;
    m_stage.m_nScrollLimitBottom = kHeight - 1;
    m_stage.m_nBgm = bgm;
    m_stage.m_nStartCaption1 = 1;
    m_stage.m_nInvGeneralPlayer = 60;  // a moment of safety after each hit
    m_stage.m_nReplayOn = 1;            // plays can be saved as replays
    m_stage.SetGameSpeed(10);
  }

  void Block(int entry, int x, int y) {
    BlockDef b = m_palette.m_vecBlocks[static_cast<std::size_t>(entry)];
    b.m_sX = static_cast<std::int16_t>(x);
    b.m_sY = static_cast<std::int16_t>(y);
    b.m_byTemplateKind = 1;
    b.m_sTemplateIndex = static_cast<std::int16_t>(entry);
    b.m_vecInherit.assign(BlockDef::kInheritGroups, 1);
    m_stage.m_vecPlacedBlocks.push_back(b);
  }
  void Row(int entry, int x0, int x1, int y) {
    for (int x = x0; x <= x1; ++x) Block(entry, x, y);
  }
  // Solid ground from column x0 to x1: grass on top, earth below.
  void Ground(int x0, int x1, int top = kGroundTop) {
    Row(kPalGrass, x0, x1, top);
    for (int y = top + 1; y < kHeight; ++y) Row(kPalGround, x0, x1, y);
  }
  // A pit of spikes between two grounds.
  void SpikePit(int x0, int x1) {
    Row(kPalSpikes, x0, x1, kHeight - 1);
  }
  void Chara(int entry, int x, int y) {
    CharaDef c = m_palette.m_vecCharas[static_cast<std::size_t>(entry)];
    c.m_sX = static_cast<std::int16_t>(x);
    c.m_sY = static_cast<std::int16_t>(y);
    c.m_nHeldItem = -1;
    c.m_byTemplateKind = 1;
    c.m_sTemplateIndex = static_cast<std::int16_t>(entry);
    c.m_vecInherit.assign(CharaDef::kInheritGroups, 1);
    m_stage.m_vecPlacedCharas.push_back(c);
  }
  void Item(int entry, int x, int y) {
    ItemDef i = m_palette.m_vecItems[static_cast<std::size_t>(entry)];
    i.m_sX = static_cast<std::int16_t>(x);
    i.m_sY = static_cast<std::int16_t>(y);
    i.m_byTemplateKind = 1;
    i.m_sTemplateIndex = static_cast<std::int16_t>(entry);
    i.m_vecInherit.assign(ItemDef::kInheritGroups, 1);
    m_stage.m_vecPlacedItems.push_back(i);
  }
  void Coins(int x0, int x1, int y) {
    for (int x = x0; x <= x1; ++x) Item(kPalCoin, x, y);
  }
  // The goal flag on the ground with its pole.
  void Goal(int x) {
    Block(kPalFlagPole, x, kGroundTop - 2);
    Item(kPalGoal, x, kGroundTop - 1);
  }
  void Clouds(int width) {
    for (int x = 4; x + 1 < width; x += 13) {
      const int y = 2 + (x / 13) % 3;
      Row(kPalCloud, x, x + 1, y);
    }
  }
  StageRecord& Stage() { return m_stage; }

 private:
  const CommonPaletteData& m_palette;
  StageRecord m_stage;
};

StageRecord Meadow(const CommonPaletteData& palette) {
  StageLayout s(palette, kStageNames[0], 60, kBgmField);
  s.Clouds(60);
  s.Ground(0, 17);
  s.Ground(20, 38);
  s.Ground(42, 59);
  s.Row(kPalPlatform, 9, 12, 9);
  s.Coins(9, 12, 8);
  s.Row(kPalPlatform, 27, 31, 8);
  s.Coins(27, 31, 7);
  s.Coins(14, 16, kGroundTop - 1);
  s.Coins(44, 46, kGroundTop - 1);
  s.Block(kPalBush, 7, kGroundTop - 1);
  s.Block(kPalBush, 36, kGroundTop - 1);
  s.Chara(kPalHero, 2, kGroundTop - 1);
  s.Chara(kPalGuide, 5, kGroundTop - 1);
  s.Chara(kPalWalker, 25, kGroundTop - 1);
  s.Chara(kPalWalker, 33, kGroundTop - 1);
  s.Chara(kPalWalker, 50, kGroundTop - 1);
  s.Goal(56);
  return s.Stage();
}

StageRecord Forest(const CommonPaletteData& palette) {
  StageLayout s(palette, kStageNames[1], 80, kBgmForest);
  s.Clouds(80);
  s.Ground(0, 14);
  s.SpikePit(15, 18);
  s.Ground(19, 30);
  s.Row(kPalPlatform, 32, 34, 10);
  s.Row(kPalPlatform, 37, 39, 8);
  s.Coins(37, 39, 7);
  s.Ground(41, 52);
  s.SpikePit(53, 57);
  s.Row(kPalPlatform, 54, 56, 9);
  s.Item(kPalHeart, 55, 8);
  s.Ground(58, 79);
  s.Row(kPalBrick, 64, 66, 8);
  s.Coins(64, 66, 7);
  s.Block(kPalBush, 22, kGroundTop - 1);
  s.Block(kPalBush, 60, kGroundTop - 1);
  s.Coins(6, 9, kGroundTop - 1);
  s.Chara(kPalHero, 2, kGroundTop - 1);
  s.Chara(kPalWalker, 12, kGroundTop - 1);
  s.Chara(kPalHopper, 25, kGroundTop - 1);
  s.Chara(kPalHopper, 47, kGroundTop - 1);
  s.Chara(kPalWalker, 44, kGroundTop - 1);
  s.Chara(kPalHopper, 68, kGroundTop - 1);
  s.Chara(kPalWalker, 72, kGroundTop - 1);
  s.Goal(77);
  return s.Stage();
}

StageRecord Fort(const CommonPaletteData& palette) {
  StageLayout s(palette, kStageNames[2], 100, kBgmFort);
  StageRecord& st = s.Stage();
  st.m_nTimeLimitOn = 1;
  st.m_nTimeLimit = 300;
  st.m_nTimeWarning = 30;
  st.m_vecLayers.At(0).m_nColor = 17;  // dusk sky
  s.Ground(0, 12);
  s.SpikePit(13, 16);
  s.Ground(17, 28);
  s.Row(kPalStone, 22, 25, 8);          // ledge of the first shooter
  s.Ground(31, 40, 11);
  s.SpikePit(41, 45);
  s.Row(kPalPlatform, 42, 44, 8);
  s.Ground(46, 60);
  s.Row(kPalStone, 52, 56, 7);          // ledge of the second shooter
  s.Item(kPalHeart, 58, kGroundTop - 1);
  s.Ground(63, 74, 10);
  s.SpikePit(75, 79);
  s.Ground(80, 99);
  s.Row(kPalStone, 86, 89, 7);
  s.Coins(86, 89, 5);
  s.Coins(33, 38, 10);
  s.Chara(kPalHero, 2, kGroundTop - 1);
  s.Chara(kPalWalker, 9, kGroundTop - 1);
  s.Chara(kPalShooter, 23, 7);
  s.Chara(kPalHopper, 35, 10);
  s.Chara(kPalWalker, 50, kGroundTop - 1);
  s.Chara(kPalShooter, 54, 6);
  s.Chara(kPalHopper, 68, 9);
  s.Chara(kPalShooter, 87, 6);
  s.Chara(kPalHopper, 84, kGroundTop - 1);
  s.Chara(kPalWalker, 93, kGroundTop - 1);
  s.Goal(97);
  return st;
}

StageRecord CoinRush(const CommonPaletteData& palette) {
  StageLayout s(palette, kChallengeNames[0], 50, kBgmField);
  StageRecord& st = s.Stage();
  st.m_nTimeLimitOn = 1;
  st.m_nTimeLimit = 60;
  st.m_nTimeWarning = 15;
  s.Clouds(50);
  s.Ground(0, 49);
  s.Coins(5, 10, kGroundTop - 1);
  s.Row(kPalBrick, 13, 15, 9);
  s.Coins(13, 15, 8);
  s.Row(kPalBrick, 20, 22, 9);
  s.Coins(20, 22, 8);
  s.Coins(25, 32, kGroundTop - 1);
  s.Row(kPalPlatform, 35, 38, 9);
  s.Coins(35, 38, 8);
  s.Coins(40, 44, kGroundTop - 1);
  s.Chara(kPalHero, 2, kGroundTop - 1);
  s.Chara(kPalWalker, 29, kGroundTop - 1);
  s.Goal(47);
  return st;
}

StageRecord HopperValley(const CommonPaletteData& palette) {
  StageLayout s(palette, kChallengeNames[1], 60, kBgmForest);
  s.Clouds(60);
  s.Ground(0, 15);
  s.SpikePit(16, 18);
  s.Ground(19, 33);
  s.SpikePit(34, 36);
  s.Ground(37, 59);
  s.Coins(20, 23, kGroundTop - 1);
  s.Item(kPalHeart, 40, kGroundTop - 1);
  s.Chara(kPalHero, 2, kGroundTop - 1);
  s.Chara(kPalHopper, 11, kGroundTop - 1);
  s.Chara(kPalHopper, 27, kGroundTop - 1);
  s.Chara(kPalHopper, 45, kGroundTop - 1);
  s.Goal(56);
  return s.Stage();
}

}  // namespace

StageRecord MakeChallengeStage(int index) {
  const CommonPaletteData& palette = CommonPalette();
  return index == 0 ? CoinRush(palette) : HopperValley(palette);
}

StageRecord MakeStage(int index) {
  const CommonPaletteData& palette = CommonPalette();
  switch (index) {
    case 0: return Meadow(palette);
    case 1: return Forest(palette);
    default: return Fort(palette);
  }
}

}  // namespace demo

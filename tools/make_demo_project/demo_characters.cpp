// The demo's common palette: the blocks, characters and items that every
// stage places. The characters carry their behaviour as flows:
// - the hero walks with the arrow keys, jumps with button 1 (Z; holding it
//   jumps higher) and shoots with button 2 (X);
// - the walker patrols, turning at ledges; the hopper also jumps every two
//   seconds; the shooter aims a shot at the hero every two seconds;
// - the guide shows a message window once when the hero comes near.
// The items: a coin, a heart that gives back one HP, and the goal flag
// whose taking clears the stage.
#include "stagedata/common_palette.h"
#include "tools/make_demo_project/demo_project.h"
#include "tools/make_demo_project/demo_palette.h"

namespace demo {
namespace {

// Command kinds of characters and of items (the vocabulary's numbers).
enum CharaCmd : std::uint8_t {
  kCmdWait = 1, kCmdStraightMove = 2, kCmdGroundTurnBack = 3, kCmdJump = 10, kCmdShot = 11, kCmdFlowOperation = 16,
  kCmdMessage = 19, kCmdPlaySound = 35
};
enum ItemCmd : std::uint8_t { kItemStageClear = 2, kItemRunCode = 22 };
// Trigger kinds.
enum Trigger : std::uint8_t { kAlways = 0, kDamaged = 2, kDied = 5 };
// Key slots of a key condition.
enum KeySlot { kKeyLeft = 1, kKeyRight = 2, kButton1 = 11, kButton2 = 12 };
// Directions of the movement and shot blocks.
enum Direction : std::uint8_t { kFront = 0, kLeft = 2, kRight = 3 };

FlowCommand Command(std::uint8_t kind, std::int16_t useTime, std::vector<std::int32_t> params = {}) {
  FlowCommand c;
  c.m_byKind = kind;
  c.m_sUseTime = useTime;
  c.m_vecParams.assign(params.begin(), params.end());
  return c;
}

FlowCommand ItemCommand(std::uint8_t kind, std::vector<std::int32_t> params = {}) {
  FlowCommand c = Command(kind, 0, std::move(params));
  c.m_byItemFlag = 1;
  return c;
}

// A move in a direction at a speed (tenths of a pixel per frame) for
// useTime tenths of a second, showing the walking animation.
FlowCommand Move(std::uint8_t kind, std::uint8_t direction, std::int16_t speed, std::int16_t useTime) {
  FlowCommand c = Command(kind, useTime);
  cEdMove& m = c.m_Move.Create();
  m.m_byMoveMode = 0;
  m.m_byDirection = direction;
  m.m_sTime = speed;  // the speed field of the block (tenths of a pixel per frame)
  m.m_byAnimation = 0;
  return c;
}

FlowCommand Sound(std::int16_t sound) { return Command(kCmdPlaySound, 0, {sound}); }

// Fires one shot block for a tenth of a second.
FlowCommand Shot(const cEdShot& block, std::int16_t sound) {
  FlowCommand c = Command(kCmdShot, 1);
  c.m_Shot.Create() = block;
  c.m_sSound = sound;
  return c;
}

KeyCondition Key(int slot) {
  KeyCondition k;
  k.Clear();
  k.m_vecKeys.At(slot) = 1;
  k.m_byAnyHold = 1;
  return k;
}

// A flow of a trigger with its commands; a key slot >= 0 adds a key
// condition, `repeat` keeps it firing while the key is held.
FlowDef Flow(std::uint8_t trigger, std::vector<FlowCommand> commands, int keySlot = -1, bool repeat = false) {
  FlowDef f;
  f.m_byTrigger = trigger;
  if (keySlot >= 0) {
    f.m_vecKeyConditions.push_back(Key(keySlot));
    f.m_byKeyHold = repeat ? 1 : 0;
  }
  for (auto& c : commands) f.m_vecCommands.push_back(c);
  return f;
}

BlockDef Block(const char* name, std::int16_t graphic, std::int8_t hit) {
  BlockDef b;
  b.m_strName = name;
  b.m_sGraphic = graphic;
  b.m_byGraphicKind = 0;
  b.m_byHit = hit;
  return b;
}

CharaDef Character(const char* name, std::int16_t graphic, std::int32_t hp, std::int32_t power, std::int32_t score) {
  CharaDef c;
  c.m_strName = name;
  c.m_sGraphic = graphic;
  c.m_byGraphicKind = 1;
  c.m_sAnimeSet = 1;
  c.m_nMaxHp = hp;
  c.m_nPower = power;
  c.m_nScore = score;
  c.m_sHitEffect = 1;
  c.m_byController = 1;
  c.m_byKind = 1;
  c.m_byDir = 0;
  return c;
}

cEdShot HeroShot() {
  cEdShot s;
  s.m_byCount = 1;
  s.m_byDirection = kFront;
  s.m_sGraphic = kGfxHeroShot;
  s.m_sSpeed = 80;
  s.m_byLimitedRange = 1;
  s.m_sRange = 24;
  s.m_nPower = 1;
  s.m_sHitEffect = 1;
  return s;
}

cEdShot EnemyShot() {
  cEdShot s;
  s.m_byCount = 1;
  s.m_byDirection = kFront;
  s.m_byTrajectory = 1;  // aimed at the hero
  s.m_sGraphic = kGfxEnemyShot;
  s.m_sSpeed = 40;
  s.m_byLimitedLife = 1;
  s.m_sLifeTime = 40;
  s.m_nPower = 1;
  s.m_sHitEffect = 1;
  return s;
}

CharaDef Hero() {
  CharaDef c = Character("主人公", kGfxHero, 3, 0, 0);
  c.m_byController = 0;
  c.m_byKind = 0;
  c.m_byDir = 1;
  c.m_nHeldItem = 0;
  // Walking: repeated while the arrow key is held.
  c.m_vecFlows.push_back(Flow(kAlways, {Move(kCmdStraightMove, kLeft, 30, 1)}, kKeyLeft, true));
  c.m_vecFlows.push_back(Flow(kAlways, {Move(kCmdStraightMove, kRight, 30, 1)}, kKeyRight, true));
  // Jump: key mode 1 (held key jumps higher), at most 9 half-blocks.
  FlowCommand jump = Command(kCmdJump, 5, {1, 0, 9, 0, 0});
  jump.m_sSound = kSoundJump;
  jump.m_byScreenOnly = 0;
  c.m_vecFlows.push_back(Flow(kAlways, {jump}, kButton1));
  // Shot, then a short pause before the next.
  c.m_vecFlows.push_back(Flow(kAlways, {Shot(HeroShot(), kSoundShot), Command(kCmdWait, 2)}, kButton2));
  c.m_vecFlows.push_back(Flow(kDamaged, {Sound(kSoundDamage)}));
  return c;
}

CharaDef Walker() {
  CharaDef c = Character("スライム", kGfxWalker, 1, 1, 100);
  c.m_vecFlows.push_back(Flow(kAlways, {Move(kCmdGroundTurnBack, kFront, 10, 10)}));
  c.m_vecFlows.push_back(Flow(kDied, {Sound(kSoundDefeat)}));
  return c;
}

CharaDef Hopper() {
  CharaDef c = Character("ホッパー", kGfxHopper, 2, 1, 200);
  c.m_vecFlows.push_back(Flow(kAlways, {Move(kCmdGroundTurnBack, kFront, 15, 10)}));
  FlowCommand jump = Command(kCmdJump, 5, {0, 0, 6, 0, 0});
  c.m_vecFlows.push_back(Flow(kAlways, {Command(kCmdWait, 20), jump}));
  c.m_vecFlows.push_back(Flow(kDied, {Sound(kSoundDefeat)}));
  return c;
}

CharaDef Shooter() {
  CharaDef c = Character("シューター", kGfxShooter, 3, 1, 300);
  c.m_vecFlows.push_back(Flow(kAlways, {Move(kCmdGroundTurnBack, kFront, 5, 20)}));
  c.m_vecFlows.push_back(Flow(kAlways, {Command(kCmdWait, 20), Shot(EnemyShot(), kSoundShot)}));
  c.m_vecFlows.push_back(Flow(kDied, {Sound(kSoundDefeat)}));
  return c;
}

CharaDef Guide() {
  CharaDef c = Character("案内人", kGfxGuide, 10, 0, 0);
  c.m_byKind = 0;            // the hero's side: no shots between them
  c.m_byInvincible = 2;      // shots pass through
  c.m_byDir = 1;
  // Once the hero is within three blocks: a message window that waits for
  // a key, then the flow stops for good.
  FlowDef talk;
  talk.m_byTrigger = kAlways;
  Condition near;
  near.m_byKind = 7;         // distance to the hero
  near.m_nValue = 6;         // half blocks
  near.m_byCompare = 0;      // within
  near.m_byDistShape = 6;    // circle
  talk.m_vecConditions.push_back(near);
  FlowCommand message = Command(kCmdMessage, 0, std::vector<std::int32_t>(21, 0));
  message.m_vecParams.At(6) = 0;   // shown until a key is pressed
  message.m_vecParams.At(8) = 1;   // the game waits for it
  message.m_vecParams.At(14) = 1;  // window frame
  message.m_strCode =
      "ようこそ、旅の人！\n"
      "←→で歩き、Zでジャンプ（長押しで高く）、\n"
      "Xでショットを撃てるよ。\n"
      "右の旗にさわればステージクリアだ！";
  message.m_sSound = kSoundTalk;
  talk.m_vecCommands.push_back(message);
  talk.m_vecCommands.push_back(Command(kCmdFlowOperation, 0, {5, 0, 0, 0, 0}));  // stop this flow for good
  c.m_vecFlows.push_back(talk);
  return c;
}

ItemDef Item(const char* name, std::int16_t graphic, std::int16_t sound) {
  ItemDef i;
  i.m_strName = name;
  i.m_sGraphic = graphic;
  i.m_byGraphicKind = 2;
  i.m_sSound = sound;
  return i;
}

}  // namespace

CommonPaletteData MakeCommonPalette() {
  CommonPaletteData p;
  p.m_vecBlocks.clear();
  p.m_vecBlocks.resize(kPalBlockCount);
  p.m_vecBlocks.At(kPalGround) = Block("地面", kGfxGround, 1);
  p.m_vecBlocks.At(kPalGrass) = Block("草地", kGfxGrassTop, 1);
  p.m_vecBlocks.At(kPalBrick) = Block("レンガ", kGfxBrick, 1);
  p.m_vecBlocks.At(kPalPlatform) = Block("足場", kGfxPlatform, 1);
  p.m_vecBlocks.At(kPalSpikes) = Block("トゲ", kGfxSpikes, 2);
  p.m_vecBlocks.At(kPalStone) = Block("石", kGfxStone, 1);
  p.m_vecBlocks.At(kPalFlagPole) = Block("旗ざお", kGfxFlagPole, 0);
  p.m_vecBlocks.At(kPalBush) = Block("草むら", kGfxBush, 0);
  p.m_vecBlocks.At(kPalCloud) = Block("雲", kGfxCloud, 0);

  p.m_vecCharas.clear();
  p.m_vecCharas.resize(kPalCharaCount);
  p.m_vecCharas.At(kPalHero) = Hero();
  p.m_vecCharas.At(kPalWalker) = Walker();
  p.m_vecCharas.At(kPalHopper) = Hopper();
  p.m_vecCharas.At(kPalShooter) = Shooter();
  p.m_vecCharas.At(kPalGuide) = Guide();

  p.m_vecItems.clear();
  p.m_vecItems.resize(kPalItemCount);
  p.m_vecItems.At(kPalCoin) = Item("コイン", kGfxCoin, kSoundCoin);
  ItemDef heart = Item("ハート", kGfxHeart, kSoundHeal);
  FlowCommand heal = ItemCommand(kItemRunCode);
  heal.m_strCode = "hp = hp + 1";
  heart.m_vecTakeCommands.push_back(heal);
  p.m_vecItems.At(kPalHeart) = heart;
  ItemDef goal = Item("ゴール", kGfxGoalFlag, kSoundGoal);
  // To the next stage; its flag (the last parameter) makes the play's replay a cleared one.
  std::vector<std::int32_t> toNext(11, 0);
  toNext[10] = 1;
  goal.m_vecTakeCommands.push_back(ItemCommand(kItemStageClear, toNext));
  p.m_vecItems.At(kPalGoal) = goal;
  return p;
}

}  // namespace demo

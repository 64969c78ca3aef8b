// The demo's project database: one animation set for every character
// (standing and walking cells), a hit effect, one character and one screen
// effect, the sword and own-bitmap entries the stage loads, a picture, the
// project's sounds and its music.
#include "project/project_database.h"
#include "tools/make_demo_project/demo_project.h"

namespace demo {
namespace {

void SetFrames(AnimeSetSlot& slot, std::initializer_list<int> cells, int time) {
  slot.ResetFrames(static_cast<int>(cells.size()));
  int i = 0;
  for (int cell : cells) {
    slot.m_vecFrames.At(i).m_nCell = cell;
    slot.m_vecFrames.At(i).m_nTime = time;
    ++i;
  }
}

}  // namespace

ProjectDatabase MakeDatabase() {
  ProjectDatabase db;
  db.SetDefaults();

  // Animation sets: entry 0 reserved; entry 1 for every character of the
  // demo. Cells are columns of the character sheet: 0-1 standing, 2-3
  // walking; the invincible variants lie 4 columns further.
  db.m_vecAnimeSet.clear();
  db.m_vecAnimeSet.resize(2);
  AnimeSet& set = db.m_vecAnimeSet.At(1);
  set.m_strName = "標準";
  SetFrames(set.m_vecSlots.At(kSlotStand), {0, 1}, 5);
  SetFrames(set.m_vecSlots.At(kSlotWalk), {2, 3}, 1);
  SetFrames(set.m_vecSlots.At(kSlotFly), {0, 1}, 3);
  SetFrames(set.m_vecSlots.At(kSlotFlyMove), {2, 3}, 1);

  // Animations: "none" and one attack pose.
  db.m_vecAnime.clear();
  db.m_vecAnime.resize(2);
  db.m_vecAnime.At(0).m_strName = "なし";
  db.m_vecAnime.At(1).m_strName = "攻撃";
  db.m_vecAnime.At(1).ResetFrames(2);
  db.m_vecAnime.At(1).m_vecFrames.At(0).m_nCell = 2;
  db.m_vecAnime.At(1).m_vecFrames.At(1).m_nCell = 3;

  // One own bitmap, loaded with every stage: entry 1 (entry 0 is the
  // reserved empty entry, which no stage loads).
  db.m_vecBmpCharaExc.clear();
  db.m_vecBmpCharaExc.resize(2);
  db.m_vecBmpCharaExc.At(1).m_strName = "専用";
  db.m_vecBmpCharaExc.At(1).m_strFile = "bmp\\chara_sp\\Own.bmp";

  // One sword type (entry 0 is loaded by every stage).
  db.m_vecSwordType.clear();
  db.m_vecSwordType.resize(1);
  SwordType& sword = db.m_vecSwordType.At(0);
  sword.m_strName = "剣";
  sword.m_strFileLeft = "bmp\\sword\\Sword_L.bmp";
  sword.m_strFileRight = "bmp\\sword\\Sword_R.bmp";
  sword.m_vecFrames.At(0).m_nOffsetX = 24;
  sword.m_vecFrames.At(0).m_nWidth = 32;
  sword.m_vecFrames.At(0).m_nHeight = 32;
  sword.m_vecFrames.At(0).m_nTime = 2;

  // Effects: the reserved entry and a four-frame burst shown at hits. The
  // reserved entry names the burst's picture too, so that every entry a
  // stage may load names a picture the demo has.
  db.m_vecEffect.clear();
  db.m_vecEffect.resize(2);
  db.m_vecEffect.At(0).m_strFile = "bmp\\effect\\Hit.bmp";
  Effect& hit = db.m_vecEffect.At(1);
  hit.m_strName = "ヒット";
  hit.m_strFile = "bmp\\effect\\Hit.bmp";
  hit.m_vecFrames.resize(4);
  for (int i = 0; i < 4; ++i) {
    hit.m_vecFrames.At(i).m_nCell = i;
    hit.m_vecFrames.At(i).m_nTime = 1;
  }

  // Character and screen effects: "none" and one each, with a run time.
  db.m_vecCharaEffect.clear();
  db.m_vecCharaEffect.resize(2);
  db.m_vecCharaEffect.At(1).m_strName = "点滅";
  db.m_vecCharaEffect.At(1).m_nKind = 6;
  db.m_vecCharaEffect.At(1).m_nParam = {10, 2, 0, 0, 0};
  db.m_vecScrEffect.clear();
  db.m_vecScrEffect.resize(2);
  db.m_vecScrEffect.At(1).m_strName = "揺れ";
  db.m_vecScrEffect.At(1).m_nKind = 2;
  db.m_vecScrEffect.At(1).m_nParam = {10, 4, 4, 0, 0};
  db.ResetEffectPlaceholders();

  // Pictures: the reserved entry and a sign.
  db.m_vecPicture.clear();
  db.m_vecPicture.resize(2);
  db.m_vecPicture.At(1).m_strName = "看板";
  db.m_vecPicture.At(1).m_strFile = "bmp\\picture\\Sign.bmp";

  static const char* const kSoundNames[kSoundCount] = {"", "ジャンプ", "ショット", "コイン", "撃破", "ダメージ", "回復", "ゴール", "会話"};
  db.m_vecSound.clear();
  db.m_vecSound.resize(kSoundCount);
  for (int i = 1; i < kSoundCount; ++i) {
    db.m_vecSound.At(i).m_strName = kSoundNames[i];
    db.m_vecSound.At(i).m_strFile = SoundFile(i);
  }

  static const char* const kBgmNames[kBgmCount] = {"", "タイトル", "ワールドマップ", "草原", "森", "砦"};
  db.m_vecBgm.clear();
  db.m_vecBgm.resize(kBgmCount);
  for (int i = 1; i < kBgmCount; ++i) {
    db.m_vecBgm.At(i).m_strName = kBgmNames[i];
    db.m_vecBgm.At(i).m_strFile = MusicFile(i);
    db.m_vecBgm.At(i).m_nVolume = 80;
  }
  return db;
}

}  // namespace demo

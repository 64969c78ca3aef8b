/*
 * Builds a tiny, complete project under the current work root for tests. MinimalDatabase and
 * MinimalWorldMap fill records in memory; WriteMinimalProject creates the folders, installs the
 * database as the global one, then writes database, system data and world map in that order,
 * stopping at the first failed write.
 */
#include "tests/support/project_builder.h"

#include <filesystem>

#include "platform/fs.h"

namespace testkit {

void MakeProjectFolders() {
  std::filesystem::create_directories(platform::WorkRoot() / "data" / "database");
  std::filesystem::create_directories(platform::WorkRoot() / "user_data");
}

ProjectDatabase MinimalDatabase() {
  ProjectDatabase db;
  // Cleared before resizing, so the set holds exactly one freshly made entry.
  db.m_vecAnimeSet.clear();
  db.m_vecAnimeSet.resize(1);
  db.m_vecAnimeSet.At(0).m_strName = "主人公";
  // Each of the four slots gets two frames with consecutive cells, 2s and 2s+1: slot 0 uses cells
  // 0 and 1, slot 3 uses cells 6 and 7.
  for (int s = 0; s < 4; ++s) {
    auto& frames = db.m_vecAnimeSet.At(0).m_vecSlots.At(s).m_vecFrames;
    frames.resize(2);
    frames.At(0).m_nCell = s * 2;
    frames.At(1).m_nCell = s * 2 + 1;
  }
  db.m_vecAnime.resize(2);
  db.m_vecAnime.At(1).m_strName = "攻撃";
  db.m_vecAnime.At(1).m_vecFrames.resize(3);
  db.m_vecAnime.At(1).m_vecFrames.At(2).m_bLockStart = 1;
  db.m_vecBmpCharaExc.resize(1);
  db.m_vecSwordType.resize(1);
  db.m_vecEffect.resize(2);
  db.m_vecEffect.At(1).m_strName = "ヒット";
  db.m_vecEffect.At(1).m_strFile = "bmp\\effect\\hit.bmp";
  db.m_vecEffect.At(1).m_vecFrames.resize(3);
  db.m_vecCharaEffect.resize(2);
  db.m_vecCharaEffect.At(1).m_nKind = 6;
  db.m_vecCharaEffect.At(1).m_nParam = {10, 2, 0, 0, 0};
  db.m_vecScrEffect.resize(2);
  db.m_vecScrEffect.At(1).m_nKind = 2;
  db.m_vecScrEffect.At(1).m_nParam = {10, 4, 4, 0, 0};
  db.m_vecPicture.resize(1);
  db.m_vecSound.resize(1);
  db.m_vecBgm.resize(1);
  db.ResetEffectPlaceholders();
  return db;
}

WorldMapData MinimalWorldMap() {
  WorldMapData map;
  map.m_vecChips.resize(2);
  map.m_vecChips.At(0).m_strName = "道";
  map.m_vecChips.At(1).m_strName = "壁";
  map.m_vecChips.At(1).m_bImpassable = 1;
  map.m_vecChips.At(1).m_nCell = 1;
  WorldMapPoint point;
  // The point sits one cell right of the map's default start.
  point.m_nX = map.m_nStartX + 1;
  point.m_nY = map.m_nStartY;
  point.m_strName = "ステージ1";
  point.m_vecEntries.At(0).m_nClearedFlag = 1;
  point.m_vecEntries.At(0).m_strStageFile = "Stage01.levx";
  map.m_vecPoints.push_back(point);
  return map;
}

bool WriteMinimalProject() {
  MakeProjectFolders();
  g_ProjectDatabase = MinimalDatabase();
  g_ProjectDatabase.ResetEffectPlaceholders();
  // A failed save returns false at once, so later files are not written.
  if (!SaveProjectDatabase(g_ProjectDatabase)) return false;
  SystemData sys;
  sys.m_strTitle = "テストゲーム";
  if (!sys.Save(kSystemDataPath)) return false;
  WorldMapData map = MinimalWorldMap();
  return map.Save(kWorldMapPath);
}

}  // namespace testkit

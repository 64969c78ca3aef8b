// The world map (scene 1 of the story): a tiled map seen through a 20 x 15
// cell view with the hero always in the view's cell (9, 7). The hero walks
// from cell to cell; points carry stage entries, offered by their
// conditions, and an open stage is confirmed and started. Button 2 opens the
// map menu; the lives, the stage's title and best score and optionally its
// ranking panel are shown.
#pragma once
#include <cstdint>
#include <string>

#include "core/scene_base.h"
#include "frontend/menu_cursor.h"
#include "frontend/scene_kit.h"
#include "gfx/surface.h"

struct FrontendContext;
class ProgressData;
class WorldMapData;
class WorldMapPoint;
class WorldMapStageEntry;

// The first entry of the point that its conditions offer, or null.
const WorldMapStageEntry* AvailableEntry(const WorldMapPoint& point, const ProgressData& progress);
// The condition of an entry: common value v against the constant c by comparison 0..7.
bool CompareCondition(std::int32_t v, std::int32_t c, int comparison);
// The stage file of an entry as the loader takes it: a bare name lives in "data\levx\".
std::string EntryStagePath(const std::string& stageFile);

class WorldMapScene : public SceneBase {
 public:
  enum State { StateFadeIn = 0, StateMap = 1, StateConfirm = 2, StateFadeOut = 3 };
  enum Facing { FaceDown = 0, FaceUp = 1, FaceLeft = 2, FaceRight = 3 };
  static constexpr int PicWindow = 46, PicAccessory = 50, PicChips = 53, PicEvents = 54, PicBack = 55, PicMap = 68;
  static constexpr int ViewCols = 20, ViewRows = 15, HeroCol = 9, HeroRow = 7, HeroX = 288, HeroY = 224;
  static constexpr int PanelX = 367, PanelY = 64, PanelW = 272, PanelH = 353;

  explicit WorldMapScene(FrontendContext& ctx);
  ~WorldMapScene() override;

  void Step() override;
  void Init() override;
  void FadeIn() override;
  void FadeOut() override;

 private:
  void Map();
  void Confirm();
  void Lookup();
  void SelectStage();
  void StartSettings();
  bool Move(std::uint32_t keys);
  void RankingButtons(int buttons);
  void DrawPanel();
  void DrawMapSurface();
  void DrawMapScreen(bool caption);
  void CloseConfirm();
  bool EntryCleared() const;
  bool EntryPassable() const;
  int CellChip(int column, int row) const;
  int PlayKind() const;

  FrontendContext& m_ctx;
  WorldMapData& m_map;
  ScenePictures m_pictures;
  int m_nState = -1;
  int m_nSubState = 0;
  int m_nViewCol = 0, m_nViewRow = 0;
  const WorldMapPoint* m_pPoint = nullptr;
  const WorldMapStageEntry* m_pEntry = nullptr;
  MenuCursorState m_Saved;
  MenuCursorState m_LastSelected{-1, -1, 0, 0};
  std::int32_t m_nBest = 0;
  std::int32_t m_nFacing = FaceDown;
  int m_nDrawnCol = -1, m_nDrawnRow = -1;
  bool m_bStageLoaded = false;
  DDSURFACEDATA m_PanelSD;
};

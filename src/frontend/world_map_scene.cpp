/*
 * Runs the world-map scene, one frame per Step, through a fade-in, free walking, a yes/no stage
 * confirmation and a fade-out. Init places the global menu cursor on the map cell saved in
 * ProgressData and looks up the point there and the first stage entry it offers. It also draws the
 * visible cells and point icons into the PicMap surface, which is drawn again only when the view
 * origin moves or the surface is lost. Every cursor change is followed by Lookup, because m_pEntry
 * drives all later checks. SelectStage and StartSettings write the chosen stage into the shared
 * ProgressData. Confirm pushes a cursor level for its menu, and CloseConfirm pops it.
 */
#include "frontend/world_map_scene.h"

#include <algorithm>
#include <cstdlib>

#include "audio/sound_effect.h"
#include "core/paths.h"
#include "core/report.h"
#include "core/tables.h"
#include "frontend/frontend_context.h"
#include "frontend/frontend_scenes.h"
#include "gfx/font.h"
#include "gfx/gfx.h"
#include "gfx/sprite_batch.h"
#include "input/input_device.h"
#include "progress/number_format.h"
#include "progress/progress_data.h"
#include "progress/project_settings.h"
#include "progress/ranking.h"
#include "progress/save_slots.h"
#include "project/system_data.h"
#include "project/world_map.h"

namespace {

// Passed as the last DDBltFast argument for chips, icons, the hero and the cursor; the
// whole-picture copies pass 0 there.
constexpr DWORD kTransparent = 1;
// Bits tested against Buttons(d). Enter opens or confirms a stage, menu leaves for the map menu or
// declines, panel toggles the ranking panel, and list steps to the next ranking list.
constexpr int kButtonEnter = 1, kButtonMenu = 2, kButtonPanel = 4, kButtonList = 8;
constexpr int kMapMusic = 1;  // scene-music entry and slot of the map
// Only kind 0 is a stage that can be selected and started, and an offered entry of kind 2 blocks
// the hero like a wall.
constexpr int kEntryStage = 0, kEntryWall = 2;
// Frames per loop of the hero animation in DrawMapScreen.
constexpr int kAnimCycle = 80;

}  // namespace

// Cases 0 to 5 compare v with c directly, and 6 and 7 test whether |v|, taken in 64 bits, divides
// by c. With v = -9 and c = 3 the magnitude is 9, and 9 % 3 == 0, so case 6 holds and case 7
// fails. c == 0 makes case 6 true and case 7 false without dividing. Any other comparison number
// fails the condition.
bool CompareCondition(std::int32_t v, std::int32_t c, int comparison) {
  const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(v));
  switch (comparison) {
    case 0: return v == c;
    case 1: return v != c;
    case 2: return v >= c;
    case 3: return v <= c;
    case 4: return v > c;
    case 5: return v < c;
    case 6: return c == 0 || magnitude % c == 0;
    case 7: return c != 0 && magnitude % c != 0;
    default: return false;
  }
}

// Entries are tried in list order and the first one passing every check is returned, so earlier
// entries take priority. A flag of 0 or less skips the cleared-flag test, and a flag out of range
// counts as unset. A negative or out-of-range variable reads as 0. Finally m_nBestTotal must reach
// m_nRequiredTotal: a requirement of 5000 against a best total of 4800 skips the entry.
const WorldMapStageEntry* AvailableEntry(const WorldMapPoint& point, const ProgressData& progress) {
  for (const WorldMapStageEntry& e : point.m_vecEntries) {
    if (e.m_nCondFlag > 0) {
      const bool set = e.m_nCondFlag < progress.m_vecCleared.Count() && progress.m_vecCleared.At(e.m_nCondFlag) != 0;
      if (!set) continue;
    }
    if (e.m_nCondVariable != 0) {
      const int i = e.m_nCondVariable;
      const std::int32_t v = i >= 0 && i < progress.m_vecCommon.Count() ? progress.m_vecCommon.At(i) : 0;
      if (!CompareCondition(v, e.m_nCondValue, e.m_nComparison)) continue;
    }
    if (e.m_nRequiredTotal <= progress.m_nBestTotal) return &e;
  }
  return nullptr;
}

// A name with either slash or backslash is returned unchanged; otherwise PathTable[2] is put in
// front. Both loading and the score key go through here, so one stage always gives one string.
std::string EntryStagePath(const std::string& stageFile) {
  if (stageFile.find('\\') != std::string::npos || stageFile.find('/') != std::string::npos) return stageFile;
  return PathTable[2] + stageFile;
}

// m_map is bound once, so ctx.worldMap must be non-null here and must outlive the scene.
WorldMapScene::WorldMapScene(FrontendContext& ctx) : m_ctx(ctx), m_map(*ctx.worldMap), m_pictures(ctx) {}

WorldMapScene::~WorldMapScene() { DDReleaseSurface(&m_PanelSD); }

// A context without a play kind is handled as story play.
int WorldMapScene::PlayKind() const { return m_ctx.playKind ? *m_ctx.playKind : kPlayStory; }

// When BeginSceneFrame returns false no state handler runs this frame; any state outside the four
// does nothing.
void WorldMapScene::Step() {
  if (!BeginSceneFrame(m_ctx, 15, m_nState, [this] { Init(); })) return;
  switch (m_nState) {
    case StateFadeIn: FadeIn(); break;
    case StateMap: Map(); break;
    case StateConfirm: Confirm(); break;
    case StateFadeOut: FadeOut(); break;
    default: break;
  }
}

// Returns -1 for an empty map or an index outside the cell table. The column is clamped into the
// map. A negative row uses the column itself as the cell index, and rows past the bottom use the
// last row. With width 30, column 35 and row -2 the index is 29.
int WorldMapScene::CellChip(int column, int row) const {
  if (m_map.m_nWidth <= 0 || m_map.m_nHeight <= 0) return -1;
  const int col = std::clamp(column, 0, m_map.m_nWidth - 1);
  const int index = row < 0 ? col : m_map.CellIndex(col, std::min(row, m_map.m_nHeight - 1));
  if (index < 0 || index >= m_map.m_vecCells.Count()) return -1;
  return m_map.m_vecCells.At(index);
}

// m_pEntry is null when no point stands on the cursor cell or none of its entries is offered.
void WorldMapScene::Lookup() {
  const MenuCursorState& cur = g_MenuCursor.Current();
  m_pPoint = m_map.FindPointAt(WorldMapCell{cur.column, cur.row});
  m_pEntry = m_pPoint ? AvailableEntry(*m_pPoint, *m_ctx.progress) : nullptr;
}

// Cleared only when m_nClearedFlag names a set flag inside the table; no entry counts as not
// cleared.
bool WorldMapScene::EntryCleared() const {
  if (!m_pEntry) return false;
  const ProgressData& p = *m_ctx.progress;
  const int i = m_pEntry->m_nClearedFlag;
  return i >= 0 && i < p.m_vecCleared.Count() && p.m_vecCleared.At(i) != 0;
}

// When this is false on an uncleared stage, Map opens the confirmation unasked, FadeIn starts the
// stage at once, and a declined confirmation steps the hero back.
bool WorldMapScene::EntryPassable() const { return m_pEntry && (m_pEntry->m_bButtonOnly != 0 || EntryCleared()); }

// Needs m_pEntry; Map and Init call it only on a stage entry whose cell differs from
// m_LastSelected. With ranking switched on and present, it also loads that stage's ranking file,
// picks an enabled list and redraws the panel.
void WorldMapScene::SelectStage() {
  ProgressData& p = *m_ctx.progress;
  const WorldMapStageEntry& e = *m_pEntry;
  // The same path form as the stage start, so that the score key of a
  // played stage is the key asked for here.
  p.SetCurrentStage(EntryStagePath(e.m_strStageFile).c_str(), e.m_bVariation, e.m_nVariationVariable,
                    e.m_nVariationValue);
  // Read with the key SetCurrentStage has just stored, and shown by DrawMapScreen as the best
  // score.
  m_nBest = p.BestStageScore(p.m_strScoreKey);
  if (m_ctx.rankingOn && *m_ctx.rankingOn && m_ctx.ranking) {
    LoadRankingFile(*m_ctx.ranking, PlayKind(), p.m_strStageBase, p.m_nVarOn, p.m_nVarVariable, p.m_nVarValue);
    p.SelectNextEnabledEntry(PlayKind(), 0);
    DrawPanel();
  }
}

// Needs m_pEntry. A stageFile callback in the context overrides the entry's own path. Lives at
// entry come from the story tables: unlimited lives win, then m_bContinueLives gives the current
// lives plus one (3 becomes 4, unlimited stays unlimited), else the start lives, or 0 when the
// table is too short.
void WorldMapScene::StartSettings() {
  ProgressData& p = *m_ctx.progress;
  const SystemData& sys = *m_ctx.system;
  const WorldMapStageEntry& e = *m_pEntry;
  p.m_nPointKind = e.m_nStageValue;
  const std::string file = m_ctx.stageFile ? m_ctx.stageFile() : EntryStagePath(e.m_strStageFile);
  p.SetCurrentStage(file.c_str(), e.m_bVariation, e.m_nVariationVariable, e.m_nVariationValue);
  // The stage number is the index of the entry's cleared flag, and the area always starts at 1.
  p.m_nStageNo = e.m_nClearedFlag;
  p.m_nArea = 1;
  const bool unlimited = sys.m_vecUnlimitedLives.Count() > kPlayStory && sys.m_vecUnlimitedLives.At(kPlayStory);
  if (unlimited) p.m_nLivesAtEntry = kUnlimitedLives;
  else if (sys.m_bContinueLives) p.m_nLivesAtEntry = p.m_nLives == kUnlimitedLives ? p.m_nLives : p.m_nLives + 1;
  else p.m_nLivesAtEntry = sys.m_vecStartLives.Count() > kPlayStory ? sys.m_vecStartLives.At(kPlayStory) : 0;
}

void WorldMapScene::Init() {
  RequestSceneBgm(m_ctx, kMapMusic, kMapMusic, 0);
  if (m_ctx.setMapBackground) m_ctx.setMapBackground(m_map.m_strBackFile);
  // On a load failure the scene fails before the cursor, the panel or the map surface exist.
  if (!m_pictures.Load({PicBack, PicChips, PicEvents, PicAccessory, PicWindow, PicMap})) {
    SceneFail(m_ctx);
    return;
  }
  g_MenuCursor.Reset();
  ProgressData& p = *m_ctx.progress;
  // No stage of a chain follows the map: a start a stage clear asked for
  // is dropped before the slot is saved, and every stage begun here
  // places its own hero.
  p.m_nNextEntryPending = 0;
  // Done before Lookup, because AvailableEntry compares against m_nBestTotal.
  p.UpdateScoreTotal();
  MenuCursorState& cur = g_MenuCursor.Current();
  cur.column = p.m_nMapX;
  cur.row = p.m_nMapY;
  cur.x = HeroX;
  cur.y = HeroY;
  // The view origin keeps the hero's cell at the hero offset: cell (12, 3) gives view (3, -4).
  // Negative origins are allowed, and off-map cells are simply not drawn.
  m_nViewCol = cur.column - HeroCol;
  m_nViewRow = cur.row - HeroRow;
  m_nFacing = p.m_nMapFacing;
  Lookup();
  // m_Saved starts as this cell, so a declined first confirmation leaves the hero in place.
  m_Saved = cur;
  // Released first so that running Init again replaces the earlier panel surface.
  DDReleaseSurface(&m_PanelSD);
  if (!DDCreateSurface(&m_PanelSD, PanelW, PanelH, 0, 0, 0, 0, 0)) {
    SceneFail(m_ctx);
    return;
  }
  DrawPanel();
  if (m_pEntry && m_pEntry->m_nKind == kEntryStage) {
    SelectStage();
    // Recorded so that Map does not select the same stage again on the next frame.
    m_LastSelected = cur;
  }
  // Back from a stage with automatic saving on: the slot is written before
  // the map shows.
  if (p.m_nAutoSave && m_ctx.prevScene && *m_ctx.prevScene == SceneStage && p.m_nSaveSlot >= 0)
    SaveProgressSlot(p, p.m_nSaveSlot, GetSaveSlotList());
  DrawMapSurface();
  m_nSubState = 0;
}

// A width of 0 or less means the panel was never created. Otherwise it is cleared to 0 and, when a
// ranking exists, the current list is drawn at its top left with the play kind's settings.
void WorldMapScene::DrawPanel() {
  if (m_PanelSD.nWidth <= 0) return;
  DDFill(&m_PanelSD, 0);
  if (!m_ctx.ranking) return;
  FrontendCanvas canvas(m_ctx, &m_PanelSD);
  m_ctx.ranking->DrawList(canvas, 0, 0, m_ctx.progress->m_nRankingList, -1, RankingSettingsFor(m_ctx, PlayKind()));
}

// The drawn origin is stored so that callers redraw only when m_nViewCol or m_nViewRow differs
// from it.
void WorldMapScene::DrawMapSurface() {
  DDSURFACEDATA* dst = &m_ctx.builtins[PicMap];
  m_nDrawnCol = m_nViewCol;
  m_nDrawnRow = m_nViewRow;
  DDFill(dst, static_cast<DWORD>(m_map.m_nBackColour));
  const int col0 = m_nViewCol, row0 = m_nViewRow;
  // For a negative view column the picture is shifted right and read from 0: col0 = -2 draws at x
  // 64 from source x 0. For col0 = 3 it draws at x 0 from source x 96.
  if (m_map.m_bBackPicture) {
    DDBltFast(dst, std::max(0, -32 * col0), std::max(0, -32 * row0), 640, 480, &m_ctx.builtins[PicBack],
              std::max(0, 32 * col0), std::max(0, 32 * row0), 0);
  }
  SpriteBatch::Begin(FALSE);
  for (int i = 0; i < ViewRows; ++i) {
    for (int j = 0; j < ViewCols; ++j) {
      const int c = col0 + j, r = row0 + i;
      // Off-map cells keep the back colour or back picture.
      if (c < 0 || r < 0 || c >= m_map.m_nWidth || r >= m_map.m_nHeight) continue;
      const int chip = CellChip(c, r);
      if (chip < 0 || chip >= m_map.m_vecChips.Count()) continue;
      const int pic = m_map.m_vecChips.At(chip).m_nCell;
      // Chip pictures sit in a grid five cells wide: pic 7 is column 2, row 1, so the source is
      // (64, 32).
      DDBltFast(dst, 32 * j, 32 * i, 32, 32, &m_ctx.builtins[PicChips], (pic % 5) * 32, (pic / 5) * 32, kTransparent);
    }
  }
  SpriteBatch::End();
  SpriteBatch::Begin(FALSE);
  for (const WorldMapPoint& point : m_map.m_vecPoints) {
    const int j = point.m_nX - col0, i = point.m_nY - row0;
    if (j < 0 || i < 0 || j >= ViewCols || i >= ViewRows) continue;
    const WorldMapStageEntry* e = AvailableEntry(point, *m_ctx.progress);
    if (!e) continue;
    const ProgressData& p = *m_ctx.progress;
    const bool cleared = e->m_nClearedFlag >= 0 && e->m_nClearedFlag < p.m_vecCleared.Count() &&
                         p.m_vecCleared.At(e->m_nClearedFlag) != 0;
    // The icon row comes from m_nIcon; the column is 32 for a cleared stage and 0 otherwise.
    DDBltFast(dst, j * 32, i * 32, 32, 32, &m_ctx.builtins[PicEvents], cleared ? 32 : 0, 32 * e->m_nIcon,
              kTransparent);
  }
  SpriteBatch::End();
}

// A lost map surface is rebuilt before copying. The hero and the lives are always drawn, while the
// panel, title and best score appear only with caption set and a stage entry underfoot.
void WorldMapScene::DrawMapScreen(bool caption) {
  if (m_ctx.builtins[PicMap].bLost) {
    m_ctx.builtins[PicMap].bLost = 0;
    DrawMapSurface();
  }
  DDBltFast(&BackBuffer, 0, 0, 640, 480, &m_ctx.builtins[PicMap], 0, 0, 0);
  static const int kCell[4][2] = {{0, 64}, {64, 64}, {64, 96}, {0, 96}};
  // kCell is indexed by Facing; a facing outside 0..3 uses the down row.
  const int f = m_nFacing >= 0 && m_nFacing < 4 ? m_nFacing : 0;
  // An 80-frame cycle: counts 41 to 80 show the second cell, and the
  // counter goes back to 0 at 80.
  int& anim = m_ctx.worldMapHeroAnim;
  const int half = ++anim > kAnimCycle / 2 ? 32 : 0;
  if (anim >= kAnimCycle) anim = 0;
  DDBltFast(&BackBuffer, HeroX, HeroY, 32, 32, &m_ctx.builtins[PicAccessory], kCell[f][0] + half, kCell[f][1],
            kTransparent);
  const SystemData& sys = *m_ctx.system;
  const ProgressData& p = *m_ctx.progress;
  Font* medium = m_ctx.fonts[1];
  if (sys.m_bInfoShowLives && medium) {
    const bool unlimited = p.m_nLives == kUnlimitedLives;
    const int n = unlimited ? 1 : CountDigits(p.m_nLives);
    // Right-aligned at 621: 3 lives give one digit, x = 589, and a box 32 wide, while 120 lives
    // give x = 557. The icon sits at x and the digits start at x + 16.
    const int x = 605 - 16 * n;
    medium->DrawWindow(&BackBuffer, x, 17, 16 * (n + 1), 20);
    DDBltFast(&BackBuffer, x, 19, 16, 16, &m_ctx.builtins[PicAccessory], 0, 48, kTransparent);
    medium->Draw(&BackBuffer, x + 16, 19, unlimited ? std::string("∞") : Format("%d", p.m_nLives), 0);
  }
  if (!caption || !m_pEntry || m_pEntry->m_nKind != kEntryStage) return;
  const bool rankingKind = RankingKindOn(sys, kPlayStory);
  const bool panel = rankingKind && p.m_nRankingPanel;
  if (panel) {
    // The panel is drawn when its list changes only: after a loss of the
    // surfaces it is drawn again.
    if (m_PanelSD.bLost) {
      m_PanelSD.bLost = 0;
      DrawPanel();
    }
    DDBltFast(&BackBuffer, PanelX, PanelY, PanelW, PanelH, &m_PanelSD, 0, 0, 0);
  }
  const bool best = sys.m_bInfoShowScore && m_nBest > 0;
  // The title rises to 184 when a best-score line follows at 204; otherwise it sits alone at 204.
  const int y = best ? 184 : 204;
  auto place = [&](int x, int width) {
    // With the panel shown, text reaching past PanelX is moved left to end there, but never left
    // of 1. Width 160 at x 224 would end at 384 > 367, so x becomes 207.
    if (panel && x + width > PanelX) x = std::max(1, PanelX - width);
    return x;
  };
  if (!medium) return;
  const std::string& title = m_pEntry->m_strCaption;
  if (!title.empty()) {
    const int chars = CountChars(title);
    const int width = 16 * chars;
    // Centred on x 304: a 6-character title gets x 256 and width 96.
    Font::DrawTextWindowF(medium, &BackBuffer, place(304 - 8 * chars, width), y, width, 16, "%s", title.c_str());
  }
  if (best) {
    const std::string label = SystemText(sys, 2);
    const int width = 16 * (CountChars(label) + CountDigits(m_nBest));
    Font::DrawTextWindowF(medium, &BackBuffer, place(304 - width / 2, width), y + 20, width, 16, "%s%d",
                          label.c_str(), m_nBest);
  }
}

void WorldMapScene::FadeIn() {
  // In 8 bpp the panel is redrawn on every fade-in frame.
  if (nDDBpp == 8) DrawPanel();
  ProgressData& p = *m_ctx.progress;
  // The caption is left out while returning from a given-up stage.
  DrawMapScreen(!p.m_nReturning);
  if (!SceneFade(m_ctx, true)) return;
  m_nState = StateMap;
  if (!m_pEntry || m_pEntry->m_nKind != kEntryStage) return;
  // The flag is cleared here so that the next arrival is handled normally.
  if (p.m_nReturning) {
    // Given up in the stage: an uncleared stage puts the hero back where it came from.
    p.m_nReturning = 0;
    if (!EntryCleared()) {
      MenuCursorState& cur = g_MenuCursor.Current();
      cur.column = p.m_nPrevMapX;
      cur.row = p.m_nPrevMapY;
      m_nViewCol = cur.column - HeroCol;
      m_nViewRow = cur.row - HeroRow;
      Lookup();
      m_Saved = cur;
      DrawMapSurface();
    }
    return;
  }
  const bool fromMenu = m_ctx.prevScene && *m_ctx.prevScene == SceneMapMenu;
  // No automatic start after the map menu, or on a cleared or passable entry.
  if (fromMenu || EntryCleared() || EntryPassable()) return;
  // Standing on an open, impassable point: its stage starts at once.
  const std::string path = EntryStagePath(m_pEntry->m_strStageFile);
  if (m_ctx.loadStage && m_ctx.loadStage(path, 1)) {
    StartSettings();
    // The start cell is stored so that giving up the stage can bring the hero back here.
    p.m_nPrevMapX = g_MenuCursor.Current().column;
    p.m_nPrevMapY = g_MenuCursor.Current().row;
    if (m_ctx.nextScene) *m_ctx.nextScene = SceneStage;
    m_nState = StateFadeOut;
    return;
  }
  // When LoadStopped is true, no error box appears and the scene does not fail.
  if (LoadStopped(m_ctx)) return;
  if (m_ctx.errorBox) m_ctx.errorBox(Format("ステージファイル %s が読み込めません！", path.c_str()));
  SceneFail(m_ctx);
}

// Returns false and changes nothing without a direction key. One direction is taken per call, in
// the order left, right, up, down. The previous cell goes into the progress data and m_Saved
// before moving.
bool WorldMapScene::Move(std::uint32_t keys) {
  if (!(keys & (DirLeft | DirRight | DirUp | DirDown))) return false;
  ProgressData& p = *m_ctx.progress;
  MenuCursorState& cur = g_MenuCursor.Current();
  p.m_nPrevMapX = cur.column;
  p.m_nPrevMapY = cur.row;
  m_Saved = cur;
  if (keys & DirLeft) {
    m_nFacing = FaceLeft;
    cur.column = std::max(cur.column - 1, 0);
  } else if (keys & DirRight) {
    m_nFacing = FaceRight;
    cur.column = std::min(cur.column + 1, m_map.m_nWidth - 1);
  } else if (keys & DirUp) {
    // Unbounded: points may stand above the map (negative rows are kept),
    // and a row above it reads the top row's chip of the column.
    m_nFacing = FaceUp;
    cur.row = cur.row - 1;
  } else {
    m_nFacing = FaceDown;
    cur.row = std::min(cur.row + 1, m_map.m_nHeight - 1);
  }
  Lookup();
  const int chip = CellChip(cur.column, cur.row);
  const bool impassable = chip >= 0 && chip < m_map.m_vecChips.Count() && m_map.m_vecChips.At(chip).m_bImpassable;
  // A point with a non-wall entry can be entered even on an impassable chip. When blocked, the
  // hero still turns (m_nFacing), but the facing in the progress data is not updated.
  if ((!m_pEntry && impassable) || (m_pEntry && m_pEntry->m_nKind == kEntryWall)) {
    cur = m_Saved;
    Lookup();
  } else {
    m_nViewCol = cur.column - HeroCol;
    m_nViewRow = cur.row - HeroRow;
    p.m_nMapFacing = m_nFacing;
    if (m_nViewCol != m_nDrawnCol || m_nViewRow != m_nDrawnRow) DrawMapSurface();
  }
  // The screen position is pinned to the hero's spot after every move.
  cur.x = HeroX;
  cur.y = HeroY;
  return true;
}

void WorldMapScene::RankingButtons(int buttons) {
  const SystemData& sys = *m_ctx.system;
  ProgressData& p = *m_ctx.progress;
  const bool rankingKind = RankingKindOn(sys, kPlayStory);
  // Without a ranking kind the button forces the panel off silently instead of toggling it.
  if (buttons & kButtonPanel) {
    if (rankingKind) {
      PlaySystemSe(6);
      p.m_nRankingPanel = p.m_nRankingPanel ? 0 : 1;
    } else {
      p.m_nRankingPanel = 0;
    }
    DrawPanel();
  }
  // Stepping lists needs at least two enabled lists.
  if ((buttons & kButtonList) && rankingKind && EnabledRankingLists(sys, PlayKind()) >= 2) {
    PlaySystemSe(6);
    p.SelectNextEnabledEntry(PlayKind(), 1);
    DrawPanel();
  }
}

// Moving comes first, so the stage checks see the new cell. Enter and an unasked confirmation
// return before DrawMapScreen is reached. The menu button is checked only when the stage part did
// not return.
void WorldMapScene::Map() {
  InputDevice* d = Device0(m_ctx);
  const std::uint32_t keys = DirectionKeys(d);
  const int buttons = Buttons(d);
  Move(keys);
  PlayCursorSe(&keys, 3, 0);
  ProgressData& p = *m_ctx.progress;
  MenuCursorState& cur = g_MenuCursor.Current();
  if (m_pEntry && m_pEntry->m_nKind == kEntryStage) {
    if (cur.column != m_LastSelected.column || cur.row != m_LastSelected.row) {
      SelectStage();
      m_LastSelected = cur;
    }
    auto openConfirm = [&] {
      p.m_nMapX = cur.column;
      p.m_nMapY = cur.row;
      // A fresh cursor level for the yes/no menu; CloseConfirm pops it.
      g_MenuCursor.Push(0);
      m_nSubState = 0;
      m_nState = StateConfirm;
    };
    if (!EntryCleared() && !EntryPassable()) {
      openConfirm();
      return;
    }
    if (buttons & kButtonEnter) {
      // A cleared stage starts again only when its entry allows it.
      if (!EntryCleared() || m_pEntry->m_bReplayable) openConfirm();
      return;
    }
    RankingButtons(buttons);
  }
  if (buttons & kButtonMenu) {
    PlaySystemSe(4);
    p.m_nMapX = cur.column;
    p.m_nMapY = cur.row;
    m_nSubState = 0;
    if (m_ctx.nextScene) *m_ctx.nextScene = SceneMapMenu;
    m_nState = StateFadeOut;
    return;
  }
  DrawMapScreen(true);
}

// The pushed level is popped either way. On a declined impassable point the hero, the view and the
// lookup go back to m_Saved.
void WorldMapScene::CloseConfirm() {
  if (EntryPassable()) {
    g_MenuCursor.Pop(1);
  } else {
    // Declined: the hero stands where it stood before stepping onto the point.
    g_MenuCursor.Pop(1);
    g_MenuCursor.Current() = m_Saved;
    m_nViewCol = m_Saved.column - HeroCol;
    m_nViewRow = m_Saved.row - HeroRow;
    Lookup();
    if (m_nViewCol != m_nDrawnCol || m_nViewRow != m_nDrawnRow) DrawMapSurface();
  }
  m_nSubState = 0;
  m_nState = StateMap;
}

// Substate 0 runs once per opening: it loads the stage and puts the cursor on row 1, and substate
// 1 then runs the menu. After a load failure the menu still opens, but row 0 only closes it.
void WorldMapScene::Confirm() {
  if (m_nSubState == 0) {
    PlaySystemSe(1);
    const std::string path = EntryStagePath(m_pEntry->m_strStageFile);
    m_bStageLoaded = m_ctx.loadStage && m_ctx.loadStage(path, 1);
    if (!m_bStageLoaded && LoadStopped(m_ctx)) return;
    if (!m_bStageLoaded && m_ctx.errorBox)
      m_ctx.errorBox(Format("ステージファイル %s が読み込めません！", path.c_str()));
    g_MenuCursor.Current().row = 1;
    m_nSubState = 1;
    return;
  }
  InputDevice* d = Device0(m_ctx);
  const std::uint32_t keys = DirectionKeys(d);
  const int buttons = Buttons(d);
  // Two rows of menu text start at y 260, one step of 16 apart, at the x from MenuCentreX.
  const int x = MenuCentreX(*m_ctx.system, 304, 10, 2, 1);
  g_MenuCursor.MoveGrid(static_cast<int>(keys), x, 260, 0, 16, 1, 2);
  PlayCursorSe(&keys, 2, 0);
  if (buttons & kButtonEnter) {
    PlaySystemSe(1);
    // Only row 0 with a loaded stage starts it, storing the facing first.
    if (g_MenuCursor.Current().row == 0 && m_bStageLoaded) {
      m_ctx.progress->m_nMapFacing = m_nFacing;
      StartSettings();
      m_nSubState = 0;
      if (m_ctx.nextScene) *m_ctx.nextScene = SceneStage;
      m_nState = StateFadeOut;
      return;
    }
    CloseConfirm();
    return;
  }
  if (buttons & kButtonMenu) {
    PlaySystemSe(2);
    CloseConfirm();
    return;
  }
  RankingButtons(buttons);
  DrawMapScreen(true);
  DrawMenuTexts(m_ctx, x, 260, 10, 2, 1);
  const MenuCursorState& cur = g_MenuCursor.Current();
  DDBltFast(&BackBuffer, cur.x, cur.y, 16, 16, &m_ctx.builtins[PicAccessory], 64, 0, kTransparent);
}

void WorldMapScene::FadeOut() {
  DrawMapScreen(true);
  if (!SceneFade(m_ctx, false)) return;
  // Runs only once SceneFade reports the fade done.
  FinishFadeOut(m_ctx, SceneWorldMap, true);
}

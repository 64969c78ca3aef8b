/*
 * Runs the title scene as a state machine, stepped once per frame. The first Step runs Init
 * through BeginSceneFrame, which starts the music, loads four built-in pictures, collects the
 * enabled title entries and builds the menu surface. The scene then moves through fade-in, the
 * menu, the save-slot list for new game or continue, and the fade-out that makes nextScene
 * current. Menu writes the chosen kind to playMode and the play kind to the context; the next Init
 * reads playMode back to place the cursor. The menu picture is cached in m_MenuSD and rebuilt when
 * lost, or on every fade-in frame in 8-bit mode.
 */
#include "frontend/scene_kit.h"
#include "frontend/title_scene.h"

#include <algorithm>

#include "audio/sound_effect.h"
#include "core/paths.h"
#include "core/report.h"
#include "frontend/frontend_context.h"
#include "frontend/frontend_scenes.h"
#include "frontend/menu_cursor.h"
#include "gfx/effects.h"
#include "gfx/font.h"
#include "gfx/gfx.h"
#include "input/input_device.h"
#include "progress/progress_data.h"
#include "progress/project_settings.h"
#include "progress/save_slots.h"
#include "project/system_data.h"

namespace {

constexpr DWORD kTransparent = 1;
constexpr int kButtonOk = 1;
constexpr int kButtonCancel = 2;

}  // namespace

TitleScene::TitleScene(FrontendContext& ctx) : m_ctx(ctx) {}

std::string TitleScene::Caption(int kind) const {
  const SystemData& sys = *m_ctx.system;
  if (kind < sys.m_vecTitleMenu.Count()) return sys.m_vecTitleMenu.At(kind).m_strCaption;
  // The new game offered by a title menu without entries has the factory caption.
  return kind == KindNewGame ? "はじめから" : std::string();
}

TitleScene::~TitleScene() {
  DDReleaseSurface(&m_MenuSD);
  // m_bLoaded keeps a failed Init from releasing pictures it never loaded.
  if (m_bLoaded && m_ctx.builtins) {
    for (int i : {PicTitle, PicGameMode, PicAccessory, PicWindow})
      if (i < m_ctx.builtinCount) DDReleaseSurface(&m_ctx.builtins[i]);
  }
}

void TitleScene::Fail() {
  g_bQuit = true;
  if (m_ctx.postClose) m_ctx.postClose();
}

void TitleScene::Step() {
  if (!BeginSceneFrame(m_ctx, 3, m_nState, [this] { Init(); })) return;
  switch (m_nState) {
    case StateFadeIn: FadeIn(); break;
    case StateMenu: Menu(); break;
    case StateNewGame: SlotChoice(true); break;
    case StateContinue: SlotChoice(false); break;
    case StateFadeOut: FadeOut(); break;
    default: break;
  }
}

void TitleScene::Init() {
  SystemData& sys = *m_ctx.system;
  // Uses entry 0 of the scene music lists, in slot 0.
  if (m_ctx.requestBgm)
    m_ctx.requestBgm(sys.m_vecSceneBgm.At(0), sys.m_vecSceneBgmFlag.At(0), 0, 0);

  static const int pictures[4] = {PicTitle, PicGameMode, PicAccessory, PicWindow};
  // Without the picture array, or when loading fails, the scene takes the fatal path.
  if (!m_ctx.builtins || m_ctx.builtinCount <= PicAccessory ||
      !LoadBuiltinPictures(m_ctx.builtins, pictures, 4)) {
    Fail();
    return;
  }
  m_bLoaded = true;
  g_MenuCursor.Reset();

  // The kinds of the enabled title entries, in list order.
  m_nItemCount = 0;
  // Capped at the size of m_nItemKind.
  const int entries = std::min<int>(sys.m_vecTitleMenu.Count(), static_cast<int>(m_nItemKind.size()));
  for (int i = 0; i < entries; ++i)
    if (sys.m_vecTitleMenu.At(i).m_bEnabled) m_nItemKind[static_cast<std::size_t>(m_nItemCount++)] = i;
  if (m_nItemCount == 0) {
    // No entry enabled (or none at all): new game alone.
    m_nItemKind[0] = KindNewGame;
    m_nItemCount = 1;
  }

  // The cursor starts on the last choice; a start-stage play that was
  // free-stage only starts from the top.
  MenuCursorState& cur = g_MenuCursor.Current();
  // The flag is cleared here, so it acts on a single Init.
  if (m_ctx.freeStageOnly && m_ctx.freeStageOnly->load() != 0) {
    cur.row = 0;
    m_ctx.freeStageOnly->store(0);
    if (m_ctx.startStage) m_ctx.startStage->store(0);
  } else {
    const int choice = m_ctx.playMode ? *m_ctx.playMode : 0;
    // The row whose kind equals the last choice wins; with kinds {0, 2, 3} and playMode 3, that is
    // row 2. When no kind matches, the raw choice stays as the row.
    cur.row = choice;
    for (int i = 0; i < m_nItemCount; ++i)
      if (m_nItemKind[static_cast<std::size_t>(i)] == choice) cur.row = i;
  }

  // The picture menu is centred on x 288.
  if (sys.m_bTitlePicture) m_nMenuX = 288 - m_ctx.builtins[PicGameMode].nWidth / 2;
  else m_nMenuX = 192;
  m_nMenuY = 240;
  if (!BuildMenuSurface()) Fail();
}

bool TitleScene::BuildMenuSurface() {
  SystemData& sys = *m_ctx.system;
  DDReleaseSurface(&m_MenuSD);
  const bool picture = sys.m_bTitlePicture != 0;
  int width;
  if (picture) {
    width = m_ctx.builtins[PicGameMode].nWidth + 32;
  } else {
    // Measured by the captions of the items shown: the new game a title
    // with every entry disabled offers is as wide as its own caption.
    int chars = 0;
    for (int i = 0; i < m_nItemCount; ++i)
      chars = std::max(chars, CountChars(Caption(m_nItemKind[static_cast<std::size_t>(i)]).c_str()));
    // 32 pixels per character plus 34; for example, 5 characters give 194.
    width = 32 * chars + 34;
  }
  // 32 pixels per item plus 2 for the border.
  const int height = 32 * m_nItemCount + 2;
  if (!DDCreateSurface(&m_MenuSD, width, height, 1, 0, 0, 0, 0)) return false;
  if (picture) {
    DDFill(&m_MenuSD, 0);
    for (int i = 0; i < m_nItemCount; ++i)
      DDBltFast(&m_MenuSD, 32, 32 * i, m_ctx.builtins[PicGameMode].nWidth, 32, &m_ctx.builtins[PicGameMode], 0,
                32 * m_nItemKind[static_cast<std::size_t>(i)], 0);
  } else {
    DDFill(&m_MenuSD, 0);
    // The frame is inset 1 pixel inside the surface.
    DDBltFramed(&m_MenuSD, 1, 1, width - 2, height - 2, &m_ctx.builtins[PicWindow], 1, 240);
    if (Font* large = m_ctx.fonts[2]) {
      for (int i = 0; i < m_nItemCount; ++i) {
        const int kind = m_nItemKind[static_cast<std::size_t>(i)];
        large->Draw(&m_MenuSD, 32, 32 * i, Caption(kind), 0);
      }
    }
  }
  return true;
}

void TitleScene::DrawTitleScreen() {
  DDBltFast(&BackBuffer, 0, 0, 640, 480, &m_ctx.builtins[PicTitle], 0, 0, 0);
  // The menu is drawn once: after a loss of the surfaces it is drawn again.
  if (m_MenuSD.bLost) {
    m_MenuSD.bLost = 0;
    BuildMenuSurface();
  }
  DDBltFast(&BackBuffer, m_nMenuX, m_nMenuY, m_MenuSD.nWidth, m_MenuSD.nHeight, &m_MenuSD, 0, 0, kTransparent);
  if (m_ctx.animatePalette) m_ctx.animatePalette();
}

void TitleScene::FadeIn() {
  if (nDDBpp == 8) BuildMenuSurface();
  DrawTitleScreen();
  const double step = m_ctx.fadeSpeed ? *m_ctx.fadeSpeed : 0;
  // The state advances only once the fade reports its end.
  if (DDFadeIn(DisplayPalette, 0, 255, 0, 0, 0, step, BasePalette, 0)) m_nState = StateMenu;
}

void TitleScene::SetPlayKind(int kind) {
  if (m_ctx.playKind) *m_ctx.playKind = kind;
  if (m_ctx.rankingOn) {
    SystemData& sys = *m_ctx.system;
    *m_ctx.rankingOn = kind < sys.m_vecRankingSetting.Count() ? sys.m_vecRankingSetting.At(kind).m_bRanking : 0;
  }
}

void TitleScene::Menu() {
  InputDevice& d = m_ctx.inputs->At(0);
  const std::uint32_t keys = static_cast<std::uint16_t>(d.m_wDirection);
  // One column of rows, 32 pixels apart, from the menu's origin.
  g_MenuCursor.MoveGrid(static_cast<int>(keys), m_nMenuX, m_nMenuY, 0, 32, 1, m_nItemCount);
  PlayCursorSe(&keys, 2, 0);
  // Until OK is pressed, the screen and cursor are redrawn at cur.x, cur.y.
  if (!(d.m_wButton & kButtonOk)) {
    DrawTitleScreen();
    const MenuCursorState& cur = g_MenuCursor.Current();
    DDBltFast(&BackBuffer, cur.x, cur.y, 32, 32, &m_ctx.builtins[PicAccessory], 0, 0, kTransparent);
    return;
  }
  PlaySystemSe(1);
  // The row is clamped so that only filled entries of m_nItemKind are read.
  const int row = std::clamp<int>(g_MenuCursor.Current().row, 0, m_nItemCount - 1);
  const int kind = m_nItemKind[static_cast<std::size_t>(row)];
  if (m_ctx.playMode) *m_ctx.playMode = kind;
  auto next = [this](int scene) {
    if (m_ctx.nextScene) *m_ctx.nextScene = scene;
    m_nState = StateFadeOut;
  };
  const SystemData& sys = *m_ctx.system;
  switch (kind) {
    case KindNewGame:
    case KindContinue:
      SetPlayKind(kPlayStory);
      // The title cursor is saved here; Pop(1) on cancel in SlotChoice restores it.
      g_MenuCursor.Push(0);
      m_nSubState = 0;
      m_nState = kind == KindNewGame ? StateNewGame : StateContinue;
      break;
    case KindChallenge:
      SetPlayKind(kPlayChallenge);
      // When the challenge progress cannot be loaded, it starts afresh.
      if (m_ctx.progress && !LoadChallengeProgress(*m_ctx.progress))
        ResetProgress(*m_ctx.progress, sys.m_nChallengeCount);
      next(SceneChallengeSelect);
      break;
    case KindFree:
      SetPlayKind(kPlayFree);
      if (sys.m_bUseFileDialogs) {
        // The scene changes only when the file request returns true; otherwise the menu stays.
        if (m_ctx.requestStageFile && m_ctx.requestStageFile()) next(SceneStage);
      } else {
        next(SceneFreeSelect);
      }
      break;
    case KindReplay:
      SetPlayKind(kPlayReplay);
      if (sys.m_bUseFileDialogs) {
        if (m_ctx.requestReplayFile && m_ctx.requestReplayFile()) next(SceneStage);
      } else {
        next(SceneReplaySelect);
      }
      break;
    case KindOptions: next(SceneOptions); break;
    case KindQuit:
      // Quitting posts the close without changing state.
      if (m_ctx.postClose) m_ctx.postClose();
      break;
    default: break;
  }
}

void TitleScene::NewGameSetUp() {
  if (!m_ctx.progress) return;
  ProgressData& p = *m_ctx.progress;
  const SystemData& sys = *m_ctx.system;
  ResetProgress(p, sys.m_nChallengeCount);
  const FrontProjectSettings& project = GetFrontProjectSettings();
  // The map start comes from the project settings.
  p.m_nMapX = project.mapStartX;
  p.m_nMapY = project.mapStartY;
  p.m_nClearCount = 0;
  const bool unlimited = sys.m_vecUnlimitedLives.Count() > 0 && sys.m_vecUnlimitedLives.At(kPlayStory) != 0;
  if (unlimited) {
    p.m_nLivesAtEntry = p.m_nLives = kUnlimitedLives;
  } else {
    p.m_nLivesAtEntry = sys.m_vecStartLives.Count() > 0 ? sys.m_vecStartLives.At(kPlayStory) : 0;
    // For example, 3 start lives gives m_nLives 2.
    p.m_nLives = p.m_nLivesAtEntry - 1;
  }
}

void TitleScene::SlotChoice(bool newGame) {
  const SystemData& sys = *m_ctx.system;
  SaveSlotList& slots = GetSaveSlotList();
  auto leave = [this](int scene) {
    if (m_ctx.nextScene) *m_ctx.nextScene = scene;
    m_nState = StateFadeOut;
  };
  // Sub-state 0 is a one-frame set-up; sub-state 1 runs the list.
  if (m_nSubState == 0) {
    // Without a new-game slot, a new game goes straight to the world map.
    if (newGame && !sys.m_bNewGameSlot) {
      NewGameSetUp();
      leave(SceneWorldMap);
      return;
    }
    ScanSaveSlots(slots);
    // The slot list's cursor starts from a zeroed state.
    g_MenuCursor.Current() = MenuCursorState{};
    m_nFirstSlot = 0;
    m_nSubState = 1;
    // The list takes its keys from the next frame on.
    return;
  }
  if (m_nSubState != 1) return;

  InputDevice& d = m_ctx.inputs->At(0);
  const std::uint32_t keys = static_cast<std::uint16_t>(d.m_wDirection);
  // The visible rows are capped at SlotRowsShown.
  m_nVisibleSlots = std::min(slots.Count(), SlotRowsShown);
  g_MenuCursor.MoveList(static_cast<int>(keys), 1, &m_nFirstSlot, SlotY, SlotRowHeight, SlotX, m_nVisibleSlots,
                        slots.Count(), 1, 0);
  PlayCursorSe(&keys, 3, 0);
  const int row = g_MenuCursor.Current().row;
  if (d.m_wButton & kButtonOk) {
    const SaveSlotHeader& slot = slots.At(row);
    if (newGame) {
      // A slot holding any file of the player's, readable or not, is refused:
      // a new game never overwrites it.
      if (slot.IsTaken()) {
        PlaySystemSe(3);
        return;
      }
      PlaySystemSe(1);
      NewGameSetUp();
      if (m_ctx.progress) {
        m_ctx.progress->m_nSaveSlot = row;
        // The new game plays in the chosen slot with auto-save on.
        m_ctx.progress->m_nAutoSave = 1;
      }
      leave(SceneWorldMap);
      return;
    }
    // Continue: only a readable slot that actually loads goes on; otherwise
    // the record of the previous game is kept and the list stays.
    if (slot.m_nUsed != 1 || !m_ctx.progress || !LoadProgressSlot(*m_ctx.progress, row)) {
      PlaySystemSe(3);
      return;
    }
    PlaySystemSe(1);
    // A game saved inside a stage resumes in the stage scene.
    leave(m_ctx.progress->m_nInStage ? SceneStage : SceneWorldMap);
    return;
  }
  if (d.m_wButton & kButtonCancel) {
    PlaySystemSe(2);
    g_MenuCursor.Pop(1);
    m_nState = StateMenu;
    m_nSubState = 0;
    return;
  }
  // Only the title picture is drawn under the slots, not the menu.
  DDBltFast(&BackBuffer, 0, 0, 640, 480, &m_ctx.builtins[PicTitle], 0, 0, 0);
  if (m_ctx.animatePalette) m_ctx.animatePalette();
  FrontendCanvas canvas(m_ctx);
  DrawSaveSlots(canvas, SlotX, SlotY, slots, m_nFirstSlot, m_nVisibleSlots);
  const MenuCursorState& cur = g_MenuCursor.Current();
  // A 16-by-16 cursor, taken from x 64 of the accessory picture.
  DDBltFast(&BackBuffer, cur.x, cur.y, 16, 16, &m_ctx.builtins[PicAccessory], 64, 0, kTransparent);
}

void TitleScene::FadeOut() {
  const double step = m_ctx.fadeSpeed ? *m_ctx.fadeSpeed : 0;
  if (!DDFadeOut(DisplayPalette, 0, 255, 0, 0, 0, step, BasePalette, 0)) return;
  DDFill(&BackBuffer, 16);
  // The cursor is reset as the scene leaves, so the next scene starts fresh.
  g_MenuCursor.Reset();
  if (m_ctx.prevScene) *m_ctx.prevScene = SceneTitle;
  // Without a nextScene value, the title is made current again.
  if (m_ctx.setScene) m_ctx.setScene(m_ctx.nextScene ? *m_ctx.nextScene : SceneTitle);
}

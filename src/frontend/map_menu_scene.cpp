/*
 * Runs the map menu as a per-frame state machine. Init collects the enabled save-menu entries into
 * m_nItemKind, and Menu turns the chosen entry into the next state. The save, auto-save and
 * to-title states each step through m_nSubState, with sub-state 0 setting up the cursor. Each
 * returns through BackToMenu, which pops the cursor stack so the menu row comes back. Every screen
 * is redrawn onto the back buffer each frame, and leaving goes through the fade-out to the scene
 * stored in nextScene.
 */
#include "frontend/map_menu_scene.h"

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
#include "progress/number_format.h"
#include "progress/progress_data.h"
#include "progress/save_slots.h"
#include "project/system_data.h"

namespace {
constexpr DWORD kTransparent = 1;
constexpr int kMapMusic = 1;
}  // namespace

MapMenuScene::MapMenuScene(FrontendContext& ctx) : m_ctx(ctx), m_pictures(ctx) {}

void MapMenuScene::Step() {
  // Init is handed to BeginSceneFrame as a callback along with held mask 3; a false result skips
  // this frame's state.
  if (!BeginSceneFrame(m_ctx, 3, m_nState, [this] { Init(); })) return;
  switch (m_nState) {
    case StateFadeIn: FadeIn(); break;
    case StateMenu: Menu(); break;
    case StateSave: Save(); break;
    case StateAutoSave: AutoSave(); break;
    // Both the back entry and the cancel button end here: the world map becomes the next scene and
    // the fade-out begins.
    case StateBack:
      m_nSubState = 0;
      if (m_ctx.nextScene) *m_ctx.nextScene = SceneWorldMap;
      m_nState = StateFadeOut;
      break;
    case StateTitle: ToTitle(); break;
    case StateFadeOut: FadeOut(); break;
    default: break;
  }
}

void MapMenuScene::Init() {
  RequestSceneBgm(m_ctx, kMapMusic, kMapMusic, 0);
  if (!m_pictures.Load({PicWindow, PicAccessory})) {
    SceneFail(m_ctx);
    return;
  }
  const SystemData& sys = *m_ctx.system;
  m_nItemCount = 0;
  // An entry's index is its kind, so save-menu entries 0 to 3 must be save, auto save, back and
  // title in that order. At most four entries are read.
  const int entries = std::min<int>(sys.m_vecSaveMenu.Count(), static_cast<int>(m_nItemKind.size()));
  for (int i = 0; i < entries; ++i)
    if (sys.m_vecSaveMenu.At(i).m_bEnabled) m_nItemKind[static_cast<std::size_t>(m_nItemCount++)] = i;
  // With every entry disabled, the menu still offers saving.
  if (m_nItemCount == 0) {
    m_nItemKind[0] = KindSave;
    m_nItemCount = 1;
  }
  g_MenuCursor.Reset();
}

void MapMenuScene::DrawMenuScreen() {
  DDFill(&BackBuffer, 16);
  const SystemData& sys = *m_ctx.system;
  Font* medium = m_ctx.fonts[1];
  int chars = 0;
  for (int i = 0; i < m_nItemCount; ++i) {
    const int kind = m_nItemKind[static_cast<std::size_t>(i)];
    if (kind < sys.m_vecSaveMenu.Count()) chars = std::max(chars, CountChars(sys.m_vecSaveMenu.At(kind).m_strCaption));
  }
  // Window size is counted in 16-pixel cells: a longest caption of 4 characters and 3 items give
  // an 80 x 48 window.
  const int w = 16 * (chars + 1), h = 16 * m_nItemCount;
  DDBltFramed(&BackBuffer, MenuX, MenuY, w, h, &m_ctx.builtins[PicWindow], 1, 240);
  if (medium) {
    for (int i = 0; i < m_nItemCount; ++i) {
      const int kind = m_nItemKind[static_cast<std::size_t>(i)];
      if (kind < sys.m_vecSaveMenu.Count())
        medium->Draw(&BackBuffer, MenuX + 16, MenuY + 16 * i, sys.m_vecSaveMenu.At(kind).m_strCaption, 0);
    }
    medium->DrawWindowFrame(&BackBuffer, MenuX, MenuY, w, h);
    const ProgressData& p = *m_ctx.progress;
    // The best total shows only when the project enables it and a total above 0 exists.
    if (sys.m_bMapShowTotal && p.m_nBestTotal > 0) {
      const std::string label = SystemText(sys, 4);
      // Width of the total's window: 16 pixels for each label character and each digit.
      const int tw = 16 * (CountChars(label) + CountDigits(p.m_nBestTotal));
      Font::DrawTextWindowF(medium, &BackBuffer, MenuX, 260, tw, 16, "%s%d", label.c_str(), p.m_nBestTotal);
      medium->DrawWindowFrame(&BackBuffer, MenuX, 260, tw, 16);
    }
  }
  if (m_ctx.animatePalette) m_ctx.animatePalette();
}

void MapMenuScene::Cursor() {
  const MenuCursorState& cur = g_MenuCursor.Current();
  DDBltFast(&BackBuffer, cur.x, cur.y, 16, 16, &m_ctx.builtins[PicAccessory], 64, 0, kTransparent);
}

void MapMenuScene::FadeIn() {
  DrawMenuScreen();
  // During the fade, the cursor picture stands at the first item's position.
  DDBltFast(&BackBuffer, MenuX, MenuY, 16, 16, &m_ctx.builtins[PicAccessory], 64, 0, kTransparent);
  if (SceneFade(m_ctx, true)) m_nState = StateMenu;
}

void MapMenuScene::Menu() {
  InputDevice* d = Device0(m_ctx);
  const std::uint32_t keys = DirectionKeys(d);
  g_MenuCursor.MoveGrid(static_cast<int>(keys), MenuX, MenuY, 0, 16, 1, m_nItemCount);
  PlayCursorSe(&keys, 2, 0);
  if (Buttons(d) & 1) {
    PlaySystemSe(1);
    const int row = std::clamp<int>(g_MenuCursor.Current().row, 0, m_nItemCount - 1);
    // Kind plus StateSave gives the state: KindSave 0 maps to StateSave 2, and KindTitle 3 maps to
    // StateTitle 5. The freshly pushed cursor serves the sub-screen, while the menu's row waits
    // below it for BackToMenu.
    m_nState = m_nItemKind[static_cast<std::size_t>(row)] + StateSave;
    m_nSubState = 0;
    g_MenuCursor.Push(0);
    return;
  }
  if (Buttons(d) & 2) {
    // Exactly like "back": the map again.
    PlaySystemSe(2);
    m_nSubState = 0;
    m_nState = StateBack;
    return;
  }
  DrawMenuScreen();
  Cursor();
}

void MapMenuScene::BackToMenu() {
  // Pop mode 1 keeps the state below, so the menu row chosen before reappears.
  g_MenuCursor.Pop(1);
  m_nSubState = 0;
  m_nState = StateMenu;
}

void MapMenuScene::DrawSlots() {
  DDFill(&BackBuffer, 16);
  FrontendCanvas canvas(m_ctx);
  DrawSaveSlots(canvas, SlotX, SlotY, GetSaveSlotList(), m_nFirstSlot, m_nVisibleSlots);
}

void MapMenuScene::Save() {
  SaveSlotList& slots = GetSaveSlotList();
  ProgressData& p = *m_ctx.progress;
  InputDevice* d = Device0(m_ctx);
  const std::uint32_t keys = DirectionKeys(d);
  const int buttons = Buttons(d);
  if (m_nSubState == 0) {
    // The list opens on the slot of the game. A game with no slot yet (-1)
    // starts above the first row: the list step of this same frame puts it
    // on the first row, or a Down there moves it onto the first row.
    const int row = std::clamp(p.m_nSaveSlot, -1, std::max(0, slots.Count() - 1));
    g_MenuCursor.Current() = MenuCursorState{};
    g_MenuCursor.Current().row = row;
    ScanSaveSlots(slots);
    // At most 10 slots show. m_nFirstSlot starts at the row, which may be -1, and MoveList clamps
    // it to a valid top.
    m_nVisibleSlots = std::min(slots.Count(), 10);
    m_nFirstSlot = row;
    m_nSubState = 1;
  }
  if (m_nSubState == 1) {
    // Rows scroll along y, with page jumps on left and right and no wrap.
    g_MenuCursor.MoveList(static_cast<int>(keys), 1, &m_nFirstSlot, SlotY, 16, SlotX, m_nVisibleSlots, slots.Count(),
                          1, 0);
    PlayCursorSe(&keys, 3, 0);
    if (buttons & 1) {
      PlaySystemSe(1);
      g_MenuCursor.Push(0);
      // The confirm choice opens on row 1, the choice that does not save.
      g_MenuCursor.Current().row = 1;
      m_nSubState = 2;
      return;
    }
    if (buttons & 2) {
      PlaySystemSe(2);
      BackToMenu();
      return;
    }
    DrawSlots();
    Cursor();
    return;
  }
  if (m_nSubState != 2) return;
  const int x = MenuCentreX(*m_ctx.system, 320, 12, 2, 1);
  g_MenuCursor.MoveGrid(static_cast<int>(keys), x, 400, 0, 16, 1, 2);
  PlayCursorSe(&keys, 2, 0);
  if (buttons & 1) {
    if (g_MenuCursor.Current().row == 0) {
      // The slot is the slot list's row, kept in the state below the confirm cursor.
      const int slot = g_MenuCursor.Parent() ? g_MenuCursor.Parent()->row : 0;
      // The "saved" sound only for a save that happened; a failed save keeps
      // the game's slot and buzzes.
      const std::int32_t previous = p.m_nSaveSlot;
      p.m_nSaveSlot = slot;
      if (SaveProgressSlot(p, slot, slots)) {
        PlaySystemSe(5);
      } else {
        p.m_nSaveSlot = previous;
        PlaySystemSe(3);
      }
    } else {
      PlaySystemSe(1);
    }
    // Whichever choice is taken, the confirm closes and the slot list keeps its row.
    g_MenuCursor.Pop(1);
    m_nSubState = 1;
    return;
  }
  if (buttons & 2) {
    PlaySystemSe(2);
    g_MenuCursor.Pop(1);
    m_nSubState = 1;
    return;
  }
  DrawSlots();
  DrawMenuTexts(m_ctx, x, 400, 12, 2, 1);
  // The chosen slot stays marked with the accessory cell at (80, 0) while the confirm cursor
  // moves.
  if (const MenuCursorState* parent = g_MenuCursor.Parent())
    DDBltFast(&BackBuffer, parent->x, parent->y, 16, 16, &m_ctx.builtins[PicAccessory], 80, 0, kTransparent);
  Cursor();
}

void MapMenuScene::AutoSave() {
  ProgressData& p = *m_ctx.progress;
  InputDevice* d = Device0(m_ctx);
  const std::uint32_t keys = DirectionKeys(d);
  const int buttons = Buttons(d);
  if (m_nSubState == 0) {
    g_MenuCursor.Current() = MenuCursorState{};
    // The cursor opens on the current setting: row 0 when auto save is on, row 1 when it is off.
    g_MenuCursor.Current().row = p.m_nAutoSave ? 0 : 1;
    // A game without a slot (-1) gets only the message of sub-state 2.
    m_nSubState = p.m_nSaveSlot == -1 ? 2 : 1;
    // The choice (or the message) takes its keys from the next frame on.
    return;
  }
  if (m_nSubState == 2) {
    // No slot to save to yet: only the message, any button returns.
    const int x = MenuCentreX(*m_ctx.system, 320, 16, 1, 0);
    // Buttons 1 and 2 both leave the message, each with its own sound.
    if (buttons & 3) {
      PlaySystemSe(buttons & 1 ? 1 : 2);
      BackToMenu();
      return;
    }
    DDFill(&BackBuffer, 16);
    DrawMenuTexts(m_ctx, x, 232, 16, 1, 0);
    return;
  }
  const int x = MenuCentreX(*m_ctx.system, 320, 14, 2, 1);
  g_MenuCursor.MoveGrid(static_cast<int>(keys), x, 224, 0, 16, 1, 2);
  PlayCursorSe(&keys, 2, 0);
  if (buttons & 1) {
    if (g_MenuCursor.Current().row == 0) {
      // Switching it on writes the slot at once.
      if (SaveProgressSlot(p, p.m_nSaveSlot, GetSaveSlotList())) {
        PlaySystemSe(1);
        p.m_nAutoSave = 1;
      } else {
        // A failed write leaves m_nAutoSave as it was.
        PlaySystemSe(3);
      }
    } else {
      PlaySystemSe(1);
      // Row 1 turns auto save off without writing anything.
      p.m_nAutoSave = 0;
    }
    BackToMenu();
    return;
  }
  if (buttons & 2) {
    PlaySystemSe(2);
    BackToMenu();
    return;
  }
  DDFill(&BackBuffer, 16);
  DrawMenuTexts(m_ctx, x, 224, 14, 2, 1);
  Cursor();
}

void MapMenuScene::ToTitle() {
  InputDevice* d = Device0(m_ctx);
  const std::uint32_t keys = DirectionKeys(d);
  const int buttons = Buttons(d);
  if (m_nSubState == 0) {
    g_MenuCursor.Current() = MenuCursorState{};
    // Going to the title opens on row 1, the choice that stays in the menu.
    g_MenuCursor.Current().row = 1;
    m_nSubState = 1;
    return;
  }
  const int x = MenuCentreX(*m_ctx.system, 320, 17, 2, 1);
  g_MenuCursor.MoveGrid(static_cast<int>(keys), x, 224, 0, 16, 1, 2);
  PlayCursorSe(&keys, 2, 0);
  if (buttons & 1) {
    PlaySystemSe(1);
    if (g_MenuCursor.Current().row == 0) {
      if (m_ctx.nextScene) *m_ctx.nextScene = SceneTitle;
      m_nState = StateFadeOut;
    } else {
      BackToMenu();
    }
    return;
  }
  if (buttons & 2) {
    PlaySystemSe(2);
    BackToMenu();
    return;
  }
  DDFill(&BackBuffer, 16);
  DrawMenuTexts(m_ctx, x, 224, 17, 2, 1);
  Cursor();
}

void MapMenuScene::FadeOut() {
  if (!SceneFade(m_ctx, false)) return;
  // The map menu leaves the cursor to the next scene's own reset.
  FinishFadeOut(m_ctx, SceneMapMenu, false);
}

/*
 * Runs the options screen. Init loads the window and accessory pictures, lists the enabled
 * option-menu entries in m_nItemKind and paints the whole screen once into m_SurfaceSD, which
 * later frames only copy. Menu picks an item, and a numeric option enters Edit with a pointer into
 * UserOptions, so up and down change the setting in place while the old value is kept for cancel.
 * FadeOut writes the options file, adjusts the music player to the music volume and switches
 * scene.
 */
#include "frontend/scene_kit.h"
#include "frontend/options_scene.h"

#include <algorithm>

#include "audio/sound_effect.h"
#include "core/paths.h"
#include "core/report.h"
#include "frontend/frontend_context.h"
#include "frontend/menu_cursor.h"
#include "gfx/effects.h"
#include "gfx/font.h"
#include "gfx/gfx.h"
#include "input/input_device.h"
#include "progress/save_slots.h"
#include "project/option_tables.h"
#include "project/system_data.h"
#include "project/user_options.h"

namespace {

constexpr DWORD kTransparent = 1;
constexpr int kItemX = 64, kItemY = 80, kItemStep = 16, kCursorX = 48;
constexpr int kMusicEntry = 5;  // the options' scene-music entry and slot
constexpr const char* kOptionFile = "user_data\\Option.dat";

// Message auto-advance: 0..20 as seconds in half steps, 21 and above "OFF".
// The message-progress table's text of the value ("OFF" for 21).
std::string MessageText(int v) { return MessageProgressName(v); }

// An index outside the list gives an empty text.
std::string ListText(const CheckedArray<std::string>& list, int v) {
  return v >= 0 && v < list.Count() ? list.At(v) : std::string();
}

}  // namespace

std::unique_ptr<SceneBase> CreateOptionsScene(FrontendContext& ctx) {
  // Without user options, no scene is created.
  if (!ctx.options) return nullptr;
  return std::make_unique<OptionScene>(ctx);
}

OptionScene::OptionScene(FrontendContext& ctx) : m_ctx(ctx) {}

OptionScene::~OptionScene() {
  DDReleaseSurface(&m_SurfaceSD);
  // The two built-in pictures are released only when this scene loaded them.
  if (m_bLoaded && m_ctx.builtins) {
    for (int i : {PicAccessory, PicWindow})
      if (i < m_ctx.builtinCount) DDReleaseSurface(&m_ctx.builtins[i]);
  }
}

void OptionScene::Fail() {
  // A failed setup ends the program: the quit flag is set and the close callback, if any, is
  // called.
  g_bQuit = true;
  if (m_ctx.postClose) m_ctx.postClose();
}

int OptionScene::MaxOf(int kind) {
  // Maxima in kind order. Ranking name and back get -1, and MemberOf gives them no member, so Edit
  // never uses it. Message 21 is the OFF value.
  static constexpr int kMax[KindCount] = {23, 1, 7, 10, 3, -1, 2, 2, 21, -1};
  return kind >= 0 && kind < KindCount ? kMax[kind] : -1;
}

// The pointer lets Edit change the setting in place. Kinds without one (ranking name, back) never
// enter Edit.
std::int32_t* OptionScene::MemberOf(int kind) const {
  UserOptions& o = *m_ctx.options;
  switch (kind) {
    case KindColour: return &o.m_nColour;
    case KindGamepad: return &o.m_bGamepad;
    case KindBgm: return &o.m_nBgmVolume;
    case KindSe: return &o.m_nSeVolume;
    case KindRanking: return &o.m_nRankingMode;
    case KindAutoSave: return &o.m_nReplayAutoSave;
    case KindPlayOrder: return &o.m_nReplayOrder;
    case KindMessage: return &o.m_nMessageProgress;
    default: return nullptr;
  }
}

std::string OptionScene::ValueText(int kind) const {
  const UserOptions& o = *m_ctx.options;
  const SystemData& sys = *m_ctx.system;
  switch (kind) {
    case KindColour: return Format("%d", o.m_nColour);
    case KindGamepad: return o.m_bGamepad ? "ON" : "OFF";
    case KindBgm: return Format("%d", o.m_nBgmVolume);
    case KindSe: return Format("%d", o.m_nSeVolume);
    case KindRanking: return ListText(sys.m_vecRankingModeName, o.m_nRankingMode);
    case KindRankingName: return o.m_strRankingName;
    case KindAutoSave: return ListText(sys.m_vecAutoSaveName, o.m_nReplayAutoSave);
    case KindPlayOrder: return ListText(sys.m_vecPlayOrderName, o.m_nReplayOrder);
    case KindMessage: return MessageText(o.m_nMessageProgress);
    default: return std::string();
  }
}

int OptionScene::ValueColumn(int kind) const {
  const SystemData& sys = *m_ctx.system;
  const int chars = kind < sys.m_vecOptionMenu.Count() ? CountChars(sys.m_vecOptionMenu.At(kind).m_strCaption) : 0;
  // Values start to the right of the caption and never left of x 224: a 12-character caption puts
  // them at 16 * 18 = 288.
  return std::max(224, 16 * (chars + 6));
}

void OptionScene::Step() {
  if (!BeginSceneFrame(m_ctx, 3, m_nState, [this] { Init(); })) return;
  switch (m_nState) {
    case StateFadeIn: FadeIn(); break;
    case StateMenu: Menu(); break;
    case StateFadeOut: FadeOut(); break;
    default: break;
  }
}

void OptionScene::Init() {
  const SystemData& sys = *m_ctx.system;
  if (m_ctx.requestBgm)
    m_ctx.requestBgm(sys.m_vecSceneBgm.At(kMusicEntry), sys.m_vecSceneBgmFlag.At(kMusicEntry), kMusicEntry, 0);
  static const int pictures[2] = {PicAccessory, PicWindow};
  // Both picture indexes must fit in the built-in array, so more than PicAccessory entries are
  // needed.
  if (!m_ctx.builtins || m_ctx.builtinCount <= PicAccessory || !LoadBuiltinPictures(m_ctx.builtins, pictures, 2)) {
    Fail();
    return;
  }
  m_bLoaded = true;
  g_MenuCursor.Reset();
  m_nItemCount = 0;
  // An entry's index is its kind, and at most KindCount entries are read. With none enabled, only
  // the colour item remains.
  const int entries = std::min<int>(sys.m_vecOptionMenu.Count(), KindCount);
  for (int i = 0; i < entries; ++i)
    if (sys.m_vecOptionMenu.At(i).m_bEnabled) m_nItemKind[static_cast<std::size_t>(m_nItemCount++)] = i;
  if (m_nItemCount == 0) {
    m_nItemKind[0] = KindColour;
    m_nItemCount = 1;
  }
  DDReleaseSurface(&m_SurfaceSD);
  // The surface is painted here once; later frames repaint it only after a change or a loss.
  if (!DDCreateSurface(&m_SurfaceSD, 640, 480, 0, 0, 0, 0, 0) || !DrawSurface()) {
    Fail();
    return;
  }
  m_nSubState = 0;
}

bool OptionScene::DrawSurface() {
  const SystemData& sys = *m_ctx.system;
  DDSURFACEDATA* s = &m_SurfaceSD;
  DDFill(s, 0);
  Font* large = m_ctx.fonts[2];
  Font* medium = m_ctx.fonts[1];
  if (large) {
    large->DrawWindow(s, 1, 1, 638, 478);
    // The title is the caption of title-menu entry 5, or empty when that entry does not exist.
    const std::string title = sys.m_vecTitleMenu.Count() > 5 ? sys.m_vecTitleMenu.At(5).m_strCaption : std::string();
    large->Draw(s, 320 - 16 * CountChars(title), 32, title, 0);
  }
  if (medium) {
    for (int i = 0; i < m_nItemCount; ++i) {
      const int kind = m_nItemKind[static_cast<std::size_t>(i)];
      const int y = kItemY + kItemStep * i;
      if (kind < sys.m_vecOptionMenu.Count()) medium->Draw(s, kItemX, y, sys.m_vecOptionMenu.At(kind).m_strCaption, 0);
      // The ranking name is a name, not a number: with the project's picture
      // numbers on, its letters are drawn as letters.
      const bool plainName = kind == KindRankingName && sys.m_bNumberPicture;
      if (plainName) medium->m_bSymbol = 0;
      medium->Draw(s, ValueColumn(kind), y, ValueText(kind), 0);
      // m_bSymbol is switched back on for the rows that follow.
      if (plainName) medium->m_bSymbol = 1;
    }
    if (sys.m_bOptionHelp) {
      int size[2] = {0, 0};
      medium->MeasureText(size, sys.m_strOptionHelp);
      // The help line is centred by its measured width.
      medium->Draw(s, 320 - size[0] / 2, 264, sys.m_strOptionHelp, 0);
    }
  }
  return true;
}

void OptionScene::ShowSurface() {
  // The screen is drawn into its surface after each change only: after a
  // loss of the surfaces it is drawn again.
  if (m_SurfaceSD.bLost) {
    m_SurfaceSD.bLost = 0;
    DrawSurface();
  }
  DDBltFast(&BackBuffer, 0, 0, 640, 480, &m_SurfaceSD, 0, 0, 0);
}

void OptionScene::FadeIn() {
  if (nDDBpp == 8) DrawSurface();
  ShowSurface();
  const double step = m_ctx.fadeSpeed ? *m_ctx.fadeSpeed : 0;
  if (DDFadeIn(DisplayPalette, 0, 255, 0, 0, 0, step, BasePalette, 0)) m_nState = StateMenu;
}

void OptionScene::Changed(int kind) {
  // Only colour and sound-effect volume are announced as they change; the music volume is applied
  // through requestBgm when it is confirmed.
  if ((kind == KindColour || kind == KindSe) && m_ctx.optionChanged) m_ctx.optionChanged(kind);
}

void OptionScene::Menu() {
  if (m_nSubState == 0) {
    // Sub-state 0 gives the top menu a zeroed cursor once, on entry.
    g_MenuCursor.Current() = MenuCursorState{};
    m_nSubState = 1;
  }
  if (m_nSubState == 2) {
    Edit();
    return;
  }
  if (m_nSubState != 1) return;
  InputDevice& d = m_ctx.inputs->At(0);
  // Only the low 16 bits of the direction word are used.
  const std::uint32_t keys = static_cast<std::uint16_t>(d.m_wDirection);
  g_MenuCursor.MoveGrid(static_cast<int>(keys), kCursorX, kItemY, 0, kItemStep, 1, m_nItemCount);
  PlayCursorSe(&keys, 2, 0);
  auto leave = [this] {
    if (m_ctx.nextScene) *m_ctx.nextScene = SceneTitle;
    m_nSubState = 0;
    m_nState = StateFadeOut;
  };
  if (d.m_wButton & 1) {
    PlaySystemSe(1);
    const int row = std::clamp<int>(g_MenuCursor.Current().row, 0, m_nItemCount - 1);
    const int kind = m_nItemKind[static_cast<std::size_t>(row)];
    if (kind == KindBack) {
      leave();
    } else if (kind == KindRankingName) {
      // The context's own editor changes the ranking name, then the surface is repainted to show
      // it.
      if (m_ctx.editRankingName) m_ctx.editRankingName();
      DrawSurface();
    } else if (std::int32_t* member = MemberOf(kind)) {
      m_nEditKind = kind;
      m_pValue = member;
      m_nMin = 0;
      m_nMax = MaxOf(kind);
      // The old value is kept so cancel can restore it, and Push(0) gives the edit a fresh cursor
      // above the menu row.
      m_nSavedValue = *member;
      g_MenuCursor.Push(0);
      m_nSubState = 2;
    }
    return;
  }
  if (d.m_wButton & 2) {
    PlaySystemSe(2);
    leave();
    return;
  }
  ShowSurface();
  const MenuCursorState& cur = g_MenuCursor.Current();
  DDBltFast(&BackBuffer, cur.x, cur.y, 16, 16, &m_ctx.builtins[PicAccessory], 64, 0, kTransparent);
}

void OptionScene::Edit() {
  InputDevice& d = m_ctx.inputs->At(0);
  const std::uint32_t keys = static_cast<std::uint16_t>(d.m_wDirection);
  auto change = [this](int delta) {
    // Values wrap: colour at 23 plus 1 gives 0, and 0 minus 1 gives 23.
    int v = *m_pValue + delta;
    if (v < m_nMin) v = m_nMax;
    else if (v > m_nMax) v = m_nMin;
    *m_pValue = v;
    Changed(m_nEditKind);
    DrawSurface();
  };
  if (keys & DirUp) change(1);
  if (keys & DirDown) change(-1);
  PlayCursorSe(&keys, 2, 0);
  if (d.m_wButton & 1) {
    PlaySystemSe(1);
    if (m_nEditKind == KindBgm && m_ctx.requestBgm) {
      const SystemData& sys = *m_ctx.system;
      m_ctx.requestBgm(sys.m_vecSceneBgm.At(kMusicEntry), sys.m_vecSceneBgmFlag.At(kMusicEntry), kMusicEntry, 1);
    }
    // Pop mode 1 returns to the menu cursor on the edited row.
    g_MenuCursor.Pop(1);
    m_nSubState = 1;
    return;
  }
  if (d.m_wButton & 2) {
    PlaySystemSe(2);
    *m_pValue = m_nSavedValue;
    Changed(m_nEditKind);
    g_MenuCursor.Pop(1);
    m_nSubState = 1;
    DrawSurface();
    return;
  }
  ShowSurface();
  if (const MenuCursorState* parent = g_MenuCursor.Parent()) {
    // The menu row stays marked while the edit cursor stands one cell to the left of the value.
    DDBltFast(&BackBuffer, parent->x, parent->y, 16, 16, &m_ctx.builtins[PicAccessory], 80, 0, kTransparent);
    DDBltFast(&BackBuffer, ValueColumn(m_nEditKind) - 16, parent->y, 16, 16, &m_ctx.builtins[PicAccessory], 64, 0,
              kTransparent);
  }
}

void OptionScene::FadeOut() {
  const double step = m_ctx.fadeSpeed ? *m_ctx.fadeSpeed : 0;
  if (!DDFadeOut(DisplayPalette, 0, 255, 0, 0, 0, step, BasePalette, 0)) return;
  DDFill(&BackBuffer, 16);
  const int volume = m_ctx.options->m_nBgmVolume;
  const bool ready = m_ctx.musicReady && m_ctx.musicReady();
  bool acted = false;
  // The music player follows the volume. A ready player is released at volume 0, and one that is
  // not ready is released and created again when the volume is above 0. Either action resets
  // lastBgm.
  if (ready && volume == 0) {
    if (m_ctx.releaseMusic) m_ctx.releaseMusic();
    acted = true;
  } else if (!ready && volume > 0) {
    if (m_ctx.releaseMusic) m_ctx.releaseMusic();
    if (m_ctx.createMusic) m_ctx.createMusic();
    acted = true;
  }
  if (acted && m_ctx.lastBgm) *m_ctx.lastBgm = 0;
  // The options reach the disk only here; a failed save is reported and the
  // scene goes on.
  SaveUserRecord(*m_ctx.options, kOptionFile);
  // The cursor stack is reset before the scene switch, and the title follows when there is no
  // nextScene.
  g_MenuCursor.Reset();
  if (m_ctx.prevScene) *m_ctx.prevScene = SceneOptions;
  if (m_ctx.setScene) m_ctx.setScene(m_ctx.nextScene ? *m_ctx.nextScene : SceneTitle);
}

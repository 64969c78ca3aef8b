/*
 * Helpers that the menu scenes share: the fatal path, an owner for built-in pictures, input device
 * 0, one palette-fade step, the end of a fade-out, the scene music, and range-checked look-ups
 * into the system data. The look-ups return an empty string, 0 or false instead of indexing past a
 * list. Context pointers and callbacks are checked before use, so a scene may call these helpers
 * with a partly filled context. ScenePictures records the indices it loads, and its destructor
 * releases those indices.
 */
#include "frontend/scene_kit.h"

#include <algorithm>

#include "core/paths.h"
#include "core/report.h"
#include "frontend/frontend_context.h"
#include "frontend/menu_cursor.h"
#include "gfx/effects.h"
#include "gfx/font.h"
#include "gfx/gfx.h"
#include "input/input_device.h"
#include "project/system_data.h"

void SceneFail(FrontendContext& ctx) {
  // The quit flag is set even when no close callback exists, so loops that poll g_bQuit still
  // stop.
  g_bQuit = true;
  if (ctx.postClose) ctx.postClose();
}

bool LoadStopped(const FrontendContext& ctx) { return ctx.loadStopped && ctx.loadStopped(); }

ScenePictures::~ScenePictures() {
  if (!m_ctx.builtins) return;
  for (int i : m_loaded)
    if (i < m_ctx.builtinCount) DDReleaseSurface(&m_ctx.builtins[i]);
}

bool ScenePictures::Load(std::initializer_list<int> pictures) {
  if (!m_ctx.builtins) return false;
  std::vector<int> list(pictures);
  // The whole batch is checked first, so one bad index loads nothing and records nothing.
  for (int i : list)
    if (i < 0 || i >= m_ctx.builtinCount) return false;
  // The indices are recorded before loading, so the destructor releases them even when
  // LoadBuiltinPictures fails.
  m_loaded.insert(m_loaded.end(), list.begin(), list.end());
  return LoadBuiltinPictures(m_ctx.builtins, list.data(), static_cast<int>(list.size())) != 0;
}

InputDevice* SceneInput(FrontendContext& ctx, int heldMask) {
  if (!ctx.inputs || ctx.inputs->Count() == 0) return nullptr;
  InputDevice& d = ctx.inputs->At(0);
  // Auto-repeat runs before the held filter; Device0 later returns this same filtered device
  // within the frame.
  d.RepeatStep();
  d.FilterHeld(heldMask);
  return &d;
}

InputDevice* Device0(FrontendContext& ctx) {
  return ctx.inputs && ctx.inputs->Count() > 0 ? &ctx.inputs->At(0) : nullptr;
}

// Only the low 16 bits of the word are kept.
std::uint32_t DirectionKeys(const InputDevice* d) { return d ? static_cast<std::uint16_t>(d->m_wDirection) : 0u; }
int Buttons(const InputDevice* d) { return d ? static_cast<std::uint16_t>(d->m_wButton) : 0; }

bool SceneFade(FrontendContext& ctx, bool in) {
  // Without a speed in the context, the step is 0.
  const double step = ctx.fadeSpeed ? *ctx.fadeSpeed : 0;
  const BOOL done = in ? DDFadeIn(DisplayPalette, 0, 255, 0, 0, 0, step, BasePalette, 0)
                       : DDFadeOut(DisplayPalette, 0, 255, 0, 0, 0, step, BasePalette, 0);
  return done != 0;
}

void FinishFadeOut(FrontendContext& ctx, int ownId, bool resetCursor) {
  DDFill(&BackBuffer, 16);
  if (resetCursor) g_MenuCursor.Reset();
  if (ctx.prevScene) *ctx.prevScene = ownId;
  // Without a nextScene value, scene 0 is made current.
  if (ctx.setScene) ctx.setScene(ctx.nextScene ? *ctx.nextScene : 0);
}

void RequestSceneBgm(FrontendContext& ctx, int entry, int slot, int force) {
  if (!ctx.requestBgm || !ctx.system) return;
  const SystemData& sys = *ctx.system;
  // A short list yields 0 for the number or the loop flag instead of indexing past its end.
  const int number = entry < sys.m_vecSceneBgm.Count() ? sys.m_vecSceneBgm.At(entry) : 0;
  const int loop = entry < sys.m_vecSceneBgmFlag.Count() ? sys.m_vecSceneBgmFlag.At(entry) : 0;
  ctx.requestBgm(number, loop, slot, force);
}

std::string SystemText(const SystemData& sys, int i) {
  return i >= 0 && i < sys.m_vecText.Count() ? sys.m_vecText.At(i) : std::string();
}

std::string TitleCaption(const SystemData& sys, int kind) {
  return kind >= 0 && kind < sys.m_vecTitleMenu.Count() ? sys.m_vecTitleMenu.At(kind).m_strCaption : std::string();
}

void DrawMenuTexts(FrontendContext& ctx, int x, int y, int first, int count, int cursor) {
  // Refuses a range past the texts; for example, first 10 with count 3 needs at least 13 texts.
  if (count <= 0 || !ctx.system || !ctx.fonts[1] || first < 0 || first + count > ctx.system->m_vecText.Count()) return;
  int width = 0;
  const std::string block = MenuTextBlock(*ctx.system, first, count, cursor, &width);
  // The window is 16 pixels per character of the widest line, and 16 pixels per line.
  Font::DrawTextWindowF(ctx.fonts[1], &BackBuffer, x, y, width * 16, count * 16, "%s", block.c_str());
}

bool RankingKindOn(const SystemData& sys, int playKind) {
  return playKind >= 0 && playKind < sys.m_vecRankingSetting.Count() && sys.m_vecRankingSetting.At(playKind).m_bRanking;
}

int EnabledRankingLists(const SystemData& sys, int playKind) {
  if (playKind < 0 || playKind >= sys.m_vecRankingSetting.Count()) return 0;
  // The range is checked here before CountMenuItems reads the setting.
  return CountMenuItems(sys, playKind);
}

RankingDrawSettings RankingSettingsFor(const FrontendContext& ctx, int playKind) {
  RankingDrawSettings s;
  s.english = ctx.english;
  if (!ctx.system) return s;
  s.plainText = ctx.system->m_bNumberPicture;
  // Labels come from texts 5 to 9, and the hint from text 28.
  for (int i = 0; i < 5; ++i) s.labels[static_cast<std::size_t>(i)] = SystemText(*ctx.system, 5 + i);
  s.hint = SystemText(*ctx.system, 28);
  s.enabledListCount = EnabledRankingLists(*ctx.system, playKind);
  return s;
}

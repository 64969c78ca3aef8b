/*
 * Runs the replay list on top of ListScene. Init starts the scene music, builds the shared replay
 * list from the options and the remembered sort order, and puts the cursor back on the remembered
 * file. Each frame, List reads device 0, scrolls the list and acts on the buttons: play the
 * replay, go back to the title, change the sort order, show the file in a browser, or rebuild the
 * list. DrawList draws the header texts and the names from m_nFirst. m_nCount and m_nVisible come
 * from the shared list, so UpdateCounts has to run again after any rebuild or scroll.
 */
#include "frontend/replay_select_scene.h"

#include <algorithm>

#include "audio/sound_effect.h"
#include "core/paths.h"
#include "core/report.h"
#include "frontend/frontend_context.h"
#include "frontend/frontend_scenes.h"
#include "frontend/menu_cursor.h"
#include "gfx/font.h"
#include "gfx/gfx.h"
#include "input/input_device.h"
#include "progress/replay_list.h"
#include "project/system_data.h"
#include "project/user_options.h"

namespace {
constexpr int kReplayMusic = 4;
// The most rows shown at once, and the page size that PlaceCursor is given.
constexpr int kRows = 20;
}  // namespace

ReplaySelectScene::ReplaySelectScene(FrontendContext& ctx) : ListScene(ctx, SceneReplaySelect, 31) {}

void ReplaySelectScene::UpdateCounts() {
  m_nCount = static_cast<std::int32_t>(GetReplayList().size());
  // Rows left from m_nFirst, capped at kRows and never negative; for example, 25 replays with
  // m_nFirst 10 gives min(20, 15) = 15.
  m_nVisible = std::max(0, std::min(kRows, m_nCount - m_nFirst));
}

void ReplaySelectScene::Rebuild() {
  // An m_nReplayOrder of 1 keeps only cleared plays; without options every replay is listed.
  const bool clearedOnly = m_ctx.options && m_ctx.options->m_nReplayOrder == 1;
  const int order = m_ctx.replaySelect ? m_ctx.replaySelect->m_nSortOrder : 0;
  // The stored order is clamped so that an out-of-range saved value never reaches the builder.
  BuildReplayList(clearedOnly, std::clamp(order, 0, kReplaySortOrders - 1));
  if (m_ctx.replayListChanged) m_ctx.replayListChanged();
  UpdateCounts();
}

void ReplaySelectScene::Init() {
  RequestSceneBgm(m_ctx, kReplayMusic, kReplayMusic, 0);
  // When Prepare fails, Init stops before the list is built.
  if (!Prepare()) return;
  Rebuild();
  ReplaySelectData* remembered = m_ctx.replaySelect;
  const std::vector<ReplayFileEntry>& list = GetReplayList();
  // The remembered row and file name, when present, let PlaceCursor find the same file again in
  // the rebuilt list by its shown name.
  PlaceCursor(remembered ? &remembered->m_nCursor : nullptr, remembered ? &remembered->m_strFileName : nullptr,
              [&](int i) -> const std::string& { return list[static_cast<std::size_t>(i)].name; }, kRows);
  // Counted again because placing the cursor can move m_nFirst.
  UpdateCounts();
  Redraw();
}

void ReplaySelectScene::DrawList() {
  UpdateCounts();
  DrawFrame(4);
  const SystemData& sys = *m_ctx.system;
  if (Font* medium = m_ctx.fonts[1]) {
    // The clamped order picks one of texts 35 to 38, shown after text 32.
    const int order = m_ctx.replaySelect ? std::clamp(m_ctx.replaySelect->m_nSortOrder, 0, 3) : 0;
    medium->Draw(&m_ListSD, 50, 88, Format("%s  %s", SystemText(sys, 32).c_str(), SystemText(sys, 35 + order).c_str()),
                 1);
    int y = 104;
    // Text 33 is shown only in a window, which moves text 34 down 16 pixels; button 8 likewise
    // works only in a window.
    if (m_ctx.windowed && m_ctx.windowed()) {
      medium->Draw(&m_ListSD, 50, y, SystemText(sys, 33), 1);
      y += 16;
    }
    medium->Draw(&m_ListSD, 50, y, SystemText(sys, 34), 1);
  }
  DrawScrollBar(m_nVisible);
  std::vector<std::string> names;
  const std::vector<ReplayFileEntry>& list = GetReplayList();
  // UpdateCounts keeps m_nFirst + i inside the list.
  for (int i = 0; i < m_nVisible; ++i) names.push_back(list[static_cast<std::size_t>(m_nFirst + i)].name);
  DrawNames(0, 163, names, 10);
}

void ReplaySelectScene::List() {
  InputDevice* d = Device0(m_ctx);
  const std::uint32_t keys = DirectionKeys(d);
  const int buttons = Buttons(d);
  UpdateCounts();
  // Rows are 16 pixels high, starting at y 160.
  g_MenuCursor.MoveList(static_cast<int>(keys), 1, &m_nFirst, 160, 16, 16, m_nVisible, m_nCount, 1, 1);
  PlayCursorSe(&keys, 3, 0);
  if (keys & (DirLeft | DirRight | DirUp | DirDown)) Redraw();
  MenuCursorState& cur = g_MenuCursor.Current();
  const std::vector<ReplayFileEntry>& list = GetReplayList();
  // False on an empty list, which keeps cur.row from indexing past it.
  const bool onEntry = cur.row >= 0 && cur.row < m_nCount;
  if (buttons & 1) {
    // The file is checked on disk again because it may have gone since the list was built.
    if (!onEntry || !FileExists(list[static_cast<std::size_t>(cur.row)].path)) {
      PlaySystemSe(3);
      return;
    }
    PlaySystemSe(1);
    const ReplayFileEntry& e = list[static_cast<std::size_t>(cur.row)];
    // A missing or failing loader takes the fatal path.
    if (!m_ctx.loadReplay || !m_ctx.loadReplay(e.path)) {
      SceneFail(m_ctx);
      return;
    }
    // The row and name are remembered only after a successful load, so the next Init comes back to
    // this entry.
    if (m_ctx.replaySelect) {
      m_ctx.replaySelect->m_nCursor = cur.row;
      m_ctx.replaySelect->m_strFileName = e.name;
    }
    Leave(SceneStage);
    return;
  }
  if (buttons & 2) {
    PlaySystemSe(2);
    Leave(SceneTitle);
    return;
  }
  // After a rebuild the old row may point to another file, so the cursor goes back to the top row
  // at y 160.
  auto restart = [&] {
    Rebuild();
    cur.row = 0;
    m_nFirst = 0;
    cur.y = 160;
    Redraw();
  };
  if (buttons & 4) {
    if (m_nCount == 0) {
      PlaySystemSe(3);
      return;
    }
    PlaySystemSe(1);
    if (m_ctx.replaySelect)
      m_ctx.replaySelect->m_nSortOrder = (std::clamp(m_ctx.replaySelect->m_nSortOrder, 0, 3) + 1) % kReplaySortOrders;
    restart();
  }
  if (buttons & 8) {
    // Only in a window: a file browser cannot open over the full screen.
    if (!m_ctx.windowed || !m_ctx.windowed()) return;
    if (!onEntry || !FileExists(list[static_cast<std::size_t>(cur.row)].path)) {
      PlaySystemSe(3);
      return;
    }
    PlaySystemSe(1);
    if (m_ctx.showInFileBrowser) m_ctx.showInFileBrowser(list[static_cast<std::size_t>(cur.row)].path);
  }
  if (buttons & 16) {
    PlaySystemSe(1);
    restart();
  }
  Show(64, 0, 16);
}

/*
 * Shared base of the list scenes. Step lets BeginSceneFrame run the derived Init as a callback,
 * then dispatches on m_nState. Prepare must succeed before anything is drawn. Redraw clears the
 * 640 x 480 list surface and has the derived DrawList paint it, and Show copies that surface to
 * the back buffer with the cursor cell on top. m_nFirst and m_nCount, set by the derived scene,
 * feed both the scroll bar and PlaceCursorAt.
 */
#include "frontend/list_scene.h"

#include <algorithm>

#include "core/paths.h"
#include "core/report.h"
#include "frontend/frontend_context.h"
#include "frontend/menu_cursor.h"
#include "gfx/font.h"
#include "gfx/gfx.h"
#include "project/system_data.h"

namespace {
constexpr DWORD kTransparent = 1;
}

ListScene::ListScene(FrontendContext& ctx, int ownId, int heldMask)
    : m_ctx(ctx), m_nOwnId(ownId), m_nHeldMask(heldMask), m_pictures(ctx) {}

ListScene::~ListScene() { DDReleaseSurface(&m_ListSD); }

void ListScene::Step() {
  if (!BeginSceneFrame(m_ctx, m_nHeldMask, m_nState, [this] { Init(); })) return;
  switch (m_nState) {
    case StateFadeIn: FadeIn(); break;
    case StateList: List(); break;
    case StateFadeOut: FadeOut(); break;
    default: break;
  }
}

bool ListScene::Prepare() {
  if (!m_pictures.Load({PicAccessory, PicWindow})) {
    SceneFail(m_ctx);
    return false;
  }
  // Releasing first lets a repeated Prepare replace the list surface instead of creating a second
  // one beside it.
  DDReleaseSurface(&m_ListSD);
  if (!DDCreateSurface(&m_ListSD, 640, 480, 0, 0, 0, 0, 0)) {
    SceneFail(m_ctx);
    return false;
  }
  return true;
}

void ListScene::Redraw() {
  if (m_ListSD.nWidth <= 0) return;
  DDFill(&m_ListSD, 0);
  DrawList();
}

void ListScene::FadeIn() {
  if (nDDBpp == 8) Redraw();
  DDBltFast(&BackBuffer, 0, 0, 640, 480, &m_ListSD, 0, 0, 0);
  if (SceneFade(m_ctx, true)) m_nState = StateList;
}

void ListScene::FadeOut() {
  if (!SceneFade(m_ctx, false)) return;
  FinishFadeOut(m_ctx, m_nOwnId, true);
}

void ListScene::Show(int cellX, int cellY, int size) {
  // A lost surface is repainted once, with its flag cleared first, before it is copied to the back
  // buffer.
  if (m_ListSD.bLost) {
    m_ListSD.bLost = 0;
    Redraw();
  }
  DDBltFast(&BackBuffer, 0, 0, 640, 480, &m_ListSD, 0, 0, 0);
  if (m_ctx.animatePalette) m_ctx.animatePalette();
  const MenuCursorState& cur = g_MenuCursor.Current();
  DDBltFast(&BackBuffer, cur.x, cur.y, size, size, &m_ctx.builtins[PicAccessory], cellX, cellY, kTransparent);
}

void ListScene::Leave(int scene) {
  if (m_ctx.nextScene) *m_ctx.nextScene = scene;
  if (m_ctx.prevScene) *m_ctx.prevScene = m_nOwnId;
  m_nState = StateFadeOut;
}

void ListScene::DrawFrame(int titleKind) {
  Font* large = m_ctx.fonts[2];
  if (!large) return;
  large->DrawWindow(&m_ListSD, 1, 1, 638, 478);
  const std::string caption = TitleCaption(*m_ctx.system, titleKind);
  // Centres the caption on x 320 at 16 pixels per half character: a 5-character caption starts at
  // x 240.
  large->Draw(&m_ListSD, 320 - 16 * CountChars(caption), 32, caption, 0);
}

void ListScene::DrawScrollBar(int rows) {
  if (m_nCount <= 0 || rows <= 0) return;
  const int track = 16 * rows;
  DDSURFACEDATA* acc = &m_ctx.builtins[PicAccessory];
  DDBlt3D(&m_ListSD, 620, 160, 16, track, acc, 80, 16, 16, 16, 0);
  // Thumb length and offset follow the visible share of the list: rows 10 and m_nCount 40 give
  // track 160 and thumb 40, and m_nFirst 20 puts the thumb's top at 240. The 64-bit products
  // cannot overflow.
  const int thumb = static_cast<int>(static_cast<std::int64_t>(rows) * track / m_nCount);
  const int top = 160 + static_cast<int>(static_cast<std::int64_t>(m_nFirst) * track / m_nCount);
  DDBlt3D(&m_ListSD, 620, top, 16, thumb, acc, 64, 16, 16, 16, 0);
}

void ListScene::DrawNames(int font, int y, const std::vector<std::string>& names, int cellWidth) {
  Font* f = m_ctx.fonts[static_cast<std::size_t>(font)];
  if (!f) return;
  if (names.empty()) {
    // An empty list shows one dashed placeholder row instead of names.
    f->Draw(&m_ListSD, 32, y, "----------------", 0);
    return;
  }
  // Proportional layout while the names are drawn.
  f->m_nCellWidth = 0;
  for (std::size_t i = 0; i < names.size(); ++i) f->Draw(&m_ListSD, 32, y + 16 * static_cast<int>(i), names[i], 1);
  // The font keeps this cell width after the call, so the caller's value is put back once the
  // names are drawn.
  f->m_nCellWidth = cellWidth;
}

void ListScene::PlaceCursorAt(int row, int rows) {
  g_MenuCursor.Reset();
  MenuCursorState& cur = g_MenuCursor.Current();
  cur.row = row;
  // Row 0 always shows from the top. Any other row becomes the first visible row unless that would
  // pass the list's end: m_nCount 30, rows 10 and row 25 give m_nFirst 20 and cursor y 160 + 16 *
  // 5 = 240.
  m_nFirst = row == 0 ? 0 : std::max(0, std::min(row, m_nCount - rows));
  cur.x = 16;
  cur.y = 160 + 16 * (cur.row - m_nFirst);
}

// What the three list screens (challenge select, free stage select, replay
// select) share: three states (fade-in, list, fade-out), a 640 x 480 list
// surface redrawn only after a change or when it was lost, the caption of
// their title entry, a scroll bar and a list of file names.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/scene_base.h"
#include "frontend/scene_kit.h"
#include "gfx/surface.h"

struct FrontendContext;

class ListScene : public SceneBase {
 public:
  enum State { StateFadeIn = 0, StateList = 1, StateFadeOut = 2 };
  static constexpr int PicWindow = 46, PicAccessory = 50;

  ListScene(FrontendContext& ctx, int ownId, int heldMask);
  ~ListScene() override;

  void Step() override;
  void FadeIn() override;
  void FadeOut() override;

 protected:
  virtual void List() = 0;
  // Draws the whole list surface.
  virtual void DrawList() = 0;
  // The pictures and the list surface; false after the scene failed.
  bool Prepare();
  void Redraw();
  // The list surface, the palette animation and the cursor cell at the cursor.
  void Show(int cellX, int cellY, int size);
  void Leave(int scene);
  // The large font's window over the surface and the caption of title entry `kind`.
  void DrawFrame(int titleKind);
  // The scroll bar at x 620 from y 160 for `rows` rows of 16 pixels.
  void DrawScrollBar(int rows);
  // The cursor of a fresh list: back on the remembered entry (cursor, file
  // name) when that entry still names the same file, else at the top with
  // the memory cleared. `nameAt` gives the file name of an entry; `rows` is
  // the number of rows the list shows.
  template <class NameAt>
  void PlaceCursor(std::int32_t* cursor, std::string* fileName, NameAt nameAt, int rows) {
    const int index = cursor ? *cursor : 0;
    if (cursor && fileName && index >= 0 && index < m_nCount && nameAt(index) == *fileName) {
      PlaceCursorAt(index, rows);
      return;
    }
    if (cursor) *cursor = 0;
    if (fileName) fileName->clear();
    PlaceCursorAt(0, rows);
  }
  void PlaceCursorAt(int row, int rows);
  // Names with a font laid out proportionally, 16 pixels apart from (32, y).
  void DrawNames(int font, int y, const std::vector<std::string>& names, int cellWidth);

  FrontendContext& m_ctx;
  int m_nOwnId;
  int m_nHeldMask;
  ScenePictures m_pictures;
  int m_nState = -1;
  std::int32_t m_nFirst = 0;
  std::int32_t m_nCount = 0;
  std::int32_t m_nVisible = 0;
  DDSURFACEDATA m_ListSD;
};

// The replay list (scene 5): the saved replay files, filtered to cleared
// plays by the playback-order option, sorted four ways, refreshed, shown in
// the file browser, and played in the stage scene. The choice and the sort
// order are remembered across runs.
#pragma once
#include "frontend/list_scene.h"

class ReplaySelectScene : public ListScene {
 public:
  explicit ReplaySelectScene(FrontendContext& ctx);
  void Init() override;

 private:
  void List() override;
  void DrawList() override;
  void Rebuild();
  void UpdateCounts();
};
